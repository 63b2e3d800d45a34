// Bool: true unless the text is the false caption, written by caption.
#include "ValueTestSupport.h"

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// Supplies both captions as texts under the two names that the Bool conversions ask for.
FakeSite SiteWithCaptions(const wchar_t* trueCaption, const wchar_t* falseCaption)
{
    FakeSite site;
    site.dataTypeValues[L"TrueCaption"] = Text(trueCaption);
    site.dataTypeValues[L"FalseCaption"] = Text(falseCaption);
    return site;
}

TEST(BoolValues, ConvertAsTheTableSays)
{
    FakeSite site = SiteWithCaptions(L"True", L"False");
    RunValueCases(DataTypeKind::Bool, site,
                  {
                      {"empty text is true", FromText, Text(L""), S_OK, Bool(true)},
                      {"null text is true", FromText, NullText(), S_OK, Bool(true)},
                      {"0 is true", FromText, Text(L"0"), S_OK, Bool(true)},
                      {"No is true", FromText, Text(L"No"), S_OK, Bool(true)},
                      {"false", FromText, Text(L"false"), S_OK, Bool(false)},
                      {"FALSE", FromText, Text(L"FALSE"), S_OK, Bool(false)},
                      {"true caption", ToText, Bool(true), S_OK, Text(L"True")},
                      {"false caption", ToText, Bool(false), S_OK, Text(L"False")},
                      {"number converted first", ToText, I4(0), S_OK, Text(L"False")},
                      {"value without truth", ToText, Text(L"maybe"), DISP_E_TYPEMISMATCH, Empty()},
                      {"number", Coerce, I4(5), S_OK, Bool(true)},
                      {"zero", Coerce, R8(0.0), S_OK, Bool(false)},
                      {"text is read by caption", Coerce, Text(L"0"), S_OK, Bool(true)},
                  });
}

// "no" is false here because it matches the caption, although "No" was true above. "False" is
// compared before the caption is asked for, so it stays false under other captions.
TEST(BoolValues, FollowTheDataTypesOwnCaptions)
{
    FakeSite site = SiteWithCaptions(L"Yes", L"No");
    RunValueCases(DataTypeKind::Bool, site,
                  {
                      {"false caption", FromText, Text(L"no"), S_OK, Bool(false)},
                      {"False still false", FromText, Text(L"False"), S_OK, Bool(false)},
                      {"true caption", FromText, Text(L"Yes"), S_OK, Bool(true)},
                      {"writes Yes", ToText, Bool(true), S_OK, Text(L"Yes")},
                      {"writes No", ToText, Bool(false), S_OK, Text(L"No")},
                  });
}

TEST(BoolValues, CaptionsThatAreNoTextCannotBeWritten)
{
    FakeSite site;
    // TrueCaption stays unset and FalseCaption holds a number. Writing needs a caption that is a
    // text and fails with E_FAIL, while reading just skips the unusable caption and compares with
    // "False" alone.
    site.dataTypeValues[L"FalseCaption"] = I4(0);
    RunValueCases(DataTypeKind::Bool, site,
                  {
                      {"no true caption", ToText, Bool(true), E_FAIL, Empty()},
                      {"false caption not a text", ToText, Bool(false), E_FAIL, Empty()},
                      {"a caption that is no text is ignored", FromText, Text(L"0"), S_OK, Bool(true)},
                  });
}

} // namespace
