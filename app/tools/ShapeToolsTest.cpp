#include <gtest/gtest.h>

#include "BoneToolFixture.h"
#include "PluginTestHost.h"
#include "ShapeTools.h"
#include "UserInterfaceBuilder.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using tools::BuildShapePreview;
using tools::ShapeKind;

// The tool objects of the built-in user interface, their listeners connected
// through the character's host; the view shows the front at ten pixels a
// unit about pixel (100, 100).
class ShapeTools : public BoneToolFixture {
protected:
    void SetUp() override
    {
        BoneToolFixture::SetUp();
        uiHost_.Attach(new CPluginTestHost());
        loader_ = std::make_unique<pluginhost::CPluginLoader>(uiHost_.Get(), folder_.Path());
        uiHost_->loader = loader_.get();
        builder_ = std::make_unique<pluginhost::CUserInterfaceBuilder>(
            uiHost_.Get(), *loader_, folder_.Path(),
            [this](IUserClassRoot* root) { uiHost_->userInterface = ComPtr<IUserClassRoot>(root); });
        ASSERT_EQ(builder_->LoadUserInterface(nullptr), S_OK);
        ASSERT_EQ(uiHost_->GetUserInterface(top_.put()), S_OK);
        host_->userInterface = top_;
        host_->listenThrough = ComPtr<IEditCharacter>(uiHost_.Get());
        host_->makesMeshes = true;
        host_->selectedMesh = mesh_;
        ASSERT_EQ(tools::RegisterShapeTools(host_.Get(), 1), S_OK);
        handler_->Clear();
    }
    void TearDown() override
    {
        tools::RegisterShapeTools(host_.Get(), 0);
        host_->listenThrough = nullptr;
        host_->userInterface = nullptr;
        top_ = nullptr;
        builder_->DestroyUserInterface();
        builder_.reset();
        loader_.reset();
        uiHost_->loader = nullptr;
        BoneToolFixture::TearDown();
    }

    ComPtr<IUserObject> Tool(const wchar_t* name)
    {
        ComPtr<IUserObject> tool;
        EXPECT_EQ(top_->GetObjectByPath((std::wstring(L"./Schema/Tools/") + name).c_str(), tool.put()), S_OK) << name;
        return tool;
    }
    static float Float(IUserObject* tool, const wchar_t* name)
    {
        float value = -999;
        EXPECT_EQ(tool->GetValueFloatByName(name, &value), S_OK) << name;
        return value;
    }
    static void Put(IUserObject* tool, const wchar_t* name, VARTYPE type, double value)
    {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_R8;
        V_R8(&v) = value;
        ASSERT_EQ(VariantChangeType(&v, &v, 0, type), S_OK);
        ASSERT_EQ(tool->SetValueByName(name, &v), S_OK) << name;
    }
    // A press at `from`, moves to each point with the button released at
    // every point but the last of each click; the answers of the releases.
    static std::vector<HRESULT> Clicks(IUserObject* tool, POINT from, std::initializer_list<POINT> releases)
    {
        ComPtr<IVisualPlugin> plugin;
        EXPECT_EQ(tool->QueryInterface(IID_PPV_ARGS(plugin.put())), S_OK);
        std::vector<HRESULT> answers;
        plugin->SetStartPoint(0, 0, 4, float(from.x), float(from.y));
        for (POINT at : releases) {
            plugin->SetCurPoint(0, 0, 4, float(at.x), float(at.y));
            answers.push_back(plugin->SetLastPoint(0, 0, 4));
        }
        return answers;
    }
    LONG Count(bool faces)
    {
        LONG n = 0;
        EXPECT_EQ(faces ? mesh_->GetFaceCount(&n) : mesh_->GetVertexCount(&n), S_OK);
        return n;
    }

    ComPtr<CPluginTestHost> uiHost_;
    CPluginFolder folder_;
    std::unique_ptr<pluginhost::CPluginLoader> loader_;
    std::unique_ptr<pluginhost::CUserInterfaceBuilder> builder_;
    ComPtr<IUserObject> top_;
};

// A slice's sweep: the difference brought once into a turn, a whole turn kept whole.
TEST(ShapeSlices, TheDifferenceOfTheAnglesIsBroughtIntoOneTurn)
{
    struct Row {
        float start, stop, sweep;
    };
    for (const Row& row : {Row{90, 30, 300}, Row{0, 400, 40}, Row{0, 360, 360}, Row{30, 90, 60}, Row{-90, 270, 360}})
        EXPECT_FLOAT_EQ(tools::SliceSweep(row.start, row.stop), row.sweep) << row.start << " " << row.stop;
}

