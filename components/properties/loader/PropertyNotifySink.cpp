/*
 * Connects to one object's IPropertyNotifySink point and forwards its change notices to the owner.
 * Connect fills object_ first, and point_ and cookie_ only once Advise has succeeded, so
 * Disconnect, which Connect also calls, can tell whether there is a connection to end.
 */
#include "PropertyNotifySink.h"

namespace kinovane::properties {

CPropertyNotifySink* CPropertyNotifySink::Create(IPropertyChangeOwner* owner, DISPID filter) noexcept
{
    auto* made = new (std::nothrow) CPropertyNotifySink();
    if (made) {
        made->owner_ = owner;
        made->filter_ = filter;
    }
    return made;
}

void CPropertyNotifySink::Connect(IUnknown* object) noexcept
{
    Disconnect();
    if (!object || FAILED(object->QueryInterface(__uuidof(IDispatch), object_.put_void())))
        return;
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(object->QueryInterface(__uuidof(IConnectionPointContainer), container.put_void())))
        return;
    ComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(__uuidof(IPropertyNotifySink), point.put())) || !point)
        return;
    DWORD cookie = 0;
    if (FAILED(point->Advise(static_cast<IPropertyNotifySink*>(this), &cookie)))
        return;
    point_ = point;
    cookie_ = cookie;
}

void CPropertyNotifySink::Disconnect() noexcept
{
    if (point_ && cookie_) {
        // The point may hold the last outside reference to this sink.
        ComPtr<IPropertyNotifySink> keepAlive(this);
        point_->Unadvise(cookie_);
    }
    point_ = nullptr;
    cookie_ = 0;
    object_ = nullptr;
}

STDMETHODIMP CPropertyNotifySink::OnChanged(DISPID id) noexcept
{
    if (owner_ && (filter_ == -1 || filter_ == id)) {
        // The owner may disconnect or release this sink inside the callback, so the extra
        // reference keeps it alive until the call returns.
        ComPtr<IPropertyNotifySink> keepAlive(this);
        owner_->OnPropertyChanged(this, object_.Get(), id);
    }
    return S_OK;
}

STDMETHODIMP CPropertyNotifySink::OnRequestEdit(DISPID) noexcept
{
    // S_OK lets the edit go ahead; S_FALSE would refuse it.
    return S_OK;
}

} // namespace kinovane::properties
