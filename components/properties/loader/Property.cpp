/*
 * Implements one property, whose value comes either from a source object through IDispatch or,
 * without one, from the loader's listeners. The held value is a copy that get_Value returns as it
 * stands; Refresh renews it and put_Value ends by calling Refresh, so what is shown is what the
 * source or listener reports back and not what was written. The put methods for the other
 * attributes go through Change, which reports to the loader, while the Set methods store silently.
 * Entries live in a collection made on first use, or are read from the source on each request.
 */
#include "Property.h"

#include "Collection.h"
#include "EnumEntry.h"
#include "ObjectLoader.h"
#include "PredefinedStrings.h"
#include "com/HeldReference.h"

namespace kinovane::properties {
namespace {

constexpr LCID kUserLocale = LOCALE_USER_DEFAULT;

// The copy is made before the old text is dropped, so running out of memory leaves the held text
// as it was. A null text is valid and clears it.
HRESULT SetText(CBstr& held, const wchar_t* text) noexcept
{
    BSTR copy = nullptr;
    if (text && !(copy = SysAllocString(text)))
        return E_OUTOFMEMORY;
    held.Reset(copy);
    return S_OK;
}

// Objects, references and arrays are put by reference first.
bool PutsByReference(const VARIANT& value) noexcept
{
    const VARTYPE type = V_VT(&value);
    // The two object types are compared whole, but arrays and references are flag bits joined to
    // an element type: an array of strings is 0x2008, which still matches the 0x2000 of VT_ARRAY.
    return type == VT_UNKNOWN || type == VT_DISPATCH || (type & (VT_ARRAY | VT_BYREF));
}

} // namespace

CProperty* CProperty::Create(CObjectLoader* loader, bool inCache) noexcept
{
    auto* made = new (std::nothrow) CProperty();
    if (!made)
        return nullptr;
    made->loader_ = loader;
    made->inCache_ = inCache;
    // A property starts as "Text" until told otherwise. If even that can't be stored, the new
    // object is released and the caller gets null.
    if (FAILED(made->SetTypeName(L"Text"))) {
        ReleaseReference(made);
        return nullptr;
    }
    return made;
}

// The two pointers have separate uses: dispatch carries reads and writes of the value, unknown
// serves the predefined strings and get_SourceObject. A null dispatch sends value traffic to the
// loader's listeners.
void CProperty::SetSources(IDispatch* dispatch, IUnknown* unknown) noexcept
{
    sourceDispatch_ = ComPtr<IDispatch>(dispatch);
    sourceUnknown_ = ComPtr<IUnknown>(unknown);
}

void CProperty::SetValueCopy(const VARIANT& value) noexcept
{
    CopyValueOrError(value_.Get(), value);
}

HRESULT CProperty::SetTexts(BSTR name, BSTR description) noexcept
{
    if (HRESULT hr = AssignBstr(name_, name); FAILED(hr))
        return hr;
    return AssignBstr(description_, description);
}

HRESULT CProperty::SetTypeName(const wchar_t* typeName) noexcept
{
    return SetText(typeName_, typeName);
}
HRESULT CProperty::SetPropertyPage(const wchar_t* page) noexcept
{
    return SetText(propertyPage_, page);
}

void CProperty::ReportChanged() noexcept
{
    if (loader_)
        loader_->RaisePropertyChanged(this);
}

// Runs the store and reports the change only if it succeeded. Old and new values aren't compared,
// so putting the same value again is reported as well.
template <class Store>
HRESULT CProperty::Change(Store&& store) noexcept
{
    // A listener may drop the last reference to this property while it is being told of the
    // change.
    ComPtr<IQdProperty> keepAlive(this);
    const HRESULT hr = store();
    if (SUCCEEDED(hr))
        ReportChanged();
    return hr;
}

STDMETHODIMP CProperty::get_Name(BSTR* value) noexcept
{
    return CopyBstrOut(name_.Get(), value);
}
STDMETHODIMP CProperty::put_Name(BSTR value) noexcept
{
    return Change([&] { return AssignBstr(name_, value); });
}
STDMETHODIMP CProperty::get_Description(BSTR* value) noexcept
{
    return CopyBstrOut(description_.Get(), value);
}
STDMETHODIMP CProperty::put_Description(BSTR value) noexcept
{
    return Change([&] { return AssignBstr(description_, value); });
}
STDMETHODIMP CProperty::get_TypeName(BSTR* value) noexcept
{
    return CopyBstrOut(typeName_.Get(), value);
}
STDMETHODIMP CProperty::put_TypeName(BSTR value) noexcept
{
    return Change([&] { return AssignBstr(typeName_, value); });
}
STDMETHODIMP CProperty::get_PropertyPage(BSTR* value) noexcept
{
    return CopyBstrOut(propertyPage_.Get(), value);
}
STDMETHODIMP CProperty::put_PropertyPage(BSTR value) noexcept
{
    return Change([&] { return AssignBstr(propertyPage_, value); });
}

STDMETHODIMP CProperty::get_ID(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = id_;
    return S_OK;
}
STDMETHODIMP CProperty::put_ID(LONG value) noexcept
{
    return Change([&] {
        id_ = value;
        return S_OK;
    });
}
STDMETHODIMP CProperty::get_Flags(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = flags_;
    return S_OK;
}
STDMETHODIMP CProperty::put_Flags(LONG value) noexcept
{
    return Change([&] {
        flags_ = value;
        return S_OK;
    });
}
STDMETHODIMP CProperty::get_CategoryID(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = categoryId_;
    return S_OK;
}
STDMETHODIMP CProperty::put_CategoryID(LONG value) noexcept
{
    return Change([&] {
        categoryId_ = value;
        return S_OK;
    });
}

STDMETHODIMP CProperty::get_Picture(IPictureDisp** picture) noexcept
{
    if (!picture)
        return E_POINTER;
    *picture = picture_.CopyOut();
    return S_OK;
}
STDMETHODIMP CProperty::putref_Picture(IPictureDisp* picture) noexcept
{
    return Change([&] {
        picture_ = ComPtr<IPictureDisp>(picture);
        return S_OK;
    });
}

// Succeeds with a null collection: a property here has no properties beneath it.
STDMETHODIMP CProperty::get_Properties(IQdCollection** properties) noexcept
{
    if (!properties)
        return E_POINTER;
    *properties = nullptr;
    return S_OK;
}

STDMETHODIMP CProperty::get_SourceObject(IUnknown** source) noexcept
{
    if (!source)
        return E_POINTER;
    *source = sourceUnknown_.CopyOut();
    return S_OK;
}

STDMETHODIMP CProperty::get_Value(VARIANT* value) noexcept
{
    return CopyVariantOut(value_.Get(), value);
}

STDMETHODIMP CProperty::put_Value(VARIANT value) noexcept
{
    // A write to a read-only property is ignored yet succeeds; nothing is sent, refreshed or
    // reported.
    if (flags_ & kPropertyReadOnly)
        return S_OK;
    ComPtr<IQdProperty> keepAlive(this);
    HRESULT stored = S_OK;
    if (sourceDispatch_) {
        // IDispatch requires the new value of a property put to be a named argument with this id.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        // Starting from a failure sends plain values, such as a VT_I4, straight to the ordinary
        // put below. Objects, arrays and references reach it only when the source rejects the put
        // by reference.
        HRESULT hr = E_FAIL;
        if (PutsByReference(value))
            hr = sourceDispatch_->Invoke(id_, IID_NULL, kUserLocale, DISPATCH_PROPERTYPUTREF, &params, nullptr, nullptr,
                                         nullptr);
        if (FAILED(hr))
            sourceDispatch_->Invoke(id_, IID_NULL, kUserLocale, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                                    nullptr);
    } else if (loader_) {
        // A value the sink that stores it refuses is the caller's to hear.
        stored = loader_->RaiseSetPropertyValue(this, &value);
    }
    // Runs after a refused write too, so that the held value returns to what the source or
    // listener has. This is also where the change gets reported.
    Refresh();
    return stored;
}

void CProperty::Refresh() noexcept
{
    ComPtr<IQdProperty> keepAlive(this);
    // The old value is given up before the new one is requested, so if no listener fills it in,
    // the property is left without a value.
    VARIANT* value = value_.put();
    if (sourceDispatch_) {
        DISPPARAMS none{};
        if (FAILED(sourceDispatch_->Invoke(id_, IID_NULL, kUserLocale, DISPATCH_PROPERTYGET, &none, value, nullptr,
                                           nullptr)))
            value_.put();
    } else if (loader_) {
        loader_->RaiseGetPropertyValue(this, value);
    }
    ReportChanged();
}

// Returns a borrowed pointer, null if the collection can't be created; a later call then tries
// again. Callers that hand it out must add a reference.
IQdCollection* CProperty::OwnEntries() noexcept
{
    if (!entries_)
        CCollection::Create(entries_.put());
    return entries_.Get();
}

STDMETHODIMP CProperty::get_Enums(IQdCollection** entries) noexcept
{
    if (!entries)
        return E_POINTER;
    *entries = nullptr;
    if (entriesFromSource_) {
        if (!inCache_)
            return E_FAIL;
        // Both results count as success: S_FALSE when the source answered, S_OK when it didn't.
        // Neither promises a collection, since the source may have no strings, so callers must
        // test the pointer as GetEnumCount does.
        return SUCCEEDED(ReadPredefinedStrings(sourceUnknown_.Get(), id_, *this, entries)) ? S_FALSE : S_OK;
    }
    IQdCollection* own = OwnEntries();
    if (!own)
        return E_FAIL;
    *entries = NewReference(own);
    return S_OK;
}

STDMETHODIMP CProperty::GetEnumCount(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = 0;
    ComPtr<IQdCollection> entries;
    // Having no entries to offer isn't an error here: the count stays 0 and the call succeeds.
    if (SUCCEEDED(get_Enums(entries.put())) && entries)
        return entries->get_Count(count);
    return S_OK;
}

STDMETHODIMP CProperty::GetEnum(LONG index, IQdEnum** entry) noexcept
{
    if (!entry)
        return E_POINTER;
    *entry = nullptr;
    ComPtr<IQdCollection> entries;
    if (FAILED(get_Enums(entries.put())) || !entries)
        return E_FAIL;
    CVariant item;
    entries->Item(index, item.put());
    // Item's result isn't checked; an index that yields no object leaves a variant that fails this
    // test.
    if (V_VT(&item.Get()) != VT_DISPATCH || !V_DISPATCH(&item.Get()))
        return E_FAIL;
    // The variant releases its reference on return, so the caller's comes from QueryInterface.
    return V_DISPATCH(&item.Get())->QueryInterface(__uuidof(IQdEnum), reinterpret_cast<void**>(entry));
}

STDMETHODIMP CProperty::CreateEnum(BSTR name, VARIANT* value, IQdEnum** entry) noexcept
{
    if (entry)
        *entry = nullptr;
    ComPtr<IQdCollection> entries;
    get_Enums(entries.put());
    if (!entries)
        return E_OUTOFMEMORY;
    ComPtr<IQdEnum> made;
    if (FAILED(CEnumEntry::Create(name, value, nullptr, made.put())))
        return E_OUTOFMEMORY;
    if (entry)
        *entry = made.CopyOut();
    VARIANT item;
    V_VT(&item) = VT_DISPATCH;
    V_DISPATCH(&item) = made.Get();
    return entries->Add(&item);
}

STDMETHODIMP CProperty::RemoveEnum(IQdEnum* entry) noexcept
{
    // Looks only at the property's own collection and doesn't create one, so removing before any
    // entry was requested or added fails.
    if (!entries_)
        return E_FAIL;
    VARIANT item;
    V_VT(&item) = VT_DISPATCH;
    V_DISPATCH(&item) = entry;
    return entries_->Remove(item);
}

STDMETHODIMP CProperty::RemoveAllEnums() noexcept
{
    // With no collection there is nothing to remove, which counts as success, unlike in
    // RemoveEnum.
    return entries_ ? entries_->RemoveAll() : S_OK;
}

} // namespace kinovane::properties
