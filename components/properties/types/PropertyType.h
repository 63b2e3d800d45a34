// The vtable of a property type class over the shared behaviour of
// CPropertyTypeCore. A class with settings of its own derives from
// CPropertyType<its kind interface> and adds them; one without uses it as is.
#pragma once

#include "CategorizeProperties.h"
#include "Module.h"
#include "PointContainer.h"
#include "PropertyTypeCore.h"
#include "com/TypeInfo.h"

#include <functional>

namespace kinovane::properties {

// The COM face of a property type. Most methods pass straight to core_, and a derived class
// overrides the few that it does differently. The core calls back through the interface pointer it
// got in the constructor: core_.Draw, for one, asks that pointer for GetTextValue, so overriding
// GetTextValue changes the drawn text too. Settings of a derived class join the stream through
// LoadExtra and SaveExtra.
template <class Kind>
class CPropertyType : public CComObject<Kind, Alias<IDispatch, Kind>, Alias<IQdPropertyType, Kind>, IPersistStreamInit,
                                        Alias<IPersistStream, IPersistStreamInit>, Alias<IPersist, IPersistStreamInit>,
                                        IPerPropertyBrowsing, Implementation<CPointContainer>,
                                        Inherited<IConnectionPointContainer>, ICategorizeProperties,
                                        Implementation<ITypeCoreAccess>, Marker<kTypeCoreMarker, ITypeCoreAccess>> {
public:
    // The core gets this while the object is still under construction. That works because its
    // constructor only stores the pointer; a call through it at that time would not reach the
    // overrides of a derived class.
    explicit CPropertyType(const TypeClass& typeClass) noexcept : core_(typeClass, this)
    {
        // The points exist only once the base is built, so they are handed over here and not in
        // the core's constructor. A null point marks the core as incomplete.
        core_.AddPoints(this->AddPoint(__uuidof(IQdPropertyTypeEvents)), this->AddPoint(__uuidof(IPropertyNotifySink)));
    }

    CPropertyTypeCore& Core() noexcept { return core_; }
    // The way in for TypeCoreOf, which finds this interface through the marker and so gets from
    // any IUnknown of a type to its core.
    CPropertyTypeCore& TypeCore() noexcept override { return core_; }

    KINOVANE_IMPLEMENT_DISPATCH(Kind)

    // IQdPropertyType
    STDMETHODIMP get_Name(BSTR* name) noexcept override { return core_.GetName(name); }
    STDMETHODIMP put_Name(BSTR name) noexcept override { return core_.PutName(name); }
    STDMETHODIMP get_BaseClass(BSTR* keyword) noexcept override { return core_.GetBaseClass(keyword); }
    STDMETHODIMP get_GUIType(LONG* value) noexcept override { return core_.GetGuiType(value); }
    STDMETHODIMP put_GUIType(LONG value) noexcept override { return core_.PutGuiType(value); }
    STDMETHODIMP get_TextFormat(BSTR* format) noexcept override { return core_.GetTextFormat(format); }
    STDMETHODIMP put_TextFormat(BSTR format) noexcept override { return core_.PutTextFormat(format); }
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG, RECT* rect) noexcept override
    {
        return core_.Draw(reinterpret_cast<HDC>(dc), property, value, rect);
    }
    // S_FALSE says that the type made no use of the message. Classes that react to keys or clicks
    // override this.
    STDMETHODIMP OnWindowMessage(LONG_PTR, UINT, UINT_PTR, LONG_PTR, IQdProperty*, LONG, RECT*) noexcept override
    {
        return S_FALSE;
    }
    // The rectangle comes in filled and goes back unchanged, so editing takes the whole area that
    // the caller offered.
    STDMETHODIMP GetEditRect(RECT* rect) noexcept override { return rect ? S_OK : E_POINTER; }
    // Gives S_OK only when an event sink cancelled the request. Overrides call the same core
    // method first and add their own editing after it.
    STDMETHODIMP EditValue(LONG_PTR, IQdProperty* property, LONG button, LONG delta, RECT* rect) noexcept override
    {
        return core_.EditValue(property, button, delta, rect);
    }
    // The stored value and the user's value are both plain copies here. A class that stores
    // something other than it shows overrides the pair.
    STDMETHODIMP GetStorageValue(IQdProperty*, VARIANT* value, VARIANT* result) noexcept override
    {
        return CopyValue(value, result);
    }
    STDMETHODIMP GetUserValue(IQdProperty*, VARIANT* value, VARIANT* result) noexcept override
    {
        return CopyValue(value, result);
    }
    STDMETHODIMP GetTextValue(IQdProperty* property, VARIANT* value, BSTR* text) noexcept override
    {
        return core_.GetTextValue(property, value, text);
    }
    STDMETHODIMP SetTextValue(IQdProperty* property, BSTR text, VARIANT* value) noexcept override
    {
        return core_.SetTextValue(property, text, value);
    }
    // One line of text by default, whatever the property holds.
    STDMETHODIMP GetPropertyHeight(IQdProperty*, LONG lineHeight, LONG* height) noexcept override
    {
        if (!height)
            return E_POINTER;
        *height = lineHeight;
        return S_OK;
    }
    STDMETHODIMP get_Enums(IQdCollection** entries) noexcept override { return core_.GetEnums(entries); }
    STDMETHODIMP get_VarType(VARTYPE* type) noexcept override { return core_.GetVarType(type); }
    STDMETHODIMP put_VarType(VARTYPE type) noexcept override { return core_.PutVarType(type); }
    STDMETHODIMP IncrementValue(IQdProperty*, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetFormattedValue(IQdProperty* property, VARIANT* value, VARIANT* result) noexcept override
    {
        return core_.GetFormattedValue(property, value, result);
    }
    STDMETHODIMP get_FormatObject(IDispatch** object) noexcept override { return core_.GetFormatObject(object); }
    STDMETHODIMP putref_FormatObject(IDispatch* object) noexcept override { return core_.PutFormatObject(object); }
    STDMETHODIMP AddEnum(BSTR name, VARIANT* value, IPictureDisp* picture, IQdEnum** entry) noexcept override
    {
        return core_.AddEnum(name, value, picture, entry);
    }
    STDMETHODIMP GetDropDownCount(LONG* count) noexcept override { return core_.GetDropDownCount(count); }
    STDMETHODIMP AddDropDown(BSTR name, BSTR clsid, BSTR eventName, BSTR hideEvent,
                             IQdDropDownInfo** out) noexcept override
    {
        return core_.AddDropDown(name, clsid, eventName, hideEvent, out);
    }
    STDMETHODIMP GetDropDown(LONG index, IQdDropDownInfo** out) noexcept override
    {
        return core_.GetDropDown(index, out);
    }
    STDMETHODIMP GetDropDownByName(BSTR name, IQdDropDownInfo** out) noexcept override
    {
        return core_.GetDropDownByName(name, out);
    }
    STDMETHODIMP FindDropDown(IQdDropDownInfo* dropDown, LONG* index) noexcept override
    {
        return core_.FindDropDown(dropDown, index);
    }
    STDMETHODIMP RemoveDropDown(IQdDropDownInfo* dropDown) noexcept override { return core_.RemoveDropDown(dropDown); }
    STDMETHODIMP RemoveDropDownByName(BSTR name) noexcept override { return core_.RemoveDropDownByName(name); }
    STDMETHODIMP RemoveAllDropDowns() noexcept override { return core_.RemoveAllDropDowns(); }
    STDMETHODIMP GetPopupCount(LONG* count) noexcept override { return core_.GetPopupCount(count); }
    STDMETHODIMP AddPopup(BSTR name, BSTR clsid, IQdPopupInfo** out) noexcept override
    {
        return core_.AddPopup(name, clsid, out);
    }
    STDMETHODIMP GetPopup(LONG index, IQdPopupInfo** out) noexcept override { return core_.GetPopup(index, out); }
    STDMETHODIMP GetPopupByName(BSTR name, IQdPopupInfo** out) noexcept override
    {
        return core_.GetPopupByName(name, out);
    }
    STDMETHODIMP FindPopup(IQdPopupInfo* popup, LONG* index) noexcept override { return core_.FindPopup(popup, index); }
    STDMETHODIMP RemovePopup(IQdPopupInfo* popup) noexcept override { return core_.RemovePopup(popup); }
    STDMETHODIMP RemovePopupByName(BSTR name) noexcept override { return core_.RemovePopupByName(name); }
    STDMETHODIMP RemoveAllPopups() noexcept override { return core_.RemoveAllPopups(); }

    // IPersistStreamInit: a type always counts as changed.
    STDMETHODIMP GetClassID(CLSID* clsid) noexcept override
    {
        // The CLSID comes from the class description, so one template serves all the classes that
        // use it, and a saved type names the class that can read it back.
        if (!clsid)
            return E_POINTER;
        *clsid = *core_.Class().clsid;
        return S_OK;
    }
    STDMETHODIMP IsDirty() noexcept override { return S_OK; }
    // Loading has two halves: everything is read into loaded and applyExtra, and only then taken
    // over. A stream that ends early or is damaged therefore leaves the type as it was.
    STDMETHODIMP Load(IStream* stream) noexcept override
    {
        if (!stream)
            return E_POINTER;
        return ComBoundary([&]() -> HRESULT {
            CPropertyTypeCore::Loaded loaded;
            if (HRESULT hr = core_.LoadBase(stream, loaded); FAILED(hr))
                return hr;
            // Stays empty when the class has no settings of its own, hence the test before the
            // call.
            std::function<void()> applyExtra;
            if (HRESULT hr = LoadExtra(loaded.classVersion, stream, applyExtra); FAILED(hr))
                return hr;
            // No read may come after this line, because from here on the object changes. Commit
            // goes first: it can still fail for lack of memory while it parses the format, and
            // then the extra settings must not have been taken either.
            core_.Commit(loaded);
            if (applyExtra)
                applyExtra();
            return S_OK;
        });
    }
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override
    {
        if (!stream)
            return E_POINTER;
        return ComBoundary([&]() -> HRESULT {
            // The order is the stream format: base settings, class version, extra settings.
            // LoadBase reads the class version as its last word, so LoadExtra starts exactly where
            // SaveExtra began to write.
            if (HRESULT hr = core_.SaveBase(stream, clearDirty); FAILED(hr))
                return hr;
            if (HRESULT hr = core_.SaveClassVersion(stream); FAILED(hr))
                return hr;
            return SaveExtra(stream);
        });
    }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) noexcept override { return S_OK; }
    STDMETHODIMP InitNew() noexcept override { return S_OK; }

