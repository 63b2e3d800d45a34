// The object picker. The candidates are found once when the dialog opens and
// marked in a table by object ID, so that the tree shows only the rows on the
// way to them and a selection tells at once whether its object may be chosen.
#include "dialogs/ObjectPickerDialog.h"

#include "OleValues.h"
#include "WindowPlacement.h"
#include "WindowRouting.h"
#include "dialogs/ModalDialog.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "com/EnumSnapshot.h"
#include "commands/SelectionPass.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

namespace kinovane {

namespace {

using ObjectEnum = CEnumSnapshot<IEnumUserObjects, IUserObject*>;

// Object IDs are split into page and offset: ID 5000 lies in page 1 at offset 904.
constexpr DWORD kFlagPageSize = 4096;
// Every place that sets kCandidate sets this bit too, so a candidate also passes the tree's test
// for rows to show.
constexpr BYTE kOnTheWay = 1;
constexpr BYTE kCandidate = 2;
// Leaves room for the icon, which DrawRow places one pixel below the top of the row: 1 + 16 = 17.
constexpr int kRowHeight = 17;
constexpr int kIconSide = 16;

// Gives an empty name for a null object or a failed call, so sorting, drawing and captions need no
// check of their own.
std::wstring NameText(IUserObject* object)
{
    wchar_t name[64] = {};
    if (!object || FAILED(object->GetName(name, 64)))
        return {};
    return name;
}

// Every object the enumeration yields.
std::vector<ComPtr<IUserObject>> ItemsOf(IEnumUserObjects* items)
{
    // A null enumeration gives an empty list. The loop ends at the first answer that is not
    // exactly one object, so a failure part way keeps what was found before it.
    std::vector<ComPtr<IUserObject>> found;
    ComPtr<IUserObject> item;
    ULONG fetched = 0;
    while (items && items->Next(1, item.put(), &fetched) == S_OK && fetched == 1 && item)
        found.push_back(std::move(item));
    return found;
}

// The row data is a bare pointer that carries no reference; candidates_ keeps the object while the
// list shows it. An invalid row gives null.
IUserObject* RowObject(HWND list, LRESULT row)
{
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, WPARAM(row), 0);
    return data == LB_ERR ? nullptr : reinterpret_cast<IUserObject*>(data);
}

} // namespace

// The raw pointers in settings_ are read just here, after the move has filled it. The rest of the
// dialog works with the ComPtr members.
CObjectPickerDialog::CObjectPickerDialog(ObjectPickerSettings settings) : settings_(std::move(settings))
{
    start_ = ComPtr<IUserObject>(settings_.start);
    current_ = ComPtr<IUserObject>(settings_.current);
    filter_ = ComPtr<IUserClass>(settings_.filter);
}

// WM_DESTROY normally destroys the image list and nulls the handle; this releases one that is
// still set.
CObjectPickerDialog::~CObjectPickerDialog()
{
    if (images_)
        ImageList_Destroy(images_);
}

// Clearing the result first keeps an earlier choice from showing through after a cancel or a
// failed opening. The search must come before the window, because WM_INITDIALOG fills the list and
// the tree from its marks.
INT_PTR CObjectPickerDialog::Run(HWND owner)
{
    result_ = {};
    FindCandidates();
    return ModalDialog::Run(this, IDD_OBJECT_PICKER, owner);
}

// Returns a writable reference, so callers both test and set marks through it. Pages are allocated
// on first use, and growing the outer vector moves just the page pointers, so references into
// existing pages stay valid.
BYTE& CObjectPickerDialog::FlagOf(IUserObject* object)
{
    static BYTE none = 0;
    DWORD id = 0;
    if (!object || FAILED(object->GetID(&id))) {
        // An object without an ID shares one spare byte. It is zeroed at each such call, so it
        // reads as unmarked and a mark written to it does not last.
        none = 0;
        return none;
    }
    const size_t page = id / kFlagPageSize;
    if (page >= flagPages_.size())
        flagPages_.resize(page + 1);
    if (!flagPages_[page])
        flagPages_[page] = std::make_unique<BYTE[]>(kFlagPageSize); // zero-filled
    return flagPages_[page][id % kFlagPageSize];
}

