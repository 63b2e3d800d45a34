/*
 * Drives mesh edit commands on a small cube and checks what they leave behind: mesh records, undo
 * step names, report text, message boxes and vertex animation keys. A typical case fills the mesh,
 * marks elements as selected, clears the undo history, runs one command id through RunMeshCommand
 * and then undoes the step to compare with a snapshot taken beforehand. Dialogs and tools are
 * replaced by callbacks in hooks_, so a test decides the user's answer, while host_ collects what
 * the commands send out. The order matters: selection and snapshot come before the command, and
 * the history is cleared after the setup so that LastUndo speaks only of the command.
 */
#include <gtest/gtest.h>

#include "CommandHost.h"
#include "CommandIds.h"
#include "MeshAnimation.h"
#include "MeshCommands.h"
#include "mesh/MeshLock.h"
#include "meshkeys/MeshKey.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using commands::DeleteInView;
using commands::RunMeshCommand;

// Sets the selected flag on top of the flags already there, so earlier selections stay and an
// empty list changes nothing. The indices are used directly and must be smaller than the vertex
// count.
void SelectVertices(IMesh* mesh, std::vector<int> vertices)
{
    CMeshLock lock(mesh);
    for (int v : vertices)
        lock.vertices[v].flags |= kElementSelected;
}

// Works like SelectVertices, but on face flags. Callers that select both kinds can do so in either
// order, since each touches its own array.
void SelectFaces(IMesh* mesh, std::vector<int> faces)
{
    CMeshLock lock(mesh);
    for (int f : faces)
        lock.faces[f].flags |= kElementSelected;
}

// Reads the count from the mesh at the time of the call, so it can be compared before and after an
// edit. The result code is not checked; the count starts at 0 for a call that writes nothing.
LONG VertexCount(IMesh* mesh)
{
    LONG count = 0;
    mesh->GetVertexCount(&count);
    return count;
}

LONG FaceCount(IMesh* mesh)
{
    LONG count = 0;
    mesh->GetFaceCount(&count);
    return count;
}

// Gives each test a filled cube, an empty undo history and a message box that answers by itself.
// Tests that need another starting shape refill the mesh and clear the history again.
class MeshEdits : public CommandFixture {
protected:
    void SetUp() override
    {
        // The base setup has to come first, because the following lines already use mesh_, hooks_
        // and handler_.
        CommandFixture::SetUp();
        FillCube(mesh_.Get());
        // Stores caption and text as one string, such as "Turn Edge: The selected faces do not
        // share an edge.", so one comparison covers both. It returns IDOK at once, which lets the
        // command finish without a user.
        hooks_.messageBox = [this](const wchar_t* text, const wchar_t* caption, UINT type) {
            messages_.push_back(std::wstring(caption) + L": " + text);
            EXPECT_EQ(type, UINT(MB_OK));
            return IDOK;
        };
        handler_->Clear();
    }

    // The cube with vertex 8 on top of vertex 0 (face 0 moved onto it), an
    // unused vertex 9, and a copy of face 1 at the end.
    void FillWeldable()
    {
        // Starts from whatever the mesh holds, so call it on a fresh cube: the copy of vertex 0
        // lands at index 8 only when there are eight vertices before it.
        MeshRecords records = RecordsOf(mesh_.Get());
        records.vertices.push_back(records.vertices[0]);
        records.vertices.push_back(Vertex(5, 5, 5));
        // Without this corner vertex 8 would belong to no face and count as a second orphan. With
        // it, vertex 9 is the only one, which is why the orphan case expects exactly 1 removed.
        records.faces[0].index[0] = 8;
        records.faces.push_back(records.faces[1]);
        Fill(mesh_.Get(), records.vertices, records.faces);
        handler_->Clear();
    }

    // Creates a bone below the given parent, or directly in the skeleton when parent is null.
    // Failures are reported as test failures but do not stop the function, so the returned pointer
    // may be empty after one.
    ComPtr<IBone> MakeBone(IBone* parent, const wchar_t* name, BYTE id, bool selected)
    {
        Bstr text(name);
        CMat4 local;
        local.m[12] = float(id);
        ComPtr<IBone> bone;
        EXPECT_EQ(parent ? parent->CreateBone(text.b, id, &local, bone.put())
                         : skeleton_->CreateBone(text.b, id, &local, bone.put()),
                  S_OK);
        // The selection is not set on the bone itself but on its matrix child, through the
        // "Selected" property with a VT_BOOL value.
        if (selected) {
            ComPtr<IUserObject> object, matrix;
            EXPECT_EQ(bone.As(&object), S_OK);
            EXPECT_EQ(object->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put()), S_OK);
            VARIANT value;
            V_VT(&value) = VT_BOOL, V_BOOL(&value) = VARIANT_TRUE;
            EXPECT_EQ(matrix->SetValueByName(L"Selected", &value), S_OK);
        }
        return bone;
    }

    LONG BoneCount()
    {
        LONG count = 0;
        skeleton_->get_BoneTotal(&count);
        return count;
    }

    // Keeps growing while a test runs. A test that looks at the first entry must clear it before
    // each command.
    std::vector<std::wstring> messages_;
};

