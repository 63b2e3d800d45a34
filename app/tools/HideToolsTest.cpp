/*
 * Drives the two hide tools with a press, a move and a release, then reads the mesh's flags and
 * the undo history. The picking view involves no geometry: a test sets the hits it is to give, and
 * the view notes what the tool asked for. Held keys come from a set in the fixture, through a key
 * reader that SetUp swaps in and TearDown swaps back. Cases in a loop share one fixture, so
 * whatever a case reads must be reset before its gesture.
 */
#include <gtest/gtest.h>

#include "CommandHost.h"
#include "HideTools.h"
#include "HitTestStandIn.h"
#include "ModelTree.h"
#include "ToolHelpers.h"
#include "VornHitTest.h"
#include "com/EnumSnapshot.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// The same bits as in CHideToolBase::ApplyMode, so an element both hidden and selected reads 3.
constexpr USHORT kSelected = 1;
constexpr USHORT kHidden = 2;

// A view whose picking answers what the test says and writes down what it
// was asked. It lists a box's hits, or with `visitBatch` set hands them over
// that many at a time while it picks.
class CPickingView final : public CHitTestViewOf<IVornHitVisit> {
public:
    STDMETHODIMP SetPointMode(SHORT, SHORT mode) noexcept override
    {
        pointModes.push_back(mode);
        return S_OK;
    }
    // True only for pane 3, the pane Gesture uses, and with bit 2 in both mask and flags; a later
    // call that clears the bit turns shownVertices false again.
    STDMETHODIMP SetDisplayFlags(SHORT pane, ULONG mask, ULONG flags) noexcept override
    {
        shownVertices = pane == 3 && (mask & flags & 2);
        return S_OK;
    }
    STDMETHODIMP Redraw(LONG) noexcept override { return S_OK; }

    // A negative click gives S_FALSE, a success code that still means no hit, so a tool that
    // merely tested for failure would take a miss for a vertex.
    STDMETHODIMP HitTestSingleVertex(SHORT, float x, float y, float tolerance, ULONG flags,
                                     LONG* index) noexcept override
    {
        // Coordinates are cut toward zero to whole numbers: 30.00002 reads as 30 and a height of
        // 0.00002 as 0.
        asked = L"vertex at " + std::to_wstring(int(x)) + L"," + std::to_wstring(int(y)) + L" within " +
                std::to_wstring(int(tolerance));
        askedFlags = flags;
        *index = click;
        return click >= 0 ? S_OK : S_FALSE;
    }
    STDMETHODIMP HitTestSingleFace(SHORT, float x, float y, ULONG flags, LONG* index, tagVertex3d*,
                                   tagVertex2d*) noexcept override
    {
        asked = L"face at " + std::to_wstring(int(x)) + L"," + std::to_wstring(int(y));
        askedFlags = flags;
        *index = click;
        return click >= 0 ? S_OK : S_FALSE;
    }
    STDMETHODIMP HitTestVertexBox(SHORT, float x, float y, float width, float height, ULONG flags,
                                  IEnumIndex** out) noexcept override
    {
        return Box(L"vertex box", x, y, width, height, flags, out);
    }
    STDMETHODIMP HitTestFaceBox(SHORT, float x, float y, float width, float height, ULONG flags,
                                IEnumIndex** out) noexcept override
    {
        return Box(L"face box", x, y, width, height, flags, out);
    }

    STDMETHODIMP VisitVertexBox(SHORT, float x, float y, float width, float height, ULONG flags,
                                IVornHitVisitor* visitor) noexcept override
    {
        // Zero declines the visit, which sends the tool to the listing hit test, and also keeps
        // the loop below from running with a step of 0, which would not end.
        if (!visitBatch)
            return E_NOTIMPL;
        asked = L"vertex visit " + std::to_wstring(int(x)) + L"," + std::to_wstring(int(y)) + L" " +
                std::to_wstring(int(width)) + L"x" + std::to_wstring(int(height));
        askedFlags = flags;
        // The last batch is what remains: 1503 indices at 100 a time make fifteen full calls and
        // one of 3.
        for (size_t at = 0; at < boxed.size(); at += visitBatch)
            visitor->OnHits(boxed.data() + at, ULONG(std::min<size_t>(visitBatch, boxed.size() - at)));
        return S_OK;
    }

