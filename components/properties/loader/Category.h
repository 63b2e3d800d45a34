// A category that groups properties (QdComObjectCategory); changes are
// reported through the owning loader.
#pragma once

#include "DualDispatch.h"
#include "Module.h"
#include "OleValues.h"
#include "PointContainer.h"
#include "Properties_h.h"
#include "com/ComPtr.h"

namespace kinovane::properties {

class CObjectLoader;

// Both the client, through the interface, and the data cache hold references to a category, so it
// can outlive the cache and the loader.
class CCategory : public CDualDispatch<CComObject<IQdComObjectCategory, IQdCategory, Implementation<CPointContainer>,
                                                  Inherited<IConnectionPointContainer>>,
                                       IQdComObjectCategory> {
public:
    // Returns a reference that the caller must take over without counting it again, as the data
    // cache does with Attach.
    static CCategory* Create(CObjectLoader* loader, BSTR name, LONG id) noexcept;

    STDMETHODIMP get_Name(BSTR* value) noexcept override;
    STDMETHODIMP put_Name(BSTR value) noexcept override;
    STDMETHODIMP get_CategoryID(LONG* value) noexcept override;
    STDMETHODIMP put_CategoryID(LONG value) noexcept override;
    STDMETHODIMP get_Picture(IPictureDisp** picture) noexcept override;
    STDMETHODIMP putref_Picture(IPictureDisp* picture) noexcept override;

    IQdCategory* AsCategory() noexcept { return this; }
    LONG Id() const noexcept { return id_; }
    // Must be called before the loader goes, since the pointer does not keep it alive; later
    // changes are then stored without an event.
    void DetachLoader() noexcept { loader_ = nullptr; }

private:
    // Takes the result of a store, reports the change if it succeeded, and returns the same
    // result.
    HRESULT Changed(HRESULT stored) noexcept;

    CModuleLock moduleLock_;
    CObjectLoader* loader_ = nullptr; // not counted
    CBstr name_;
    LONG id_ = 0;
    // Empty until a client sets a picture; the getter then still answers S_OK.
    ComPtr<IPictureDisp> picture_;
};

} // namespace kinovane::properties