TEST_F(MeshEdits, RemovalsReportTheirCountsAndStepOnlyWhenSomethingWent)
{
    // An empty name means that no undo step may appear, and the report is compared with the entire
    // output. The two titles can differ: welding a selection records "Vertex Weld" but reports
    // "Weld Selection".
    struct Case {
        UINT id;
        bool weldable;
        std::vector<int> selected;
        const wchar_t* name;
        const wchar_t* report;
    };
    // The weldable mesh has 10 vertices and 13 faces. Face 12 repeats face 1, so one duplicate
    // goes; vertices 0 and 8 lie at the same point, so a weld removes one, while vertex 9 at (5,
    // 5, 5) has no neighbour within the distance and stays.
    const Case cases[] = {
        {commandids::kFaceRemoveDuplicates, false, {}, L"", L"Remove Duplicate Faces: Removed 0 Faces\r\n"},
        {commandids::kFaceRemoveDuplicates,
         true,
         {},
         L"Remove Duplicate Faces",
         L"Remove Duplicate Faces: Removed 1 Faces\r\n"},
        {commandids::kVertexRemoveVisibleOrphans, false, {}, L"", L"Remove Orphan Vertices: Removed 0 Vertices\r\n"},
        {commandids::kVertexRemoveAllOrphans,
         true,
         {},
         L"Remove All Orphan Vertices",
         L"Remove All Orphan Vertices: Removed 1 Vertices\r\n"},
        {commandids::kVertexWeldSelection, true, {0, 8}, L"Vertex Weld", L"Weld Selection: Removed 1 Vertices\r\n"},
        {commandids::kVertexWeldSelection, true, {}, L"", L""}, // no selected vertex: no dialog, no report
        {commandids::kVertexWeldAll, true, {}, L"Vertex Weld All", L"Weld All: Removed 1 Vertices\r\n"},
    };
    int dialogs = 0;
    // Accepts the dialog with a distance of 0.001 and counts the calls. Of the seven cases only
    // two may get here: the selection weld with {0, 8} and the weld of all vertices.
    hooks_.askWeldDistance = [&](float& epsilon) {
        ++dialogs;
        epsilon = 0.001f;
        return true;
    };
    for (const Case& c : cases) {
        FillCube(mesh_.Get());
        if (c.weldable)
            FillWeldable();
        SelectVertices(mesh_.Get(), c.selected);
        // Taken after the selection is made, so it is the mesh exactly as the command meets it,
        // and undo has to return to that state.
        const MeshRecords before = RecordsOf(mesh_.Get());
        handler_->Clear();
        host_->output.clear();
        const std::string what = std::to_string(c.id) + (c.weldable ? " weldable" : "");
        // True means that the id was handled, not that something changed. Cases that remove
        // nothing expect true as well.
        EXPECT_TRUE(RunMeshCommand(c.id, Context())) << what;
        EXPECT_EQ(host_->output, c.report) << what;
        EXPECT_EQ(LastUndo(), c.name) << what;
        // Cases with an empty name recorded nothing, so there is no step to take back.
        if (*c.name) {
            ASSERT_EQ(handler_->Undo(1), S_OK) << what;
            EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << what << ": undo gives the mesh back";
        }
    }
    EXPECT_EQ(dialogs, 2) << "the weld dialog opens only when the command can run";

    // A cancelled dialog: no step, no report.
    FillWeldable();
    host_->output.clear();
    // Returning false stands for the user cancelling. The command still counts as handled, but
    // must leave output and history empty.
    hooks_.askWeldDistance = [](float&) { return false; };
    EXPECT_TRUE(RunMeshCommand(commandids::kVertexWeldAll, Context()));
    EXPECT_EQ(host_->output, L"");
    EXPECT_EQ(LastUndo(), L"");
}