    // IPerPropertyBrowsing
    STDMETHODIMP GetDisplayString(DISPID id, BSTR* text) noexcept override { return core_.GetDisplayString(id, text); }
    // No setting has a property page. The CLSID is still written, so that a caller that ignores
    // the result does not use an uninitialized one.
    STDMETHODIMP MapPropertyToPage(DISPID, CLSID* clsid) noexcept override
    {
        if (clsid)
            *clsid = CLSID_NULL;
        return E_INVALIDARG;
    }
    // The cookies given out here are the ones that GetPredefinedValue takes back for the same
    // DISPID.
    STDMETHODIMP GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept override
    {
        return core_.GetPredefinedStrings(id, strings, cookies);
    }
    STDMETHODIMP GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept override
    {
        return core_.GetPredefinedValue(id, cookie, value);
    }

    // ICategorizeProperties
    STDMETHODIMP MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept override
    {
        return core_.MapPropertyToCategory(id, category);
    }
    // The locale is ignored; the name comes from the module's string resources.
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID, BSTR* name) noexcept override
    {
        return core_.GetCategoryName(category, name);
    }

protected:
    // The class's own settings in the stream, after its version word. Load
    // reads them aside and gives back how to take them; nothing is taken
    // when a later read fails.
    virtual HRESULT LoadExtra(DWORD, IStream*, std::function<void()>&) { return S_OK; }
    // Must write just what LoadExtra reads, in the same order. A difference in length also spoils
    // whatever follows this type in the stream.
    virtual HRESULT SaveExtra(IStream*) { return S_OK; }

    // Gives the caller a copy of its own, to be cleared by the caller. Both pointers must be set.
    static HRESULT CopyValue(const VARIANT* value, VARIANT* result) noexcept
    {
        if (!value || !result)
            return E_POINTER;
        // The result counts as uninitialized memory: VariantCopy would otherwise try to free
        // whatever its bits seem to hold. An old value in it is not released, and value and result
        // must be different variables, since this line would empty the source.
        VariantInit(result);
        return VariantCopy(result, const_cast<VARIANT*>(value));
    }

    // Members are destroyed in reverse order, so this lock outlives core_ and is still there while
    // the core releases its editors, popups and other objects.
    CModuleLock moduleLock_;
    CPropertyTypeCore core_;
};

} // namespace kinovane::properties
