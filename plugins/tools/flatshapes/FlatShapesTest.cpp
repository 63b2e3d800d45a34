// The flat shapes: their unit geometry, their settings, and the press, drag
// and release that append a shape to the selected mesh, against a host over
// a small character and a stand-in view whose panes show the world's x and
// y at ten pixels a unit about pixel (100, 100).
#include "BoneToolFixture.h"
#include "CreateFromDll.h"
#include "FlatShapes.h"
#include "ModelTree.h"
#include "mesh/MeshLock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using namespace kinovane::flatshapes;

// The view number that Drag passes along with pane 3.
constexpr SHORT kFrontView = 4;

TEST(FlatShapeGeometry, EachOutlineHasItsCorners)
{
    // The count is the number of points for a star and of sides for a polygon; the other outlines
    // are built with 0.
    struct Case {
        const char* what;
        Outline outline;
        LONG count;
        bool twoSided;
        size_t points, faces;
    };
    // A simple outline of n corners splits into n - 2 triangles: the star has 10 corners and 8
    // faces, the cross 12 and 10, the arrow 7 and 5. A polygon is a fan about an extra centre
    // vertex, so 32 sides need 33 points and 32 faces. Two sides double the faces but share the
    // points.
    const Case cases[] = {
        {"a five-point star", Outline::Star, 5, false, 10, 8},
        {"a two-sided five-point star", Outline::Star, 5, true, 10, 16},
        {"a circle of 32 sides", Outline::Polygon, 32, false, 33, 32},
        {"a polygon of one side", Outline::Polygon, 1, false, 2, 1},
        {"a two-sided rectangle", Outline::Rectangle, 0, true, 4, 4},
        {"a cross", Outline::Cross, 0, false, 12, 10},
        {"an arrow", Outline::Arrow, 0, false, 7, 5},
        {"a trapezoid", Outline::Trapezoid, 0, true, 4, 4},
        {"a triangle", Outline::Triangle, 0, false, 3, 1},
    };
    for (const Case& c : cases) {
        const UnitShape shape = BuildUnitShape(c.outline, c.count, 0.5f, c.twoSided);
        EXPECT_EQ(shape.points.size(), c.points) << c.what;
        EXPECT_EQ(shape.faces.size(), c.faces) << c.what;
        // Each index must name a vertex of the shape itself, since the tool later shifts the
        // indices by the vertices the mesh already has.
        for (const auto& face : shape.faces)
            for (USHORT index : face)
                EXPECT_LT(index, shape.points.size()) << c.what;
        // The shape lies flat in the plane y = 0 and within one unit of the origin along x and z,
        // so the drag alone gives its size.
        for (const tagVertex3d& p : shape.points) {
            EXPECT_EQ(p.y, 0) << c.what;
            EXPECT_LE(std::fabs(p.x), 1.0f) << c.what;
            EXPECT_LE(std::fabs(p.z), 1.0f) << c.what;
        }
    }
    // With a single rim vertex the fan wraps from the last vertex to the first at once, which
    // gives the face {0, 1, 1}.
    const UnitShape one = BuildUnitShape(Outline::Polygon, 1, 0, false);
    EXPECT_EQ(one.faces[0], (std::array<USHORT, 3>{0, 1, 1}));
    // Vertex 0 is the centre of the fan, so the rim starts at index 1.
    const UnitShape circle = BuildUnitShape(Outline::Polygon, 32, 0, false);
    EXPECT_FLOAT_EQ(circle.points[1].x, 1) << "the first rim vertex is on +x";
    // The two front triangles are faces 0 and 1, so face 2 is the first back face.
    const UnitShape rectangle = BuildUnitShape(Outline::Rectangle, 0, 0, true);
    EXPECT_EQ(rectangle.faces[2], (std::array<USHORT, 3>{0, 2, 1})) << "the back faces follow both front faces";
}

