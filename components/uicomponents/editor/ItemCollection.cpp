/*
 * Keeps an ordered list of COM items and tells an optional hook and the event sinks whenever the
 * list or, for some collections, an item's property changes. Insert and RemoveAt change the list
 * first and then notify, so callbacks see the new state and may themselves change it. An entry can
 * carry a CItemLink, which listens to its item and forwards property changes to the collection's
 * sinks until it is disconnected. Save and Load stream the items, and Load recreates them through
 * CreateLibraryObject. The Add methods at the end build concrete items and pass them to AddMade.
 */
#include "ItemCollection.h"

#include "VariantsEqual.h"
#include "StreamHelpers.h"
#include "com/HeldReference.h"
#include "com/ComAggregatable.h"
#include "com/EnumSnapshot.h"

#include <olectl.h>

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);

namespace kinovane {
namespace {

// Copy policy for the enumerator made in get__NewEnum. VariantCopy adds a reference to a
// VT_DISPATCH value, and Free gives it back.
struct VariantSnapshotTraits {
    static HRESULT Copy(const VARIANT& from, VARIANT* to) noexcept
    {
        // VariantCopy clears its destination first, so raw memory must be initialised or it would
        // try to free garbage.
        VariantInit(to);
        return VariantCopy(to, const_cast<VARIANT*>(&from));
    }
    static void Free(VARIANT& item) noexcept { VariantClear(&item); }
};

} // namespace

// Asks this module's own DllGetClassObject for the factory instead of going through
// CoCreateInstance, so no registry lookup is involved. A CLSID that the entry point refuses fails
// here, which is how Load rejects a class it can't make. The object is created without an outer
// unknown, that is, not aggregated.
HRESULT CreateLibraryObject(REFCLSID clsid, REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IClassFactory> factory;
    if (HRESULT hr = DllGetClassObject(clsid, IID_IClassFactory, factory.put_void()); FAILED(hr))
        return hr;
    return factory->CreateInstance(nullptr, iid, out);
}

// Starts listening for the item's property notifications. If the allocation fails, advise_ is left
// null and the item stays in the list without reporting changes.
void CItemLink::Connect() noexcept
{
    advise_.reset(new (std::nothrow)
                      CSinkAdvise(item_.Get(), static_cast<IPropertyNotifySink*>(this), IID_IPropertyNotifySink));
}

// Ends the advise and forgets the collection's sinks. Clearing events_ makes a late OnChanged
// return at once, which matters because the link is reference counted and may outlive its entry.
void CItemLink::Disconnect() noexcept
{
    advise_.reset();
    events_ = nullptr;
}

// Turns a bare DISPID notification into an ItemChanged event carrying the property's current
// value, which it reads back from the item.
STDMETHODIMP CItemLink::OnChanged(DISPID id) noexcept
{
    if (!events_)
        return S_OK;
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS none = {};
    // The result is not checked: sinks hear of the change even if the read fails, and the
    // VariantInit above means an untouched value reaches them as VT_EMPTY.
    item_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    ComPtr<IDispatch> item = item_; // the sink may drop this link
    FireEach<IQdCollectionEvents>(
        events_, [&](IQdCollectionEvents* sink) { sink->ItemChanged(item.Get(), id, nullptr, &value, 0); });
    VariantClear(&value);
    return S_OK;
}

// Links must be cut before the members go away, since they forward to the collection's events_.
template <class C, class I, const CLSID* Clsid, bool N>
CItemCollection<C, I, Clsid, N>::~CItemCollection()
{
    for (Entry& entry : items_)
        if (entry.link)
            entry.link->Disconnect();
}

// Adds an item at a position and announces it to the hook first, then to the sinks. Only objects
// that support the collection's item interface are accepted; null or anything else gives E_FAIL
// with the list unchanged.
template <class C, class I, const CLSID* Clsid, bool N>
STDMETHODIMP CItemCollection<C, I, Clsid, N>::Insert(LONG index, IDispatch* item) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!item)
            return E_FAIL;
        ComPtr<I> typed;
        if (FAILED(item->QueryInterface(__uuidof(I), typed.put_void())) || !typed)
            return E_FAIL;
        // A negative or too large index means append: with three items, both -1 and 7 become 3.
        // The hook receives this adjusted index.
        if (index < 0 || static_cast<size_t>(index) >= items_.size())
            index = static_cast<LONG>(items_.size());
        Entry entry;
        entry.item = typed;
        items_.insert(items_.begin() + index, std::move(entry));
        dirty_ = true;
        // Holds the collection alive while outside code runs in the callbacks.
        ComPtr<IDispatch> self(Self());
        if (hook_)
            hook_->ItemAdded(self.Get(), typed.Get(), index);
        FireEach<IQdCollectionEvents>(events_,
                                      [&](IQdCollectionEvents* sink) { sink->ItemAdded(self.Get(), typed.Get(), 0); });
        if constexpr (N) {
            // The sinks may have changed the list: the link goes to the item wherever it is now.
            for (Entry& e : items_) {
                // Entries that already have a link are skipped, so an item inserted twice gets one
                // link per entry. If a sink has removed the item, nothing matches and no link is
                // made. Since linking comes after ItemAdded, changes a sink makes to the item
                // during that event raise no ItemChanged here.
                if (e.item == typed && !e.link) {
                    auto* link = new CItemLink(typed.Get(), events_);
                    e.link.Attach(link);
                    // The entry owns the link before it starts to listen.
                    link->Connect();
                    break;
                }
            }
        }
        return S_OK;
    });
}

