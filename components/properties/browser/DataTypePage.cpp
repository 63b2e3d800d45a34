/*
 * Shows a browser's data types as a tree on a property page and lets the user change a private
 * copy of them. SetObjects must precede Activate, since the dialog's start copies the first
 * object's types into a working manager and fills the tree from it; Apply copies them back. Tree
 * nodes hold plain pointers into the working types, so these types have to outlive the nodes.
 * Selecting a node shows its object in a nested browser, whose changes return through a sink,
 * rename the node if needed and mark the page dirty.
 */
#include "DataTypePage.h"

#include "AddDataTypeDialog.h"
#include "CommandToolBar.h"
#include "ControlHost.h"
#include "OleValues.h"
#include "OwnClasses.h"
#include "SelectionContainer.h"
#include "StreamHelpers.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "WindowRouting.h"

#include <windowsx.h>

#include <algorithm>
#include <new>
#include <string>

namespace kinovane::properties {

namespace {

constexpr UINT kPageDialog = 155;
constexpr UINT kTitleString = 151;
constexpr UINT kHelpFileString = 152;
constexpr UINT kDocString = 153;
constexpr UINT kToolBarBitmap = 224;
constexpr UINT_PTR kRepaintTimer = 1;
constexpr wchar_t kBrowserClass[] = L"local@properties.dll/{30EB490E-6FFE-11D5-A1ED-0020781851AC}";

// Tree images, in the order of the image list.
enum Image : int { kImageRoot = 0, kImageType, kImageDropDown, kImagePopup, kImageValue };
// The order must follow Image, whose values index the list built from this array: icon 212 at
// index 1 is the type's picture.
constexpr UINT kTreeIcons[] = {215, 212, 213, 217, 214};

constexpr uikit::CommandButton kToolButtons[] = {
    {kCommandCut, 0},     {kCommandCopy, 0},        {kCommandPaste, 0},    {kCommandDelete, 0},   {0, 1},
    {kCommandNewType, 0}, {kCommandNewDropDown, 0}, {kCommandNewPopup, 0}, {kCommandNewValue, 0},
};

enum class NodeKind { Root, Type, DropDown, Popup, Value };

// Finds the kind by asking for interfaces, as the tree stores nothing but the pointer. Null counts
// as the root, and an object that is no type, drop-down or pop-up is taken for a value, so a new
// node kind would need its own probe here.
NodeKind KindOf(IUnknown* object)
{
    if (!object)
        return NodeKind::Root;
    ComPtr<IUnknown> probe;
    if (SUCCEEDED(object->QueryInterface(__uuidof(IQdPropertyType), probe.put_void())))
        return NodeKind::Type;
    if (SUCCEEDED(object->QueryInterface(__uuidof(IQdDropDownInfo), probe.put_void())))
        return NodeKind::DropDown;
    if (SUCCEEDED(object->QueryInterface(__uuidof(IQdPopupInfo), probe.put_void())))
        return NodeKind::Popup;
    return NodeKind::Value;
}

// The "Name" property of an automation object, read by name.
std::wstring NameOf(IUnknown* object)
{
    // Late binding serves all node objects alike without their interfaces having to be told apart.
    // Any failing step yields an empty name.
    ComPtr<IDispatch> dispatch;
    if (!object || FAILED(object->QueryInterface(__uuidof(IDispatch), dispatch.put_void())))
        return {};
    DISPID id = 0;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(L"Name")};
    if (FAILED(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
        return {};
    DISPPARAMS none{};
    CVariant value;
    if (FAILED(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.put(), nullptr,
                                nullptr)) ||
        V_VT(&value.Get()) != VT_BSTR || !V_BSTR(&value.Get()))
        return {};
    // The text is copied into the string here. A null BSTR was turned away above, because a
    // std::wstring cannot be built from a null pointer.
    return V_BSTR(&value.Get());
}

std::wstring LoadText(UINT id)
{
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource itself and copies
    // nothing. That text has no terminating zero to rely on, so the returned length decides where
    // it ends.
    const int length = LoadStringW(ModuleInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring(text, std::size_t(length)) : std::wstring();
}

// The caller of GetPageInfo frees these strings with CoTaskMemFree, so they must come from the
// task allocator. Null is returned when memory runs out.
LPOLESTR TaskText(const std::wstring& text)
{
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    // The range is one longer than the text, so the terminating zero is copied too.
    if (copy)
        std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
}

} // namespace

// The nested browser's notifications, passed back without a reference.
class CNestedBrowserSink final : public CComObject<IQdPropertyBrowserEvents> {
public:
    explicit CNestedBrowserSink(CDataTypePage* page) noexcept : page_(page) {}
    // The browser may still hold the sink after the page has let go of it; with page_ cleared, a
    // late notification does nothing.
    void Detach() noexcept { page_ = nullptr; }
    STDMETHODIMP OnSelectionChange(IQdPropertyBrowser*, IQdProperty*, IQdProperty*) noexcept override { return S_OK; }
    STDMETHODIMP OnPropertyChange(IQdPropertyBrowser*, IQdProperty* property) noexcept override
    {
        // Only property changes matter to the page; the other notifications are answered with S_OK
        // and dropped.
        if (page_)
            page_->OnNestedChange(property);
        return S_OK;
    }
    STDMETHODIMP OnListChanging(IQdPropertyBrowser*) noexcept override { return S_OK; }
    STDMETHODIMP OnListChanged(IQdPropertyBrowser*) noexcept override { return S_OK; }
    STDMETHODIMP OnBeforeEdit(IQdPropertyBrowser*, IQdEditRequest*) noexcept override { return S_OK; }

private:
    ~CNestedBrowserSink() override = default;
    CDataTypePage* page_;
};

// Makes a new type of the same base class in the target manager, then carries the source's state
// over through a memory stream. The result is null when an argument is missing or the type cannot
// be added. Both directions, loading the page and Apply, go through here.
ComPtr<IQdPropertyType> CopyTypeInto(IQdPropertyType* source, IQdEditManager* manager) noexcept
{
    ComPtr<IQdPropertyType> made;
    CBstr base;
    if (!source || !manager || FAILED(source->get_BaseClass(base.put())) ||
        FAILED(manager->AddType(nullptr, base.Get(), made.put())) || !made)
        return made;
    ComPtr<IPersistStreamInit> from, to;
    ComPtr<IStream> stream;
    // Each step depends on the one before it. The stream has to be rewound because saving leaves
    // its position at the end, where a load would find nothing. FALSE in Save keeps the source's
    // own dirty state as it was.
    if (SUCCEEDED(source->QueryInterface(__uuidof(IPersistStreamInit), from.put_void())) &&
        SUCCEEDED(made->QueryInterface(__uuidof(IPersistStreamInit), to.put_void())) &&
        SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put())) && SUCCEEDED(from->Save(stream.Get(), FALSE)) &&
        SUCCEEDED(RewindStream(stream.Get())))
        to->Load(stream.Get());
    return made;
}

