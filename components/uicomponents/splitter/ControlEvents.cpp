/*
 * Forwards the events a hosted control fires to the site of the pane that holds it.
 * ConnectEventSinks walks the control's connection points and advises one sink for each dispatch
 * event interface its type library describes. Invoke then passes each event on with its pane and
 * control. The sink and its advise keep each other alive, so the list must go through
 * DisconnectEventSinks to break that cycle.
 */
#include "ControlEvents.h"
#include "com/HeldReference.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "Pane.h"
#include "SinkAdvise.h"

#include <ocidl.h>

#include <memory>

namespace kinovane {

class CControlEventSink final : public CComObject<IDispatch> {
public:
    CControlEventSink(CPane* pane, IDispatch* control, const IID& iid) noexcept
        : pane_(pane), control_(control), iid_(iid)
    {
    }

    // Advises this sink on the control's point of iid_; the advise holds the
    // sink until Disconnect.
    HRESULT Connect() noexcept
    {
        advise_.reset(new (std::nothrow) CSinkAdvise(control_.Get(), static_cast<IDispatch*>(this), iid_));
        return advise_ && advise_->IsAdvised() ? S_OK : E_FAIL;
    }
    void Disconnect() noexcept
    {
        // The caller needs its own reference here: dropping the advise may release the connection
        // point's, and pane_ is still written afterwards.
        advise_.reset();
        pane_ = nullptr;
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT*) noexcept override
    {
        if (result)
            VariantInit(result);
        // After Disconnect pane_ is null, so a late event is swallowed and still answers S_OK.
        if (pane_ && pane_->Site())
            pane_->Site()->FireControlEvent(pane_, control_.Get(), id, params);
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) noexcept override
    {
        // Connection points usually query a sink for their own event interface, so iid_ is
        // answered with the IDispatch pointer.
        if (iid == iid_)
            return static_cast<IDispatch*>(this);
        return CComObject::FindInterface(iid);
    }

private:
    // Not a reference; Disconnect must run before the pane goes away.
    CPane* pane_;
    ComPtr<IDispatch> control_;
    IID iid_;
    std::unique_ptr<CSinkAdvise> advise_;
};

// A control with two dispatch event interfaces and one custom interface yields two sinks. One
// without type information yields an empty list.
std::vector<CControlEventSink*> ConnectEventSinks(CPane* pane, IDispatch* control) noexcept
{
    std::vector<CControlEventSink*> sinks;
    ComPtr<ITypeInfo> info;
    ComPtr<ITypeLib> library;
    UINT index = 0;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IEnumConnectionPoints> points;
    if (!control || FAILED(control->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) || !info ||
        FAILED(info->GetContainingTypeLib(library.put(), &index)) ||
        FAILED(control->QueryInterface(IID_IConnectionPointContainer, container.put_void())) ||
        FAILED(container->EnumConnectionPoints(points.put())) || !points)
        return sinks;
    for (;;) {
        ComPtr<IConnectionPoint> point;
        ULONG fetched = 0;
        if (points->Next(1, point.put(), &fetched) != S_OK || fetched != 1)
            break;
        IID iid{};
        ComPtr<ITypeInfo> eventInfo;
        TYPEATTR* attributes = nullptr;
        if (FAILED(point->GetConnectionInterface(&iid)) || FAILED(library->GetTypeInfoOfGuid(iid, eventInfo.put())) ||
            FAILED(eventInfo->GetTypeAttr(&attributes)))
            continue;
        const bool dispatch = attributes->typekind == TKIND_DISPATCH;
        eventInfo->ReleaseTypeAttr(attributes);
        // The sink implements only IDispatch, so it could not receive calls through a custom
        // vtable.
        if (!dispatch)
            continue;
        auto* sink = new (std::nothrow) CControlEventSink(pane, control, iid);
        if (!sink)
            continue;
        try {
            if (SUCCEEDED(sink->Connect())) {
                sinks.push_back(sink);
                continue;
            }
        } catch (...) {
            // If push_back throws, the sink is already advised; releasing it without disconnecting
            // would leave the cycle alive.
            sink->Disconnect();
        }
        ReleaseReference(sink);
    }
    return sinks;
}

void DisconnectEventSinks(std::vector<CControlEventSink*>& sinks) noexcept
{
    std::vector<CControlEventSink*> taken;
    // Emptying the caller's list first means a nested call during Disconnect finds nothing to
    // release twice.
    taken.swap(sinks);
    for (CControlEventSink* sink : taken) {
        sink->Disconnect();
        ReleaseReference(sink);
    }
}

} // namespace kinovane
