// What the view's drawing operations hand a renderer, read at a recording
// device: the skeleton's discs and links with their selection colours, the
// faces of each render mode with and without the wireframe overlay, a
// transparent material's blend factor, texture layers up to stage 7, the
// axis gizmo's letters, vertex points by list, the weights of the vertices
// in their ramp colours, smooth corners lit by the normals of mesh keys,
// back faces with the back-face picture, and refused arguments that draw
// nothing.
#include "CharacterView.h"

#include "CharacterFixture.h"
#include "RecordingDevice.h"
#include "SinkAdvise.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "model/ModelClassIDs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace kinovane {
namespace {

using testing::Bstr;
using testing::CRecordingDevice;
using testing::CViewFixture;
using testing::CViewTestHost;
using testing::DeviceCall;
using testing::FilledCharacter;
using testing::OwnedCharacter;

// Pane 0 exists in layout4Corners, which has panes 0 to 3. SetUp turns it to the front view, and a
// test that needs another direction turns it on its own fixture, so no test sees the direction
// another one left.
constexpr SHORT kPane = 0;

// The view draws through a recording device here, so the tests read draw calls, vertices and
// render states instead of pixels. The device keeps two records of state: a call's own `states`
// hold what applied when it was made, while `device_->states` hold what applies now. Tests compare
// the first with what a pass needs and the second with what must be put back.
class CharacterRender : public ::testing::Test {
protected:
    explicit CharacterRender(const testing::ViewFixtureOptions& options = {}) : ui_(options) {}
    void SetUp() override
    {
        // The character is filled before the host hands it to the view, and `made_` keeps the
        // bones and animations that the tests later select, mark or play.
        made_ = testing::Fill(owned_.Get());
        host_.Attach(new CViewTestHost());
        host_->character = ComPtr<ICharacter>(owned_.Get());
        ASSERT_EQ(owned_.Get()->GetSkeleton(host_->skeleton.put()), S_OK);
        ASSERT_EQ(owned_.Get()->GetModel(model_.put()), S_OK);
        ASSERT_EQ(view()->SetEditCharacter(static_cast<IEditCharacter*>(host_.Get())), S_OK);
        view()->put_Layout(layout4Corners);
        view()->SetViewDir(kPane, viewFront);
        device_.Attach(new CRecordingDevice());
        ui_.View()->SetDrawingDevice(device_.Get());
        // Bones read "Visible" and "Selected" when their class has them.
        ComPtr<IUserClass> boneClass;
        ASSERT_EQ(owned_.Top()->GetClassByID(kClassBone, boneClass.put()), S_OK);
        // The defaults leave bones shown and unselected until SetBool changes one. The hips are
        // never given values of their own, so their expected plain colour rests on these two
        // defaults.
        testing::AddPropertyIn(owned_.Top(), boneClass.Get(), L"Visible", L"Bool", 0, L"True");
        testing::AddPropertyIn(owned_.Top(), boneClass.Get(), L"Selected", L"Bool", 0, L"False");
        // This has to stay the last step: whatever the set-up above made the view draw must not be
        // counted by a test that starts by reading the record.
        device_->calls.clear();
    }
    void TearDown() override
    {
        // The view is detached from the recording device and from the host while both still exist.
        // Members are destroyed in reverse order of declaration, so without this the fixture's
        // references to `device_` and `host_` would go before `ui_` does.
        ui_.View()->SetDrawingDevice(nullptr);
        view()->SetEditCharacter(nullptr);
    }
    ICharacterView* view() const { return ui_.Interface(); }
    ComPtr<IMesh> NewMesh(const wchar_t* name)
    {
        ComPtr<IMesh> mesh;
        Bstr text(name);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
        // only in functions that return void. After a failure here the caller gets a null mesh.
        EXPECT_EQ(model_->CreateMesh(text.b, mesh.put()), S_OK);
        return mesh;
    }
    // A square of two faces in the XY plane, facing the front camera.
    ComPtr<IMesh> Square(ULONG matID = ULONG(-1))
    {
        ComPtr<IMesh> mesh = NewMesh(L"Square");
        std::vector<tagVornVertex> vertices(4);
        const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
        for (int i = 0; i < 4; ++i) {
            // The whole record is reset first, so blends, bone indices and flags hold no leftovers
            // and the square stays in the plane z = 0 with just x and y set.
            vertices[std::size_t(i)] = {};
            vertices[std::size_t(i)].x = corners[i][0], vertices[std::size_t(i)].y = corners[i][1];
        }
        std::vector<tagVornTriangle> faces(2);
        // The two faces share the diagonal from vertex 0 to vertex 2, while vertices 1 and 3
        // belong to one face each. The test of vertex lists counts on this when it expects shared
        // vertices to be drawn twice.
        const USHORT index[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int f = 0; f < 2; ++f) {
            // The record is initialised before its fields are set; in the other order the call
            // could overwrite the indices, material and normals given below.
            InitTriangleRecord(faces[std::size_t(f)]);
            for (int c = 0; c < 3; ++c)
                faces[std::size_t(f)].index[c] = index[f][c];
            faces[std::size_t(f)].matID = matID;
            // Both kinds of normal are set because the modes read different ones: the flat test
            // later turns just `faceNormal`, and the smooth test turns just the corner `normals`.
            faces[std::size_t(f)].faceNormal = {0, 0, -1};
            for (auto& n : faces[std::size_t(f)].normals)
                n = {0, 0, -1};
        }
        EXPECT_EQ(mesh->SetData(vertices.data(), 4, faces.data(), 2, 0), S_OK);
        return mesh;
    }
    // Draws outside a frame, in the rest state: no world matrix, time 0 and no animation. Tests
    // that need a matrix, a time or the calls of a whole frame go to RenderCharacter or a sink
    // themselves.
    HRESULT Render(IMesh* mesh, SHORT mode, ULONG flags)
    {
        return view()->RenderCharacter(kPane, owned_.Get(), mesh, nullptr, 0, nullptr, mode, flags);
    }
    void SetBool(IUnknown* object, const wchar_t* name, bool value)
    {
        VARIANT v;
        V_VT(&v) = VT_BOOL;
        V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
        // A failed assertion here returns from SetBool alone; the calling test goes on with the
        // old value.
        ASSERT_EQ(testing::UserObjectOf(object)->SetValueByName(name, &v), S_OK);
    }