CDataTypePage::CDataTypePage() noexcept = default;

CDataTypePage::~CDataTypePage()
{
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
}

STDMETHODIMP CDataTypePage::SetPageSite(IPropertyPageSite* site) noexcept
{
    site_ = ComPtr<IPropertyPageSite>(site);
    return S_OK;
}

STDMETHODIMP CDataTypePage::SetObjects(ULONG count, IUnknown** objects) noexcept
{
    if (count && !objects)
        return E_POINTER;
    // An exception must not leave a COM method, so running out of memory becomes a result code.
    try {
        objects_.clear();
        for (ULONG i = 0; i < count; ++i)
            objects_.emplace_back(objects[i]);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// A second call while the dialog exists changes nothing. The rectangle is optional; without it the
// dialog keeps the size of its template.
STDMETHODIMP CDataTypePage::Activate(HWND parent, LPCRECT rect, BOOL) noexcept
{
    if (window_)
        return S_OK;
    window_ = CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(kPageDialog), parent, &DialogProcedure,
                                 reinterpret_cast<LPARAM>(this));
    if (!window_)
        return E_FAIL;
    if (rect)
        Move(rect);
    return S_OK;
}

// Destroying the window runs OnDestroy, which drops the working types, so changes that were not
// applied are gone afterwards.
STDMETHODIMP CDataTypePage::Deactivate() noexcept
{
    if (window_)
        DestroyWindow(window_);
    window_ = nullptr;
    return S_OK;
}

STDMETHODIMP CDataTypePage::GetPageInfo(PROPPAGEINFO* info) noexcept
{
    if (!info)
        return E_POINTER;
    info->cb = sizeof(*info);
    info->pszTitle = TaskText(LoadText(kTitleString));
    info->pszHelpFile = TaskText(LoadText(kHelpFileString));
    info->pszDocString = TaskText(LoadText(kDocString));
    info->dwHelpContext = 0;
    // The dialog's size in pixels, from its dialog units.
    RECT size{0, 0, 344, 247};
    HWND probe = CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(kPageDialog), nullptr, &DefDlgProcW, 0);
    if (probe) {
        // With base units of 6 by 13, 344 units become 344 * 6 / 4 = 516 pixels and 247 become 247
        // * 13 / 8, about 401. If no dialog can be made, the unconverted numbers are reported.
        MapDialogRect(probe, &size);
        DestroyWindow(probe);
    }
    info->size = {size.right, size.bottom};
    return S_OK;
}

