/*
 * Joins a drop-down list of shortcuts with an object tree below it, so that picking a shortcut
 * makes its target the root of the tree. SetRoot reads the shortcuts from a folder below the given
 * object and subscribes to its events, through which the list follows later changes. Each list
 * item carries an index into entries_, which ties what the user picks to a target. The window has
 * to exist before SetRoot is called, since without the list no shortcut is recorded. Selection,
 * commands and flags are delegated to the inner tree, and the tree's own events are passed on to
 * this bar's clients.
 */
#include "ShortcutTree.h"

#include "ObjectTree.h"
#include "SinkAdvise.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "classes/BuiltinClassIDs.h"

#include <commctrl.h>

#include <algorithm>

namespace kinovane::panes {

namespace {

// A caption shows at most this many characters; a target's name stands in
// for an empty one, cut to 64.
constexpr size_t kCaptionLimit = 255;
// Also sizes the name buffer, which has one element more so that 64 characters still end in a
// zero.
constexpr LONG kNameLimit = 64;
// The list is placed this high so that its drop-down can open in full.
constexpr int kComboExtent = 325;
constexpr int kComboListHeight = 300;
// The gap between the closed list and the tree.
constexpr int kTreeGap = 5;

// Gives null for a null object or one without the interface, so callers test the result once and
// need no separate check for a missing tree.
ComPtr<ISelectionContainer> SelectionOf(IUnknown* object) noexcept
{
    ComPtr<ISelectionContainer> container;
    if (object)
        BestEffort(object->QueryInterface(__uuidof(ISelectionContainer), container.put_void()));
    return container;
}

bool IsShortcut(IUserObject* object) noexcept
{
    // Compared with S_OK because S_FALSE is a success code too and would pass a SUCCEEDED test.
    return object && object->DerivesFromID(kClassShortcut) == S_OK;
}

// The object is the target or lies below it.
bool Holds(IUserObject* target, IUnknown* object, IUserObject* asUser) noexcept
{
    return SameComObject(target, object) || asUser->IsChildOf(target) == S_OK;
}

} // namespace

HRESULT CShortcutTree::Create(CShortcutTree** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CShortcutTree();
    return *out ? S_OK : E_OUTOFMEMORY;
}

CShortcutTree::CShortcutTree() noexcept
{
    // The two interfaces a client can advise for. The pointers kept here are the ones the
    // forwarding handlers at the end fire through.
    controlPoint_ = points_.Add(this, __uuidof(IQdCollectionEvents));
    treePoint_ = points_.Add(this, __uuidof(ITreeEventSink));
}

CShortcutTree::~CShortcutTree()
{
    // A window still standing is cut off by the base; what its destruction
    // would have let go goes here.
    rootEvents_.reset();
    // Finds nothing to do when WM_DESTROY came first, because OnDestroy has already emptied the
    // same fields.
    ReleaseInnerTree();
    if (font_)
        DeleteObject(font_);
}

HWND CShortcutTree::CreateBarWindow(HWND parent, const RECT& rect, DWORD style) noexcept
{
    return CreateWindowOfClass(kShortcutTreeWindowClass, 0, style | WS_CHILD, rect, parent);
}

HWND CShortcutTree::InnerTreeWindow() const noexcept
{
    return treeWindow_;
}

// Asks the inner tree and not root_: root_ is the object whose shortcuts are listed, while this is
// the target now shown. Null when there is no tree or it has no root.
ComPtr<IUserObject> CShortcutTree::TreeRoot() const noexcept
{
    ComPtr<IUserObject> root;
    if (const ComPtr<ISelectionContainer> inner = SelectionOf(tree_.Get())) {
        ComPtr<IUnknown> object;
        // Left null when the root is not a user object.
        if (inner->GetObjects(kTreeRoot, 1, object.put()) == S_OK && object)
            BestEffort(object.As(&root));
    }
    return root;
}

LRESULT CShortcutTree::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // The result is 0 even if the tree could not be made, so the bar's window still stands.
        // The delegating methods then answer E_FAIL.
        OnCreate();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_SIZE:
        OnSize();
        return 0;
    case WM_ERASEBKGND: {
        // The gap between the list and the tree shows the dialog's face.
        RECT client{};
        GetClientRect(Handle(), &client);
        uikit::FillSysColor(reinterpret_cast<HDC>(wParam), client, COLOR_BTNFACE);
        // Nonzero tells Windows that the background is done, so it does not erase it again.
        return 1;
    }
    case WM_COMMAND:
        // Sent for the user's choice only. CB_SETCURSEL does not raise it, so code that selects an
        // item has to set the tree's root itself.
        if (LOWORD(wParam) == kShortcutCombo && HIWORD(wParam) == CBN_SELCHANGE)
            OnSelChange();
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

void CShortcutTree::OnCreate() noexcept
{
    CObjectTree* made = nullptr;
    if (FAILED(CObjectTree::Create(&made)) || !made)
        return;
    ComPtr<CObjectTree> tree;
    tree.Attach(made);
    treeWindow_ =
        tree->CreateTreeWindow(Handle(), RECT{0, 0, 250, 250}, WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    // No list is made without a tree, and the local pointer lets the tree object go. tree_ is
    // therefore set only once the tree has its window.
    if (!treeWindow_)
        return;
    tree_ = ComPtr<IQdObjectTree>(static_cast<IQdObjectTree*>(tree.Get()));

    HDC screen = GetDC(Handle());
    // Nine points in pixels: at 96 dpi, 9 * 96 / 72 = 12, so the height is -12. The minus sign
    // asks for character height rather than cell height.
    const int height = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(Handle(), screen);
    font_ = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, L"MS Sans Serif");
    RECT client{};
    GetClientRect(Handle(), &client);
    combo_ = CreateWindowExW(0, WC_COMBOBOXW, L"",
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS,
                             0, 0, client.right, kComboListHeight, Handle(), reinterpret_cast<HMENU>(kShortcutCombo),
                             uikit::CodeModule(), nullptr);
    // WM_SETFONT does not hand over the font. It has to outlive the list, so the destructor
    // deletes it.
    if (combo_ && font_)
        SendMessageW(combo_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    try {
        // One advise for each interface the tree reports through. If the second cannot be made,
        // the first stays in force.
        treeAdvises_.push_back(std::make_unique<CSinkAdvise>(tree_.Get(), static_cast<IQdCollectionEvents*>(this),
                                                             __uuidof(IQdCollectionEvents)));
        treeAdvises_.push_back(
            std::make_unique<CSinkAdvise>(tree_.Get(), static_cast<ITreeEventSink*>(this), __uuidof(ITreeEventSink)));
    } catch (...) {
        // Out of memory: the tree's notifications stay unheard.
    }
}

void CShortcutTree::OnDestroy() noexcept
{
    // Done while combo_ is still set: a parent gets WM_DESTROY before its children are destroyed,
    // so the list can still be emptied. This also ends the subscription to the root.
    SetRoot(nullptr);
    ReleaseInnerTree();
    // Windows destroys the list along with its parent. Clearing the handle keeps later calls from
    // sending messages to it.
    combo_ = nullptr;
}

void CShortcutTree::ReleaseInnerTree() noexcept
{
    // The advises hold this bar in the tree's points: they go first.
    treeAdvises_.clear();
    if (treeWindow_ && IsWindow(treeWindow_))
        DestroyWindow(treeWindow_);
    treeWindow_ = nullptr;
    tree_ = nullptr;
}

void CShortcutTree::OnSize() noexcept
{
    RECT client{};
    GetClientRect(Handle(), &client);
    int comboHeight = 0;
    if (combo_) {
        // For a drop-down list the height given covers the opened part too, while the closed
        // control keeps its own height. That is why the height is read back below rather than
        // taken from kComboExtent.
        MoveWindow(combo_, 0, 0, client.right, kComboExtent, TRUE);
        RECT closed{};
        GetWindowRect(combo_, &closed);
        comboHeight = closed.bottom - closed.top;
    }
    if (treeWindow_) {
        // With a closed list 24 high and a client area 300 high, the tree starts at 29 and is 271
        // high. In a client area only 20 high the difference is -9, and the height becomes 0.
        const int top = comboHeight + kTreeGap;
        MoveWindow(treeWindow_, 0, top, client.right, std::max(0, int(client.bottom) - top), TRUE);
    }
}

// Null clears the tree by selecting zero objects as its root. The list's selection is not touched,
// so callers keep the two in step.
void CShortcutTree::SetTreeRoot(IUserObject* object) noexcept
{
    if (const ComPtr<ISelectionContainer> inner = SelectionOf(tree_.Get())) {
        IUnknown* objects[1] = {object};
        inner->SelectObjects(object ? 1 : 0, object ? objects : nullptr, kTreeRoot);
    }
}

// Starts afresh on every call. Null leaves an empty list, an empty tree and no subscription, which
// is how OnDestroy uses it.
STDMETHODIMP CShortcutTree::SetRoot(IUserObject* root) noexcept
{
    root_ = ComPtr<IUserObject>(root);
    if (combo_)
        SendMessageW(combo_, CB_RESETCONTENT, 0, 0);
    // The items went first, as their data are indexes into this vector.
    entries_.clear();
    SetTreeRoot(nullptr);
    rootEvents_.reset();
    if (root) {
        try {
            rootEvents_ = std::make_unique<CEventConnection>(root, static_cast<IKinovaneEvents*>(this), kShortcutEvents,
                                                             SOURCE_PHASE | BUBBLE_PHASE, nullptr, ltInstance);
        } catch (...) {
            // Out of memory: the list stays as it is made now.
        }
        ComPtr<IUserObject> folder;
        if (root->GetObjectByPath(L"./Schema/Shortcuts", folder.put()) == S_OK && folder) {
            ComPtr<IUserObject> child;
            // Only direct children of the folder are looked at. The walk ends at the first result
            // other than S_OK or at a null child.
            for (HRESULT hr = folder->GetFirstChild(child.put()); hr == S_OK && child;) {
                if (IsShortcut(child.Get()))
                    AddShortcut(child.Get());
                // The sibling is fetched into its own pointer, so the current child is held until
                // the call on it has returned.
                ComPtr<IUserObject> next;
                hr = child->GetNextSibling(next.put());
                child = next;
            }
        }
    }
    if (combo_)
        SendMessageW(combo_, CB_SETCURSEL, 0, 0);
    // Setting the selection sends no notification, so the first target is shown by hand. With an
    // empty list there is no entry and the tree stays cleared.
    if (Entry* first = EntryOfItem(0))
        SetTreeRoot(first->target.Get());
    return S_OK;
}

// Maps a list position to its entry through the item data. Null for a negative position, a missing
// item or a slot not in use. The pointer is good only until entries_ grows or is cleared.
CShortcutTree::Entry* CShortcutTree::EntryOfItem(int item) noexcept
{
    if (!combo_ || item < 0)
        return nullptr;
    const LRESULT data = SendMessageW(combo_, CB_GETITEMDATA, WPARAM(item), 0);
    if (data == CB_ERR || size_t(data) >= entries_.size() || !entries_[size_t(data)].inUse)
        return nullptr;
    return &entries_[size_t(data)];
}

// Lists the shortcut at the end, as the list is not sorted. One whose target cannot be read is
// left out, but a null target read with success is listed and shows an empty tree when chosen.
void CShortcutTree::AddShortcut(IUserObject* shortcut) noexcept
{
    ComPtr<IUserObject> target;
    if (FAILED(shortcut->GetValueObjectRefByName(L"Target", target.put())))
        return;
    try {
        std::wstring caption;
        BSTR text = nullptr;
        if (SUCCEEDED(shortcut->GetValueStringByName(L"Caption", &text)) && text)
            caption = text;
        SysFreeString(text);
        if (caption.empty() && target) {
            wchar_t name[kNameLimit + 1] = {};
            if (SUCCEEDED(target->GetName(name, kNameLimit)))
                caption = name;
        }
        if (caption.size() > kCaptionLimit)
            caption.resize(kCaptionLimit);
        // Slots are reused and never erased, because erasing one would shift the indexes held by
        // other items. If slots 0, 1 and 2 are in use and 1 is freed, the next shortcut takes slot
        // 1 but appears as the last item.
        auto free = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.inUse; });
        if (free == entries_.end())
            free = entries_.insert(entries_.end(), Entry{});
        const size_t index = size_t(free - entries_.begin());
        if (!combo_)
            return;
        const LRESULT item = SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caption.c_str()));
        // Both CB_ERR and CB_ERRSPACE are negative. The slot has not been filled yet, so it stays
        // free for the next shortcut.
        if (item < 0)
            return;
        *free = Entry{true, target, ComPtr<IUserObject>(shortcut), caption};
        SendMessageW(combo_, CB_SETITEMDATA, WPARAM(item), LPARAM(index));
    } catch (...) {
        // Out of memory: the shortcut is not listed.
    }
}

