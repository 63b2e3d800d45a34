// Operations of classes whose machinery (type information, instance queries
// over the whole tree, properties and methods) is not built yet.
#include "UserClass.h"

namespace kinovane {

// A null pctinfo is accepted and skipped. A caller that ignores the HRESULT still reads a count of
// zero, which in IDispatch terms means that no type information is offered.
STDMETHODIMP CUserClass::GetTypeInfoCount(UINT* pctinfo) noexcept
{
    if (pctinfo)
        *pctinfo = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CUserClass::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) noexcept
{
    // Cleared before failing, so that a caller that releases whatever it got back does not release
    // an uninitialised pointer.
    if (ppTInfo)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserClass::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept { return E_NOTIMPL; }

// Neither the result, the exception record nor the argument index is written, so a caller has to
// test the HRESULT before it reads them.
STDMETHODIMP CUserClass::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept
{
    return E_NOTIMPL;
}

// The commas of a signature survive because they stand inside its own parentheses.
// KINOVANE_PENDING(GetPropertyCount(LONG*)) becomes STDMETHODIMP
// CUserClass::GetPropertyCount(LONG*) noexcept { return E_NOTIMPL; }.
#define KINOVANE_PENDING(Signature) \
    STDMETHODIMP CUserClass::Signature noexcept { return E_NOTIMPL; }
// Unlike GetTypeInfo, these leave their out parameters as the caller set them: the counts,
// enumerators and objects mean nothing after the call.
KINOVANE_PENDING(ClassGetObjectCount(LONG*))
KINOVANE_PENDING(ClassGetObjectCountByClass(IUserClass*, LONG*))
KINOVANE_PENDING(ClassGetObjectCountByDerivedClass(IUserClass*, LONG*))
KINOVANE_PENDING(ClassGetObjectCountByClassID(DWORD, LONG*))
KINOVANE_PENDING(ClassGetObjectCountByDerivedClassID(DWORD, LONG*))
KINOVANE_PENDING(ClassGetObjects(IEnumUserObjects**, LONG*, DWORD))
KINOVANE_PENDING(ClassGetObjectsByClass(IUserClass*, IEnumUserObjects**, LONG*, DWORD))
KINOVANE_PENDING(ClassGetObjectsByDerivedClass(IUserClass*, IEnumUserObjects**, LONG*, DWORD))
KINOVANE_PENDING(ClassGetObjectsByClassID(DWORD, IEnumUserObjects**, LONG*, DWORD))
KINOVANE_PENDING(ClassGetObjectsByDerivedClassID(DWORD, IEnumUserObjects**, LONG*, DWORD))
KINOVANE_PENDING(ClassGetObjectByName(LPCWSTR, IUserObject**))
KINOVANE_PENDING(ClassGetNamedObjectByClass(LPCWSTR, IUserClass*, IUserObject**))
KINOVANE_PENDING(ClassGetNamedObjectByDerivedClass(LPCWSTR, IUserClass*, IUserObject**))
KINOVANE_PENDING(ClassGetNamedObjectByClassID(LPCWSTR, DWORD, IUserObject**))
KINOVANE_PENDING(ClassGetNamedObjectByDerivedID(LPCWSTR, DWORD, IUserObject**))
KINOVANE_PENDING(GetPropertyCount(LONG*))
KINOVANE_PENDING(GetPropertyTotal(LONG*))
KINOVANE_PENDING(GetProperties(IEnumUserObjects**, LONG*))
KINOVANE_PENDING(GetPropertiesAll(IEnumUserObjects**, LONG*))
KINOVANE_PENDING(ClassGetPropertyByName(LPCWSTR, IUserProperty**))
KINOVANE_PENDING(ClassGetMethodByName(LPCWSTR, IUserMethod**))
#undef KINOVANE_PENDING

} // namespace kinovane