TEST(FlatShapeSettings, CountsAndTheInnerScaleAreKeptInRange)
{
    ComPtr<CCircle> circle;
    circle.Attach(new CCircle());
    // A side count is kept within 1 to 256: both 0 and -5 are stored as 1, and 300 as 256. The
    // setter still answers S_OK for a value it had to change.
    const struct {
        LONG put, stored;
    } counts[] = {{0, 1}, {300, 256}, {7, 7}, {-5, 1}};
    for (const auto& row : counts) {
        // Starts at a value no row expects, so a getter that writes nothing cannot pass.
        LONG stored = -1;
        ASSERT_EQ(circle->put_NumSides(row.put), S_OK);
        ASSERT_EQ(circle->get_NumSides(&stored), S_OK);
        EXPECT_EQ(stored, row.stored) << row.put;
    }
    ComPtr<CStar> star;
    star.Attach(new CStar());
    // The inner scale is held between 0 and 1 in the same quiet way.
    const struct {
        float put, stored;
    } scales[] = {{1.5f, 1}, {-0.2f, 0}, {0.25f, 0.25f}};
    for (const auto& row : scales) {
        float stored = -1;
        ASSERT_EQ(star->put_InnerScale(row.put), S_OK);
        ASSERT_EQ(star->get_InnerScale(&stored), S_OK);
        EXPECT_EQ(stored, row.stored) << row.put;
    }
    // A star nobody has set up has five points.
    LONG points = 0;
    ASSERT_EQ(star->get_NumPoints(&points), S_OK);
    EXPECT_EQ(points, 5);
}

TEST(FlatShapeTransform, AngleSnapTurnsInWholeSteps)
{
    struct Case {
        float turned, snap, expected; // degrees
    };
    // The turn is rounded to the nearest whole step: 30 / 45 is 0.67 and gives one step, 20 / 45
    // is 0.44 and gives none, 100 / 45 is 2.2 and gives two, or 90 degrees. The row with a snap of
    // 0 switches snapping off and keeps its 30 degrees.
    const Case cases[] = {{30, 45, 45}, {20, 45, 0}, {30, 0, 30}, {100, 45, 90}};
    for (const Case& c : cases) {
        // A new state for each row, because the first direction is remembered between calls and
        // the turn is measured from it.
        CFlatShapeState state;
        state.angleSnap = c.snap != 0;
        state.snapAngle = c.snap;
        const tagVertex3d start{1, 2, 0};
        state.ShapeTransform(start, {3, 2, 0}); // the first direction: +x
        const float a = c.turned * 3.14159265f / 180;
        // The second point lies 2 units from the start at the turned angle, so the size to expect
        // is 2 whatever the snap does.
        const CMat4 m = state.ShapeTransform(start, {1 + 2 * std::cos(a), 2 + 2 * std::sin(a), 0});
        // The unit shape's +x corner, placed: start + size * turned x.
        const float x = m.m[0] + m.m[12] - start.x, y = m.m[1] + m.m[13] - start.y;
        EXPECT_NEAR(std::sqrt(x * x + y * y), 2, 1e-4f) << c.turned;
        EXPECT_NEAR(std::atan2(y, x) * 180 / 3.14159265f, c.expected, 1e-2f) << c.turned << " snapped by " << c.snap;
    }
}

// Gives each test an empty selected mesh and a cleared undo history, and shuts down the tools it
// started.
class FlatShapes : public BoneToolFixture {
protected:
    void SetUp() override
    {
        BoneToolFixture::SetUp();
        host_->selectedMesh = mesh_;
        host_->makesMeshes = true;
        // The mesh is emptied before the history is cleared, so the tests count only the undo
        // steps of their own drags.
        Fill(mesh_.Get(), {}, {});
        handler_->Clear();
    }
    template <class Tool>
    ComPtr<Tool> Started()
    {
        // The tool is held twice: by the caller, and in tools_ so that TearDown can shut it down
        // even when a test stops early.
        ComPtr<Tool> tool;
        tool.Attach(new Tool());
        EXPECT_EQ(tool->Startup(host_.Get(), view_.Get()), S_OK);
        tools_.push_back(ComPtr<IVisualPlugin>(static_cast<IVisualPlugin*>(tool.Get())));
        return tool;
    }
    void TearDown() override
    {
        // The tools are shut down and released before the base class takes down the host and view
        // they were started with.
        for (auto& tool : tools_)
            tool->Shutdown();
        tools_.clear();
        BoneToolFixture::TearDown();
    }
    // A drag in the Front pane between two world points (x, y).
    static void Drag(IVisualPlugin* tool, float x0, float y0, float x1, float y1)
    {
        // Pixel y grows downwards while world y grows upwards, hence the minus: world (3, 1) is
        // pixel (130, 90). A failed ASSERT leaves only this function, and the calling test goes
        // on.
        ASSERT_EQ(tool->SetStartPoint(1, 3, kFrontView, 100 + 10 * x0, 100 - 10 * y0), S_OK);
        ASSERT_EQ(tool->SetCurPoint(1, 3, kFrontView, 100 + 10 * x1, 100 - 10 * y1), S_OK);
        ASSERT_EQ(tool->SetLastPoint(1, 3, kFrontView), S_OK);
    }
    // The normal of a face as the system computes it: (p2 - p0) x (p1 - p0).
    static CVec3 Normal(const MeshRecords& r, const tagVornTriangle& f)
    {
        // For corners (0, 0), (1, 0), (0, 1) in the x-y plane this order gives (0, 0, -1), so a
        // face that runs counter-clockwise with x to the right and y up has a negative z.
        const tagVornVertex &a = r.vertices[f.index[0]], &b = r.vertices[f.index[1]], &c = r.vertices[f.index[2]];
        CVec3 n;
        CVec3(c.x - a.x, c.y - a.y, c.z - a.z).Cross({b.x - a.x, b.y - a.y, b.z - a.z}, n);
        return n;
    }