    // Declared first, so the view is built before the character, host and device and destroyed
    // after them. Keep it at the top when adding members.
    CViewFixture ui_;
    OwnedCharacter owned_;
    FilledCharacter made_;
    ComPtr<CViewTestHost> host_;
    ComPtr<IModel> model_;
    ComPtr<CRecordingDevice> device_;
};

// The same on a renderer that makes images, so that textures get one.
class CharacterRenderOnGL : public CharacterRender {
protected:
    CharacterRenderOnGL() : CharacterRender(GLOptions()) {}
    // Static because the constructor calls it to build the argument for the base class, at a time
    // when no part of the object exists yet.
    static testing::ViewFixtureOptions GLOptions()
    {
        testing::ViewFixtureOptions options;
        options.renderer = "ViewGL.dll";
        options.libraries = {testing::kGLLibrary};
        return options;
    }
};

// A disc drawn for a joint: the centre and radius of its 18 corners.
struct Disc {
    float x, y, radius;
    std::uint32_t color;
};
// Takes the triangle list apart in groups of 18 corners, one group a disc: an octagon as a fan of
// 6 triangles (0, k + 1, k + 2). Corners left over at the end are ignored, so callers check the
// total size first.
std::vector<Disc> DiscsOf(const std::vector<tagDeviceVertex>& triangles)
{
    std::vector<Disc> discs;
    for (std::size_t first = 0; first + 18 <= triangles.size(); first += 18) {
        // The fan's first corner is the octagon's point at angle 0.
        const tagDeviceVertex& apex = triangles[first];
        // Corner 10 of the group is octagon point 4, and 4 x 45 degrees is 180. The two points
        // therefore span the disc horizontally: with x = 104 and x = 96 the centre is 100 and the
        // radius 4.
        const tagDeviceVertex& opposite = triangles[first + 10]; // triangle 3 (0, 4, 5), corner 1: angle 180
        discs.push_back({(apex.x + opposite.x) / 2, (apex.y + opposite.y) / 2, (apex.x - opposite.x) / 2, apex.color});
    }
    return discs;
}

TEST_F(CharacterRender, AChainOfThreeBonesGivesTwoLinesAndThreeDiscsInTheSelectionColours)
{
    view()->put_BoneColor(0x00FF0000);
    view()->put_SelectedBoneColorPrimary(0x000000FF);
    view()->put_SelectedBoneColor(0x0000C000);
    view()->put_BoneSize(4);
    // The same colours as set above, with red and blue swapped: the view takes 0x00BBGGRR and the
    // vertices carry 0x00RRGGBB. The top byte stays 0 for the skeleton, unlike the lit faces,
    // whose colours have 0xFF there.
    const ULONG bone = 0x000000FF, primary = 0x00FF0000, selected = 0x0000C000;
    struct Case {
        const char* name;
        bool selectSpine, hideSpine, markHead, moved;
        std::vector<ULONG> lines; // link colours in drawing order
        std::vector<ULONG> discs; // disc colours: children before parents
        std::vector<float> radii;
    };
    // Discs come as head, spine, hips. With the spine selected it takes the primary colour and 1.5
    // times the size (4 becomes 6), and its child, the head, takes the secondary colour at normal
    // size. The "Selected" property alone gives the secondary colour without growing the disc.
    // Hiding the spine leaves one disc and one link.
    const Case cases[] = {
        {"plain", false, false, false, false, {bone, bone}, {bone, bone, bone}, {4, 4, 4}},
        {"spine selected", true, false, false, false, {bone, selected}, {selected, primary, bone}, {4, 6, 4}},
        {"head marked Selected", false, false, true, false, {bone, bone}, {selected, bone, bone}, {4, 4, 4}},
        {"spine hidden", false, true, false, false, {bone}, {bone}, {4}},
        {"moved and scaled by the world matrix",
         false,
         false,
         false,
         true,
         {bone, bone},
         {bone, bone, bone},
         {4, 4, 4}},
    };
    // A mesh without faces leaves the skeleton as the one source of triangles. Passing null
    // instead would draw the character's default mesh, and its faces would be mistaken for discs.
    ComPtr<IMesh> empty = NewMesh(L"Empty");
    for (const Case& c : cases) {
        // Selection, visibility and mark are set in each round, also to their plain values, so
        // nothing carries over from the case before.
        host_->selBone = c.selectSpine ? made_.spine : nullptr;
        SetBool(made_.spine.Get(), L"Visible", !c.hideSpine);
        SetBool(made_.head.Get(), L"Selected", c.markHead);
        device_->calls.clear();
        // Scaled by 3 and shifted by (7, -5). The expected radius stays 4, because a disc's size
        // is in screen pixels and the world matrix moves just its centre.
        CMat4 world = CMat4::FromScaling(3, 3, 3);
        world.m[12] = 7, world.m[13] = -5;
        ASSERT_EQ(view()->RenderCharacter(kPane, owned_.Get(), empty.Get(), c.moved ? &world : nullptr, 0, nullptr,
                                          renderTextured, SHOW_SKELETON),
                  S_OK)
            << c.name;
        const auto triangles = device_->Vertices("DrawTriangles");
        const auto lines = device_->Vertices("DrawLines");
        ASSERT_EQ(triangles.size(), 18 * c.discs.size()) << c.name << ": 6 triangles a disc";
        ASSERT_EQ(lines.size(), 2 * c.lines.size()) << c.name;
        const std::vector<Disc> discs = DiscsOf(triangles);
        for (std::size_t i = 0; i < discs.size(); ++i) {
            EXPECT_EQ(discs[i].color, c.discs[i]) << c.name << ": disc " << i;
            EXPECT_NEAR(discs[i].radius, c.radii[i], 1e-3f) << c.name << ": disc " << i;
        }
        // The discs arrive as finished screen vertices: one fixed depth of 0.5 and rhw 1, so no
        // perspective division changes them.
        for (const tagDeviceVertex& v : triangles) {
            EXPECT_EQ(v.z, 0.5f);
            EXPECT_EQ(v.rhw, 1.0f);
        }
        // Every link runs between two disc centres (hidden discs excepted).
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(lines[2 * i].color, c.lines[i]) << c.name << ": line " << i;
            int ends = 0;
            // Adds one for each pair of a line end and a disc centre that coincide within 0.01
            // pixel. A link between two shown joints gives 2; with the spine hidden, one end of
            // the remaining link has no disc and the sum is 1.
            for (const tagDeviceVertex& end : {lines[2 * i], lines[2 * i + 1]})
                for (const Disc& d : discs)
                    ends += std::fabs(end.x - d.x) < 0.01f && std::fabs(end.y - d.y) < 0.01f;
            EXPECT_EQ(ends, c.hideSpine ? 1 : 2) << c.name << ": line " << i;
        }
        EXPECT_EQ(device_->states[RS_ZENABLE], 1u) << "depth tests again after the bones";
    }
}

// What one face pass of a render mode looks like at the device.
struct Pass {
    UINT fill;
    bool oneColor; // all corners in `color`
    // Read just when `oneColor` is set. The lit and textured passes carry 0 here, as their colours
    // depend on light and are tested elsewhere.
    ULONG color;
};

