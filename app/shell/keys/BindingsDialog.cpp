/*
 * Shows the bindings of a user interface in a list that can be narrowed to one class, and lets the
 * user edit, load, save or reset them. Choosing a class refills the list and makes a new event
 * connection for that class. Changes are made on the objects themselves; the rows follow through
 * Accelerator events, which the listener passes to the dialog object. List rows and combo items
 * hold counted object pointers in their item data, so emptying the controls properly is part of
 * the lifetime rules.
 */
#include "BindingsDialog.h"

#include "AcceleratorDialog.h"
#include "BindingFiles.h"
#include "CommandObjects.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "classes/BuiltinClassIDs.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"
#include "com/ComObject.h"
#include "FileDialogs.h"
#include "events/EventConnection.h"
#include "tree/ProgramServices.h"
#include "tree/TreeHelpers.h"
#include "WindowRouting.h"

#include <commctrl.h>

#include <memory>
#include <string>

namespace kinovane::shell {

namespace {

// Labels and patterns alternate, each ended by a null. The literal's own closing null adds the
// second one that ends the whole list.
constexpr char kBindingFilters[] = "Kinovane Binding Files (*.bind)\0*.bind\0All Files (*.*)\0*.*\0";
constexpr char kBindingSaveFilters[] = "Kinovane Binding Files (*.bind)\0*.bind\0";
constexpr size_t kPathSize = 260;

class CBindingsDialog;

// Hears every change of a listed binding's Accelerator.
class CAcceleratorListener final : public CComObject<IKinovaneEvents> {
public:
    explicit CAcceleratorListener(CBindingsDialog& dialog) noexcept : dialog_(&dialog) {}
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;
    // After this, events that still arrive are ignored, because the listener is reference counted
    // and may outlive the dialog object.
    void Detach() noexcept { dialog_ = nullptr; }

private:
    // Not owned; null once the dialog object is gone, which onEvent checks before each use.
    CBindingsDialog* dialog_;
};

class CBindingsDialog {
public:
    CBindingsDialog(IEditCharacter* host, BindingsReset reset) : host_(host), reset_(std::move(reset)) {}
    ~CBindingsDialog()
    {
        // Runs before the members are destroyed, so the listener no longer points here while the
        // connection and its own reference are being given up.
        if (listener_)
            listener_->Detach();
    }

    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = DialogObject<CBindingsDialog>(window, message, lParam);
        // FALSE leaves a message to the dialog manager's default handling, here for messages that
        // come while no object is tied to the window.
        return self ? self->Handle(window, message, wParam, lParam) : FALSE;
    }

