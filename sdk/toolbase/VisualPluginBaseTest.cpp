/*
 * Runs a small tool through drags on a cube and checks the mesh, its lock, the undo steps and the
 * calls that reach the view. CNudgeTool changes one vertex on release and records what its hooks
 * are told, while CScaledView gives fixed answers and records the questions. The ToolBase fixture
 * joins both to the command host before a test and parts them afterwards, and DragAcross plays one
 * whole drag. The last test needs no drag: it checks GetSelectionCenter on the same cube.
 */
#include <gtest/gtest.h>

#include "CommandHost.h"
#include "ModelTree.h"
#include "ToolHelpers.h"
#include "VisualPluginBase.h"
#include "mesh/MeshLock.h"

#include <functional>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// A tool that moves vertex 0 along x by `nudge` when its drag ends, and
// counts what the base tells it.
class CNudgeTool final : public CVisualPluginBase {
public:
    const wchar_t* GetCaption() noexcept override { return L"Nudge"; }
    HRESULT Drag(SHORT, SHORT, ULONG flags) noexcept override
    {
        ++drags;
        lockedDuringDrag = vertices_ != nullptr;
        // The flags are 0 on moves and set on release, so the nudge is applied once per drag
        // although Drag runs three times.
        if (flags && vertices_ && numVertices_ > 0)
            vertices_[0].x += nudge;
        return S_OK;
    }
    void NotifyMeshChanged(IMesh* mesh, ULONG flags) noexcept override
    {
        notified.push_back(flags);
        // The base still does its work, so the redraws can be counted as well.
        CVisualPluginBase::NotifyMeshChanged(mesh, flags);
    }
    float GetPerspectiveDragScale(const tagMatrix* m) noexcept override
    {
        // Zero stands for no factor of its own and falls back to the base's 4.
        return perspectiveScale ? perspectiveScale : CVisualPluginBase::GetPerspectiveDragScale(m);
    }
    bool AnswersRender2d() noexcept override { return overlay; }
    void SetDragScale(float scale) noexcept { dragScale_ = scale; }
    tagVertex3d Total() const noexcept { return totalDelta_; }

    float nudge = 0;
    int drags = 0;
    bool lockedDuringDrag = false;
    float perspectiveScale = 0;
    bool overlay = false;
    std::vector<ULONG> notified;
};

// A view whose panes have a fixed view matrix and viewport scale; it counts
// what the base asks of it.
class CScaledView final : public CViewBaseOf<> {
public:
    STDMETHODIMP get_SnapToGrid(LONG* snap) noexcept override
    {
        *snap = 1;
        return S_OK;
    }
    STDMETHODIMP ScreenToWorld(SHORT, tagVertex2d* screen, LONG count, tagVertex3d* world) noexcept override
    {
        // World points simply repeat the pixels and ignore the matrix, so the matrix and the scale
        // matter only to ScreenDeltaToWorld.
        for (LONG i = 0; i < count; ++i)
            world[i] = {screen[i].x, screen[i].y, 0};
        return S_OK;
    }
    STDMETHODIMP SetPointMode(SHORT pane, SHORT mode) noexcept override
    {
        pointModes.emplace_back(pane, mode);
        return S_OK;
    }
    STDMETHODIMP GetViewMatrix(SHORT, SHORT, tagMatrix* m) noexcept override
    {
        *m = matrix;
        return S_OK;
    }
    STDMETHODIMP GetViewportScale(SHORT, SHORT, float* scale) noexcept override
    {
        ++scaleQuestions;
        *scale = viewportScale;
        return S_OK;
    }
    STDMETHODIMP Redraw(LONG) noexcept override
    {
        ++redraws;
        return S_OK;
    }

    // Row 0 is twice the x axis and row 1 three times the z axis. Without normalizing, a drag
    // would come out two or three times too long.
    tagMatrix matrix{{2, 0, 0, 0, 0, 0, 3, 0, 0, 1, 0, 0, 0, 0, 0, 1}}; // rows 0 and 1 not yet of unit length
    float viewportScale = 2;
    int scaleQuestions = 0;
    int redraws = 0;
    std::vector<std::pair<SHORT, SHORT>> pointModes;
};