// Adds one list row per call and then walks up the parents, so that the tree has an unbroken chain
// of rows down to the candidate. The walk starts at the parent even if the object itself was
// already on the way to another candidate.
void CObjectPickerDialog::MarkCandidate(IUserObject* object)
{
    FlagOf(object) |= kOnTheWay | kCandidate;
    candidates_.emplace_back(object);
    ComPtr<IUserObject> parent;
    for (HRESULT hr = object->GetParent(parent.put()); hr == S_OK && parent;) {
        BYTE& flag = FlagOf(parent.Get());
        if (flag & kOnTheWay)
            break; // an ancestor marked earlier has its own ancestors marked
        flag |= kOnTheWay;
        ComPtr<IUserObject> next;
        hr = parent->GetParent(next.put());
        parent = std::move(next);
    }
}

// Visits the objects below `from`, but not `from` itself, parents first and siblings in their own
// order. With children A and B, and A1 below A, the visits are A, A1, B.
void CObjectPickerDialog::SearchBelow(IUserObject* from, bool stopAtCandidates)
{
    // Without recursion, so that a chain of any depth is searched.
    std::vector<ComPtr<IUserObject>> pending = ChildrenOf(from);
    // The stack is popped from the back, so children go in reversed for the first one to come out
    // first.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        ComPtr<IUserObject> object = std::move(pending.back());
        pending.pop_back();
        const bool candidate = object->DerivesFrom(filter_.Get()) == S_OK;
        if (candidate)
            MarkCandidate(object.Get());
        // Nothing below this candidate is searched, so candidates nested in it are neither listed
        // nor marked.
        if (candidate && stopAtCandidates)
            continue;
        std::vector<ComPtr<IUserObject>> children = ChildrenOf(object.Get());
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(std::move(*child));
    }
}

// Fills the marks, the candidates, the search root and the built caption for the dialog. An early
// return leaves no candidates and the dialog still opens, with an empty list.
void CObjectPickerDialog::FindCandidates()
{
    flagPages_.clear();
    candidates_.clear();
    if (!filter_ && start_) {
        // Without a filter class every object of the start object's tree.
        if (FAILED(start_->GetClassByName(L"Instance", filter_.put())))
            filter_ = nullptr;
    }
    ComPtr<IUserClassRoot> root;
    // The tree to search is the one the filter class belongs to, reached through its root, and not
    // necessarily that of the start object.
    if (!filter_ || FAILED(filter_.As(&filterObject_)) || FAILED(filterObject_->GetRoot(root.put())) || !root ||
        FAILED(root.As(&searchRoot_)))
        return;
    const std::wstring filterName = NameText(filterObject_.Get());
    // A number outside the four kinds matches no case and yields no candidates.
    switch (static_cast<PickerSelection>(settings_.selectionType)) {
    case PickerSelection::Objects:
        // The start object narrows the search only when it is the root or lies below it; otherwise
        // the whole tree is searched.
        if (start_ && (SameComObject(start_.Get(), searchRoot_.Get()) || start_->IsChildOf(searchRoot_.Get()) == S_OK))
            searchRoot_ = start_;
        builtCaption_ = L"Select " + filterName;
        // The search root may be chosen in the tree, but is no row of the list.
        if (searchRoot_->DerivesFrom(filter_.Get()) == S_OK)
            FlagOf(searchRoot_.Get()) |= kOnTheWay | kCandidate;
        SearchBelow(searchRoot_.Get(), !settings_.showEmbedded);
        break;
    case PickerSelection::Classes: {
        builtCaption_ = L"Select " + filterName + L" Class";
        ComPtr<IEnumUserObjects> classes;
        LONG count = 0;
        if (SUCCEEDED(root->GetDerivedClasses(filter_.Get(), classes.put(), &count)))
            for (const ComPtr<IUserObject>& cls : ItemsOf(classes.Get()))
                MarkCandidate(cls.Get());
        break;
    }
    case PickerSelection::Properties: {
        builtCaption_ = L"Select Property From " + filterName + L" Class";
        ComPtr<IEnumUserObjects> properties;
        LONG count = 0;
        const HRESULT hr = settings_.showEmbedded ? filter_->GetPropertiesAll(properties.put(), &count)
                                                  : filter_->GetProperties(properties.put(), &count);
        if (SUCCEEDED(hr))
            for (const ComPtr<IUserObject>& property : ItemsOf(properties.Get()))
                MarkCandidate(property.Get());
        break;
    }
    case PickerSelection::Members: {
        ComPtr<IUserClass> startClass;
        if (!start_ || FAILED(start_.As(&startClass)) || !startClass)
            break; // only a class has members
        builtCaption_ = L"Select " + filterName + L" From " + NameText(start_.Get()) + L" Class";
        if (settings_.showEmbedded) {
            // Here showEmbedded means depth: the search passes through children that do not match
            // and stops at the first match on each branch. Without it, only direct children are
            // tested.
            SearchBelow(start_.Get(), true);
            break;
        }
        for (const ComPtr<IUserObject>& child : ChildrenOf(start_.Get()))
            if (child->DerivesFrom(filter_.Get()) == S_OK)
                MarkCandidate(child.Get());
        break;
    }
    }
}

