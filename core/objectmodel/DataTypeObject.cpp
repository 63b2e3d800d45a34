/*
 * Converts property values between what callers hand in, the one VARIANT type that a data type
 * stores, and text. The object's kind_ picks the route: enum and flags text goes through the
 * property's EnumValues list, object references through the root's ID and path lookup, and the
 * rest through a locale-independent VARIANT conversion. StringToValue only wraps its text and
 * hands it to CoerceValue, so both follow the same rules; ValueToString goes the other way. The
 * stream methods answer E_NOTIMPL.
 */
#include "DataTypeObject.h"

#include "../com/ComPtr.h"
#include "BuiltinClassIDs.h"
#include "FlagsText.h"
#include "Locks.h"
#include "UserClassRoot.h"

#include <string>

namespace kinovane {

namespace {

// VT_EMPTY stands for "no fixed type": CoerceValue then copies the source unchanged. A kind
// without a case here is stored as text.
VARTYPE StorageType(DWORD kind) noexcept
{
    switch (kind) {
    case kClassBool:
    case kClassInvoke: return VT_BOOL;
    case kClassFloat:
    case kClassPercent: return VT_R4;
    case kClassDouble: return VT_R8;
    case kClassChar: return VT_I1;
    case kClassByte: return VT_UI1;
    case kClassShort: return VT_I2;
    case kClassWord: return VT_UI2;
    case kClassLong:
    case kClassEnum:
    case kClassFlags: return VT_I4;
    case kClassDword:
    case kClassColor: return VT_UI4;
    case kClassInt: return VT_INT;
    case kClassUint: return VT_UINT;
    case kClassObjectRef: return VT_DISPATCH;
    case kClassUnknown:
    case kClassCollection: return VT_EMPTY;
    default: return VT_BSTR;
    }
}

// An object of the root named by a text: a decimal object ID or a path
// ("class:" and "datatype:" paths included).
HRESULT ResolveReferenceText(CUserClassRoot* root, const wchar_t* text, VARIANT* out) noexcept
{
    // Set before any lookup, so empty text succeeds as a null reference and a failed lookup still
    // leaves a VARIANT that can be cleared.
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = nullptr;
    if (!text || !*text)
        return S_OK;
    if (!root)
        return E_FAIL;
    CUserObject* found = nullptr;
    // The first character alone decides: "12" looks up object ID 12, and text that starts with a
    // digit is not tried as a path.
    if (text[0] >= L'0' && text[0] <= L'9') {
        found = root->LookupID(DWORD(wcstoul(text, nullptr, 10)));
    } else {
        ComPtr<IUserObject> object;
        if (SUCCEEDED(root->GetObjectByPath(text, object.put())))
            found = root->FindObject(object.Get());
    }
    if (!found)
        return E_FAIL;
    return found->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(out)));
}

// ---- Names of Enum and Flags values, read from the property's EnumValues list ----