class ToolBase : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        FillCube(mesh_.Get());
        // Emptied after the cube is filled, so that the undo counts start from zero.
        handler_->Clear();
        view_ = nullptr;
        scaled_.Attach(new CScaledView());
        host_->view = ComPtr<ICharacterView>(scaled_.Get());
        tool_.Attach(new CNudgeTool());
        // Startup comes last because it takes the host and the view that are set up above.
        ASSERT_EQ(tool_->Startup(host_.Get(), scaled_.Get()), S_OK);
    }
    void TearDown() override
    {
        // The tool is shut down while the view, the host and the mesh still exist, since ending a
        // drag uses them.
        if (tool_)
            tool_->Shutdown();
        tool_ = nullptr;
        host_->view = nullptr;
        scaled_ = nullptr;
        CommandFixture::TearDown();
    }

    // Pane 1 in view 4, from (10, 10) by way of (14, 10) to (18, 12): two moves and a release, so
    // Drag is called three times and the whole way is 8 by 2 pixels.
    void DragAcross()
    {
        EXPECT_EQ(tool_->SetStartPoint(0, 1, 4, 10, 10), S_OK);
        EXPECT_EQ(tool_->SetCurPoint(0, 1, 4, 14, 10), S_OK);
        EXPECT_EQ(tool_->SetCurPoint(0, 1, 4, 18, 12), S_OK);
        EXPECT_EQ(tool_->SetLastPoint(0, 1, 4), S_OK) << "the base never asks for another point";
    }

    bool MeshUnlocked()
    {
        LONG count = 0;
        // The count is set to the value it already has, so the probe leaves an unlocked mesh with
        // as many vertices as before.
        mesh_->GetVertexCount(&count);
        return mesh_->SetVertexCount(count) == S_OK; // refused while another lock is held
    }

    float VertexX(int index)
    {
        // The lock lasts until the return, after the value has been read, so nothing stays locked
        // for the next step.
        CMeshLock lock(mesh_.Get());
        return lock.vertices[index].x;
    }

    ComPtr<CScaledView> scaled_;
    ComPtr<CNudgeTool> tool_;
};

TEST_F(ToolBase, ADragEditsTheSelectedMeshInOneUndoStepOnlyWhenItChangesIt)
{
    struct Case {
        const char* what;
        float nudge;
        int undoSteps;
    };
    const Case cases[] = {
        {"a drag that moves a vertex", 0.5f, 1},
        {"a drag that changes nothing", 0, 0},
    };
    for (const Case& c : cases) {
        // Steps, redraws and notifications are emptied on each turn, so every case counts only its
        // own.
        handler_->Clear();
        scaled_->redraws = 0;
        tool_->notified.clear();
        const float before = VertexX(0);
        tool_->nudge = c.nudge;
        DragAcross();
        EXPECT_TRUE(tool_->lockedDuringDrag) << c.what << ": the hooks see the locked arrays";
        EXPECT_EQ(tool_->drags, 3) << c.what << ": two moves and the release";
        // Reset here so that the second case counts to 3 again.
        tool_->drags = 0;
        EXPECT_TRUE(MeshUnlocked()) << c.what;
        EXPECT_EQ(host_->openGroups, 0) << c.what;
        EXPECT_EQ(UndoSteps(), c.undoSteps) << c.what;
        // Read after the drag has closed, so this is what the mesh kept and not a value in a
        // locked array.
        EXPECT_FLOAT_EQ(VertexX(0), before + c.nudge) << c.what;
        if (c.undoSteps) {
            EXPECT_EQ(LastUndo(), L"Nudge") << c.what;
            EXPECT_EQ(tool_->notified, std::vector<ULONG>{MESH_NOTIFY | MESH_NORMALS | MESH_UPDATE}) << c.what;
            EXPECT_EQ(scaled_->redraws, 1) << c.what;
            // Undo also puts the cube back for the next case.
            ASSERT_EQ(handler_->Undo(1), S_OK) << c.what;
            EXPECT_FLOAT_EQ(VertexX(0), before) << c.what << ": undo puts the vertex back";
        } else {
            // The mesh still equals its clone, so the edit is cancelled and NotifyMeshChanged is
            // never called.
            EXPECT_TRUE(tool_->notified.empty()) << c.what << ": nothing changed, nothing told";
            EXPECT_EQ(scaled_->redraws, 0) << c.what;
        }
    }
    // The last call is for pane 1 with mode 0, sent by the release.
    EXPECT_EQ(scaled_->pointModes.back(), (std::pair<SHORT, SHORT>{1, 0})) << "the pane's rubber band ends";
}

