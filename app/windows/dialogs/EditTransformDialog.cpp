/*
 * Turns the matrix of an object into nine numbers the user can edit, and back. The stored matrix
 * is relative to the parent; the World page shows it multiplied by the transforms of all
 * ancestors, and the way back multiplies by the inverse. The text fields hold the edit in
 * progress, and a switch of page carries it over by reading under the old page and showing under
 * the new one. The object is written only on OK.
 */
#include "dialogs/EditTransformDialog.h"

#include "ByteCursor.h"
#include "ClipboardBlocks.h"
#include "TextToFloat.h"
#include "ToolHelpers.h"
#include "WindowPlacement.h"
#include "WindowRouting.h"
#include "dialogs/ModalDialog.h"
#include "com/BestEffort.h"
#include "model/ModelClassIDs.h"

#include <commctrl.h>

#include <cmath>

namespace kinovane {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519944444;
constexpr double kDegreesPerRadian = 180.0 * 0.318309886183769708;
// Must match the place of "World" in the pages added on WM_INITDIALOG.
constexpr int kWorldPage = 0;

// Null when there is no object, no matrix child, or a child without the matrix interface; callers
// test for null before use.
ComPtr<IMatrix4x4> TransformOf(IUserObject* object) noexcept
{
    ComPtr<IUserObject> child;
    ComPtr<IMatrix4x4> matrix;
    if (!object || FAILED(object->GetFirstChildByDerivedClassID(kClassMatrix4x4, child.put())) || !child ||
        FAILED(child.As(&matrix)))
        return nullptr;
    return matrix;
}

} // namespace

// Starts at the parent, so the object's own matrix is not included. Ancestors are multiplied in
// from the nearest to the farthest, and those without a matrix are passed over. An object without
// a parent gives the identity.
CMat4 ParentWorldTransform(IUserObject* object) noexcept
{
    CMat4 world;
    ComPtr<IUserObject> up;
    if (!object || FAILED(object->GetParent(up.put())))
        return world;
    while (up) {
        if (const ComPtr<IMatrix4x4> transform = TransformOf(up.Get())) {
            tagMatrix m = CMat4();
            if (SUCCEEDED(transform->GetMatrix(&m)))
                world.Multiply(m);
        }
        ComPtr<IUserObject> next;
        if (FAILED(up->GetParent(next.put())))
            break;
        up = std::move(next);
    }
    return world;
}

TransformFields FieldsOfMatrix(const tagMatrix& stored, const CMat4& parentWorld, bool world) noexcept
{
    CMat4 shown(stored);
    if (world)
        shown.Multiply(parentWorld);
    TransformFields fields;
    const CVec3 scale = shown.GetScale();
    fields.scale[0] = scale.x, fields.scale[1] = scale.y, fields.scale[2] = scale.z;
    for (int axis = 0; axis < 3; ++axis)
        fields.position[axis] = shown(3, axis);
    // The angles of the rotation alone: each axis row divided by its length.
    CMat4 rotation(shown);
    // A row (0, 2, 0) with scale 2 becomes (0, 1, 0). A scale of 0 would divide by zero, so such a
    // row is left alone.
    for (int row = 0; row < 3; ++row)
        if (fields.scale[row] != 0)
            for (int col = 0; col < 3; ++col)
                rotation(row, col) /= fields.scale[row];
    const CVec3 angles = rotation.GetEulerAngles(0);
    fields.rotation[0] = float(angles.x * kDegreesPerRadian);
    fields.rotation[1] = float(angles.y * kDegreesPerRadian);
    fields.rotation[2] = float(angles.z * kDegreesPerRadian);
    return fields;
}

tagMatrix MatrixOfFields(const TransformFields& fields, const CMat4& parentWorld, bool world) noexcept
{
    // Scale, then rotation, then translation: a position of 10 with a scale of 2 stays 10. With
    // the translation first it would be scaled to 20. FieldsOfMatrix relies on the same order.
    CMat4 matrix = CMat4::FromScaling(fields.scale[0], fields.scale[1], fields.scale[2]);
    CMat4 rotation;
    rotation.RotationXYZ(float(fields.rotation[0] * kRadiansPerDegree), float(fields.rotation[1] * kRadiansPerDegree),
                         float(fields.rotation[2] * kRadiansPerDegree));
    matrix.Multiply(rotation);
    CMat4 translation;
    translation.Translation(fields.position[0], fields.position[1], fields.position[2]);
    matrix.Multiply(translation);
    // Undoes the parent's share: under a parent moved by 10 along x, a typed world x of 15 is
    // stored as 5.
    if (world)
        matrix.Multiply(parentWorld.GetInverse());
    return matrix;
}

UINT MatrixDataFormat() noexcept
{
    // Registered once. Windows gives every program the same number for the same name, so matrices
    // can be pasted between running copies.
    static const UINT format = RegisterClipboardFormatW(L"MatrixData");
    return format;
}

