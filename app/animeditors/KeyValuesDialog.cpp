/*
 * Steps through a working copy of key records in a modal dialog, one record at a time, and hands
 * the copy back only when the dialog ends with OK. Show first stores the boxes of the record being
 * left, then fills them for the next one, so moving between records keeps edits. Store reads the
 * boxes of the record's kind and passes them with the checked axes to StoreKeyValues.
 * ShownKeyValues and StoreKeyValues convert between a record's stored values and the three numbers
 * on screen, and need no window.
 */
#include "KeyValuesDialog.h"

#include "DialogProcedure.h"
#include "KeyframeEditorResources.h"
#include "OleValues.h"
#include "PoseSymmetry.h"
#include "TextToFloat.h"
#include "ToolHelpers.h"
#include "com/BestEffort.h"

#include <cmath>
#include <cstdio>

namespace kinovane::animeditors {

namespace {

constexpr float kRadiansToDegrees = 180.0f / 3.14159265358979f;

// Lives on the stack of RunKeyValuesDialog for as long as the modal loop runs, so the pointers in
// it are borrowed, not owned.
struct KeyValuesState {
    std::vector<KeyframeRecord> records; // the working copy; the caller's only on OK
    ISkeleton* skeleton;
    const std::function<void(const KeyframeRecord&)>* onShow;
    // Stays -1 until the first Show, which makes the Store at its start do nothing.
    int shown = -1;
};

// Each kind has three edit boxes with consecutive ids, so callers add 0, 1 or 2 to reach X, Y or
// Z; any kind other than rotation or translation gets the scale boxes.
int FirstEdit(SHORT kind) noexcept
{
    return kind == kRotationKeys ? IDC_KEY_ROTATION_X : kind == kTranslationKeys ? IDC_KEY_POSITION_X : IDC_KEY_SCALE_X;
}

// Builds the KeyAxes mask from the check boxes: X and Z checked give 1 | 4 = 5.
int Axes(HWND dialog) noexcept
{
    int axes = 0;
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(dialog, IDC_KEY_AXIS_X + i) == BST_CHECKED)
            axes |= 1 << i;
    return axes;
}

void Store(HWND dialog, KeyValuesState& state, int index) noexcept
{
    if (index < 0 || index >= int(state.records.size()))
        return;
    KeyframeRecord& record = state.records[size_t(index)];
    // Starts from the record's own numbers and replaces only checked axes, so text in an unchecked
    // box is never read.
    float shown[3] = {};
    ShownKeyValues(record, shown);
    const int axes = Axes(dialog);
    for (int i = 0; i < 3; ++i)
        if (axes & (1 << i)) {
            char text[64] = {};
            GetDlgItemTextA(dialog, FirstEdit(record.kind) + i, text, int(sizeof text));
            shown[i] = TextToFloat(text);
        }
    StoreKeyValues(record, axes, shown);
}

void Show(HWND dialog, KeyValuesState& state, int index) noexcept
{
    // Must run before the boxes are refilled below, or the edits to the record being left would be
    // lost.
    Store(dialog, state, state.shown);
    const int count = int(state.records.size());
    if (count == 0)
        return;
    // Wraps at both ends: with three records, Previous from 0 passes -1 and lands on 2, and Next
    // from 2 passes 3 and lands on 0.
    index = index < 0 ? count - 1 : index >= count ? 0 : index;
    state.shown = index;
    const KeyframeRecord& record = state.records[size_t(index)];
    if (state.onShow && *state.onShow)
        (*state.onShow)(record);
    std::wstring name;
    ComPtr<IBone> bone;
    CBstr text;
    // The name stays empty when there is no skeleton or the bone or its name can't be fetched.
    if (state.skeleton && SUCCEEDED(state.skeleton->GetBoneByID(record.boneID, bone.put())) && bone &&
        SUCCEEDED(bone->get_Name(text.put())))
        name = TextOf(text.Get());
    SetDlgItemTextW(dialog, IDC_KEY_BONE, name.c_str());
    wchar_t frame[32];
    swprintf(frame, 32, L"frame %ld", long(record.frame));
    SetDlgItemTextW(dialog, IDC_KEY_FRAME, frame);
    // All nine boxes are cleared and disabled first, because the previous record may have been of
    // another kind; the loop below then fills three and enables the checked axes.
    for (int edit : {IDC_KEY_ROTATION_X, IDC_KEY_POSITION_X, IDC_KEY_SCALE_X})
        for (int i = 0; i < 3; ++i) {
            SetDlgItemTextW(dialog, edit + i, L"");
            EnableWindow(GetDlgItem(dialog, edit + i), FALSE);
        }
    float shown[3] = {};
    ShownKeyValues(record, shown);
    const int axes = Axes(dialog);
    for (int i = 0; i < 3; ++i) {
        char value[32];
        FormatFloatShort(value, shown[i], 4, true, true);
        SetDlgItemTextA(dialog, FirstEdit(record.kind) + i, value);
        EnableWindow(GetDlgItem(dialog, FirstEdit(record.kind) + i), (axes & (1 << i)) != 0);
    }
}

INT_PTR HandleKeyValues(HWND dialog, KeyValuesState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // The key parameters' areas are not edited here: the window ends before them.
        RECT window{}, params{}, inOut{};
        GetWindowRect(dialog, &window);
        GetWindowRect(GetDlgItem(dialog, IDC_KEY_PARAMS_BOX), &params);
        GetWindowRect(GetDlgItem(dialog, IDC_KEY_INOUT_BOX), &inOut);
        SetWindowPos(dialog, nullptr, 0, 0, params.left - window.left - 2, inOut.top - window.top - 2,
                     SWP_NOMOVE | SWP_NOZORDER);
        // Checked before Show, which reads these boxes to decide which edits to enable.
        for (int i = 0; i < 3; ++i)
            CheckDlgButton(dialog, IDC_KEY_AXIS_X + i, BST_CHECKED);
        Show(dialog, state, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // The record on screen has not been stored yet, since that otherwise happens on moving
            // on or on Set All.
            Store(dialog, state, state.shown);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_KEY_NEXT:
            Show(dialog, state, state.shown + 1);
            return TRUE;
        case IDC_KEY_PREVIOUS:
            Show(dialog, state, state.shown - 1);
            return TRUE;
        case IDC_KEY_SET_ALL:
            if (state.shown >= 0) {
                const SHORT kind = state.records[size_t(state.shown)].kind;
                const int shown = state.shown;
                // Only records of the shown kind qualify, because Store reads the boxes of each
                // record's own kind and those of the other kinds are blank.
                for (size_t i = 0; i < state.records.size(); ++i)
                    if (state.records[i].kind == kind)
                        Store(dialog, state, int(i));
                state.shown = shown;
            }
            return TRUE;
        case IDC_KEY_AXIS_X:
        case IDC_KEY_AXIS_Y:
        case IDC_KEY_AXIS_Z:
            // Toggling changes only whether the edit is enabled; its text stays, and the mask is
            // read afresh at the next Store.
            if (state.shown >= 0) {
                const int axis = LOWORD(wParam) - IDC_KEY_AXIS_X;
                EnableWindow(GetDlgItem(dialog, FirstEdit(state.records[size_t(state.shown)].kind) + axis),
                             IsDlgButtonChecked(dialog, LOWORD(wParam)) == BST_CHECKED);
            }
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

} // namespace

void ShownKeyValues(const KeyframeRecord& record, float out[3]) noexcept
{
    if (record.kind == kRotationKeys) {
        CMat4 matrix;
        std::copy(record.values, record.values + 16, matrix.m);
        const CVec3 angles = matrix.GetEulerAngles(0);
        out[0] = angles.x * kRadiansToDegrees, out[1] = angles.y * kRadiansToDegrees,
        out[2] = angles.z * kRadiansToDegrees;
        return;
    }
    std::copy(record.values, record.values + 3, out);
}

// A rotation is split into angles, the flagged ones are replaced and the matrix is rebuilt. Angles
// 10, 20, 30 with axes 5 and shown 40, 99, 50 become 40, 20, 50.
void StoreKeyValues(KeyframeRecord& record, int axes, const float shown[3]) noexcept
{
    if (record.kind == kRotationKeys) {
        CMat4 matrix;
        std::copy(record.values, record.values + 16, matrix.m);
        CVec3 angles = matrix.GetEulerAngles(0);
        float* a[3] = {&angles.x, &angles.y, &angles.z};
        for (int i = 0; i < 3; ++i)
            if (axes & (1 << i))
                *a[i] = shown[i] * kDegreesToRadians;
        RotationMatrixFromAngles(matrix, angles);
        std::copy(matrix.m, matrix.m + 16, record.values);
        return;
    }
    for (int i = 0; i < 3; ++i)
        if (axes & (1 << i))
            record.values[i] = shown[i];
}

bool RunKeyValuesDialog(HWND owner, std::vector<KeyframeRecord>& records, ISkeleton* skeleton,
                        const std::function<void(const KeyframeRecord&)>& onShow) noexcept
{
    if (records.empty())
        return false;
    try {
        KeyValuesState state{records, skeleton, &onShow};
        // A dialog that fails to open returns something other than IDOK too, so it counts as a
        // cancel and the caller's records stay untouched.
        if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_KEY_VALUES), owner,
                            DialogProcedure<KeyValuesState, HandleKeyValues>, reinterpret_cast<LPARAM>(&state)) != IDOK)
            return false;
        records = std::move(state.records);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace kinovane::animeditors
