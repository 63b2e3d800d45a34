/*
 * Runs four small modal dialogs for mesh commands. Each entry function keeps a state struct on its
 * stack and passes its address to DialogBoxParamW; the dialog procedure fills the controls from it
 * and, on OK, reads them back. The caller's variables are written only after IDOK, so cancelling
 * leaves them alone. Automatic assignment differs in that it changes the mesh from within its
 * procedure, before the dialog closes. Weld and reduce share one procedure, steered by the field,
 * decimals and trimming in their state, and keep their numbers in the settings as C text, while
 * the fields show the user's format.
 */
#include "dialogs/MeshOptionDialogs.h"

#include "LocaleNumber.h"
#include "Mesh2.h"
#include "RegistryKey.h"
#include "SettingsKey.h"
#include "TextToFloat.h"
#include "WindowRouting.h"
#include "com/ComPtr.h"

#include <cstdio>
#include <optional>

namespace kinovane {

namespace {

constexpr float kDefaultEpsilon = 0.00001f;
constexpr float kDefaultReduceAngle = 15.0f;
constexpr size_t kSettingLimit = 64;

// The number typed into a field, read as the user's format or C text; at
// most `limit` characters of it count.
float FieldNumber(HWND dialog, int id, int limit)
{
    char text[72] = {};
    // The size passed to the call includes the terminator, hence the + 1: a limit of 32 passes 33.
    // Limits of 72 and more are held to the buffer, which leaves 71 characters.
    GetDlgItemTextA(dialog, id, text, limit < 72 ? limit + 1 : 72);
    return TextToFloat(text);
}

// Shows the C text of a number in the user's format.
void ShowNumber(HWND dialog, int id, std::string text, int decimals)
{
    // The locale formatting rewrites its buffer in place, so the text is first copied into a
    // larger, writable array.
    char shown[96] = {};
    snprintf(shown, sizeof shown, "%s", text.c_str());
    FormatLocaleNumber(shown, int(sizeof shown), decimals);
    SetDlgItemTextA(dialog, id, shown);
}

std::string Fixed(double value, int decimals)
{
    // The largest float has 39 digits before the point; with a sign and nine decimals that makes
    // 50 characters, so it fits.
    char text[64] = {};
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string TrimZeros(std::string text)
{
    // Without a point the zeros are significant: "100" must not become "1". With one,
    // "0.000010000" becomes "0.00001" and "1.000000000" becomes "1.", because the loop stops at
    // the point.
    if (text.find('.') == std::string::npos)
        return text;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    return text;
}

std::optional<float> LoadSetting(const char* name) noexcept
{
    // The function is noexcept, so an exception from the string work must end here. A key that is
    // not open, a missing value and an exception all give nullopt, and the caller puts its default
    // in place.
    try {
        CSettingsKey key;
        if (!key.IsOpen())
            return std::nullopt;
        if (const std::optional<std::string> text = ReadText(key.Handle(), name, kSettingLimit))
            return float(ParseCNumberPrefix(text->c_str()));
    } catch (...) {
    }
    return std::nullopt;
}

void SaveSetting(const char* name, const std::string& text) noexcept
{
    CSettingsKey key;
    // Saving is best effort: without an open key the value is simply not kept, and the dialog's
    // answer still reaches the command.
    if (key.IsOpen())
        key.SetString(name, text.c_str());
}

// ---- Automatic Vertex Assignment ----

struct AutoAssignState {
    // Both pointers are borrowed for the time the dialog runs. Either may be null: without a host
    // nothing is assigned, without a view nothing is redrawn.
    IEditCharacter* host;
    ICharacterView* view;
};

void EnableConeAngle(HWND dialog)
{
    EnableWindow(GetDlgItem(dialog, IDC_CONE_ANGLE), IsDlgButtonChecked(dialog, IDC_NEAREST_BONE) != BST_CHECKED);
}

int CheckedOf(HWND dialog, int first, int count)
{
    // The result is an offset from `first`, so the control numbers of a group must be consecutive.
    // If the third button is checked the result is 2; if none is, it is 0, the same as for the
    // first.
    for (int i = 0; i < count; ++i)
        if (IsDlgButtonChecked(dialog, first + i) == BST_CHECKED)
            return i;
    return 0;
}

void AssignAutomatically(HWND dialog, const AutoAssignState& state)
{
    // The button offsets are passed on unchanged as arguments of AutoAssignVertices, so
    // renumbering the radio buttons would change what is assigned and how.
    const LONG which = CheckedOf(dialog, IDC_ASSIGN_ALL, 3);
    const LONG algorithm = CheckedOf(dialog, IDC_NEAREST_BONE, 3);
    // The angle is read even while its field is disabled for the nearest-bone choice.
    const float angle = FieldNumber(dialog, IDC_CONE_ANGLE, 32);
    ComPtr<IMesh> mesh;
    ComPtr<ISkeleton> skeleton;
    ComPtr<IMesh2> assigner;
    // Without a mesh or a skeleton there is nothing to assign; the dialog closes all the same.
    if (!state.host || FAILED(state.host->GetSelMesh(mesh.put())) || !mesh ||
        FAILED(state.host->GetSkeleton(skeleton.put())) || !skeleton || FAILED(mesh.As(&assigner)))
        return;
    // The undo unit is created before the vertices change, and the change event follows once the
    // new assignments are in place.
    mesh->CreateMeshUndoUnitEx(2, 0, 5, L"Auto Vertex Assignment");
    assigner->AutoAssignVertices(skeleton.Get(), which, algorithm, angle);
    mesh->FireChangeEvent();
    if (state.view)
        state.view->Redraw(1);
}

INT_PTR CALLBACK AutoAssignProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = DialogObject<AutoAssignState>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG:
        CheckRadioButton(dialog, IDC_ASSIGN_ALL, IDC_ASSIGN_SELECTED, IDC_ASSIGN_ALL);
        CheckRadioButton(dialog, IDC_NEAREST_BONE, IDC_CONICAL_CHILDREN, IDC_NEAREST_BONE);
        SetDlgItemTextW(dialog, IDC_CONE_ANGLE, L"90");
        // This reads the radio buttons, so it must follow their setup. With nearest bone checked,
        // the angle starts disabled, showing 90.
        EnableConeAngle(dialog);
        return TRUE;
    case WM_COMMAND:
        if (!state)
            break;
        switch (LOWORD(wParam)) {
        case IDC_NEAREST_BONE:
        case IDC_CONICAL_PARENT:
        case IDC_CONICAL_CHILDREN:
            EnableConeAngle(dialog);
            return TRUE;
        case IDOK:
            // The assignment reads its choices from the controls, so it runs before the dialog is
            // ended. OK closes the dialog even if nothing could be assigned.
            AssignAutomatically(dialog, *state);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// ---- Clean Vertex Assignments ----

struct CleanFlag {
    int control;
    LONG flag;
};
// Both the filling of the check boxes and the reading on OK walk this table, so a further flag
// with a plain check box needs only a row here.
constexpr CleanFlag kCleanFlags[] = {
    {IDC_COMBINE_DUPLICATES, kCombineDuplicates}, {IDC_VALIDATE_TOTALS, kValidateTotals},
    {IDC_REMOVE_IN_RANGE, kRemoveInRange},        {IDC_REMOVE_MORE_THAN, kRemoveMoreThan},
    {IDC_REMOVE_LESS_THAN, kRemoveLessThan},
};

void EnableCleanFields(HWND dialog)
{
    const bool totals = IsDlgButtonChecked(dialog, IDC_VALIDATE_TOTALS) == BST_CHECKED;
    const bool range = IsDlgButtonChecked(dialog, IDC_REMOVE_IN_RANGE) == BST_CHECKED;
    for (int id : {IDC_MIN_TOTAL, IDC_MAX_TOTAL})
        EnableWindow(GetDlgItem(dialog, id), totals);
    // The range box governs the two narrower check boxes as well as their number fields. Those
    // fields follow the range box alone, not the check box beside them.
    for (int id : {IDC_REMOVE_MORE_THAN, IDC_REMOVE_LESS_THAN, IDC_MORE_THAN, IDC_LESS_THAN})
        EnableWindow(GetDlgItem(dialog, id), range);
}

INT_PTR CALLBACK CleanAssignmentsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* choice = DialogObject<AssignmentCleanup>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG:
        for (const CleanFlag& f : kCleanFlags)
            CheckDlgButton(dialog, f.control, (choice->flags & f.flag) ? BST_CHECKED : BST_UNCHECKED);
        // The fields show one decimal and OK reads the shown text, so 0.26 comes back as 0.3 even
        // when the user leaves it untouched.
        ShowNumber(dialog, IDC_MIN_TOTAL, Fixed(choice->minTotal, 1), 1);
        ShowNumber(dialog, IDC_MAX_TOTAL, Fixed(choice->maxTotal, 1), 1);
        ShowNumber(dialog, IDC_MORE_THAN, Fixed(choice->moreThan, 1), 1);
        ShowNumber(dialog, IDC_LESS_THAN, Fixed(choice->lessThan, 1), 1);
        EnableCleanFields(dialog);
        return TRUE;
    case WM_COMMAND:
        if (!choice)
            break;
        switch (LOWORD(wParam)) {
        case IDC_VALIDATE_TOTALS:
        case IDC_REMOVE_IN_RANGE:
            EnableCleanFields(dialog);
            return TRUE;
        case IDOK:
            // The flags are rebuilt from zero, so bits without a row in the table are dropped. A
            // disabled box that is still checked counts, so kRemoveMoreThan can be set without
            // kRemoveInRange.
            choice->flags = 0;
            for (const CleanFlag& f : kCleanFlags)
                if (IsDlgButtonChecked(dialog, f.control) == BST_CHECKED)
                    choice->flags |= f.flag;
            choice->minTotal = FieldNumber(dialog, IDC_MIN_TOTAL, 32);
            choice->maxTotal = FieldNumber(dialog, IDC_MAX_TOTAL, 32);
            choice->moreThan = FieldNumber(dialog, IDC_MORE_THAN, 32);
            choice->lessThan = FieldNumber(dialog, IDC_LESS_THAN, 32);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// ---- Weld Options and Reduce Face Count: one number each ----

struct NumberDialog {
    int field;
    int decimals;
    bool trimZeros;
    // Holds the proposal when the dialog opens and the typed number after OK; cancelling leaves it
    // as it was.
    float value;
};

std::string NumberText(const NumberDialog& d, float value)
{
    const std::string text = Fixed(value, d.decimals);
    return d.trimZeros ? TrimZeros(text) : text;
}

INT_PTR CALLBACK NumberDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = DialogObject<NumberDialog>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG: {
        char shown[96] = {};
        snprintf(shown, sizeof shown, "%s", Fixed(state->value, state->decimals).c_str());
        FormatLocaleNumber(shown, int(sizeof shown), state->decimals);
        std::string text = shown;
        // Trimming comes after the locale formatting, which is given the full number of decimals.
        // With a decimal comma, "0,000010000" becomes "0,00001". The loop does not look for a
        // separator, so trimZeros needs `decimals` above zero; otherwise the zeros of a whole
        // number would go.
        if (state->trimZeros) {
            // The user's decimal separator stays; only the zeros after it go.
            while (text.size() > 1 && text.back() == '0')
                text.pop_back();
        }
        SetDlgItemTextA(dialog, state->field, text.c_str());
        return TRUE;
    }
    case WM_COMMAND:
        if (!state)
            break;
        switch (LOWORD(wParam)) {
        case IDOK:
            state->value = FieldNumber(dialog, state->field, 64);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

bool RunNumberDialog(HWND owner, int templateId, NumberDialog& state)
{
    // Cancelling and a dialog that could not be opened both give false. The call blocks until the
    // dialog is closed, so the address of the caller's state stays valid throughout.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), owner, NumberDialogProc,
                           reinterpret_cast<LPARAM>(&state)) == IDOK;
}

} // namespace

bool RunAutoAssignDialog(HWND owner, IEditCharacter* host, ICharacterView* view)
{
    AutoAssignState state{host, view};
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_AUTO_ASSIGN), owner, AutoAssignProc,
                           reinterpret_cast<LPARAM>(&state)) == IDOK;
}

bool AskCleanAssignments(HWND owner, AssignmentCleanup& choice)
{
    // The dialog works on a copy, and `choice` is replaced as a whole only after OK.
    AssignmentCleanup asked = choice;
    if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CLEAN_ASSIGNMENTS), owner, CleanAssignmentsProc,
                        reinterpret_cast<LPARAM>(&asked)) != IDOK)
        return false;
    choice = asked;
    return true;
}

