/*
 * Runs a dialog that edits a list of tool categories and the shortcuts in each. Buttons act only
 * on the schema objects; nearly all rows then change through onEvent, which adds, removes or
 * reinserts the row of the object that the event names. Rows carry raw interface pointers as item
 * data, and held_ keeps those objects alive, so a pointer must enter held_ before it goes into a
 * row. category_ is the category whose shortcuts are shown and can be null. The event connection
 * lasts from the end of OnInitDialog until Close or WM_DESTROY.
 */
#include "CustomizeTools.h"

#include "ToolObjects.h"
#include "classes/BuiltinClassIDs.h"
#include "WindowRouting.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

#include <string>
#include <vector>

namespace kinovane::tools {

namespace {

// The neighbour on either side, or null at the end, on failure or for a null object, so that loops
// can use the result as their condition.
ComPtr<IUserObject> Sibling(IUserObject* object, bool next) noexcept
{
    ComPtr<IUserObject> sibling;
    // Compared with S_OK, not tested with SUCCEEDED: a success code such as S_FALSE ends the walk
    // too.
    if (!object || (next ? object->GetNextSibling(sibling.put()) : object->GetPrevSibling(sibling.put())) != S_OK)
        return nullptr;
    return sibling;
}

} // namespace

// Both interface pointers are kept as references, and either may be null. If memory runs out, *out
// is null.
HRESULT CCustomizeTools::Create(IUserObject* list, IUserObject* category, CCustomizeTools** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CCustomizeTools();
    if (!*out)
        return E_OUTOFMEMORY;
    (*out)->list_ = ComPtr<IUserObject>(list);
    (*out)->category_ = ComPtr<IUserObject>(category);
    return S_OK;
}

// Blocks until the dialog ends. After Close the result is IDCANCEL.
INT_PTR CCustomizeTools::Run(HWND owner) noexcept
{
    // The modal loop dispatches messages to this object, so it must outlive the call even if the
    // caller's reference goes away meanwhile.
    const ComPtr<CCustomizeTools> hold(this);
    // Set before the window exists, because Close reads it to choose between EndDialog and
    // DestroyWindow.
    modal_ = true;
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kCustomizeToolsDialog), owner, &DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

HWND CCustomizeTools::CreateModeless(HWND owner) noexcept
{
    modal_ = false;
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kCustomizeToolsDialog), owner, &DialogProc,
                              reinterpret_cast<LPARAM>(this));
}

