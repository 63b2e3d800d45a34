/*
 * Keeps the event sinks advised for one interface and connects property-change sinks to other
 * objects. Advise reuses the first empty slot or appends one, and Unadvise empties a slot without
 * shortening the list, so the cookies of the other sinks stay valid. The two free functions are a
 * pair: the cookie from ConnectPropertySink goes back to DisconnectPropertySink with the same
 * source.
 */
#include "SinkConnectionPoint.h"
#include "com/EnumSnapshot.h"

#include <olectl.h>

namespace kinovane {

template <>
struct SnapshotItemTraits<CONNECTDATA> {
    static HRESULT Copy(const CONNECTDATA& from, CONNECTDATA* to) noexcept
    {
        *to = from;
        // The plain assignment copies the pointer alone, so each copy needs its own reference,
        // which Free gives back.
        if (to->pUnk)
            to->pUnk->AddRef();
        return S_OK;
    }
    static void Free(CONNECTDATA& item) noexcept
    {
        if (item.pUnk)
            item.pUnk->Release();
        item.pUnk = nullptr;
    }
};

STDMETHODIMP CSinkConnectionPoint::GetConnectionInterface(IID* iid) noexcept
{
    if (!iid)
        return E_POINTER;
    *iid = iid_;
    return S_OK;
}

STDMETHODIMP CSinkConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) noexcept
{
    if (!container)
        return E_POINTER;
    *container = container_;
    if (!container_)
        return E_UNEXPECTED;
    container_->AddRef();
    return S_OK;
}

STDMETHODIMP CSinkConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) noexcept
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    ComPtr<IUnknown> typed;
    if (FAILED(sink->QueryInterface(iid_, typed.put_void())) || !typed)
        return CONNECT_E_CANNOTCONNECT;
    return ComBoundary([&] {
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i]) {
                slots_[i] = std::move(typed);
                *cookie = static_cast<DWORD>(i + 1);
                return S_OK;
            }
        }
        // The cookie is written after push_back, so an exception there leaves it at 0.
        slots_.push_back(std::move(typed));
        *cookie = static_cast<DWORD>(slots_.size());
        return S_OK;
    });
}

STDMETHODIMP CSinkConnectionPoint::Unadvise(DWORD cookie) noexcept
{
    if (cookie == 0 || cookie > slots_.size() || !slots_[cookie - 1])
        return CONNECT_E_NOCONNECTION;
    // With three sinks, Unadvise(2) leaves the third at cookie 3, and the next Advise hands out 2
    // again.
    slots_[cookie - 1] = nullptr;
    return S_OK;
}

STDMETHODIMP CSinkConnectionPoint::EnumConnections(IEnumConnections** connections) noexcept
{
    if (!connections)
        return E_POINTER;
    *connections = nullptr;
    return ComBoundary([&] {
        std::vector<CONNECTDATA> data;
        for (size_t i = 0; i < slots_.size(); ++i) {
            // These records borrow the pointers held by slots_; a reference is added when Copy
            // above duplicates a record.
            if (slots_[i])
                data.push_back(CONNECTDATA{slots_[i].Get(), static_cast<DWORD>(i + 1)});
        }
        return CEnumSnapshot<IEnumConnections, CONNECTDATA>::Create(data.data(), data.size(), this, connections);
    });
}

DWORD ConnectPropertySink(IUnknown* source, IUnknown* sink) noexcept
{
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    // The tests run left to right, so container is used only once its query succeeded. A failure
    // at any step leaves the cookie at 0, which DisconnectPropertySink takes as nothing to undo.
    if (source && sink && SUCCEEDED(source->QueryInterface(IID_IConnectionPointContainer, container.put_void())) &&
        SUCCEEDED(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put())))
        point->Advise(sink, &cookie);
    return cookie;
}

void DisconnectPropertySink(IUnknown* source, DWORD cookie) noexcept
{
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (source && cookie && SUCCEEDED(source->QueryInterface(IID_IConnectionPointContainer, container.put_void())) &&
        SUCCEEDED(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put())))
        point->Unadvise(cookie);
}

} // namespace kinovane
