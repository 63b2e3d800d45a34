/*
 * Shows the selected vertices of a mesh and moves them all onto one typed point. OnInit fills the
 * fields from ReadSelectedVertices; OK leads through Accept to MoveSelectedVertices, which records
 * the mesh for Undo and then writes the positions. Both mesh functions hold a CMeshLock while they
 * touch the vertex array, and go by the same flag bit. The dialog keeps no copy of the point:
 * between opening and OK it lives in the text fields.
 */
#include "dialogs/EditVertexDialog.h"

#include "TextToFloat.h"
#include "ThemedScrollBarPainter.h"
#include "ToolHelpers.h"
#include "MeshChange.h"
#include "dialogs/ModalDialog.h"
#include "mesh/MeshLock.h"

#include <uxtheme.h>

#include <cstdio>

namespace kinovane {

namespace {

// In X, Y, Z order, since the loops use one index for the field and for the coordinate.
constexpr int kFields[] = {IDC_VERTEX_X, IDC_VERTEX_Y, IDC_VERTEX_Z};
// At most this many characters of a field are read.
constexpr int kFieldLimit = 254;
constexpr USHORT kVertexSelected = 1;

} // namespace

SelectedVertices ReadSelectedVertices(IMesh* mesh) noexcept
{
    SelectedVertices selected;
    CMeshLock lock(mesh);
    // Each selected vertex overwrites the position, so the last one stays. Without a lock the
    // count is zero, the loop does not run and the defaults are returned.
    for (LONG i = 0; i < lock.vertexCount; ++i) {
        const tagVornVertex& vertex = lock.vertices[i];
        if (!(vertex.flags & kVertexSelected))
            continue;
        ++selected.count;
        selected.position[0] = vertex.x;
        selected.position[1] = vertex.y;
        selected.position[2] = vertex.z;
    }
    return selected;
}

// The order matters: the group is opened, the old positions are recorded, and only then is
// anything written, so that Undo has the earlier state.
HRESULT MoveSelectedVertices(IEditCharacter* host, IMesh* mesh, const float (&point)[3]) noexcept
{
    if (!mesh)
        return E_INVALIDARG;
    commands::CHostUndoGroup group(host, L"Edit Vertex");
    // The vertex positions as they were, for Undo.
    commands::RecordMesh(mesh, {1, 0, 22, false}, L"Edit Vertex");
    // Declared after the group, so it is destroyed first: the mesh is unlocked before the group
    // goes.
    CMeshLock lock(mesh);
    if (!lock.Locked()) {
        // The recording has already been made at this point, so the group has to be ended as
        // failed.
        group.End(false);
        return E_FAIL;
    }
    // The vertices all land on the same point and lose their distances to each other; their flags
    // are not written, so they stay selected.
    for (LONG i = 0; i < lock.vertexCount; ++i)
        if (tagVornVertex& vertex = lock.vertices[i]; vertex.flags & kVertexSelected) {
            vertex.x = point[0];
            vertex.y = point[1];
            vertex.z = point[2];
        }
    return S_OK;
}

CEditVertexDialog::CEditVertexDialog(IEditCharacter* host, IMesh* mesh) noexcept : host_(host), mesh_(mesh) {}

INT_PTR CEditVertexDialog::Run(HWND owner)
{
    return ModalDialog::Run(this, IDD_EDIT_VERTEX, owner);
}

INT_PTR CEditVertexDialog::Handle(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInit();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            Accept();
            return TRUE;
        case IDCANCEL:
            EndDialog(window_, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void CEditVertexDialog::OnInit()
{
    // The entry may be null, and then the dialog simply opens without the tab texture.
    if (const UiVisualStyles& styles = SystemVisualStyles(); styles.EnableThemeDialogTexture)
        styles.EnableThemeDialogTexture(window_, ETDT_ENABLETAB);
    const SelectedVertices selected = ReadSelectedVertices(mesh_.Get());
    for (int axis = 0; axis < 3; ++axis) {
        char text[64];
        // Four decimals: -1.5 is shown as -1.5000. With nothing selected the fields show zeros.
        FormatFloat(text, selected.position[axis], 4, true, true);
        SendDlgItemMessageW(window_, kFields[axis], EM_LIMITTEXT, kFieldLimit, 0);
        SetDlgItemTextA(window_, kFields[axis], text);
    }
    char count[64];
    snprintf(count, sizeof count, "Number of vertices selected: %d", int(selected.count));
    SetDlgItemTextA(window_, IDC_VERTEX_COUNT, count);
}

void CEditVertexDialog::Accept()
{
    float point[3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        // One more than the field limit, for the terminating null.
        char text[kFieldLimit + 1] = {};
        GetDlgItemTextA(window_, kFields[axis], text, int(sizeof text));
        point[axis] = TextToFloat(text);
    }
    MoveSelectedVertices(host_.Get(), mesh_.Get(), point);
    EndDialog(window_, IDOK);
}

} // namespace kinovane
