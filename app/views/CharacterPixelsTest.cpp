// The fixture character posed at a frame of its walk in four panes, one per
// render mode (wire, flat, smooth, textured), drawn by the view's render
// sink through ViewD3D9 and ViewGL and read back through IViewCapture. Each
// renderer leaves a PNG in the build folder; both must agree at the chosen
// pixels, and those pixels must show what the mode draws. Under vertex
// animation the screen positions a tool gets (TransformVertices) are where
// the pane draws the mesh keys.
#include "CharacterView.h"

#include "CharacterFixture.h"
#include "SinkAdvise.h"
#include "ViewFixture.h"
#include "TestBstr.h"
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

// What the character's draw hook draws in each pane through the host's render sink.
struct SinkDrawing {
    ICharacter* character = nullptr;
    IMesh* mesh = nullptr; // null: the character's default mesh
    CMat4 world;
    ULONG time = 0;
    IAnimation* animation = nullptr;
    ULONG flags = 0;
    const SHORT* modes = kModes; // by pane
};

class CCharacterSink final : public CComObject<IViewRenderSink> {
public:
    CCharacterSink(ICharacterView* view, const SinkDrawing& drawing) : view_(view), drawing_(drawing) {}
    STDMETHODIMP OnRender(SHORT pane, SHORT) noexcept override
    {
        CMat4 world = drawing_.world;
        results.push_back(view_->RenderCharacter(pane, drawing_.character, drawing_.mesh, &world, drawing_.time,
                                                 drawing_.animation, drawing_.modes[pane], drawing_.flags));
        return S_OK;
    }
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return S_OK; }
    std::vector<HRESULT> results;

private:
    ICharacterView* view_;
    SinkDrawing drawing_;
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
    SinkDrawing drawing;
    drawing.character = owned.Get();
    drawing.world = CMat4::FromScaling(kScale, kScale, kScale);
    drawing.time = kTime;
    drawing.animation = made.walk.Get();
    drawing.flags = SHOW_SKELETON | SHOW_BACKFACES;
    sink.Attach(new CCharacterSink(view, drawing));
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

class KeyedMeshPixels : public ::testing::TestWithParam<const char*> {};