// The profile shapes refuse counts that make no shape and leave nothing
// behind; a tube's walls stay between its radii and its height.
TEST(ShapeProfiles, TubeAndTorusRefuseBadCountsAndStayWithinTheirSizes)
{
    CMeshBuffer buffer;
    EXPECT_EQ(tools::BuildTube(buffer, 1, 2, 3, 0, 1, 8, 360), E_INVALIDARG);
    EXPECT_EQ(tools::BuildTube(buffer, 1, 2, 3, 1, 0, 8, 360), E_INVALIDARG);
    EXPECT_EQ(tools::BuildTube(buffer, 1, 2, 3, 1, 1, 2, 360), E_INVALIDARG);
    EXPECT_EQ(buffer.vertexCount, 0);
    EXPECT_EQ(tools::BuildTorus(buffer, 1, 3, 0, 0, 8, 360), E_INVALIDARG);
    EXPECT_EQ(tools::BuildTorus(buffer, 1, 3, 0, 16, 2, 360), E_INVALIDARG);
    EXPECT_EQ(buffer.faceCount, 0);

    ASSERT_EQ(tools::BuildTube(buffer, 2, 1, 3, 2, 1, 8, 360), S_OK);
    ASSERT_GT(buffer.faceCount, 0);
    for (LONG v = 0; v < buffer.vertexCount; ++v) {
        const tagVornVertex& p = buffer.vertices[v];
        const float across = std::sqrt(p.x * p.x + p.y * p.y);
        EXPECT_GE(across, 1 - 1e-4f);
        EXPECT_LE(across, 2 + 1e-4f);
        EXPECT_GE(std::min({p.x, p.y, p.z}), -2 - 1e-4f);
    }
    ASSERT_EQ(tools::BuildTorus(buffer, 1, 3, 0, 16, 8, 360), S_OK);
    for (LONG v = 0; v < buffer.vertexCount; ++v) {
        const tagVornVertex& p = buffer.vertices[v];
        const float across = std::sqrt(p.x * p.x + p.y * p.y);
        EXPECT_GE(across, 1 - 1e-4f);
        EXPECT_LE(across, 3 + 1e-4f);
        EXPECT_LE(std::fabs(p.z), 1 + 1e-4f);
    }
}

// Each tool's shape from its settings as Create would build it: segments
// and sides add rows, caps close the ends (none leaves a cone or cylinder
// open), a sphere of no radius builds nothing.
TEST_F(ShapeTools, EachShapeIsBuiltFromItsSettings)
{
    struct Setting {
        const wchar_t* name;
        VARTYPE type;
        double value;
    };
    struct Row {
        const wchar_t* tool;
        ShapeKind kind;
        std::vector<Setting> settings;
        LONG vertices;
        LONG faces;
    };
    const std::vector<Row> rows = {
        {L"Box", ShapeKind::Box, {{L"Width", VT_R4, 2}, {L"Height", VT_R4, 2}, {L"Length", VT_R4, 2}}, 8, 12},
        {L"Box", ShapeKind::Box, {{L"WidthSegs", VT_I4, 2}}, 12, 20},
        {L"Box", ShapeKind::Box, {{L"WidthSegs", VT_I4, 1}, {L"Length", VT_R4, 0}}, 8, 12},
        {L"Cylinder", ShapeKind::Cylinder, {{L"Radius", VT_R4, 1}, {L"Length", VT_R4, 2}}, 16, 28},
        {L"Cylinder", ShapeKind::Cylinder, {{L"CapSegs", VT_I4, 0}}, 16, 16},
        {L"Cone", ShapeKind::Cone, {{L"Radius1", VT_R4, 1}, {L"Radius2", VT_R4, 0}, {L"Length", VT_R4, 2}}, 9, 14},
        {L"Sphere", ShapeKind::Sphere, {{L"Radius", VT_R4, 1}}, 26, 48},
        {L"Sphere", ShapeKind::Sphere, {{L"Sides", VT_I4, 4}, {L"Segments", VT_I4, 2}}, 6, 8},
        {L"Geosphere", ShapeKind::Geosphere, {{L"Radius", VT_R4, 1}, {L"Subdivisions", VT_I4, 1}}, 6, 8},
        {L"Geosphere", ShapeKind::Geosphere, {{L"Radius", VT_R4, 0}}, 0, 0},
        {L"Tube", ShapeKind::Tube, {{L"Radius1", VT_R4, 1}, {L"Radius2", VT_R4, 2}, {L"Height", VT_R4, 1}}, 32, 64},
        {L"Tube", ShapeKind::Tube, {{L"HeightSegs", VT_I4, 2}}, 48, 96},
        {L"Torus", ShapeKind::Torus, {{L"Radius1", VT_R4, 1}, {L"Radius2", VT_R4, 2}}, 128, 256},
        {L"Torus", ShapeKind::Torus, {{L"Sides", VT_I4, 3}}, 48, 96},
    };
    for (const Row& row : rows) {
        const ComPtr<IUserObject> tool = Tool(row.tool);
        ASSERT_TRUE(tool);
        for (const Setting& setting : row.settings)
            Put(tool.Get(), setting.name, setting.type, setting.value);
        ComPtr<IMesh> preview;
        ASSERT_EQ(mesh_->CreateMesh(preview.put()), S_OK);
        BuildShapePreview(row.kind, tool.Get(), preview.Get(), false, true);
        LONG vertices = -1, faces = -1;
        preview->GetVertexCount(&vertices);
        preview->GetFaceCount(&faces);
        EXPECT_EQ(vertices, row.vertices) << ::testing::PrintToString(std::wstring(row.tool));
        EXPECT_EQ(faces, row.faces) << ::testing::PrintToString(std::wstring(row.tool));
    }
}