std::string EpsilonText(float epsilon)
{
    // A value under half of the ninth decimal, such as 0.0000000004, is rounded to zero and gives
    // "0.".
    return TrimZeros(Fixed(epsilon, 9));
}

std::string ReduceAngleText(float angle)
{
    return Fixed(angle, 2);
}

float LoadWeldDistance() noexcept
{
    return LoadSetting("Epsilon").value_or(kDefaultEpsilon);
}

float LoadReduceAngle() noexcept
{
    return LoadSetting("ReduceAngle").value_or(kDefaultReduceAngle);
}

bool AskWeldDistance(HWND owner, float& epsilon)
{
    // The proposal comes from the settings; the incoming `epsilon` is not looked at, only
    // overwritten on OK.
    NumberDialog state{IDC_WELD_EPSILON, 9, true, LoadWeldDistance()};
    if (!RunNumberDialog(owner, IDD_WELD_OPTIONS, state))
        return false;
    SaveSetting("Epsilon", EpsilonText(state.value));
    epsilon = state.value;
    return true;
}

bool AskReduceAngle(HWND owner, float& angle)
{
    NumberDialog state{IDC_REDUCE_ANGLE, 2, false, LoadReduceAngle()};
    if (!RunNumberDialog(owner, IDD_REDUCE_FACES, state))
        return false;
    // The settings keep two decimals while the command gets the number as typed: 12.346 is handed
    // on as it is, but 12.35 is proposed next time.
    SaveSetting("ReduceAngle", ReduceAngleText(state.value));
    angle = state.value;
    return true;
}

} // namespace kinovane