TEST_F(MeshEdits, TurnAndSplitEdgeNeedTheirSelectionAndSayWhenItDoesNotFit)
{
    // Separates a selection of the wrong size from one that does not fit. One or three faces make
    // Turn Edge do nothing silently, whereas two faces without a common edge bring up the message.
    struct Case {
        UINT id;
        std::vector<int> vertices, faces;
        const wchar_t* name;
        const wchar_t* message; // empty: none
    };
    // Faces 0 and 1 share the diagonal 0-3 of the bottom quad; faces 0 and 2 share nothing but vertex 0.
    const Case cases[] = {
        {commandids::kFaceTurnEdge, {}, {0}, L"", L""},
        {commandids::kFaceTurnEdge, {}, {0, 1, 2}, L"", L""},
        {commandids::kFaceTurnEdge, {}, {0, 2}, L"", L"Turn Edge: The selected faces do not share an edge."},
        {commandids::kFaceTurnEdge, {}, {0, 1}, L"Turn Edge", L""},
        {commandids::kVertexSplitEdge, {}, {}, L"", L""},
        {commandids::kVertexSplitEdge, {0, 1, 2}, {}, L"", L"Split Edge: The selected vertices do not form an edge."},
        {commandids::kVertexSplitEdge, {0, 3}, {}, L"Split Edge", L""},
    };
    for (const Case& c : cases) {
        FillCube(mesh_.Get());
        SelectVertices(mesh_.Get(), c.vertices);
        SelectFaces(mesh_.Get(), c.faces);
        handler_->Clear();
        // Emptied for each case, because the check below reads the first entry and would otherwise
        // see the message of an earlier case.
        messages_.clear();
        const std::string what = std::to_string(c.id) + " with " + std::to_string(c.vertices.size() + c.faces.size());
        EXPECT_TRUE(RunMeshCommand(c.id, Context())) << what;
        EXPECT_EQ(LastUndo(), c.name) << what;
        // The conditional yields a std::wstring in both branches, so the characters are compared
        // and not the pointers.
        EXPECT_EQ(messages_.empty() ? L"" : messages_[0], c.message) << what;
    }
}

TEST_F(MeshEdits, EditsWithoutAGroupRecordOneUnitOfTheirOwn)
{
    struct Case {
        UINT id;
        const wchar_t* name;
        LONG faces;
    };
    // The cube has 12 faces and one is selected. Splitting it in three gives 12 - 1 + 3 = 14,
    // splitting it in four gives 12 - 1 + 4 = 15, and reversing keeps 12.
    const Case cases[] = {
        {commandids::kFaceSubdivide3, L"Subdivide 3", 14},
        {commandids::kFaceSubdivide4, L"Subdivide 4", 15},
        {commandids::kFaceReverseOrder, L"Reverse Faces", 12},
    };
    for (const Case& c : cases) {
        FillCube(mesh_.Get());
        SelectFaces(mesh_.Get(), {4});
        const MeshRecords before = RecordsOf(mesh_.Get());
        handler_->Clear();
        EXPECT_TRUE(RunMeshCommand(c.id, Context()));
        EXPECT_EQ(LastUndo(), c.name);
        EXPECT_EQ(FaceCount(mesh_.Get()), c.faces) << c.name;
        EXPECT_EQ(host_->meshUpdates.back(), 7u) << c.name;
        ASSERT_EQ(handler_->Undo(1), S_OK);
        const MeshRecords undone = RecordsOf(mesh_.Get());
        // Has to stop the test on a mismatch, since the loops below index the undone faces by the
        // old count.
        ASSERT_EQ(undone.faces.size(), before.faces.size()) << c.name;
        // Reversing records the corners, not the derived face normal.
        for (size_t f = 0; f < before.faces.size(); ++f)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(undone.faces[f].index[k], before.faces[f].index[k]) << c.name << " face " << f;
    }
    // Without a selected face they do nothing.
    FillCube(mesh_.Get());
    handler_->Clear();
    EXPECT_TRUE(RunMeshCommand(commandids::kFaceSubdivide3, Context()));
    EXPECT_EQ(LastUndo(), L"");
}

