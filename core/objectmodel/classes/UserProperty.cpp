/*
 * Exposes a property's attributes as COM accessors over fields guarded by PropertyLock. The
 * setters of texts, flags and references swap the field under that lock, keep the old and new
 * values as VARIANTs, and announce the change through the root once the lock's scope has ended. An
 * unset data type or enumeration list is answered from the default of the attribute with that
 * name, and both coercion and editing find the type through that getter. Changing the type or
 * destroying the property of a class also has the root adjust the class's instances. Access by
 * attribute name is dispatched back into these same accessors.
 */
#include "classes/UserProperty.h"

#include "classes/BuiltinClassIDs.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "tree/Locks.h"
#include "tree/ValueEditor.h"
#include "classes/UserClassRoot.h"
#include "undo/UndoGroup.h"

namespace kinovane {

namespace {

HRESULT CopyText(const std::wstring& text, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    // An empty text still allocates a zero-length BSTR, so null here means only that memory ran
    // out.
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The caller owns the BSTR and has to clear the VARIANT. If the allocation fails, the result stays
// VT_BSTR with a null pointer, which COM treats as an empty string.
VARIANT TextVariant(const std::wstring& text) noexcept
{
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(text.data(), UINT(text.size()));
    return v;
}

// The VARIANT holds its own reference, gained through QueryInterface, so the caller must clear it.
// A null object or a refused interface leaves a null pointer under the requested type; the two
// pointer members share one union slot, so a single null assignment covers both.
VARIANT ObjectVariant(IUnknown* object, VARTYPE type) noexcept
{
    VARIANT v;
    V_VT(&v) = type;
    V_UNKNOWN(&v) = nullptr;
    if (object) {
        if (type == VT_DISPATCH)
            BestEffort(object->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&v))));
        else
            BestEffort(object->QueryInterface(IID_PPV_ARGS(&V_UNKNOWN(&v))));
    }
    return v;
}

} // namespace

void CUserProperty::InitQuietly(IUserDataType* dataType, DWORD propFlags, IUserObject* enumValues,
                                const wchar_t* defaultValue)
{
    CLockGuard lock(PropertyLock());
    dataType_ = ComPtr<IUserDataType>(dataType);
    enumValues_ = ComPtr<IUserObject>(enumValues);
    propFlags_ = propFlags;
    // Null keeps the default text already held, whereas the type, the flags and the enumeration
    // object are overwritten even with null or zero.
    if (defaultValue)
        defaultValue_ = defaultValue;
}

// A property without a root has nobody to tell, which counts as success. The VARIANTs stay the
// caller's to clear. The setters ignore the result, so a failed announcement does not take back
// the stored value.
HRESULT CUserProperty::AnnounceChange(const wchar_t* name, VARIANT* newValue, VARIANT* oldValue) noexcept
{
    return root_ ? root_->FirePropertyChangeByName(this, name, newValue, oldValue, TRUE) : S_OK;
}

HRESULT CUserProperty::GetText(const std::wstring& field, BSTR* out) noexcept
{
    CLockGuard lock(PropertyLock());
    return CopyText(field, out);
}

HRESULT CUserProperty::PutText(std::wstring& field, BSTR value, const wchar_t* name) noexcept
{
    VARIANT oldValue, newValue;
    {
        CLockGuard lock(PropertyLock());
        oldValue = TextVariant(field);
        try {
            // A null BSTR is a valid empty string in COM and empties the field. The length comes
            // from SysStringLen, not from a terminator, so embedded null characters survive.
            field.assign(value ? value : L"", value ? SysStringLen(value) : 0);
        } catch (const std::bad_alloc&) {
            // Only oldValue has been filled at this point; newValue is still uninitialised and
            // must not be cleared. The failed assignment leaves the field with its former text.
            VariantClear(&oldValue);
            return E_OUTOFMEMORY;
        }
        newValue = TextVariant(field);
    }
    // Both texts were copied under the lock, so listeners get a matching pair even if another
    // thread has changed the field since.
    AnnounceChange(name, &newValue, &oldValue);
    VariantClear(&oldValue);
    VariantClear(&newValue);
    return S_OK;
}

