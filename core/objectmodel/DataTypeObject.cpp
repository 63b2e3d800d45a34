#include "DataTypeObject.h"

#include "../com/ComPtr.h"
#include "BuiltinClassIDs.h"
#include "Locks.h"
#include "UserClassRoot.h"

namespace kinovane {

namespace {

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

// An object of the root named by a text: "class:" and "datatype:" names, or
// a decimal object ID.
HRESULT ResolveReferenceText(CUserClassRoot* root, const wchar_t* text, VARIANT* out) noexcept
{
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = nullptr;
    if (!text || !*text)
        return S_OK;
    if (!root)
        return E_FAIL;
    CUserObject* found = nullptr;
    const std::wstring_view value(text);
    auto startsWith = [&](std::wstring_view prefix) {
        return value.size() >= prefix.size() && NamesEqual(value.substr(0, prefix.size()), prefix);
    };
    if (value[0] >= L'0' && value[0] <= L'9') {
        found = root->LookupID(DWORD(wcstoul(text, nullptr, 10)));
    } else if (startsWith(L"class:")) {
        found = root->ClassByName(value.substr(6));
    } else if (startsWith(L"datatype:")) {
        found = root->DataTypeByName(value.substr(9));
    } else {
        ComPtr<IUserObject> object;
        if (SUCCEEDED(root->GetObjectByPath(text, object.put())))
            found = root->FindObject(object.Get());
    }
    if (!found)
        return E_FAIL;
    return found->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(out)));
}

} // namespace

void* CDataTypeObject::FindInterface(REFIID iid) noexcept
{
    if (iid == __uuidof(IUserDataType) || iid == __uuidof(IDispatch))
        return static_cast<IUserDataType*>(this);
    return CUserObject::FindInterface(iid);
}

STDMETHODIMP CDataTypeObject::CoerceValue(IUserObject*, IUserProperty*, VARIANT* psrc, VARIANT* pdest) noexcept
{
    if (!psrc || !pdest)
        return E_INVALIDARG;
    VariantInit(pdest);
    const VARTYPE type = StorageType(kind_);
    if (type == VT_EMPTY)
        return VariantCopy(pdest, psrc);
    if (type == VT_DISPATCH) {
        switch (V_VT(psrc)) {
        case VT_DISPATCH:
        case VT_UNKNOWN:
            V_VT(pdest) = VT_DISPATCH;
            V_DISPATCH(pdest) = nullptr;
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
    VARIANT source;
    V_VT(&source) = VT_BSTR;
    V_BSTR(&source) = text;
    return CoerceValue(pobj, pprop, &source, pVal);
}

STDMETHODIMP CDataTypeObject::ValueToString(IUserObject*, IUserProperty*, VARIANT* pVal, BSTR* pbstr) noexcept
{
    if (!pVal || !pbstr)
        return E_INVALIDARG;
    *pbstr = nullptr;
    VARIANT text;
    VariantInit(&text);
    if (HRESULT hr = VariantChangeTypeEx(&text, pVal, LOCALE_INVARIANT, 0, VT_BSTR); FAILED(hr))
        return hr;
    *pbstr = V_BSTR(&text);
    return S_OK;
}

STDMETHODIMP CDataTypeObject::LoadValue(IStream*, VARIANT* pVal) noexcept
{
    if (pVal)
        VariantInit(pVal);
    return E_NOTIMPL;
}

STDMETHODIMP CDataTypeObject::SaveValue(IStream*, VARIANT*) noexcept
{
    return E_NOTIMPL;
}

} // namespace kinovane