TEST_F(ToolBase, ADragCutShortUnlocksTheMeshAndKeepsWhatItDid)
{
    struct Case {
        const char* what;
        std::function<void(CNudgeTool&)> cut;
    };
    const Case cases[] = {
        {"deselected", [](CNudgeTool& tool) { EXPECT_EQ(tool.SetActive(0), S_OK); }},
        {"shut down", [](CNudgeTool& tool) { EXPECT_EQ(tool.Shutdown(), S_OK); }},
    };
    for (const Case& c : cases) {
        handler_->Clear();
        // Started again on each turn, because a case may leave the tool shut down. A second start
        // without a shut-down in between is fine too.
        ASSERT_EQ(tool_->Startup(host_.Get(), scaled_.Get()), S_OK);
        tool_->nudge = 1;
        const float before = VertexX(1);
        ASSERT_EQ(tool_->SetStartPoint(0, 0, 4, 5, 5), S_OK);
        // A running drag is -1, not 1, so callers should test for non-zero.
        EXPECT_EQ(tool_->IsDragging(), -1) << c.what;
        EXPECT_FALSE(MeshUnlocked()) << c.what << ": the drag holds the mesh";
        EXPECT_EQ(host_->openGroups, 1) << c.what;
        tool_->SetActive(1); // being picked again changes nothing
        EXPECT_EQ(tool_->IsDragging(), -1) << c.what;
        // Either cut ends the drag without a last Drag call, so the nudge is never applied and the
        // mesh stays equal to its clone.
        c.cut(*tool_.Get());
        EXPECT_EQ(tool_->IsDragging(), 0) << c.what;
        EXPECT_TRUE(MeshUnlocked()) << c.what;
        EXPECT_EQ(host_->openGroups, 0) << c.what;
        // The cut also resets the point mode, here for pane 0 where the drag began.
        EXPECT_EQ(scaled_->pointModes.back(), (std::pair<SHORT, SHORT>{0, 0})) << c.what;
        EXPECT_EQ(UndoSteps(), 0) << c.what << ": nothing was moved yet";
        EXPECT_FLOAT_EQ(VertexX(1), before) << c.what;
    }
}

TEST_F(ToolBase, WithoutASelectedMeshADragOpensNoUndoGroup)
{
    // With no mesh to be had, OpenMeshEdit returns before it creates a transaction. The drag still
    // runs to its end, with null arrays that Drag has to check for.
    host_->character = nullptr; // no default mesh to fall back on
    tool_->nudge = 1;
    DragAcross();
    EXPECT_EQ(host_->openGroups, 0);
    EXPECT_EQ(UndoSteps(), 0);
    EXPECT_TRUE(tool_->notified.empty());
}

TEST_F(ToolBase, NotifyMeshChangedWithoutAMeshStillRedrawsTheView)
{
    tool_->NotifyMeshChanged(nullptr, MESH_UPDATE);
    EXPECT_EQ(scaled_->redraws, 1);
    // Without MESH_UPDATE nothing is redrawn, so the count stays at 1, and the steps that need a
    // mesh are skipped.
    tool_->NotifyMeshChanged(nullptr, MESH_NOTIFY | MESH_NORMALS);
    EXPECT_EQ(scaled_->redraws, 1);
}