// Calls `visit`(name, value) for each EnumVal child of the property's list
// that has a readable Value, in list order, until it answers true.
template <typename Visit>
HRESULT ForEachEnumVal(IUserProperty* property, Visit&& visit) noexcept
{
    if (!property)
        return E_INVALIDARG;
    ComPtr<IUserObject> list;
    if (FAILED(property->get_EnumValues(list.put())) || !list)
        return E_FAIL;
    // Held for the whole walk, so `visit` also runs under the tree lock.
    CTreeLockGuard lock;
    ComPtr<IUserObject> child;
    for (HRESULT hr = list->GetFirstChild(child.put()); hr == S_OK;) {
        VARIANT value;
        VariantInit(&value);
        if (child->IsInstanceOfID(kClassEnumVal) == S_OK &&
            SUCCEEDED(child->GetValueByName(const_cast<LPWSTR>(L"Value"), &value)) && V_VT(&value) == VT_I4) {
            wchar_t name[kMaxNameLength + 1] = {};
            child->GetName(name, LONG(kMaxNameLength + 1));
            // Leaving without VariantClear loses nothing, because a VT_I4 owns no memory.
            if (visit(name, V_I4(&value)))
                return S_OK;
        }
        VariantClear(&value);
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    // S_OK also when no entry was accepted; callers learn of a match only through what their
    // visitor captured.
    return S_OK;
}

HRESULT EnumTextToValue(IUserProperty* property, const wchar_t* text, VARIANT* out) noexcept
{
    bool found = false;
    LONG value = 0;
    if (HRESULT hr = ForEachEnumVal(property, [&](const wchar_t* name, LONG entry) {
            found = NamesEqual(CutName(name), CutName(text));
            value = entry;
            return found;
        });
        FAILED(hr))
        return hr;
    // Borrows the caller's string, so this VARIANT must not be cleared.
    VARIANT source;
    V_VT(&source) = VT_BSTR;
    V_BSTR(&source) = const_cast<BSTR>(text);
    // Text that names no entry is read as a number: "7" gives 7, while text that is no number
    // returns the conversion's error.
    if (!found)
        return VariantChangeTypeEx(out, &source, LOCALE_INVARIANT, 0, VT_I4);
    V_VT(out) = VT_I4;
    V_I4(out) = value;
    return S_OK;
}

HRESULT EnumValueToText(IUserProperty* property, VARIANT* value, BSTR* out, bool flags) noexcept
{
    VARIANT number;
    VariantInit(&number);
    if (HRESULT hr = VariantChangeTypeEx(&number, value, LOCALE_INVARIANT, 0, VT_I4); FAILED(hr))
        return hr;
    const DWORD bits = DWORD(V_I4(&number));
    std::wstring text;
    bool named = false;
    HRESULT hr = ComBoundary([&] {
        return ForEachEnumVal(property, [&](const wchar_t* name, LONG entry) {
            if (flags) {
                // Entries sharing a bit with the value are joined in list order: 5 with A=1, B=2,
                // C=4 gives "A|C". A value of 0 gives an empty text.
                if (DWORD(entry) & bits)
                    text += (text.empty() ? L"" : L"|") + std::wstring(name);
                return false;
            }
            named = DWORD(entry) == bits;
            if (named)
                text = name;
            return named;
        });
    });
    if (FAILED(hr))
        return hr;
    // A value that no entry names is written as its number.
    if (!flags && !named) {
        // Converts in place; the resulting string passes to the caller, so `number` is not cleared
        // afterwards.
        if (HRESULT converted = VariantChangeTypeEx(&number, &number, LOCALE_INVARIANT, 0, VT_BSTR); FAILED(converted))
            return converted;
        *out = V_BSTR(&number);
        return S_OK;
    }
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    // An empty text still yields an allocated zero-length BSTR, so null here means that memory ran
    // out.
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

void* CDataTypeObject::FindInterface(REFIID iid) noexcept
{
    if (iid == __uuidof(IUserDataType) || iid == __uuidof(IDispatch))
        return static_cast<IUserDataType*>(this);
    return CUserObject::FindInterface(iid);
}

STDMETHODIMP CDataTypeObject::CoerceValue(IUserObject*, IUserProperty* pprop, VARIANT* psrc, VARIANT* pdest) noexcept
{
    if (!psrc || !pdest)
        return E_INVALIDARG;
    // Initialised, not cleared: `pdest` must hold nothing that needs freeing, and must not be the
    // same VARIANT as `psrc`, whose value would be lost here.
    VariantInit(pdest);
    const VARTYPE type = StorageType(kind_);
    // Enum names have to be tried before the general conversion, which knows only numbers. Empty
    // text is left out and becomes 0 further down.
    if (V_VT(psrc) == VT_BSTR && kind_ == kClassEnum && SysStringLen(V_BSTR(psrc)) != 0)
        return EnumTextToValue(pprop, V_BSTR(psrc), pdest);
    // Unlike Enum, empty text is handled here as well, so flags text fails whenever the property
    // has no EnumValues list.
    if (V_VT(psrc) == VT_BSTR && kind_ == kClassFlags) {
        ComPtr<IUserObject> list;
        if (!pprop || FAILED(pprop->get_EnumValues(list.put())) || !list)
            return E_FAIL;
        DWORD flags = 0;
        if (HRESULT hr = ParseFlagsText(list.Get(), V_BSTR(psrc) ? V_BSTR(psrc) : L"", &flags); FAILED(hr))
            return hr;
        V_VT(pdest) = VT_I4;
        V_I4(pdest) = LONG(flags);
        return S_OK;
    }
    if (type == VT_EMPTY)
        return VariantCopy(pdest, psrc);
    if (type == VT_DISPATCH) {
        switch (V_VT(psrc)) {
        case VT_DISPATCH:
        case VT_UNKNOWN:
            V_VT(pdest) = VT_DISPATCH;
            V_DISPATCH(pdest) = nullptr;
            // V_UNKNOWN reads the pointer for both types, since VT_DISPATCH and VT_UNKNOWN share
            // the same slot. The query adds a reference that the caller releases by clearing
            // `pdest`; a null pointer stays a valid null reference.
            return V_UNKNOWN(psrc) ? V_UNKNOWN(psrc)->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(pdest))) : S_OK;
        case VT_BSTR: {
            CTreeLockGuard lock;
            return ResolveReferenceText(root_, V_BSTR(psrc), pdest);
        }
        case VT_EMPTY:
        case VT_NULL:
            V_VT(pdest) = VT_DISPATCH;
            V_DISPATCH(pdest) = nullptr;
            return S_OK;
        default:
            return DISP_E_TYPEMISMATCH;
        }
    }
    // The empty text reads as false-free defaults: true for Bool, 0 for numbers.
    if (V_VT(psrc) == VT_BSTR && SysStringLen(V_BSTR(psrc)) == 0 && type != VT_BSTR) {
        // VariantChangeTypeEx rejects an empty string for a numeric or Bool target, so a number is
        // converted in its place; -1 becomes VARIANT_TRUE.
        VARIANT zero;
        V_VT(&zero) = VT_I4;
        V_I4(&zero) = (type == VT_BOOL) ? -1 : 0;
        return VariantChangeTypeEx(pdest, &zero, LOCALE_INVARIANT, 0, type);
    }
    // The stored text forms do not depend on the user's locale.
    return VariantChangeTypeEx(pdest, psrc, LOCALE_INVARIANT, 0, type);
}