INT_PTR CObjectPickerDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        uikit::CentreOverOwner(window_);
        return TRUE;
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kRowHeight;
        return TRUE;
    case WM_COMPAREITEM: {
        // Ordinal and case-sensitive: upper case comes first.
        const auto* compare = reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam);
        // The rows have no strings of their own, so a sorted list asks for the order through the
        // objects' names. The list therefore need not follow the order of candidates_, and rows
        // must be looked up by object. For this message a dialog procedure's return value is
        // itself the answer.
        const int order = wcscmp(NameText(reinterpret_cast<IUserObject*>(compare->itemData1)).c_str(),
                                 NameText(reinterpret_cast<IUserObject*>(compare->itemData2)).c_str());
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    case WM_DRAWITEM:
        DrawRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_NOTIFY: {
        // Tree selections made while the dialog fills itself are ignored. A double click accepts
        // only if the selection before it left a current object, so a row merely on the way to a
        // candidate does not close the dialog.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_PICKER_TAB && header->code == TCN_SELCHANGE)
            ShowPage(TabCtrl_GetCurSel(header->hwndFrom) == 0);
        else if (header->idFrom == IDC_PICKER_TREE && header->code == TVN_SELCHANGEDW && !filling_)
            OnTreeSelection(reinterpret_cast<const NMTREEVIEWW*>(lParam)->itemNew.lParam);
        else if (header->idFrom == IDC_PICKER_TREE && header->code == NM_DBLCLK && current_)
            Accept();
        return FALSE;
    }
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        // Both lists report selections here, but a double click accepts just in the single-choice
        // list; in list mode the choice ends with the OK button.
        if ((id == IDC_PICKER_LIST || id == IDC_PICKER_MULTI_LIST) && code == LBN_SELCHANGE)
            OnListSelection(reinterpret_cast<HWND>(lParam));
        else if (id == IDC_PICKER_LIST && code == LBN_DBLCLK && current_)
            Accept();
        else if (id == IDOK)
            Accept();
        else if (id == IDC_PICKER_CLEAR)
            Clear();
        else if (id == IDCANCEL)
            EndDialog(window_, IDCANCEL);
        return TRUE;
    }
    case WM_DESTROY:
        // The tree view does not own its normal image list. It is detached before the list is
        // destroyed, and the handle is nulled so that the destructor does not destroy it again.
        if (HWND tree = GetDlgItem(window_, IDC_PICKER_TREE))
            TreeView_SetImageList(tree, nullptr, TVSIL_NORMAL);
        if (images_)
            ImageList_Destroy(images_);
        images_ = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

void CObjectPickerDialog::OnInitDialog()
{
    // Selecting the current object in the tree sends the same notification as a user's click.
    // While this is set, Handle ignores it, so filling the tree does not change the choice or
    // enable OK.
    filling_ = true;
    const HWND list = GetDlgItem(window_, settings_.listMode ? IDC_PICKER_MULTI_LIST : IDC_PICKER_LIST);
    for (const ComPtr<IUserObject>& candidate : candidates_)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(candidate.Get()));
    // Without a filter class or a start class the template's caption stays.
    const std::wstring& caption = settings_.caption.empty() ? builtCaption_ : settings_.caption;
    if (!caption.empty())
        SetWindowTextW(window_, caption.c_str());
    if (current_) {
        // The row is found by object identity, because sorting may have moved it and two objects
        // can share a name.
        const LRESULT rows = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT row = 0; row < rows; ++row)
            if (SameComObject(RowObject(list, row), current_.Get())) {
                // A multiple-selection list box takes LB_SETSEL; LB_SETCURSEL works on
                // single-selection ones.
                if (settings_.listMode)
                    SendMessageW(list, LB_SETSEL, TRUE, row);
                else
                    SendMessageW(list, LB_SETCURSEL, WPARAM(row), 0);
                break;
            }
    }
    if (settings_.listMode) {
        for (int id : {IDC_PICKER_TAB, IDC_PICKER_TREE, IDC_PICKER_LIST})
            ShowWindow(GetDlgItem(window_, id), SW_HIDE);
        ShowWindow(list, SW_SHOW);
    } else {
        const HWND tab = GetDlgItem(window_, IDC_PICKER_TAB);
        TCITEMW page{};
        page.mask = TCIF_TEXT;
        page.pszText = const_cast<wchar_t*>(L"Tree");
        TabCtrl_InsertItem(tab, 0, &page);
        page.pszText = const_cast<wchar_t*>(L"List");
        TabCtrl_InsertItem(tab, 1, &page);
        FillTree();
        ShowPage(true);
    }
    // OK starts disabled even with a current object selected, and SetCurrent enables it once the
    // user picks something.
    EnableWindow(GetDlgItem(window_, IDOK), FALSE);
    CBstr path;
    if (current_)
        BestEffort(current_->GetPath(path.put()));
    SetDlgItemTextW(window_, IDC_PICKER_PATH, path.Get() ? path.Get() : L"");
    filling_ = false;
}

