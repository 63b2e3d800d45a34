/*
 * Lets the user choose with check boxes which objects of a source tree are included and, if asked
 * for, enter the name, version and GUID of a schema extension. The choice lives in a table of
 * objects: it is marked before the window opens, read when the rows are made, and written back
 * before the tree is refilled and on OK. Rows carry plain object pointers that lead from a box to
 * its table entry. When a box changes, checking a row also checks its parents and unchecking it
 * clears all rows below.
 */
#include "dialogs/MergeDialog.h"

#include "TextConversion.h"
#include "WindowPlacement.h"
#include "WindowRouting.h"
#include "dialogs/ModalDialog.h"
#include "com/BestEffort.h"
#include "tree/ObjectFlags.h"
#include "tree/TreeHelpers.h"

#include <commctrl.h>
#include <objbase.h>

#include <cwchar>
#include <vector>

namespace kinovane {

namespace {

// Posted after a check box changed, so that the rules read its new state.
constexpr UINT kMsgFollowCheck = WM_APP + 1;
// Serves both as the first line of the list and as the name of its record. ChooseExtension
// recognises the entry by this text, so the two must stay the same.
constexpr wchar_t kNewExtension[] = L"< new schema extension >";
// Controls that matter only when a schema extension is asked for. OnInitDialog hides them
// otherwise, so a control added for extensions belongs in this list too.
constexpr int kControlsOfExtensions[] = {
    1007, 1004, 355, 1005, 1006, IDC_MERGE_EXTENSIONS, IDC_MERGE_NAME, IDC_MERGE_VERSION, IDC_MERGE_GUID};

// A failed read counts as no flag set, so such an object is treated as neither System nor hidden:
// it gets marked and is shown.
DWORD FlagsOf(IUserObject* object, DWORD mask)
{
    DWORD flags = 0;
    return SUCCEEDED(object->GetFlags(mask, &flags)) ? flags & mask : 0;
}

// Marks the non-System objects below and including `object`, and every
// object above one of them; answers whether anything here was marked.
bool MarkBelow(IUserObject* object, ICheckTable& table)
{
    bool any = !FlagsOf(object, kFlagSystem);
    // The recursive call stands before the || so that it runs for every child. The other way
    // round, the first marked child would keep its siblings from being visited. A System folder
    // with one ordinary child is marked for the child's sake.
    for (const ComPtr<IUserObject>& child : ChildrenOf(object))
        any = MarkBelow(child.Get(), table) || any;
    if (any)
        table.SetEntry(object, 1);
    return any;
}

// Cuts after the conversion, so the limit of 63 counts ANSI bytes and not wide characters.
std::string Limited(const std::wstring& text)
{
    std::string ansi = WideToAnsi(text);
    if (ansi.size() > 63)
        ansi.resize(63);
    return ansi;
}

// A value that is missing or cannot be read gives an empty string. The BSTR belongs to the caller
// and is freed on both paths, as SysFreeString accepts null.
std::wstring ValueText(IUserObject* object, const wchar_t* name)
{
    BSTR text = nullptr;
    std::wstring result;
    if (SUCCEEDED(object->GetValueStringByName(name, &text)) && text)
        result = text;
    SysFreeString(text);
    return result;
}

std::wstring ItemText(HWND window, int id)
{
    wchar_t text[64] = {};
    GetDlgItemTextW(window, id, text, 64);
    return text;
}

// Gives back the pointer AddRows stored in the row, without a new reference. Callers must expect
// null when the row cannot be read.
IUserObject* RowObject(HWND tree, HTREEITEM row)
{
    TVITEMW item{};
    item.mask = TVIF_PARAM;
    item.hItem = row;
    return TreeView_GetItem(tree, &item) ? reinterpret_cast<IUserObject*>(item.lParam) : nullptr;
}

void SetChecked(HWND tree, HTREEITEM row, bool checked)
{
    TreeView_SetCheckState(tree, row, checked ? TRUE : FALSE);
}

// Changes the rows below but not the given row itself, which callers set on their own.
void CheckBelow(HWND tree, HTREEITEM row, bool checked)
{
    for (HTREEITEM child = TreeView_GetChild(tree, row); child; child = TreeView_GetNextSibling(tree, child)) {
        SetChecked(tree, child, checked);
        CheckBelow(tree, child, checked);
    }
}

// An included object needs its parents, so each row up to the root is checked. Siblings on the way
// keep their state.
void CheckAbove(HWND tree, HTREEITEM row)
{
    for (HTREEITEM up = TreeView_GetParent(tree, row); up; up = TreeView_GetParent(tree, up))
        SetChecked(tree, up, true);
}

} // namespace

void MarkInitialInclusion(IUserObject* source, bool animationsOnly, ICheckTable& table) noexcept
{
    if (!source)
        return;
    try {
        if (!animationsOnly) {
            MarkBelow(source, table);
            return;
        }
        // Only the Skeleton and Animations children are searched. The source is not visited by
        // MarkBelow in this case, so it gets its own entry once something below it was marked. A
        // missing child is skipped.
        bool any = false;
        for (const wchar_t* name : {L"Skeleton", L"Animations"}) {
            ComPtr<IUserObject> part;
            if (SUCCEEDED(source->GetChildByName(name, part.put())) && part)
                any = MarkBelow(part.Get(), table) || any;
        }
        if (any)
            table.SetEntry(source, 1);
    } catch (...) {
    }
}

CMergeDialog::CMergeDialog(IUserObject* source, std::wstring caption, bool schemaExtension,
                           bool animationsOnly) noexcept
    : source_(source), caption_(std::move(caption)), schemaExtension_(schemaExtension), animationsOnly_(animationsOnly)
{
}

INT_PTR CMergeDialog::Run(HWND owner)
{
    // The marks must be in the table before the dialog starts, because WM_INITDIALOG already fills
    // the tree from it.
    MarkInitialInclusion(source_.Get(), animationsOnly_, inclusion_);
    return ModalDialog::Run(this, IDD_MERGE, owner);
}

void CMergeDialog::OnInitDialog()
{
    tree_ = GetDlgItem(window_, IDC_MERGE_TREE);
    // Check boxes given in the template may come up unchecked whatever the
    // rows are set to (the state pictures are made late): set anew before
    // the tree fills, they take.
    const LONG_PTR style = GetWindowLongPtrW(tree_, GWL_STYLE);
    SetWindowLongPtrW(tree_, GWL_STYLE, style & ~LONG_PTR(TVS_CHECKBOXES));
    SetWindowLongPtrW(tree_, GWL_STYLE, style | TVS_CHECKBOXES);
    SetWindowTextW(window_, caption_.c_str());
    // Starts with room for two icons and grows by 1024 at a time. The tree control does not free
    // this list, so WM_DESTROY does.
    images_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 1024);
    TreeView_SetImageList(tree_, images_, TVSIL_NORMAL);
    if (schemaExtension_) {
        FillExtensions();
    } else {
        for (int id : kControlsOfExtensions)
            ShowWindow(GetDlgItem(window_, id), SW_HIDE);
        // The tree takes the room up to the right edge and the buttons.
        RECT client{}, cancel{}, tree{};
        GetClientRect(window_, &client);
        GetWindowRect(GetDlgItem(window_, IDCANCEL), &cancel);
        GetWindowRect(tree_, &tree);
        // Passing two points converts the whole rectangle from screen to client coordinates, which
        // MoveWindow expects for a child window.
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&cancel), 2);
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&tree), 2);
        // Leaves a margin of 7 pixels on the right and above Cancel. With a client width of 500
        // and the tree at 10, the tree becomes 483 wide.
        MoveWindow(tree_, tree.left, tree.top, client.right - 7 - tree.left, cancel.top - 7 - tree.top, TRUE);
    }
    // Comes last, since AddRows needs the image list and the check boxes set up above.
    FillTree();
}

