/*
 * Lets the user pick a key and modifiers for an object and stores them as its accelerator. The
 * dialog procedure fills its controls from the object's Key and Modifiers and passes the choice to
 * AssignAccelerator on OK. That function looks for another Binding with the same combination, asks
 * before taking it away, and writes the changes as one undo group. A key of -1 means no key; the
 * modifier bits are 1 for Ctrl, 2 for Alt and 4 for Shift.
 */
#include "AcceleratorDialog.h"

#include "CommandObjects.h"
#include "KeyNames.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "classes/BuiltinClassIDs.h"
#include "com/ComIdentity.h"
#include "tree/ProgramServices.h"
#include "WindowRouting.h"

#include <string>

namespace kinovane::shell {

namespace {

// Both values are empty, so the notice tells only that something changed; the new combination has
// to be read from Key and Modifiers.
void FireAcceleratorChanged(IUserObject* object) noexcept
{
    CVariant empty;
    CVariant emptyOld;
    object->FirePropertyChangeByName(L"Accelerator", &empty.Get(), &emptyOld.Get(), FALSE);
}

// The first other Binding of the root with exactly this key and these modifiers.
ComPtr<IUserObject> FindClash(IUserObject* object, LONG key, DWORD modifiers)
{
    for (const ComPtr<IUserObject>& other : DescendantsOf(TopOf(object).Get(), kClassBinding)) {
        if (SameComObject(other.Get(), object))
            continue;
        LONG otherKey = -1;
        DWORD otherModifiers = 0;
        // Both values must be readable and equal: Ctrl with a key (1) does not clash with
        // Ctrl+Shift and the same key (5). A Binding whose values cannot be read is passed over.
        if (SUCCEEDED(other->GetValueLongByName(L"Key", &otherKey)) && otherKey == key &&
            SUCCEEDED(other->GetValueDWORDByName(L"Modifiers", &otherModifiers)) && otherModifiers == modifiers)
            return other;
    }
    return nullptr;
}

INT_PTR CALLBACK AcceleratorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* object = DialogObject<IUserObject>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG: {
        LONG key = -1;
        object->GetValueLongByName(L"Key", &key);
        DWORD modifiers = 0;
        object->GetValueDWORDByName(L"Modifiers", &modifiers);
        HWND combo = GetDlgItem(dialog, kAcceleratorKeyCombo);
        int count = 0;
        const KeyNameEntry* names = GetKeyNameTable(&count);
        for (int i = 0; names && i < count; ++i) {
            const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].name));
            // Uses the index the combo box returned, not i, because a sorted list may place the
            // name elsewhere.
            SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), LPARAM(names[i].virtualKey));
            // If no name matches, nothing is selected, and OK then reads the key as -1.
            if (names[i].virtualKey == key)
                SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
        }
        CheckDlgButton(dialog, kAcceleratorCtrl, (modifiers & 1) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kAcceleratorAlt, (modifiers & 2) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kAcceleratorShift, (modifiers & 4) ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            HWND combo = GetDlgItem(dialog, kAcceleratorKeyCombo);
            const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            const LONG key = selected == CB_ERR ? -1 : LONG(SendMessageW(combo, CB_GETITEMDATA, WPARAM(selected), 0));
            // Ctrl and Shift ticked together give 1 | 4 = 5, the same bits that WM_INITDIALOG
            // tests.
            const DWORD modifiers = (IsDlgButtonChecked(dialog, kAcceleratorCtrl) == BST_CHECKED ? 1 : 0) |
                                    (IsDlgButtonChecked(dialog, kAcceleratorAlt) == BST_CHECKED ? 2 : 0) |
                                    (IsDlgButtonChecked(dialog, kAcceleratorShift) == BST_CHECKED ? 4 : 0);
            // When the user declines to replace a clash the dialog stays open, so another
            // combination can be tried.
            if (AssignAccelerator(dialog, object, key, modifiers))
                EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case kAcceleratorClear:
            // Only resets the controls to the first list entry and no modifiers; the object is
            // unchanged until OK.
            SendDlgItemMessageW(dialog, kAcceleratorKeyCombo, CB_SETCURSEL, 0, 0);
            for (int box : {kAcceleratorCtrl, kAcceleratorAlt, kAcceleratorShift})
                CheckDlgButton(dialog, box, BST_UNCHECKED);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

bool AssignAccelerator(HWND owner, IUserObject* object, LONG key, DWORD modifiers) noexcept
{
    if (!object)
        return false;
    try {
        ComPtr<IUserObject> clash;
        // Any number of objects may have no key, so -1 skips the search and leaves clash null.
        if (key != -1 && (clash = FindClash(object, key, modifiers))) {
            CBstr path;
            clash->GetPath(path.put());
            const std::wstring text = L"Accelerator is already in use: " + std::wstring(path.Get() ? path.Get() : L"") +
                                      L"\nWould you like to replace it?";
            if (ReportMessage(owner, text.c_str(), L"Duplicate Accelerator", MB_YESNO) != IDYES)
                return false;
        }
        // Opened only after the question, so declining leaves no undo group behind. Taking the key
        // from one object and giving it to the other are undone together.
        object->BeginUndoGroup(L"Set Accelerator");
        // The other object gives the key up first: the table refuses a key that is still held.
        if (clash) {
            SetLong(clash.Get(), L"Key", -1);
            SetLong(clash.Get(), L"Modifiers", 0);
            FireAcceleratorChanged(clash.Get());
        }
        SetLong(object, L"Key", key);
        SetLong(object, L"Modifiers", LONG(modifiers));
        FireAcceleratorChanged(object);
        object->EndUndoGroup(TRUE);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

INT_PTR RunSetAcceleratorDialog(HWND owner, IUserObject* object) noexcept
{
    if (!object)
        return IDCANCEL;
    // The dialog holds only a raw pointer, so this reference keeps the object alive while the
    // modal loop runs other code.
    const ComPtr<IUserObject> keep(object);
    // The result can also be 0 or -1 when the dialog cannot be shown, so compare it with IDOK to
    // detect a change.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kSetAcceleratorDialog), owner, AcceleratorProc,
                           reinterpret_cast<LPARAM>(object));
}

} // namespace kinovane::shell
