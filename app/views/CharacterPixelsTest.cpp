// The fixture character posed at a frame of its walk in four panes, one per
// render mode (wire, flat, smooth, textured), drawn by the view's render
// sink through ViewD3D9 and ViewGL and read back through IViewCapture. Each
// renderer leaves a PNG in the build folder; both must agree at the chosen
// pixels, and those pixels must show what the mode draws.
#include "CharacterView.h"

#include "CharacterFixture.h"
#include "SinkAdvise.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "mesh/MeshBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kinovane {
namespace {

using testing::CViewFixture;
using testing::CViewTestHost;
using testing::FilledCharacter;
using testing::OwnedCharacter;
using testing::ViewFixtureOptions;

constexpr ULONG kBack = 0x00402010;
constexpr SHORT kModes[4] = {renderWire, renderFlat, renderSmooth, renderTextured};
constexpr float kScale = 40; // the fixture is a few units across
constexpr ULONG kTime = 400; // frame 10 of the walk at 25 frames a second
constexpr int kChecker = 16;
constexpr std::uint32_t kCheckerLight = 0xFFFFD040, kCheckerDark = 0xFF2060FF; // 0xAARRGGBB
constexpr ULONG kBackFacePicture = 0xFFE000E0;                                 // the host's "backface.bmp"

// Draws the character in every pane in that pane's render mode, as the
// character's draw hook does through the host's render sink.
class CCharacterSink final : public CComObject<IViewRenderSink> {
public:
    CCharacterSink(ICharacterView* view, ICharacter* character, IAnimation* walk)
        : view_(view), character_(character), walk_(walk)
    {
    }
    STDMETHODIMP OnRender(SHORT pane, SHORT) noexcept override
    {
        CMat4 world = CMat4::FromScaling(kScale, kScale, kScale);
        results.push_back(view_->RenderCharacter(pane, character_, nullptr, &world, kTime, walk_, kModes[pane],
                                                 SHOW_SKELETON | SHOW_BACKFACES));
        return S_OK;
    }
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return S_OK; }
    std::vector<HRESULT> results;

private:
    ICharacterView* view_;
    ICharacter* character_;
    IAnimation* walk_;
};