    std::vector<ComPtr<IVisualPlugin>> tools_;
};

TEST_F(FlatShapes, AStarDraggedInTheFrontPaneIsAddedFacingTheViewerAndUndone)
{
    const ComPtr<CStar> star = Started<CStar>();
    // Back faces would double the count of 8, and their normals would point away from the viewer.
    ASSERT_EQ(star->put_TwoSided(VARIANT_FALSE), S_OK);
    // The press at (1, 1) is the star's centre and the 2 units to (3, 1) its reach.
    Drag(star.Get(), 1, 1, 3, 1);
    const MeshRecords after = RecordsOf(mesh_.Get());
    ASSERT_EQ(after.vertices.size(), 10u);
    ASSERT_EQ(after.faces.size(), 8u);
    for (const tagVornVertex& v : after.vertices) {
        EXPECT_NEAR(v.z, 0, 1e-5f) << "in the Front pane's plane";
        EXPECT_LE(std::hypot(v.x - 1, v.y - 1), 2.0001f) << "within the drag's reach of the press";
    }
    for (const tagVornTriangle& f : after.faces)
        EXPECT_LT(Normal(after, f).z, 0) << "turned to the viewer, who looks along +z";
    // The whole drag is one undo step, and undoing it takes every vertex of the star away again.
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(LastUndo(), L"Create Star");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(RecordsOf(mesh_.Get()).vertices.size(), 0u);
}

TEST_F(FlatShapes, ASecondShapeNumbersItsFacesAfterTheFirst)
{
    const ComPtr<CStar> star = Started<CStar>();
    ASSERT_EQ(star->SetStartPoint(1, 3, kFrontView, 100, 100), S_OK); // a press never released
    Drag(star.Get(), 0, 0, 2, 0);
    Drag(star.Get(), 5, 5, 7, 5);
    const MeshRecords after = RecordsOf(mesh_.Get());
    ASSERT_EQ(after.vertices.size(), 20u) << "each press starts from an empty working mesh";
    // Two stars of 16 faces each, since TwoSided is left at its default here.
    ASSERT_EQ(after.faces.size(), 32u);
    // Faces 16 to 31 belong to the second star, which may use only its own vertices, 10 to 19.
    for (size_t f = 16; f < 32; ++f)
        for (USHORT index : after.faces[f].index) {
            EXPECT_GE(index, 10) << "face " << f;
            EXPECT_LT(index, 20) << "face " << f;
        }
}

