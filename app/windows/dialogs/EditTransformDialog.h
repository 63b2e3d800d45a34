// "Edit Transform": the transform of one object (the matrix of its first
// Matrix4x4 child) as rotation in degrees, position and scale, in world
// space or relative to the parent. The stored matrix travels through the
// clipboard as "MatrixData": 64 bytes, the 16 floats of the matrix.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "dialogs/EditTransformDialogResources.h"
#include "math/Math3d.h"

#include <windows.h>

namespace kinovane {

// The three columns of the dialog.
struct TransformFields {
    float rotation[3] = {}; // degrees
    float position[3] = {};
    float scale[3] = {1, 1, 1};
};

// The product of the transforms of the object's parent and all its
// ancestors, nearest first; objects without a transform count as the identity.
CMat4 ParentWorldTransform(IUserObject* object) noexcept;
// The stored (parent-relative) matrix as fields, on the world page first
// taken into world space by `parentWorld`.
TransformFields FieldsOfMatrix(const tagMatrix& stored, const CMat4& parentWorld, bool world) noexcept;
// Scaling x rotation (X, then Y, then Z) x translation, on the world page
// taken back into the parent's space. Shear does not survive the trip.
tagMatrix MatrixOfFields(const TransformFields& fields, const CMat4& parentWorld, bool world) noexcept;

// The clipboard format "MatrixData".
UINT MatrixDataFormat() noexcept;
bool CopyMatrixData(HWND window, const tagMatrix& matrix) noexcept;
// False, and `out` untouched, when the clipboard cannot be opened, holds no
// "MatrixData" or a block too short for a matrix.
bool PasteMatrixData(HWND window, tagMatrix& out) noexcept;

class CEditTransformDialog {
public:
    explicit CEditTransformDialog(IUserObject* object) noexcept;
    CEditTransformDialog(const CEditTransformDialog&) = delete;
    CEditTransformDialog& operator=(const CEditTransformDialog&) = delete;

    // Runs modally over `owner`: IDOK once the matrix is stored, IDCANCEL, or
    // -1 when the dialog could not open.
    INT_PTR Run(HWND owner);

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool WorldPage() const noexcept;
    void Show(const tagMatrix& stored, bool world);
    tagMatrix Read(bool world) const;
    void Accept();

    ComPtr<IUserObject> object_;
    ComPtr<IMatrix4x4> matrix_;
    CMat4 parentWorld_;
    HWND window_ = nullptr;
};

} // namespace kinovane
