// The four panes as a person sees them, through the GDI "default" renderer,
// ViewD3D9 and ViewGL: the background, the grid lines of the orthographic
// panes at the places the cameras give, the axes, the perspective grid, and the focused pane's white border,
// read back through IViewCapture and copied from the screen. Each renderer
// leaves a PNG of the view in the build folder. A picture set behind a
// direction shows in the pane of that direction with its scale and offset.
#include "CharacterView.h"

#include "LogCapture.h"
#include "TestBstr.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace kinovane {
namespace {

using testing::CMemoryBitmap;
using testing::CViewFixture;
using testing::PumpUntil;
using testing::ViewFixtureOptions;

constexpr int kWidth = 400, kHeight = 300;
constexpr ULONG kBack = 0x00804020;  // OLE colours: red 0x20, green 0x40, blue 0x80
constexpr ULONG kMinor = 0x0000E0E0; // yellow
constexpr ULONG kMajor = 0x00E000E0; // magenta

struct Rgb {
    int r, g, b;
};
Rgb FromOle(ULONG c)
{
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
}
Rgb FromColorRef(COLORREF c)
{
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}
Rgb FromBgra(std::uint32_t c)
{
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}
bool Near(Rgb a, Rgb b, int tolerance = 24)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
std::string Text(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// A pixel source: the view's pixel at client (x, y).
using PixelAt = std::function<Rgb(int x, int y)>;

// One of the pixels around (x, y) along the line's width shows the colour.
bool LineNear(const PixelAt& pixel, int x, int y, bool vertical, Rgb color)
{
    for (int d = -1; d <= 1; ++d)
        if (Near(vertical ? pixel(x + d, y) : pixel(x, y + d), color))
            return true;
    return false;
}

// What every renderer must show in the four corners layout with pane 0
// focused: in the front pane (3) the grid's centre lines cross at the pane's
// centre, minor lines every 30 pixels (spacing 10 at zoom 3), major lines
// every fifth; the background between them; the focused pane's frame white.
void ExpectTheFourPanes(const PixelAt& pixel, const std::string& source)
{
    const Rgb back = FromOle(kBack), minor = FromOle(kMinor), major = FromOle(kMajor);
    // Pane 3 spans (201, 151) to (399, 299): its centre is (300, 225).
    EXPECT_TRUE(LineNear(pixel, 300, 240, true, major)) << source << ": the vertical centre line";
    EXPECT_TRUE(LineNear(pixel, 285, 225, false, major)) << source << ": the horizontal centre line";
    // The axes start at the centre: X to the right in its colour (blue by default).
    EXPECT_TRUE(LineNear(pixel, 330, 225, false, FromOle(0xFFFF0000))) << source << ": the X axis";
    EXPECT_TRUE(LineNear(pixel, 330, 240, true, minor)) << source << ": a minor line 30 pixels right";
    EXPECT_TRUE(LineNear(pixel, 270, 240, true, minor)) << source << ": a minor line 30 pixels left";
    EXPECT_TRUE(LineNear(pixel, 315, 255, false, minor)) << source << ": a minor line 30 pixels down";
    EXPECT_TRUE(Near(pixel(315, 240), back)) << source << ": between the lines " << Text(pixel(315, 240));
    // The left pane (1) at its own centre (300, 75) and the top pane (2) at (100, 225).
    EXPECT_TRUE(LineNear(pixel, 300, 90, true, major)) << source << ": the left pane's centre line";
    EXPECT_TRUE(LineNear(pixel, 100, 240, true, major)) << source << ": the top pane's centre line";
    EXPECT_TRUE(Near(pixel(115, 240), back)) << source << ": the top pane's background";
    // The perspective pane: sky above the horizon, the ground grid below it.
    EXPECT_TRUE(Near(pixel(40, 40), back)) << source << ": the perspective pane " << Text(pixel(40, 40));
    bool ground = false;
    for (int y = 110; y < 145 && !ground; ++y)
        for (int x = 10; x < 190 && !ground; ++x)
            ground = Near(pixel(x, y), minor, 8);
    EXPECT_TRUE(ground) << source << ": the perspective grid";
    // Borders: the focused pane 0's frame is white, the others' black.
    const Rgb white{255, 255, 255}, black{0, 0, 0};
    EXPECT_TRUE(Near(pixel(100, 0), white)) << source << ": the focused frame's top " << Text(pixel(100, 0));
    EXPECT_TRUE(Near(pixel(199, 75), white)) << source << ": the focused frame's right";
    EXPECT_TRUE(Near(pixel(200, 75), black)) << source << ": the next pane's frame";
    EXPECT_TRUE(Near(pixel(300, 150), black)) << source << ": pane 3's frame";
}

class ViewPixels : public ::testing::TestWithParam<const char*> {
protected:
    static ViewFixtureOptions Options(const char* renderer)
    {
        ViewFixtureOptions options;
        options.renderer = renderer;
        options.width = kWidth;
        options.height = kHeight;
        if (std::string(renderer) != "default")
            options.libraries = {testing::kD3D9Library, testing::kGLLibrary};
        return options;
    }
};

TEST_P(ViewPixels, TheFramesBackgroundGridAndBordersReachTheCaptureAndTheScreen)
{
    const std::string renderer = GetParam();
    CViewFixture ui(Options(renderer.c_str()));
    CCharacterView* view = ui.View();
    ASSERT_GE(view->Renderers().CurrentIndex(), 0);
    ASSERT_EQ(view->Renderers().Entries()[std::size_t(view->Renderers().CurrentIndex())].name, renderer)
        << "the chosen renderer started";
    ICharacterView* face = ui.Interface();
    face->put_Layout(3);
    face->put_BackColor(kBack);
    face->put_GridColor(kMinor);
    face->put_MajorGridColor(kMajor);
    ASSERT_TRUE(ui.WaitForFrames(1));

    // Through the view's capture: each pane's pixels in pane coordinates.
    ComPtr<IViewCapture> capture;
    ASSERT_EQ(face->QueryInterface(IID_PPV_ARGS(capture.put())), S_OK);
    std::vector<std::uint32_t> panes[4];
    RECT paneRects[4];
    for (SHORT pane = 0; pane < 4; ++pane) {
        face->GetPaneRect(pane, &paneRects[pane]);
        const int w = paneRects[pane].right - paneRects[pane].left, h = paneRects[pane].bottom - paneRects[pane].top;
        panes[pane].assign(std::size_t(w * h), 0);
        RECT whole{0, 0, w, h};
        ASSERT_EQ(
            capture->CaptureToTexture(pane, &whole, BGRA_8888, w * 4, reinterpret_cast<BYTE*>(panes[pane].data())),
            S_OK);
    }
    const PixelAt captured = [&](int x, int y) {
        for (int pane = 0; pane < 4; ++pane) {
            const RECT& r = paneRects[pane];
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return FromBgra(panes[pane][std::size_t((y - r.top) * (r.right - r.left) + (x - r.left))]);
        }
        return Rgb{-100, -100, -100}; // borders are outside every pane
    };
    const Rgb back = FromOle(kBack), major = FromOle(kMajor);
    EXPECT_TRUE(LineNear(captured, 300, 240, true, major)) << renderer << " capture: the front pane's centre line";
    EXPECT_TRUE(Near(captured(315, 240), back)) << renderer << " capture: background " << Text(captured(315, 240));
    EXPECT_TRUE(Near(captured(40, 40), back)) << renderer << " capture: perspective pane";

    // A copy of the screen: what a person sees.
    CMemoryBitmap screen(kWidth, kHeight);
    const PixelAt shown = [&](int x, int y) { return FromColorRef(screen.Pixel(x, y)); };
    const bool reached = PumpUntil([&] {
        testing::CopyFromScreen(ui.Window(), screen);
        return Near(shown(315, 240), back) && Near(shown(100, 0), Rgb{255, 255, 255});
    });
    const std::wstring png =
        testing::ProgramFolderOfTest() + L"\\views_" + std::wstring(renderer.begin(), renderer.end()) + L".png";
    EXPECT_TRUE(screen.SavePng(png));
    ASSERT_TRUE(reached) << renderer << ": the frame never reached the display; at (315, 240) "
                         << Text(shown(315, 240));
    ExpectTheFourPanes(shown, renderer + " screen");
}

// A host with other windows to build holds the renderer's start: until it
// asks, the view has no renderer but takes the keyboard as a started view
// does; then the chosen renderer starts once and the view draws as if it had
// started with its window.
TEST(ViewHeldStart, TheChosenRendererStartsOnceWhenAskedAndDrawsAsIfStartedWithTheWindow)
{
    testing::CLogCapture log;
    ViewFixtureOptions options;
    options.renderer = "ViewD3D9.dll";
    options.libraries = {testing::kD3D9Library, testing::kGLLibrary};
    options.width = kWidth;
    options.height = kHeight;
    options.allowUpdates = false;
    options.holdRenderer = true;
    CViewFixture ui(options);
    CCharacterView* view = ui.View();
    EXPECT_EQ(view->Renderers().Screen(), nullptr);
    EXPECT_TRUE(view->Renderers().Entries().empty());
    EXPECT_EQ(GetFocus(), ui.Window()) << "the held view takes the keyboard as a started one does";

    view->StartRenderer();
    view->StartRenderer();
    EXPECT_EQ(log.Count(L"Initializing renderer: "), 1u);
    ASSERT_GE(view->Renderers().CurrentIndex(), 0);
    ASSERT_EQ(view->Renderers().Entries()[std::size_t(view->Renderers().CurrentIndex())].name, "ViewD3D9.dll");
    ICharacterView* face = ui.Interface();
    face->PreventUpdates(PF_RESIZE | PF_REDRAW, FALSE);
    face->put_Layout(3);
    face->put_BackColor(kBack);
    face->put_GridColor(kMinor);
    face->put_MajorGridColor(kMajor);
    ASSERT_TRUE(ui.WaitForFrames(1));
    CMemoryBitmap screen(kWidth, kHeight);
    const PixelAt shown = [&](int x, int y) { return FromColorRef(screen.Pixel(x, y)); };
    const bool reached = PumpUntil([&] {
        testing::CopyFromScreen(ui.Window(), screen);
        return Near(shown(315, 240), FromOle(kBack)) && Near(shown(100, 0), Rgb{255, 255, 255});
    });
    ASSERT_TRUE(reached) << "the frame never reached the display; at (315, 240) " << Text(shown(315, 240));
    ExpectTheFourPanes(shown, "held start");
}

INSTANTIATE_TEST_SUITE_P(Renderers, ViewPixels, ::testing::Values("default", "ViewD3D9.dll", "ViewGL.dll"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// The pixels of a pane as IViewCapture reads them, by pane pixel.
struct PanePixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> bgra;
    Rgb At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return Rgb{-100, -100, -100};
        return FromBgra(bgra[std::size_t(y * width + x)]);
    }
};

PanePixels CapturePane(ICharacterView* view, SHORT pane)
{
    PanePixels pixels;
    RECT rect{};
    view->GetPaneRect(pane, &rect);
    pixels.width = rect.right - rect.left, pixels.height = rect.bottom - rect.top;
    pixels.bgra.assign(std::size_t(pixels.width * pixels.height), 0);
    ComPtr<IViewCapture> capture;
    RECT whole{0, 0, pixels.width, pixels.height};
    EXPECT_EQ(view->QueryInterface(IID_PPV_ARGS(capture.put())), S_OK);
    EXPECT_EQ(capture->CaptureToTexture(pane, &whole, BGRA_8888, pixels.width * 4,
                                        reinterpret_cast<BYTE*>(pixels.bgra.data())),
              S_OK);
    return pixels;
}

class BackImagePixels : public ::testing::TestWithParam<const char*> {};

// The host loads every picture as 2 x 2 texels of one colour. The picture
// is centred on the world origin, its texels `scale` world units wide,
// moved by the offsets in world units and zoomed with the pane; a name set
// before the view has a host is loaded when the host comes.
TEST_P(BackImagePixels, APictureShowsBehindItsDirectionOnlyWithItsScaleAndOffset)
{
    constexpr ULONG kPicture = 0xFF20C040; // 0xAARRGGBB
    constexpr SHORT kFrontPane = 3, kTopPane = 2;
    ViewFixtureOptions options;
    options.renderer = GetParam();
    options.libraries = {testing::kD3D9Library, testing::kGLLibrary};
    options.width = kWidth;
    options.height = kHeight;
    CViewFixture ui(options);
    ICharacterView* view = ui.Interface();
    view->put_Layout(layout4Corners);
    view->put_BackColor(kBack);
    view->SetDisplayFlagsAll(SHOW_GRID | SHOW_AXIS, 0);
    view->SetViewDir(kFrontPane, viewFront);
    view->SetViewDir(kTopPane, viewTop);
    testing::Bstr name(L"picture.png");
    ASSERT_EQ(view->SetBackImage(viewFront, name.b), S_OK);
    ComPtr<testing::CViewTestHost> host;
    host.Attach(new testing::CViewTestHost());
    host->textureColor = kPicture;
    ASSERT_EQ(view->SetEditCharacter(static_cast<IEditCharacter*>(host.Get())), S_OK);
    EXPECT_EQ(std::count(host->texturePaths.begin(), host->texturePaths.end(), L"picture.png"), 1)
        << "loaded once, when the host came";

    // Renderers shade every picture with grey 200.
    const Rgb texel = FromBgra(kPicture), back = FromOle(kBack);
    const Rgb picture{texel.r * 200 / 255, texel.g * 200 / 255, texel.b * 200 / 255};
    struct Case {
        float scale, offsetX, offsetY;
    };
    for (const Case& c : {Case{10, 0, 0}, Case{4, 12, -7}}) {
        ASSERT_EQ(view->SetBackImageParams(viewFront, c.scale, c.offsetX, c.offsetY), S_OK);
        ASSERT_TRUE(ui.WaitForFrames(1));
        const PanePixels front = CapturePane(view, kFrontPane);
        tagVertex3d origin{0, 0, 0};
        tagVertexScreen at{};
        ASSERT_EQ(view->WorldToScreen(kFrontPane, &origin, 1, &at), S_OK);
        float zoom = 0;
        view->GetViewportScale(kFrontPane, viewFront, &zoom);
        const float side = 2 * c.scale * zoom;
        const int left = int(at.x - 0.5f + (c.offsetX - c.scale) * zoom);
        const int top = int(at.y - 0.5f + (c.offsetY - c.scale) * zoom);
        const int right = left + int(side), bottom = top + int(side);
        ASSERT_GT(left, 2);
        ASSERT_LT(right, front.width - 2);
        const std::string where = std::string(GetParam()) + " scale " + std::to_string(c.scale) + " offset (" +
                                  std::to_string(c.offsetX) + ", " + std::to_string(c.offsetY) + ")";
        for (const POINT p : {POINT{left + 2, top + 2}, POINT{right - 3, top + 2}, POINT{left + 2, bottom - 3},
                              POINT{right - 3, bottom - 3}, POINT{(left + right) / 2, (top + bottom) / 2}})
            EXPECT_TRUE(Near(front.At(p.x, p.y), picture))
                << where << ": the picture at (" << p.x << ", " << p.y << ") " << Text(front.At(p.x, p.y));
        for (const POINT p : {POINT{left - 3, (top + bottom) / 2}, POINT{right + 2, (top + bottom) / 2},
                              POINT{(left + right) / 2, top - 3}, POINT{(left + right) / 2, bottom + 2}})
            EXPECT_TRUE(Near(front.At(p.x, p.y), back))
                << where << ": the background at (" << p.x << ", " << p.y << ") " << Text(front.At(p.x, p.y));
        const PanePixels topPane = CapturePane(view, kTopPane);
        EXPECT_TRUE(Near(topPane.At(topPane.width / 2, topPane.height / 2), back))
            << where << ": another direction shows no picture";
    }
    CMemoryBitmap screen(kWidth, kHeight);
    testing::CopyFromScreen(ui.Window(), screen);
    const std::string renderer = GetParam();
    EXPECT_TRUE(screen.SavePng(testing::ProgramFolderOfTest() + L"\\views_back_image_" +
                               std::wstring(renderer.begin(), renderer.end()) + L".png"));

    // An empty name takes the picture away.
    testing::Bstr none(L"");
    ASSERT_EQ(view->SetBackImage(viewFront, none.b), S_OK);
    ASSERT_TRUE(ui.WaitForFrames(1));
    const PanePixels cleared = CapturePane(view, kFrontPane);
    EXPECT_TRUE(Near(cleared.At(cleared.width / 2 + 20, cleared.height / 2 - 10), back)) << renderer << ": cleared";
    view->SetEditCharacter(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Renderers, BackImagePixels, ::testing::Values("ViewD3D9.dll", "ViewGL.dll"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

TEST(ViewPresentation, ThreeDFramesOfAChildWindowAreReadBackWhereThePlatformHidesThem)
{
    ViewFixtureOptions options;
    options.renderer = "ViewD3D9.dll";
    options.libraries = {testing::kD3D9Library};
    CViewFixture ui(options);
    EXPECT_EQ(ui.View()->Presenter().ReadsBack(), !PlatformShowsChildWindowFrames());
    ViewFixtureOptions gdi;
    CViewFixture plain(gdi);
    plain.View()->Presenter().Choose(plain.Window());
    EXPECT_EQ(plain.View()->Presenter().Show(plain.View()->CurrentScreen(), nullptr, plain.Window()), 1)
        << "GDI frames are already in the window";
}

} // namespace
} // namespace kinovane