TEST_F(ToolBase, ScreenDeltaToWorldRunsAgainstThePixelsAlongTheViewRows)
{
    struct Case {
        const char* what;
        SHORT view;
        float dragScale, perspectiveScale;
        tagVertex3d expected;
        int scaleQuestions;
    };
    // (4, -2) pixels; row 0 of the view is x, row 1 is z.
    const Case cases[] = {
        {"an orthographic pane divides by its scale", 4, 0, 0, {-2, 0, 1}, 1},
        {"the perspective pane by four times that", 6, 0, 0, {-0.5f, 0, 0.25f}, 1},
        {"a tool's own perspective factor", 6, 0, 1, {-2, 0, 1}, 1},
        {"a fixed drag scale asks no viewport", 4, 0.5f, 0, {-2, 0, 1}, 0},
    };
    // In the first case 4 pixels over a scale of 2 give -2 on x, and -2 pixels give +1 on z. In
    // perspective the scale is 2 * 4 = 8, hence -0.5 and 0.25. A factor of 1 gives the first
    // result again, and so does the fixed 0.5, which multiplies.
    for (const Case& c : cases) {
        scaled_->scaleQuestions = 0;
        tool_->SetDragScale(c.dragScale);
        tool_->perspectiveScale = c.perspectiveScale;
        const tagVertex3d d = tool_->ScreenDeltaToWorld(0, c.view, tagVertex2d{10, 10}, tagVertex2d{14, 8});
        EXPECT_FLOAT_EQ(d.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(d.y, c.expected.y) << c.what;
        EXPECT_FLOAT_EQ(d.z, c.expected.z) << c.what;
        EXPECT_EQ(scaled_->scaleQuestions, c.scaleQuestions) << c.what;
    }
    scaled_->viewportScale = 0;
    // The last case left a fixed scale of 0.5, which would bypass the viewport; 0 makes the tool
    // ask it again.
    tool_->SetDragScale(0);
    const tagVertex3d none = tool_->ScreenDeltaToWorld(0, 4, tagVertex2d{0, 0}, tagVertex2d{3, 3});
    EXPECT_TRUE(none.x == 0 && none.y == 0 && none.z == 0) << "a pane without a scale moves nothing";
}

TEST_F(ToolBase, TheDragMeasuresFromItsStartPoint)
{
    DragAcross();
    const tagVertex3d total = tool_->Total();
    // From x = 10 to 18 is 8 pixels, over the scale of 2 and reversed: -4. The last step alone
    // would give -2, so this tells the total from the step.
    EXPECT_FLOAT_EQ(total.x, -8 / 2.0f);
    EXPECT_FLOAT_EQ(total.z, -1);
    // The drag's first call sets mode 1, the line, on pane 1.
    EXPECT_EQ(scaled_->pointModes.front(), (std::pair<SHORT, SHORT>{1, 1}));
}

TEST_F(ToolBase, IdentityAndTreeItemAnswers)
{
    BSTR text = nullptr;
    ASSERT_EQ(tool_->get_Version(&text), S_OK);
    EXPECT_STREQ(text, L"1.0");
    // The caller owns the string it was given and must free it.
    SysFreeString(text);
    EXPECT_EQ(tool_->put_Key('C'), S_OK);
    ULONG key = 0;
    EXPECT_EQ(tool_->get_Key(&key), S_OK);
    EXPECT_EQ(key, ULONG('C'));

    ComPtr<ITreeItem> item;
    ASSERT_EQ(tool_->QueryInterface(IID_PPV_ARGS(item.put())), S_OK);
    LONG value = -1;
    EXPECT_EQ(item->IsVisible(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(item->CanRename(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(item->GetChildCount(kTreeItemChildObjects, &value), E_NOTIMPL);
    EXPECT_EQ(value, 0);

    ComPtr<IVisualPlugin> plugin;
    EXPECT_EQ(item->QueryInterface(IID_PPV_ARGS(plugin.put())), S_OK);
    ComPtr<IVisualPlugin2> overlay;
    // The tool's overlay switch is still off, so the query for the 2D interface is refused
    // although the class implements it.
    EXPECT_EQ(tool_->QueryInterface(IID_PPV_ARGS(overlay.put())), E_NOINTERFACE);
    EXPECT_FALSE(overlay);
    tool_->overlay = true;
    ASSERT_EQ(tool_->QueryInterface(IID_PPV_ARGS(overlay.put())), S_OK);
    // IVisualPlugin is answered through IVisualPlugin2, so both queries lead to the same pointer.
    EXPECT_EQ(static_cast<IVisualPlugin*>(overlay.Get()), plugin.Get()) << "one table for both";
}

TEST_F(ToolBase, TheSelectionCentreIsTheOriginTheMeanOfTheSelectionOrTheGivenPoint)
{
    {
        CMeshLock lock(mesh_.Get());
        // Bit 1 of the flags marks a selected vertex. It is cleared everywhere first, so that
        // exactly vertices 0 and 1 are selected.
        for (LONG i = 0; i < lock.vertexCount; ++i)
            lock.vertices[i].flags &= ~USHORT(1);
        lock.vertices[0].flags |= 1;
        lock.vertices[1].flags |= 1;
    }
    tagVertex3d expected{0, 0, 0};
    tagVertex3d all{0, 0, 0};
    LONG count = 0;
    {
        CMeshLock lock(mesh_.Get());
        count = lock.vertexCount;
        for (int i = 0; i < 2; ++i) {
            // Each of the two vertices adds half of its position, which sums to their mean.
            expected.x += lock.vertices[i].x / 2, expected.y += lock.vertices[i].y / 2;
            expected.z += lock.vertices[i].z / 2;
        }
        // The same over every vertex, selected or not, for the case that asks for all.
        for (LONG i = 0; i < count; ++i)
            all.x += lock.vertices[i].x / count, all.y += lock.vertices[i].y / count,
                all.z += lock.vertices[i].z / count;
    }
    const tagVertex3d user{7, 8, 9};
    struct Case {
        const char* what;
        SHORT origin;
        bool all;
        tagVertex3d expected;
    };
    // Origin 0 gives the zero point, 1 the mean and 2 the given point; the flag for all widens the
    // mean from the selection to the whole mesh.
    const Case cases[] = {
        {"origin", 0, false, {0, 0, 0}},
        {"centre of the selection", 1, false, expected},
        {"centre of every vertex", 1, true, all},
        {"user point", 2, false, user},
    };
    for (const Case& c : cases) {
        const tagVertex3d got = GetSelectionCenter(mesh_.Get(), c.origin, user, c.all);
        // A small tolerance, because summing in a different order can change the last digits.
        EXPECT_NEAR(got.x, c.expected.x, 1e-5) << c.what;
        EXPECT_NEAR(got.y, c.expected.y, 1e-5) << c.what;
        EXPECT_NEAR(got.z, c.expected.z, 1e-5) << c.what;
    }
    // Refused if GetSelectionCenter had left the mesh locked.
    EXPECT_TRUE(MeshUnlocked());
}

} // namespace
} // namespace kinovane::testing