// Shared removal path for Remove and RemoveAll. It does not check the index, so callers must pass
// one below items_.size().
template <class C, class I, const CLSID* Clsid, bool N>
HRESULT CItemCollection<C, I, Clsid, N>::RemoveAt(size_t index) noexcept
{
    // Moving the entry out keeps the item and its link alive through the callbacks, although the
    // list no longer contains them.
    Entry entry = std::move(items_[index]);
    items_.erase(items_.begin() + index);
    dirty_ = true;
    ComPtr<IDispatch> self(Self());
    if (hook_)
        hook_->ItemRemoved(self.Get(), entry.item.Get(), static_cast<long>(index));
    // Disconnected before the sinks run, so nothing they do to the removed item comes back as
    // ItemChanged.
    if (entry.link)
        entry.link->Disconnect();
    FireEach<IQdCollectionEvents>(events_,
                                  [&](IQdCollectionEvents* sink) { sink->ItemRemoved(self.Get(), entry.item.Get()); });
    return S_OK;
}

// Accepts either a position in one of four integer types or the item object itself, which is
// looked up with Find.
template <class C, class I, const CLSID* Clsid, bool N>
STDMETHODIMP CItemCollection<C, I, Clsid, N>::Remove(VARIANT index) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        LONG at = -1;
        switch (V_VT(&index)) {
        case VT_I2:
            at = V_I2(&index);
            break;
        case VT_I4:
            at = V_I4(&index);
            break;
        case VT_UI2:
            at = V_UI2(&index);
            break;
        case VT_UI4:
            // Values that don't fit a LONG are mapped to -1 so the range test rejects them;
            // 0x80000000, for example, removes nothing.
            at = V_UI4(&index) > 0x7FFFFFFF ? -1 : static_cast<LONG>(V_UI4(&index));
            break;
        case VT_DISPATCH: {
            ComPtr<I> typed;
            if (V_DISPATCH(&index) && SUCCEEDED(V_DISPATCH(&index)->QueryInterface(__uuidof(I), typed.put_void())))
                Find(typed.Get(), &at);
            break;
        }
        default:
            break;
        }
        // Unknown objects, other variant types and positions out of range all end here: S_OK, with
        // nothing removed.
        if (at < 0 || static_cast<size_t>(at) >= items_.size())
            return S_OK;
        return RemoveAt(static_cast<size_t>(at));
    });
}

// A position out of range is not an error: the caller gets S_OK and a null item, so it must test
// the pointer.
template <class C, class I, const CLSID* Clsid, bool N>
STDMETHODIMP CItemCollection<C, I, Clsid, N>::Item(LONG index, I** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (index >= 0 && static_cast<size_t>(index) < items_.size())
        *out = items_[index].item.CopyOut();
    return S_OK;
}

// Enumerates a snapshot, so later changes to the list don't affect an enumerator already handed
// out. An empty collection returns S_OK with a null enumerator.
template <class C, class I, const CLSID* Clsid, bool N>
STDMETHODIMP CItemCollection<C, I, Clsid, N>::get__NewEnum(IUnknown** out) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (items_.empty())
            return S_OK;
        std::vector<VARIANT> list(items_.size());
        for (size_t i = 0; i < items_.size(); ++i) {
            V_VT(&list[i]) = VT_DISPATCH;
            // Borrowed pointer without a reference of its own, so this temporary array must not be
            // passed to VariantClear. The snapshot's copies take their own references.
            V_DISPATCH(&list[i]) = items_[i].item.Get();
        }
        ComPtr<IEnumVARIANT> enumerator;
        if (HRESULT hr = CEnumSnapshot<IEnumVARIANT, VARIANT, VariantSnapshotTraits>::Create(list.data(), list.size(),
                                                                                             nullptr, enumerator.put());
            FAILED(hr))
            return hr;
        *out = enumerator.Detach();
        return S_OK;
    });
}

