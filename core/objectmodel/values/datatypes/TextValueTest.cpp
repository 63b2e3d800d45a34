// Text and the kinds that share it (File, Static, CLSID, ObjectPath).
#include "ValueTestSupport.h"

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// One table serves all five kinds, so a kind that starts to behave differently fails here, with
// its number in the trace.
TEST(TextValues, ConvertAsTheTableSaysForEveryTextKind)
{
    // A null text comes back as an empty one. True becomes "-1" because VARIANT_TRUE is -1 and the
    // conversion writes the number, not a word.
    const std::vector<ValueCase> cases = {
        {"copied", FromText, Text(L"abc"), S_OK, Text(L"abc")},
        {"null text is empty", FromText, NullText(), S_OK, Text(L"")},
        {"text as it is", ToText, Text(L"a b"), S_OK, Text(L"a b")},
        {"number", ToText, I4(-5), S_OK, Text(L"-5")},
        {"fraction", ToText, R8(1.5), S_OK, Text(L"1.5")},
        {"boolean", ToText, Bool(true), S_OK, Text(L"-1")},
        {"empty value", ToText, Empty(), S_OK, Text(L"")},
        {"text", Coerce, Text(L"x"), S_OK, Text(L"x")},
        {"number", Coerce, UI1(200), S_OK, Text(L"200")},
        {"empty value", Coerce, Empty(), S_OK, Text(L"")},
    };
    for (DataTypeKind kind : {DataTypeKind::Text, DataTypeKind::File, DataTypeKind::Static, DataTypeKind::Clsid,
                              DataTypeKind::ObjectPath}) {
        SCOPED_TRACE(static_cast<int>(kind));
        FakeSite site;
        RunValueCases(kind, site, cases);
    }
}

// Converting other values to text is the system's conversion in the user's
// locale, which the caller passes.
TEST(TextValues, OtherValuesBecomeTextInTheCallersLocale)
{
    FakeSite site;
    site.conventions.locale = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    // ToText and Coerce reach the system conversion by separate functions, so each needs its own
    // case to show that it passes the locale on. Both fractions are exact in binary, so no
    // rounding digits appear.
    RunValueCases(DataTypeKind::Text, site,
                  {
                      {"decimal comma", ToText, R8(1.5), S_OK, Text(L"1,5")},
                      {"decimal comma", Coerce, R4(2.5f), S_OK, Text(L"2,5")},
                  });
}

} // namespace