STDMETHODIMP CUserProperty::get_Name(BSTR* pVal) noexcept
{
    return CopyName(pVal);
}
STDMETHODIMP CUserProperty::put_Name(BSTR newVal) noexcept
{
    return SetName(newVal);
}
STDMETHODIMP CUserProperty::get_Desc(BSTR* pVal) noexcept
{
    return GetText(desc_, pVal);
}
STDMETHODIMP CUserProperty::put_Desc(BSTR newVal) noexcept
{
    return PutText(desc_, newVal, L"Desc");
}
STDMETHODIMP CUserProperty::get_MinValue(BSTR* pVal) noexcept
{
    return GetText(minValue_, pVal);
}
STDMETHODIMP CUserProperty::put_MinValue(BSTR newVal) noexcept
{
    return PutText(minValue_, newVal, L"MinValue");
}
STDMETHODIMP CUserProperty::get_MaxValue(BSTR* pVal) noexcept
{
    return GetText(maxValue_, pVal);
}
STDMETHODIMP CUserProperty::put_MaxValue(BSTR newVal) noexcept
{
    return PutText(maxValue_, newVal, L"MaxValue");
}
STDMETHODIMP CUserProperty::get_DefaultValue(BSTR* pVal) noexcept
{
    return GetText(defaultValue_, pVal);
}
STDMETHODIMP CUserProperty::put_DefaultValue(BSTR newVal) noexcept
{
    return PutText(defaultValue_, newVal, L"DefaultValue");
}

STDMETHODIMP CUserProperty::get_PropFlags(DWORD* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = propFlags_;
    return S_OK;
}

STDMETHODIMP CUserProperty::put_PropFlags(DWORD newVal) noexcept
{
    VARIANT oldValue, newValue;
    // VT_I4 is signed, so flags with the top bit set keep their bits but read as negative:
    // 0x80000000 is announced as -2147483648. Neither VARIANT owns memory, hence no clearing
    // afterwards.
    V_VT(&oldValue) = V_VT(&newValue) = VT_I4;
    {
        CLockGuard lock(PropertyLock());
        V_I4(&oldValue) = LONG(propFlags_);
        propFlags_ = newVal;
        V_I4(&newValue) = LONG(newVal);
    }
    AnnounceChange(L"PropFlags", &newValue, &oldValue);
    return S_OK;
}

STDMETHODIMP CUserProperty::get_Dispid(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = dispid_;
    return S_OK;
}

STDMETHODIMP CUserProperty::put_Dispid(LONG newVal) noexcept
{
    // Stored without an announcement, unlike the other attributes set here.
    CLockGuard lock(PropertyLock());
    dispid_ = newVal;
    return S_OK;
}

// Looks up the default of one attribute and queries it for the wanted interface. A lookup error is
// passed on as it is; a default that is not an object, or is a null one, becomes E_FAIL. On those
// paths `out` is not written, so the callers set it to null first.
HRESULT CUserProperty::DefaultAttributeAs(const wchar_t* name, REFIID iid, void** out) noexcept
{
    VARIANT fallback;
    VariantInit(&fallback);
    HRESULT hr = GetDefaultValueByName(name, &fallback);
    if (SUCCEEDED(hr) && V_VT(&fallback) == VT_DISPATCH && V_DISPATCH(&fallback))
        hr = V_DISPATCH(&fallback)->QueryInterface(iid, out);
    else if (SUCCEEDED(hr))
        hr = E_FAIL;
    // The query has already taken a reference of its own, so the returned pointer outlives this
    // VARIANT.
    VariantClear(&fallback);
    return hr;
}

