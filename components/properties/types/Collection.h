// The ordered list of values (QdCollection) that holds enumeration entries,
// tabs and the other lists of the library. Items are copies owned by the
// collection; Insert, Find and FindByValue only take values of its item type
// (objects).
#pragma once

#include "DualDispatch.h"
#include "Module.h"
#include "PersistStreamInit.h"
#include "PointContainer.h"
#include "Properties_h.h"

#include <cstddef>
#include <vector>

namespace kinovane::properties {

class CCollection : public CDualDispatch<
                        CComObject<IQdCollection, Implementation<CPointContainer>, Inherited<IConnectionPointContainer>,
                                   Implementation<CPersistStreamInit<CCollection>>, Inherited<IPersistStreamInit>,
                                   Alias<IPersistStream, IPersistStreamInit>, Alias<IPersist, IPersistStreamInit>>,
                        IQdCollection> {
public:
    static HRESULT Create(IQdCollection** out) noexcept;
    ~CCollection() override;

    STDMETHODIMP Add(VARIANT* item) noexcept override;
    STDMETHODIMP Remove(VARIANT item) noexcept override;
    STDMETHODIMP Item(LONG index, VARIANT* item) noexcept override;
    STDMETHODIMP get__NewEnum(IUnknown** enumerator) noexcept override;
    STDMETHODIMP get_Count(LONG* count) noexcept override;
    STDMETHODIMP Insert(LONG index, VARIANT* item) noexcept override;
    STDMETHODIMP RemoveAll() noexcept override;
    STDMETHODIMP Find(VARIANT* item, LONG* index) noexcept override;
    STDMETHODIMP FindByValue(BSTR property, VARIANT* value, LONG* index) noexcept override;
    STDMETHODIMP FindObjectByValue(BSTR property, VARIANT* value, IDispatch** found) noexcept override;

    // Persistence: UI4 version, UI4 count, one value record per item.
    static const CLSID& ClassId() noexcept { return CLSID_QdCollection; }
    bool IsModified() const noexcept { return modified_; }
    void ClearModified() noexcept { modified_ = false; }
    HRESULT LoadState(IStream* stream);
    HRESULT SaveState(IStream* stream, BOOL clearDirty);

private:
    HRESULT Place(std::vector<VARIANT>::iterator at, const VARIANT& item);

    CModuleLock moduleLock_;
    std::vector<VARIANT> items_;
    VARTYPE itemType_ = VT_DISPATCH;
    bool modified_ = false;
};

// An enumerator over copies of the values, which it holds while it lives;
// `owner` stays alive with it.
HRESULT CreateVariantEnumerator(const VARIANT* items, std::size_t count, IUnknown* owner, IEnumVARIANT** out) noexcept;

} // namespace kinovane::properties