    // Finds the row by the raw pointer in its item data, so the event has to carry the same
    // interface pointer that AddRow stored. An object that is not listed gives row -1 and is
    // ignored. Only the Accelerator cell is rewritten.
    void OnAcceleratorChanged(IUserObject* object) noexcept
    {
        HWND list = GetDlgItem(window_, kBindingsList);
        LVFINDINFOW find{LVFI_PARAM};
        find.lParam = reinterpret_cast<LPARAM>(object);
        const int row = int(SendMessageW(list, LVM_FINDITEMW, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
        if (row >= 0)
            SetCell(row, 1, AnsiToWide(FormatBinding(object)));
    }

private:
    INT_PTR Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_INITDIALOG:
            window_ = window;
            OnInitDialog();
            return TRUE;
        case WM_DESTROY:
            OnDestroy();
            return FALSE;
        case WM_SIZE:
            OnSize();
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom != kBindingsList)
                return FALSE;
            if (header->code == NM_DBLCLK) {
                OnEdit();
                return TRUE;
            }
            if (header->code == LVN_DELETEITEM) {
                const auto* item = reinterpret_cast<const NMLISTVIEW*>(lParam);
                // Gives back the reference AddRow took. This is the one place where inserted rows
                // release their objects, whether the list is refilled or the dialog closes.
                ReleaseReference(reinterpret_cast<IUserObject*>(item->lParam));
                return TRUE;
            }
            // Also answers the notice that all items are about to be deleted. Returning TRUE there
            // would suppress the notices for single items, and their references would leak.
            return FALSE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
            case IDCANCEL:
                // Edits, loads and resets have already been applied to the objects, so closing
                // takes nothing back.
                EndDialog(window_, IDCANCEL);
                return TRUE;
            case kBindingsClassCombo:
                if (HIWORD(wParam) == CBN_SELCHANGE)
                    OnFilterChange();
                return TRUE;
            case kBindingsLoad:
                OnLoad();
                return TRUE;
            case kBindingsSave:
                OnSave();
                return TRUE;
            case kBindingsReset:
                OnReset();
                return TRUE;
            case kBindingsEdit:
                OnEdit();
                return TRUE;
            }
            break;
        }
        return FALSE;
    }

    // Asked for anew at each use instead of being kept; the result is null when there is no host
    // or the call fails, and callers must check it.
    ComPtr<IUserObject> Root() noexcept
    {
        ComPtr<IUserObject> root;
        if (!host_ || FAILED(host_->GetUserInterface(root.put())))
            root.Reset();
        return root;
    }

    void SetCell(int row, int column, const std::wstring& text) noexcept
    {
        LVITEMW item{};
        item.iSubItem = column;
        // The cast only satisfies the structure's type: when setting text, the control copies the
        // string and does not write to it.
        item.pszText = const_cast<wchar_t*>(text.c_str());
        SendDlgItemMessageW(window_, kBindingsList, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    }

    void OnInitDialog() noexcept
    {
        HWND list = GetDlgItem(window_, kBindingsList);
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        const struct {
            const wchar_t* name;
            int width;
        } columns[] = {{L"Name", 100}, {L"Accelerator", 75}, {L"Desc", 150}, {L"Path", 300}};
        for (int i = 0; i < 4; ++i) {
            LVCOLUMNW column{LVCF_FMT | LVCF_TEXT | LVCF_WIDTH, LVCFMT_LEFT, columns[i].width,
                             const_cast<wchar_t*>(columns[i].name)};
            SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
        }
        HWND combo = GetDlgItem(window_, kBindingsClassCombo);
        const LRESULT all = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"< all bindable objects >"));
        // Item data 0 stands for no class filter; FillBindingsList then falls back to Binding
        // itself.
        SendMessageW(combo, CB_SETITEMDATA, WPARAM(all), 0);
        if (const ComPtr<IUserObject> root = Root())
            AddBindingClasses(root.Get(), combo);
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        // Selecting an item by message sends no CBN_SELCHANGE, so the first fill has to be started
        // by hand.
        OnFilterChange();
        OnSize();
    }

    // The direct heirs of Binding: classes with an Inherit whose Target is Binding itself.
    void AddBindingClasses(IUserObject* root, HWND combo)
    {
        ComPtr<IUserClassRoot> classRoot;
        ComPtr<IUserClass> binding;
        ComPtr<IEnumUserObjects> derived;
        LONG count = 0;
        if (FAILED(root->GetRoot(classRoot.put())) || FAILED(root->GetClassByID(kClassBinding, binding.put())) ||
            FAILED(classRoot->GetDerivedClasses(binding.Get(), derived.put(), &count)))
            return;
        for (const ComPtr<IUserObject>& cls : DrainObjects(derived.Get())) {
            bool heir = false;
            for (const ComPtr<IUserObject>& child : ChildrenOf(cls.Get())) {
                const ComPtr<IUserObject> target =
                    DerivesFromId(child.Get(), kClassInherit) ? ObjectRefOf(child.Get(), L"Target") : nullptr;
                // One matching Inherit child is enough, and later children cannot undo it. The
                // comparison goes by COM identity because the two pointers are of different
                // interface types and may differ even for the same object.
                heir = heir || (target && SameComObject(target.Get(), binding.Get()));
            }
            if (!heir)
                continue;
            const LRESULT item =
                SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(NameOf(cls.Get()).c_str()));
            // The item keeps a counted reference, which OnDestroy releases. The index comes from
            // CB_ADDSTRING, as a sorted combo box may place the item anywhere.
            SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), reinterpret_cast<LPARAM>(cls.CopyOut()));
        }
    }

    void OnFilterChange() noexcept
    {
        HWND combo = GetDlgItem(window_, kBindingsClassCombo);
        const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (selected == CB_ERR)
            return;
        FillBindingsList(reinterpret_cast<IUserObject*>(SendMessageW(combo, CB_GETITEMDATA, WPARAM(selected), 0)));
    }

    void FillBindingsList(IUserObject* classObject) noexcept
    {
        // The old connection goes first, so no event for the previous class reaches the list while
        // it is emptied and filled.
        connection_.reset();
        SendDlgItemMessageW(window_, kBindingsList, LVM_DELETEALLITEMS, 0, 0);
        const ComPtr<IUserObject> root = Root();
        ComPtr<IUserClass> cls;
        // A chosen class is asked for its class interface; without one, Binding is looked up by
        // ID. On failure the list stays empty and unconnected.
        if (!root || (classObject ? FAILED(classObject->QueryInterface(IID_PPV_ARGS(cls.put())))
                                  : FAILED(root->GetClassByID(kClassBinding, cls.put()))))
            return;
        try {
            ComPtr<IEnumUserObjects> objects;
            LONG count = 0;
            if (SUCCEEDED(root->GetChildrenByDerivedClass(cls.Get(), objects.put(), &count, 3))) {
                int row = 0;
                for (const ComPtr<IUserObject>& object : DrainObjects(objects.Get()))
                    AddRow(row++, object.Get());
            }
            ComPtr<IUserProperty> accelerator;
            ComPtr<IUserObject> filter;
            ComPtr<IUserObject> classAsObject;
            cls->ClassGetPropertyByName(L"Accelerator", accelerator.put());
            // The property object serves as the event filter. If it cannot be had, the filter
            // stays null and the connection is still made.
            if (accelerator)
                BestEffort(accelerator->QueryInterface(IID_PPV_ARGS(filter.put())));
            BestEffort(cls->QueryInterface(IID_PPV_ARGS(classAsObject.put())));
            // One listener serves every refill; only the connection is replaced when the class
            // changes.
            if (!listener_)
                listener_.Attach(new CAcceleratorListener(*this));
            connection_ = std::make_unique<CEventConnection>(classAsObject.Get(), listener_.Get(), eventProperty, 1,
                                                             filter.Get(), ltClass);
        } catch (const std::bad_alloc&) {
        }
    }

    void AddRow(int row, IUserObject* object)
    {
        std::wstring name = NameOf(object);
        LVITEMW item{LVIF_TEXT | LVIF_PARAM};
        item.iItem = row;
        item.pszText = name.data();
        // The row owns this reference from a successful insertion until its LVN_DELETEITEM.
        item.lParam = reinterpret_cast<LPARAM>(NewReference(object));
        const int at =
            int(SendDlgItemMessageW(window_, kBindingsList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (at < 0) {
            // No row exists, so no delete notice will come and the new reference must be released
            // here.
            ReleaseReference(object);
            return;
        }
        CBstr path;
        object->GetPath(path.put());
        // Cells are set at the index the control returned, which can differ from the requested row
        // if the list sorts itself.
        SetCell(at, 1, AnsiToWide(FormatBinding(object)));
        SetCell(at, 2, TextOf(object, L"Desc"));
        SetCell(at, 3, path.Get() ? path.Get() : L"");
    }

    void OnSize() noexcept
    {
        RECT box;
        GetClientRect(window_, &box);
        // With a client area of 600 by 400, the box becomes 5, 5, 595, 395 and the width 590. The
        // combo box then starts at 160 and is 435 wide; the list runs from 35 to 366, leaving a
        // gap of 8 above the buttons at 374.
        InflateRect(&box, -5, -5);
        const int width = box.right - box.left;
        MoveWindow(GetDlgItem(window_, kBindingsLabel), box.left, box.top, 155, 25, TRUE);
        // The height of 325 includes the drop-down part, not just the visible field.
        MoveWindow(GetDlgItem(window_, kBindingsClassCombo), box.left + 155, box.top, width - 155, 325, TRUE);
        MoveWindow(GetDlgItem(window_, kBindingsList), box.left, box.top + 30, width, box.bottom - box.top - 30 - 29,
                   TRUE);
        // Buttons are laid from right to left, 75 wide with gaps of 5. For a right edge of 595,
        // Edit starts at 520, Reset at 440, Save at 360 and Load at 280.
        int x = box.right - 75;
        for (int button : {kBindingsEdit, kBindingsReset, kBindingsSave, kBindingsLoad}) {
            MoveWindow(GetDlgItem(window_, button), x, box.bottom - 21, 75, 21, TRUE);
            x -= 80;
        }
    }

    // WM_DESTROY reaches the dialog while its child controls still exist, which makes this the
    // last chance to release what their items hold. Disconnecting first keeps events away from the
    // list as it empties.
    void OnDestroy() noexcept
    {
        connection_.reset();
        SendDlgItemMessageW(window_, kBindingsList, LVM_DELETEALLITEMS, 0, 0);
        HWND combo = GetDlgItem(window_, kBindingsClassCombo);
        const int count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // Skips the entry for all objects, whose data is 0, and the error value CB_ERR, which
            // is no pointer.
            if (auto* cls = reinterpret_cast<IUserObject*>(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0));
                cls && LRESULT(reinterpret_cast<LRESULT>(cls)) != CB_ERR)
                ReleaseReference(cls);
        }
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    }

    void OnLoad() noexcept
    {
        if (const ComPtr<IUserObject> root = Root())
            LoadBindings(window_, root.Get());
    }

    void OnSave() noexcept
    {
        if (const ComPtr<IUserObject> root = Root())
            SaveBindingsAs(window_, root.Get());
    }

    void OnReset() noexcept
    {
        const ComPtr<IUserObject> root = Root();
        // Without a reset function from the caller the button does nothing, not even ask.
        if (!root || !reset_)
            return;
        if (ReportMessage(window_, L"This will reset the key bindings on all objects.  Do you want to continue?",
                          L"Reset Bindings", MB_YESNO) == IDYES)
            reset_(root.Get());
    }

    void OnEdit() noexcept
    {
        HWND list = GetDlgItem(window_, kBindingsList);
        const int row = int(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
        if (row < 0)
            return;
        LVITEMW item{LVIF_PARAM};
        item.iItem = row;
        if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) || !item.lParam)
            return;
        // The pointer is borrowed from the row, which keeps its reference. Nothing is redrawn
        // here; the cell changes when an Accelerator event for the object arrives.
        RunSetAcceleratorDialog(window_, reinterpret_cast<IUserObject*>(item.lParam));
    }

    HWND window_ = nullptr;
    IEditCharacter* host_;
    BindingsReset reset_;
    ComPtr<CAcceleratorListener> listener_;
    std::unique_ptr<CEventConnection> connection_;
};