void CShortcutTree::RemoveShortcut(IUserObject* shortcut) noexcept
{
    ComPtr<IUserObject> target;
    if (!combo_ || FAILED(shortcut->GetValueObjectRefByName(L"Target", target.put())))
        return;
    const int count = int(SendMessageW(combo_, CB_GETCOUNT, 0, 0));
    for (int item = 0; item < count; ++item) {
        Entry* entry = EntryOfItem(item);
        // Matched by the identity of the shortcut, not by target or caption, so two shortcuts to
        // one target stay apart.
        if (!entry || !SameComObject(entry->shortcut.Get(), shortcut))
            continue;
        // Later items move up one position but keep their item data, so they still find their
        // entries. The loop stops here, so the old count does no harm.
        SendMessageW(combo_, CB_DELETESTRING, WPARAM(item), 0);
        *entry = Entry{};
        return;
    }
}

void CShortcutTree::OnSelChange() noexcept
{
    // With nothing selected CB_GETCURSEL gives -1, for which EntryOfItem returns null, and the
    // tree is cleared.
    const int item = combo_ ? int(SendMessageW(combo_, CB_GETCURSEL, 0, 0)) : -1;
    Entry* entry = EntryOfItem(item);
    SetTreeRoot(entry ? entry->target.Get() : nullptr);
}