STDMETHODIMP CDataTypePage::Show(UINT command) noexcept
{
    if (window_)
        ShowWindow(window_, int(command));
    return S_OK;
}

STDMETHODIMP CDataTypePage::Move(LPCRECT rect) noexcept
{
    if (!rect)
        return E_POINTER;
    if (window_)
        MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CDataTypePage::IsPageDirty() noexcept
{
    // S_FALSE is the answer for a clean page; it is a success code, so callers must compare with
    // S_OK.
    return dirty_ ? S_OK : S_FALSE;
}

// Replaces the browser's types completely instead of merging. The working types are copied, not
// moved, so the tree's pointers remain valid and editing can go on. If the page found no browser
// there is nothing to apply, and that counts as success.
STDMETHODIMP CDataTypePage::Apply() noexcept
{
    if (!browserTypes_ || !working_)
        return S_OK;
    browserTypes_->RemoveAllTypes();
    LONG count = 0;
    working_->GetTypeCount(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IQdPropertyType> type;
        if (SUCCEEDED(working_->GetType(i, type.put())) && type)
            CopyTypeInto(type.Get(), browserTypes_.Get());
    }
    SetDirty(false);
    return S_OK;
}

void CDataTypePage::SetDirty(bool dirty) noexcept
{
    // The site hears only of real changes, so repeated edits do not notify it again and again.
    if (dirty == dirty_)
        return;
    dirty_ = dirty;
    if (site_)
        site_->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE : 0);
}

INT_PTR CALLBACK CDataTypePage::DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_INITDIALOG arrives before CreateDialogParamW has returned, and OnInit already needs the
    // handle, so it is stored here rather than waiting for Activate.
    if (message == WM_INITDIALOG)
        reinterpret_cast<CDataTypePage*>(lParam)->window_ = window;
    auto* self = DialogObject<CDataTypePage>(window, message, lParam);
    // Without an object tied to the window yet, the message is left to the dialog's default
    // handling.
    if (!self)
        return FALSE;
    // A handler may cause the page's last reference to go; this one holds it until the message is
    // finished.
    ComPtr<IPropertyPage> keepAlive(self);
    const INT_PTR result = self->OnMessage(message, wParam, lParam);
    // WM_NCDESTROY is the last message a window gets, so the tie to the object is cut only after
    // it has been handled.
    if (message == WM_NCDESTROY)
        ForgetDialogObject(window);
    return result;
}

