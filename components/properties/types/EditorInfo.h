// The descriptions of a property type's editors: a drop-down editor control
// (QdDropDownInfo) with the values set on it when it is made
// (QdControlValue), and a pop-up property page (QdPopupInfo). Each saves
// itself, reports its changes through IPropertyNotifySink and puts all its
// properties in one category of its own.
#pragma once

#include "CategorizeProperties.h"
#include "DualDispatch.h"
#include "Module.h"
#include "OleValues.h"
#include "PersistStreamInit.h"
#include "PointContainer.h"
#include "Properties_h.h"
#include "com/ComPtr.h"

#include <vector>

namespace kinovane::properties {

// OnChanged(id) on every IPropertyNotifySink of the point; nobody is told
// when the list of sinks cannot be copied.
void ReportChanged(CConnectionPoint* point, DISPID id) noexcept;

// What the three share: a Name, a modified flag, one category, the change
// notifications and the persistence interfaces.
template <class Derived, class Dual>
class CEditorInfo
    : public CDualDispatch<CComObject<Dual, Implementation<CPointContainer>, Inherited<IConnectionPointContainer>,
                                      Implementation<CPersistStreamInit<Derived>>, Inherited<IPersistStreamInit>,
                                      Alias<IPersistStream, IPersistStreamInit>, Alias<IPersist, IPersistStreamInit>,
                                      ICategorizeProperties>,
                           Dual> {
public:
    CEditorInfo() noexcept { changes_ = this->AddPoint(__uuidof(IPropertyNotifySink)); }

    STDMETHODIMP get_Name(BSTR* name) noexcept override { return CopyBstrOut(name_.Get(), name); }
    STDMETHODIMP put_Name(BSTR name) noexcept override { return StoreText(name_, name, -800); }

    STDMETHODIMP MapPropertyToCategory(DISPID, PROPCAT* category) noexcept override
    {
        if (!category)
            return E_POINTER;
        *category = 1;
        return S_OK;
    }
    STDMETHODIMP GetCategoryName(PROPCAT, LCID, BSTR* name) noexcept override
    {
        if (!name)
            return E_POINTER;
        *name = SysAllocString(Derived::kCategoryName);
        return *name ? S_OK : E_OUTOFMEMORY;
    }

    bool IsModified() const noexcept { return modified_; }
    void ClearModified() noexcept { modified_ = false; }
    BSTR NameText() const noexcept { return name_.Get(); }

protected:
    HRESULT StoreText(CBstr& held, BSTR text, DISPID id) noexcept
    {
        if (HRESULT hr = AssignBstr(held, text); FAILED(hr))
            return hr;
        ReportChanged(changes_, id);
        return S_OK;
    }

    CModuleLock moduleLock_;
    CConnectionPoint* changes_ = nullptr;
    CBstr name_;
    bool modified_ = false;
};

class CControlValue : public CEditorInfo<CControlValue, IQdControlValue> {
public:
    static constexpr const wchar_t* kCategoryName = L"Control Value";
    static HRESULT Create(BSTR name, const VARIANT* value, IQdControlValue** out) noexcept;
    static const CLSID& ClassId() noexcept { return CLSID_QdControlValue; }

    STDMETHODIMP get_Value(VARIANT* value) noexcept override;
    STDMETHODIMP put_Value(VARIANT value) noexcept override;

    // UI4 version, string record Name, value record Value.
    HRESULT LoadState(IStream* stream);
    HRESULT SaveState(IStream* stream, BOOL clearDirty);

private:
    CVariant value_;
};

class CPopupInfo : public CEditorInfo<CPopupInfo, IQdPopupInfo> {
public:
    static constexpr const wchar_t* kCategoryName = L"Popup Editor";
    static HRESULT Create(BSTR name, BSTR clsid, IQdPopupInfo** out) noexcept;
    static const CLSID& ClassId() noexcept { return CLSID_QdPopupInfo; }

    STDMETHODIMP get_CLSID(BSTR* clsid) noexcept override { return CopyBstrOut(clsid_.Get(), clsid); }
    STDMETHODIMP put_CLSID(BSTR clsid) noexcept override { return StoreText(clsid_, clsid, 1); }

    // UI4 version, string records Name and CLSID.
    HRESULT LoadState(IStream* stream);
    HRESULT SaveState(IStream* stream, BOOL clearDirty);

private:
    CBstr clsid_;
};

class CDropDownInfo : public CEditorInfo<CDropDownInfo, IQdDropDownInfo> {
public:
    static constexpr const wchar_t* kCategoryName = L"Drop Down Editor";
    static HRESULT Create(BSTR name, BSTR clsid, BSTR eventName, BSTR hideEvent, IQdDropDownInfo** out) noexcept;
    static const CLSID& ClassId() noexcept { return CLSID_QdDropDownInfo; }

    STDMETHODIMP get_CLSID(BSTR* clsid) noexcept override { return CopyBstrOut(clsid_.Get(), clsid); }
    STDMETHODIMP put_CLSID(BSTR clsid) noexcept override { return StoreText(clsid_, clsid, 1); }
    STDMETHODIMP get_EventName(BSTR* name) noexcept override { return CopyBstrOut(eventName_.Get(), name); }
    STDMETHODIMP put_EventName(BSTR name) noexcept override { return StoreText(eventName_, name, 2); }
    STDMETHODIMP get_HideEvent(BSTR* name) noexcept override { return CopyBstrOut(hideEvent_.Get(), name); }
    STDMETHODIMP put_HideEvent(BSTR name) noexcept override { return StoreText(hideEvent_, name, 3); }
    STDMETHODIMP GetValueCount(LONG* count) noexcept override;
    STDMETHODIMP AddValue(BSTR name, VARIANT* value, IQdControlValue** added) noexcept override;
    STDMETHODIMP GetValue(LONG index, IQdControlValue** value) noexcept override;
    STDMETHODIMP GetValueByName(BSTR name, IQdControlValue** value) noexcept override;
    STDMETHODIMP FindValue(IQdControlValue* value, LONG* index) noexcept override;
    STDMETHODIMP RemoveValue(IQdControlValue* value) noexcept override;
    STDMETHODIMP RemoveValueByName(BSTR name) noexcept override;
    STDMETHODIMP RemoveAllValues() noexcept override;

    // UI4 version; string records Name, EventName, CLSID, HideEvent; UI4
    // count; each value's own stream.
    HRESULT LoadState(IStream* stream);
    HRESULT SaveState(IStream* stream, BOOL clearDirty);

private:
    CBstr clsid_;
    CBstr eventName_;
    CBstr hideEvent_;
    std::vector<ComPtr<IQdControlValue>> values_;
};

} // namespace kinovane::properties