// Routes the window's messages to the object passed as the creation parameter. Messages that come
// while no object is bound to the window get the default handling.
INT_PTR CALLBACK CCustomizeTools::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = DialogObject<CCustomizeTools>(dialog, message, lParam);
    if (!self)
        return FALSE;
    // Handling a message can destroy the window or run event handlers, so the object is kept until
    // the message is done.
    const ComPtr<CCustomizeTools> hold(self);
    switch (message) {
    case WM_INITDIALOG:
        self->OnInitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        self->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        self->Close();
        return TRUE;
    case WM_DESTROY:
        // Also reached when the window is destroyed without Close. The connection goes first, then
        // the binding, then dialog_, whose null value makes onEvent, UpdateButtons and
        // SelectedItem do nothing.
        self->events_.reset();
        ForgetDialogObject(dialog);
        self->dialog_ = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

// Fills the three lists and only then starts listening. Each part copes with a null list_ or
// category_ by leaving its rows out.
void CCustomizeTools::OnInitDialog(HWND dialog) noexcept
{
    dialog_ = dialog;
    try {
        ComPtr<IUserObject> child;
        if (!list_ || list_->GetFirstChild(child.put()) != S_OK)
            child = nullptr;
        for (; child; child = Sibling(child.Get(), true))
            if (Derives(child.Get(), kClassToolCategory))
                AddCategoryItem(child.Get());
        // Selects the starting category's row. A category that has no row in this list is dropped,
        // so category_ never names one the user cannot see.
        if (category_) {
            const HWND categories = GetDlgItem(dialog_, kCategoriesList);
            const int count = int(SendMessageW(categories, LB_GETCOUNT, 0, 0));
            bool found = false;
            // Compares COM identity, not pointer values, since one object can be reached through
            // different interface pointers.
            for (int item = 0; item < count; ++item)
                if (SameComObject(reinterpret_cast<IUserObject*>(SendMessageW(categories, LB_GETITEMDATA, item, 0)),
                                  category_.Get())) {
                    SendMessageW(categories, LB_SETCURSEL, item, 0);
                    found = true;
                }
            if (!found)
                category_ = nullptr;
        }
        // The tools of the category's root, listed once.
        ComPtr<IUserClassRoot> root;
        ComPtr<IUserObject> top;
        ComPtr<IEnumUserObjects> tools;
        LONG count = 0;
        // Any failed step leaves the available tools empty. This is the only place that fills
        // them, so a dialog opened without a category shows none.
        if (category_ && SUCCEEDED(category_->GetRoot(root.put())) && root && SUCCEEDED(root.As(&top)) && top &&
            SUCCEEDED(top->GetChildrenByDerivedClassID(kClassTool, tools.put(), &count, 1)) && tools) {
            const HWND available = GetDlgItem(dialog_, kAvailableToolsList);
            for (;;) {
                ComPtr<IUserObject> tool;
                ULONG fetched = 0;
                // The enumerator is read one object at a time; anything but S_OK with exactly one
                // object ends the loop.
                if (tools->Next(1, tool.put(), &fetched) != S_OK || fetched != 1 || !tool)
                    break;
                const std::wstring name = ShortName(tool.Get());
                if (IsNamed(name.c_str(), L"(selected tool)"))
                    continue;
                const LRESULT item = SendMessageW(available, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
                // LB_ERR and LB_ERRSPACE are both negative, so a row exists only if the index is 0
                // or more. The tool is held before its pointer is stored.
                if (item >= 0) {
                    held_.push_back(tool);
                    SendMessageW(available, LB_SETITEMDATA, item, reinterpret_cast<LPARAM>(tool.Get()));
                }
            }
        }
        FillCurrentTools();
        // Connected after the fill, because AddCategoryItem does not check whether a category
        // already has a row.
        if (list_)
            events_ = std::make_unique<CEventConnection>(list_.Get(), static_cast<IKinovaneEvents*>(this), kListEvents,
                                                         SOURCE_PHASE | BUBBLE_PHASE, nullptr, ltInstance);
    } catch (...) {
        // Out of memory: the dialog shows what it got.
    }
    // Matches the buffer in EditText, which has room for kNameLimit characters and the terminator.
    SendDlgItemMessageW(dialog_, kCategoryNameEdit, EM_LIMITTEXT, kNameLimit, 0);
    UpdateButtons();
}

// The list box picks the row's position, so the returned index is the one to attach the pointer
// to.
void CCustomizeTools::AddCategoryItem(IUserObject* category) noexcept
{
    if (!dialog_ || !category)
        return;
    try {
        const std::wstring name = ShortName(category);
        const HWND categories = GetDlgItem(dialog_, kCategoriesList);
        const LRESULT item = SendMessageW(categories, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (item < 0)
            return;
        held_.push_back(ComPtr<IUserObject>(category));
        SendMessageW(categories, LB_SETITEMDATA, item, reinterpret_cast<LPARAM>(category));
    } catch (...) {
        // Out of memory: the category is not listed.
    }
}

// Takes out the category's rows and, if it was the shown category, forgets it and empties its
// shortcut list. held_ keeps its reference.
void CCustomizeTools::RemoveCategoryItem(IUserObject* category) noexcept
{
    const HWND categories = GetDlgItem(dialog_, kCategoriesList);
    const int count = int(SendMessageW(categories, LB_GETCOUNT, 0, 0));
    // Runs backwards, so that deleting a row does not shift the rows still to be checked.
    for (int item = count - 1; item >= 0; --item)
        if (SameComObject(reinterpret_cast<IUserObject*>(SendMessageW(categories, LB_GETITEMDATA, item, 0)),
                          category)) {
            // The list would move the selection to the row that takes this place.
            if (SendMessageW(categories, LB_GETCURSEL, 0, 0) == item)
                SendMessageW(categories, LB_SETCURSEL, WPARAM(-1), 0);
            SendMessageW(categories, LB_DELETESTRING, item, 0);
        }
    if (SameComObject(category, category_.Get())) {
        category_ = nullptr;
        SendDlgItemMessageW(dialog_, kCurrentToolsList, LB_RESETCONTENT, 0, 0);
    }
}

// Rebuilds the shortcut list from category_'s children, in child order. Children that are not
// shortcuts, or have no target, get no row.
void CCustomizeTools::FillCurrentTools() noexcept
{
    const HWND current = GetDlgItem(dialog_, kCurrentToolsList);
    SendMessageW(current, LB_RESETCONTENT, 0, 0);
    if (!category_)
        return;
    try {
        ComPtr<IUserObject> child;
        if (category_->GetFirstChild(child.put()) != S_OK)
            child = nullptr;
        for (; child; child = Sibling(child.Get(), true)) {
            if (!Derives(child.Get(), kClassToolShortcut))
                continue;
            const ComPtr<IUserObject> target = TargetOf(child.Get());
            if (!target)
                continue;
            // The row shows the target's name but carries the shortcut, which is what the remove
            // and move commands act on.
            const std::wstring name = ShortName(target.Get());
            const LRESULT item = SendMessageW(current, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
            if (item >= 0) {
                held_.push_back(child);
                SendMessageW(current, LB_SETITEMDATA, item, reinterpret_cast<LPARAM>(child.Get()));
            }
        }
    } catch (...) {
        // Out of memory: the list shows what it got.
    }
}

void CCustomizeTools::RemoveShortcutItem(IUserObject* shortcut) noexcept
{
    const HWND current = GetDlgItem(dialog_, kCurrentToolsList);
    const int count = int(SendMessageW(current, LB_GETCOUNT, 0, 0));
    for (int item = count - 1; item >= 0; --item)
        if (SameComObject(reinterpret_cast<IUserObject*>(SendMessageW(current, LB_GETITEMDATA, item, 0)), shortcut))
            SendMessageW(current, LB_DELETESTRING, item, 0);
}

// Brings one shortcut's row in line with its present state: it removes the old row, then adds a
// new one only if the shortcut has a target and belongs to category_. This one path therefore
// serves creation, retargeting and moves in or out.
void CCustomizeTools::ReinsertShortcut(IUserObject* shortcut) noexcept
{
    const HWND current = GetDlgItem(dialog_, kCurrentToolsList);
    // Read before the removal, which would lose the selection.
    const bool wasSelected = SameComObject(SelectedItem(kCurrentToolsList), shortcut);
    RemoveShortcutItem(shortcut);
    const ComPtr<IUserObject> target = TargetOf(shortcut);
    if (!target || !SameComObject(ParentOf(shortcut).Get(), category_.Get()))
        return;
    // Before the entry of the next sibling that is listed.
    int before = -1;
    const int count = int(SendMessageW(current, LB_GETCOUNT, 0, 0));
    // Siblings without a row, such as shortcuts with no target, are passed over until a listed one
    // is found.
    for (ComPtr<IUserObject> next = Sibling(shortcut, true); next && before < 0; next = Sibling(next.Get(), true))
        for (int item = 0; item < count; ++item)
            if (SameComObject(reinterpret_cast<IUserObject*>(SendMessageW(current, LB_GETITEMDATA, item, 0)),
                              next.Get())) {
                before = item;
                break;
            }
    try {
        const std::wstring name = ShortName(target.Get());
        const LRESULT item =
            SendMessageW(current, LB_INSERTSTRING, WPARAM(before), reinterpret_cast<LPARAM>(name.c_str()));
        if (item < 0)
            return;
        held_.push_back(ComPtr<IUserObject>(shortcut));
        SendMessageW(current, LB_SETITEMDATA, item, reinterpret_cast<LPARAM>(shortcut));
        if (wasSelected)
            SendMessageW(current, LB_SETCURSEL, item, 0);
    } catch (...) {
        // Out of memory: the shortcut is not listed.
    }
}

// The returned pointer is borrowed from held_. Callers that go on to change the object wrap it in
// a ComPtr first.
IUserObject* CCustomizeTools::SelectedItem(int list) const noexcept
{
    if (!dialog_)
        return nullptr;
    const LRESULT item = SendDlgItemMessageW(dialog_, list, LB_GETCURSEL, 0, 0);
    if (item == LB_ERR)
        return nullptr;
    const LRESULT data = SendDlgItemMessageW(dialog_, list, LB_GETITEMDATA, item, 0);
    return data == LB_ERR ? nullptr : reinterpret_cast<IUserObject*>(data);
}

// Longer text is cut to kNameLimit characters; an empty or unreadable control gives an empty
// string.
std::wstring CCustomizeTools::EditText() const
{
    wchar_t text[kNameLimit + 1] = {};
    GetDlgItemTextW(dialog_, kCategoryNameEdit, text, int(kNameLimit + 1));
    return text;
}

// Must run after each change of selection or rows, since LB_SETCURSEL and row deletion send no
// LBN_SELCHANGE.
void CCustomizeTools::UpdateButtons() noexcept
{
    if (!dialog_)
        return;
    const bool category = SelectedItem(kCategoriesList) != nullptr;
    const bool tool = SelectedItem(kAvailableToolsList) != nullptr;
    const bool shortcut = SelectedItem(kCurrentToolsList) != nullptr;
    EnableWindow(GetDlgItem(dialog_, kRemoveCategory), category);
    EnableWindow(GetDlgItem(dialog_, kRenameCategory), category);
    // Needs category_ as well as a tool, because the new shortcut is created as its child.
    EnableWindow(GetDlgItem(dialog_, kAddShortcut), tool && category_);
    EnableWindow(GetDlgItem(dialog_, kRemoveShortcut), shortcut);
    // Enabled for any selected shortcut, also the first and last; at the ends the command finds no
    // sibling and does nothing.
    EnableWindow(GetDlgItem(dialog_, kMoveShortcutUp), shortcut);
    EnableWindow(GetDlgItem(dialog_, kMoveShortcutDown), shortcut);
}

void CCustomizeTools::OnCommand(int id, int code) noexcept
{
    try {
        switch (id) {
        case kCategoriesList:
            if (code == LBN_SELCHANGE) {
                // With no row selected this sets category_ to null, and FillCurrentTools then just
                // empties the list.
                category_ = ComPtr<IUserObject>(SelectedItem(kCategoriesList));
                FillCurrentTools();
            }
            break;
        case kAvailableToolsList:
        case kCurrentToolsList:
            break;
        case kCreateCategory:
            if (list_) {
                ComPtr<IUserObject> made;
                if (SUCCEEDED(list_->CreateChildByName(EditText().c_str(), L"ToolCategory", nullptr, made.put())) &&
                    made) {
                    // The new category becomes the shown one. Its row comes from onEvent, so this
                    // code only looks it up and selects it; selecting by message sends no
                    // notification, hence the explicit FillCurrentTools.
                    category_ = made;
                    const HWND categories = GetDlgItem(dialog_, kCategoriesList);
                    const int count = int(SendMessageW(categories, LB_GETCOUNT, 0, 0));
                    for (int item = 0; item < count; ++item)
                        if (SameComObject(
                                reinterpret_cast<IUserObject*>(SendMessageW(categories, LB_GETITEMDATA, item, 0)),
                                made.Get()))
                            SendMessageW(categories, LB_SETCURSEL, item, 0);
                    FillCurrentTools();
                }
            }
            break;
        case kRemoveCategory:
            if (const ComPtr<IUserObject> category{SelectedItem(kCategoriesList)})
                BestEffort(category->RemoveSelf());
            break;
        case kRenameCategory:
            // The rename event removes and adds the row again, which also clears category_, so
            // afterwards no category is selected.
            if (const ComPtr<IUserObject> category{SelectedItem(kCategoriesList)})
                BestEffort(category->SetName(EditText().c_str()));
            break;
        case kAddShortcut: {
            const ComPtr<IUserObject> tool{SelectedItem(kAvailableToolsList)};
            if (!tool || !category_)
                break;
            ComPtr<IUserObject> shortcut;
            // The shortcut starts without a target and so gets no row yet; the event for setting
            // "Target" below brings it into the list.
            if (FAILED(category_->CreateChildByName(nullptr, L"ToolShortcut", nullptr, shortcut.put())) || !shortcut)
                break;
            VARIANT target;
            V_VT(&target) = VT_UNKNOWN;
            // The variant only borrows the pointer that `tool` holds, so it must not be cleared.
            V_UNKNOWN(&target) = tool.Get();
            BestEffort(shortcut->SetValueByName(L"Target", &target));
            break;
        }
        case kRemoveShortcut:
            if (const ComPtr<IUserObject> shortcut{SelectedItem(kCurrentToolsList)})
                BestEffort(shortcut->RemoveSelf());
            break;
        case kMoveShortcutUp:
        case kMoveShortcutDown: {
            const ComPtr<IUserObject> shortcut{SelectedItem(kCurrentToolsList)};
            const ComPtr<IUserObject> parent = ParentOf(shortcut.Get());
            if (!shortcut || !parent)
                break;
            // MoveChild takes the sibling to stand before. Up passes the previous one. Down passes
            // the one after the next: with A, B, C, D, moving B down puts it before D, giving A,
            // C, B, D. If C were last, that argument would be null.
            if (id == kMoveShortcutUp) {
                if (const ComPtr<IUserObject> previous = Sibling(shortcut.Get(), false))
                    BestEffort(parent->MoveChild(shortcut.Get(), previous.Get()));
            } else if (const ComPtr<IUserObject> next = Sibling(shortcut.Get(), true)) {
                const ComPtr<IUserObject> after = Sibling(next.Get(), true);
                BestEffort(parent->MoveChild(shortcut.Get(), after.Get()));
            }
            break;
        }
        case kCloseCustomize:
            Close();
            // Returns without UpdateButtons, as the window may already be gone.
            return;
        default:
            return;
        }
    } catch (...) {
        // Out of memory: the command did what it could.
    }
    UpdateButtons();
}

// EndDialog only marks a modal dialog to end, while DestroyWindow runs WM_DESTROY before it
// returns. Once dialog_ is null, a further call does nothing.
void CCustomizeTools::Close() noexcept
{
    events_.reset();
    if (!dialog_)
        return;
    if (modal_)
        EndDialog(dialog_, IDCANCEL);
    else
        DestroyWindow(dialog_);
}

// Turns changes to categories and shortcuts into row changes, whether they come from this dialog's
// buttons or from elsewhere.
STDMETHODIMP CCustomizeTools::onEvent(tagVornEvent* event) noexcept
{
    if (!event || !event->obj || !dialog_)
        return S_OK;
    const ComPtr<CCustomizeTools> hold(this);
    const ComPtr<IUserObject> object(event->obj);
    if (Derives(object.Get(), kClassToolCategory)) {
        if (event->type == eventConstructor) {
            AddCategoryItem(object.Get());
        } else if (event->type == eventDestructor) {
            RemoveCategoryItem(object.Get());
        } else if (event->type == eventProperty && IsNamed(event->prop.Name, L"Name")) {
            // A rename is a removal and an addition, so that the list box sorts the new name into
            // place.
            RemoveCategoryItem(object.Get());
            AddCategoryItem(object.Get());
        }
    } else if (Derives(object.Get(), kClassToolShortcut)) {
        // For a destruction the parent comes from the event when it carries one; otherwise the
        // object is asked.
        const ComPtr<IUserObject> parent = event->type == eventDestructor && event->destruct.parent
                                               ? ComPtr<IUserObject>(event->destruct.parent)
                                               : ParentOf(object.Get());
        switch (event->type) {
        case eventConstructor:
            if (SameComObject(parent.Get(), category_.Get()))
                ReinsertShortcut(object.Get());
            break;
        case eventProperty:
            if (IsNamed(event->prop.Name, L"Target") && SameComObject(parent.Get(), category_.Get()))
                ReinsertShortcut(object.Get());
            break;
        case eventMove:
            // Either parent matters: a shortcut moved out loses its row, and one moved in or
            // within the category is placed by its new siblings.
            if (SameComObject(event->move.oldParent, category_.Get()) ||
                SameComObject(event->move.newParent, category_.Get()))
                ReinsertShortcut(object.Get());
            break;
        case eventDestructor:
            if (SameComObject(parent.Get(), category_.Get()))
                RemoveShortcutItem(object.Get());
            break;
        default:
            break;
        }
    }
    UpdateButtons();
    return S_OK;
}

// Returns once the dialog is closed. If the object cannot be created, no dialog appears and the
// caller is not told.
void RunCustomizeTools(HWND owner, IUserObject* list, IUserObject* category) noexcept
{
    ComPtr<CCustomizeTools> dialog;
    if (SUCCEEDED(CCustomizeTools::Create(list, category, dialog.put())) && dialog)
        dialog->Run(owner);
}

} // namespace kinovane::tools
