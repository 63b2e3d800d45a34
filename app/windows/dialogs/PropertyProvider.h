// What feeds a property browser with the properties of objects of the object
// model, standing in for the program's provider until the object tree brings
// it: one category named after the object's class, one row per property the
// class declares that is not hidden (a required one marked with "*"), values
// read and written through the object by the property's name.
#pragma once

#include "Kinovane_h.h"
#include "OleValues.h"
#include "Properties_h.h"
#include "SinkAdvise.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <memory>
#include <vector>

namespace kinovane {

class CPropertyProvider final : public CComObject<IQdComObjectLoaderEvents> {
public:
    CPropertyProvider() noexcept = default;

    // Connects to the browser's data loader; E_FAIL when that cannot be done.
    HRESULT Advise(IUnknown* loader) noexcept;
    // Ends the connection and lets go of every row's object; called before
    // the last release.
    void Disconnect() noexcept;

    STDMETHODIMP DataCacheAdded(IQdDataCache* cache) noexcept override;
    STDMETHODIMP DataCacheRemoved(IQdDataCache* cache) noexcept override;
    STDMETHODIMP GetPropertyValue(IQdProperty* property, VARIANT* value) noexcept override;
    STDMETHODIMP SetPropertyValue(IQdProperty* property, VARIANT* value) noexcept override;
    STDMETHODIMP PropertyChanged(IQdProperty*) noexcept override { return S_OK; }
    STDMETHODIMP CategoryChanged(IQdCategory*) noexcept override { return S_OK; }
    STDMETHODIMP BeginUpdate() noexcept override { return S_OK; }
    STDMETHODIMP EndUpdate() noexcept override { return S_OK; }

private:
    ~CPropertyProvider() override = default;

    // One browser property made for one property of one object.
    struct Item {
        LONG id;
        CBstr name;
        ComPtr<IUserObject> object;
    };

    void AddItem(IQdDataCache* cache, IUserObject* object, IUserProperty* definition, LONG category) noexcept;

    std::unique_ptr<CSinkAdvise> advise_;
    std::vector<Item> items_;
};

} // namespace kinovane
