// "Edit Vertex": the selected vertices of a mesh moved onto one typed point.
// It shows the last selected vertex in array order and how many are
// selected; OK moves them all as one undo step "Edit Vertex".
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "dialogs/EditVertexResources.h"

#include <windows.h>

namespace kinovane {

// The selected vertices of a mesh (flag bit 0): how many, and where the last
// of them in array order lies. No count for a mesh that cannot be locked.
struct SelectedVertices {
    LONG count = 0;
    float position[3] = {};
};
SelectedVertices ReadSelectedVertices(IMesh* mesh) noexcept;

// Puts every selected vertex of the mesh onto `point` under the host's undo
// group "Edit Vertex", recorded before the change. E_INVALIDARG without a
// mesh; E_FAIL, with the group dropped, when the mesh cannot be locked.
HRESULT MoveSelectedVertices(IEditCharacter* host, IMesh* mesh, const float (&point)[3]) noexcept;

class CEditVertexDialog {
public:
    CEditVertexDialog(IEditCharacter* host, IMesh* mesh) noexcept;
    CEditVertexDialog(const CEditVertexDialog&) = delete;
    CEditVertexDialog& operator=(const CEditVertexDialog&) = delete;

    // Runs modally over `owner`: IDOK once the vertices are moved, IDCANCEL
    // with nothing changed, -1 when the dialog could not open. The caller
    // tells the views of the changed mesh.
    INT_PTR Run(HWND owner);

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit();
    void Accept();

    ComPtr<IEditCharacter> host_;
    ComPtr<IMesh> mesh_;
    HWND window_ = nullptr;
};

} // namespace kinovane
