// Operations of the object base whose machinery (values, events, paths,
// merging, undo groups, streams and schema methods) is not built yet: they
// answer E_NOTIMPL and clear what they would hand out.
#include "UserObject.h"

namespace kinovane {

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

STDMETHODIMP CUserObject::BeginUndoGroup(LPCWSTR) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::EndUndoGroup(BOOL) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::AddCopyUndoUnit(DWORD, LPCWSTR) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::PreventUndoUnits(BOOL) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::PreventUpdates(DWORD, BOOL) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::FirePropertyChange(IUserProperty*, VARIANT*, VARIANT*, BOOL) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::FirePropertyChangeByName(LPCWSTR, VARIANT*, VARIANT*, BOOL) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::FireCustomEvent(IUserObject*, VARIANT*, LONG) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::FireCustomEventByName(LPCWSTR, VARIANT*, LONG) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::Refresh(DWORD) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::Listen(IKinovaneEvents*, DWORD, DWORD, eListenerType, IUserObject*, DWORD*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CUserObject::StopListening(DWORD) noexcept
{
    return E_NOTIMPL;
}

} // namespace kinovane
