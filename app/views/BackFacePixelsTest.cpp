// Show Backfaces in the perspective pane through every renderer: a closed
// shape keeps its front faces in front (the backs of its far side stay
// hidden behind them), while a face that turns its back to the camera shows
// the back-face picture (white through GDI, which draws no pictures). Each
// renderer leaves a PNG of the view in the build folder.
#include "CharacterView.h"

#include "CharacterFixture.h"
#include "RenderBatch.h"
#include "SinkAdvise.h"
#include "TestBstr.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "mesh/MeshBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace kinovane {
namespace {

using testing::CViewFixture;
using testing::CViewTestHost;
using testing::OwnedCharacter;
using testing::ViewFixtureOptions;

constexpr SHORT kPane = 0;
constexpr ULONG kBack = 0x00402010;
constexpr ULONG kPicture = 0xFFE000E0;   // the host's "backface.bmp", 0xAARRGGBB
constexpr ULONG kFaceColor = 0x0000A000; // OLE: green, the solid mode's face colour

struct Rgb {
    int r, g, b;
};
bool Near(Rgb a, Rgb b, int tolerance = 24)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
std::string Text(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

class CMeshSink final : public CComObject<IViewRenderSink> {
public:
    CMeshSink(ICharacterView* view, ICharacter* character, IMesh* mesh)
        : view_(view), character_(character), mesh_(mesh)
    {
    }
    STDMETHODIMP OnRender(SHORT pane, SHORT) noexcept override
    {
        CMat4 world;
        results.push_back(view_->RenderCharacter(pane, character_, mesh_, &world, 0, nullptr, mode, SHOW_BACKFACES));
        return S_OK;
    }
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return S_OK; }
    SHORT mode = renderFlat;
    std::vector<HRESULT> results;

private:
    ICharacterView* view_;
    ICharacter* character_;
    IMesh* mesh_;
};

// Quads as two triangles each; a quad's corners are given in any order and
// its triangles get the screen winding asked for.
struct QuadMesh {
    std::vector<tagVornVertex> vertices;
    std::vector<tagVornTriangle> faces;
    void Add(ICharacterView* view, const std::array<tagVertex3d, 4>& corners, int winding)
    {
        std::array<tagVertexScreen, 4> screen{};
        view->WorldToScreen(kPane, const_cast<tagVertex3d*>(corners.data()), 4, screen.data());
        const USHORT first = USHORT(vertices.size());
        for (const tagVertex3d& c : corners) {
            tagVornVertex v{};
            v.x = c.x, v.y = c.y, v.z = c.z;
            vertices.push_back(v);
        }
        const bool keep = ScreenWinding(screen[0], screen[1], screen[2]) == winding;
        const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& triangle : order) {
            tagVornTriangle face{};
            InitTriangleRecord(face);
            for (int c = 0; c < 3; ++c)
                face.index[keep ? c : 2 - c] = USHORT(first + triangle[c]);
            face.uv[0] = {0, 0}, face.uv[1] = {1, 0}, face.uv[2] = {1, 1};
            faces.push_back(face);
        }
    }
};

class BackFacePixels : public ::testing::TestWithParam<const char*> {};

