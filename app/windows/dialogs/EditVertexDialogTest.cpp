// "Edit Vertex" over the fixture's mesh: what it shows of the selection, the
// selected vertices moved onto the typed point as one undo step that Undo
// takes back, and Cancel leaving the mesh as it was.
#include "CommandHost.h"
#include "ModelTree.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"
#include "dialogs/EditVertexDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using Step = std::function<void(HWND)>;

tagVornVertex Selected(float x, float y, float z)
{
    tagVornVertex vertex = Vertex(x, y, z);
    // Adds the selection bit and keeps whatever flags Vertex() has set.
    vertex.flags |= 1;
    return vertex;
}

std::wstring FieldText(HWND dialog, int id)
{
    // Larger than the dialog's limit of 254 characters, so a field is not cut off here.
    wchar_t text[300] = {};
    GetDlgItemTextW(dialog, id, text, 300);
    return text;
}

class EditVertexDialog : public CommandFixture {
protected:
    void SetUp() override
    {
        // The base class comes first, as it provides the mesh and the undo handler used below.
        CommandFixture::SetUp();
        // Vertices 1 and 3 selected; the last selected in array order is 3.
        Fill(mesh_.Get(), {Vertex(0, 0, 0), Selected(1, 2, 3), Vertex(5, 5, 5), Selected(-1.5f, 0.25f, 4)},
             {Face(0, 1, 2), Face(1, 2, 3)});
        // Clears what the setup may have recorded, so that the undo checks speak only of the
        // dialog's own work.
        handler_->Clear();
    }
    INT_PTR Run(const std::vector<Step>& steps)
    {
        INT_PTR answer = 0;
        // Besides handing back the dialog's answer, this checks that as many steps ran as were
        // given; a test whose later steps were skipped would otherwise seem to pass.
        EXPECT_EQ(RunDialogSteps(
                      owner_,
                      [&] {
                          CEditVertexDialog dialog(host_.Get(), mesh_.Get());
                          answer = dialog.Run(owner_.Handle());
                      },
                      steps),
                  steps.size());
        return answer;
    }
    CRecordingWindow owner_;
};

TEST_F(EditVertexDialog, SelectionIsCountedAndItsLastVertexShown)
{
    // In the last case the unselected (9, 9, 9) lies between two selected vertices: it must be
    // neither counted nor shown, and (4, 5, 6) wins over (1, 2, 3) by its place in the array.
    const struct {
        std::vector<tagVornVertex> vertices;
        LONG count;
        float last[3];
    } cases[] = {
        {{Vertex(1, 1, 1), Vertex(2, 2, 2)}, 0, {0, 0, 0}},
        {{Selected(1, 2, 3)}, 1, {1, 2, 3}},
        {{Selected(1, 2, 3), Vertex(9, 9, 9), Selected(4, 5, 6)}, 2, {4, 5, 6}},
    };
    for (const auto& c : cases) {
        // No faces are needed, since the selection is read from the vertex flags alone.
        Fill(mesh_.Get(), c.vertices, {});
        const SelectedVertices selected = ReadSelectedVertices(mesh_.Get());
        EXPECT_EQ(selected.count, c.count) << c.vertices.size();
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(selected.position[axis], c.last[axis]) << c.count << " axis " << axis;
    }
    // A null mesh counts as one that cannot be locked: nothing selected, and no crash.
    EXPECT_EQ(ReadSelectedVertices(nullptr).count, 0);
}

TEST_F(EditVertexDialog, OkMovesEverySelectedVertexOntoThePointAsOneUndoStep)
{
    const MeshRecords before = RecordsOf(mesh_.Get());
    std::wstring x, y, z, count;
    // Must be the first step, because it keeps what the dialog shows before anything is typed over
    // it.
    const Step look = [&](HWND dialog) {
        x = FieldText(dialog, IDC_VERTEX_X), y = FieldText(dialog, IDC_VERTEX_Y), z = FieldText(dialog, IDC_VERTEX_Z);
        count = FieldText(dialog, IDC_VERTEX_COUNT);
    };
    // Makes a step that types into one field. It captures the pointer and not the text, which is
    // fine for string literals because they outlive the dialog.
    const auto type = [](int id, const wchar_t* text) {
        return [id, text](HWND dialog) { SetDlgItemTextW(dialog, id, text); };
    };
    const Step ok = [](HWND dialog) { SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); };
    EXPECT_EQ(Run({look, type(IDC_VERTEX_X, L"7"), type(IDC_VERTEX_Y, L"-2.5"), type(IDC_VERTEX_Z, L"0.125"), ok}),
              IDOK);
    // Vertex 3 at (-1.5, 0.25, 4), the last of the two selected, with four decimals.
    EXPECT_EQ(x, L"-1.5000");
    EXPECT_EQ(y, L"0.2500");
    EXPECT_EQ(z, L"4.0000");
    EXPECT_EQ(count, L"Number of vertices selected: 2");

    const MeshRecords after = RecordsOf(mesh_.Get());
    ASSERT_EQ(after.vertices.size(), 4u);
    // The two vertices began at different places, so meeting on one point shows that they are
    // placed there and not shifted by a common offset.
    for (size_t i : {1u, 3u}) {
        EXPECT_FLOAT_EQ(after.vertices[i].x, 7.0f) << i;
        EXPECT_FLOAT_EQ(after.vertices[i].y, -2.5f) << i;
        EXPECT_FLOAT_EQ(after.vertices[i].z, 0.125f) << i;
        EXPECT_EQ(after.vertices[i].flags, before.vertices[i].flags) << "still selected: " << i;
    }
    // The whole record is compared, so a change to a field other than the position would also be
    // noticed.
    for (size_t i : {0u, 2u})
        EXPECT_EQ(std::memcmp(&after.vertices[i], &before.vertices[i], sizeof(tagVornVertex)), 0)
            << "an unselected vertex stays: " << i;
    EXPECT_EQ(LastUndo(), L"Edit Vertex");
    EXPECT_EQ(UndoSteps(), 1);
    // A single Undo has to bring back both vertices, which it can only do if they were recorded
    // together.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << "Undo gives every vertex back";
}

TEST_F(EditVertexDialog, CancelChangesNothing)
{
    const MeshRecords before = RecordsOf(mesh_.Get());
    const Step typeAndCancel = [](HWND dialog) {
        // Typed but never accepted: text in a field alone must not reach the mesh.
        SetDlgItemTextW(dialog, IDC_VERTEX_X, L"100");
        SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(Run({typeAndCancel}), IDCANCEL);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before);
    // An empty name means that no undo step was left behind either.
    EXPECT_EQ(LastUndo(), L"");
}

} // namespace
} // namespace kinovane::testing
