// The browser's default font: the system's GUI face at 9.5 points, bold or not.
#include <gtest/gtest.h>

#include "DefaultFont.h"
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
        // The font's own getters answer what the system made of the request
        // (a substitute face, a size a whole number of pixels high); the
        // request itself is in the font handle's description.
        HFONT handle = nullptr;
        ASSERT_EQ(font->get_hFont(&handle), S_OK);
        LOGFONTW asked{};
        ASSERT_NE(GetObjectW(handle, sizeof asked, &asked), 0);
        EXPECT_EQ(std::wstring(asked.lfFaceName), std::wstring(gui.lfFaceName));
        EXPECT_EQ(asked.lfWeight, bold ? 700 : 400);
        EXPECT_EQ(asked.lfCharSet, 1);
        CY size{};
        BOOL isBold = FALSE;
        font->get_Size(&size);
        font->get_Bold(&isBold);
        EXPECT_NEAR(double(size.int64), 95000.0, 5000.0) << "9.5 points, to the nearest pixel";
        EXPECT_EQ(!!isBold, bold);
    }
    EXPECT_EQ(CreateDefaultFont(false, nullptr), E_POINTER);
}

} // namespace
} // namespace kinovane::properties
