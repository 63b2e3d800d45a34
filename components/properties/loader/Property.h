// One property of a source object (QdComObjectProperty): its name, type name,
// flags, category and value, read from the object's type information by the
// loader or made by hand on a data cache. Changes are reported through the
// owning loader; a value without a source IDispatch is asked of and handed
// to the loader's listeners.
#pragma once

#include "DualDispatch.h"
#include "Module.h"
#include "OleValues.h"
#include "PointContainer.h"
#include "Properties_h.h"
#include "com/ComPtr.h"

namespace kinovane::properties {

class CObjectLoader;

// Flag bits of a property.
inline constexpr LONG kPropertyObjectRef = 1; // the loader read the type name "ObjectRef"
inline constexpr LONG kPropertyReadOnly = 2;  // put_Value does nothing

class CProperty : public CDualDispatch<CComObject<IQdComObjectProperty, IQdProperty, Implementation<CPointContainer>,
                                                  Inherited<IConnectionPointContainer>>,
                                       IQdComObjectProperty> {
public:
    // A property with the defaults: TypeName "Text", CategoryID -1, Flags 0.
    // The loader may be null (a property made by its CLSID): then nobody is
    // told of changes and a value without a source IDispatch stays empty.
    static CProperty* Create(CObjectLoader* loader, bool inCache) noexcept;

    // IQdProperty
    STDMETHODIMP get_Name(BSTR* value) noexcept override;
    STDMETHODIMP put_Name(BSTR value) noexcept override;
    STDMETHODIMP get_Description(BSTR* value) noexcept override;
    STDMETHODIMP put_Description(BSTR value) noexcept override;
    STDMETHODIMP get_ID(LONG* value) noexcept override;
    STDMETHODIMP put_ID(LONG value) noexcept override;
    STDMETHODIMP get_Flags(LONG* value) noexcept override;
    STDMETHODIMP put_Flags(LONG value) noexcept override;
    STDMETHODIMP get_TypeName(BSTR* value) noexcept override;
    STDMETHODIMP put_TypeName(BSTR value) noexcept override;
    STDMETHODIMP get_Value(VARIANT* value) noexcept override;
    STDMETHODIMP put_Value(VARIANT value) noexcept override;
    STDMETHODIMP get_Enums(IQdCollection** entries) noexcept override;
    STDMETHODIMP get_Picture(IPictureDisp** picture) noexcept override;
    STDMETHODIMP putref_Picture(IPictureDisp* picture) noexcept override;
    STDMETHODIMP get_Properties(IQdCollection** properties) noexcept override;
    STDMETHODIMP get_CategoryID(LONG* value) noexcept override;
    STDMETHODIMP put_CategoryID(LONG value) noexcept override;
    STDMETHODIMP get_SourceObject(IUnknown** source) noexcept override;
    STDMETHODIMP get_PropertyPage(BSTR* value) noexcept override;
    STDMETHODIMP put_PropertyPage(BSTR value) noexcept override;
    STDMETHODIMP GetEnumCount(LONG* count) noexcept override;
    STDMETHODIMP GetEnum(LONG index, IQdEnum** entry) noexcept override;
    STDMETHODIMP CreateEnum(BSTR name, VARIANT* value, IQdEnum** entry) noexcept override;
    STDMETHODIMP RemoveEnum(IQdEnum* entry) noexcept override;
    STDMETHODIMP RemoveAllEnums() noexcept override;

    // What the loader and the data cache set while reading.
    IQdProperty* AsProperty() noexcept { return this; }
    void SetSources(IDispatch* dispatch, IUnknown* unknown) noexcept;
    IUnknown* SourceUnknown() const noexcept { return sourceUnknown_.Get(); }
    IDispatch* SourceDispatch() const noexcept { return sourceDispatch_.Get(); }
    LONG Id() const noexcept { return id_; }
    void SetId(LONG id) noexcept { id_ = id; }
    void SetCategoryId(LONG id) noexcept { categoryId_ = id; }
    LONG Flags() const noexcept { return flags_; }
    void AddFlags(LONG flags) noexcept { flags_ |= flags; }
    BSTR Name() const noexcept { return name_.Get(); }
    BSTR Description() const noexcept { return description_.Get(); }
    BSTR TypeName() const noexcept { return typeName_.Get(); }
    HRESULT SetTexts(BSTR name, BSTR description) noexcept;
    HRESULT SetTypeName(const wchar_t* typeName) noexcept;
    HRESULT SetPropertyPage(const wchar_t* page) noexcept;
    WORD InvokeKinds() const noexcept { return invokeKinds_; }
    void AddInvokeKind(WORD kind) noexcept { invokeKinds_ = WORD(invokeKinds_ | kind); }
    // The value without asking anyone: a copy, or VT_ERROR with the failure.
    void SetValueCopy(const VARIANT& value) noexcept;
    VARIANT* ValueSlot() noexcept { return value_.put(); }
    void SetEntriesFromSource() noexcept { entriesFromSource_ = true; }
    // The property's own entries, made on first use; null when memory runs out.
    IQdCollection* OwnEntries() noexcept;
    // Reads the value again (from the source, or from the listeners) and
    // reports the change.
    void Refresh() noexcept;
    // The loader or cache is going away: nothing is reported through it any
    // more, and the entries of the source are no longer built.
    void DetachLoader() noexcept { loader_ = nullptr; }
    void DetachCache() noexcept { inCache_ = false; }

private:
    // Stores a setting and reports the change, keeping the property alive
    // while the listeners run.
    template <class Store>
    HRESULT Change(Store&& store) noexcept;
    void ReportChanged() noexcept;

    CModuleLock moduleLock_;
    CObjectLoader* loader_ = nullptr; // not counted: the loader owns the caches that own this
    bool inCache_ = false;
    CBstr name_;
    CBstr description_;
    CBstr typeName_;
    CBstr propertyPage_;
    LONG id_ = 0;
    LONG categoryId_ = -1;
    WORD invokeKinds_ = 0;
    LONG flags_ = 0;
    CVariant value_;
    ComPtr<IPictureDisp> picture_;
    ComPtr<IQdCollection> entries_;
    bool entriesFromSource_ = false;
    ComPtr<IDispatch> sourceDispatch_;
    ComPtr<IUnknown> sourceUnknown_;
};

} // namespace kinovane::properties