// Builds the page in steps that may each fail without stopping the rest: the nested browser, the
// toolbar, the tree's images and the working types.
void CDataTypePage::OnInit() noexcept
{
    tree_ = GetDlgItem(window_, kPageTree);
    CControlHost* host = nullptr;
    if (SUCCEEDED(CControlHost::CreateInstance(&host))) {
        nestedHost_.Attach(host);
        ComPtr<IDispatch> dispatch;
        CreateHostedControl(host, window_, nullptr, kBrowserClass, 173, 34, 337, 356, dispatch.put(), TRUE);
        if (dispatch && SUCCEEDED(dispatch->QueryInterface(__uuidof(IQdPropertyBrowser), nested_.put_void()))) {
            BestEffort(nested_->put_Appearance(1));
            nestedSink_.Attach(new (std::nothrow) CNestedBrowserSink(this));
            ComPtr<IConnectionPointContainer> container;
            // The cookie from Advise is kept, as OnDestroy needs it to disconnect. If this chain
            // fails, the nested browser still shows objects but its changes are not heard.
            if (nestedSink_ &&
                SUCCEEDED(nested_->QueryInterface(__uuidof(IConnectionPointContainer), container.put_void())) &&
                SUCCEEDED(container->FindConnectionPoint(__uuidof(IQdPropertyBrowserEvents), nestedPoint_.put())))
                nestedPoint_->Advise(nestedSink_.Get(), &nestedCookie_);
        }
    }
    uikit::CreateCommandToolBar(toolBar_, window_, ModuleInstance(), kToolButtons, std::size(kToolButtons),
                                kToolBarBitmap, 0x48);
    if (toolBar_)
        MoveWindow(toolBar_, 3, 3, 247, 21, TRUE);
    images_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, int(std::size(kTreeIcons)), 0);
    for (UINT icon : kTreeIcons) {
        HICON loaded = static_cast<HICON>(LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(icon), IMAGE_ICON, 16, 16, 0));
        // The image list makes its own copy, so the icon is destroyed right after it was added.
        if (images_ && loaded)
            ImageList_AddIcon(images_, loaded);
        if (loaded)
            DestroyIcon(loaded);
    }
    if (tree_ && images_)
        TreeView_SetImageList(tree_, images_, TVSIL_NORMAL);
    CreateOwnObject(CLSID_QdEditManager, __uuidof(IQdEditManager), working_.put_void());
    ComPtr<IQdPropertyBrowser> browser;
    // Only the first object is asked for its types, even when several were set.
    if (!objects_.empty() && objects_.front() &&
        SUCCEEDED(objects_.front()->QueryInterface(__uuidof(IQdPropertyBrowser), browser.put_void())) && browser)
        BestEffort(browser->get_EditManager(browserTypes_.put()));
    // The types are copied so that editing leaves the browser alone until Apply. The tree is
    // filled after the copying, as its nodes point at the copies.
    if (browserTypes_ && working_) {
        LONG count = 0;
        browserTypes_->GetTypeCount(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IQdPropertyType> type;
            if (SUCCEEDED(browserTypes_->GetType(i, type.put())) && type)
                CopyTypeInto(type.Get(), working_.Get());
        }
        FillTree();
    }
    UpdateCommands();
}