template <class C, class I, const CLSID* Clsid, bool N>
STDMETHODIMP CItemCollection<C, I, Clsid, N>::get_Count(LONG* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = static_cast<LONG>(items_.size());
    return S_OK;
}

// Removes from the front one at a time so that each item raises its own notifications. The list is
// tested again on every pass because callbacks may change it.
template <class C, class I, const CLSID* Clsid, bool N>
STDMETHODIMP CItemCollection<C, I, Clsid, N>::RemoveAll() noexcept
{
    while (!items_.empty())
        RemoveAt(0);
    return S_OK;
}

// Reports the first match, or -1 with S_OK when there is none.
template <class C, class I, const CLSID* Clsid, bool N>
STDMETHODIMP CItemCollection<C, I, Clsid, N>::Find(IDispatch* item, LONG* index) noexcept
{
    if (!index)
        return E_POINTER;
    *index = -1;
    for (size_t i = 0; i < items_.size(); ++i) {
        // One COM object can show different pointer values for different interfaces, so a plain
        // pointer comparison could miss a match.
        if (SameComObject(items_[i].item.Get(), item)) {
            *index = static_cast<LONG>(i);
            break;
        }
    }
    return S_OK;
}

// Finds the first item whose property called name equals value. Items whose property can't be read
// are passed over, and no match leaves -1 with S_OK.
template <class C, class I, const CLSID* Clsid, bool N>
STDMETHODIMP CItemCollection<C, I, Clsid, N>::FindByValue(BSTR name, VARIANT* value, LONG* index) noexcept
{
    if (!index)
        return E_POINTER;
    *index = -1;
    if (!name || !value)
        return S_OK;
    for (size_t i = 0; i < items_.size(); ++i) {
        VARIANT current;
        VariantInit(&current);
        const bool read = SUCCEEDED(GetPropertyByDispatch(items_[i].item.Get(), name, &current));
        const bool equal = read && VariantsEqual(current, *value);
        VariantClear(&current);
        if (equal) {
            *index = static_cast<LONG>(i);
            break;
        }
    }
    return S_OK;
}

template <class C, class I, const CLSID* Clsid, bool N>
STDMETHODIMP CItemCollection<C, I, Clsid, N>::GetClassID(CLSID* clsid) noexcept
{
    if (!clsid)
        return E_POINTER;
    *clsid = *Clsid;
    return S_OK;
}

// Writes two ULONGs, the second being the item count, then for each item its CLSID followed by its
// own data. Two items thus give 8 bytes of header and two runs of a 16-byte CLSID plus data. Load
// depends on this exact order.
template <class C, class I, const CLSID* Clsid, bool N>
STDMETHODIMP CItemCollection<C, I, Clsid, N>::Save(IStream* stream, BOOL clearDirty) noexcept
{
    if (!stream)
        return E_POINTER;
    const ULONG header[2] = {100, static_cast<ULONG>(items_.size())};
    if (HRESULT hr = WriteExact(stream, header, sizeof header); FAILED(hr))
        return hr;
    for (const Entry& entry : items_) {
        ComPtr<IPersistStreamInit> persist;
        if (HRESULT hr = entry.item->QueryInterface(IID_IPersistStreamInit, persist.put_void()); FAILED(hr))
            return hr;
        CLSID clsid;
        if (HRESULT hr = persist->GetClassID(&clsid); FAILED(hr))
            return hr;
        if (HRESULT hr = WriteExact(stream, &clsid, sizeof clsid); FAILED(hr))
            return hr;
        if (HRESULT hr = persist->Save(stream, clearDirty); FAILED(hr))
            return hr;
    }
    // Reached only when every item was written, so a failed save leaves the collection marked
    // dirty.
    if (clearDirty)
        dirty_ = false;
    return S_OK;
}

template <class C, class I, const CLSID* Clsid, bool N>
STDMETHODIMP CItemCollection<C, I, Clsid, N>::Load(IStream* stream) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!stream)
            return E_POINTER;
        // Every item is made and read before the collection changes: a
        // stream that fails part-way leaves the items that were there.
        ULONG header[2];
        if (HRESULT hr = ReadExact(stream, header, sizeof header); FAILED(hr))
            return hr;
        std::vector<ComPtr<I>> loaded;
        for (ULONG i = 0; i < header[1]; ++i) {
            CLSID clsid;
            if (HRESULT hr = ReadExact(stream, &clsid, sizeof clsid); FAILED(hr))
                return hr;
            ComPtr<I> item;
            if (HRESULT hr = CreateLibraryObject(clsid, __uuidof(I), item.put_void()); FAILED(hr))
                return hr;
            ComPtr<IPersistStreamInit> persist;
            if (HRESULT hr = item->QueryInterface(IID_IPersistStreamInit, persist.put_void()); FAILED(hr))
                return hr;
            if (HRESULT hr = persist->Load(stream); FAILED(hr))
                return hr;
            loaded.push_back(std::move(item));
        }
        // The old items leave with their usual notifications, while loaded holds the references
        // that keep the new ones alive.
        RemoveAll();
        items_.reserve(loaded.size());
        for (const ComPtr<I>& item : loaded)
            if (HRESULT hr = Add(item.Get()); FAILED(hr))
                return hr;
        return S_OK;
    });
}