// Builds the tree with a stack in place of recursion. A parent is inserted before its children,
// since they need its item handle, and children are pushed in reverse so that TVI_LAST keeps their
// order.
void CObjectPickerDialog::FillTree()
{
    const HWND tree = GetDlgItem(window_, IDC_PICKER_TREE);
    if (!tree || !searchRoot_)
        return;
    images_ = ImageList_Create(kIconSide, kIconSide, ILC_COLOR32 | ILC_MASK, 8, 8);
    TreeView_SetImageList(tree, images_, TVSIL_NORMAL);
    std::vector<HICON> icons;
    const auto imageOf = [&](IUserObject* object) {
        HICON icon = nullptr;
        if (!images_ || FAILED(object->GetIcon(&icon)) || !icon)
            return -1;
        // Objects that share an icon handle share one image. The position in `icons` equals the
        // image index because both grow together: a handle is recorded only after its image was
        // added.
        const auto found = std::find(icons.begin(), icons.end(), icon);
        if (found != icons.end())
            return int(found - icons.begin());
        const int index = ImageList_AddIcon(images_, icon);
        if (index >= 0)
            icons.push_back(icon);
        return index;
    };
    HTREEITEM currentItem = nullptr;
    std::vector<HTREEITEM> expand;
    std::vector<std::pair<ComPtr<IUserObject>, HTREEITEM>> pending{{searchRoot_, TVI_ROOT}};
    while (!pending.empty()) {
        auto [object, parent] = std::move(pending.back());
        pending.pop_back();
        const std::wstring name = NameText(object.Get());
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = const_cast<wchar_t*>(name.c_str());
        insert.item.iImage = insert.item.iSelectedImage = imageOf(object.Get());
        insert.item.lParam = reinterpret_cast<LPARAM>(object.Get());
        const HTREEITEM item = TreeView_InsertItem(tree, &insert);
        // Without an item there is nothing to hang children on, so the whole branch is left out.
        if (!item)
            continue;
        if (SameComObject(object.Get(), current_.Get()))
            currentItem = item;
        std::vector<ComPtr<IUserObject>> children = ChildrenOf(object.Get());
        bool any = false;
        // The search root gets a row in any case; below it, unmarked children are dropped together
        // with everything under them.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (FlagOf(child->Get()) & kOnTheWay) {
                pending.emplace_back(*child, item);
                any = true;
            }
        if (any)
            expand.push_back(item);
        // The row's lParam is a bare pointer, so the object is kept here for later selections. It
        // comes last because the move empties `object`.
        held_.push_back(std::move(object));
    }
    // Expanding waits until all rows exist, since an item without children cannot be expanded.
    for (HTREEITEM item : expand)
        TreeView_Expand(tree, item, TVE_EXPAND);
    if (currentItem)
        TreeView_SelectItem(tree, currentItem);
}

// Swaps which control is visible and gives it the focus. Both pages share current_, which is not
// reset here.
void CObjectPickerDialog::ShowPage(bool tree)
{
    const HWND shown = GetDlgItem(window_, tree ? IDC_PICKER_TREE : IDC_PICKER_LIST);
    ShowWindow(GetDlgItem(window_, tree ? IDC_PICKER_LIST : IDC_PICKER_TREE), SW_HIDE);
    ShowWindow(shown, SW_SHOW);
    SetFocus(shown);
}

// Keeps the OK button, the path field and current_ in step: null disables OK and empties the path.
void CObjectPickerDialog::SetCurrent(IUserObject* object)
{
    current_ = ComPtr<IUserObject>(object);
    EnableWindow(GetDlgItem(window_, IDOK), current_ ? TRUE : FALSE);
    CBstr path;
    if (current_)
        BestEffort(current_->GetPath(path.put()));
    SetDlgItemTextW(window_, IDC_PICKER_PATH, path.Get() ? path.Get() : L"");
}