TEST_F(CharacterRender, RenderModesDrawTheirFacesAndTheOverlayOnlyWhereAsked)
{
    ComPtr<IMesh> square = Square();
    // Matters for the depth offset checked at the end of the loop: the wireframe overlay's offset
    // of 0.0001 is the one used with a solid selection.
    view()->put_SelectionFillMode(1);
    view()->put_WireFrameColor(0x00123456);
    view()->SetRenderState(ULONG(RS_FACECOLOR), 0x00ABCDEF);
    const ULONG wire = DeviceColor(0x00123456), face = DeviceColor(0x00ABCDEF);
    struct Case {
        SHORT mode;
        ULONG flags;
        std::vector<Pass> passes;
    };
    // The overlay adds a wireframe pass after the solid, smooth and textured faces. In wire mode
    // the flag changes nothing, since the faces are wireframe already, so one pass remains.
    const Case cases[] = {
        {renderWire, 0, {{FILL_WIREFRAME, true, wire}}},
        {renderWire, SHOW_OVERLAY, {{FILL_WIREFRAME, true, wire}}},
        {renderSolid, 0, {{FILL_SOLID, true, face}}},
        {renderSolid, SHOW_OVERLAY, {{FILL_SOLID, true, face}, {FILL_WIREFRAME, true, wire}}},
        {renderFlat, 0, {{FILL_SOLID, false, 0}}},
        {renderSmooth, SHOW_OVERLAY, {{FILL_SOLID, false, 0}, {FILL_WIREFRAME, true, wire}}},
        {renderTextured, SHOW_OVERLAY, {{FILL_SOLID, false, 0}, {FILL_WIREFRAME, true, wire}}},
    };
    for (const Case& c : cases) {
        // A fill mode that none of the passes uses. If rendering left its own mode behind, or
        // reset to a fixed default instead of the earlier value, the check after the draws would
        // see it.
        device_->states[RS_FILLMODE] = FILL_POINT;
        device_->calls.clear();
        ASSERT_EQ(Render(square.Get(), c.mode, c.flags), S_OK);
        const auto draws = device_->Draws("DrawTriangles");
        ASSERT_EQ(draws.size(), c.passes.size()) << "mode " << c.mode << " flags " << c.flags;
        for (std::size_t i = 0; i < draws.size(); ++i) {
            const DeviceCall& call = *draws[i];
            // The fill mode as it was at the moment of this draw. `device_->states` would not do
            // here, because by now it holds the restored value.
            EXPECT_EQ(call.states.at(RS_FILLMODE), c.passes[i].fill) << "mode " << c.mode << " pass " << i;
            ASSERT_EQ(call.vertices.size(), 6u);
            if (c.passes[i].oneColor) {
                for (const tagDeviceVertex& v : call.vertices)
                    EXPECT_EQ(v.color, c.passes[i].color) << "mode " << c.mode << " pass " << i;
            }
        }
        EXPECT_EQ(device_->states[RS_FILLMODE], UINT(FILL_POINT)) << "the fill mode is restored";
        // The overlay lies between the faces and the eye by its own offset.
        for (const DeviceCall& call : device_->calls)
            if (call.name == "SetZOffset" && call.a == FILL_WIREFRAME) {
                EXPECT_FLOAT_EQ(call.depth, 0.0001f) << "with a solid selection the overlay is nearest";
            }
    }
}

TEST_F(CharacterRender, SelectedFacesAreBlendedSolidsOrPlainWireframesByTheSelectionFillMode)
{
    ComPtr<IMesh> square = Square();
    {
        // The lock lives in its own block so that it is released before the mesh is rendered. One
        // face is flagged, which is why the second draw below has 3 vertices and not 6.
        CMeshLock lock(square.Get());
        lock.faces[1].flags = kElementSelected;
    }
    view()->put_SelectedFaceColor(0x00336699);
    view()->put_SelectionTransparency(0.25f);
    struct Case {
        ULONG fillMode;
        UINT fill, colorBlend;
    };
    // Fill mode 1 gives a blended solid, 0 a wireframe without blending.
    for (const Case& c : {Case{1, FILL_SOLID, 1}, Case{0, FILL_WIREFRAME, 0}}) {
        view()->put_SelectionFillMode(c.fillMode);
        device_->calls.clear();
        ASSERT_EQ(Render(square.Get(), renderWire, SHOW_SELECTION), S_OK);
        const auto draws = device_->Draws("DrawTriangles");
        ASSERT_EQ(draws.size(), 2u) << "the faces, then the selected one";
        ASSERT_EQ(draws[1]->vertices.size(), 3u);
        EXPECT_EQ(draws[1]->vertices[0].color, DeviceColor(0x00336699));
        EXPECT_EQ(draws[1]->states.at(RS_FILLMODE), c.fill);
        EXPECT_EQ(draws[1]->states.at(RS_COLORBLEND), c.colorBlend);
        // Opacity is 1 - 0.25 = 0.75, and 0.75 x 255 = 191.25 gives 191, or 0xBF, in each byte.
        // The factor is set in the wireframe case too, where blending is off and it has no effect.
        EXPECT_EQ(draws[1]->states.at(RS_BLENDFACTOR), 0xBFBFBFBFu);
        EXPECT_EQ(device_->states[RS_COLORBLEND], 0u);
    }
}

TEST_F(CharacterRender, LitFacesAreBrightestFacingTheEyeAndAmbientFacingAway)
{
    view()->put_AmbientColor(0x00202020);
    view()->put_DiffuseColor(0x00FFFFFF);
    ComPtr<IMesh> square = Square();
    ASSERT_EQ(Render(square.Get(), renderFlat, 0), S_OK);
    const auto facing = device_->Vertices("DrawTriangles");
    ASSERT_EQ(facing.size(), 6u);
    {
        CMeshLock lock(square.Get());
        // Just the face normals are turned: flat mode lights a face by these, so the corner
        // normals can stay as they are.
        for (LONG f = 0; f < lock.faceCount; ++f)
            lock.faces[f].faceNormal = {0, 0, 1};
    }
    device_->calls.clear();
    ASSERT_EQ(Render(square.Get(), renderFlat, 0), S_OK);
    const auto away = device_->Vertices("DrawTriangles");
    ASSERT_EQ(away.size(), 6u);
    // One of the two normals faces the eye: it is lit fully, the other is ambient.
    const std::uint32_t a = facing[0].color, b = away[0].color;
    // Either side may be the lit one: the test fixes that opposite normals give full light and
    // pure ambient, not which sign of z faces the viewer.
    EXPECT_TRUE((a == 0xFFFFFFFFu && b == 0xFF202020u) || (b == 0xFFFFFFFFu && a == 0xFF202020u))
        << std::hex << a << " " << b;
}