STDMETHODIMP CUserProperty::get_DataType(IUserDataType** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    {
        // The block ends the lock before the fallback below, so the lookup of the default does not
        // run under it.
        CLockGuard lock(PropertyLock());
        if (dataType_) {
            *pVal = dataType_.CopyOut();
            return S_OK;
        }
    }
    // Without a type of its own the property takes the default of its "DataType" attribute.
    return DefaultAttributeAs(L"DataType", IID_PPV_ARGS(pVal));
}

STDMETHODIMP CUserProperty::putref_DataType(IUserDataType* newVal) noexcept
{
    // Holds the root for the whole call, including the listeners that the announcement reaches.
    ComPtr<IUserClassRoot> root(root_);
    std::optional<CUndoGroup> group;
    // Opened before the field changes and closed after the announcement, so that the recoerced
    // values and the new type belong to one undo step.
    if (root_)
        group.emplace(AsUserObject(), L"Change DataType");
    ComPtr<IUserDataType> old;
    VARIANT oldValue, newValue;
    {
        CLockGuard lock(PropertyLock());
        // The local reference keeps the former type alive after the field lets go of it; the
        // reference bookkeeping and the comparison below still need it.
        old = dataType_;
        oldValue = ObjectVariant(old.Get(), VT_DISPATCH);
        newValue = ObjectVariant(newVal, VT_DISPATCH);
        dataType_ = ComPtr<IUserDataType>(newVal);
    }
    OnReferenceChanged(newVal, old.Get());
    // Instances are recoerced only when one type really replaces another. A first type has no
    // predecessor, setting the same type again changes nothing to convert, and a running undo unit
    // is left alone. The announcement follows in each of these cases.
    if (root_ && root_->IsExecutingUndoUnit() != S_OK && old && !SameComObject(old.Get(), newVal)) {
        CTreeLockGuard lock;
        if (parent_ && parent_->IsClassObject())
            root_->RecoercePropertyInInstances(parent_, this);
    }
    AnnounceChange(L"DataType", &newValue, &oldValue);
    group.reset();
    VariantClear(&oldValue);
    VariantClear(&newValue);
    return S_OK;
}

STDMETHODIMP CUserProperty::get_EnumValues(IUserObject** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    {
        CLockGuard lock(PropertyLock());
        if (enumValues_) {
            *pVal = enumValues_.CopyOut();
            return S_OK;
        }
    }
    return DefaultAttributeAs(L"EnumValues", IID_PPV_ARGS(pVal));
}

// Follows the same swap and announce order as the data type, but opens no undo group and leaves
// the values of instances as they are.
STDMETHODIMP CUserProperty::putref_EnumValues(IUserObject* newVal) noexcept
{
    ComPtr<IUserObject> old;
    VARIANT oldValue, newValue;
    {
        CLockGuard lock(PropertyLock());
        old = enumValues_;
        oldValue = ObjectVariant(old.Get(), VT_UNKNOWN);
        newValue = ObjectVariant(newVal, VT_UNKNOWN);
        enumValues_ = ComPtr<IUserObject>(newVal);
    }
    OnReferenceChanged(newVal, old.Get());
    AnnounceChange(L"EnumValues", &newValue, &oldValue);
    VariantClear(&oldValue);
    VariantClear(&newValue);
    return S_OK;
}

STDMETHODIMP CUserProperty::CoerceValue(IUserObject* pobj, VARIANT* psrc, VARIANT* pdest) noexcept
{
    ComPtr<IUserDataType> dataType;
    // Going through the getter lets a property without its own type convert with the default one;
    // E_FAIL means that neither exists.
    if (FAILED(get_DataType(dataType.put())) || !dataType)
        return E_FAIL;
    return dataType->CoerceValue(pobj, this, psrc, pdest);
}

