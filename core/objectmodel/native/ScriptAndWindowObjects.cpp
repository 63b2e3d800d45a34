#include "native/ScriptAndWindowObjects.h"

#include "tree/Locks.h"
#include "tree/Naming.h"

namespace kinovane {

HRESULT CUIScriptObject::OnCustomEventDefault(CUserObject*, const wchar_t* name, VARIANT*, LONG) noexcept
{
    if (name && NamesEqual(name, L"activate"))
        InvokeMethod(L"run", nullptr, 0, nullptr, 0);
    return S_OK;
}

STDMETHODIMP CWindowObject::GetValue(DWORD* pValue) noexcept
{
    if (!pValue)
        return E_POINTER;
    CTreeLockGuard lock;
    *pValue = value_;
    return S_OK;
}

STDMETHODIMP CWindowObject::StoreValue(DWORD value) noexcept
{
    CTreeLockGuard lock;
    if (value_ != 0)
        return E_FAIL;
    value_ = value;
    return S_OK;
}

CUserObject* NewUIScriptObject()
{
    return new (std::nothrow) CUIScriptObject();
}

CUserObject* NewWindowObject()
{
    return new (std::nothrow) CWindowObject();
}

} // namespace kinovane
