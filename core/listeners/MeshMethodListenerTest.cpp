/*
 * Tests the mesh listener base through a small service that records what reaches it. Each test
 * starts with a fresh service, a listening host and a mesh of one triangle. The tests follow the
 * listener's life: registering and stopping, filtering events, choosing a pivot, applying a matrix
 * with undo and redo, and refusing bad targets.
 */
#include "MeshMethodListener.h"

#include "ListeningHost.h"
#include "ModelTree.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// A mirror-like service as the tools declare one.
class CTestMeshService final : public CMeshMethodListener {
public:
    const char* MethodName() override { return "mirrorMesh"; }
    LPCWSTR UndoDescription(LONG bAll) override { return bAll ? L"Mirror Mesh" : L"Mirror Mesh Selection"; }
    // Keeps the arguments so that a test can tell whether the follow-up ran, how often and with
    // what.
    HRESULT AfterApply(IUserObject* target, tagMatrix* matrix, LONG bAll) override
    {
        afterApply.push_back({target, matrix, bAll});
        return S_OK;
    }
    ULONG MeshUndoFlags() override { return 7; }
    USHORT FaceUndoFlags() override { return 940; }
    USHORT VertexUndoFlags() override { return 1; }

    // The pointers are borrowed and serve only for identity checks against the test's own objects.
    struct Follow {
        IUserObject* target;
        tagMatrix* matrix;
        LONG bAll;
    };
    std::vector<Follow> afterApply;
    std::vector<std::wstring> calls;

protected:
    HRESULT OnMethodCall(tagVornEvent& event) override
    {
        // A null name is recorded as an empty string, since a std::wstring cannot be built from
        // null.
        calls.push_back(event.method.Name ? event.method.Name : L"");
        return S_OK;
    }
};

tagMatrix MirrorX()
{
    tagMatrix m{};
    // The diagonal of the flat 4x4 matrix, with x negated: (3, 2, 0) becomes (-3, 2, 0).
    m.m[0] = -1, m.m[5] = 1, m.m[10] = 1, m.m[15] = 1;
    return m;
}

class MeshMethodListenerTest : public ModelTree {
protected:
    void SetUp() override
    {
        ModelTree::SetUp();
        // Attach takes over the first reference, which belongs to the creator, without adding
        // another.
        service_.Attach(new CTestMeshService());
        editChar_.Attach(new CListeningHost());
        // The coordinates give whole means, so the pivot test can compare exactly: x (1 + 3 + 5) /
        // 3 = 3, y (0 + 2 + 4) / 3 = 2, z (0 + 0 + 6) / 3 = 2.
        Fill(mesh_.Get(), {Vertex(1, 0, 0), Vertex(3, 2, 0), Vertex(5, 4, 6)}, {Face(0, 1, 2)});
    }
    void TearDown() override
    {
        service_ = nullptr;
        editChar_ = nullptr;
        ModelTree::TearDown();
    }
    void Select(LONG vertex)
    {
        CMeshLock lock(mesh_.Get());
        // Adds the selection bit and leaves the vertex's other flags as they are.
        lock.vertices[vertex].flags |= kElementSelected;
    }

    ComPtr<CTestMeshService> service_;
    ComPtr<CListeningHost> editChar_;
};

TEST_F(MeshMethodListenerTest, ConnectRegistersForItsMethodOfTheGlobalFolder)
{
    EXPECT_EQ(service_->Disconnect(), S_FALSE) << "no host yet";
    ASSERT_EQ(service_->Connect(editChar_.Get()), S_OK);
    ASSERT_EQ(editChar_->calls.size(), 1u);
    const ListenCall& call = editChar_->calls[0];
    EXPECT_EQ(call.source, esUserInterface);
    EXPECT_EQ(call.listener, static_cast<IKinovaneEvents*>(service_.Get()));
    EXPECT_EQ(call.events, ULONG(eventMethodCall));
    EXPECT_EQ(call.filter, ULONG(SOURCE_PHASE));
    EXPECT_EQ(call.type, ltClass);
    EXPECT_EQ(call.sourcePath, L"class:globalfolder");
    EXPECT_EQ(call.filterPath, L"class:globalfolder/mirrorMesh");
    EXPECT_EQ(service_->Cookie(), call.cookie);

    EXPECT_EQ(service_->Disconnect(), S_OK);
    EXPECT_EQ(editChar_->stopped, std::vector<ULONG>{call.cookie});
    EXPECT_EQ(service_->Cookie(), call.cookie) << "kept for the owner";
    EXPECT_EQ(service_->Disconnect(), E_INVALIDARG) << "the host's answer for a stopped cookie";

    // From here the host refuses, and Connect must hand back that very code. The null host after
    // it is turned away before the host is asked at all.
    editChar_->listenResult = E_ACCESSDENIED;
    EXPECT_EQ(service_->Connect(editChar_.Get()), E_ACCESSDENIED);
    EXPECT_EQ(service_->Connect(nullptr), E_POINTER);
}

TEST_F(MeshMethodListenerTest, OnlyMethodCallsReachTheService)
{
    ASSERT_EQ(service_->Connect(editChar_.Get()), S_OK);
    const ULONG cookie = service_->Cookie();
    // The count is a running total, not a count per row: the two other event types leave it at 1
    // and the last method call raises it to 2.
    const struct {
        tagVornEventType type;
        size_t calls;
    } rows[] = {{eventMethodCall, 1}, {eventCustom, 1}, {eventProperty, 1}, {eventMethodCall, 2}};
    for (const auto& row : rows) {
        tagVornEvent event{};
        event.size = sizeof(event);
        event.type = row.type;
        event.method.Name = L"mirrorMesh";
        // S_OK is expected for the ignored types too, because onEvent answers S_OK for events it
        // does not handle.
        EXPECT_EQ(editChar_->Deliver(cookie, event), S_OK);
        EXPECT_EQ(service_->calls.size(), row.calls) << "after event type " << row.type;
    }
    EXPECT_EQ(service_->calls.back(), L"mirrorMesh");
    EXPECT_EQ(service_->onEvent(nullptr), E_POINTER);
    EXPECT_EQ(service_->Disconnect(), S_OK);
}