// A square whose one mesh key moves it right and up, under the view
// preference "AnimationType" 1: the corners TransformVertices gives bound
// the square the pane shows, and where the unkeyed mesh lies is background.
TEST_P(KeyedMeshPixels, TransformVerticesGivesWhereThePaneDrawsTheKeys)
{
    constexpr SHORT kPane = 0;
    constexpr ULONG kFrameOne = 40; // at the animation's 25 frames a second
    ViewFixtureOptions options;
    options.renderer = GetParam();
    options.libraries = {testing::kD3D9Library, testing::kGLLibrary};
    CViewFixture ui(options);
    OwnedCharacter owned;
    const FilledCharacter made = testing::Fill(owned.Get());
    ComPtr<CViewTestHost> host;
    host.Attach(new CViewTestHost());
    host->character = ComPtr<ICharacter>(owned.Get());
    ICharacterView* view = ui.Interface();
    ASSERT_EQ(view->SetEditCharacter(static_cast<IEditCharacter*>(host.Get())), S_OK);
    {
        VARIANT type;
        V_VT(&type) = VT_I4;
        V_I4(&type) = 1;
        ASSERT_EQ(host->Preference(L"View")->SetValueByName(L"AnimationType", &type), S_OK);
    }
    view->put_Layout(layoutSingle);
    view->put_BackColor(kBack);
    view->SetDisplayFlagsAll(SHOW_GRID | SHOW_AXIS, 0);
    view->SetViewDir(kPane, viewFront);

    // The square of 20 units about the origin, without bones, and its key
    // 15 units right and 8 up.
    ComPtr<IModel> model;
    ASSERT_EQ(owned.Get()->GetModel(model.put()), S_OK);
    ComPtr<IMesh> square;
    {
        testing::Bstr name(L"Square");
        ASSERT_EQ(model->CreateMesh(name.b, square.put()), S_OK);
    }
    const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    std::vector<tagVornVertex> vertices(4);
    std::vector<tagVertex3d> keyed(4);
    for (std::size_t i = 0; i < 4; ++i) {
        vertices[i] = {};
        vertices[i].x = corners[i][0], vertices[i].y = corners[i][1];
        keyed[i] = {corners[i][0] + 15, corners[i][1] + 8, 0};
    }
    std::vector<tagVornTriangle> faces(2);
    const USHORT index[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (std::size_t f = 0; f < 2; ++f) {
        InitTriangleRecord(faces[f]);
        for (int c = 0; c < 3; ++c)
            faces[f].index[c] = index[f][c];
        faces[f].faceNormal = {0, 0, -1};
        for (auto& n : faces[f].normals)
            n = {0, 0, -1};
    }
    ASSERT_EQ(square->SetData(vertices.data(), 4, faces.data(), 2, 0), S_OK);
    ComPtr<IMeshAnimation> meshAnimation;
    ASSERT_EQ(square.As(&meshAnimation), S_OK);
    ComPtr<IMeshKeyList> keys;
    ASSERT_EQ(meshAnimation->CreateMeshKeyList(made.wave.Get(), keys.put()), S_OK);
    ComPtr<IMeshKey> key;
    ASSERT_EQ(keys->CreateFrame(1, keyed.data(), 4, key.put()), S_OK);

    constexpr SHORT kFlat[4] = {renderFlat, renderFlat, renderFlat, renderFlat};
    SinkDrawing drawing;
    drawing.character = owned.Get();
    drawing.mesh = square.Get();
    drawing.time = kFrameOne;
    drawing.animation = made.wave.Get();
    drawing.flags = SHOW_BACKFACES;
    drawing.modes = kFlat;
    ComPtr<CCharacterSink> sink;
    sink.Attach(new CCharacterSink(view, drawing));
    {
        CSinkAdvise advise(view, static_cast<IViewRenderSink*>(sink.Get()), __uuidof(IViewRenderSink));
        ASSERT_TRUE(advise.IsAdvised());
        view->Redraw(TRUE);
        ASSERT_TRUE(ui.WaitForFrames(1));
    }
    ASSERT_FALSE(sink->results.empty());
    for (HRESULT hr : sink->results)
        EXPECT_EQ(hr, S_OK);

    ComPtr<ISkeleton> skeleton;
    owned.Get()->GetSkeleton(skeleton.put());
    ASSERT_EQ(view->BeginTransform(kPane, square.Get(), nullptr, skeleton.Get(), kFrameOne, made.wave.Get()), S_OK);
    std::vector<tagVertexScreen> screen(4);
    LONG done = 0;
    EXPECT_EQ(view->TransformVertices(square.Get(), screen.data(), 0, 4, &done), S_OK);
    view->EndTransform();
    ASSERT_EQ(done, 4);
    // Where the mesh itself would be drawn, for the message and the check below.
    std::vector<tagVertex3d> plain(4);
    std::vector<tagVertexScreen> unkeyed(4);
    for (std::size_t i = 0; i < 4; ++i)
        plain[i] = {corners[i][0], corners[i][1], 0};
    ASSERT_EQ(view->WorldToScreen(kPane, plain.data(), 4, unkeyed.data()), S_OK);

    RECT paneRect{};
    view->GetPaneRect(kPane, &paneRect);
    const int width = paneRect.right - paneRect.left, height = paneRect.bottom - paneRect.top;
    std::vector<std::uint32_t> pixels(std::size_t(width * height), 0);
    ComPtr<IViewCapture> capture;
    ASSERT_EQ(view->QueryInterface(IID_PPV_ARGS(capture.put())), S_OK);
    RECT whole{0, 0, width, height};
    ASSERT_EQ(capture->CaptureToTexture(kPane, &whole, BGRA_8888, width * 4, reinterpret_cast<BYTE*>(pixels.data())),
              S_OK);
    const auto at = [&](float x, float y) {
        const int px = int(x), py = int(y);
        if (px < 0 || py < 0 || px >= width || py >= height)
            return Bgra{-100, -100, -100};
        const std::uint32_t c = pixels[std::size_t(py * width + px)];
        return Bgra{int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
    };
    const Bgra back{0x10, 0x20, 0x40};
    float cx = 0, cy = 0;
    for (const tagVertexScreen& v : screen)
        cx += v.x / 4, cy += v.y / 4;
    const Bgra face = at(cx, cy);
    EXPECT_FALSE(Near(face, back, 8)) << GetParam() << ": the square is drawn at the keys' centre " << Text(face);
    // Just inside each corner (towards the centre) the face, just outside it the background.
    for (std::size_t i = 0; i < 4; ++i) {
        const float dx = cx - screen[i].x, dy = cy - screen[i].y;
        const float length = std::hypot(dx, dy);
        ASSERT_GT(length, 20.0f);
        const float ux = dx / length, uy = dy / length;
        const Bgra inside = at(screen[i].x + 5 * ux, screen[i].y + 5 * uy);
        const Bgra outside = at(screen[i].x - 5 * ux, screen[i].y - 5 * uy);
        EXPECT_TRUE(Near(inside, face, 24)) << GetParam() << ": inside corner " << i << " at (" << screen[i].x << ", "
                                            << screen[i].y << ") " << Text(inside);
        EXPECT_TRUE(Near(outside, back, 8)) << GetParam() << ": outside corner " << i << " " << Text(outside);
    }
    // The mesh's own corner 0 lies outside the keyed square: nothing is drawn there.
    EXPECT_TRUE(Near(at(unkeyed[0].x + 3, unkeyed[0].y - 3), back, 8))
        << GetParam() << ": the mesh is drawn where it lies unkeyed";
    testing::CMemoryBitmap bitmap(options.width, options.height);
    testing::CopyFromScreen(ui.Window(), bitmap);
    const std::string renderer = GetParam();
    bitmap.SavePng(testing::ProgramFolderOfTest() + L"\\keyed_mesh_" + std::wstring(renderer.begin(), renderer.end()) +
                   L".png");
    view->SetEditCharacter(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Renderers, KeyedMeshPixels, ::testing::Values("ViewD3D9.dll", "ViewGL.dll"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace kinovane