    LONG click = -1;
    // Given out in this order, with duplicates and indices outside the mesh left in, since the
    // tool has to cope with both.
    std::vector<LONG> boxed;
    size_t visitBatch = 0;
    // Holds the latest request alone: a tool that listed after a visit would leave the listing's
    // text here.
    std::wstring asked;
    ULONG askedFlags = 0;
    std::vector<SHORT> pointModes;
    bool shownVertices = false;

private:
    HRESULT Box(const wchar_t* what, float x, float y, float width, float height, ULONG flags,
                IEnumIndex** out) noexcept
    {
        asked = std::wstring(what) + L" " + std::to_wstring(int(x)) + L"," + std::to_wstring(int(y)) + L" " +
                std::to_wstring(int(width)) + L"x" + std::to_wstring(int(height));
        askedFlags = flags;
        return CEnumSnapshot<IEnumIndex, LONG>::Create(boxed.data(), boxed.size(), nullptr, out);
    }
};

class HideTools : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        FillCube(mesh_.Get());
        handler_->Clear();
        picking_.Attach(new CPickingView());
        // The host's view and the one given to Startup are the same object, so a request is noted
        // whichever way a tool reaches the view.
        host_->view = ComPtr<ICharacterView>(picking_.Get());
        vertexTool_.Attach(new CHideVertexTool());
        faceTool_.Attach(new CHideFaceTool());
        vertexTool_->Startup(host_.Get(), picking_.Get());
        faceTool_->Startup(host_.Get(), picking_.Get());
        // The reader looks in held_ at each call, so a test changes the keys by assigning the set.
        // It captures this fixture, so it must not stay installed after TearDown.
        previousKeys_ = ReplaceKeyStateReader([this](int key) { return held_.count(key) > 0; });
    }
    void TearDown() override
    {
        ReplaceKeyStateReader(previousKeys_);
        vertexTool_->Shutdown();
        faceTool_->Shutdown();
        vertexTool_ = nullptr;
        faceTool_ = nullptr;
        host_->view = nullptr;
        picking_ = nullptr;
        CommandFixture::TearDown();
    }

    // Equal start and end points make a click, any difference a box. Each stage must return S_OK,
    // even where the gesture hits nothing or no mesh is selected.
    void Gesture(IVisualPlugin* tool, float x0, float y0, float x1, float y1)
    {
        EXPECT_EQ(tool->SetStartPoint(0, 3, 4, x0, y0), S_OK);
        EXPECT_EQ(tool->SetCurPoint(0, 3, 4, x1, y1), S_OK);
        EXPECT_EQ(tool->SetLastPoint(0, 3, 4), S_OK);
    }

    // A Hide Vertex box over a fresh mesh of those vertices, the picking
    // finding `boxed`, with those keys held.
    void BoxOver(const std::vector<tagVornVertex>& vertices, const std::vector<LONG>& boxed, const std::set<int>& keys)
    {
        // The fatal assertion returns from this helper alone; the calling test still goes on to
        // its own checks.
        ASSERT_EQ(mesh_->SetData(const_cast<tagVornVertex*>(vertices.data()), LONG(vertices.size()), nullptr, 0, 0),
                  S_OK);
        handler_->Clear();
        held_ = keys;
        picking_->boxed = boxed;
        Gesture(vertexTool_.Get(), 0, 0, 50, 50);
    }

    // `count` vertices, every third hidden and every fifth selected.
    static std::vector<tagVornVertex> MixedVertices(LONG count)
    {
        std::vector<tagVornVertex> vertices(size_t(count), tagVornVertex{});
        // Gives all four states among the odd vertices that the boxes pick: 1 has neither bit, 3
        // is hidden, 5 is selected and 15 is both.
        for (LONG v = 0; v < count; ++v)
            vertices[size_t(v)].flags = USHORT((v % 3 == 0 ? kHidden : 0) | (v % 5 == 0 ? kSelected : 0));
        return vertices;
    }
    // The odd ones of `count` vertices, with indices the mesh lacks about them.
    static std::vector<LONG> OddOnesAndStrays(LONG count)
    {
        // Strays stand on both sides of the valid indices: one below the range, then count, the
        // first past the end, and one far beyond.
        std::vector<LONG> boxed{-1};
        for (LONG v = 1; v < count; v += 2)
            boxed.push_back(v);
        boxed.insert(boxed.end(), {count, 70000});
        return boxed;
    }
    // Fails for each vertex whose flags are not those of `vertices` with the
    // mode applied to the odd ones (the first few told); true when none.
    bool OddOnesTurned(const std::vector<tagVornVertex>& vertices, int mode, const char* what)
    {
        const std::vector<USHORT> after = VertexFlags();
        if (after.size() != vertices.size()) {
            ADD_FAILURE() << what << ": the mesh has " << after.size() << " vertices";
            return false;
        }
        int wrong = 0;
        for (size_t v = 0; v < after.size(); ++v) {
            const USHORT before = vertices[v].flags;
            // The expectation uses the tool's own ApplyMode, which the HideMode test checks
            // against fixed values; what is tested here is which vertices the mode reached.
            const USHORT expected = v % 2 ? CHideToolBase::ApplyMode(before, mode) : before;
            // Each mismatch counts, but the message stops after the fourth, when ++wrong reaches
            // 5.
            if (after[v] != expected && ++wrong < 5)
                ADD_FAILURE() << what << ": vertex " << v << " has " << after[v] << ", not " << expected;
        }
        return wrong == 0;
    }

    std::vector<USHORT> VertexFlags()
    {
        // The flags are copied out under the lock, so callers can compare them and undo without
        // holding it.
        CMeshLock lock(mesh_.Get());
        return Flags(lock.vertices, lock.vertexCount);
    }
    template <typename Record>
    static std::vector<USHORT> Flags(const Record* records, LONG count)
    {
        std::vector<USHORT> flags;
        for (LONG i = 0; i < count; ++i)
            flags.push_back(records[i].flags);
        return flags;
    }
    std::vector<USHORT> FaceFlags()
    {
        CMeshLock lock(mesh_.Get());
        return Flags(lock.faces, lock.faceCount);
    }
    void SetFlags(bool faces, std::vector<std::pair<int, USHORT>> flags)
    {
        CMeshLock lock(mesh_.Get());
        for (auto [index, value] : flags)
            (faces ? lock.faces[index].flags : lock.vertices[index].flags) = value;
    }

    ComPtr<CPickingView> picking_;
    ComPtr<CHideVertexTool> vertexTool_;
    ComPtr<CHideFaceTool> faceTool_;
    std::set<int> held_;
    KeyStateReader previousKeys_;
};

