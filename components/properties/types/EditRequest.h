// One request to edit a value (QdEditRequest): filled in by the property type
// that is asked to edit, handed to the handlers of the request, who set
// Cancel when they take the edit over.
#pragma once

#include "DualDispatch.h"
#include "Module.h"
#include "Properties_h.h"
#include "com/ComPtr.h"

namespace kinovane::properties {

class CEditRequest : public CDualDispatch<CComObject<IQdEditRequest>, IQdEditRequest> {
public:
    static HRESULT Create(CEditRequest** out) noexcept;

    // Everything a request says, Cancel cleared.
    void Fill(IQdProperty* property, IQdPropertyType* type, IUnknown* browser, const RECT& rect, LONG button,
              LONG delta) noexcept;
    bool Cancelled() const noexcept { return cancel_ != 0; }

    STDMETHODIMP get_SourceObject(IUnknown** source) noexcept override;
    STDMETHODIMP get_Property(IQdProperty** property) noexcept override;
    STDMETHODIMP get_PropertyType(IQdPropertyType** type) noexcept override;
    STDMETHODIMP get_Left(LONG* value) noexcept override;
    STDMETHODIMP get_Top(LONG* value) noexcept override;
    STDMETHODIMP get_Right(LONG* value) noexcept override;
    STDMETHODIMP get_Bottom(LONG* value) noexcept override;
    STDMETHODIMP get_Button(LONG* value) noexcept override;
    STDMETHODIMP get_Delta(LONG* value) noexcept override;
    STDMETHODIMP get_Browser(IUnknown** browser) noexcept override;
    STDMETHODIMP get_Cancel(SHORT* cancel) noexcept override;
    STDMETHODIMP put_Cancel(SHORT cancel) noexcept override;

private:
    CModuleLock moduleLock_;
    ComPtr<IQdProperty> property_;
    ComPtr<IQdPropertyType> type_;
    ComPtr<IUnknown> browser_;
    RECT rect_{};
    LONG button_ = 0;
    LONG delta_ = 0;
    SHORT cancel_ = 0;
};

} // namespace kinovane::properties