namespace {

// Makes a standalone, non-aggregated object. Returns null when memory runs out, which callers test
// before Init.
template <class Made>
Made* NewItem() noexcept
{
    return new (std::nothrow) CComAggregatable<Made>(nullptr);
}

// A null BSTR counts as an empty string by COM convention, so both are treated alike.
bool Empty(BSTR text) noexcept
{
    return !text || SysStringLen(text) == 0;
}

} // namespace

// Empty delimiters are refused with E_INVALIDARG, but a failed allocation or Init returns S_OK
// with out still null. Callers that need the new object must test out; the other Add methods here
// report failure the same way.
STDMETHODIMP CTextBlockCollection::AddTextBlock(BSTR begin, BSTR end, VARIANT_BOOL caseSensitive,
                                                VARIANT_BOOL multiLine, VARIANT_BOOL allowColoring, OLE_COLOR textColor,
                                                OLE_COLOR backColor, IQdTextBlock** out) noexcept
{
    if (out)
        *out = nullptr;
    if (Empty(begin) || Empty(end))
        return E_INVALIDARG;
    CTextBlock* made = NewItem<CTextBlock>();
    if (!made || FAILED(made->Init(begin, end, caseSensitive, multiLine, allowColoring, textColor, backColor))) {
        ReleaseReference(made);
        return S_OK;
    }
    return AddMade(made, out);
}

STDMETHODIMP CColoredTextCollection::AddColoredText(BSTR text, OLE_COLOR textColor, OLE_COLOR backColor,
                                                    VARIANT_BOOL caseSensitive, IQdColoredText** out) noexcept
{
    if (out)
        *out = nullptr;
    if (Empty(text))
        return E_INVALIDARG;
    CColoredText* made = NewItem<CColoredText>();
    if (!made || FAILED(made->Init(text, textColor, backColor, caseSensitive))) {
        ReleaseReference(made);
        return S_OK;
    }
    return AddMade(made, out);
}

// Has no check for empty text, unlike its siblings: name goes to Init as it is.
STDMETHODIMP CLineMarkerCollection::AddLineMarker(BSTR name, LONG line, VARIANT* picture, OLE_COLOR textColor,
                                                  OLE_COLOR backColor, IQdLineMarker** out) noexcept
{
    if (out)
        *out = nullptr;
    CLineMarker* made = NewItem<CLineMarker>();
    if (!made || FAILED(made->Init(name, line, picture, textColor, backColor))) {
        ReleaseReference(made);
        return S_OK;
    }
    return AddMade(made, out);
}

STDMETHODIMP CEventStringCollection::AddEventString(BSTR text, VARIANT_BOOL caseSensitive,
                                                    IQdEventString** out) noexcept
{
    if (out)
        *out = nullptr;
    if (Empty(text))
        return E_INVALIDARG;
    CEventString* made = NewItem<CEventString>();
    if (!made || FAILED(made->Init(text, caseSensitive))) {
        ReleaseReference(made);
        return S_OK;
    }
    return AddMade(made, out);
}

// The template's members are defined in this .cpp, so other source files can link only to the
// instantiations listed here, and a new collection type needs its own line.
template class CItemCollection<IQdTextBlockCollection, IQdTextBlock, &CLSID_QdTextBlockCollection>;
template class CItemCollection<IQdColoredTextCollection, IQdColoredText, &CLSID_QdColoredTextCollection>;
template class CItemCollection<IQdLineMarkerCollection, IQdLineMarker, &CLSID_QdLineMarkerCollection>;
template class CItemCollection<IQdEventStringCollection, IQdEventString, &CLSID_QdEventStringCollection>;
// Passing false for N compiles out the linking step in Insert, so property changes in these items
// raise no ItemChanged through the collection.
template class CItemCollection<IQdToolInfoCollection, IQdToolInfo, &CLSID_QdToolInfoCollection, false>;
template class CItemCollection<IQdToolGroupCollection, IQdToolGroup, &CLSID_QdToolGroupCollection, false>;

} // namespace kinovane