STDMETHODIMP CAcceleratorListener::onEvent(tagVornEvent* event) noexcept
{
    if (dialog_ && event && event->obj)
        dialog_->OnAcceleratorChanged(event->obj);
    return S_OK;
}

} // namespace

void LoadBindings(HWND owner, IUserObject* root) noexcept
{
    char path[kPathSize] = {};
    // Leaves without a message when no file was chosen; errors are shown only for a file that was
    // tried.
    if (!root || !BrowseOpenFile(owner, kBindingFilters, "Load Bindings", path, nullptr))
        return;
    std::wstring why;
    if (FAILED(LoadBindingsFile(AnsiToWide(path).c_str(), root, &why)))
        ReportMessage(owner, why.c_str(), L"Load Bindings", MB_OK | MB_ICONERROR);
}

void SaveBindingsAs(HWND owner, IUserObject* root) noexcept
{
    char path[kPathSize] = {};
    if (root && BrowseSaveFile(owner, kBindingSaveFilters, "bind", "Save Bindings", path, nullptr))
        SaveBindings(AnsiToWide(path).c_str(), root);
}

INT_PTR RunBindingsDialog(HWND owner, IEditCharacter* host, BindingsReset reset) noexcept
{
    try {
        // The object can live on the stack because DialogBoxParamW returns only after the dialog
        // has closed. The host is held as a plain pointer and must last as long.
        CBindingsDialog dialog(host, std::move(reset));
        return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kBindingsDialog), owner,
                               &CBindingsDialog::Proc, reinterpret_cast<LPARAM>(&dialog));
    } catch (const std::bad_alloc&) {
        return IDCANCEL;
    }
}

} // namespace kinovane::shell