void CObjectPickerDialog::OnTreeSelection(LPARAM itemData)
{
    // A row only on the way to candidates chooses nothing.
    auto* object = reinterpret_cast<IUserObject*>(itemData);
    // Choosing a row that is no candidate also drops the earlier choice, so OK cannot return an
    // object that is no longer selected.
    SetCurrent(object && (FlagOf(object) & kCandidate) ? object : nullptr);
}

void CObjectPickerDialog::OnListSelection(HWND list)
{
    // The caret index serves both kinds of list. In a multiple-selection list it can be a row that
    // was just deselected, so there current_ serves the path and the OK button, while Accept reads
    // the real selection.
    const LRESULT caret = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
    if (IUserObject* object = caret == LB_ERR ? nullptr : RowObject(list, caret))
        SetCurrent(object);
}

void CObjectPickerDialog::Accept()
{
    if (settings_.listMode) {
        const HWND list = GetDlgItem(window_, IDC_PICKER_MULTI_LIST);
        const LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
        // LB_GETSELCOUNT can answer LB_ERR, which is -1; that and 0 both give an empty vector.
        std::vector<int> rows(count > 0 ? size_t(count) : 0);
        if (!rows.empty())
            rows.resize(size_t(std::max<LRESULT>(
                0, SendMessageW(list, LB_GETSELITEMS, WPARAM(rows.size()), reinterpret_cast<LPARAM>(rows.data())))));
        // Ascending row numbers give the result the order of the list, as the caller is promised.
        std::sort(rows.begin(), rows.end());
        std::vector<IUserObject*> chosen;
        for (int row : rows)
            if (IUserObject* object = RowObject(list, row))
                chosen.push_back(object);
        if (FAILED(ObjectEnum::Create(chosen.data(), chosen.size(), nullptr, result_.chosenList.put())))
            return; // nothing half-chosen: the dialog stays open
    } else {
        // Without a choice the dialog stays open.
        if (!current_)
            return;
        result_.chosen = current_;
    }
    EndDialog(window_, IDOK);
}

// Ends with IDOK and an empty result, so the caller can tell "set to nothing" from Cancel, which
// leaves the old value alone.
void CObjectPickerDialog::Clear()
{
    result_ = {};
    if (settings_.listMode) {
        // Row -1 stands for all rows, so this deselects everything.
        SendMessageW(GetDlgItem(window_, IDC_PICKER_MULTI_LIST), LB_SETSEL, FALSE, -1);
        // List mode hands back an empty enumeration, not a null one. If it cannot be created the
        // dialog stays open.
        if (FAILED(ObjectEnum::Create(nullptr, 0, nullptr, result_.chosenList.put())))
            return;
    }
    current_ = nullptr;
    EndDialog(window_, IDOK);
}

void CObjectPickerDialog::DrawRow(const DRAWITEMSTRUCT& draw) const
{
    if (draw.CtlType != ODT_LISTBOX)
        return;
    RECT row = draw.rcItem;
    // An empty list box asks for item -1 when it gets the focus; then only the focus rectangle is
    // drawn.
    if (draw.itemID != UINT(-1)) {
        const bool selected = (draw.itemState & ODS_SELECTED) != 0;
        FillRect(draw.hDC, &row, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        auto* object = reinterpret_cast<IUserObject*>(draw.itemData);
        HICON icon = nullptr;
        if (object && SUCCEEDED(object->GetIcon(&icon)) && icon)
            DrawIconEx(draw.hDC, row.left + 1, row.top + 1, icon, kIconSide, kIconSide, 0, nullptr, DI_NORMAL);
        const std::wstring name = NameText(object);
        RECT text = row;
        // The text starts 19 pixels in (1 + 16 + 2), also for an object without an icon, so names
        // line up.
        text.left += 1 + kIconSide + 2;
        SetBkMode(draw.hDC, TRANSPARENT);
        SetTextColor(draw.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        // DT_NOPREFIX shows an ampersand in a name as it is instead of underlining the next
        // letter.
        DrawTextW(draw.hDC, name.c_str(), int(name.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    // DrawFocusRect inverts pixels, so it comes last, over the freshly filled row; drawing it
    // twice on the same pixels would remove it.
    if (draw.itemState & ODS_FOCUS)
        DrawFocusRect(draw.hDC, &row);
}

} // namespace kinovane