TEST(HideMode, EachModeSetsTheHiddenBitItsWayAndClearsTheSelection)
{
    struct Case {
        int mode;
        USHORT before, after;
    };
    // The 0x10 in some rows shows that other bits are kept. Toggle on a selected, visible element
    // goes 1 ^ 2 = 3, then loses the selected bit and ends as 2.
    const Case cases[] = {
        {CHideToolBase::modeHide, kSelected, kHidden}, {CHideToolBase::modeHide, kHidden | 0x10, kHidden | 0x10},
        {CHideToolBase::modeHideShift, 0, kHidden},    {CHideToolBase::modeShow, kHidden | kSelected | 0x10, 0x10},
        {CHideToolBase::modeToggle, kHidden, 0},       {CHideToolBase::modeToggle, kSelected, kHidden},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHideToolBase::ApplyMode(c.before, c.mode), c.after) << c.mode << " on " << c.before;
}

TEST_F(HideTools, APressAndReleaseInPlaceIsAClickAnyMovementABox)
{
    struct Case {
        const char* what;
        float x1, y1;
        const wchar_t* asked;
        std::vector<USHORT> hidden; // vertices hidden afterwards
    };
    // In the second case 30.00002f differs from 30 by a few float steps, yet its height prints as
    // 0: a box of 0x0 shows that the least movement ends the click. The third keeps the sign of
    // the drag, 5 - 20 = -15 and 10 - 30 = -20. The 10 in the click's text is the tool's default
    // tolerance.
    const Case cases[] = {
        {"a click", 20, 30, L"vertex at 20,30 within 10", {2}},
        {"the least box", 20, 30.00002f, L"vertex box 20,30 0x0", {0, 1}},
        {"a box dragged up and left", 5, 10, L"vertex box 20,30 -15x-20", {0, 1}},
    };
    for (const Case& c : cases) {
        FillCube(mesh_.Get());
        handler_->Clear();
        // Click and box are given different vertices, so the flags afterwards also tell which hit
        // test was used.
        picking_->click = 2;
        picking_->boxed = {0, 1};
        picking_->pointModes.clear();
        Gesture(vertexTool_.Get(), 20, 30, c.x1, c.y1);
        EXPECT_EQ(picking_->asked, c.asked) << c.what;
        EXPECT_TRUE(picking_->shownVertices) << c.what << ": the pane shows its vertices";
        EXPECT_EQ(picking_->pointModes, (std::vector<SHORT>{2, 0})) << c.what << ": the rubber band comes and goes";
        const std::vector<USHORT> flags = VertexFlags();
        for (size_t v = 0; v < flags.size(); ++v) {
            const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), USHORT(v)) != c.hidden.end();
            EXPECT_EQ((flags[v] & kHidden) != 0, hidden) << c.what << ", vertex " << v;
        }
        EXPECT_EQ(UndoSteps(), 1) << c.what;
        EXPECT_EQ(LastUndo(), L"Hide Vertex") << c.what;
        ASSERT_EQ(handler_->Undo(1), S_OK);
        for (USHORT f : VertexFlags())
            EXPECT_EQ(f & kHidden, 0) << c.what << ": undo shows them again";
    }
}