TEST_F(MeshEdits, DeletingVerticesGivesBackTheVertexAnimationsOnUndo)
{
    Bstr walkName(L"Walk");
    ComPtr<IAnimation> walk;
    ASSERT_EQ(character_->CreateAnimation(walkName.b, walk.put()), S_OK);
    ComPtr<IMeshAnimation> animated;
    ASSERT_EQ(mesh_.As(&animated), S_OK);
    ComPtr<IMeshKeyList> keys;
    ASSERT_EQ(animated->CreateMeshKeyList(walk.Get(), keys.put()), S_OK);
    // Gives each key vertex its own y, twice its index, so a value put back in the wrong slot
    // shows. Vertex 6 must return with y = 12; a neighbour that slipped into its place would bring
    // 10 or 14.
    std::vector<tagVertex3d> pose(8);
    for (int i = 0; i < 8; ++i)
        pose[i] = {float(i), 2.0f * float(i), 0.5f};
    ComPtr<IMeshKey> key;
    ASSERT_EQ(keys->CreateFrame(3, pose.data(), 8, key.put()), S_OK);
    // Neither vertex is the last one, so the deletion has to close gaps inside the array and not
    // just shorten it. Eight minus two leaves the 6 expected for both the mesh and the keys.
    SelectVertices(mesh_.Get(), {1, 6});
    const MeshRecords before = RecordsOf(mesh_.Get());
    // Captures the whole object tree below top_ as text, so the undo check also covers objects
    // other than the mesh records.
    const std::vector<std::string> tree = Dump(top_.Get(), true);
    handler_->Clear();

    EXPECT_TRUE(RunMeshCommand(commandids::kEditDeleteMeshVerts, Context()));
    EXPECT_EQ(LastUndo(), L"Delete Selected Vertices");
    EXPECT_EQ(VertexCount(mesh_.Get()), 6);
    LONG keyed = 0;
    keys->GetNumVertices(&keyed);
    EXPECT_EQ(keyed, 6) << "the keys follow the mesh";

    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before);
    // Reads frame 3 through the key list again, all eight vertices from offset 0, after the undo
    // has brought the count back to 8.
    std::vector<tagVertex3d> back(8);
    ASSERT_EQ(keys->GetVertexRange(3, back.data(), 0, 8), S_OK);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(back[i].y, pose[i].y) << "key vertex " << i;
    const std::vector<std::string> undone = Dump(top_.Get(), true);
    EXPECT_TRUE(undone == tree) << DumpDifference(tree, undone);
}

// Every key of the lists, as it holds them: frame, flags, vertices and
// normals, bit for bit, read without fitting anything.
std::vector<BYTE> KeyBits(const std::vector<ComPtr<IMeshKeyList>>& lists)
{
    // Everything goes into one byte string in list and frame order, so two states of the keys can
    // be compared with a single ==.
    std::vector<BYTE> bits;
    auto put = [&bits](const void* data, size_t size) {
        const auto* bytes = static_cast<const BYTE*>(data);
        bits.insert(bits.end(), bytes, bytes + size);
    };
    for (const ComPtr<IMeshKeyList>& list : lists) {
        LONG frame = -1;
        // A negative frame ends the walk. Starting at -1 means that a list without keys adds
        // nothing, even if GetFirstFrame leaves the variable untouched.
        for (list->GetFirstFrame(&frame); frame >= 0; list->GetNextFrame(frame, &frame)) {
            ComPtr<IMeshKey> key;
            EXPECT_EQ(list->GetKeyValue(frame, key.put()), S_OK);
            // The interface does not offer State(), so the key is cast to its concrete class. A
            // failed cast is reported and the key skipped rather than dereferenced.
            auto* record = dynamic_cast<CMeshKey*>(key.Get());
            EXPECT_TRUE(record);
            if (!record)
                continue;
            const MeshKeyState state = record->State();
            const size_t vertices = state.vertices.size(), normals = state.normals.size();
            // The two counts go in ahead of the arrays. Without them, a vertex too many and a
            // normal too few could give the same bytes as the correct split.
            for (const auto& [data, size] : {std::pair<const void*, size_t>{&frame, 4},
                                             {&state.flags, 4},
                                             {&vertices, sizeof vertices},
                                             {&normals, sizeof normals}})
                put(data, size);
            put(state.vertices.data(), vertices * sizeof(tagVertex3d));
            put(state.normals.data(), normals * sizeof(tagVertex3d));
        }
    }
    return bits;
}

