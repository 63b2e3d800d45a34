/*
 * Runs the modal dialogs that split an animation, join several into one and pick groups of a
 * model, and reads and writes the text files they use. Each dialog's state struct lives on the
 * stack of the function that opens it and travels as the dialog parameter through DialogProcedure
 * to a Handle function. That function fills the controls on WM_INITDIALOG; on IDOK it reads them
 * back, does the work and ends the dialog. The raw pointers in the states are borrowed, which
 * holds because the modal call returns only after the dialog has ended.
 */
#include "AnimationDialogs.h"

#include "KeyEdits.h"

#include "DialogProcedure.h"
#include "FileDialogs.h"
#include "FileHandle.h"
#include "FileSave.h"
#include "KeyframeEditorResources.h"
#include "OleValues.h"
#include "RegistryKey.h"
#include "TextConversion.h"
#include "WholeFile.h"
#include "com/BestEffort.h"

#include <commctrl.h>

#include <algorithm>

namespace kinovane::animeditors {

namespace {

// The most ReadTextFile asks ReadWholeFile to accept: 1 << 20 is 1,048,576 bytes.
constexpr size_t kTextFileLimit = 1 << 20;
// Pairs of label and pattern, each ended by a zero. The literal's own terminator adds the second
// zero in a row that ends the list, so the written \0 at the end must stay.
constexpr wchar_t kTextFilter[] = L"Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";
constexpr wchar_t kLuaFilter[] = L"Lua Files (*.lua)\0*.lua\0All Files (*.*)\0*.*\0";

std::wstring WindowText(HWND window)
{
    // One more than the reported length leaves room for the terminator. The reported length can
    // exceed the real one, so the text is then cut to the count GetWindowTextW returns, which
    // leaves the terminator out.
    std::wstring text(size_t(std::max(0, GetWindowTextLengthW(window))) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

// ---- Split Animation ----

struct SplitState {
    ICharacter* character;
    IAnimation* source;
    std::string settingsKey;
    // Points at the caller's function object, which may be empty; the handlers therefore test
    // *chooser before they call it.
    const TextFileChooser* chooser;
};

// The position in this array is the combo box index and also the "Syntax" value in the registry: 0
// puts the name first, 1 the frames. Reordering the entries would change what stored settings
// mean.
const wchar_t* const kSyntaxes[] = {L"1) '<Name>' <First Frame> <Last Frame>", L"2) <First Frame> <Last Frame> <Name>"};

void SplitInit(HWND dialog, const SplitState& state) noexcept
{
    // These defaults stand when the key cannot be opened; value_or repeats them for a key that
    // lacks one of the values.
    DWORD syntax = 0, create = 1;
    CRegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, state.settingsKey.c_str(), KEY_READ)) {
        syntax = ReadDword(key.Handle(), "Syntax").value_or(0);
        create = ReadDword(key.Handle(), "Create").value_or(1);
    }
    CheckDlgButton(dialog, IDC_FORCE_ENDS, create ? BST_CHECKED : BST_UNCHECKED);
    for (const wchar_t* text : kSyntaxes)
        SendDlgItemMessageW(dialog, IDC_SPLIT_SYNTAX, CB_ADDSTRING, 0, LPARAM(text));
    // A stored value other than 1 selects the first syntax, so a stray number in the registry
    // cannot leave the box without a selection.
    SendDlgItemMessageW(dialog, IDC_SPLIT_SYNTAX, CB_SETCURSEL, syntax == 1 ? 1 : 0, 0);
    SetDlgItemTextW(dialog, IDC_SPLIT_EXAMPLES_1, L"Syntax 1 Examples:\r\nWalk 1-10\r\nRun 11-20\r\n'Long Jump' 21-30");
    SetDlgItemTextW(dialog, IDC_SPLIT_EXAMPLES_2, L"Syntax 2 Examples:\r\n1-10 Walk\r\n11-20 Run\r\n21-30 Long Jump");
}

void SplitOk(HWND dialog, const SplitState& state)
{
    // Without a source there is nothing to cut: OK leaves the dialog open and stores no choices.
    if (!state.source)
        return;
    const int syntax = int(SendDlgItemMessageW(dialog, IDC_SPLIT_SYNTAX, CB_GETCURSEL, 0, 0));
    const bool force = IsDlgButtonChecked(dialog, IDC_FORCE_ENDS) == BST_CHECKED;
    std::vector<SplitRange> ranges;
    std::wstring error;
    // The whole list is parsed before anything is edited, so a refused line leaves the character
    // unchanged and the user's text in place to correct. No selection (CB_ERR, -1) counts as the
    // name-first syntax.
    if (!ParseSplitRanges(WideToAnsi(WindowText(GetDlgItem(dialog, IDC_SPLIT_TEXT))),
                          syntax == 1 ? kSplitFramesFirst : kSplitNameFirst, NumFramesOf(state.source), ranges,
                          error)) {
        MessageBoxW(dialog, error.c_str(), L"Split Animation", MB_OK | MB_ICONWARNING);
        return;
    }
    SplitAnimation(state.character, state.source, ranges, force);
    // The choices are stored only here, after an accepted list, so neither Cancel nor a refused
    // list alters them. If the key cannot be created the split still stands.
    CRegistryKey key;
    if (key.Create(HKEY_CURRENT_USER, state.settingsKey.c_str())) {
        WriteDword(key.Handle(), "Syntax", DWORD(syntax == 1 ? 1 : 0));
        WriteDword(key.Handle(), "Create", force ? 1 : 0);
    }
    EndDialog(dialog, IDOK);
}

INT_PTR HandleSplit(HWND dialog, SplitState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SplitInit(dialog, state);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            SplitOk(dialog, state);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_SPLIT_LOAD: {
            std::wstring path, text;
            // The edit box is replaced only when a file was chosen and read; after a cancel or a
            // failed read the typed text stays.
            if (*state.chooser && (*state.chooser)(dialog, false, L"txt", L"Load", path) && ReadTextFile(path, text))
                SetDlgItemTextW(dialog, IDC_SPLIT_TEXT, text.c_str());
            return TRUE;
        }
        case IDC_SPLIT_SAVE: {
            std::wstring path;
            // The text is saved as typed, without parsing, so an unfinished list can be kept too.
            if (*state.chooser && (*state.chooser)(dialog, true, L"txt", L"Save", path))
                WriteTextFile(path, WideToAnsi(WindowText(GetDlgItem(dialog, IDC_SPLIT_TEXT))));
            return TRUE;
        }
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// ---- Append Animations ----

struct AppendState {
    ICharacter* character;
    const TextFileChooser* chooser;
    // Holds a reference to each animation while the dialog is open. Moving an item reorders the
    // list view and not this vector, so the indices stay valid.
    std::vector<ComPtr<IAnimation>> animations; // the items' data: indices into this
};

void InsertItem(HWND list, int at, const std::wstring& name, LPARAM data, bool checked) noexcept
{
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = at;
    // The structure wants a non-const pointer because it also serves for reading; an insert only
    // reads the text.
    item.pszText = const_cast<wchar_t*>(name.c_str());
    item.lParam = data;
    // The check box is part of the item's state and is set in a second step, at the index the
    // control reports, which need not be the one asked for.
    const int index = int(SendMessageW(list, LVM_INSERTITEMW, 0, LPARAM(&item)));
    ListView_SetCheckState(list, index, checked);
}

std::wstring ItemText(HWND list, int index)
{
    // Room for 127 characters and the terminator. A longer label is cut when its item is moved,
    // but the join and the frame info take names from the animations, not from here.
    wchar_t text[128] = {};
    ListView_GetItemText(list, index, 0, text, 128);
    return text;
}

LPARAM ItemData(HWND list, int index) noexcept
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    SendMessageW(list, LVM_GETITEMW, 0, LPARAM(&item));
    return item.lParam;
}

void AppendInit(HWND dialog, AppendState& state)
{
    CheckDlgButton(dialog, IDC_FORCE_ENDS, BST_CHECKED);
    HWND list = GetDlgItem(dialog, IDC_APPEND_LIST);
    // The check box style comes before the first insert, because InsertItem sets a check state on
    // each new item.
    ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES);
    ComPtr<IUserObject> folder, child;
    if (FAILED(state.character->GetAnimations(folder.put())) || !folder)
        return;
    // Walks the folder's children through their sibling links; a failed call or a null child ends
    // the walk. Children that do not offer IAnimation are passed over and get no item.
    for (HRESULT hr = folder->GetFirstChild(child.put()); SUCCEEDED(hr) && child;) {
        ComPtr<IAnimation> animation;
        if (SUCCEEDED(child.As(&animation))) {
            CBstr name;
            std::wstring text;
            if (SUCCEEDED(animation->get_Name(name.put())))
                text = TextOf(name.Get());
            // Stored first, so that size() - 1 is this animation's index: the third one gets item
            // data 2. The "(no name)" label is for display and is not given to the animation.
            state.animations.push_back(animation);
            InsertItem(list, ListView_GetItemCount(list), text.empty() ? L"(no name)" : text,
                       LPARAM(state.animations.size() - 1), true);
        }
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
}

void MoveItem(HWND dialog, int by)
{
    HWND list = GetDlgItem(dialog, IDC_APPEND_LIST);
    // The selection mark is -1 when no item has been picked; the check below then refuses the
    // move, as it does at either end of the list.
    const int at = int(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
    const int to = at + by;
    if (at < 0 || to < 0 || to >= ListView_GetItemCount(list))
        return;
    // Text, data and check state are read before the item is deleted, since they go with it.
    const std::wstring text = ItemText(list, at);
    const LPARAM data = ItemData(list, at);
    const bool checked = ListView_GetCheckState(list, at) != FALSE;
    ListView_DeleteItem(list, at);
    // With the item gone, those below it have moved up by one, so `to` is right in both
    // directions: in A B C, moving A down deletes index 0, leaving B C, and inserts at 1, giving B
    // A C.
    InsertItem(list, to, text, data, checked);
    // Selection and mark follow the item, so pressing the button again moves the same one further.
    ListView_SetItemState(list, to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(list, LVM_SETSELECTIONMARK, 0, to);
}

void AppendOk(HWND dialog, AppendState& state)
{
    const bool force = IsDlgButtonChecked(dialog, IDC_FORCE_ENDS) == BST_CHECKED;
    HWND list = GetDlgItem(dialog, IDC_APPEND_LIST);
    std::vector<IAnimation*> parts;
    // Going from top to bottom makes the list's order the order of the joined parts. The pointers
    // gathered here are borrowed from state.animations.
    for (int i = 0; i < ListView_GetItemCount(list); ++i)
        if (ListView_GetCheckState(list, i)) {
            const size_t index = size_t(ItemData(list, i));
            if (index < state.animations.size())
                parts.push_back(state.animations[index].Get());
        }
    std::wstring path;
    // Cancelling this file dialog skips only the frame info; the join below still runs.
    if (*state.chooser && (*state.chooser)(dialog, true, L"txt", L"Save animation frame info", path))
        WriteTextFile(path, AppendFrameInfo(parts));
    std::wstring name = WindowText(GetDlgItem(dialog, IDC_APPEND_NAME));
    AppendAnimations(state.character, parts, name.substr(0, 63), force);
    EndDialog(dialog, IDOK);
}

INT_PTR HandleAppend(HWND dialog, AppendState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        AppendInit(dialog, state);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            AppendOk(dialog, state);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_APPEND_UP:
        case IDC_APPEND_DOWN:
            MoveItem(dialog, LOWORD(wParam) == IDC_APPEND_UP ? -1 : 1);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// ---- Select Groups ----

struct GroupsState {
    IModel* model;
    std::vector<ULONG> ids; // the items' data: indices into this
    // Points at a local of AskGroups and is written only when OK is accepted.
    std::vector<ULONG>* chosen;
};

void GroupsInit(HWND dialog, GroupsState& state)
{
    SetWindowTextW(dialog, L"Select Groups");
    SetDlgItemTextW(dialog, IDC_SELECT_TEXT,
                    L"Only the vertices contained in the selected groups will be changed by the paste operation.");
    HWND list = GetDlgItem(dialog, IDC_SELECT_LIST);
    ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES);
    ComPtr<IUserObject> folder, child;
    // Without a model or its groups folder the list stays empty, so OK is refused and the dialog
    // can only be cancelled.
    if (!state.model || FAILED(state.model->GetGroups(folder.put())) || !folder)
        return;
    for (HRESULT hr = folder->GetFirstChild(child.put()); SUCCEEDED(hr) && child;) {
        ULONG id = 0;
        // Zeroed and one longer than the 64 passed below, so the label is still terminated, and
        // empty if GetName fails without writing.
        wchar_t name[65] = {};
        // Compared with S_OK rather than tested with SUCCEEDED, because S_FALSE would also count
        // as success.
        if (child->DerivesFromName(L"Group") == S_OK && SUCCEEDED(child->GetID(&id))) {
            BestEffort(child->GetName(name, 64));
            state.ids.push_back(id);
            InsertItem(list, ListView_GetItemCount(list), name, LPARAM(state.ids.size() - 1), true);
        }
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
}

void GroupsOk(HWND dialog, GroupsState& state)
{
    HWND list = GetDlgItem(dialog, IDC_SELECT_LIST);
    std::vector<ULONG> chosen;
    for (int i = 0; i < ListView_GetItemCount(list); ++i)
        if (ListView_GetCheckState(list, i)) {
            const size_t index = size_t(ItemData(list, i));
            if (index < state.ids.size())
                chosen.push_back(state.ids[index]);
        }
    // Refusing here keeps the dialog open, and the caller's list is untouched until at least one
    // group is checked.
    if (chosen.empty()) {
        MessageBoxW(dialog, L"At least one item must be selected.", L"", MB_OK);
        return;
    }
    *state.chosen = std::move(chosen);
    EndDialog(dialog, IDOK);
}

INT_PTR HandleGroups(HWND dialog, GroupsState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        GroupsInit(dialog, state);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            GroupsOk(dialog, state);
        else if (LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, IDCANCEL);
        else
            return FALSE;
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

bool AskGroups(HWND owner, IModel* model, std::vector<ULONG>& groups) noexcept
{
    try {
        // The dialog fills this local, so `groups` keeps its former content after Cancel, a dialog
        // that fails to open, or a lack of memory caught here.
        std::vector<ULONG> chosen;
        GroupsState state{model, {}, &chosen};
        if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SELECT_OBJECTS), owner,
                            DialogProcedure<GroupsState, HandleGroups>, reinterpret_cast<LPARAM>(&state)) != IDOK)
            return false;
        groups = std::move(chosen);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReadTextFile(const std::wstring& path, std::wstring& text)
{
    CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    if (!file.Valid() || FAILED(ReadWholeFile(file.Get(), bytes, kTextFileLimit)))
        return false;
    // find gives npos when there is no zero, the largest size_t, so min then keeps the full
    // length.
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    std::string lines;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // An LF gets a CR only if none stands before it: "a\nb\r\n" becomes "a\r\nb\r\n". The test
        // for i == 0 keeps bytes[i - 1] inside the string.
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            lines += '\r';
        lines += bytes[i];
    }
    text = AnsiToWide(lines);
    return true;
}

bool WriteTextFile(const std::wstring& path, const std::string& bytes) noexcept
{
    return SUCCEEDED(
        SaveFileReplacing(path.c_str(), [&](HANDLE file) { return WriteAllBytes(file, bytes.data(), bytes.size()); }));
}

bool ChooseTextFile(HWND owner, bool save, const wchar_t* extension, const wchar_t* title, std::wstring& path) noexcept
{
    // Compared by content. Null is ruled out first, as a view cannot be built from it; null and
    // any extension other than "lua" fall back to text files.
    const bool lua = extension && std::wstring_view(extension) == L"lua";
    return BrowseFile(owner, save, lua ? kLuaFilter : kTextFilter, lua ? L"lua" : L"txt", title, path);
}

bool RunSplitDialog(HWND owner, ICharacter* character, IAnimation* source, const std::string& settingsKey,
                    const TextFileChooser& chooser) noexcept
{
    if (!character)
        return false;
    try {
        // Copying settingsKey can allocate, so the state is built inside the try of this noexcept
        // function.
        SplitState state{character, source, settingsKey, &chooser};
        return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SPLIT_ANIMATION), owner,
                               DialogProcedure<SplitState, HandleSplit>, reinterpret_cast<LPARAM>(&state)) == IDOK;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool RunAppendDialog(HWND owner, ICharacter* character, const TextFileChooser& chooser) noexcept
{
    if (!character)
        return false;
    AppendState state{character, &chooser, {}};
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_APPEND_ANIMATIONS), owner,
                           DialogProcedure<AppendState, HandleAppend>, reinterpret_cast<LPARAM>(&state)) == IDOK;
}

} // namespace kinovane::animeditors