STDMETHODIMP CShortcutTree::onEvent(tagVornEvent* event) noexcept
{
    if (!event || !IsShortcut(event->obj))
        return S_OK;
    // The object stays alive through the change even when it is being removed.
    const ComPtr<IUserObject> shortcut(event->obj);
    switch (event->type) {
    case eventDestructor:
        RemoveShortcut(shortcut.Get());
        break;
    case eventMove:
    case eventRefresh:
    case eventProperty:
        // A change is handled as removal and new listing, which reads target and caption again.
        // The item moves to the end of the list, and a shortcut not listed before is simply added.
        RemoveShortcut(shortcut.Get());
        AddShortcut(shortcut.Get());
        break;
    case eventConstructor:
        AddShortcut(shortcut.Get());
        break;
    default:
        break;
    }
    return S_OK;
}

// ---- IShortcutTree ----

STDMETHODIMP CShortcutTree::GetTypeInfoCount(UINT* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CShortcutTree::GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CShortcutTree::get_Clipboard(IUnknown** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    // The result was nulled first, so the caller finds null when there is no tree.
    return tree_ ? tree_->get_Clipboard(pVal) : E_FAIL;
}

STDMETHODIMP CShortcutTree::putref_Clipboard(IUnknown* newVal) noexcept
{
    return tree_ ? tree_->putref_Clipboard(newVal) : E_FAIL;
}

STDMETHODIMP CShortcutTree::get_TreeControl(IQdObjectTree** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = tree_.CopyOut();
    if (!*pVal)
        return E_FAIL;
    return S_OK;
}

STDMETHODIMP CShortcutTree::SetHiddenFlags(ULONG mask, ULONG flags) noexcept
{
    return tree_ ? tree_->SetHiddenFlags(mask, flags) : E_FAIL;
}

STDMETHODIMP CShortcutTree::GetHiddenFlags(ULONG mask, ULONG* pFlags) noexcept
{
    if (!pFlags)
        return E_POINTER;
    *pFlags = 0;
    return tree_ ? tree_->GetHiddenFlags(mask, pFlags) : E_FAIL;
}

// ---- ISelectionContainer ----

STDMETHODIMP CShortcutTree::CountObjects(DWORD kind, ULONG* count) noexcept
{
    // The inner tree is asked for the interface on each call, so nothing has to be reset when the
    // tree is released.
    const ComPtr<ISelectionContainer> inner = SelectionOf(tree_.Get());
    if (!inner) {
        if (count)
            *count = 0;
        return E_FAIL;
    }
    return inner->CountObjects(kind, count);
}

STDMETHODIMP CShortcutTree::GetObjects(DWORD kind, ULONG count, IUnknown** objects) noexcept
{
    const ComPtr<ISelectionContainer> inner = SelectionOf(tree_.Get());
    return inner ? inner->GetObjects(kind, count, objects) : E_FAIL;
}

// Before a single object is selected, the bar switches to the shortcut whose target holds it, so
// that the tree shows the right branch. Other requests, and objects no target holds, leave the
// root alone and go straight to the inner tree.
STDMETHODIMP CShortcutTree::SelectObjects(ULONG count, IUnknown** objects, DWORD kind) noexcept
{
    ComPtr<IUserObject> object;
    if (kind == kTreeSelected && count == 1 && objects && objects[0] &&
        SUCCEEDED(objects[0]->QueryInterface(IID_PPV_ARGS(object.put()))) && combo_) {
        // The innermost target that holds the object wins; among equal
        // targets the first item.
        int bestItem = -1;
        IUserObject* best = nullptr;
        const int items = int(SendMessageW(combo_, CB_GETCOUNT, 0, 0));
        for (int item = 0; item < items; ++item) {
            const Entry* entry = EntryOfItem(item);
            if (!entry || !entry->target || !Holds(entry->target.Get(), objects[0], object.Get()))
                continue;
            // Take target A, target B below A, and an object below B. If A comes first, B replaces
            // it as its child; if B comes first, A is not below B and is passed over. B wins
            // either way.
            if (!best || entry->target->IsChildOf(best) == S_OK) {
                best = entry->target.Get();
                bestItem = item;
            }
        }
        if (best) {
            // best is a bare pointer borrowed from the entry. This reference keeps the target
            // alive through the call even if the entry is emptied meanwhile.
            const ComPtr<IUserObject> held(best);
            SetTreeRoot(held.Get());
            // Raises no CBN_SELCHANGE, so OnSelChange does not set the root a second time.
            SendMessageW(combo_, CB_SETCURSEL, WPARAM(bestItem), 0);
        }
    }
    const ComPtr<ISelectionContainer> inner = SelectionOf(tree_.Get());
    return inner ? inner->SelectObjects(count, objects, kind) : E_FAIL;
}

// ---- IOleCommandTarget ----

STDMETHODIMP CShortcutTree::QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) noexcept
{
    ComPtr<IOleCommandTarget> inner;
    if (!tree_ || FAILED(tree_->QueryInterface(IID_PPV_ARGS(inner.put()))))
        return E_FAIL;
    return inner->QueryStatus(group, count, commands, text);
}