// Each edit of the mesh, on a mesh with two vertex animations, fits the keys
// at once (vertex count and normals of the edited mesh), and its undo and
// redo give back exactly the keys it found and the keys it left; reading the
// keys afterwards changes none of them.
TEST_F(MeshEdits, EveryEditItsUndoAndItsRedoLeaveTheKeysExactlyAsTheEditDid)
{
    host_->updatesMeshes = true;
    // Answers the weld cases in the table with a distance of 0.01, wide enough for vertices 0 and
    // 8, which coincide.
    hooks_.askWeldDistance = [](float& epsilon) {
        epsilon = 0.01f;
        return true;
    };
    // Types a name and leaves the chosen object alone, so an assign command has to work from the
    // name.
    hooks_.chooseObject = [](DWORD, ComPtr<IUserObject>&, std::wstring& typed) {
        typed = L"Smooth";
        return true;
    };
    // Two lists on the same mesh make sure that an edit has to reach the keys of both animations,
    // not just one.
    std::vector<ComPtr<IMeshKeyList>> lists;
    for (const wchar_t* name : {L"Walk", L"Run"}) {
        Bstr text(name);
        ComPtr<IAnimation> animation;
        ASSERT_EQ(character_->CreateAnimation(text.b, animation.put()), S_OK);
        ComPtr<IMeshAnimation> animated;
        ASSERT_EQ(mesh_.As(&animated), S_OK);
        ComPtr<IMeshKeyList> list;
        ASSERT_EQ(animated->CreateMeshKeyList(animation.Get(), list.put()), S_OK);
        lists.push_back(list);
    }
    struct Case {
        UINT id;
        bool weldable; // FillWeldable, else the cube
        std::vector<int> vertices, faces;
    };
    // Every row must really change something, because the loop asserts that an undo step was
    // recorded. The selections are picked for that, such as faces 0 and 1 for Turn Edge, which
    // share an edge.
    const Case cases[] = {
        {33026, false, {1}, {4}},         // Delete Mesh Selection
        {492, false, {1, 6}, {}},         // Delete Selected Vertices
        {493, false, {}, {4, 5}},         // Delete Selected Faces
        {33018, true, {0, 8}, {}},        // Vertex Weld
        {33097, true, {}, {}},            // Vertex Weld All
        {33041, true, {}, {}},            // Remove Orphan Vertices
        {33048, true, {}, {}},            // Remove All Orphan Vertices
        {33091, true, {}, {}},            // Remove Duplicate Faces
        {125, false, {}, {4}},            // Subdivide 3
        {126, false, {}, {4}},            // Subdivide 4
        {230, false, {}, {4}},            // Reverse Faces
        {121, false, {0, 3}, {}},         // Split Edge
        {229, false, {}, {0, 1}},         // Turn Edge
        {122, false, {0, 3}, {}},         // Flatten X
        {228, false, {1, 3}, {}},         // Vertex Snap Together
        {585, false, {1, 3, 5, 7}, {10}}, // Mirror Mesh Select X-Axis
        {33025, false, {}, {4}},          // Duplicate Mesh Selection
        {33076, false, {}, {}},           // Update Vertex Normals
        {465, false, {}, {4, 5}},         // Assign To Smoothing Group
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.id);
        FillCube(mesh_.Get());
        if (c.weldable)
            FillWeldable();
        const LONG count = VertexCount(mesh_.Get());
        for (size_t l = 0; l < lists.size(); ++l) {
            ASSERT_EQ(lists[l]->RemoveAllFrames(), S_OK);
            // The first list gets keys at frames 2 and 5, the second at 3 and 5, so the lists
            // share one frame and differ in the other.
            for (LONG frame : {2L + LONG(l), 5L}) {
                // Spreads the vertices like cube corners, shifted by frame and list so that keys
                // differ. Vertex 5 in the second list at frame 3 gets (1 + 0.3, 0, 1 - 0.05) =
                // (1.3, 0, 0.95). On the weldable mesh vertex 8 has z = 2 where vertex 0 has z =
                // 0, so a weld joins vertices whose key positions are apart.
                std::vector<tagVertex3d> pose(static_cast<size_t>(count));
                for (LONG v = 0; v < count; ++v)
                    pose[size_t(v)] = {float(v % 2) + 0.1f * float(frame), float(v / 2 % 2),
                                       float(v / 4) - 0.05f * float(l)};
                ASSERT_EQ(lists[l]->CreateFrame(frame, pose.data(), count, nullptr), S_OK) << what;
            }
        }
        // One key with a flag of the key editors, one whose normals were read.
        ASSERT_EQ(lists[0]->SetKeyFlags(5, 0x10, 0x10), S_OK);
        LONG normalCount = 0;
        ComPtr<IMeshKey> read;
        ASSERT_EQ(lists[1]->GetKeyValue(3, read.put()), S_OK);
        ASSERT_EQ(read->GetNumNormals(&normalCount), S_OK);
        SelectVertices(mesh_.Get(), c.vertices);
        SelectFaces(mesh_.Get(), c.faces);
        handler_->Clear();
        // Must come after the flag change and the normals read above, as both can alter what a key
        // holds. This is the state that each undo has to restore.
        const std::vector<BYTE> found = KeyBits(lists);

        EXPECT_TRUE(RunMeshCommand(c.id, Context())) << what;
        ASSERT_NE(LastUndo(), L"") << what << " changed nothing";
        // Taken straight after the edit and before the keys are read through their interfaces.
        // Otherwise a key fitted late, by the first read, would go unnoticed.
        const std::vector<BYTE> left = KeyBits(lists);
        // One count serves as the measure for both lists, so their keys must agree on the number
        // of normals.
        LONG tableSize = 0;
        ASSERT_EQ(lists[0]->GetNumNormals(&tableSize), S_OK);
        for (const ComPtr<IMeshKeyList>& list : lists) {
            LONG frame = -1;
            for (list->GetFirstFrame(&frame); frame >= 0; list->GetNextFrame(frame, &frame)) {
                ComPtr<IMeshKey> key;
                ASSERT_EQ(list->GetKeyValue(frame, key.put()), S_OK);
                const MeshKeyState state = dynamic_cast<CMeshKey*>(key.Get())->State();
                EXPECT_EQ(LONG(state.vertices.size()), VertexCount(mesh_.Get())) << what << " frame " << frame;
                EXPECT_EQ(LONG(state.normals.size()), tableSize) << what << " frame " << frame;
                EXPECT_EQ(state.flags & kMeshKeyNormalsStale, 0u) << what << " frame " << frame;
                // Reading the normals finds them fitted already.
                std::vector<tagVertex3d> normals(size_t(std::max<LONG>(tableSize, 1)));
                // A mesh can end up without normals, and then there is no range to ask for. The
                // vector still gets one element, so its data pointer refers to real storage.
                if (tableSize > 0) {
                    EXPECT_EQ(key->GetNormalRange(normals.data(), 0, tableSize), S_OK) << what;
                }
            }
        }
        EXPECT_TRUE(KeyBits(lists) == left) << what << ": a read fitted the keys again";

        // Two full rounds, since the first undo and redo could themselves spoil what the step has
        // stored, and that would only show when it is used again.
        ASSERT_EQ(handler_->Undo(1), S_OK) << what;
        EXPECT_TRUE(KeyBits(lists) == found) << what << ": undo";
        ASSERT_EQ(handler_->Redo(1), S_OK) << what;
        EXPECT_TRUE(KeyBits(lists) == left) << what << ": redo";
        ASSERT_EQ(handler_->Undo(1), S_OK) << what;
        EXPECT_TRUE(KeyBits(lists) == found) << what << ": undo again";
        ASSERT_EQ(handler_->Redo(1), S_OK) << what;
        EXPECT_TRUE(KeyBits(lists) == left) << what << ": redo again";
    }
}