STDMETHODIMP CUserProperty::EditValue(HWND hwnd, IUserObject* pobj) noexcept
{
    if (!pobj)
        return E_INVALIDARG;
    ComPtr<IUserDataType> dataType;
    if (FAILED(get_DataType(dataType.put())) || !dataType)
        return E_FAIL;
    ComPtr<IUserObject> dataTypeObject;
    if (FAILED(dataType.As(&dataTypeObject)))
        return E_FAIL;
    ComPtr<IEditCharacter> host;
    // The host is fetched before the event is fired, so without a root or host no listener sees an
    // edit that could not go on.
    if (!root_ || FAILED(root_->GetHost(host.put())))
        return E_FAIL;
    return ComBoundary([&] {
        // The event and the editor only borrow this text, so it has to live until both calls are
        // over. Building it can throw, which is why the work runs inside ComBoundary.
        const std::wstring name(CutName(Name()));
        tagVornEvent event{};
        event.size = sizeof(event);
        event.type = eventBeginEdit;
        event.canPreventDefault = 1;
        event.obj = dataTypeObject.Get();
        event.beginEdit.src = pobj;
        event.beginEdit.propName = name.c_str();
        event.beginEdit.hwndParent = hwnd;
        event.beginEdit.button = 1;
        // Listeners of the data type may bring their own editor; otherwise the
        // program's editor of that data type runs.
        root_->FireEvent(dataTypeObject.Get(), &event);
        if (!event.preventDefault)
            EditValueInProgram(host.Get(), dataTypeObject.Get(), pobj, name.c_str(), hwnd);
        return S_OK;
    });
}

// ---- Object base operations ----

HRESULT CUserProperty::OnDestroying(CUserObject* parent, DWORD flags) noexcept
{
    CTreeLockGuard lock;
    // Instances are reset before the base class tears the property down, and only when the parent
    // is a class; the tree lock covers both steps.
    if (root_ && parent && parent->IsClassObject())
        root_->ResetPropertyInInstances(parent, this);
    return CUserObject::OnDestroying(parent, flags);
}

void CUserProperty::ReleaseObjectRefs() noexcept
{
    ComPtr<IUserDataType> dataType;
    ComPtr<IUserObject> enumValues;
    {
        CLockGuard lock(PropertyLock());
        // Local references are taken under the lock and used after it, so both objects stay alive
        // while their references are dropped.
        dataType = dataType_;
        enumValues = enumValues_;
    }
    DropReferenceTo(dataType.Get());
    DropReferenceTo(enumValues.Get());
    CUserObject::ReleaseObjectRefs();
}

HRESULT CUserProperty::ClearReferencesTo(CUserObject* object) noexcept
{
    ComPtr<IUserDataType> dataType;
    ComPtr<IUserObject> enumValues;
    {
        CLockGuard lock(PropertyLock());
        dataType = dataType_;
        enumValues = enumValues_;
    }
    VARIANT empty;
    V_VT(&empty) = VT_EMPTY;
    // A match is cleared by writing an empty value to the attribute by name, not by resetting the
    // field, so the change takes the ordinary path for values. Resolve gives the implementation
    // object, which makes the comparison independent of the interface pointer held.
    if (dataType && Resolve(dataType.Get()) == object)
        return SetValueByName(const_cast<LPWSTR>(L"DataType"), &empty);
    if (enumValues && Resolve(enumValues.Get()) == object)
        return SetValueByName(const_cast<LPWSTR>(L"EnumValues"), &empty);
    return CUserObject::ClearReferencesTo(object);
}

HRESULT CUserProperty::GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    // The name is dispatched on this object's own interface, so reading "MinValue" ends in
    // get_MinValue. Whatever the reason for a failure, the base class is asked next.
    if (SUCCEEDED(GetPropertyByDispatch(static_cast<IUserProperty*>(this), name, out)))
        return S_OK;
    return CUserObject::GetSystemAttribute(name, property, out);
}

HRESULT CUserProperty::SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept
{
    if (!value)
        return 1;
    const HRESULT hr = PutPropertyByDispatch(static_cast<IUserProperty*>(this), name, *value);
    // Only a name this interface does not know goes on to the base class. An error from a known
    // attribute is returned, so a refused value is not hidden by a second attempt.
    if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND)
        return CUserObject::SetSystemAttribute(name, property, value);
    return SUCCEEDED(hr) ? S_OK : hr;
}

} // namespace kinovane
