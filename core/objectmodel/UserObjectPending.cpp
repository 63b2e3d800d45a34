// Operations of the object base whose machinery (values, paths, merging,
// streams and schema methods) is not built yet: they answer E_NOTIMPL and
// clear what they would hand out.
#include "UserObject.h"

namespace kinovane {

STDMETHODIMP CUserObject::GetPath(BSTR*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetRelativePath(IUserObject*, BSTR*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueByName(LPCWSTR, VARIANT*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValue(IUserProperty*, VARIANT*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::SetValueByName(LPCWSTR, VARIANT*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::SetValue(IUserProperty*, VARIANT*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueBYTEByName(LPCWSTR, BYTE*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueBYTE(IUserProperty*, BYTE*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueShortByName(LPCWSTR, SHORT*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueShort(IUserProperty*, SHORT*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueWORDByName(LPCWSTR, WORD*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueWORD(IUserProperty*, WORD*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueLongByName(LPCWSTR, LONG*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueLong(IUserProperty*, LONG*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueDWORDByName(LPCWSTR, DWORD*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueDWORD(IUserProperty*, DWORD*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueIntByName(LPCWSTR, INT*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueInt(IUserProperty*, INT*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueUINTByName(LPCWSTR, UINT*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueUINT(IUserProperty*, UINT*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueFloatByName(LPCWSTR, FLOAT*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueFloat(IUserProperty*, FLOAT*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueDoubleByName(LPCWSTR, DOUBLE*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueDouble(IUserProperty*, DOUBLE*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueStringByName(LPCWSTR, BSTR*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueString(IUserProperty*, BSTR*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueBoolByName(LPCWSTR, BOOL*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueBool(IUserProperty*, BOOL*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueObjectRefByName(LPCWSTR, IUserObject** pVal) noexcept
{
    if (pVal)
        *pVal = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetValueObjectRef(IUserProperty*, IUserObject** pVal) noexcept
{
    if (pVal)
        *pVal = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetObjectByPath(LPCWSTR, IUserObject** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetMethodByName(LPCWSTR, IUserMethod** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::GetEventByName(LPCWSTR, IUserObject** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::MergeChildren(IUserObject*, IMappingTable** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::CopyAttributesFromStream(IStream*, DWORD) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::CopyAttributes(IUserObject*, DWORD) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::CreateChildFromStream(LPCWSTR, IStream*, IUserObject*, IUserObject** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::CopyChild(LPCWSTR, IUserObject*, IUserObject*, DWORD, IUserObject** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::CopyToStream(IStream*, DWORD) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::InvokeMethod(LPCWSTR, VARIANT*, LONG, VARIANT*, LONG) noexcept
{
    return E_NOTIMPL;
}

} // namespace kinovane