struct Bgra {
    int r, g, b;
};
bool Near(Bgra a, Bgra b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
Bgra Of(std::uint32_t argb)
{
    return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}
// How far a colour lies from the mixes of two colours.
double DistanceToSegment(Bgra c, Bgra from, Bgra to)
{
    const double d[3] = {double(to.r - from.r), double(to.g - from.g), double(to.b - from.b)};
    const double p[3] = {double(c.r - from.r), double(c.g - from.g), double(c.b - from.b)};
    const double t =
        std::clamp((p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 0.0, 1.0);
    return std::sqrt(std::pow(p[0] - t * d[0], 2) + std::pow(p[1] - t * d[1], 2) + std::pow(p[2] - t * d[2], 2));
}
std::string Text(Bgra c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

struct Shot {
    RECT panes[4];
    std::vector<std::uint32_t> pixels[4];
    Bgra At(int pane, POINT p) const
    {
        const RECT& r = panes[pane];
        const std::uint32_t c = pixels[pane][std::size_t(p.y * (r.right - r.left) + p.x)];
        return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
    }
};

Shot Draw(const char* renderer, const std::wstring& png, std::vector<POINT>& centres)
{
    ViewFixtureOptions options;
    options.renderer = renderer;
    options.libraries = {testing::kD3D9Library, testing::kGLLibrary};
    options.width = 400;
    options.height = 300;
    CViewFixture ui(options);
    OwnedCharacter owned;
    const FilledCharacter made = testing::Fill(owned.Get());
    {
        // The fixture's faces carry no normals: give them face normals and
        // smooth corner normals, so that the lit modes have light to show.
        ComPtr<IMesh> mesh;
        ComPtr<IModel> model;
        owned.Get()->GetDefaultMesh(mesh.put());
        owned.Get()->GetModel(model.put());
        {
            CMeshLock lock(mesh.Get());
            for (LONG f = 0; f < lock.faceCount; ++f) {
                tagVornTriangle& face = lock.faces[f];
                const auto at = [&](int c) {
                    const tagVornVertex& v = lock.vertices[face.index[c]];
                    return tagVertex3d{v.x, v.y, v.z};
                };
                ComputeFaceNormal(at(0), at(1), at(2), face.faceNormal);
                // The whole picture across each face.
                face.uv[0] = {0, 0}, face.uv[1] = {1, 0}, face.uv[2] = {1, 1};
            }
        }
        EXPECT_EQ(mesh->CreateVertexNormals(model.Get()), S_OK);
    }
    // The skin's picture: a checker of two colours the lit colours never
    // take, so that the textured pane shows where it lies.
    {
        std::vector<std::uint32_t> checker(kChecker * kChecker);
        for (int y = 0; y < kChecker; ++y)
            for (int x = 0; x < kChecker; ++x)
                checker[std::size_t(y * kChecker + x)] = ((x / 4 + y / 4) % 2) ? kCheckerDark : kCheckerLight;
        // Lit by itself, the skin shows its picture as it is.
        made.skin->put_Emissive(0x00FFFFFF);
        EXPECT_EQ(made.skinMap->Create(kChecker, kChecker, BGRA_8888, kChecker * 4,
                                       reinterpret_cast<BYTE*>(checker.data()), nullptr, 0),
                  S_OK);
    }
    ComPtr<CViewTestHost> host;
    host.Attach(new CViewTestHost());
    host->character = ComPtr<ICharacter>(owned.Get());
    host->textureColor = kBackFacePicture;
    ICharacterView* view = ui.Interface();
    EXPECT_EQ(view->SetEditCharacter(static_cast<IEditCharacter*>(host.Get())), S_OK);
    EXPECT_EQ(view->RefreshTextureCache(), S_OK);
    view->put_Layout(layout4Corners);
    view->put_BackColor(kBack);
    view->SetDisplayFlagsAll(SHOW_GRID | SHOW_AXIS, 0);
    for (SHORT pane = 0; pane < 4; ++pane) {
        view->SetViewDir(pane, viewFront);
        view->SetViewportScale(pane, viewFront, 0.5f);
    }
    ComPtr<CCharacterSink> sink;
    sink.Attach(new CCharacterSink(view, owned.Get(), made.walk.Get()));
    {
        CSinkAdvise advise(view, static_cast<IViewRenderSink*>(sink.Get()), __uuidof(IViewRenderSink));
        EXPECT_TRUE(advise.IsAdvised());
        view->Redraw(TRUE);
        EXPECT_TRUE(ui.WaitForFrames(1));
    }
    EXPECT_GE(sink->results.size(), 4u);
    for (HRESULT hr : sink->results)
        EXPECT_EQ(hr, S_OK);

    // Where the two faces lie in each pane: the centroid of each face's posed corners.
    centres.clear();
    {
        ComPtr<IMesh> mesh;
        owned.Get()->GetDefaultMesh(mesh.put());
        ComPtr<ISkeleton> skeleton;
        owned.Get()->GetSkeleton(skeleton.put());
        CMat4 world = CMat4::FromScaling(kScale, kScale, kScale);
        ui.View()->BeginTransform(0, mesh.Get(), &world, skeleton.Get(), kTime, made.walk.Get());
        std::vector<tagVertexScreen> screen(4);
        LONG done = 0;
        ui.View()->TransformVertices(mesh.Get(), screen.data(), 0, 4, &done);
        ui.View()->EndTransform();
        CMeshLock lock(mesh.Get());
        for (LONG f = 0; f < lock.faceCount; ++f) {
            float x = 0, y = 0;
            for (USHORT v : lock.faces[f].index)
                x += screen[v].x / 3, y += screen[v].y / 3;
            centres.push_back({LONG(x), LONG(y)});
        }
    }

    Shot shot;
    ComPtr<IViewCapture> capture;
    EXPECT_EQ(view->QueryInterface(IID_PPV_ARGS(capture.put())), S_OK);
    for (SHORT pane = 0; pane < 4; ++pane) {
        view->GetPaneRect(pane, &shot.panes[pane]);
        const int w = shot.panes[pane].right - shot.panes[pane].left,
                  h = shot.panes[pane].bottom - shot.panes[pane].top;
        shot.pixels[pane].assign(std::size_t(w * h), 0);
        RECT whole{0, 0, w, h};
        EXPECT_EQ(capture->CaptureToTexture(pane, &whole, BGRA_8888, w * 4,
                                            reinterpret_cast<BYTE*>(shot.pixels[pane].data())),
                  S_OK);
    }
    // The whole view as one picture.
    testing::CMemoryBitmap bitmap(options.width, options.height);
    testing::CopyFromScreen(ui.Window(), bitmap);
    bitmap.SavePng(png);
    view->SetEditCharacter(nullptr);
    return shot;
}

TEST(CharacterPixels, TheFourRenderModesAgreeThroughBothRenderers)
{
    std::vector<POINT> centres;
    const std::wstring folder = testing::ProgramFolderOfTest();
    const Shot d3d = Draw("ViewD3D9.dll", folder + L"\\character_modes_d3d9.png", centres);
    const Shot gl = Draw("ViewGL.dll", folder + L"\\character_modes_gl.png", centres);
    ASSERT_EQ(centres.size(), 2u);
    const Bgra back{0x10, 0x20, 0x40};
    for (int pane = 0; pane < 4; ++pane)
        for (const POINT& centre : centres) {
            const Bgra a = d3d.At(pane, centre), b = gl.At(pane, centre);
            EXPECT_TRUE(Near(a, b, 24)) << "pane " << pane << " at " << centre.x << "," << centre.y << ": D3D9 "
                                        << Text(a) << ", GL " << Text(b);
            if (kModes[pane] == renderWire)
                EXPECT_TRUE(Near(a, back, 8)) << "a wireframe face is open inside " << Text(a);
            else
                EXPECT_FALSE(Near(a, back, 8)) << "mode " << kModes[pane] << " fills the face " << Text(a);
        }
    // The second face turns its back to the camera: in the filled modes its
    // back shows the program's back-face picture.
    const Bgra picture = Of(kBackFacePicture);
    for (int pane = 1; pane < 4; ++pane)
        for (const Shot* shot : {&d3d, &gl}) {
            const Bgra c = shot->At(pane, centres[1]);
            EXPECT_TRUE(Near(c, picture, 24)) << "pane " << pane << ": back face " << Text(c);
        }
    // The first face shows the skin's checker in the textured pane, lit by
    // the material itself: a colour between its two squares (filtering may
    // mix them), not a lit grey.
    for (const Shot* shot : {&d3d, &gl}) {
        const Bgra c = shot->At(3, centres[0]);
        EXPECT_LT(DistanceToSegment(c, Of(kCheckerLight), Of(kCheckerDark)), 24.0) << "textured face " << Text(c);
    }
}

} // namespace
} // namespace kinovane