TEST_F(FlatShapes, EdgePlacementDraggedEitherWayFacesTheViewer)
{
    const ComPtr<CRectangle> rectangle = Started<CRectangle>();
    ASSERT_EQ(rectangle->put_TwoSided(VARIANT_FALSE), S_OK);
    // Keeps the first face of both drags, to compare their corner order at the end.
    std::vector<std::vector<USHORT>> firstFaces;
    for (float direction : {1.0f, -1.0f}) {
        // Emptied for each direction, so that the counts and the box below cover one rectangle
        // only.
        Fill(mesh_.Get(), {}, {});
        Drag(rectangle.Get(), 0, 0, 2 * direction, 1);
        const MeshRecords after = RecordsOf(mesh_.Get());
        ASSERT_EQ(after.faces.size(), 2u);
        for (const tagVornTriangle& f : after.faces)
            EXPECT_LT(Normal(after, f).z, 0) << "dragged " << direction;
        firstFaces.push_back({after.faces[0].index[0], after.faces[0].index[1], after.faces[0].index[2]});
        float left = 1e9f, right = -1e9f;
        for (const tagVornVertex& v : after.vertices)
            left = std::min(left, v.x), right = std::max(right, v.x);
        EXPECT_NEAR(right - left, 2, 1e-4f) << "the box between the points";
    }
    EXPECT_NE(firstFaces[0], firstFaces[1]) << "the mirrored drag reverses the winding";
}

TEST_F(FlatShapes, WithoutAMeshOrRoomNothingIsAdded)
{
    const ComPtr<CSquare> square = Started<CSquare>();
    // Without a mesh to add to.
    host_->selectedMesh = nullptr;
    // The character is taken away as well, so the tool finds neither a selected mesh nor a
    // character; both are put back before the second half.
    const ComPtr<ICharacter> character = host_->character;
    host_->character = nullptr;
    Drag(square.Get(), 0, 0, 1, 1);
    host_->character = character;
    host_->selectedMesh = mesh_;
    EXPECT_EQ(UndoSteps(), 0);
    // A mesh that four more vertices would take past 65,535.
    std::vector<tagVornVertex> full(65533, Vertex(0, 0, 0));
    // 65,533 vertices and the square's 4 make 65,537, two more than fit.
    Fill(mesh_.Get(), full, {});
    handler_->Clear();
    Drag(square.Get(), 0, 0, 1, 1);
    EXPECT_EQ(RecordsOf(mesh_.Get()).vertices.size(), 65533u);
    EXPECT_EQ(UndoSteps(), 0);
    // This has to be an ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(host_->helpTexts.empty());
    EXPECT_EQ(host_->helpTexts.back().first, L"The mesh cannot hold more than 65,535 vertices.");
}

TEST(FlatShapesLibrary, MakesTwelveToolsInTheHostsOrder)
{
    const HMODULE module = LoadLibraryW((ProgramFolder() + L"Plugins\\FlatShapes.dll").c_str());
    ASSERT_NE(module, nullptr);
    using CreateToolsProc = LONG(STDAPICALLTYPE*)(IVisualPlugin**, ULONG*);
    // The step through void* avoids the warning some compilers give for a cast between unrelated
    // function types.
    const auto create =
        reinterpret_cast<CreateToolsProc>(reinterpret_cast<void*>(GetProcAddress(module, "CreateVisualPlugins")));
    ASSERT_NE(create, nullptr);
    ULONG count = 0;
    // The first call passes no array and only asks for the count; the second fills an array of
    // that size.
    EXPECT_EQ(create(nullptr, &count), 0);
    ASSERT_EQ(count, 12u);
    IVisualPlugin* raw[12] = {};
    ASSERT_EQ(create(raw, &count), 0);
    // The order matters as well as the names: entry i must be the tool the library returns at
    // index i.
    const wchar_t* names[] = {L"Arrow",   L"Circle",   L"Triangle",  L"Cross", L"Ellipse", L"Hexagon",
                              L"Octagon", L"Pentagon", L"Rectangle", L"Star",  L"Square",  L"Trapezoid"};
    for (ULONG i = 0; i < count; ++i) {
        ComPtr<IVisualPlugin> tool;
        // Attach takes over the reference that the create call returned, so each tool is released
        // at the end of its pass.
        tool.Attach(raw[i]);
        BSTR name = nullptr;
        ASSERT_EQ(tool->get_Name(&name), S_OK);
        EXPECT_EQ(std::wstring(name), names[i]);
        SysFreeString(name);
        HICON icon = nullptr;
        ASSERT_EQ(tool->GetIcon(&icon), S_OK);
        EXPECT_NE(icon, nullptr) << i;
        ComPtr<IDispatch> automation;
        EXPECT_EQ(tool->QueryInterface(IID_PPV_ARGS(automation.put())), S_OK) << i;
    }
}

} // namespace
} // namespace kinovane::testing