void CMergeDialog::FillExtensions()
{
    HWND list = GetDlgItem(window_, IDC_MERGE_EXTENSIONS);
    SchemaExtensionRecord fresh;
    fresh.name = WideToAnsi(kNewExtension);
    fresh.version = "1.0.0";
    // Each record is added together with its line, so a line's index in the list is also its index
    // in extensions_. ChooseExtension relies on this, and a sorted list box would break it.
    extensions_.push_back(fresh);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kNewExtension));
    ComPtr<IUserObject> folder;
    // A source without the extensions folder still offers the entry for a new one.
    if (FAILED(source_->GetObjectByPath(L"./Schema/Extensions", folder.put())) || !folder)
        return;
    for (const ComPtr<IUserObject>& child : ChildrenOf(folder.Get())) {
        SchemaExtensionRecord record;
        const std::wstring name = ValueText(child.Get(), L"Name"), version = ValueText(child.Get(), L"Version");
        record.name = Limited(name);
        record.version = Limited(version);
        record.guid = Limited(ValueText(child.Get(), L"GUID"));
        extensions_.push_back(record);
        const std::wstring line = name + L" (" + version + L")";
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
}

void CMergeDialog::ChooseExtension()
{
    const LRESULT at = SendDlgItemMessageW(window_, IDC_MERGE_EXTENSIONS, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives a negative value when no line is selected.
    if (at < 0 || size_t(at) >= extensions_.size())
        return;
    const SchemaExtensionRecord& chosen = extensions_[size_t(at)];
    if (_stricmp(chosen.name.c_str(), WideToAnsi(kNewExtension).c_str()) == 0) {
        // A new extension gets a new identity each time it is chosen.
        GUID guid{};
        wchar_t text[64] = {};
        // If no GUID can be made, the field keeps its previous text while the name and version are
        // still reset.
        if (SUCCEEDED(CoCreateGuid(&guid)) && StringFromGUID2(guid, text, 64) > 0)
            SetDlgItemTextW(window_, IDC_MERGE_GUID, text);
        SetDlgItemTextW(window_, IDC_MERGE_NAME, L"(name)");
        SetDlgItemTextW(window_, IDC_MERGE_VERSION, L"1.0.0");
        return;
    }
    SetDlgItemTextW(window_, IDC_MERGE_NAME, AnsiToWide(chosen.name).c_str());
    SetDlgItemTextW(window_, IDC_MERGE_VERSION, AnsiToWide(chosen.version).c_str());
    SetDlgItemTextW(window_, IDC_MERGE_GUID, AnsiToWide(chosen.guid).c_str());
}

HTREEITEM CMergeDialog::AddRows(HTREEITEM parent, IUserObject* object)
{
    // A hidden object takes its whole subtree with it, as its children are not visited either.
    if (FlagsOf(object, hiddenMask_))
        return nullptr;
    wchar_t name[64] = {};
    BestEffort(object->GetName(name, 64));
    int image = -1;
    HICON icon = nullptr;
    if (SUCCEEDED(object->GetIcon(&icon)) && icon)
        image = ImageList_AddIcon(images_, icon);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    // Without an icon the image fields are left out of the mask, so the -1 is not passed on as an
    // image index.
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | (image >= 0 ? TVIF_IMAGE | TVIF_SELECTEDIMAGE : 0);
    insert.item.pszText = name;
    insert.item.iImage = insert.item.iSelectedImage = image;
    // The row takes no reference, so the object must stay alive in the source tree as long as the
    // row exists.
    insert.item.lParam = reinterpret_cast<LPARAM>(object);
    HTREEITEM row = TreeView_InsertItem(tree_, &insert);
    if (!row)
        return nullptr;
    LONG included = 0;
    // An object without a table entry comes up unchecked, the same as one whose entry is 0.
    SetChecked(tree_, row, SUCCEEDED(inclusion_.GetEntry(object, &included)) && included == 1);
    for (const ComPtr<IUserObject>& child : ChildrenOf(object))
        AddRows(row, child.Get());
    // Expanding has to wait until the children are added, because a row without children cannot be
    // expanded.
    if (FlagsOf(object, kFlagExpanded))
        TreeView_Expand(tree_, row, TVE_EXPAND);
    return row;
}

void CMergeDialog::FillTree()
{
    // Drawing is off while the rows are replaced, to avoid flicker. It must be turned on again
    // afterwards, and the tree is then repainted as a whole.
    SendMessageW(tree_, WM_SETREDRAW, FALSE, 0);
    TreeView_DeleteAllItems(tree_);
    if (source_)
        AddRows(TVI_ROOT, source_.Get());
    if (HTREEITEM root = TreeView_GetRoot(tree_))
        TreeView_Expand(tree_, root, TVE_EXPAND);
    SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree_, nullptr, TRUE);
}