TEST_F(HideTools, ModifiersChooseTheModeAndOnlyCtrlPicksHiddenElements)
{
    struct Case {
        const char* what;
        std::set<int> keys;
        bool backFaces;
        ULONG flags;
        USHORT vertex2After; // vertex 2 starts hidden and selected
    };
    // Vertex 2 starts with flags 3. Hide leaves 2 and show 0, while toggle gives 3 ^ 2 = 1 and
    // then 0. Show and toggle end alike here, so it is htIncludeHidden in the request that proves
    // Ctrl won over Alt.
    const Case cases[] = {
        {"no modifier", {}, false, 0, kHidden},
        {"Shift", {VK_SHIFT}, false, 0, kHidden},
        {"Alt shows", {VK_MENU}, false, 0, 0},
        {"Ctrl toggles", {VK_CONTROL}, true, htBackfaces | htIncludeHidden, 0},
        {"Ctrl wins over Alt", {VK_CONTROL, VK_MENU}, false, htIncludeHidden, 0},
        {"back faces", {}, true, htBackfaces, kHidden},
    };
    for (const Case& c : cases) {
        FillCube(mesh_.Get());
        SetFlags(false, {{2, kHidden | kSelected}});
        held_ = c.keys;
        vertexTool_->SetBackFaces(c.backFaces);
        picking_->click = 2;
        Gesture(vertexTool_.Get(), 8, 8, 8, 8);
        EXPECT_EQ(picking_->askedFlags, c.flags) << c.what;
        EXPECT_EQ(VertexFlags()[2], c.vertex2After) << c.what;
    }
}

