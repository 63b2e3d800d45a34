// Kinovane.exe shows a character's texture from the PNG file its material
// names beside the ".ugh": the "Textures" pane's thumbnail shows the
// picture's colours, once per renderer. A background picture kept in the
// settings for the front view shows behind the front pane. A damaged texture
// file is named in Output with the reason it was refused.
#include "ProgramSession.h"
#include "RegistryKey.h"
#include "SettingsKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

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

// A character whose texture file is damaged: Output names the file and says
// why it was refused, beside the line that the texture could not be loaded.
TEST(ProgramTextures, ADamagedTextureFileIsNamedInOutputWithItsReason)
{
    CCharacterFiles files;
    files.WriteTruncated("skin.png", "skin.png");
    CProgramSession session(kRendererCases[1].screenTxt);
    const HWND frame = session.Frame();
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    const auto output = [&] {
        std::wstring text;
        for (HWND edit : FindDescendants(frame, [](HWND w) { return ClassOf(w) == L"Edit"; }))
            text += ControlText(edit);
        return text;
    };
    // The line names the file as the character's folder resolves it, and a
    // reason follows the name.
    const std::wstring named = L"skin.png\" ";
    EXPECT_TRUE(WaitUntil([&] { return output().find(named) != std::wstring::npos; }, 20000))
        << "Output does not name the file: " << std::string(output().begin(), output().end());
    const std::wstring text = output();
    if (const size_t at = text.find(named); at != std::wstring::npos) {
        const size_t start = text.rfind(L"\n", at) == std::wstring::npos ? 0 : text.rfind(L"\n", at) + 1;
        const size_t end = std::min(text.find(L"\r", at), text.size());
        const std::wstring line = text.substr(start, end - start);
        EXPECT_EQ(line.rfind(L"The texture file \"", 0), 0u) << std::string(line.begin(), line.end());
        EXPECT_GT(end - at, named.size() + 8) << "no reason: " << std::string(line.begin(), line.end());
    }
    // Read once, it is reported once.
    EXPECT_EQ(text.find(named, text.find(named) + 1), std::wstring::npos) << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(L"Invalid texture path"), std::wstring::npos);
    session.Screenshot(L"program-damaged-texture-output.png");

    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(session.Program().WaitForExit(), 0);
}

// The picture named by the settings ("Image", "Scale", "OffsetX" and
// "OffsetY" of the front view) is loaded through the texture plug-in and
// drawn in the front pane only: centred on the world origin at the pane's
// middle, its pixels "Scale" world units wide at the pane's zoom of 3
// pixels a unit, moved by the offsets (x to the right, y down).
TEST(ProgramBackgroundImage, ThePictureOfTheSettingsShowsInTheFrontPaneWithItsScaleAndOffset)
{
    constexpr COLORREF kPicture = RGB(250, 150, 20);
    // Renderers shade every picture with grey 200.
    constexpr COLORREF kShown = RGB(250 * 200 / 255, 150 * 200 / 255, 20 * 200 / 255);
    constexpr int kPictureWidth = 32, kPictureHeight = 16;
    constexpr float kScale = 1.5f, kOffsetX = 10, kOffsetY = -6, kZoom = 3;
    ProgramCopyOptions options;
    options.plugins = {L"TexFiles.dll", L"TexFilesReader.exe"};
    options.renderers = {L"ViewGL.dll"};
    options.screenTxt = "ViewGL.dll";
    CProgramCopy copy(options);
    const std::wstring picturePath = copy.Path() + L"back.png";
    {
        CMemoryBitmap picture(kPictureWidth, kPictureHeight);
        picture.Fill(kPicture);
        ASSERT_TRUE(picture.SavePng(picturePath));
    }
    // The settings as an earlier run left them: the four panes, and the front view's picture.
    {
        CRegistryKey program;
        ASSERT_TRUE(program.Create(HKEY_CURRENT_USER, SettingsKeyPath().c_str()));
        ASSERT_TRUE(WriteDword(program.Handle(), "LayoutType", 3));
        CRegistryKey front;
        ASSERT_TRUE(front.Create(program.Handle(), "viewFront"));
        ASSERT_TRUE(WriteText(front.Handle(), "Image", std::filesystem::path(picturePath).string()));
        ASSERT_TRUE(WriteText(front.Handle(), "Scale", "1.5"));
        ASSERT_TRUE(WriteText(front.Handle(), "OffsetX", "10"));
        ASSERT_TRUE(WriteText(front.Handle(), "OffsetY", "-6"));
    }
    CRunningProgram program(copy);
    const HWND frame = program.WaitForWindow(kFrameClass);
    ASSERT_NE(frame, nullptr) << copy.Log();
    ASSERT_TRUE(program.WaitForLogLine(copy, "Startup successful")) << copy.Log();
    // The splash, a dialog without a caption, covers the Front pane until it goes.
    ASSERT_TRUE(WaitUntil([&] { return program.FindWindowOf(kDialogClass, L"") == nullptr; }, 20000));
    const HWND view = FindDescendant(frame, L"KinovaneCharacterView");
    ASSERT_NE(view, nullptr);
    for (int round = 0; round < 3; ++round) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
        RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    const RECT placed = ScreenRect(frame);
    const auto shot = CopyScreen(placed);
    SaveInBuildFolder(*shot, L"program-background-image.png");

    // The view's client area in the copy, and its front pane (the bottom
    // right of the four corners).
    RECT client = ClientScreenRect(view);
    OffsetRect(&client, -placed.left, -placed.top);
    const LONG mx = (client.left + client.right) / 2, my = (client.top + client.bottom) / 2;
    const RECT pane{mx + 1, my + 1, client.right - 1, client.bottom - 1};
    RECT found{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    int inPane = 0, elsewhere = 0;
    for (LONG y = client.top; y < client.bottom; ++y)
        for (LONG x = client.left; x < client.right; ++x) {
            const COLORREF c = shot->Pixel(int(x), int(y));
            if (std::abs(GetRValue(c) - GetRValue(kShown)) > 24 || std::abs(GetGValue(c) - GetGValue(kShown)) > 24 ||
                std::abs(GetBValue(c) - GetBValue(kShown)) > 24)
                continue;
            const POINT p{x, y};
            if (!PtInRect(&pane, p)) {
                ++elsewhere;
                continue;
            }
            ++inPane;
            found = {std::min(found.left, x), std::min(found.top, y), std::max(found.right, x + 1),
                     std::max(found.bottom, y + 1)};
        }
    EXPECT_EQ(elsewhere, 0) << "the picture shows outside the front pane";
    const float width = kPictureWidth * kScale * kZoom, height = kPictureHeight * kScale * kZoom;
    ASSERT_GT(inPane, int(width * height / 2)) << "the picture is not drawn: " << copy.Log();
    EXPECT_NEAR(found.right - found.left, width, 3);
    EXPECT_NEAR(found.bottom - found.top, height, 3);
    // The world origin lies at the middle of the pane.
    const float originX = float(pane.left) + float(pane.right - pane.left) / 2;
    const float originY = float(pane.top) + float(pane.bottom - pane.top) / 2;
    EXPECT_NEAR(float(found.left + found.right) / 2, originX + kOffsetX * kZoom, 3);
    EXPECT_NEAR(float(found.top + found.bottom) / 2, originY + kOffsetY * kZoom, 3);

    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
}