// The character's draw hook: the square smooth in every pane, the colours
// of each pane's triangles written down by pane.
class CSquareSink final : public CComObject<IViewRenderSink> {
public:
    CSquareSink(ICharacterView* view, ICharacter* character, IMesh* mesh, CRecordingDevice* device)
        : view_(view), character_(character), mesh_(mesh), device_(device)
    {
    }
    // Called by the view for each pane while it draws a frame, so RenderCharacter runs inside the
    // frame, where panes can share work. Its result is dropped; a failed draw shows up in the
    // tests as missing colours or faces.
    STDMETHODIMP OnRender(SHORT pane, SHORT) noexcept override
    {
        // The device keeps one growing record for the whole frame, so the calls made from this
        // index on are the ones that belong to this pane.
        const std::size_t before = device_->calls.size();
        view_->RenderCharacter(pane, character_, mesh_, nullptr, 0, nullptr, mode, 0);
        for (std::size_t i = before; i < device_->calls.size(); ++i)
            if (device_->calls[i].name == "DrawTriangles") {
                // Colours and draws are appended, not replaced. The tests' expected 6 colours a
                // pane hold just when the pane was drawn once since the maps were last cleared.
                for (const tagDeviceVertex& v : device_->calls[i].vertices)
                    colors[pane].push_back(v.color);
                draws[pane].push_back(FacesByU(device_->calls[i].vertices));
            }
        return S_OK;
    }
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return S_OK; }
    // The faces of a draw by the u of their first corners.
    static std::vector<int> FacesByU(const std::vector<tagDeviceVertex>& vertices)
    {
        std::vector<int> faces;
        for (std::size_t k = 0; k < vertices.size(); k += 3)
            faces.push_back(int(std::lround(vertices[k].u)));
        return faces;
    }
    // Read at each OnRender, so it has to be set before the redraw that should use it.
    SHORT mode = renderSmooth;
    std::map<SHORT, std::vector<std::uint32_t>> colors;
    std::map<SHORT, std::vector<std::vector<int>>> draws; // by pane, the faces of each draw

private:
    // These pointers hold no reference. The tests declare the sink after the mesh it draws, so the
    // sink is released first; keep that order, or the sink could draw a mesh that is gone.
    ICharacterView* view_;
    ICharacter* character_;
    IMesh* mesh_;
    CRecordingDevice* device_;
};

TEST_F(CharacterRender, PanesOfOneFrameShareTheSkinnedNormalsButEachLightsThemFromItsOwnEye)
{
    // The normals are skinned once a frame; the light follows each pane's
    // camera, so the same corners are lit in the front pane and ambient in
    // the back one.
    view()->put_AmbientColor(0x00202020);
    view()->put_DiffuseColor(0x00FFFFFF);
    // Two cameras on opposite sides of one mesh: a light shared between the panes would give both
    // the same colour, and the check below would fail.
    view()->SetViewDir(0, viewFront);
    view()->SetViewDir(1, viewBack);
    ComPtr<IMesh> square = Square();
    ComPtr<CSquareSink> sink;
    sink.Attach(new CSquareSink(view(), owned_.Get(), square.Get(), device_.Get()));
    {
        CSinkAdvise advise(view(), static_cast<IViewRenderSink*>(sink.Get()), __uuidof(IViewRenderSink));
        ASSERT_TRUE(advise.IsAdvised());
        view()->Redraw(TRUE);
        ASSERT_TRUE(ui_.WaitForFrames(1));
    }
    // Every corner of a pane alike; one pane lit fully, the other ambient.
    const auto paneColor = [&](SHORT pane) {
        // Indexing the map creates an empty list for a pane that was never drawn, so that case
        // fails the count of 6 and the guards below avoid reading a first element that does not
        // exist.
        const std::vector<std::uint32_t>& colors = sink->colors[pane];
        EXPECT_EQ(colors.size(), 6u) << pane;
        for (std::uint32_t color : colors)
            EXPECT_EQ(color, colors.empty() ? 0u : colors[0]) << pane;
        return colors.empty() ? 0u : colors[0];
    };
    const std::uint32_t front = paneColor(0), back = paneColor(1);
    EXPECT_TRUE((front == 0xFFFFFFFFu && back == 0xFF202020u) || (back == 0xFFFFFFFFu && front == 0xFF202020u))
        << std::hex << front << " " << back;

    // Between frames the mesh may change in place: the next frame skins anew.
    {
        CMeshLock lock(square.Get());
        // The normals are turned directly in the mesh's memory, without SetData, so normals kept
        // over from the first frame would show as unchanged colours.
        for (LONG f = 0; f < lock.faceCount; ++f)
            for (auto& n : lock.faces[f].normals)
                n = {0, 0, 1};
    }
    // Without clearing, the second frame's 6 colours would be added to the first frame's and the
    // count would be 12.
    sink->colors.clear();
    {
        CSinkAdvise advise(view(), static_cast<IViewRenderSink*>(sink.Get()), __uuidof(IViewRenderSink));
        view()->Redraw(TRUE);
        ASSERT_TRUE(ui_.WaitForFrames(1));
    }
    // With the normals turned, the panes swap roles: the front pane now has the colour the back
    // pane had before, and the other way round.
    EXPECT_EQ(paneColor(0), back);
    EXPECT_EQ(paneColor(1), front);
}

TEST_F(CharacterRender, TexturedFacesGoByMaterialInEveryPaneOfAFrameAndInACallOfItsOwn)
{
    // Faces of an opaque material, a transparent one and none, interleaved:
    // those without a material first, then the opaque, then the
    // transparent, each in reverse face order. The panes of a frame share
    // one sorting; a call outside a frame sorts the faces as they are then.
    ComPtr<IMaterial> skin, glass;
    {
        Bstr skinName(L"Skin"), glassName(L"Glass");
        ASSERT_EQ(model_->CreateMaterial(skinName.b, skin.put()), S_OK);
        ASSERT_EQ(model_->CreateMaterial(glassName.b, glass.put()), S_OK);
    }
    glass->put_Transparency(0.5f);
    const ULONG none = ULONG(-1), opaque = testing::IdOf(skin.Get()), clear = testing::IdOf(glass.Get());
    ComPtr<IMesh> mesh = Square();
    {
        const ULONG materials[6] = {opaque, clear, none, opaque, clear, none};
        CMeshLock lock(mesh.Get());
        // Six copies of one face that differ in material and in the number stored in u. Faces and
        // vertices are copied out because SetData replaces the mesh's data, and the lock is
        // released by hand before that call since its scope has not ended yet.
        std::vector<tagVornTriangle> faces(6, lock.faces[0]);
        std::vector<tagVornVertex> vertices(lock.vertices, lock.vertices + lock.vertexCount);
        for (std::size_t f = 0; f < faces.size(); ++f) {
            faces[f].matID = materials[f];
            faces[f].uv[0].x = float(f);
        }
        lock.Unlock();
        ASSERT_EQ(mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0), S_OK);
    }
    // One inner list per draw call. By material, faces 2 and 5 have none, 0 and 3 are opaque, 1
    // and 4 are transparent; each group is drawn from its highest face number down.
    const std::vector<std::vector<int>> sorted{{5, 2}, {3, 0}, {4, 1}};
    view()->SetViewDir(1, viewFront);
    ComPtr<CSquareSink> sink;
    sink.Attach(new CSquareSink(view(), owned_.Get(), mesh.Get(), device_.Get()));
    sink->mode = renderTextured;
    {
        CSinkAdvise advise(view(), static_cast<IViewRenderSink*>(sink.Get()), __uuidof(IViewRenderSink));
        ASSERT_TRUE(advise.IsAdvised());
        view()->Redraw(TRUE);
        ASSERT_TRUE(ui_.WaitForFrames(1));
    }
    EXPECT_EQ(sink->draws[0], sorted);
    EXPECT_EQ(sink->draws[1], sorted);

    {
        CMeshLock lock(mesh.Get());
        // Now face 2 alone has no material, 3 and 5 are opaque, and 0, 1 and 4 are transparent,
        // which gives {2}, {5, 3}, {4, 1, 0}. A sorting kept from the frame would still give the
        // old lists.
        lock.faces[5].matID = opaque;
        lock.faces[0].matID = clear;
    }
    device_->calls.clear();
    ASSERT_EQ(Render(mesh.Get(), renderTextured, 0), S_OK);
    std::vector<std::vector<int>> drawn;
    for (const DeviceCall* call : device_->Draws("DrawTriangles"))
        drawn.push_back(CSquareSink::FacesByU(call->vertices));
    EXPECT_EQ(drawn, (std::vector<std::vector<int>>{{2}, {5, 3}, {4, 1, 0}}));
}