TEST_F(HideTools, CtrlTurnsEachFaceOfAMixedBoxByItsOwnState)
{
    // A mixed start: a toggle that took one state for the whole box would leave the four faces
    // alike, while turning each by itself gives the reverse pattern.
    SetFlags(true, {{0, kHidden}, {2, kHidden}});
    held_ = {VK_CONTROL};
    picking_->boxed = {0, 1, 2, 3};
    Gesture(faceTool_.Get(), 0, 0, 50, 50);
    const std::vector<USHORT> faces = FaceFlags();
    EXPECT_EQ(faces[0], 0);
    EXPECT_EQ(faces[1], kHidden);
    EXPECT_EQ(faces[2], 0);
    EXPECT_EQ(faces[3], kHidden);
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(LastUndo(), L"Hide Face");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(FaceFlags()[0], kHidden);
    EXPECT_EQ(FaceFlags()[1], 0);
}

TEST_F(HideTools, ABoxOverThousandsOfVerticesChangesEachListedOneByTheMode)
{
    // More indices than the tool takes from the picking at a time, with
    // indices the mesh lacks among them; every third vertex starts hidden
    // and every fifth selected.
    constexpr LONG kCount = 3000;
    // visitBatch is still 0, so the 1500 odd indices and three strays come through the listing hit
    // test.
    const std::vector<tagVornVertex> vertices = MixedVertices(kCount);
    const std::vector<LONG> boxed = OddOnesAndStrays(kCount);
    struct Case {
        const char* what;
        std::set<int> keys;
        int mode;
    };
    const Case cases[] = {
        {"hide", {}, CHideToolBase::modeHide},
        {"show", {VK_MENU}, CHideToolBase::modeShow},
        {"toggle", {VK_CONTROL}, CHideToolBase::modeToggle},
    };
    for (const Case& c : cases) {
        BoxOver(vertices, boxed, c.keys);
        EXPECT_TRUE(OddOnesTurned(vertices, c.mode, c.what));
        EXPECT_EQ(UndoSteps(), 1) << c.what;
    }
}

// A view that hands the box's vertices over while it picks, in batches and
// with indices the mesh lacks among them: each mode changes exactly the
// handed ones, in one undo step that Undo and Redo replay, and the list is
// not asked for. A box it hands nothing from leaves no step.
TEST_F(HideTools, ABoxTheViewHandsOverWhilePickingChangesTheSameVerticesInOneUndoStep)
{
    const std::vector<tagVornVertex> vertices = MixedVertices(3000);
    const std::vector<LONG> boxed = OddOnesAndStrays(3000);
    // Makes the view hand over its hits in sixteen batches; -1 opens the first, and 3000 and 70000
    // close the last.
    picking_->visitBatch = 100;
    struct Case {
        const char* what;
        std::set<int> keys;
        int mode;
        ULONG flags;
    };
    const Case cases[] = {
        {"hide", {}, CHideToolBase::modeHide, 0},
        {"show", {VK_MENU}, CHideToolBase::modeShow, 0},
        {"toggle", {VK_CONTROL}, CHideToolBase::modeToggle, htIncludeHidden},
    };
    for (const Case& c : cases) {
        BoxOver(vertices, boxed, c.keys);
        EXPECT_EQ(picking_->asked, L"vertex visit 0,0 50x50") << c.what;
        EXPECT_EQ(picking_->askedFlags, c.flags) << c.what;
        EXPECT_TRUE(OddOnesTurned(vertices, c.mode, c.what));
        const std::vector<USHORT> after = VertexFlags();
        EXPECT_EQ(host_->openGroups, 0) << c.what;
        ASSERT_EQ(LastUndo(), L"Hide Vertex") << c.what;
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.what;
        EXPECT_EQ(VertexFlags(), Flags(vertices.data(), LONG(vertices.size()))) << c.what << ": undo";
        // With one step undone there is no name left to show, which rules out a second step
        // beneath it.
        EXPECT_TRUE(LastUndo().empty()) << c.what << ": one step";
        ASSERT_EQ(handler_->Redo(1), S_OK) << c.what;
        EXPECT_EQ(VertexFlags(), after) << c.what << ": redo";
    }

    // Here the view accepts the visit and returns S_OK without a hit, unlike the E_NOTIMPL that
    // makes the tool ask for a list.
    BoxOver(vertices, {}, {});
    EXPECT_EQ(picking_->asked, L"vertex visit 0,0 50x50");
    EXPECT_EQ(UndoSteps(), 0) << "a box the view hands nothing from";
    EXPECT_EQ(host_->openGroups, 0);
}