// Notifications are cut off first, so releasing the nested browser cannot call back into a page
// that is half taken down. The window handles are cleared last.
void CDataTypePage::OnDestroy() noexcept
{
    KillTimer(window_, kRepaintTimer);
    if (nestedPoint_)
        nestedPoint_->Unadvise(nestedCookie_);
    nestedPoint_ = nullptr;
    if (nestedSink_)
        nestedSink_->Detach();
    nestedSink_ = nullptr;
    nested_ = nullptr;
    if (nestedHost_)
        nestedHost_->DetachControl();
    nestedHost_ = nullptr;
    if (tree_) {
        // The nodes go while working_ still owns the objects they point to.
        TreeView_DeleteAllItems(tree_);
        // A tree view does not destroy its normal image list. It is detached here and destroyed by
        // the page below.
        TreeView_SetImageList(tree_, nullptr, TVSIL_NORMAL);
    }
    if (images_)
        ImageList_Destroy(images_);
    images_ = nullptr;
    browserTypes_ = nullptr;
    working_ = nullptr;
    tree_ = nullptr;
    toolBar_ = nullptr;
    window_ = nullptr;
}

HTREEITEM CDataTypePage::InsertNode(HTREEITEM parent, IUnknown* object, int image) noexcept
{
    // A null object stands for the root, which has a fixed caption and later makes ObjectOf return
    // null.
    std::wstring text = object ? NameOf(object) : L"DataTypes";
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    // The tree copies the text during the insertion, so a local string is enough.
    insert.item.pszText = text.data();
    insert.item.iImage = image;
    // The same picture is given for the selected state; left out, a selected node would show the
    // first image of the list.
    insert.item.iSelectedImage = image;
    // The tree holds the object without a reference: the working types own it.
    insert.item.lParam = reinterpret_cast<LPARAM>(object);
    return TreeView_InsertItem(tree_, &insert);
}

// Also used for a drop-down just created by the user, so values it already has are listed at once.
HTREEITEM CDataTypePage::InsertDropDown(HTREEITEM parent, IQdDropDownInfo* info) noexcept
{
    const HTREEITEM node = InsertNode(parent, info, kImageDropDown);
    LONG values = 0;
    info->GetValueCount(&values);
    for (LONG v = 0; v < values; ++v) {
        ComPtr<IQdControlValue> value;
        if (SUCCEEDED(info->GetValue(v, value.put())) && value)
            InsertNode(node, value.Get(), kImageValue);
    }
    return node;
}

HTREEITEM CDataTypePage::InsertType(IQdPropertyType* type) noexcept
{
    // Types hang directly under the root, so the root has to be in the tree before this is called.
    const HTREEITEM node = InsertNode(TreeView_GetRoot(tree_), type, kImageType);
    LONG count = 0;
    type->GetDropDownCount(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IQdDropDownInfo> info;
        if (SUCCEEDED(type->GetDropDown(i, info.put())) && info)
            InsertDropDown(node, info.Get());
    }
    // Reset so that a failing GetPopupCount leaves 0 and not the number of drop-downs.
    count = 0;
    type->GetPopupCount(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IQdPopupInfo> popup;
        if (SUCCEEDED(type->GetPopup(i, popup.put())) && popup)
            InsertNode(node, popup.Get(), kImagePopup);
    }
    return node;
}

// Rebuilds the tree from nothing, which also replaces every pointer stored in it. It is needed
// whenever the working types were exchanged as a whole.
void CDataTypePage::FillTree() noexcept
{
    if (!tree_)
        return;
    TreeView_DeleteAllItems(tree_);
    const HTREEITEM root = InsertNode(TVI_ROOT, nullptr, kImageRoot);
    LONG count = 0;
    if (working_)
        working_->GetTypeCount(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IQdPropertyType> type;
        if (SUCCEEDED(working_->GetType(i, type.put())) && type)
            InsertType(type.Get());
    }
    TreeView_Expand(tree_, root, TVE_EXPAND);
    // Selecting the root sends the usual selection notice, which brings the help text and the
    // commands up to date.
    TreeView_SelectItem(tree_, root);
}