TEST_F(CharacterRender, ATransparentMaterialBlendsByItsOpacityAndNineLayersFillStagesZeroToSeven)
{
    ComPtr<IMaterial> glass;
    {
        Bstr name(L"Glass");
        ASSERT_EQ(model_->CreateMaterial(name.b, glass.put()), S_OK);
    }
    glass->put_Transparency(0.25f);
    std::vector<BYTE> pixels(4 * 4 * 4, 0x80);
    // One layer more than the eight stages, to show that the ninth is left out and does not wrap
    // round to stage 0 or go to a stage 8.
    for (int i = 0; i < 9; ++i) {
        ComPtr<ITexture> texture;
        Bstr name(L"Layer"), path(L"layer.bmp");
        ASSERT_EQ(model_->CreateTexture(name.b, path.b, 0, texture.put()), S_OK);
        ASSERT_EQ(texture->Create(4, 4, BGRA_8888, 16, pixels.data(), nullptr, 0), S_OK);
        ComPtr<ITextureLayer> layer;
        ASSERT_EQ(glass->CreateTextureLayer(1, texture.Get(), layer.put()), S_OK); // detail maps
    }
    ComPtr<IMesh> square = Square(testing::IdOf(glass.Get()));
    device_->states[RS_COLORBLEND] = 0;
    // A value whose four bytes all differ and that no opacity would produce, so the check after
    // the draw proves that the earlier factor came back.
    device_->states[RS_BLENDFACTOR] = 0x01020304;
    ASSERT_EQ(Render(square.Get(), renderTextured, 0), S_OK);
    const auto draws = device_->Draws("DrawTriangles");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->states.at(RS_COLORBLEND), 1u);
    EXPECT_EQ(draws[0]->states.at(RS_BLENDFACTOR), 0xBFBFBFBFu) << "0.75 x 255 is 191 in every byte";
    EXPECT_EQ(draws[0]->states.at(RS_ALPHABLEND), 1u);
    EXPECT_EQ(draws[0]->states.at(RS_SRCBLEND), UINT(BLEND_SRCALPHA));
    EXPECT_EQ(device_->states[RS_COLORBLEND], 0u) << "restored";
    EXPECT_EQ(device_->states[RS_BLENDFACTOR], 0x01020304u) << "restored";
    std::vector<UINT> stages;
    for (const DeviceCall& call : device_->calls) {
        // Stops at the first draw: what counts is which stages were switched on for the faces, not
        // what happens to the stages afterwards.
        if (call.name == "DrawTriangles")
            break;
        if (call.name == "EnableLayer" && call.b == MODE_DETAILMAP)
            stages.push_back(call.a);
    }
    EXPECT_EQ(stages, (std::vector<UINT>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(CharacterRender, TheAxisGizmoDrawsSelectedAxesWhiteAndLettersInTheAxisColour)
{
    tagMatrix identity = CMat4();
    view()->SetViewDir(kPane, view3D);
    // The axis is 50 units long; the first mask says what to draw, the second which axes are
    // selected. X is in both, so its line turns white while its letter keeps the axis colour.
    ASSERT_EQ(view()->RenderAxis(kPane, &identity, 50, AXIS_X | AXIS_LABELS, AXIS_X), S_OK);
    const auto draws = device_->Draws("DrawLines");
    ASSERT_EQ(draws.size(), 2u) << "the axis, then the letters in one call";
    ASSERT_EQ(draws[0]->vertices.size(), 2u);
    EXPECT_EQ(draws[0]->vertices[0].color, 0xFFFFFFFFu);
    ASSERT_EQ(draws[1]->vertices.size(), 4u) << "X is two strokes";
    // The letter is centred 8 units beyond the end of the axis.
    tagVertex3d tip{58, 0, 0};
    tagVertexScreen at{};
    ASSERT_EQ(view()->WorldToScreen(kPane, &tip, 1, &at), S_OK);
    RECT pane{};
    view()->GetPaneRect(kPane, &pane);
    float cx = 0, cy = 0;
    for (const tagDeviceVertex& v : draws[1]->vertices) {
        EXPECT_EQ(v.color, DeviceColor(0xFFFF0000)) << "the X axis colour, not white";
        cx += v.x / 4, cy += v.y / 4;
    }
    // WorldToScreen answers relative to the pane, while the device's vertices are relative to the
    // window, so the pane's corner is added. The mean of the four stroke ends is the middle of the
    // X.
    EXPECT_NEAR(cx, at.x + float(pane.left), 0.01f) << "centred on the projected tip";
    EXPECT_NEAR(cy, at.y + float(pane.top), 0.01f);
    EXPECT_NEAR(std::fabs(draws[1]->vertices[1].x - draws[1]->vertices[0].x), 10.0f, 0.01f) << "half a unit of 20";
}

TEST_F(CharacterRender, VertexListsLimitThePointsAndAFullListIsNoList)
{
    ComPtr<IMesh> square = Square();
    tagMatrix identity = CMat4();
    const auto xs = [&](USHORT* index, LONG count, ULONG flags) {
        device_->calls.clear();
        EXPECT_EQ(view()->RenderVertices(kPane, square.Get(), index, count, &identity, 0x0000FF, 0x00FF00, 5, flags),
                  S_OK);
        std::vector<std::pair<float, float>> out;
        for (const tagDeviceVertex& v : device_->Vertices("DrawPoints"))
            out.push_back({v.x, v.y});
        // Sorted so that two calls can be compared as sets of points, whatever order the vertices
        // were drawn in.
        std::sort(out.begin(), out.end());
        return out;
    };
    USHORT all[4] = {0, 1, 2, 3}, two[2] = {3, 1};
    const auto none = xs(nullptr, 0, SHOW_BACKFACES);
    EXPECT_EQ(none.size(), 4u);
    EXPECT_EQ(xs(all, 4, SHOW_BACKFACES), none);
    EXPECT_EQ(xs(two, 2, SHOW_BACKFACES).size(), 2u);
    // RenderVertices was called with size 5 and puts the size back afterwards, unlike the
    // assignment display, which leaves its own.
    EXPECT_EQ(device_->pointSize, 1.0f) << "the point size is restored";
    // Without back faces only the vertices of faces that face the eye: from
    // the front every vertex once, from the back none.
    const auto front = xs(nullptr, 0, 0);
    view()->SetViewDir(kPane, viewBack);
    const auto back = xs(nullptr, 0, 0);
    EXPECT_TRUE((front.size() == 4 && back.empty()) || (back.size() == 4 && front.empty()))
        << front.size() << " " << back.size();
    // The listed case draws a vertex once per front face that uses it: vertex 0 and 2 twice.
    view()->SetViewDir(kPane, front.empty() ? viewBack : viewFront);
    EXPECT_EQ(xs(two, 2, 0).size(), 2u);
    USHORT shared[2] = {0, 2};
    // Vertices 0 and 2 lie in both faces, so 2 vertices x 2 faces make 4 points; vertices 3 and 1
    // above lie in one face each and give 2.
    EXPECT_EQ(xs(shared, 2, 0).size(), 4u);
}

TEST_F(CharacterRender, AssignmentsDrawEachWeightInItsRampColourFromItsBoneToItsVertex)
{
    BYTE hips = 0, spine = 0, head = 0;
    made_.hips->get_ID(&hips);
    made_.spine->get_ID(&spine);
    made_.head->get_ID(&head);
    // Four vertices in the rest pose with their weights; the last is hidden.
    struct Weighted {
        float x, y;
        BYTE bones[3];
        float blends[3];
        USHORT flags;
    };
    // Slots with a blend of 0 are unused and give no line, although they name bone 0. The last
    // vertex is hidden, so the head's full weight on it does not appear in the expected lines
    // either.
    const Weighted weighted[4] = {
        {-10, -10, {hips, 0, 0}, {1, 0, 0}, 0},
        {10, -10, {hips, spine, 0}, {0.5f, 0.5f, 0}, kElementSelected},
        {10, 10, {spine, head, 0}, {0.25f, 0.75f, 0}, 0},
        {-10, 10, {head, 0, 0}, {1, 0, 0}, kElementHidden},
    };
    ComPtr<IMesh> mesh;
    ASSERT_EQ(owned_.Get()->GetDefaultMesh(mesh.put()), S_OK);
    {
        std::vector<tagVornVertex> vertices(4);
        for (std::size_t k = 0; k < 4; ++k) {
            tagVornVertex& v = vertices[k];
            v = {};
            v.x = weighted[k].x, v.y = weighted[k].y;
            std::copy(std::begin(weighted[k].bones), std::end(weighted[k].bones), v.matrixIndex);
            v.blend0 = weighted[k].blends[0], v.blend1 = weighted[k].blends[1], v.blend2 = weighted[k].blends[2];
            v.flags = weighted[k].flags;
        }
        tagVornTriangle face;
        InitTriangleRecord(face);
        face.index[0] = 0, face.index[1] = 1, face.index[2] = 2;
        ASSERT_EQ(mesh->SetData(vertices.data(), 4, &face, 1, 0), S_OK);
    }
    // The ramp of the test preferences: red (0), yellow (0.5), blue (1).
    const std::uint32_t full = 0xFF0000FF, half = 0xFFFFFF00, quarter = 0xFFFF7F00, threeQuarters = 0xFF7F7F7F;
    // Where a bone's origin and a vertex lie in the pane.
    const auto screenOf = [&](const tagVertex3d& p) {
        // A local copy, because WorldToScreen takes a pointer to data it may change. The result is
        // moved from pane to window coordinates, as the device records them.
        tagVertex3d world = p;
        tagVertexScreen s{};
        EXPECT_EQ(view()->WorldToScreen(kPane, &world, 1, &s), S_OK);
        RECT pane{};
        view()->GetPaneRect(kPane, &pane);
        return std::make_pair(s.x + float(pane.left), s.y + float(pane.top));
    };
    const auto boneAt = [&](BYTE id) {
        tagMatrix m{};
        EXPECT_EQ(view()->GetBoneTransform(id, &m), S_OK);
        // Elements 12 to 14 are the matrix's translation, which is where the bone's origin lies.
        return screenOf({m.m[12], m.m[13], m.m[14]});
    };
    struct Line {
        BYTE bone;
        int vertex;
        std::uint32_t color;
        bool blended;
    };
    struct Case {
        const char* name;
        IBone* selected;
        // For bones, 2 shows the selected bone alone, or each bone but 0 when none is selected; 1
        // shows the selected bone first and the others blended after it. For vertices, 2 limits
        // the display to selected ones and 1 does not.
        LONG showBone, showVertex;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"no bone selected: every bone but 0",
         nullptr,
         2,
         1,
         {{hips, 0, full, false},
          {hips, 1, half, false},
          {spine, 1, half, false},
          {spine, 2, quarter, false},
          {head, 2, threeQuarters, false}}},
        {"selected vertices only", nullptr, 2, 2, {{hips, 1, half, false}, {spine, 1, half, false}}},
        {"the selected bone alone", made_.spine.Get(), 2, 1, {{spine, 1, half, false}, {spine, 2, quarter, false}}},
        {"the selected bone, then the others blended",
         made_.spine.Get(),
         1,
         1,
         {{spine, 1, half, false},
          {spine, 2, quarter, false},
          {hips, 0, full, true},
          {hips, 1, half, true},
          {head, 2, threeQuarters, true}}},
    };
    const auto setPreference = [&](const wchar_t* name, LONG value) {
        VARIANT v;
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        ASSERT_EQ(host_->Preference(L"Assignments")->SetValueByName(name, &v), S_OK);
    };
    view()->put_VertexSize(4);
    for (const Case& c : cases) {
        host_->selBone = ComPtr<IBone>(c.selected);
        setPreference(L"ShowAssignmentsBone", c.showBone);
        setPreference(L"ShowAssignmentsVertex", c.showVertex);
        ui_.PaintNow(); // the view's own posed bones, which the display uses
        // Cleared after the paint, not before, since the paint may draw on the same device and its
        // lines and points would be counted too.
        device_->calls.clear();
        device_->states[RS_COLORBLEND] = 0;
        device_->states[RS_BLENDFACTOR] = 0;
        ASSERT_EQ(view()->RenderCharacter(kPane, owned_.Get(), mesh.Get(), nullptr, 0, nullptr, renderWire,
                                          SHOW_ASSIGNMENTS | SHOW_ASSIGNMENTS2 | USE_TRANSFORM_CACHE),
                  S_OK)
            << c.name;
        std::vector<tagDeviceVertex> lines, points;
        std::vector<UINT> lineBlends, lineFactors, pointBlends;
        for (const DeviceCall* call : device_->Draws("DrawLines"))
            for (std::size_t i = 0; i < call->vertices.size(); ++i) {
                lines.push_back(call->vertices[i]);
                // Blend states are stored once per vertex, in step with `lines`, so index 2 * i
                // finds the state of line i however the lines were divided among draw calls.
                lineBlends.push_back(call->states.at(RS_COLORBLEND));
                lineFactors.push_back(call->states.count(RS_BLENDFACTOR) ? call->states.at(RS_BLENDFACTOR) : 0);
            }
        for (const DeviceCall* call : device_->Draws("DrawPoints"))
            for (const tagDeviceVertex& v : call->vertices) {
                points.push_back(v);
                pointBlends.push_back(call->states.at(RS_COLORBLEND));
            }
        ASSERT_EQ(lines.size(), 2 * c.lines.size()) << c.name;
        ASSERT_EQ(points.size(), c.lines.size()) << c.name << ": a point per shown weight";
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const Line& want = c.lines[i];
            const auto from = boneAt(want.bone);
            const auto to = screenOf({weighted[want.vertex].x, weighted[want.vertex].y, 0});
            EXPECT_NEAR(lines[2 * i].x, from.first, 0.01f) << c.name << ": line " << i << " starts at its bone";
            EXPECT_NEAR(lines[2 * i].y, from.second, 0.01f) << c.name << ": line " << i;
            EXPECT_NEAR(lines[2 * i + 1].x, to.first, 0.01f) << c.name << ": line " << i << " ends at its vertex";
            EXPECT_NEAR(lines[2 * i + 1].y, to.second, 0.01f) << c.name << ": line " << i;
            EXPECT_EQ(lines[2 * i].color, want.color) << c.name << ": line " << i;
            EXPECT_EQ(lineBlends[2 * i], want.blended ? 1u : 0u) << c.name << ": line " << i;
            if (want.blended) {
                // 0.3 x 255 is 76.5, rounded to 77, which is 0x4D.
                EXPECT_EQ(lineFactors[2 * i], 0x4D4D4D4Du) << c.name << ": the preference's 0.3 in every byte";
            }
            EXPECT_EQ(points[i].color, want.color) << c.name << ": point " << i;
            EXPECT_NEAR(points[i].x, to.first, 0.01f) << c.name << ": point " << i;
            EXPECT_EQ(pointBlends[i], want.blended ? 1u : 0u) << c.name << ": point " << i;
        }
        EXPECT_EQ(device_->states[RS_COLORBLEND], 0u) << c.name << ": restored";
        EXPECT_FLOAT_EQ(device_->pointSize, 5.0f) << c.name << ": 1.25 vertex sizes, left so";
    }
    // Without the transform cache there is no assignment display.
    device_->calls.clear();
    ASSERT_EQ(view()->RenderCharacter(kPane, owned_.Get(), mesh.Get(), nullptr, 0, nullptr, renderWire,
                                      SHOW_ASSIGNMENTS | SHOW_ASSIGNMENTS2),
              S_OK);
    EXPECT_EQ(device_->Count("DrawPoints"), 0);
}

