/*
 * Connects a control to its container in one pass: it checks both records, clears the answer, sets
 * the client site and then attaches the view, event and property sinks. Once the records are
 * accepted, only a failing SetClientSite ends the call with an error.
 */
#include "QuickActivation.h"

#include <cstddef>

namespace kinovane {

HRESULT QuickActivateControl(const QACONTAINER* container, QACONTROL* control, IOleObject* object, IViewObject* view,
                             IConnectionPoint* events, IConnectionPoint* propertyNotify, DWORD viewStatus) noexcept
{
    if (!container || !control || !object)
        return E_POINTER;
    // Older containers pass a shorter record; the sinks are what is read.
    if (container->cbSize < offsetof(QACONTAINER, dwAmbientFlags) || control->cbSize < sizeof(QACONTROL))
        return E_INVALIDARG;
    // Cleared before the first call that can fail, so an early return leaves no stale cookies in
    // the answer.
    control->dwMiscStatus = 0;
    control->dwViewStatus = viewStatus;
    control->dwEventCookie = 0;
    control->dwPropNotifyCookie = 0;
    control->dwPointerActivationPolicy = 0;
    if (HRESULT hr = object->SetClientSite(container->pClientSite); FAILED(hr))
        return hr;
    if (view && container->pAdviseSink)
        view->SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
    object->GetMiscStatus(DVASPECT_CONTENT, &control->dwMiscStatus);
    // A refused connection does not fail the activation; the container sees it as a zero cookie.
    if (events && container->pUnkEventSink && FAILED(events->Advise(container->pUnkEventSink, &control->dwEventCookie)))
        control->dwEventCookie = 0;
    if (propertyNotify && container->pPropertyNotifySink &&
        FAILED(propertyNotify->Advise(container->pPropertyNotifySink, &control->dwPropNotifyCookie)))
        control->dwPropNotifyCookie = 0;
    return S_OK;
}

} // namespace kinovane
