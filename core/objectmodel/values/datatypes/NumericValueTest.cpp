// Float, Percent, Double and the integer kinds: reading text as the C library
// does, "%G" and decimal text, system conversion of other values, clamping.
#include "ValueTestSupport.h"

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// One table for Float and Percent, so that the two kinds cannot drift apart. It is built on the
// first call and lives until the program ends, which keeps the returned reference valid.
const std::vector<ValueCase>& FloatCases()
{
    // Text and numbers fail differently. Text that is no number reads as 0, and "1e39" becomes
    // infinity, while the double 1e300 goes through the system's conversion and overflows.
    // Coercing a text reads it, so "abc" gives 0 and not a type mismatch. True is -1 because
    // VARIANT_TRUE has all bits set.
    static const std::vector<ValueCase> cases = {
        {"decimal", FromText, Text(L"0.25"), S_OK, R4(0.25f)},
        {"exponent", FromText, Text(L"1.5e3"), S_OK, R4(1500.0f)},
        {"leading number only", FromText, Text(L"  -2.5kg"), S_OK, R4(-2.5f)},
        {"no number", FromText, Text(L"abc"), S_OK, R4(0.0f)},
        {"empty text", FromText, Text(L""), S_OK, R4(0.0f)},
        {"null text", FromText, NullText(), S_OK, R4(0.0f)},
        {"hexadecimal", FromText, Text(L"0x10"), S_OK, R4(16.0f)},
        {"beyond float", FromText, Text(L"1e39"), S_OK, R4(INFINITY)},
        {"six digits", ToText, R4(123456789.0f), S_OK, Text(L"1.23457E+08")},
        {"short fraction", ToText, R4(0.1f), S_OK, Text(L"0.1")},
        {"whole number", ToText, R4(-3.0f), S_OK, Text(L"-3")},
        {"other type to text", ToText, I4(7), S_OK, Text(L"7")},
        {"text is read, not converted", Coerce, Text(L"abc"), S_OK, R4(0.0f)},
        {"integer", Coerce, I4(3), S_OK, R4(3.0f)},
        {"true", Coerce, Bool(true), S_OK, R4(-1.0f)},
        {"empty value", Coerce, Empty(), S_OK, R4(0.0f)},
        {"too large", Coerce, R8(1e300), DISP_E_OVERFLOW, Empty()},
    };
    return cases;
}

TEST(FloatValues, ConvertAsTheTableSays)
{
    FakeSite site;
    RunValueCases(DataTypeKind::Float, site, FloatCases());
}

// Running the same table shows that a percentage is not scaled: "0.25" is held as 0.25 and written
// without a factor of 100 or a percent sign.
TEST(PercentValues, AreFloatValues)
{
    FakeSite site;
    RunValueCases(DataTypeKind::Percent, site, FloatCases());
}

TEST(DoubleValues, ConvertAsTheTableSays)
{
    FakeSite site;
    // "%G" changes to exponent form when the decimal exponent is below -4 or reaches the six
    // digits of precision. 100000 has exponent 5 and stays plain, 1e6 has exponent 6 and becomes
    // "1E+06", and 1e-5 becomes "1E-05". Reading keeps full precision but writing rounds to six
    // digits, so 0.1234567 does not survive a trip through text.
    RunValueCases(DataTypeKind::Double, site,
                  {
                      {"full precision read", FromText, Text(L"0.1234567"), S_OK, R8(0.1234567)},
                      {"hexadecimal", FromText, Text(L"0xFFFFFFFF"), S_OK, R8(4294967295.0)},
                      {"six digits written", ToText, R8(0.1234567), S_OK, Text(L"0.123457")},
                      {"small exponent", ToText, R8(1e-5), S_OK, Text(L"1E-05")},
                      {"six integer digits", ToText, R8(100000.0), S_OK, Text(L"100000")},
                      {"seven integer digits", ToText, R8(1e6), S_OK, Text(L"1E+06")},
                      {"float", Coerce, R4(0.5f), S_OK, R8(0.5)},
                      {"text", Coerce, Text(L"-1.25"), S_OK, R8(-1.25)},
                  });
}