STDMETHODIMP CDataTypeObject::StringToValue(IUserObject* pobj, IUserProperty* pprop, BSTR text, VARIANT* pVal) noexcept
{
    // The text stays the caller's: `source` only points at it and is never cleared.
    VARIANT source;
    V_VT(&source) = VT_BSTR;
    V_BSTR(&source) = text;
    return CoerceValue(pobj, pprop, &source, pVal);
}

STDMETHODIMP CDataTypeObject::ValueToString(IUserObject*, IUserProperty* pprop, VARIANT* pVal, BSTR* pbstr) noexcept
{
    if (!pVal || !pbstr)
        return E_INVALIDARG;
    *pbstr = nullptr;
    // Both kinds are stored as VT_I4, so the general conversion below would write digits instead
    // of entry names.
    if (kind_ == kClassEnum || kind_ == kClassFlags)
        return EnumValueToText(pprop, pVal, pbstr, kind_ == kClassFlags);
    if (kind_ == kClassObjectRef) {
        // An object of a tree is written as its path; anything else has no text.
        ComPtr<IUserObject> object;
        if ((V_VT(pVal) != VT_DISPATCH && V_VT(pVal) != VT_UNKNOWN) || !V_UNKNOWN(pVal) ||
            FAILED(V_UNKNOWN(pVal)->QueryInterface(IID_PPV_ARGS(object.put()))))
            return E_FAIL;
        // CoerceValue resolves such a path back to an object when it is given as text.
        return object->GetPath(pbstr);
    }
    VARIANT text;
    VariantInit(&text);
    if (HRESULT hr = VariantChangeTypeEx(&text, pVal, LOCALE_INVARIANT, 0, VT_BSTR); FAILED(hr))
        return hr;
    *pbstr = V_BSTR(&text);
    return S_OK;
}

STDMETHODIMP CDataTypeObject::LoadValue(IStream*, VARIANT* pVal) noexcept
{
    // Leaves the caller an empty VARIANT to clear, even though nothing is loaded.
    if (pVal)
        VariantInit(pVal);
    return E_NOTIMPL;
}

STDMETHODIMP CDataTypeObject::SaveValue(IStream*, VARIANT*) noexcept
{
    return E_NOTIMPL;
}

} // namespace kinovane
