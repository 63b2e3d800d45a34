// The control's automation face, its selection container, its command target
// and its connection points.
#include "ObjectTree.h"

#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"

#include <algorithm>

namespace kinovane::panes {

namespace {

// Commands of the owner's Edit menu, as Exec numbers them.
constexpr DWORD kCommandCut = 11;
constexpr DWORD kCommandCopy = 12;
constexpr DWORD kCommandPaste = 13;
constexpr DWORD kCommandDelete = 18;
constexpr DWORD kCommandRename = 28;

// Ignores case and takes a null name as the empty string, which matches how AddHideFilter stores a
// null name.
bool SameName(const std::wstring& entry, const wchar_t* name) noexcept
{
    return _wcsicmp(entry.c_str(), name ? name : L"") == 0;
}

// An IEnumString over a copy of the hide filters.
class CStringEnumerator final : public CComObject<IEnumString> {
public:
    explicit CStringEnumerator(std::vector<std::wstring> items) noexcept : items_(std::move(items)) {}

    // Hands out copies that the caller frees with CoTaskMemFree. With three items, Next(2) gives
    // two and S_OK, and a second Next(2) gives one and S_FALSE.
    STDMETHODIMP Next(ULONG count, LPOLESTR* out, ULONG* fetched) noexcept override
    {
        // Only a request for a single item may omit the fetched count, because S_OK or S_FALSE
        // then already tells whether it arrived.
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG made = 0;
        while (made < count && next_ < items_.size()) {
            const std::wstring& item = items_[next_];
            auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((item.size() + 1) * sizeof(wchar_t)));
            if (!copy) {
                // On failure the caller gets no strings, so the ones already made for this call
                // are freed here.
                for (ULONG i = 0; i < made; ++i)
                    CoTaskMemFree(out[i]);
                return E_OUTOFMEMORY;
            }
            std::copy(item.c_str(), item.c_str() + item.size() + 1, copy);
            out[made++] = copy;
            ++next_;
        }
        if (fetched)
            *fetched = made;
        return made == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) noexcept override
    {
        // Comparing with what is left, rather than adding first, keeps the position within the
        // list. At item 1 of 3, Skip(5) stops at 3 and returns S_FALSE.
        const size_t left = items_.size() - next_;
        next_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() noexcept override
    {
        next_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumString** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        return ComBoundary([&] {
            auto* copy = new CStringEnumerator(items_);
            // A clone continues from the current position, not from the start, and moves
            // independently afterwards.
            copy->next_ = next_;
            *out = copy;
            return S_OK;
        });
    }

private:
    ~CStringEnumerator() override = default;
    std::vector<std::wstring> items_;
    size_t next_ = 0;
};

} // namespace

CObjectTree::CObjectTree() noexcept
{
    // The two pointers kept here are the points the Fire methods below send through; the property
    // notification point is registered without keeping one.
    selectionPoint_ = points_.Add(this, __uuidof(IQdCollectionEvents));
    points_.Add(this, IID_IPropertyNotifySink);
    treePoint_ = points_.Add(this, __uuidof(ITreeEventSink));
}

CObjectTree::~CObjectTree()
{
    // The window goes first: its destruction clears the rows, which hold
    // the objects, while every member still stands.
    if (Exists())
        DestroyWindow(Handle());
}

HRESULT CObjectTree::Create(CObjectTree** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CObjectTree();
    return *out ? S_OK : E_OUTOFMEMORY;
}

// ---- IQdObjectTree ----

STDMETHODIMP CObjectTree::get_Sort(VARIANT_BOOL* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = sort_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CObjectTree::put_Sort(VARIANT_BOOL newVal) noexcept
{
    // The flag is stored even without a tree view; existing rows are remade so that the new order
    // reaches them too.
    sort_ = newVal != VARIANT_FALSE;
    rows_.SetSorted(sort_);
    if (tree_)
        Rebuild();
    return S_OK;
}

STDMETHODIMP CObjectTree::get_Clipboard(IUnknown** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = clipboard_.CopyOut();
    return S_OK;
}

STDMETHODIMP CObjectTree::putref_Clipboard(IUnknown* newVal) noexcept
{
    // Any object is accepted here; whether it offers the clipboard interface is asked at each
    // command, in ClipboardHandler.
    clipboard_ = ComPtr<IUnknown>(newVal);
    return S_OK;
}

STDMETHODIMP CObjectTree::get_Appearance(SHORT* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = appearance_;
    return S_OK;
}

STDMETHODIMP CObjectTree::put_Appearance(SHORT newVal) noexcept
{
    if (newVal == appearance_)
        return S_OK;
    // Before the tree view exists the value is only remembered.
    appearance_ = newVal;
    if (tree_) {
        const LONG_PTR style = GetWindowLongPtrW(tree_, GWL_EXSTYLE);
        // Any nonzero appearance gives the sunken client edge and zero removes it; the other
        // extended style bits stay as they are.
        const LONG_PTR wanted = appearance_ ? (style | WS_EX_CLIENTEDGE) : (style & ~LONG_PTR(WS_EX_CLIENTEDGE));
        if (wanted != style) {
            SetWindowLongPtrW(tree_, GWL_EXSTYLE, wanted);
            // Windows caches the frame, so a changed edge style takes effect only after a call
            // with SWP_FRAMECHANGED; the other flags keep size, position and order.
            SetWindowPos(tree_, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
    }
    return S_OK;
}

STDMETHODIMP CObjectTree::SetDefaultIcon(OLE_HANDLE icon) noexcept
{
    // Without an image list the call succeeds but the icon is not remembered.
    HIMAGELIST images = rows_.ImageList();
    if (!images)
        return S_OK;
    HICON chosen = icon ? reinterpret_cast<HICON>(static_cast<UINT_PTR>(icon)) : nullptr;
    HICON own = chosen ? nullptr : LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209));
    // The image list copies the icon, so the caller keeps ownership of the one passed in. The
    // fallback from LoadIconW is a shared resource and must not be destroyed.
    ImageList_ReplaceIcon(images, 0, chosen ? chosen : own);
    if (tree_)
        InvalidateRect(tree_, nullptr, FALSE);
    return S_OK;
}

STDMETHODIMP CObjectTree::SetHiddenFlags(ULONG mask, ULONG flags) noexcept
{
    // Bits named in the mask are replaced and the others kept: with 1 stored, mask 6 and flags 2
    // give (1 & ~6) | 2 = 3. To clear a bit, name it in the mask and leave it out of the flags.
    hiddenMask_ = (hiddenMask_ & ~mask) | flags;
    Rebuild();
    return S_OK;
}

STDMETHODIMP CObjectTree::GetHiddenFlags(ULONG mask, ULONG* pFlags) noexcept
{
    if (!pFlags)
        return E_POINTER;
    *pFlags = hiddenMask_ & mask;
    return S_OK;
}

STDMETHODIMP CObjectTree::BlockEvents(LONG block) noexcept
{
    // Blocks nest, so each nonzero call needs one matching zero call. An extra zero call would
    // take the count to -1, and the next block would only bring it back to 0, which does not
    // block.
    blockCount_ += block ? 1 : -1;
    return S_OK;
}

STDMETHODIMP CObjectTree::AddHideFilter(BSTR className) noexcept
{
    return ComBoundary([&] {
        // Duplicates are kept, so the count can exceed the number of distinct names.
        hideFilters_.emplace_back(className ? className : L"");
        Rebuild();
        return S_OK;
    });
}

STDMETHODIMP CObjectTree::RemoveHideFilter(BSTR className) noexcept
{
    bool removed = false;
    // Every match goes, duplicates included. Walking from the back keeps the indices still to be
    // visited valid after an erase.
    for (size_t i = hideFilters_.size(); i-- > 0;) {
        if (SameName(hideFilters_[i], className)) {
            hideFilters_.erase(hideFilters_.begin() + std::ptrdiff_t(i));
            removed = true;
        }
    }
    if (removed)
        Rebuild();
    return S_OK;
}

STDMETHODIMP CObjectTree::RemoveAllHideFilters(BSTR) noexcept
{
    // The argument is ignored; with no filters set, the costly rebuild is skipped.
    if (hideFilters_.empty())
        return S_OK;
    hideFilters_.clear();
    Rebuild();
    return S_OK;
}

STDMETHODIMP CObjectTree::FindHideFilter(BSTR className, LONG* pIndex) noexcept
{
    // The index is -1 unless a match is found. A miss returns S_FALSE, which passes SUCCEEDED, so
    // callers must test the index or compare with S_OK.
    if (pIndex)
        *pIndex = -1;
    if (!className || !pIndex)
        return E_INVALIDARG;
    for (size_t i = 0; i < hideFilters_.size(); ++i) {
        if (SameName(hideFilters_[i], className)) {
            *pIndex = LONG(i);
            return S_OK;
        }
    }
    return S_FALSE;
}

STDMETHODIMP CObjectTree::GetHideFilters(IEnumString** ppEnum, LONG* pCount) noexcept
{
    // The count is delivered even when no enumerator is asked for, although that call then returns
    // E_FAIL.
    if (pCount)
        *pCount = LONG(hideFilters_.size());
    if (!ppEnum)
        return E_FAIL;
    return ComBoundary([&] {
        *ppEnum = new CStringEnumerator(hideFilters_);
        return S_OK;
    });
}

STDMETHODIMP CObjectTree::HighlightObject(IUnknown*, IUnknown* object, DWORD kind) noexcept
{
    // While events are blocked the request is dropped, not queued: neither the stored object nor
    // the row changes.
    if (blockCount_ > 0)
        return S_OK;
    // A null object, or one without IUserObject, leaves this empty and so clears the selection or
    // highlight.
    ComPtr<IUserObject> user;
    if (object)
        BestEffort(object->QueryInterface(__uuidof(IUserObject), user.put_void()));
    if (kind == kTreeSelected) {
        selected_ = user;
        SelectRow(user.Get());
    } else if (kind == kTreeHighlighted) {
        // The old row loses its mark before the new object is looked up, so two rows are not
        // marked at once.
        if (highlightRow_ && tree_) {
            SendMessageW(tree_, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
            TreeView_SetItemState(tree_, highlightRow_, 0, TVIS_DROPHILITED);
        }
        highlighted_ = user;
        // An object without a row, such as a filtered one, is still remembered as highlighted;
        // only the mark is missing.
        highlightRow_ = user ? rows_.RowOf(user.Get()) : nullptr;
        if (highlightRow_)
            SendMessageW(tree_, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(highlightRow_));
    }
    return S_OK;
}

// ---- IOleWindow ----

STDMETHODIMP CObjectTree::GetWindow(HWND* window) noexcept
{
    if (!window)
        return E_POINTER;
    *window = Handle();
    return *window ? S_OK : E_FAIL;
}

// ---- IConnectionPointContainer ----

STDMETHODIMP CObjectTree::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    return points_.Enum(points);
}

STDMETHODIMP CObjectTree::FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept
{
    return points_.Find(iid, point);
}

// ---- ISelectionContainer ----

namespace {
// Returns a borrowed pointer without adding a reference; the caller must take its own before
// giving it out.
IUserObject* HeldOfKind(DWORD kind, IUserObject* selected, IUserObject* root, IUserObject* highlighted) noexcept
{
    switch (kind) {
    case kTreeSelected:
        return selected;
    case kTreeRoot:
        return root;
    case kTreeHighlighted:
        return highlighted;
    default:
        return nullptr;
    }
}
// Separates an unknown kind from a known kind that currently holds nothing, as HeldOfKind returns
// null for both.
bool KnownKind(DWORD kind) noexcept
{
    return kind == kTreeSelected || kind == kTreeRoot || kind == kTreeHighlighted;
}
} // namespace

STDMETHODIMP CObjectTree::CountObjects(DWORD kind, ULONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    // An unknown kind still succeeds but leaves the count untouched, so the caller should set it
    // beforehand.
    if (KnownKind(kind))
        *count = HeldOfKind(kind, selected_.Get(), root_.Get(), highlighted_.Get()) ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CObjectTree::GetObjects(DWORD kind, ULONG count, IUnknown** objects) noexcept
{
    if (count == 0 || !objects)
        return E_FAIL;
    if (!KnownKind(kind))
        return S_OK;
    IUserObject* held = HeldOfKind(kind, selected_.Get(), root_.Get(), highlighted_.Get());
    // Each kind holds at most one object, so only the first entry is written, however large the
    // count.
    objects[0] = NewReference(held);
    return S_OK;
}

STDMETHODIMP CObjectTree::SelectObjects(ULONG count, IUnknown** objects, DWORD kind) noexcept
{
    // Only the first object counts; an empty list means none and clears the given kind.
    IUnknown* object = count > 0 && objects ? objects[0] : nullptr;
    if (kind == kTreeSelected || kind == kTreeHighlighted)
        return HighlightObject(nullptr, object, kind);
    if (kind == kTreeRoot) {
        ComPtr<IUserObject> root;
        // An object of the wrong type is refused before SetRoot, so the present root stays. Unlike
        // the other two kinds, setting the root is not held back by BlockEvents.
        if (object && FAILED(object->QueryInterface(__uuidof(IUserObject), root.put_void())))
            return E_NOINTERFACE;
        SetRoot(root.Get());
    }
    return S_OK;
}

// ---- IOleCommandTarget ----

STDMETHODIMP CObjectTree::Exec(const GUID*, DWORD command, DWORD, VARIANT*, VARIANT*) noexcept
{
    IUserObject* selected = selected_.Get();
    // Renaming edits the row's label in place, so it comes before the handler lookup and works
    // without a clipboard.
    if (command == kCommandRename) {
        if (HTREEITEM row = rows_.RowOf(selected)) {
            // The tree view must have the focus before it accepts a label edit.
            SetFocus(tree_);
            SendMessageW(tree_, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(row));
        }
        return S_FALSE;
    }
    ComPtr<IObjectClipboard> handler = ClipboardHandler();
    if (!handler)
        return S_FALSE;
    // The handler's edits raise events that may replace the selection: the
    // object stays alive for the call.
    ComPtr<IUserObject> held(selected);
    switch (command) {
    case kCommandCut:
        handler->Cut(held.Get());
        break;
    case kCommandCopy:
        handler->Copy(held.Get());
        break;
    case kCommandPaste:
        handler->Paste(held.Get(), nullptr, 0);
        break;
    case kCommandDelete:
        handler->Delete(held.Get());
        break;
    default:
        break;
    }
    return S_FALSE;
}

// Null means either that no clipboard was set or that it lacks the interface. Asking anew each
// time leaves no cached pointer to update when the clipboard is replaced.
ComPtr<IObjectClipboard> CObjectTree::ClipboardHandler() const noexcept
{
    ComPtr<IObjectClipboard> handler;
    if (clipboard_ && FAILED(clipboard_->QueryInterface(__uuidof(IObjectClipboard), handler.put_void())))
        return nullptr;
    return handler;
}

// ---- Notifications ----

void CObjectTree::FireSelect() noexcept
{
    // An exception leaving a noexcept method would end the process, so a failed notification is
    // dropped here.
    try {
        // Sinks get the object's automation face; one without it goes as none.
        ComPtr<IDispatch> selected;
        if (selected_)
            BestEffort(selected_->QueryInterface(__uuidof(IDispatch), selected.put_void()));
        IUnknown* self = static_cast<IQdObjectTree*>(this);
        FireEach<IQdCollectionEvents>(selectionPoint_, [&](IQdCollectionEvents* sink) {
            sink->ItemSelected(self, selected.Get(), LONG(kTreeSelected));
        });
    } catch (...) {
    }
}

void CObjectTree::FireContextMenu(POINT screen) noexcept
{
    try {
        // Reads the tree view's own selection rather than the stored object, and holds a reference
        // while the sinks run.
        ComPtr<IUserObject> selected(ObjectOfRow(tree_ ? TreeView_GetSelection(tree_) : nullptr));
        FireEach<ITreeEventSink>(
            treePoint_, [&](ITreeEventSink* sink) { sink->OnContextMenu(screen.x, screen.y, selected.Get()); });
    } catch (...) {
    }
}

void CObjectTree::FireActivate(IUserObject* object) noexcept
{
    try {
        // A sink may cause the row that holds the object to be deleted, so a reference is kept
        // until every sink has been called.
        ComPtr<IUserObject> held(object);
        FireEach<ITreeEventSink>(treePoint_, [&](ITreeEventSink* sink) { sink->OnActivateObject(held.Get()); });
    } catch (...) {
    }
}

} // namespace kinovane::panes
