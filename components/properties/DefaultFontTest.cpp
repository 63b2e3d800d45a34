// The browser's default font: the system's GUI face at 9.5 points, bold or not.
#include <gtest/gtest.h>

#include "DefaultFont.h"
#include "OleValues.h"
#include "com/ComPtr.h"

#include <string>

namespace kinovane::properties {
namespace {

TEST(DefaultFont, IsTheGuiFaceAtNineAndAHalfPoints)
{
    LOGFONTW gui{};
    ASSERT_NE(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui), 0);
    for (bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "bold" : "normal");
        ComPtr<IFontDisp> made;
        ASSERT_EQ(CreateDefaultFont(bold, made.put()), S_OK);
        ComPtr<IFont> font;
        ASSERT_EQ(made->QueryInterface(__uuidof(IFont), font.put_void()), S_OK);
        CBstr name;
        CY size{};
        SHORT weight = 0, charset = 0;
        BOOL isBold = FALSE;
        font->get_Name(name.put());
        font->get_Size(&size);
        font->get_Weight(&weight);
        font->get_Charset(&charset);
        font->get_Bold(&isBold);
        EXPECT_EQ(std::wstring(name.Get()), std::wstring(gui.lfFaceName));
        EXPECT_EQ(size.int64, 95000);
        EXPECT_EQ(weight, bold ? 700 : 400);
        EXPECT_EQ(!!isBold, bold);
        EXPECT_EQ(charset, 1);
    }
    EXPECT_EQ(CreateDefaultFont(false, nullptr), E_POINTER);
}

} // namespace
} // namespace kinovane::properties