TEST(CharValues, ConvertAsTheTableSays)
{
    FakeSite site;
    // Decimal text is cut to the low 8 bits: 200 - 256 = -56. Hexadecimal text is checked against
    // the range instead, so 0xFF, which is 255, overflows a signed type that ends at 127. Writing
    // converts the value to the kind's type first, which is why 300 fails there.
    RunValueCases(DataTypeKind::Char, site,
                  {
                      {"low 8 bits", FromText, Text(L"200"), S_OK, I1(-56)},
                      {"negative", FromText, Text(L"-1"), S_OK, I1(-1)},
                      {"sign and blanks", FromText, Text(L" \t+12"), S_OK, I1(12)},
                      {"hexadecimal must fit", FromText, Text(L"0xFF"), DISP_E_OVERFLOW, Empty()},
                      {"hexadecimal that fits", FromText, Text(L"0x7F"), S_OK, I1(127)},
                      {"0x alone", FromText, Text(L"0x"), S_OK, I1(0)},
                      {"signed decimal", ToText, I1(-56), S_OK, Text(L"-56")},
                      {"value that does not fit", ToText, I4(300), DISP_E_OVERFLOW, Empty()},
                      {"smallest", Coerce, I4(-128), S_OK, I1(-128)},
                      {"too large", Coerce, I4(128), DISP_E_OVERFLOW, Empty()},
                  });
}

TEST(ByteValues, ConvertAsTheTableSays)
{
    FakeSite site;
    // 300 - 256 = 44 for decimal text, while 0x100, which is 256, is refused as one past the
    // largest byte. The same -1 wraps to 255 as a text but overflows as a number, because only
    // numbers go through the system's conversion.
    RunValueCases(DataTypeKind::Byte, site,
                  {
                      {"low 8 bits", FromText, Text(L"300"), S_OK, UI1(44)},
                      {"negative wraps", FromText, Text(L"-1"), S_OK, UI1(255)},
                      {"hexadecimal", FromText, Text(L"0xFF"), S_OK, UI1(255)},
                      {"hexadecimal too large", FromText, Text(L"0x100"), DISP_E_OVERFLOW, Empty()},
                      {"unsigned decimal", ToText, UI1(255), S_OK, Text(L"255")},
                      {"negative", Coerce, I4(-1), DISP_E_OVERFLOW, Empty()},
                  });
}

TEST(ShortValues, ConvertAsTheTableSays)
{
    FakeSite site;
    // 40000 - 65536 = -25536. The two hexadecimal cases sit on either side of the limit: 0x7FFF is
    // 32767, the largest value, and 0x8000 is one more. The system's conversion rounds a half to
    // the even neighbour, so 2.5 gives 2 and not 3.
    RunValueCases(DataTypeKind::Short, site,
                  {
                      {"low 16 bits", FromText, Text(L"40000"), S_OK, I2(-25536)},
                      {"largest hexadecimal", FromText, Text(L"0x7FFF"), S_OK, I2(32767)},
                      {"hexadecimal too large", FromText, Text(L"0x8000"), DISP_E_OVERFLOW, Empty()},
                      {"signed decimal", ToText, I2(-5), S_OK, Text(L"-5")},
                      {"rounds to even", Coerce, R8(2.5), S_OK, I2(2)},
                  });
}

TEST(WordValues, ConvertAsTheTableSays)
{
    FakeSite site;
    // 70000 - 65536 = 4464 as a text, whereas the number 65536 is one past the largest value and
    // overflows.
    RunValueCases(DataTypeKind::Word, site,
                  {
                      {"low 16 bits", FromText, Text(L"70000"), S_OK, UI2(4464)},
                      {"negative wraps", FromText, Text(L"-1"), S_OK, UI2(65535)},
                      {"unsigned decimal", ToText, UI2(65535), S_OK, Text(L"65535")},
                      {"too large", Coerce, I4(65536), DISP_E_OVERFLOW, Empty()},
                  });
}