// The box in the front pane with its origin in the centre: a drag from the
// origin to (2, 1) doubles into its width and height, the second click's
// half unit up doubles into its length; the shape is one undo step, its own
// group and the only selection.
TEST_F(ShapeTools, ABoxDraggedAndClickedInTheFrontPaneIsOneUndoStep)
{
    const ComPtr<IUserObject> box = Tool(L"Box");
    ASSERT_TRUE(box);
    const LONG vertices = Count(false), faces = Count(true);
    const std::vector<HRESULT> answers = Clicks(box.Get(), {100, 100}, {{120, 90}, {120, 85}});
    EXPECT_EQ(answers, (std::vector<HRESULT>{S_FALSE, S_OK}));
    EXPECT_FLOAT_EQ(Float(box.Get(), L"Width"), 4);
    EXPECT_FLOAT_EQ(Float(box.Get(), L"Height"), 2);
    EXPECT_FLOAT_EQ(Float(box.Get(), L"Length"), 1);
    ASSERT_EQ(Count(false), vertices + 8);
    EXPECT_EQ(Count(true), faces + 12);
    {
        CMeshLock lock(mesh_.Get());
        float lowX = 1e9f, highX = -1e9f, lowY = 1e9f, highY = -1e9f;
        for (LONG v = vertices; v < lock.vertexCount; ++v) {
            lowX = std::min(lowX, lock.vertices[v].x), highX = std::max(highX, lock.vertices[v].x);
            lowY = std::min(lowY, lock.vertices[v].y), highY = std::max(highY, lock.vertices[v].y);
        }
        EXPECT_NEAR(lowX, -2, 1e-4f);
        EXPECT_NEAR(highX, 2, 1e-4f);
        EXPECT_NEAR(lowY, -1, 1e-4f);
        EXPECT_NEAR(highY, 1, 1e-4f);
        for (LONG f = 0; f < lock.faceCount; ++f)
            EXPECT_EQ((lock.faces[f].flags & 1) != 0, f >= faces) << f;
    }
    ComPtr<IGroup> group;
    EXPECT_EQ(model_->GetGroupByName(CBstr(SysAllocString(L"Box")).Get(), group.put()), S_OK);
    EXPECT_EQ(host_->openGroups, 0);
    ASSERT_EQ(host_->Undo(1), S_OK);
    EXPECT_EQ(Count(false), vertices);
    EXPECT_EQ(Count(true), faces);
}