STDMETHODIMP CShortcutTree::Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in, VARIANT* out) noexcept
{
    ComPtr<IOleCommandTarget> inner;
    if (!tree_ || FAILED(tree_->QueryInterface(IID_PPV_ARGS(inner.put()))))
        return E_FAIL;
    return inner->Exec(group, command, options, in, out);
}

// ---- IOleWindow ----

STDMETHODIMP CShortcutTree::GetWindow(HWND* window) noexcept
{
    if (!window)
        return E_POINTER;
    *window = Handle();
    // Fails while the bar has no window, with the result set to null.
    return *window ? S_OK : E_FAIL;
}

// ---- IConnectionPointContainer ----

STDMETHODIMP CShortcutTree::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    return points_.Enum(points);
}

STDMETHODIMP CShortcutTree::FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept
{
    return points_.Find(iid, point);
}

// ---- The inner tree's events, passed on ----

namespace {

// Shared by the handlers below. Exceptions stop here, since the callers are noexcept and one
// getting out would end the process. The tree gets S_OK whatever the sinks return, as the calls
// drop their results. The calls capture arguments by reference, so they must run before this
// returns.
template <class Sink, class Call>
HRESULT PassOn(CConnectionPoint* point, Call call) noexcept
{
    try {
        FireEach<Sink>(point, call);
    } catch (...) {
    }
    return S_OK;
}

} // namespace

