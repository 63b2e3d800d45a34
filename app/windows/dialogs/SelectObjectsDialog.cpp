// The Select Objects dialog. The rows are found once when the dialog opens;
// each row holds its object, kept alive by the dialog until it closes.
#include "dialogs/SelectObjectsDialog.h"

#include "ThemedScrollBarPainter.h"
#include "dialogs/ModalDialog.h"
#include "commands/SelectionPass.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>

namespace kinovane {

namespace {

constexpr int kNameLimit = 63;
constexpr int kIconSide = 16;

std::wstring NameText(IUserObject* object)
{
    wchar_t name[kNameLimit + 1] = {};
    if (!object || FAILED(object->GetName(name, kNameLimit + 1)))
        return {};
    return name;
}

std::wstring TypedName(HWND window)
{
    wchar_t text[kNameLimit + 1] = {};
    GetDlgItemTextW(window, IDC_SELECT_OBJECTS_NAME, text, kNameLimit + 1);
    return text;
}

} // namespace

CSelectObjectsDialog::CSelectObjectsDialog(IUserObject* root, DWORD classId)
    : root_(ComPtr<IUserObject>(root)), classId_(classId)
{
}

CSelectObjectsDialog::~CSelectObjectsDialog()
{
    if (images_)
        ImageList_Destroy(images_);
}

INT_PTR CSelectObjectsDialog::Run(HWND owner, UINT dialog)
{
    chosen_ = nullptr;
    newName_.clear();
    rows_.clear();
    return ModalDialog::Run(this, dialog, owner);
}

INT_PTR CSelectObjectsDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom != IDC_SELECT_OBJECTS_ROWS)
            return FALSE;
        switch (header->code) {
        case LVN_ITEMCHANGED:
            if (reinterpret_cast<const NMLISTVIEW*>(lParam)->uChanged & LVIF_STATE)
                EnableWindow(GetDlgItem(window_, IDOK), SelectedObject() ? TRUE : FALSE);
            return FALSE;
        case NM_DBLCLK:
            Accept();
            return FALSE;
        case LVN_BEGINLABELEDITW:
            // Names change through the name field, where their limit shows.
            SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case LVN_ENDLABELEDITW: {
            const LVITEMW& item = reinterpret_cast<const NMLVDISPINFOW*>(lParam)->item;
            const bool renamed =
                item.pszText && item.iItem >= 0 && Rename(reinterpret_cast<IUserObject*>(item.lParam), item.pszText);
            SetWindowLongPtrW(window_, DWLP_MSGRESULT, renamed ? TRUE : FALSE);
            return TRUE;
        }
        default:
            return FALSE;
        }
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            Accept();
            break;
        case IDCANCEL:
            EndDialog(window_, IDCANCEL);
            break;
        case IDC_SELECT_OBJECTS_NEW:
            chosen_ = nullptr;
            newName_ = TypedName(window_);
            EndDialog(window_, IDOK);
            break;
        case IDC_SELECT_OBJECTS_RENAME:
            RenameSelected();
            break;
        default:
            break;
        }
        return TRUE;
    case WM_DESTROY:
        // The list would destroy the image list with itself; the dialog owns it.
        ListView_SetImageList(GetDlgItem(window_, IDC_SELECT_OBJECTS_ROWS), nullptr, LVSIL_SMALL);
        if (images_)
            ImageList_Destroy(images_);
        images_ = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

void CSelectObjectsDialog::OnInitDialog()
{
    const UiVisualStyles& styles = SystemVisualStyles();
    if (styles.EnableThemeDialogTexture)
        styles.EnableThemeDialogTexture(window_, ETDT_ENABLETAB);
    const HWND list = GetDlgItem(window_, IDC_SELECT_OBJECTS_ROWS);
    EnableWindow(GetDlgItem(window_, IDOK), FALSE);
    ComPtr<IUserClass> cls;
    ComPtr<IUserObject> classObject;
    if (!root_ || FAILED(root_->GetClassByID(classId_, cls.put())) || !cls || FAILED(cls.As(&classObject)))
        return; // no such class: nothing to choose, only Cancel and "New"
    images_ = ImageList_Create(kIconSide, kIconSide, ILC_COLOR32 | ILC_MASK, 1, 4);
    HICON icon = nullptr;
    if (images_ && SUCCEEDED(classObject->GetIcon(&icon)) && icon)
        ImageList_AddIcon(images_, icon);
    ListView_SetImageList(list, images_, LVSIL_SMALL);
    const std::wstring caption = L"Select " + NameText(classObject.Get());
    SetWindowTextW(window_, caption.c_str());
    // Depth first, in tree order, without recursion so that a chain of any depth is listed.
    std::vector<ComPtr<IUserObject>> pending = ChildrenOf(root_.Get());
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        ComPtr<IUserObject> object = std::move(pending.back());
        pending.pop_back();
        std::vector<ComPtr<IUserObject>> children = ChildrenOf(object.Get());
        pending.insert(pending.end(), std::make_move_iterator(children.rbegin()),
                       std::make_move_iterator(children.rend()));
        if (object->DerivesFromID(classId_) != S_OK)
            continue;
        const std::wstring name = NameText(object.Get());
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = int(rows_.size());
        item.pszText = const_cast<wchar_t*>(name.c_str());
        item.iImage = 0;
        item.lParam = reinterpret_cast<LPARAM>(object.Get());
        if (ListView_InsertItem(list, &item) >= 0)
            rows_.push_back(std::move(object));
    }
}

IUserObject* CSelectObjectsDialog::SelectedObject() const
{
    const HWND list = GetDlgItem(window_, IDC_SELECT_OBJECTS_ROWS);
    const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (row < 0)
        return nullptr;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    return ListView_GetItem(list, &item) ? reinterpret_cast<IUserObject*>(item.lParam) : nullptr;
}

void CSelectObjectsDialog::Accept()
{
    // The row at the selection mark, when it is still selected.
    const HWND list = GetDlgItem(window_, IDC_SELECT_OBJECTS_ROWS);
    const int mark = ListView_GetSelectionMark(list);
    if (mark < 0 || !(ListView_GetItemState(list, mark, LVIS_SELECTED) & LVIS_SELECTED))
        return; // nothing chosen: OK stays disabled and a double click on empty space does nothing
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = mark;
    if (!ListView_GetItem(list, &item) || !item.lParam)
        return;
    chosen_ = ComPtr<IUserObject>(reinterpret_cast<IUserObject*>(item.lParam));
    newName_.clear();
    EndDialog(window_, IDOK);
}

void CSelectObjectsDialog::RenameSelected()
{
    const HWND list = GetDlgItem(window_, IDC_SELECT_OBJECTS_ROWS);
    const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    IUserObject* object = SelectedObject();
    if (!object || !Rename(object, TypedName(window_)))
        return;
    // The tree may have numbered a name that was taken: the row shows the object's own.
    std::wstring shown = NameText(object);
    ListView_SetItemText(list, row, 0, shown.data());
}

bool CSelectObjectsDialog::Rename(IUserObject* object, const std::wstring& name)
{
    // An object without a name could no longer be told apart in the list.
    if (!object || name.empty() || name.size() > size_t(kNameLimit))
        return false;
    return SUCCEEDED(object->SetName(name.c_str()));
}

} // namespace kinovane