TEST_F(MeshEdits, DeleteInTheViewTakesSelectedBonesAndTheMeshSelectionInOneStep)
{
    // The removed count covers bones only, so deleting just a vertex expects 0 from DeleteInView
    // although a step is recorded.
    struct Case {
        std::vector<int> vertices;
        bool selectBone, hideParent;
        const wchar_t* name;
        LONG bonesAfter, verticesAfter, removed;
        const char* what;
    };
    // Selecting Leg takes its child Foot with it: 2 bones removed, and 3 - 2 = 1 left. Selecting
    // vertex 2 lowers the vertex count from 8 to 7.
    const Case cases[] = {
        {{}, false, false, L"", 3, 8, 0, "nothing selected: no step"},
        {{}, true, false, L"Delete Selection", 1, 8, 2, "bones only still commit"},
        {{2}, true, false, L"Delete Selection", 1, 7, 2, "bones and vertices"},
        {{2}, false, false, L"Delete Selection", 3, 7, 0, "vertices only"},
    };
    for (const Case& c : cases) {
        FillCube(mesh_.Get());
        ComPtr<IUserObject> skeletonObject;
        ASSERT_EQ(skeleton_.As(&skeletonObject), S_OK);
        // Removes the bones of the previous case, which its undo has put back. Otherwise they
        // would add to the three built below and upset the counts.
        skeletonObject->RemoveAll();
        const ComPtr<IBone> hips = MakeBone(nullptr, L"Hips", 1, false);
        const ComPtr<IBone> leg = MakeBone(hips.Get(), L"Leg", 2, c.selectBone);
        MakeBone(leg.Get(), L"Foot", 3, false);
        SelectVertices(mesh_.Get(), c.vertices);
        const std::vector<std::string> before = Dump(top_.Get(), true);
        handler_->Clear();
        host_->preventCalls.clear();

        EXPECT_EQ(DeleteInView(Context()), c.removed) << c.what;
        EXPECT_EQ(LastUndo(), c.name) << c.what;
        EXPECT_EQ(BoneCount(), c.bonesAfter) << c.what;
        EXPECT_EQ(VertexCount(mesh_.Get()), c.verticesAfter) << c.what;
        // The two calls must come as a pair, TRUE and then FALSE, even when nothing is selected
        // and no step is made. A missing FALSE would leave the host blocked after the command.
        EXPECT_EQ(host_->preventCalls, (std::vector<std::pair<ULONG, LONG>>{{1, TRUE}, {1, FALSE}})) << c.what;
        // The call is itself the probe: S_FALSE is expected because DeleteInView must have ended
        // its own hold before returning.
        EXPECT_EQ(root_->RecordEvents(FALSE), S_FALSE) << c.what << ": the events are no longer held";
        if (*c.name) {
            ASSERT_EQ(handler_->Undo(1), S_OK);
            const std::vector<std::string> undone = Dump(top_.Get(), true);
            EXPECT_TRUE(undone == before) << c.what << DumpDifference(before, undone);
        }
    }
}