// Arguments are passed on unchanged, so clients see the source the inner tree named and not this
// bar.
STDMETHODIMP CShortcutTree::ItemSelected(IUnknown* source, IDispatch* item, long value) noexcept
{
    return PassOn<IQdCollectionEvents>(controlPoint_,
                                       [&](IQdCollectionEvents* sink) { sink->ItemSelected(source, item, value); });
}

STDMETHODIMP CShortcutTree::ItemChanged(IDispatch* item, DISPID dispid, LPCWSTR name, VARIANT* value,
                                        long reserved) noexcept
{
    return PassOn<IQdCollectionEvents>(
        controlPoint_, [&](IQdCollectionEvents* sink) { sink->ItemChanged(item, dispid, name, value, reserved); });
}

STDMETHODIMP CShortcutTree::ItemAdded(IDispatch* collection, IDispatch* item, long reserved) noexcept
{
    return PassOn<IQdCollectionEvents>(controlPoint_,
                                       [&](IQdCollectionEvents* sink) { sink->ItemAdded(collection, item, reserved); });
}

STDMETHODIMP CShortcutTree::ItemRemoved(IDispatch* collection, IDispatch* item) noexcept
{
    return PassOn<IQdCollectionEvents>(controlPoint_,
                                       [&](IQdCollectionEvents* sink) { sink->ItemRemoved(collection, item); });
}