TEST(LongValues, ConvertAsTheTableSays)
{
    FakeSite site;
    // Only a small "x" makes a hexadecimal text. "0X10" is read as decimal, where reading stops at
    // the "X" after the 0. Decimal digits wrap at 2^32 = 4294967296, so 4294967295 has all 32 bits
    // set and is -1 here, and 4294967298 leaves 2.
    RunValueCases(DataTypeKind::Long, site,
                  {
                      {"hexadecimal", FromText, Text(L"0x10"), S_OK, I4(16)},
                      {"upper-case X is no prefix", FromText, Text(L"0X10"), S_OK, I4(0)},
                      {"digits before letters", FromText, Text(L"12abc"), S_OK, I4(12)},
                      {"no digits", FromText, Text(L"abc"), S_OK, I4(0)},
                      {"modulo 2^32", FromText, Text(L"4294967295"), S_OK, I4(-1)},
                      {"far beyond 32 bits", FromText, Text(L"4294967298"), S_OK, I4(2)},
                      {"signed decimal", ToText, I4(-7), S_OK, Text(L"-7")},
                      {"text", Coerce, Text(L"12"), S_OK, I4(12)},
                      {"double", Coerce, R8(-3.0), S_OK, I4(-3)},
                  });
}

TEST(DwordValues, ConvertAsTheTableSays)
{
    FakeSite site;
    // The largest value is written as "-1", and the text "-1" reads back as the largest value, so
    // the odd-looking form loses nothing. Values below 2^31 look the same signed and unsigned.
    RunValueCases(DataTypeKind::Dword, site,
                  {
                      {"largest", FromText, Text(L"4294967295"), S_OK, UI4(4294967295u)},
                      {"minus one", FromText, Text(L"-1"), S_OK, UI4(4294967295u)},
                      {"hexadecimal", FromText, Text(L"0xFFFFFFFF"), S_OK, UI4(0xFFFFFFFFu)},
                      {"the 32 bits signed", ToText, UI4(4294967295u), S_OK, Text(L"-1")},
                      {"small values plain", ToText, UI4(42), S_OK, Text(L"42")},
                  });
}

TEST(IntValues, ConvertAsTheTableSays)
{
    FakeSite site;
    // VT_INT is a type of its own beside VT_I4, though both hold 32 bits, so the number 9 held as
    // VT_I4 has to come back as VT_INT.
    RunValueCases(DataTypeKind::Int, site,
                  {
                      {"negative", FromText, Text(L"-5"), S_OK, Int(-5)},
                      {"signed decimal", ToText, Int(-5), S_OK, Text(L"-5")},
                      {"long", Coerce, I4(9), S_OK, Int(9)},
                  });
}

TEST(UintValues, ConvertAsTheTableSays)
{
    FakeSite site;
    // As with Dword, reading is unsigned and writing shows the same 32 bits as a signed number.
    RunValueCases(DataTypeKind::Uint, site,
                  {
                      {"largest", FromText, Text(L"4294967295"), S_OK, Uint(4294967295u)},
                      {"the 32 bits signed", ToText, Uint(4294967295u), S_OK, Text(L"-1")},
                      {"dword", Coerce, UI4(7), S_OK, Uint(7)},
                  });
}

// The text forms of numbers are the C library's: no locale changes them.
TEST(NumericValues, ReadAndWriteTheSameTextInEveryLocale)
{
    FakeSite site;
    // German writes the decimal separator as a comma, so any use of the site's locale would change
    // these results. In "1,5" the comma is just the first character that does not belong to the
    // number, which leaves 1.
    site.conventions.locale = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    RunValueCases(DataTypeKind::Double, site,
                  {
                      {"point", FromText, Text(L"1.5"), S_OK, R8(1.5)},
                      {"comma ends the number", FromText, Text(L"1,5"), S_OK, R8(1.0)},
                      {"written with a point", ToText, R8(1.5), S_OK, Text(L"1.5")},
                      {"coerced text", Coerce, Text(L"2.25"), S_OK, R8(2.25)},
                  });
}