// The pointer returned is borrowed: a caller that removes the object has to take its own reference
// first. The zeroed structure makes a failed lookup return null.
IUnknown* CDataTypePage::ObjectOf(HTREEITEM item) const noexcept
{
    if (!item || !tree_)
        return nullptr;
    TVITEMW data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    TreeView_GetItem(tree_, &data);
    return reinterpret_cast<IUnknown*>(data.lParam);
}

HTREEITEM CDataTypePage::Selected() const noexcept
{
    return tree_ ? TreeView_GetSelection(tree_) : nullptr;
}

void CDataTypePage::OnSelected() noexcept
{
    IUnknown* object = ObjectOf(Selected());
    ComPtr<ISelectionContainer> container;
    if (nested_ && SUCCEEDED(nested_->QueryInterface(__uuidof(ISelectionContainer), container.put_void()))) {
        // The nested browser always gets an array of one; for the root its single entry is null.
        IUnknown* chosen[1] = {object};
        container->SelectObjects(1, chosen, 2);
    }
    UINT help = 0;
    switch (KindOf(object)) {
    case NodeKind::Root:
        help = 174;
        break;
    case NodeKind::Type:
        help = 172;
        break;
    case NodeKind::DropDown:
        help = 173;
        break;
    default:
        break;
    }
    // Pop-ups and values have no help text, so the field is emptied for them. The temporary string
    // lives until the call has ended, which keeps its pointer valid.
    SetDlgItemTextW(window_, kPageHelp, help ? LoadText(help).c_str() : L"");
    UpdateCommands();
}

// Follows the same rules as the context menu. With a drop-down selected, for example, New value
// and the clipboard buttons are on and the other New buttons are off. The two have to be changed
// together.
void CDataTypePage::UpdateCommands() noexcept
{
    if (!toolBar_)
        return;
    const NodeKind kind = KindOf(ObjectOf(Selected()));
    auto enable = [&](int command, bool on) { SendMessageW(toolBar_, TB_ENABLEBUTTON, WPARAM(command), on); };
    enable(kCommandNewType, kind == NodeKind::Root);
    enable(kCommandNewDropDown, kind == NodeKind::Type);
    enable(kCommandNewPopup, kind == NodeKind::Type);
    enable(kCommandNewValue, kind == NodeKind::DropDown);
    for (int command : {kCommandCut, kCommandCopy, kCommandPaste, kCommandDelete})
        enable(command, kind != NodeKind::Root);
}

// Each branch checks the selected node again instead of relying on disabled buttons, creates the
// object in the working types first and then adds its node. Any failure returns before the page is
// marked dirty.
void CDataTypePage::NewItem(int command) noexcept
{
    const HTREEITEM selected = Selected();
    IUnknown* object = ObjectOf(selected);
    HTREEITEM added = nullptr;
    if (command == kCommandNewType) {
        if (KindOf(object) != NodeKind::Root || !working_)
            return;
        const std::wstring keyword = RunAddDataTypeDialog(window_);
        // An empty keyword means that no type was chosen, and nothing changes.
        if (keyword.empty())
            return;
        CBstr source(SysAllocString(keyword.c_str()));
        ComPtr<IQdPropertyType> type;
        if (FAILED(working_->AddType(nullptr, source.Get(), type.put())) || !type)
            return;
        // InsertType also lists the drop-downs and pop-ups which the new type already has from its
        // base.
        added = InsertType(type.Get());
    } else if (command == kCommandNewDropDown || command == kCommandNewPopup) {
        ComPtr<IQdPropertyType> type;
        if (!object || FAILED(object->QueryInterface(__uuidof(IQdPropertyType), type.put_void())))
            return;
        CBstr name(SysAllocString(L"(tab name)"));
        if (command == kCommandNewDropDown) {
            ComPtr<IQdDropDownInfo> info;
            if (FAILED(type->AddDropDown(name.Get(), nullptr, nullptr, nullptr, info.put())) || !info)
                return;
            added = InsertDropDown(selected, info.Get());
        } else {
            ComPtr<IQdPopupInfo> popup;
            if (FAILED(type->AddPopup(name.Get(), nullptr, popup.put())) || !popup)
                return;
            added = InsertNode(selected, popup.Get(), kImagePopup);
        }
    } else if (command == kCommandNewValue) {
        ComPtr<IQdDropDownInfo> info;
        if (!object || FAILED(object->QueryInterface(__uuidof(IQdDropDownInfo), info.put_void())))
            return;
        CBstr name(SysAllocString(L"(property name)"));
        ComPtr<IQdControlValue> value;
        if (FAILED(info->AddValue(name.Get(), nullptr, value.put())) || !value)
            return;
        added = InsertNode(selected, value.Get(), kImageValue);
    }
    if (!added)
        return;
    TreeView_Expand(tree_, selected, TVE_EXPAND);
    SetDirty(true);
}