TEST_P(BackFacePixels, OnlyFacesSeenFromBehindShowTheirBacks)
{
    const std::string renderer = GetParam();
    const bool gdi = renderer == "default";
    ViewFixtureOptions options;
    options.renderer = GetParam();
    options.libraries = {testing::kD3D9Library, testing::kGLLibrary};
    CViewFixture ui(options);
    OwnedCharacter owned;
    ComPtr<CViewTestHost> host;
    host.Attach(new CViewTestHost());
    host->character = ComPtr<ICharacter>(owned.Get());
    host->textureColor = kPicture;
    ICharacterView* view = ui.Interface();
    ASSERT_EQ(view->SetEditCharacter(static_cast<IEditCharacter*>(host.Get())), S_OK);
    view->put_Layout(layoutSingle);
    view->put_BackColor(kBack);
    view->SetDisplayFlagsAll(0, 0);
    view->SetViewDir(kPane, view3D);
    view->SetRenderState(RS_FACECOLOR, kFaceColor);

    // Left: a closed slab seen from the front, its far side turned away
    // (as the back of a head is). Right: a lone face turned away.
    const int front = 1, back = 2; // screen windings with the right-handed default
    std::array<tagVertex3d, 4> probes{{{-35, 5, -8}, {-35, 5, 8}, {35, 5, 0}, {-35, 5, 0}}};
    std::array<tagVertexScreen, 4> at{};
    ASSERT_EQ(view->WorldToScreen(kPane, probes.data(), 4, at.data()), S_OK);
    const float nearZ = at[0].z < at[1].z ? -8.0f : 8.0f;
    QuadMesh shape;
    shape.Add(view, {{{-60, -20, nearZ}, {-10, -20, nearZ}, {-10, 30, nearZ}, {-60, 30, nearZ}}}, front);
    shape.Add(view, {{{-60, -20, -nearZ}, {-10, -20, -nearZ}, {-10, 30, -nearZ}, {-60, 30, -nearZ}}}, back);
    shape.Add(view, {{{10, -20, 0}, {60, -20, 0}, {60, 30, 0}, {10, 30, 0}}}, back);
    ComPtr<IModel> model;
    ASSERT_EQ(owned.Get()->GetModel(model.put()), S_OK);
    ComPtr<IMesh> mesh;
    {
        testing::Bstr name(L"Shapes");
        ASSERT_EQ(model->CreateMesh(name.b, mesh.put()), S_OK);
    }
    ASSERT_EQ(mesh->SetData(shape.vertices.data(), LONG(shape.vertices.size()), shape.faces.data(),
                            LONG(shape.faces.size()), 0),
              S_OK);
    {
        // Face normals and smooth corner normals, as a loaded character has them.
        {
            CMeshLock lock(mesh.Get());
            for (LONG f = 0; f < lock.faceCount; ++f) {
                tagVornTriangle& face = lock.faces[f];
                const auto corner = [&](int c) {
                    const tagVornVertex& v = lock.vertices[face.index[c]];
                    return tagVertex3d{v.x, v.y, v.z};
                };
                ComputeFaceNormal(corner(0), corner(1), corner(2), face.faceNormal);
            }
        }
        ASSERT_EQ(mesh->CreateVertexNormals(model.Get()), S_OK);
    }

    ComPtr<CMeshSink> sink;
    sink.Attach(new CMeshSink(view, owned.Get(), mesh.Get()));
    CSinkAdvise advise(view, static_cast<IViewRenderSink*>(sink.Get()), __uuidof(IViewRenderSink));
    ASSERT_TRUE(advise.IsAdvised());
    ComPtr<IViewCapture> capture;
    ASSERT_EQ(view->QueryInterface(IID_PPV_ARGS(capture.put())), S_OK);
    RECT paneRect{};
    view->GetPaneRect(kPane, &paneRect);
    const int width = paneRect.right - paneRect.left, height = paneRect.bottom - paneRect.top;

    const Rgb background{0x10, 0x20, 0x40};
    const Rgb picture = gdi ? Rgb{255, 255, 255} : Rgb{0xE0, 0x00, 0xE0};
    for (const SHORT mode : {renderFlat, renderSolid, renderTextured}) {
        sink->mode = mode;
        sink->results.clear();
        view->Redraw(TRUE);
        ASSERT_TRUE(ui.WaitForFrames(1));
        ASSERT_FALSE(sink->results.empty());
        EXPECT_EQ(sink->results.back(), S_OK);
        std::vector<std::uint32_t> pixels(std::size_t(width * height), 0);
        RECT whole{0, 0, width, height};
        ASSERT_EQ(
            capture->CaptureToTexture(kPane, &whole, BGRA_8888, width * 4, reinterpret_cast<BYTE*>(pixels.data())),
            S_OK);
        const auto pixel = [&](const tagVertexScreen& p) {
            const std::uint32_t c = pixels[std::size_t(int(p.y) * width + int(p.x))];
            return Rgb{int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
        };
        const std::string where = renderer + ", render mode " + std::to_string(mode);
        const Rgb slab = pixel(at[3]), lone = pixel(at[2]);
        EXPECT_FALSE(Near(slab, picture)) << where << ": the slab's far side shows through its front " << Text(slab);
        EXPECT_FALSE(Near(slab, background, 8)) << where << ": the slab is not drawn " << Text(slab);
        if (mode == renderSolid) {
            EXPECT_TRUE(Near(slab, {0, 0xA0, 0})) << where << ": the slab's front " << Text(slab);
        }
        EXPECT_TRUE(Near(lone, picture)) << where << ": the face turned away shows " << Text(lone);
        if (mode == renderTextured) {
            testing::CMemoryBitmap bitmap(options.width, options.height);
            testing::CopyFromScreen(ui.Window(), bitmap);
            const std::string name = renderer.substr(0, renderer.find('.'));
            bitmap.SavePng(testing::ProgramFolderOfTest() + L"\\backfaces_" + std::wstring(name.begin(), name.end()) +
                           L".png");
        }
    }
    view->SetEditCharacter(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Renderers, BackFacePixels, ::testing::Values("default", "ViewD3D9.dll", "ViewGL.dll"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace kinovane
