// The state and the shared behaviour of every property type: its settings,
// the format token list, the enumeration values, the drop-down and pop-up
// editor lists, the text conversions, the edit request and the stream. The
// classes' vtables (PropertyType.h) pass their calls here.
#pragma once

#include "CategorizeProperties.h"
#include "ConnectionPoint.h"
#include "FormatTokens.h"
#include "OleValues.h"
#include "PropertyTypeClass.h"
#include "Properties_h.h"
#include "com/ComPtr.h"

#include <vector>

namespace kinovane::properties {

class CPropertyTypeCore {
public:
    // self: the type's own IQdPropertyType (its overrides are what the
    // shared behaviour calls).
    CPropertyTypeCore(const TypeClass& typeClass, IQdPropertyType* self) noexcept;
    ~CPropertyTypeCore();
    CPropertyTypeCore(const CPropertyTypeCore&) = delete;
    CPropertyTypeCore& operator=(const CPropertyTypeCore&) = delete;

    // Made with the object; a type whose points or lists could not be made
    // is refused by its creators.
    bool Complete() const noexcept { return complete_; }
    void AddPoints(CConnectionPoint* events, CConnectionPoint* changes) noexcept;

    const TypeClass& Class() const noexcept { return class_; }
    BSTR Name() const noexcept { return name_.Get(); }
    IQdEditManager* Manager() const noexcept { return manager_; }
    IQdPropertyBrowser* Browser() const noexcept { return browser_; }
    void SetOwners(IQdEditManager* manager, IQdPropertyBrowser* browser) noexcept;
    IQdCollection* Enums() const noexcept { return enums_.Get(); }
    void Changed(DISPID id) noexcept;
    void RedrawList() noexcept;

    HRESULT GetName(BSTR* name) noexcept;
    HRESULT PutName(BSTR name) noexcept;
    HRESULT GetBaseClass(BSTR* keyword) noexcept;
    HRESULT GetGuiType(LONG* value) noexcept;
    HRESULT PutGuiType(LONG value) noexcept;
    HRESULT GetTextFormat(BSTR* format) noexcept;
    HRESULT PutTextFormat(BSTR format) noexcept;
    HRESULT Draw(HDC dc, IQdProperty* property, VARIANT* value, RECT* rect) noexcept;
    HRESULT EditValue(IQdProperty* property, LONG button, LONG delta, RECT* rect) noexcept;
    HRESULT GetTextValue(IQdProperty* property, VARIANT* value, BSTR* text) noexcept;
    HRESULT SetTextValue(IQdProperty* property, BSTR text, VARIANT* value) noexcept;
    HRESULT GetFormattedValue(IQdProperty* property, VARIANT* value, VARIANT* result) noexcept;
    HRESULT GetEnums(IQdCollection** entries) noexcept;
    HRESULT GetVarType(VARTYPE* type) noexcept;
    HRESULT PutVarType(VARTYPE type) noexcept;
    HRESULT GetFormatObject(IDispatch** object) noexcept;
    HRESULT PutFormatObject(IDispatch* object) noexcept;
    HRESULT AddEnum(BSTR name, VARIANT* value, IPictureDisp* picture, IQdEnum** entry) noexcept;

    HRESULT GetDropDownCount(LONG* count) noexcept;
    HRESULT AddDropDown(BSTR name, BSTR clsid, BSTR eventName, BSTR hideEvent, IQdDropDownInfo** out) noexcept;
    HRESULT GetDropDown(LONG index, IQdDropDownInfo** out) noexcept;
    HRESULT GetDropDownByName(BSTR name, IQdDropDownInfo** out) noexcept;
    HRESULT FindDropDown(IQdDropDownInfo* dropDown, LONG* index) noexcept;
    HRESULT RemoveDropDown(IQdDropDownInfo* dropDown) noexcept;
    HRESULT RemoveDropDownByName(BSTR name) noexcept;
    HRESULT RemoveAllDropDowns() noexcept;
    HRESULT GetPopupCount(LONG* count) noexcept;
    HRESULT AddPopup(BSTR name, BSTR clsid, IQdPopupInfo** out) noexcept;
    HRESULT GetPopup(LONG index, IQdPopupInfo** out) noexcept;
    HRESULT GetPopupByName(BSTR name, IQdPopupInfo** out) noexcept;
    HRESULT FindPopup(IQdPopupInfo* popup, LONG* index) noexcept;
    HRESULT RemovePopup(IQdPopupInfo* popup) noexcept;
    HRESULT RemovePopupByName(BSTR name) noexcept;
    HRESULT RemoveAllPopups() noexcept;

    // IPerPropertyBrowsing over the class's named values.
    HRESULT GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept;
    HRESULT GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept;
    HRESULT GetDisplayString(DISPID id, BSTR* text) noexcept;
    // ICategorizeProperties
    HRESULT MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept;
    HRESULT GetCategoryName(PROPCAT category, BSTR* name) noexcept;

    // The stream up to and with the class's version word; the class's own
    // settings follow. Load reads everything aside and takes it only when
    // the caller's extra settings were read too (Commit).
    struct Loaded {
        LONG guiType = 0;
        CBstr name;
        CBstr textFormat;
        std::vector<ComPtr<IQdDropDownInfo>> dropDowns;
        std::vector<ComPtr<IQdPopupInfo>> popups;
        DWORD classVersion = 0;
    };
    HRESULT LoadBase(IStream* stream, Loaded& loaded);
    void Commit(Loaded& loaded);
    HRESULT SaveBase(IStream* stream, BOOL clearDirty);
    HRESULT SaveClassVersion(IStream* stream);

private:
    HRESULT TextWithTokens(const VARIANT& value, std::wstring& text);
    HRESULT ReadValueFromText(IQdProperty* property, BSTR text, VARIANT* value);
    const SettingValues* FindSettingValues(DISPID id) const noexcept;

    const TypeClass& class_;
    IQdPropertyType* self_;
    bool complete_ = false;
    CBstr name_;
    VARTYPE varType_;
    LONG guiType_;
    CBstr textFormat_;
    FormatTokens tokens_;
    IQdEditManager* manager_ = nullptr;     // not counted: the manager holds this type
    IQdPropertyBrowser* browser_ = nullptr; // not counted: the browser owns the manager
    ComPtr<IQdCollection> enums_;
    std::vector<ComPtr<IQdPopupInfo>> popups_;
    std::vector<ComPtr<IQdDropDownInfo>> dropDowns_;
    ComPtr<IDispatch> formatObject_;
    CConnectionPoint* events_ = nullptr;
    CConnectionPoint* changes_ = nullptr;
};

// How the library reaches the core of a type it is handed as an interface
// (the edit manager sets the back-pointers of the types it holds).
class ITypeCoreAccess {
public:
    virtual CPropertyTypeCore& TypeCore() noexcept = 0;

protected:
    ~ITypeCoreAccess() = default;
};

// A private IID: only the library's own types answer it.
inline constexpr IID kTypeCoreMarker = {0x5E1A7C2B, 0x93D4, 0x4F60, {0xA8, 0x1E, 0x2C, 0x47, 0xB9, 0x06, 0xD3, 0x58}};

// The core of one of the library's types, or null for any other object.
CPropertyTypeCore* TypeCoreOf(IUnknown* type) noexcept;

} // namespace kinovane::properties