bool CopyMatrixData(HWND window, const tagMatrix& matrix) noexcept
{
    // The raw bytes are the clipboard format, so a change in the size of the struct would break
    // exchange with other programs.
    static_assert(sizeof(tagMatrix) == 64);
    return PutClipboardBlock(window, MatrixDataFormat(), &matrix, sizeof matrix);
}

bool PasteMatrixData(HWND window, tagMatrix& out) noexcept
{
    std::vector<BYTE> bytes;
    if (!GetClipboardBlock(window, MatrixDataFormat(), bytes))
        return false;
    // A block shorter than a matrix (another program's) is refused unread.
    CByteCursor cursor(bytes.data(), bytes.size());
    const tagMatrix matrix = cursor.Get<tagMatrix>();
    if (!cursor.Ok())
        return false;
    // Written only after the length check, so the caller's matrix is unchanged on failure.
    out = matrix;
    return true;
}

// The ancestors' transform is taken once, here; a parent moved while the dialog is open is not
// noticed.
CEditTransformDialog::CEditTransformDialog(IUserObject* object) noexcept
    : object_(object), matrix_(TransformOf(object)), parentWorld_(ParentWorldTransform(object))
{
}

INT_PTR CEditTransformDialog::Run(HWND owner)
{
    return ModalDialog::Run(this, IDD_EDIT_TRANSFORM, owner);
}

bool CEditTransformDialog::WorldPage() const noexcept
{
    return TabCtrl_GetCurSel(GetDlgItem(window_, IDC_TRANSFORM_TAB)) == kWorldPage;
}

void CEditTransformDialog::Show(const tagMatrix& stored, bool world)
{
    const TransformFields fields = FieldsOfMatrix(stored, parentWorld_, world);
    const float* columns[3] = {fields.rotation, fields.position, fields.scale};
    for (int column = 0; column < 3; ++column)
        for (int axis = 0; axis < 3; ++axis) {
            char text[32];
            FormatFloatShort(text, columns[column][axis], 4, true, true);
            // The nine control numbers must be consecutive: rotation, position, scale, each as x,
            // y, z. Scale y is column 2, axis 1, so 7 after the first.
            SetDlgItemTextA(window_, IDC_TRANSFORM_ROTATE_X + 3 * column + axis, text);
        }
}

tagMatrix CEditTransformDialog::Read(bool world) const
{
    TransformFields fields;
    float* columns[3] = {fields.rotation, fields.position, fields.scale};
    for (int column = 0; column < 3; ++column)
        for (int axis = 0; axis < 3; ++axis) {
            char text[64] = {};
            GetDlgItemTextA(window_, IDC_TRANSFORM_ROTATE_X + 3 * column + axis, text, 64);
            columns[column][axis] = TextToFloat(text);
        }
    return MatrixOfFields(fields, parentWorld_, world);
}

void CEditTransformDialog::Accept()
{
    // Without a matrix OK simply closes. If the object refuses the new matrix, the dialog stays
    // open and the typed values are kept.
    if (matrix_) {
        tagMatrix stored = Read(WorldPage());
        if (FAILED(matrix_->SetMatrix(&stored)))
            return;
    }
    EndDialog(window_, IDOK);
}

INT_PTR CEditTransformDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        HWND tab = GetDlgItem(window_, IDC_TRANSFORM_TAB);
        AddTabPages(tab, {L"World", L"Local"});
        TabCtrl_SetCurSel(tab, kWorldPage);
        tagMatrix stored = CMat4();
        if (matrix_ && SUCCEEDED(matrix_->GetMatrix(&stored)))
            Show(stored, true);
        uikit::CentreOverOwner(window_);
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The typed values go over to the other page through the matrix; the
        // object itself changes only on OK.
        if (header->idFrom == IDC_TRANSFORM_TAB && header->code == TCN_SELCHANGE && matrix_) {
            // The notice comes after the tab has changed, so WorldPage names the new page while
            // the fields still hold values of the old one.
            const bool world = WorldPage();
            Show(Read(!world), world);
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            Accept();
            return TRUE;
        case IDCANCEL:
            EndDialog(window_, IDCANCEL);
            return TRUE;
        case IDC_TRANSFORM_COPY: {
            // Copies the matrix stored in the object, relative to its parent on either page; typed
            // values not yet accepted are not part of it.
            tagMatrix stored = CMat4();
            if (matrix_ && SUCCEEDED(matrix_->GetMatrix(&stored)))
                CopyMatrixData(window_, stored);
            return TRUE;
        }
        case IDC_TRANSFORM_PASTE: {
            tagMatrix pasted;
            // The pasted matrix is taken as relative to the parent and converted for the open
            // page. It only fills the fields; OK is still needed.
            if (matrix_ && PasteMatrixData(window_, pasted))
                Show(pasted, WorldPage());
            return TRUE;
        }
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace kinovane