// Walks the rows with a list of pending ones instead of recursion. Only objects that have a row
// are written, so those hidden at the moment keep their earlier entry.
void CMergeDialog::SaveChecks()
{
    std::vector<HTREEITEM> pending;
    for (HTREEITEM row = TreeView_GetRoot(tree_); row; row = TreeView_GetNextSibling(tree_, row))
        pending.push_back(row);
    while (!pending.empty()) {
        const HTREEITEM row = pending.back();
        pending.pop_back();
        if (IUserObject* object = RowObject(tree_, row))
            inclusion_.SetEntry(object, TreeView_GetCheckState(tree_, row) == 1 ? 1 : 0);
        for (HTREEITEM child = TreeView_GetChild(tree_, row); child; child = TreeView_GetNextSibling(tree_, child))
            pending.push_back(child);
    }
}

// Keeps the rule that a checked row has checked parents. Checking a row does not check its
// children, which is what CheckAll is for. A null row, as when Space is pressed with nothing
// selected, is ignored.
void CMergeDialog::FollowCheck(HTREEITEM row)
{
    if (!row)
        return;
    if (TreeView_GetCheckState(tree_, row) == 1)
        CheckAbove(tree_, row);
    else
        CheckBelow(tree_, row, false);
}

void CMergeDialog::CheckAll()
{
    HTREEITEM row = TreeView_GetSelection(tree_);
    if (!row)
        return;
    SetChecked(tree_, row, true);
    CheckAbove(tree_, row);
    CheckBelow(tree_, row, true);
}

