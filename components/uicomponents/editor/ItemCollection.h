// The collections of the editor's items. One implementation serves every
// collection; each kind differs only in the item interface it accepts and
// its creation method.
#pragma once

#include "EditItem.h"
#include "com/ComIdentity.h"
#include "com/ComObject.h"
#include "SinkAdvise.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace kinovane {

// Creates an object of one of the library's own classes: streams name their
// items by CLSID, and only classes of this library may be made from them.
HRESULT CreateLibraryObject(REFCLSID clsid, REFIID iid, void** out) noexcept;

// Told of additions and removals, before the sinks are, with the item's index
// (the sinks' ItemAdded carries 0 in its place). Not counted: the owner must
// clear it before it goes.
struct ICollectionOwnerHook {
    virtual void ItemAdded(IDispatch* collection, IDispatch* item, long index) = 0;
    virtual void ItemRemoved(IDispatch* collection, IDispatch* item, long index) = 0;

protected:
    ~ICollectionOwnerHook() = default;
};

// Follows one item's property changes and passes them on as ItemChanged.
class CItemLink final : public CComObject<IPropertyNotifySink> {
public:
    CItemLink(IDispatch* item, CConnectionPoint* events) noexcept : item_(item), events_(events) {}
    // Advises this link on the item; nothing when memory runs out.
    void Connect() noexcept;
    // Unadvises and stops passing changes on; the link may still be held.
    void Disconnect() noexcept;

    STDMETHODIMP OnChanged(DISPID id) noexcept override;
    STDMETHODIMP OnRequestEdit(DISPID) noexcept override { return S_OK; }

private:
    ~CItemLink() override = default;
    ComPtr<IDispatch> item_;
    CConnectionPoint* events_;            // the collection's, which outlives its links
    std::unique_ptr<CSinkAdvise> advise_; // this on item_, until Disconnect
};

// A collection that does not notify keeps the container's methods (they
// answer no connection point) but does not answer the container's IID.
template <bool Notifies>
using ConnectionPointsEntry =
    std::conditional_t<Notifies, IConnectionPointContainer, Implementation<IConnectionPointContainer>>;

// Notifies: whether the collection offers IQdCollectionEvents and follows its
// items' property changes; the collections of tool-box objects do neither.
template <class CollectionInterface, class ItemInterface, const CLSID* Clsid, bool Notifies = true>
class CItemCollection
    : public CDualDispatch<CComObject<CollectionInterface, IPersistStreamInit, ConnectionPointsEntry<Notifies>,
                                      Alias<IPersist, IPersistStreamInit>>,
                           CollectionInterface> {
public:
    STDMETHODIMP Add(IDispatch* item) noexcept override { return Insert(-1, item); }
    // Apartment-threaded. Sinks and the owner hook are called synchronously
    // and may change the collection. An item may be in it more than once.
    // Remove takes an index (I2, I4, UI2, UI4) or the item itself; anything
    // not found is S_OK with no change.
    STDMETHODIMP Remove(VARIANT index) noexcept override;
    // Null (still S_OK) out of range.
    STDMETHODIMP Item(LONG index, ItemInterface** out) noexcept override;
    STDMETHODIMP get__NewEnum(IUnknown** out) noexcept override;
    STDMETHODIMP get_Count(LONG* out) noexcept override;
    // Appends when the index is out of range; E_FAIL for null or an object
    // without the item interface. Fires ItemAdded with index 0.
    STDMETHODIMP Insert(LONG index, IDispatch* item) noexcept override;
    STDMETHODIMP RemoveAll() noexcept override;
    // -1 (still S_OK) when not found; Find compares COM identity, FindByValue
    // the named property read through IDispatch.
    STDMETHODIMP Find(IDispatch* item, LONG* index) noexcept override;
    STDMETHODIMP FindByValue(BSTR name, VARIANT* value, LONG* index) noexcept override;

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override { return points_.Enum(points); }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override
    {
        return points_.Find(iid, point);
    }

    STDMETHODIMP GetClassID(CLSID* clsid) noexcept override;
    STDMETHODIMP IsDirty() noexcept override { return dirty_ ? S_OK : S_FALSE; }
    // A count and, per item, its class and its own record. Every item is read
    // before the collection changes; the leading word is not checked. Then
    // removes the old items and adds the new ones, each with its event.
    STDMETHODIMP Load(IStream* stream) noexcept override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP InitNew() noexcept override { return S_OK; }

    void SetOwnerHook(ICollectionOwnerHook* hook) noexcept { hook_ = hook; }

protected:
    CItemCollection() noexcept
    {
        if constexpr (Notifies)
            events_ = points_.Add(this, __uuidof(IQdCollectionEvents));
    }
    ~CItemCollection() override;

    // Adds a new item made by a creation method; out receives it when not null.
    // Takes over `made`'s reference. Always S_OK: a failed insertion is not
    // reported.
    template <class Made>
    HRESULT AddMade(Made* made, ItemInterface** out) noexcept
    {
        ComPtr<ItemInterface> item;
        item.Attach(made);
        Insert(-1, made);
        if (out)
            *out = item.Detach();
        return S_OK;
    }

private:
    struct Entry {
        ComPtr<ItemInterface> item;
        ComPtr<CItemLink> link;
    };

    IDispatch* Self() noexcept { return static_cast<CollectionInterface*>(this); }
    HRESULT RemoveAt(size_t index) noexcept;

    CModuleLock moduleLock_;
    CConnectionPoints points_;
    CConnectionPoint* events_ = nullptr;
    std::vector<Entry> items_;
    ICollectionOwnerHook* hook_ = nullptr;
    bool dirty_ = false;
};

class CTextBlockCollection
    : public CItemCollection<IQdTextBlockCollection, IQdTextBlock, &CLSID_QdTextBlockCollection> {
public:
    STDMETHODIMP AddTextBlock(BSTR begin, BSTR end, VARIANT_BOOL caseSensitive, VARIANT_BOOL multiLine,
                              VARIANT_BOOL allowColoring, OLE_COLOR textColor, OLE_COLOR backColor,
                              IQdTextBlock** out) noexcept override;
};

class CColoredTextCollection
    : public CItemCollection<IQdColoredTextCollection, IQdColoredText, &CLSID_QdColoredTextCollection> {
public:
    STDMETHODIMP AddColoredText(BSTR text, OLE_COLOR textColor, OLE_COLOR backColor, VARIANT_BOOL caseSensitive,
                                IQdColoredText** out) noexcept override;
};

class CLineMarkerCollection
    : public CItemCollection<IQdLineMarkerCollection, IQdLineMarker, &CLSID_QdLineMarkerCollection> {
public:
    STDMETHODIMP AddLineMarker(BSTR name, LONG line, VARIANT* picture, OLE_COLOR textColor, OLE_COLOR backColor,
                               IQdLineMarker** out) noexcept override;
};

class CEventStringCollection
    : public CItemCollection<IQdEventStringCollection, IQdEventString, &CLSID_QdEventStringCollection> {
public:
    STDMETHODIMP AddEventString(BSTR text, VARIANT_BOOL caseSensitive, IQdEventString** out) noexcept override;
};

} // namespace kinovane