STDMETHODIMP CShortcutTree::ItemNotify(IDispatch* collection, IDispatch* item, long code, long param1,
                                       long param2) noexcept
{
    return PassOn<IQdCollectionEvents>(
        controlPoint_, [&](IQdCollectionEvents* sink) { sink->ItemNotify(collection, item, code, param1, param2); });
}

STDMETHODIMP CShortcutTree::Batch(long count, QdCollectionChange* changes) noexcept
{
    return PassOn<IQdCollectionEvents>(controlPoint_, [&](IQdCollectionEvents* sink) { sink->Batch(count, changes); });
}

STDMETHODIMP CShortcutTree::Reserved1() noexcept
{
    return PassOn<IQdCollectionEvents>(controlPoint_, [](IQdCollectionEvents* sink) { sink->Reserved1(); });
}

STDMETHODIMP CShortcutTree::Reserved2() noexcept
{
    return PassOn<IQdCollectionEvents>(controlPoint_, [](IQdCollectionEvents* sink) { sink->Reserved2(); });
}

// This and the next handler fire through the other point: a client advised only for
// IQdCollectionEvents does not hear them.
STDMETHODIMP CShortcutTree::OnContextMenu(LONG x, LONG y, IUnknown* object) noexcept
{
    return PassOn<ITreeEventSink>(treePoint_, [&](ITreeEventSink* sink) { sink->OnContextMenu(x, y, object); });
}

STDMETHODIMP CShortcutTree::OnActivateObject(IUnknown* object) noexcept
{
    return PassOn<ITreeEventSink>(treePoint_, [&](ITreeEventSink* sink) { sink->OnActivateObject(object); });
}

} // namespace kinovane::panes