TEST_F(MeshEdits, UpdateNormalsCommitsAndAsksForSmoothingGroupsWhenThereAreNone)
{
    EXPECT_TRUE(RunMeshCommand(commandids::kFaceUpdateNormals, Context()));
    EXPECT_EQ(LastUndo(), L"Update Vertex Normals");
    // Stops the test if the list has another size, since the next checks read its first entry. The
    // missing smoothing group does not prevent the undo step checked above.
    ASSERT_EQ(host_->helpTexts.size(), 1u);
    EXPECT_EQ(host_->helpTexts[0].first,
              L"Please assign faces to smoothing groups\r\nin order to create vertex normals.");
    EXPECT_EQ(host_->helpTexts[0].second, 5000);

    Bstr name(L"Smooth");
    ComPtr<ISmoothingGroup> smooth;
    ASSERT_EQ(model_->CreateSmoothingGroup(name.b, 60.0f, smooth.put()), S_OK);
    EXPECT_TRUE(RunMeshCommand(commandids::kFaceUpdateNormals, Context()));
    // The list is not cleared after the first run, so a size still at 1 means that the second run
    // added no text.
    EXPECT_EQ(host_->helpTexts.size(), 1u) << "with a smoothing group there is nothing to say";
}

TEST_F(MeshEdits, AssignSelectedFollowsTheVertexWeightsPreference)
{
    int toggles = 0;
    hooks_.toggleAssignVertices = [&] { ++toggles; };
    const ComPtr<IBone> hips = MakeBone(nullptr, L"Hips", 1, false);
    SelectVertices(mesh_.Get(), {0, 1});
    handler_->Clear();
    struct Case {
        LONG weights;
        bool boneSelected;
        int toggles;
        const wchar_t* name;
    };
    // The toggle count runs on over the cases. The second case raises it to 1, and the third still
    // expects 1 because it assigns the vertices to the bone instead of calling the hook.
    const Case cases[] = {
        {1, false, 0, L""},
        {2, false, 1, L""},
        {1, true, 1, L"Assign Vertices"},
    };
    for (const Case& c : cases) {
        host_->selectedBone = c.boneSelected ? hips : nullptr;
        commands::CommandContext context = Context();
        context.vertexWeights = c.weights;
        EXPECT_TRUE(RunMeshCommand(commandids::kBoneAssignSelected, context));
        EXPECT_EQ(toggles, c.toggles) << c.weights;
        EXPECT_EQ(LastUndo(), c.name) << c.weights;
    }
    CMeshLock lock(mesh_.Get());
    // Vertices 0 and 1 were selected, so the first slot of vertex 0 changes to 1, while the
    // unselected vertex 2 keeps 0.
    EXPECT_EQ(lock.vertices[0].matrixIndex[0], 1);
    EXPECT_EQ(lock.vertices[2].matrixIndex[0], 0);
}