// The undo step of a box holds the vertices it changed: Undo gives each its
// flags back, Redo the box's again, also for a vertex the picking listed
// twice (toggled twice, so back as it was) and with untouched vertices
// between. A step whose vertices the mesh has lost since is refused and
// changes nothing.
TEST_F(HideTools, UndoAndRedoOfABoxGiveEachVertexItsFlagsBack)
{
    constexpr LONG kCount = 2000;
    std::vector<tagVornVertex> vertices(kCount, tagVornVertex{});
    std::vector<USHORT> before(kCount);
    // One value goes to both arrays, so before keeps the starting flags. Bit 0x10 is not the
    // tool's and has to come through each mode and each undo unchanged.
    for (LONG v = 0; v < kCount; ++v)
        before[size_t(v)] = vertices[size_t(v)].flags =
            USHORT((v % 3 == 0 ? kHidden : 0) | (v % 5 == 0 ? kSelected : 0) | (v % 7 == 0 ? 0x10 : 0));
    std::vector<LONG> boxed;
    for (LONG v = 0; v < kCount; v += 2)
        boxed.push_back(v);
    // The tail breaks the ascending order: after 1998 come 8 again, 1999, the last vertex, and -4,
    // which the mesh lacks. At four vertices a byte the notes go from byte 499 back to byte 2 and
    // to 499 once more, so a turn must combine with what the byte already holds. Toggled twice,
    // vertex 8 goes 0, 2, 0 and its turns cancel.
    boxed.insert(boxed.end(), {8, 1999, -4});
    struct Case {
        const char* what;
        std::set<int> keys;
    };
    const Case cases[] = {{"hide", {}}, {"show", {VK_MENU}}, {"toggle", {VK_CONTROL}}};
    for (const Case& c : cases) {
        BoxOver(vertices, boxed, c.keys);
        const std::vector<USHORT> after = VertexFlags();
        // Without a change, the undo checks below would pass even for an empty step.
        ASSERT_NE(after, before) << c.what;
        ASSERT_EQ(LastUndo(), L"Hide Vertex") << c.what;
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.what;
        EXPECT_EQ(VertexFlags(), before) << c.what << ": undo";
        ASSERT_EQ(handler_->Redo(1), S_OK) << c.what;
        EXPECT_EQ(VertexFlags(), after) << c.what << ": redo";
        // The step has to work again after a round trip through Redo.
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.what;
        EXPECT_EQ(VertexFlags(), before) << c.what << ": undo again";
    }

    // The mesh cut to fewer vertices than the box changed.
    BoxOver(vertices, boxed, {});
    // The history is not cleared here, so the step still refers to vertices past the 100 that
    // remain.
    ASSERT_EQ(mesh_->SetData(vertices.data(), 100, nullptr, 0, 0), S_OK);
    const std::vector<USHORT> cut = VertexFlags();
    EXPECT_NE(handler_->Undo(1), S_OK);
    // Vertices below 100 still exist, but a refused step must not turn those either.
    EXPECT_EQ(VertexFlags(), cut);
}

