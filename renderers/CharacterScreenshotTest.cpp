// The character fixture posed at a frame of its walk, skinned and drawn the
// way the view draws a character (triangles of pre-transformed vertices in
// batch-size pieces, bones as lines, a caption and a frame in the 2D pass)
// through each renderer; both screenshots go into the build folder and must
// agree at chosen pixels.
#include "CharacterPose.h"
#include "RendererHarness.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

constexpr unsigned kBackground = 0x00403020;

struct Drawn {
    Rgb centroid[2];
    Rgb corner;
    Rgb caption;
};

Drawn DrawCharacter(const wchar_t* library, const PosedCharacter& posed, const wchar_t* png)
{
    Drawn drawn{};
    CRendererHarness harness(library);
    EXPECT_TRUE(harness.Ready());
    if (!harness.Ready() || !harness.BeginFrame())
        return drawn;
    IScreenDevice* device = harness.Device();
    IScreenObject* screen = harness.Screen();
    device->Clear(kBackground);
    EXPECT_EQ(device->Begin3D(), S_OK);
    int batch = 0;
    device->GetBatchSize(&batch);
    const int chunk = batch / 3 * 3;
    for (std::size_t first = 0; first < posed.triangles.size(); first += std::size_t(chunk)) {
        const int count = int(std::min<std::size_t>(std::size_t(chunk), posed.triangles.size() - first));
        EXPECT_EQ(device->DrawTriangles(posed.triangles.data() + first, count), S_OK);
    }
    EXPECT_EQ(device->DrawLines(posed.bones.data(), int(posed.bones.size())), S_OK);
    EXPECT_EQ(device->End3D(), S_OK);
    const RECT caption{8, 8, 200, 30};
    screen->SetTextColor(0xFFFFFFFF);
    screen->SetBkColor(0x00000080);
    screen->DrawText("Walk, frame 10", -1, &caption, 2, 2, 0);
    const RECT border{0, 0, kViewWidth, kViewHeight};
    screen->FrameRect(&border, 0x0000FFFF);
    harness.Capture();
    harness.EndFrame();
    harness.SavePng(png);
    for (int f = 0; f < 2; ++f)
        drawn.centroid[f] = harness.Pixel(posed.centroids[f].x, posed.centroids[f].y);
    drawn.corner = harness.Pixel(kViewWidth - 20, kViewHeight - 20);
    drawn.caption = harness.Pixel(caption.right - 4, caption.bottom - 4);
    return drawn;
}

TEST(RendererCharacter, ThePosedCharacterLooksAlikeThroughBothRenderers)
{
    const PosedCharacter posed = PoseFixtureCharacter(10, kViewWidth, kViewHeight);
    ASSERT_EQ(posed.triangles.size(), 12u); // two faces, each in both windings
    const Drawn d3d = DrawCharacter(L"ViewD3D9.dll", posed, L"character_d3d9.png");
    const Drawn gl = DrawCharacter(L"ViewGL.dll", posed, L"character_gl.png");
    for (int f = 0; f < 2; ++f) {
        EXPECT_TRUE(d3d.centroid[f].Near(gl.centroid[f], 2))
            << "face " << f << " " << ToString(d3d.centroid[f]) << " " << ToString(gl.centroid[f]);
        EXPECT_FALSE(d3d.centroid[f].Near(RgbOf(kBackground), 2)) << "face " << f << " not drawn";
    }
    EXPECT_TRUE(d3d.corner.Near(RgbOf(kBackground), 1)) << ToString(d3d.corner);
    EXPECT_TRUE(gl.corner.Near(RgbOf(kBackground), 1)) << ToString(gl.corner);
    // The caption's background box, behind the text.
    EXPECT_TRUE(d3d.caption.Near({0x80, 0, 0}, 1)) << ToString(d3d.caption);
    EXPECT_TRUE(gl.caption.Near({0x80, 0, 0}, 1)) << ToString(gl.caption);
}

} // namespace
} // namespace kinovane::testing