TEST_F(CharacterRender, SmoothCornersUnderVertexAnimationTakeTheKeysNormalsTurnedByTheWorld)
{
    {
        VARIANT v;
        V_VT(&v) = VT_I4;
        V_I4(&v) = 1;
        ASSERT_EQ(host_->Preference(L"View")->SetValueByName(L"AnimationType", &v), S_OK);
    }
    view()->put_AmbientColor(0x00202020);
    view()->put_DiffuseColor(0x00FFFFFF);
    ComPtr<IMesh> square = Square();
    // 1000 ms / 25 = 40 ms a frame, so this time falls exactly on frame 1, where the key is
    // created, and no blending between keys takes part.
    const ULONG kFrameOne = 40; // at 25 frames a second
    // One key at the mesh's own positions whose normals alternate between
    // the two sides of the square, entry by entry of the normal table.
    ComPtr<IMeshAnimation> animation;
    ASSERT_EQ(square.As(&animation), S_OK);
    ComPtr<IMeshKeyList> keys;
    ASSERT_EQ(animation->CreateMeshKeyList(made_.wave.Get(), keys.put()), S_OK);
    // The key repeats the mesh's own positions, so a change of colour can come from its normals
    // alone.
    std::vector<tagVertex3d> positions{{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
    ComPtr<IMeshKey> key;
    ASSERT_EQ(keys->CreateFrame(1, positions.data(), 4, key.put()), S_OK);
    LONG entries = 0;
    // The number of normals is asked from the key, because normals have a table of their own whose
    // length need not be the vertex count. Two entries are the least that can hold both sides.
    ASSERT_EQ(key->GetNumNormals(&entries), S_OK);
    ASSERT_GE(entries, 2);
    std::vector<tagVertex3d> normals(static_cast<std::size_t>(entries));
    for (std::size_t e = 0; e < normals.size(); ++e)
        normals[e] = e % 2 ? tagVertex3d{0, 0, 1} : tagVertex3d{0, 0, -1};
    ASSERT_EQ(key->SetNormals(normals.data(), nullptr, entries), S_OK);
    std::vector<LONG> cornerEntry;
    {
        CMeshLock lock(square.Get());
        tagFace* corners = nullptr;
        LONG faceCount = 0;
        ASSERT_EQ(square->GetNormalInfo(&corners, &faceCount, nullptr, nullptr), S_OK);
        // Copies which table entry each corner uses, in drawing order, while the mesh is locked;
        // the pointer returned by GetNormalInfo is not used after the block.
        for (LONG f = 0; f < faceCount; ++f)
            for (LONG entry : corners[f].index)
                cornerEntry.push_back(entry);
    }
    ASSERT_EQ(cornerEntry.size(), 6u);

    // The colour of each corner, in drawing order.
    const auto corners = [&](SHORT mode, const tagMatrix* world) {
        device_->calls.clear();
        EXPECT_EQ(view()->RenderCharacter(kPane, owned_.Get(), square.Get(), const_cast<tagMatrix*>(world), kFrameOne,
                                          made_.wave.Get(), mode, 0),
                  S_OK);
        std::vector<std::uint32_t> colors;
        for (const tagDeviceVertex& v : device_->Vertices("DrawTriangles"))
            colors.push_back(v.color);
        EXPECT_EQ(colors.size(), 6u);
        return colors;
    };
    // A corner's colour follows its entry's side; both sides occur.
    const std::vector<std::uint32_t> smooth = corners(renderSmooth, nullptr);
    ASSERT_EQ(smooth.size(), 6u);
    // Entries with an even number have normal z = -1 and odd ones z = +1. The first corner of each
    // side sets the expected colour and later corners of that side must repeat it.
    std::uint32_t bySide[2] = {0, 0};
    bool seen[2] = {false, false};
    for (std::size_t i = 0; i < 6; ++i) {
        const int side = cornerEntry[i] % 2;
        if (seen[side]) {
            EXPECT_EQ(smooth[i], bySide[side]) << "corner " << i;
        }
        bySide[side] = smooth[i], seen[side] = true;
    }
    ASSERT_TRUE(seen[0] && seen[1]);
    EXPECT_NE(bySide[0], bySide[1]) << "the two sides are lit differently";
    // The world's rotation turns the normals: half a turn about Y swaps the sides.
    CMat4 turn;
    turn.RotationXYZ(0, 3.14159265f, 0);
    const tagMatrix turned = turn;
    const std::vector<std::uint32_t> swapped = corners(renderSmooth, &turned);
    // Half a turn about Y takes (0, 0, -1) to (0, 0, 1), so each corner must now have the colour
    // the other side had before.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(swapped[i], bySide[1 - cornerEntry[i] % 2]) << "corner " << i;
    // Flat shading under vertex animation takes the keyed face's own normal:
    // one colour a face.
    const std::vector<std::uint32_t> flat = corners(renderFlat, nullptr);
    for (std::size_t f = 0; f < 2; ++f)
        EXPECT_TRUE(flat[3 * f] == flat[3 * f + 1] && flat[3 * f] == flat[3 * f + 2]) << "face " << f;
}

TEST_F(CharacterRenderOnGL, BackFacesCarryTheProgramsBackFaceTextureWhenTheHostLoadedIt)
{
    ComPtr<IMesh> square = Square();
    struct Case {
        const char* name;
        bool refuse;
    };
    for (const Case& c : {Case{"loaded", false}, Case{"refused", true}}) {
        host_->refuseTextures = c.refuse;
        // Emptied before binding, so the single path expected below is the one this binding asked
        // for.
        host_->texturePaths.clear();
        // Binding the host again loads the picture again.
        ASSERT_EQ(view()->SetEditCharacter(static_cast<IEditCharacter*>(host_.Get())), S_OK);
        ASSERT_EQ(host_->texturePaths.size(), 1u) << c.name;
        const std::wstring& path = host_->texturePaths[0];
        // 13 is the length of "\backface.bmp" with its backslash, so the comparison also proves
        // that a folder stands before the file name.
        EXPECT_EQ(path.substr(path.size() - 13), L"\\backface.bmp") << c.name;
        const auto& entries = ui_.View()->ViewTextures().Entries();
        ASSERT_EQ(entries.size(), c.refuse ? 0u : 1u) << c.name << ": the old picture went with the old binding";
        const DeviceHandle image = c.refuse ? 0 : entries[0].image;
        EXPECT_TRUE(c.refuse || image != 0) << "the renderer made an image";

        device_->calls.clear();
        ASSERT_EQ(Render(square.Get(), renderFlat, SHOW_BACKFACES), S_OK);
        const auto& calls = device_->calls;
        std::vector<std::size_t> draws;
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].name == "DrawTriangles")
                draws.push_back(i);
        ASSERT_EQ(draws.size(), 2u) << c.name << ": the faces, then their backs";
        std::vector<UINT> bound; // stage-0 textures between the two passes
        // In a SetTexture call `a` is the stage and `b` the image. With the picture refused, no
        // stage-0 texture may be set between the passes at all, not even an empty one.
        for (std::size_t i = draws[0]; i < draws[1]; ++i)
            if (calls[i].name == "SetTexture" && calls[i].a == 0)
                bound.push_back(calls[i].b);
        EXPECT_EQ(bound, c.refuse ? std::vector<UINT>{} : std::vector<UINT>{image}) << c.name;
        const auto& backs = calls[draws[1]].vertices;
        ASSERT_EQ(backs.size(), 6u);
        EXPECT_EQ(backs[0].color, 0xFFFFFFFFu) << "white, so that the picture shows as it is";
        // Stage 0 is empty again for whatever is drawn next.
        bool cleared = false;
        // Searched from the second draw on, and expected in both cases: stage 0 is emptied after
        // the backs even when no picture was bound.
        for (std::size_t i = draws[1]; i < calls.size(); ++i)
            cleared = cleared || (calls[i].name == "SetTexture" && calls[i].a == 0 && calls[i].b == 0);
        EXPECT_TRUE(cleared) << c.name;
    }
    ASSERT_EQ(view()->SetEditCharacter(nullptr), S_OK);
    EXPECT_TRUE(ui_.View()->ViewTextures().Entries().empty()) << "unbinding drops the picture";
}

