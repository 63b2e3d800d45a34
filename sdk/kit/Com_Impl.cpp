/*
 * Answers interface queries by walking the object's map, and ties a listener to one host at a
 * time. Connect hands the host the listener's events part and keeps the cookie that Disconnect
 * later gives back.
 */
#include "Com_Impl.h"

HRESULT CComBaseImpl::InternalQueryInterface(REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const INTERFACE_MAP_ENTRY* map = GetInterfaceMap();
    if (!map || !map->piid)
        return E_NOINTERFACE;
    const INTERFACE_MAP_ENTRY* found = nullptr;
    // The first row answers for IUnknown whichever part was asked, so the object has one identity
    // address.
    if (iid == IID_IUnknown)
        found = map;
    for (const INTERFACE_MAP_ENTRY* entry = map; !found && entry->piid; ++entry)
        if (*entry->piid == iid)
            found = entry;
    if (!found)
        return E_NOINTERFACE;
    *out = reinterpret_cast<BYTE*>(this) + found->offset;
    InternalAddRef();
    return S_OK;
}

IUnknown* CComBaseImpl::GetUnknown() noexcept
{
    const INTERFACE_MAP_ENTRY* map = GetInterfaceMap();
    return reinterpret_cast<IUnknown*>(reinterpret_cast<BYTE*>(this) + (map ? map->offset : 0));
}

HRESULT CListenerImpl::onEvent(tagVornEvent*) noexcept
{
    return E_NOTIMPL;
}

HRESULT CListenerImpl::Connect(IEditCharacter* editChar) noexcept
{
    if (!editChar)
        return E_POINTER;
    // Must run before the host pointer is replaced: the old cookie belongs to the old host.
    if (m_cookie)
        Disconnect();
    m_spEditChar = editChar;
    ULONG cookie = 0;
    const HRESULT hr = editChar->Listen(GetSource(), static_cast<IKinovaneEvents*>(this), GetEvents(), GetFilter(),
                                        GetType(), GetSourcePath(), GetFilterPath(), &cookie);
    if (FAILED(hr)) {
        // Not connected: a later Disconnect has no host to ask.
        m_spEditChar = nullptr;
        return hr;
    }
    m_cookie = cookie;
    editChar->GetViewer(&m_spViewer);
    return S_OK;
}

HRESULT CListenerImpl::Disconnect() noexcept
{
    const DWORD cookie = m_cookie;
    // Cleared before the host is called, since the host may drop the last reference and delete
    // this object during that call.
    m_cookie = 0;
    if (!m_spEditChar)
        return S_FALSE;
    return m_spEditChar->StopListening(cookie);
}
