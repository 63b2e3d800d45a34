// Kinovane.exe shows a character's texture from the PNG file its material
// names beside the ".ugh": the "Textures" pane's thumbnail shows the
// picture's colours, once per renderer.
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kinovane::testing;

namespace {

class ProgramTextures : public ::testing::TestWithParam<RendererCase> {};

// Pixels of the area (bitmap coordinates) with the colour's hue: each
// channel on the same side of the middle as the colour's and clearly apart
// from the others, so that shading and filtering still count, grey and the
// axes do not.
int PixelsLike(const CMemoryBitmap& bitmap, RECT area, COLORREF colour)
{
    RECT whole{0, 0, bitmap.Width(), bitmap.Height()};
    IntersectRect(&area, &area, &whole);
    const int want[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const COLORREF pixel = bitmap.Pixel(x, y);
            const int got[3] = {GetRValue(pixel), GetGValue(pixel), GetBValue(pixel)};
            const int low = *std::min_element(got, got + 3);
            const int high = *std::max_element(got, got + 3);
            bool alike = high - low >= 60;
            for (int c = 0; c < 3 && alike; ++c)
                alike = (want[c] > 128) == (got[c] - low > (high - low) / 2);
            count += alike;
        }
    return count;
}

RECT InFrame(HWND window, HWND frame)
{
    const RECT frameRect = ScreenRect(frame);
    RECT rect = ScreenRect(window);
    OffsetRect(&rect, -frameRect.left, -frameRect.top);
    return rect;
}

} // namespace

TEST_P(ProgramTextures, APngBesideTheCharacterShowsInTheTexturesPane)
{
    const RendererCase& renderer = GetParam();
    CCharacterFiles files;
    CProgramSession session(renderer.screenTxt);
    const HWND frame = session.Frame();
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));

    // The view draws the mesh with the texture; the program test of the
    // posed panes holds it against the view's own drawing of the textured
    // character. This screenshot is for looking at.
    session.Screenshot(std::wstring(L"program-textured-view-") + renderer.tag + L".png");

    // The "Textures" tab shows the texture's thumbnail in the same colours.
    const HWND animations = session.TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    session.ShowTab(animations, kTexturesTab);
    HWND textures = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (textures = FindDescendant(frame, L"TextureView")) != nullptr; }, 10000));
    const auto shown = session.Screenshot(std::wstring(L"program-textures-pane-") + renderer.tag + L".png");
    const RECT paneRect = InFrame(textures, frame);
    for (COLORREF colour : kSkinColours)
        EXPECT_GT(PixelsLike(*shown, paneRect, colour), 1000)
            << "the thumbnail shows too little of colour " << std::hex << colour;
    // Nothing in Output says a texture could not be read.
    for (HWND edit : FindDescendants(frame, [](HWND w) { return ClassOf(w) == L"Edit"; }))
        EXPECT_EQ(ControlText(edit).find(L"Invalid texture path"), std::wstring::npos);

    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(session.Program().WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Renderers, ProgramTextures, ::testing::ValuesIn(kRendererCases), RendererCaseName);