TEST_F(HideTools, HidingAFaceWithItsVerticesHidesTheVerticesItShares)
{
    // Stays on to the end of the test, so the toggle in the second half turns vertices as well.
    faceTool_->SetHideVertices(true);
    picking_->click = 0; // face (0, 3, 2); vertices 0 and 3 belong to face 1 too
    Gesture(faceTool_.Get(), 4, 4, 4, 4);
    const std::vector<USHORT> vertices = VertexFlags();
    for (int v : {0, 2, 3})
        EXPECT_EQ(vertices[v], kHidden) << v;
    EXPECT_EQ(vertices[1], 0);
    EXPECT_EQ(FaceFlags()[1], 0) << "the neighbour face stays";

    // A toggle over both faces turns the shared vertices once, like the others.
    FillCube(mesh_.Get());
    // Turned once per face, the shared vertices 0 and 3 would go 0, 2, 0 and end up visible;
    // vertices 2 and 1 belong to one of the two faces each and would not show the difference.
    held_ = {VK_CONTROL};
    picking_->boxed = {0, 1};
    Gesture(faceTool_.Get(), 0, 0, 9, 9);
    const std::vector<USHORT> toggled = VertexFlags();
    for (int v : {0, 1, 2, 3})
        EXPECT_EQ(toggled[v], kHidden) << v;
}

TEST_F(HideTools, AGestureThatChangesNothingLeavesNoUndoStep)
{
    struct Case {
        const char* what;
        bool mesh;
        LONG click;
        std::vector<LONG> boxed;
        float x1;
        const wchar_t* help;
    };
    // An x1 of 4 equals the start and makes a click, 40 makes a box. Hiding vertex 5 gives back
    // the flags 2 it already has, so that row has a hit but no change. The last row has hits ready
    // for either test, so the missing mesh alone stops it.
    const Case cases[] = {
        {"a click on empty space", true, -1, {}, 4, L""},
        {"a box around nothing", true, -1, {}, 40, L""},
        {"a box around hidden vertices", true, -1, {5}, 40, L""},
        {"no selected mesh", false, 1, {1}, 40, L"Select a mesh to hide its vertices."},
    };
    for (const Case& c : cases) {
        FillCube(mesh_.Get());
        SetFlags(false, {{5, kHidden}});
        handler_->Clear();
        host_->helpTexts.clear();
        if (!c.mesh)
            host_->character = nullptr;
        picking_->click = c.click;
        picking_->boxed = c.boxed;
        Gesture(vertexTool_.Get(), 4, 4, c.x1, 4);
        EXPECT_EQ(UndoSteps(), 0) << c.what;
        EXPECT_EQ(host_->openGroups, 0) << c.what;
        EXPECT_EQ(host_->helpTexts.empty() ? std::wstring() : host_->helpTexts.back().first, c.help) << c.what;
        // Put back for the next case and for TearDown.
        host_->character = character_;
    }
}

TEST_F(HideTools, TheToolsNameThemselvesAndTheirKeys)
{
    struct Case {
        IVisualPlugin* tool;
        const wchar_t* name;
        const wchar_t* desc;
        char key;
    };
    const Case cases[] = {
        {vertexTool_.Get(), L"Hide Vertex", L"Click vertices in the character viewer to hide them.", 'c'},
        {faceTool_.Get(), L"Hide Face", L"Click faces in the character viewer to hide them.", 'd'},
    };
    for (const Case& c : cases) {
        // The getters hand over a string that the caller owns, so it is freed before text is used
        // again.
        BSTR text = nullptr;
        ASSERT_EQ(c.tool->get_Name(&text), S_OK);
        EXPECT_STREQ(text, c.name);
        SysFreeString(text);
        ASSERT_EQ(c.tool->get_Desc(&text), S_OK);
        EXPECT_STREQ(text, c.desc);
        SysFreeString(text);
        ASSERT_EQ(c.tool->get_Category(&text), S_OK);
        EXPECT_STREQ(text, L"Hide");
        SysFreeString(text);
        ULONG key = 0;
        EXPECT_EQ(c.tool->get_Key(&key), S_OK);
        // VkKeyScanA returns the key code in the low byte and the shift state in the high one; the
        // mask keeps the key alone.
        EXPECT_EQ(key, ULONG(VkKeyScanA(c.key) & 0xFF)) << c.name;
        ComPtr<IVisualPlugin2> overlay;
        EXPECT_EQ(c.tool->QueryInterface(IID_PPV_ARGS(overlay.put())), E_NOINTERFACE) << c.name;
    }
}

} // namespace
} // namespace kinovane::testing