// The object is first taken out of its owner and then out of the tree. The owner is read from the
// parent node, because a drop-down or pop-up is removed through its type and a value through its
// drop-down. The root has no object and cannot be deleted.
void CDataTypePage::DeleteSelection() noexcept
{
    const HTREEITEM selected = Selected();
    IUnknown* object = ObjectOf(selected);
    if (!object)
        return;
    IUnknown* owner = ObjectOf(TreeView_GetParent(tree_, selected));
    // The owner lets go of the object: keep it alive until the node is gone.
    ComPtr<IUnknown> keep(object);
    ComPtr<IQdPropertyType> type;
    ComPtr<IQdDropDownInfo> dropDown;
    ComPtr<IQdPopupInfo> popup;
    ComPtr<IQdControlValue> value;
    // Types belong to the working manager itself, so that case does not use the parent node.
    switch (KindOf(object)) {
    case NodeKind::Type:
        if (working_ && SUCCEEDED(object->QueryInterface(__uuidof(IQdPropertyType), type.put_void())))
            working_->RemoveType(type.Get());
        break;
    case NodeKind::DropDown:
        if (owner && SUCCEEDED(owner->QueryInterface(__uuidof(IQdPropertyType), type.put_void())) &&
            SUCCEEDED(object->QueryInterface(__uuidof(IQdDropDownInfo), dropDown.put_void())))
            type->RemoveDropDown(dropDown.Get());
        break;
    case NodeKind::Popup:
        if (owner && SUCCEEDED(owner->QueryInterface(__uuidof(IQdPropertyType), type.put_void())) &&
            SUCCEEDED(object->QueryInterface(__uuidof(IQdPopupInfo), popup.put_void())))
            type->RemovePopup(popup.Get());
        break;
    default:
        if (owner && SUCCEEDED(owner->QueryInterface(__uuidof(IQdDropDownInfo), dropDown.put_void())) &&
            SUCCEEDED(object->QueryInterface(__uuidof(IQdControlValue), value.put_void())))
            dropDown->RemoveValue(value.Get());
        break;
    }
    // Removing the selected node moves the selection, so OnSelected may run during this call.
    TreeView_DeleteItem(tree_, selected);
    SetDirty(true);
}

void CDataTypePage::RestoreDefaults() noexcept
{
    if (!working_)
        return;
    // This resets the working types only; the browser keeps its own until Apply. The tree is
    // refilled straight after because its nodes still point at the former types.
    working_->RestoreDefaultTypes();
    FillTree();
    SetDirty(true);
}

void CDataTypePage::OnCommand(int command) noexcept
{
    switch (command) {
    case kCommandCut:
        UpdateCommands();
        DeleteSelection();
        break;
    case kCommandCopy:
        UpdateCommands();
        break;
    case kCommandPaste:
        break;
    case kCommandDelete:
        DeleteSelection();
        break;
    case kCommandNewType:
    case kCommandNewDropDown:
    case kCommandNewPopup:
    case kCommandNewValue:
        NewItem(command);
        break;
    case kCommandRestoreDefaults:
        RestoreDefaults();
        break;
    default:
        break;
    }
}