// Clamping happens in coercion only, with the limit texts read like any text
// of the kind and compared as the kind is signed, unsigned or floating.
TEST(NumericValues, CoercionClampsToTheLimitsThatThePropertyAsksFor)
{
    struct Case {
        const char* what;
        DataTypeKind kind;
        DWORD flags;
        // An optional without a value stands for a null limit text, which sets no limit. An empty
        // string is a limit text that reads as 0, so the two must stay distinct.
        std::optional<std::wstring> minValue, maxValue;
        TestValue source, expected;
    };
    const DWORD both = kPropFlagUseMin | kPropFlagUseMax;
    // Limit texts take the decimal reader: "0x10" stops at the "x" and is 0, so -3 is raised to 0.
    // "300" cut to a signed 8-bit type is 44, so 100 is lowered to 44. For Dword "-1" is
    // 4294967295, and as a minimum it lifts 5 to that. The Uint value 0x80000000 is above 10 only
    // when compared unsigned; as a signed number it would be negative and stay.
    const Case cases[] = {
        {"below the minimum", DataTypeKind::Float, kPropFlagUseMin, L"0.5", {}, R4(0.25f), R4(0.5f)},
        {"minimum not asked for", DataTypeKind::Float, kPropFlagUseMax, L"0.5", {}, R4(0.25f), R4(0.25f)},
        {"text beyond the maximum", DataTypeKind::Percent, kPropFlagUseMax, {}, L"1", Text(L"1.5"), R4(1.0f)},
        {"within both", DataTypeKind::Long, both, L"0", L"10", I4(5), I4(5)},
        {"below both", DataTypeKind::Long, both, L"0", L"10", I4(-3), I4(0)},
        {"above both", DataTypeKind::Long, both, L"0", L"10", I4(15), I4(10)},
        {"null limit text", DataTypeKind::Long, both, {}, {}, I4(-3), I4(-3)},
        {"empty limit text is 0", DataTypeKind::Long, kPropFlagUseMin, std::wstring(), {}, I4(-3), I4(0)},
        {"limit never hexadecimal", DataTypeKind::Long, kPropFlagUseMin, L"0x10", {}, I4(-3), I4(0)},
        {"signed Char", DataTypeKind::Char, kPropFlagUseMin, L"-10", {}, I4(-20), I1(-10)},
        {"limit cut to the type", DataTypeKind::Char, kPropFlagUseMax, {}, L"300", I4(100), I1(44)},
        {"unsigned Byte", DataTypeKind::Byte, kPropFlagUseMax, {}, L"200", I4(250), UI1(200)},
        {"signed Long", DataTypeKind::Long, kPropFlagUseMin, L"-1", {}, I4(-5), I4(-1)},
        {"unsigned Dword", DataTypeKind::Dword, kPropFlagUseMin, L"-1", {}, UI4(5), UI4(4294967295u)},
        {"unsigned Uint", DataTypeKind::Uint, kPropFlagUseMax, {}, L"10", Uint(0x80000000u), Uint(10)},
        {"double", DataTypeKind::Double, kPropFlagUseMax, {}, L"2.5", R8(2.75), R8(2.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSite site;
        site.limits = {c.flags, c.minValue, c.maxValue};
        // A new result for each case, because CoerceValue expects to be given an empty one.
        TestValue result;
        EXPECT_EQ(CoerceValue(c.kind, c.source.Get(), result.Out(), site), S_OK);
        EXPECT_TRUE(SameValue(result.Get(), c.expected.Get()));
    }
}

TEST(NumericValues, TextsAndFailedConversionsAreNeverClamped)
{
    FakeSite site;
    // Both limits are asked for, so 0.25 and 2 would become 0.5 and 1 if reading a text clamped.
    // The overflowing 1e300 is not replaced by the maximum either: the error is returned and the
    // result stays empty.
    site.limits = {kPropFlagUseMin | kPropFlagUseMax, L"0.5", L"1"};
    RunValueCases(DataTypeKind::Float, site,
                  {
                      {"text below", FromText, Text(L"0.25"), S_OK, R4(0.25f)},
                      {"text above", FromText, Text(L"2"), S_OK, R4(2.0f)},
                      {"failed conversion", Coerce, R8(1e300), DISP_E_OVERFLOW, Empty()},
                  });
}

} // namespace