TEST_F(MeshEdits, AssignToGroupTakesTheChosenGroupOrMakesOneOfTheTypedName)
{
    SelectFaces(mesh_.Get(), {2, 3});
    DWORD askedFor = 0;
    // Confirms the list with a typed name and no chosen object, the path on which the command has
    // to create the group itself.
    hooks_.chooseObject = [&](DWORD classId, ComPtr<IUserObject>& chosen, std::wstring& typed) {
        askedFor = classId;
        chosen = nullptr;
        typed = L"Upper";
        return true;
    };
    EXPECT_TRUE(RunMeshCommand(commandids::kFaceAssignToGroup, Context()));
    EXPECT_EQ(askedFor, 61u);
    EXPECT_EQ(LastUndo(), L"Assign To Group");
    Bstr upper(L"Upper");
    ComPtr<IGroup> made;
    ASSERT_EQ(model_->GetGroupByName(upper.b, made.put()), S_OK);
    ULONG id = 0;
    made->get_ID(&id);
    {
        // The inner block ends the lock before Undo works on the mesh. Face 2 was selected and
        // carries the new id; face 1 was not and stays without a group.
        CMeshLock lock(mesh_.Get());
        EXPECT_EQ(lock.faces[2].groupID, id);
        EXPECT_EQ(lock.faces[1].groupID, kNoModelID);
    }
    ASSERT_EQ(handler_->Undo(1), S_OK);
    // Drops the reference from the first lookup, so that the variable is empty when the second
    // lookup is given its address.
    made = nullptr;
    EXPECT_NE(model_->GetGroupByName(upper.b, made.put()), S_OK) << "the new group goes with the step";

    hooks_.chooseObject = [](DWORD, ComPtr<IUserObject>&, std::wstring&) { return false; };
    handler_->Clear();
    EXPECT_TRUE(RunMeshCommand(commandids::kFaceAssignToSmoothingGroup, Context()));
    EXPECT_EQ(LastUndo(), L"") << "a cancelled list ends the command";
}

TEST_F(MeshEdits, MirrorAndDuplicateCommitTheirGroups)
{
    SelectVertices(mesh_.Get(), {0, 1, 2, 3, 4, 5, 6, 7});
    SelectFaces(mesh_.Get(), {0, 1});
    EXPECT_TRUE(RunMeshCommand(commandids::kTransformMirrorMeshX, Context()));
    EXPECT_EQ(LastUndo(), L"Mirror Mesh Select X-Axis");
    EXPECT_EQ(host_->meshUpdates.back(), 5u);
    {
        CMeshLock lock(mesh_.Get());
        EXPECT_EQ(lock.vertices[1].x, -1.0f);
    }
    handler_->Clear();
    // Faces 0 and 1 are still selected after the mirroring, so the copy brings the cube from 12 to
    // 14 faces.
    EXPECT_TRUE(RunMeshCommand(commandids::kEditDuplicateMesh, Context()));
    EXPECT_EQ(LastUndo(), L"Duplicate Mesh Selection");
    EXPECT_EQ(FaceCount(mesh_.Get()), 14);
    Bstr name(L"Duplicate");
    ComPtr<IGroup> group;
    EXPECT_EQ(model_->GetGroupByName(name.b, group.put()), S_OK);
}

TEST_F(MeshEdits, ToolCommandsReachTheirToolsAndReport)
{
    std::vector<LONG> masks;
    hooks_.flipNormals = [&](IMesh* mesh, LONG mask) {
        EXPECT_EQ(mesh, mesh_.Get());
        masks.push_back(mask);
    };
    // Changes no mesh and only returns numbers, which shows that the report is built from what the
    // tool hands back.
    hooks_.reduceFaceCount = [](IMesh*, LONG& faces, LONG& vertices) {
        faces = 12, vertices = 3;
        return true;
    };
    for (UINT id : {527u, 528u, 529u, 530u})
        EXPECT_TRUE(RunMeshCommand(id, Context()));
    // The four ids pass their masks in order. The last one, 7, is 1 + 2 + 4 and so combines the
    // three before it.
    EXPECT_EQ(masks, (std::vector<LONG>{1, 2, 4, 7}));
    EXPECT_TRUE(RunMeshCommand(commandids::kFaceReduceFaces, Context()));
    EXPECT_EQ(host_->output, L"Reduce Face Count: Removed 12 faces, 3 vertices\r\n");
    // False is kept for ids that do not belong here, unlike a cancelled or idle mesh command,
    // which returns true.
    EXPECT_FALSE(RunMeshCommand(commandids::kViewResetView, Context())) << "not a mesh command";
}

} // namespace
} // namespace kinovane::testing
