// What the view's drawing operations hand a renderer, read at a recording
// device: the skeleton's discs and links with their selection colours, the
// faces of each render mode with and without the wireframe overlay, a
// transparent material's blend factor, texture layers up to stage 7, the
// axis gizmo's letters, vertex points by list, and refused arguments that
// draw nothing.
#include "CharacterView.h"

#include "CharacterFixture.h"
#include "RecordingDevice.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "model/ModelClassIDs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kinovane {
namespace {

using testing::Bstr;
using testing::CRecordingDevice;
using testing::CViewFixture;
using testing::CViewTestHost;
using testing::DeviceCall;
using testing::FilledCharacter;
using testing::OwnedCharacter;

constexpr SHORT kPane = 0;

class CharacterRender : public ::testing::Test {
protected:
    explicit CharacterRender(const testing::ViewFixtureOptions& options = {}) : ui_(options) {}
    void SetUp() override
    {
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
        testing::AddPropertyIn(owned_.Top(), boneClass.Get(), L"Visible", L"Bool", 0, L"True");
        testing::AddPropertyIn(owned_.Top(), boneClass.Get(), L"Selected", L"Bool", 0, L"False");
        device_->calls.clear();
    }
    void TearDown() override
    {
        ui_.View()->SetDrawingDevice(nullptr);
        view()->SetEditCharacter(nullptr);
    }
    ICharacterView* view() const { return ui_.Interface(); }
    ComPtr<IMesh> NewMesh(const wchar_t* name)
    {
        ComPtr<IMesh> mesh;
        Bstr text(name);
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
            vertices[std::size_t(i)] = {};
            vertices[std::size_t(i)].x = corners[i][0], vertices[std::size_t(i)].y = corners[i][1];
        }
        std::vector<tagVornTriangle> faces(2);
        const USHORT index[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int f = 0; f < 2; ++f) {
            InitTriangleRecord(faces[std::size_t(f)]);
            for (int c = 0; c < 3; ++c)
                faces[std::size_t(f)].index[c] = index[f][c];
            faces[std::size_t(f)].matID = matID;
            faces[std::size_t(f)].faceNormal = {0, 0, -1};
            for (auto& n : faces[std::size_t(f)].normals)
                n = {0, 0, -1};
        }
        EXPECT_EQ(mesh->SetData(vertices.data(), 4, faces.data(), 2, 0), S_OK);
        return mesh;
    }
    HRESULT Render(IMesh* mesh, SHORT mode, ULONG flags)
    {
        return view()->RenderCharacter(kPane, owned_.Get(), mesh, nullptr, 0, nullptr, mode, flags);
    }
    void SetBool(IUnknown* object, const wchar_t* name, bool value)
    {
        VARIANT v;
        V_VT(&v) = VT_BOOL;
        V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
        ASSERT_EQ(testing::UserObjectOf(object)->SetValueByName(name, &v), S_OK);
    }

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
std::vector<Disc> DiscsOf(const std::vector<tagDeviceVertex>& triangles)
{
    std::vector<Disc> discs;
    for (std::size_t first = 0; first + 18 <= triangles.size(); first += 18) {
        // The fan's first corner is the octagon's point at angle 0.
        const tagDeviceVertex& apex = triangles[first];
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
    const ULONG bone = 0x000000FF, primary = 0x00FF0000, selected = 0x0000C000;
    struct Case {
        const char* name;
        bool selectSpine, hideSpine, markHead;
        std::vector<ULONG> lines; // link colours in drawing order
        std::vector<ULONG> discs; // disc colours: children before parents
        std::vector<float> radii;
    };
    const Case cases[] = {
        {"plain", false, false, false, {bone, bone}, {bone, bone, bone}, {4, 4, 4}},
        {"spine selected", true, false, false, {bone, selected}, {selected, primary, bone}, {4, 6, 4}},
        {"head marked Selected", false, false, true, {bone, bone}, {selected, bone, bone}, {4, 4, 4}},
        {"spine hidden", false, true, false, {bone}, {bone}, {4}},
    };
    ComPtr<IMesh> empty = NewMesh(L"Empty");
    for (const Case& c : cases) {
        host_->selBone = c.selectSpine ? made_.spine : nullptr;
        SetBool(made_.spine.Get(), L"Visible", !c.hideSpine);
        SetBool(made_.head.Get(), L"Selected", c.markHead);
        device_->calls.clear();
        ASSERT_EQ(Render(empty.Get(), renderTextured, SHOW_SKELETON), S_OK) << c.name;
        const auto triangles = device_->Vertices("DrawTriangles");
        const auto lines = device_->Vertices("DrawLines");
        ASSERT_EQ(triangles.size(), 18 * c.discs.size()) << c.name << ": 6 triangles a disc";
        ASSERT_EQ(lines.size(), 2 * c.lines.size()) << c.name;
        const std::vector<Disc> discs = DiscsOf(triangles);
        for (std::size_t i = 0; i < discs.size(); ++i) {
            EXPECT_EQ(discs[i].color, c.discs[i]) << c.name << ": disc " << i;
            EXPECT_NEAR(discs[i].radius, c.radii[i], 1e-3f) << c.name << ": disc " << i;
        }
        for (const tagDeviceVertex& v : triangles) {
            EXPECT_EQ(v.z, 0.5f);
            EXPECT_EQ(v.rhw, 1.0f);
        }
        // Every link runs between two disc centres (hidden discs excepted).
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(lines[2 * i].color, c.lines[i]) << c.name << ": line " << i;
            int ends = 0;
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
    ULONG color;
};

TEST_F(CharacterRender, RenderModesDrawTheirFacesAndTheOverlayOnlyWhereAsked)
{
    ComPtr<IMesh> square = Square();
    view()->put_SelectionFillMode(1);
    view()->put_WireFrameColor(0x00123456);
    view()->SetRenderState(ULONG(RS_FACECOLOR), 0x00ABCDEF);
    const ULONG wire = DeviceColor(0x00123456), face = DeviceColor(0x00ABCDEF);
    struct Case {
        SHORT mode;
        ULONG flags;
        std::vector<Pass> passes;
    };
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
        device_->states[RS_FILLMODE] = FILL_POINT;
        device_->calls.clear();
        ASSERT_EQ(Render(square.Get(), c.mode, c.flags), S_OK);
        const auto draws = device_->Draws("DrawTriangles");
        ASSERT_EQ(draws.size(), c.passes.size()) << "mode " << c.mode << " flags " << c.flags;
        for (std::size_t i = 0; i < draws.size(); ++i) {
            const DeviceCall& call = *draws[i];
            EXPECT_EQ(call.states.at(RS_FILLMODE), c.passes[i].fill) << "mode " << c.mode << " pass " << i;
            ASSERT_EQ(call.vertices.size(), 6u);
            if (c.passes[i].oneColor)
                for (const tagDeviceVertex& v : call.vertices)
                    EXPECT_EQ(v.color, c.passes[i].color) << "mode " << c.mode << " pass " << i;
        }
        EXPECT_EQ(device_->states[RS_FILLMODE], UINT(FILL_POINT)) << "the fill mode is restored";
        // The overlay lies between the faces and the eye by its own offset.
        for (const DeviceCall& call : device_->calls)
            if (call.name == "SetZOffset" && call.a == FILL_WIREFRAME)
                EXPECT_FLOAT_EQ(call.depth, 0.0001f) << "with a solid selection the overlay is nearest";
    }
}

TEST_F(CharacterRender, SelectedFacesAreBlendedSolidsOrPlainWireframesByTheSelectionFillMode)
{
    ComPtr<IMesh> square = Square();
    {
        CMeshLock lock(square.Get());
        lock.faces[1].flags = kElementSelected;
    }
    view()->put_SelectedFaceColor(0x00336699);
    view()->put_SelectionTransparency(0.25f);
    struct Case {
        ULONG fillMode;
        UINT fill, colorBlend;
    };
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
        for (LONG f = 0; f < lock.faceCount; ++f)
            lock.faces[f].faceNormal = {0, 0, 1};
    }
    device_->calls.clear();
    ASSERT_EQ(Render(square.Get(), renderFlat, 0), S_OK);
    const auto away = device_->Vertices("DrawTriangles");
    ASSERT_EQ(away.size(), 6u);
    // One of the two normals faces the eye: it is lit fully, the other is ambient.
    const std::uint32_t a = facing[0].color, b = away[0].color;
    EXPECT_TRUE((a == 0xFFFFFFFFu && b == 0xFF202020u) || (b == 0xFFFFFFFFu && a == 0xFF202020u))
        << std::hex << a << " " << b;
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
    ASSERT_EQ(view()->RenderAxis(kPane, &identity, 50, AXIS_X | AXIS_LABELS, AXIS_X), S_OK);
    const auto draws = device_->Draws("DrawLines");
    ASSERT_EQ(draws.size(), 2u) << "the axis, then the letters in one call";
    ASSERT_EQ(draws[0]->vertices.size(), 2u);
    EXPECT_EQ(draws[0]->vertices[0].color, 0xFFFFFFFFu);
    ASSERT_EQ(draws[1]->vertices.size(), 4u) << "X is two strokes";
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
        std::sort(out.begin(), out.end());
        return out;
    };
    USHORT all[4] = {0, 1, 2, 3}, two[2] = {3, 1};
    const auto none = xs(nullptr, 0, SHOW_BACKFACES);
    EXPECT_EQ(none.size(), 4u);
    EXPECT_EQ(xs(all, 4, SHOW_BACKFACES), none);
    EXPECT_EQ(xs(two, 2, SHOW_BACKFACES).size(), 2u);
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
    EXPECT_EQ(xs(shared, 2, 0).size(), 4u);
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
        host_->texturePaths.clear();
        // Binding the host again loads the picture again.
        ASSERT_EQ(view()->SetEditCharacter(static_cast<IEditCharacter*>(host_.Get())), S_OK);
        ASSERT_EQ(host_->texturePaths.size(), 1u) << c.name;
        const std::wstring& path = host_->texturePaths[0];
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
        for (std::size_t i = draws[0]; i < draws[1]; ++i)
            if (calls[i].name == "SetTexture" && calls[i].a == 0)
                bound.push_back(calls[i].b);
        EXPECT_EQ(bound, c.refuse ? std::vector<UINT>{} : std::vector<UINT>{image}) << c.name;
        const auto& backs = calls[draws[1]].vertices;
        ASSERT_EQ(backs.size(), 6u);
        EXPECT_EQ(backs[0].color, 0xFFFFFFFFu) << "white, so that the picture shows as it is";
        // Stage 0 is empty again for whatever is drawn next.
        bool cleared = false;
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
    for (SHORT pane : {SHORT(-1), SHORT(4)}) {
        EXPECT_EQ(view()->RenderCharacter(pane, owned_.Get(), nullptr, nullptr, 0, nullptr, renderWire, 0),
                  E_INVALIDARG);
        EXPECT_EQ(view()->RenderMesh(pane, square.Get(), &identity, 0, 0, renderWire, 0), E_INVALIDARG);
        EXPECT_EQ(view()->RenderLines(pane, square.Get(), &line, 1, &identity, 0), E_INVALIDARG);
        EXPECT_EQ(view()->RenderVertices(pane, square.Get(), &index, 1, &identity, 0, 0, 3, 0), E_INVALIDARG);
        EXPECT_EQ(view()->RenderAxis(pane, &identity, 10, AXIS_ALL, 0), E_INVALIDARG);
    }
    EXPECT_EQ(view()->RenderCharacter(kPane, nullptr, square.Get(), nullptr, 0, nullptr, renderWire, 0), E_INVALIDARG);
    EXPECT_EQ(view()->RenderMesh(kPane, empty.Get(), &identity, 0, 0, renderWire, SHOW_BACKFACES), S_OK);
    EXPECT_EQ(view()->RenderLines(kPane, empty.Get(), &line, 1, &identity, 0), E_FAIL);
    EXPECT_EQ(view()->RenderVertices(kPane, empty.Get(), nullptr, 0, &identity, 0, 0, 3, 0), E_FAIL);
    EXPECT_EQ(view()->RenderLines(kPane, nullptr, &line, 1, &identity, 0), E_FAIL);
    EXPECT_EQ(device_->Count("DrawTriangles") + device_->Count("DrawLines") + device_->Count("DrawPoints"), 0);

    // A tool's lines between the mesh's vertices, in one colour.
    tagLine lines[2] = {{0, 1}, {2, 3}};
    ASSERT_EQ(view()->RenderLines(kPane, square.Get(), lines, 2, &identity, 0x00FF0000), S_OK);
    const auto drawn = device_->Vertices("DrawLines");
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].color, 0x000000FFu);
}

} // namespace
} // namespace kinovane