// Called by the sink after an edit in the nested browser. A rename is also shown in the tree; any
// other change just marks the page dirty, as the edited object is itself one of the working types
// or their parts.
void CDataTypePage::OnNestedChange(IQdProperty* property) noexcept
{
    if (!property)
        return;
    LONG id = 0;
    BestEffort(property->get_ID(&id));
    CVariant value;
    BestEffort(property->get_Value(value.put()));
    ComPtr<IUnknown> source;
    BestEffort(property->get_SourceObject(source.put()));
    // Only a change of id -800 with a text value is treated as a rename, and it needs the source
    // object to find the node.
    if (id == -800 && V_VT(&value.Get()) == VT_BSTR && V_BSTR(&value.Get()) && source && tree_) {
        // Depth first from the root for the node of the renamed object.
        std::vector<HTREEITEM> pending{TreeView_GetRoot(tree_)};
        while (!pending.empty()) {
            const HTREEITEM item = pending.back();
            pending.pop_back();
            // Leaves and last siblings push null handles, which are skipped here.
            if (!item)
                continue;
            IUnknown* object = ObjectOf(item);
            // The node's pointer and the source may be different interfaces of one object, so they
            // are compared by COM identity, not by address.
            if (object && SameComObject(object, source.Get())) {
                TVITEMW data{};
                // With only the text in the mask, the node keeps its object and its picture.
                data.mask = TVIF_TEXT;
                data.hItem = item;
                data.pszText = V_BSTR(&value.Get());
                TreeView_SetItem(tree_, &data);
                break;
            }
            pending.push_back(TreeView_GetNextSibling(tree_, item));
            // Pushed last and so popped first: the children of a node are searched before its
            // siblings.
            pending.push_back(TreeView_GetChild(tree_, item));
        }
    }
    SetDirty(true);
}

INT_PTR CDataTypePage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInit();
        // TRUE lets the dialog manager set the initial focus.
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->idFrom != kPageTree)
            return FALSE;
        if (header->code == TVN_SELCHANGEDW) {
            OnSelected();
        } else if (header->code == TVN_KEYDOWN && reinterpret_cast<const NMTVKEYDOWN*>(lParam)->wVKey == VK_DELETE) {
            DeleteSelection();
        } else if (header->code == NM_RCLICK) {
            // A right click selects the node under it before the menu opens.
            TVHITTESTINFO hit{};
            GetCursorPos(&hit.pt);
            ScreenToClient(tree_, &hit.pt);
            if (const HTREEITEM item = TreeView_HitTest(tree_, &hit))
                TreeView_SelectItem(tree_, item);
            POINT screen{};
            GetCursorPos(&screen);
            ShowContextMenu(screen.x, screen.y);
            // A dialog procedure returns a notification's result through DWLP_MSGRESULT. Nonzero
            // stops the tree's default handling of the click, which would send WM_CONTEXTMENU and
            // open the menu a second time.
            SetWindowLongPtrW(window_, DWLP_MSGRESULT, 1);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CONTEXTMENU:
        if (HWND(wParam) == tree_) {
            // The macros keep the sign, which matters on a monitor left of or above the primary
            // one, where screen coordinates are negative.
            ShowContextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return TRUE;
        }
        return FALSE;
    case WM_MEASUREITEM:
        // wParam is 0 when a menu asks and a control's id otherwise, so only menu entries are
        // measured here.
        if (wParam == 0)
            MeasureMenuItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_DRAWITEM:
        if (wParam == 0)
            DrawMenuItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_TIMER:
        // ShowContextMenu starts this timer with the literal id 1, which has to stay equal to
        // kRepaintTimer. It is killed at once because a single repaint is enough.
        if (wParam == kRepaintTimer) {
            KillTimer(window_, kRepaintTimer);
            InvalidateRect(tree_, nullptr, TRUE);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace kinovane::properties