TEST_F(MeshMethodListenerTest, PivotByMode)
{
    // Vertices 0 and 2, (1, 0, 0) and (5, 4, 6), have the mean (3, 2, 3). It differs from the mean
    // of all three only in z, so z shows whether bAll was respected.
    Select(0);
    Select(2);
    const ComPtr<IUserObject> mesh = MeshObject(mesh_.Get());
    const struct {
        IUserObject* target;
        LONG mode;
        LONG bAll;
        tagVertex3d expected;
    } rows[] = {
        {mesh.Get(), 0, TRUE, {0, 0, 0}},         // the origin whatever the target
        {mesh.Get(), 1, TRUE, {3, 2, 2}},         // the mean of every vertex
        {mesh.Get(), 1, FALSE, {3, 2, 3}},        // the mean of the selected ones
        {mesh.Get(), 2, TRUE, {7, 8, 9}},         // the given point
        {mesh.Get(), -5, FALSE, {7, 8, 9}},       // any other mode too
        {modelObject_.Get(), 1, TRUE, {0, 0, 0}}, // not a mesh: no centre
        {modelObject_.Get(), 2, TRUE, {7, 8, 9}}, {nullptr, 1, TRUE, {0, 0, 0}},
    };
    for (const auto& row : rows) {
        // Starts away from every expected value, so a pivot that is never written fails, even
        // where the origin is expected.
        tagVertex3d out{-1, -1, -1};
        EXPECT_EQ(service_->GetPivot(row.target, row.mode, 7, 8, 9, row.bAll, &out), S_OK);
        EXPECT_EQ(out.x, row.expected.x) << "mode " << row.mode << " bAll " << row.bAll;
        EXPECT_EQ(out.y, row.expected.y) << "mode " << row.mode << " bAll " << row.bAll;
        EXPECT_EQ(out.z, row.expected.z) << "mode " << row.mode << " bAll " << row.bAll;
    }

    // Nonzero at first, to show that GetCentre writes the origin even when it fails.
    tagVertex3d centre{-1, -1, -1};
    EXPECT_EQ(service_->GetCentre(modelObject_.Get(), TRUE, &centre), E_FAIL);
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(service_->GetCentre(mesh.Get(), TRUE, nullptr), E_POINTER);
}

TEST_F(MeshMethodListenerTest, ApplyTransformsInsideOneUndoUnitThenFollowsUp)
{
    StartUndo();
    Select(1);
    // Taken after the selection, so that the comparison after Undo starts from the same vertex
    // flags.
    const MeshRecords before = RecordsOf(mesh_.Get());
    const ComPtr<IUserObject> mesh = MeshObject(mesh_.Get());
    tagMatrix mirror = MirrorX();

    ASSERT_EQ(service_->Apply(mesh.Get(), &mirror, FALSE), S_OK);
    MeshRecords after = RecordsOf(mesh_.Get());
    // Vertex 1 alone is selected, so only its x changes, from 3 to -3.
    const float xs[] = {1, -3, 5};
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(after.vertices[v].x, xs[v]) << "vertex " << v << ": only the selected one moves";
    ASSERT_EQ(service_->afterApply.size(), 1u);
    EXPECT_EQ(service_->afterApply[0].target, mesh.Get());
    // The address is compared, which shows that the follow-up receives the caller's own matrix and
    // not a copy.
    EXPECT_EQ(service_->afterApply[0].matrix, &mirror);
    EXPECT_EQ(service_->afterApply[0].bAll, FALSE);
    EXPECT_EQ(LastUndo(), L"Mirror Mesh Selection");

    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == after);

    // Starts from the redone state 1, -3, 5, so negating every x gives -1, 3, -5.
    ASSERT_EQ(service_->Apply(mesh.Get(), &mirror, TRUE), S_OK);
    after = RecordsOf(mesh_.Get());
    const float all[] = {-1, 3, -5};
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(after.vertices[v].x, all[v]) << "vertex " << v;
    EXPECT_EQ(LastUndo(), L"Mirror Mesh");
    // Takes back both applies, the one on the selection and the one on the whole mesh.
    ASSERT_EQ(handler_->Undo(2), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << "each apply is one undo step";
}

TEST_F(MeshMethodListenerTest, ApplyRefusesWhatIsNotAMeshBeforeAnyUndoUnit)
{
    StartUndo();
    const MeshRecords before = RecordsOf(mesh_.Get());
    tagMatrix mirror = MirrorX();
    EXPECT_EQ(service_->Apply(modelObject_.Get(), &mirror, TRUE), E_FAIL);
    EXPECT_EQ(service_->Apply(nullptr, &mirror, TRUE), E_FAIL);
    // The temporary pointer from MeshObject lives until the end of the full expression, so the raw
    // pointer stays valid during the call. The target is a mesh here, which lets the check reach
    // the null matrix.
    EXPECT_EQ(service_->Apply(MeshObject(mesh_.Get()).Get(), nullptr, TRUE), E_POINTER);
    EXPECT_TRUE(service_->afterApply.empty());
    // Apply makes the undo unit only after its target and matrix checks, so a refusal must leave
    // no undo text.
    EXPECT_EQ(LastUndo(), L"") << "nothing was recorded";
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before);
}

} // namespace
} // namespace kinovane::testing