TEST_F(CharacterRender, BadPanesNullCharactersAndEmptyMeshesDrawNothing)
{
    ComPtr<IMesh> square = Square(), empty = NewMesh(L"Empty");
    tagMatrix identity = CMat4();
    tagLine line{0, 1};
    USHORT index = 0;
    // The values just outside the valid range of 0 to 3. The other arguments are usable, so the
    // pane is what gets refused.
    for (SHORT pane : {SHORT(-1), SHORT(4)}) {
        EXPECT_EQ(view()->RenderCharacter(pane, owned_.Get(), nullptr, nullptr, 0, nullptr, renderWire, 0),
                  E_INVALIDARG);
        EXPECT_EQ(view()->RenderMesh(pane, square.Get(), &identity, 0, 0, renderWire, 0), E_INVALIDARG);
        EXPECT_EQ(view()->RenderLines(pane, square.Get(), &line, 1, &identity, 0), E_INVALIDARG);
        EXPECT_EQ(view()->RenderVertices(pane, square.Get(), &index, 1, &identity, 0, 0, 3, 0), E_INVALIDARG);
        EXPECT_EQ(view()->RenderAxis(pane, &identity, 10, AXIS_ALL, 0), E_INVALIDARG);
    }
    EXPECT_EQ(view()->RenderCharacter(kPane, nullptr, square.Get(), nullptr, 0, nullptr, renderWire, 0), E_INVALIDARG);
    // An empty mesh is nothing to draw for RenderMesh, which succeeds, but an error for lines and
    // vertices, which fail with E_FAIL just as lines do without a mesh.
    EXPECT_EQ(view()->RenderMesh(kPane, empty.Get(), &identity, 0, 0, renderWire, SHOW_BACKFACES), S_OK);
    EXPECT_EQ(view()->RenderLines(kPane, empty.Get(), &line, 1, &identity, 0), E_FAIL);
    EXPECT_EQ(view()->RenderVertices(kPane, empty.Get(), nullptr, 0, &identity, 0, 0, 3, 0), E_FAIL);
    EXPECT_EQ(view()->RenderLines(kPane, nullptr, &line, 1, &identity, 0), E_FAIL);
    // Sums up the calls above: the record has not been cleared since SetUp, so a single draw by
    // one of them would show here.
    EXPECT_EQ(device_->Count("DrawTriangles") + device_->Count("DrawLines") + device_->Count("DrawPoints"), 0);

    // A tool's lines between the mesh's vertices, in one colour.
    tagLine lines[2] = {{0, 1}, {2, 3}};
    // The counterpart of the refusals: the same operation with a filled mesh does draw, two
    // vertices a line, with red and blue swapped as for the bones.
    ASSERT_EQ(view()->RenderLines(kPane, square.Get(), lines, 2, &identity, 0x00FF0000), S_OK);
    const auto drawn = device_->Vertices("DrawLines");
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].color, 0x000000FFu);
}

} // namespace
} // namespace kinovane
