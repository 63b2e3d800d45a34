/*
 * Keeps one window handle that can be set once, under the tree lock, and turns a script object's
 * activation event into a method call.
 */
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

STDMETHODIMP CWindowObject::GetWindow(HWND* phwnd) noexcept
{
    if (!phwnd)
        return E_POINTER;
    CTreeLockGuard lock;
    *phwnd = window_;
    return S_OK;
}

STDMETHODIMP CWindowObject::SetWindow(HWND hwnd) noexcept
{
    CTreeLockGuard lock;
    // A second handle is refused, even an equal one; a stored null leaves the slot open for a
    // later call.
    if (window_)
        return E_FAIL;
    window_ = hwnd;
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