// Sizes of the first click: a cube takes one click and the larger side of
// the drag (doubled about the centre); a sphere dragged from its edge sits
// half-way along; a tube's outer radius starts two frame units out and the
// second click takes the drag from it.
TEST_F(ShapeTools, TheFirstClicksSizeTheShapesAsTheirOriginsSay)
{
    struct Row {
        const wchar_t* tool;
        const wchar_t* origin;
        POINT release;
        const wchar_t* property;
        float value;
    };
    for (const Row& row :
         {Row{L"Box", L"Edge", {130, 110}, L"Length", 3}, Row{L"Box", L"Center", {130, 110}, L"Length", 6},
          Row{L"Sphere", L"Edge", {120, 100}, L"Radius", 1}}) {
        const ComPtr<IUserObject> tool = Tool(row.tool);
        ASSERT_TRUE(tool);
        if (wcscmp(row.tool, L"Box") == 0)
            Put(tool.Get(), L"BoxType", VT_I4, 1);
        Put(tool.Get(), L"Origin", VT_I4, wcscmp(row.origin, L"Edge") == 0 ? 0 : 1);
        const LONG vertices = Count(false);
        EXPECT_EQ(Clicks(tool.Get(), {100, 100}, {row.release}), std::vector<HRESULT>{S_OK});
        EXPECT_FLOAT_EQ(Float(tool.Get(), row.property), row.value) << ::testing::PrintToString(std::wstring(row.tool));
        EXPECT_GT(Count(false), vertices);
        if (wcscmp(row.tool, L"Sphere") == 0) {
            CMeshLock lock(mesh_.Get());
            float sum = 0;
            for (LONG v = vertices; v < lock.vertexCount; ++v)
                sum += lock.vertices[v].x;
            EXPECT_NEAR(sum / float(lock.vertexCount - vertices), 1, 1e-3f);
        }
    }
    view_->frameScale = 0.5f;
    const ComPtr<IUserObject> tube = Tool(L"Tube");
    ComPtr<IVisualPlugin> plugin;
    ASSERT_EQ(tube->QueryInterface(IID_PPV_ARGS(plugin.put())), S_OK);
    plugin->SetStartPoint(0, 0, 4, 100, 100);
    plugin->SetCurPoint(0, 0, 4, 110, 100);
    EXPECT_EQ(plugin->SetLastPoint(0, 0, 4), S_FALSE);
    EXPECT_FLOAT_EQ(Float(tube.Get(), L"Radius1"), 1);
    EXPECT_FLOAT_EQ(Float(tube.Get(), L"Radius2"), 2);
    plugin->SetCurPoint(0, 0, 4, 110, 97);
    EXPECT_NEAR(Float(tube.Get(), L"Radius2"), 0.7f, 1e-5f);
    EXPECT_EQ(plugin->SetLastPoint(0, 0, 4), S_FALSE);
    plugin->SetCurPoint(0, 0, 4, 110, 80);
    EXPECT_EQ(plugin->SetLastPoint(0, 0, 4), S_OK);
    EXPECT_FLOAT_EQ(Float(tube.Get(), L"Height"), 1.7f);
}

// A press and release in place gives a shape without extent: nothing is
// added and no undo step is left; a shape past the 16-bit vertex limit is
// refused with the mesh as it was.
TEST_F(ShapeTools, AShapeWithoutExtentOrPastTheVertexLimitChangesNothing)
{
    const ComPtr<IUserObject> sphere = Tool(L"Sphere");
    const LONG vertices = Count(false);
    EXPECT_EQ(Clicks(sphere.Get(), {100, 100}, {{100, 100}}), std::vector<HRESULT>{S_OK});
    EXPECT_EQ(Count(false), vertices);

    std::vector<tagVornVertex> many(65530, MakeVertex(0, 0, 0));
    ASSERT_EQ(mesh_->SetData(many.data(), LONG(many.size()), nullptr, 0, 0), S_OK);
    EXPECT_EQ(Clicks(sphere.Get(), {100, 100}, {{120, 100}}), std::vector<HRESULT>{S_OK});
    EXPECT_EQ(Count(false), 65530);
    EXPECT_EQ(Count(true), 0);
    EXPECT_FALSE(host_->helpTexts.empty());
}

} // namespace
} // namespace kinovane::testing

namespace kinovane::testing {
namespace {

// "Create" builds the shape at its typed sizes without a click: centred on
// (X, Y, Z) and turned a quarter about X, so that its length runs along Y.
TEST_F(ShapeTools, CreateBuildsTheTypedBoxAtItsPlaceTurnedAboutX)
{
    const ComPtr<IUserObject> box = Tool(L"Box");
    ASSERT_TRUE(box);
    for (const auto& [name, value] : {std::pair{L"Width", 2.0}, std::pair{L"Height", 4.0}, std::pair{L"Length", 6.0},
                                      std::pair{L"X", 5.0}, std::pair{L"Y", 0.0}, std::pair{L"Z", 0.0}})
        Put(box.Get(), name, VT_R4, value);
    const LONG vertices = Count(false);
    VARIANT on;
    V_VT(&on) = VT_BOOL;
    V_BOOL(&on) = VARIANT_TRUE;
    ASSERT_EQ(box->SetValueByName(L"Create", &on), S_OK);
    ASSERT_EQ(Count(false), vertices + 8);
    CMeshLock lock(mesh_.Get());
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    for (LONG v = vertices; v < lock.vertexCount; ++v) {
        const float p[3] = {lock.vertices[v].x, lock.vertices[v].y, lock.vertices[v].z};
        for (int k = 0; k < 3; ++k)
            low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
    }
    EXPECT_NEAR(low[0], 4, 1e-4f);
    EXPECT_NEAR(high[0], 6, 1e-4f);
    EXPECT_NEAR(high[1] - low[1], 6, 1e-4f) << "the length along Y";
    EXPECT_NEAR(high[2] - low[2], 4, 1e-4f) << "the height along Z";
    EXPECT_NEAR(high[1] + low[1], 0, 1e-4f);
    EXPECT_NEAR(high[2] + low[2], 0, 1e-4f);
}

} // namespace
} // namespace kinovane::testing