void CMergeDialog::Accept()
{
    // The table and the extension's texts are filled before the dialog ends, while the controls
    // can still be read.
    SaveChecks();
    if (schemaExtension_) {
        extension_.name = Limited(ItemText(window_, IDC_MERGE_NAME));
        extension_.version = Limited(ItemText(window_, IDC_MERGE_VERSION));
        extension_.guid = Limited(ItemText(window_, IDC_MERGE_GUID));
    }
    EndDialog(window_, IDOK);
}

INT_PTR CMergeDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        uikit::CentreOverOwner(window_);
        return TRUE;
    case kMsgFollowCheck: {
        const auto row = reinterpret_cast<HTREEITEM>(lParam);
        // Zero for a mouse click, otherwise the check state at the key press plus one: 1 for
        // unchecked, 2 for checked. If an unchecked row is still unchecked (0 + 1 == 1), the
        // control did not turn the box and it is checked here. If it did turn, 1 + 1 differs from
        // 1 and the row is left as it is.
        const UINT before = UINT(wParam);
        if (row && before && UINT(TreeView_GetCheckState(tree_, row) + 1) == before)
            SetChecked(tree_, row, before == 1);
        FollowCheck(row);
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom != IDC_MERGE_TREE)
            return FALSE;
        if (header->code == NM_CLICK) {
            TVHITTESTINFO hit{};
            GetCursorPos(&hit.pt);
            ScreenToClient(tree_, &hit.pt);
            // Only a click on the check box itself counts. NM_CLICK arrives before the control
            // changes the box, so the rules are posted to run afterwards.
            if (TreeView_HitTest(tree_, &hit) && (hit.flags & TVHT_ONITEMSTATEICON))
                PostMessageW(window_, kMsgFollowCheck, 0, reinterpret_cast<LPARAM>(hit.hItem));
        } else if (header->code == TVN_KEYDOWN && reinterpret_cast<const NMTVKEYDOWN*>(lParam)->wVKey == VK_SPACE) {
            // Space works as a click on the check box; whether the control
            // turns the box itself is looked at once the key is done.
            const HTREEITEM row = TreeView_GetSelection(tree_);
            PostMessageW(window_, kMsgFollowCheck, WPARAM(row ? TreeView_GetCheckState(tree_, row) + 1 : 0),
                         reinterpret_cast<LPARAM>(row));
        } else if (header->code == NM_DBLCLK) {
            // A double click neither expands nor collapses.
            SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
            // A dialog procedure passes a notification's result through DWLP_MSGRESULT, and that
            // value counts only when the procedure returns TRUE.
            return TRUE;
        } else if (header->code == TVN_ITEMEXPANDEDW) {
            // The state is kept as a flag on the object, so AddRows can open the same rows again
            // when the tree is refilled.
            const auto* changed = reinterpret_cast<const NMTREEVIEWW*>(lParam);
            if (auto* object = reinterpret_cast<IUserObject*>(changed->itemNew.lParam))
                BestEffort(object->SetFlags(kFlagExpanded, changed->action == TVE_EXPAND ? kFlagExpanded : 0));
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
        case IDC_MERGE_CHECK_ALL:
            CheckAll();
            return TRUE;
        case IDC_MERGE_SHOW_HIDDEN:
            // FillTree deletes all rows, so the current checks must be saved first or they would
            // be lost.
            SaveChecks();
            // Objects flagged kFlagNoPersist stay out of the tree whatever the box says. Checking
            // it lifts only the mask for kFlagHidden.
            hiddenMask_ = kFlagNoPersist | (IsDlgButtonChecked(window_, IDC_MERGE_SHOW_HIDDEN) ? 0 : kFlagHidden);
            FillTree();
            return TRUE;
        case IDC_MERGE_EXTENSIONS:
            if (HIWORD(wParam) == LBN_SELCHANGE)
                ChooseExtension();
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // The tree still exists when its parent gets WM_DESTROY, so the image list is taken from
        // it before being destroyed.
        TreeView_SetImageList(tree_, nullptr, TVSIL_NORMAL);
        if (images_)
            ImageList_Destroy(images_);
        images_ = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace kinovane
