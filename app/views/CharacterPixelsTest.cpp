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
            }
        }
        EXPECT_EQ(mesh->CreateVertexNormals(model.Get()), S_OK);
    }
    ComPtr<CViewTestHost> host;
    host.Attach(new CViewTestHost());
    host->character = ComPtr<ICharacter>(owned.Get());
    ICharacterView* view = ui.Interface();
    EXPECT_EQ(view->SetEditCharacter(static_cast<IEditCharacter*>(host.Get())), S_OK);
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
}

} // namespace
} // namespace kinovane
