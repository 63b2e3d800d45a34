// Color: hexadecimal text whatever its prefix, eight upper-case digits out.
#include "ValueTestSupport.h"

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// Nine digits keep the last eight, since 32 bits hold no more: "123456789" gives 0x23456789. Text
// without hexadecimal digits gives 0 and still succeeds. In coercion the source type decides the
// base: the text "10" is hexadecimal and gives 16, while the number 10 stays 10. Written values
// are padded, so 255 becomes "000000FF".
TEST(ColorValues, ConvertAsTheTableSays)
{
    FakeSite site;
    RunValueCases(DataTypeKind::Color, site,
                  {
                      {"digits are hexadecimal", FromText, Text(L"255"), S_OK, UI4(0x255)},
                      {"0x prefix", FromText, Text(L"0xFF8000"), S_OK, UI4(0xFF8000)},
                      {"# prefix", FromText, Text(L"#FF8000"), S_OK, UI4(0xFF8000)},
                      {"no prefix", FromText, Text(L"ff8000"), S_OK, UI4(0xFF8000)},
                      {"last eight digits", FromText, Text(L"123456789"), S_OK, UI4(0x23456789)},
                      {"no digits", FromText, Text(L"xyz"), S_OK, UI4(0)},
                      {"empty", FromText, Text(L""), S_OK, UI4(0)},
                      {"eight digits", ToText, UI4(0xFF8000), S_OK, Text(L"00FF8000")},
                      {"all bits", ToText, UI4(0xFFFFFFFF), S_OK, Text(L"FFFFFFFF")},
                      {"small Long", ToText, I4(255), S_OK, Text(L"000000FF")},
                      {"text", Coerce, Text(L"10"), S_OK, UI4(16)},
                      {"number", Coerce, I4(10), S_OK, UI4(10)},
                  });
}

} // namespace
