/*
 * Lets clients subscribe to an object's outgoing interfaces and delivers property notifications to
 * them. A container adds its points, a client finds one by interface and advises a sink, and the
 * sink table supplies the cookie that Unadvise takes back. RequestEdit and NotifyChanged call the
 * sinks from a snapshot.
 */
#include "ConnectionPoint.h"

#include "com/HeldReference.h"
#include "com/EnumSnapshot.h"

namespace kinovane {

STDMETHODIMP CConnectionPoint::GetConnectionInterface(IID* iid) noexcept
{
    if (!iid)
        return E_POINTER;
    *iid = iid_;
    return S_OK;
}

STDMETHODIMP CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) noexcept
{
    if (!container)
        return E_POINTER;
    *container = NewReference(container_);
    // A client may still hold the point after DetachContainer has cleared the pointer; the call
    // then fails.
    if (!container_)
        return E_UNEXPECTED;
    return S_OK;
}

STDMETHODIMP CConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) noexcept
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    ComPtr<IUnknown> queried;
    // The pointer kept is the sink's own for iid_, which Sinks relies on when it hands the entries
    // out as that interface.
    if (FAILED(sink->QueryInterface(iid_, queried.put_void())) || !queried)
        return CONNECT_E_CANNOTCONNECT;
    return sinks_.Add(queried.Get(), cookie);
}

STDMETHODIMP CConnectionPoint::Unadvise(DWORD cookie) noexcept
{
    // Released after the slot is free, so the sink's destructor sees a consistent point.
    ComPtr<IUnknown> released = sinks_.Remove(cookie);
    return released ? S_OK : CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CConnectionPoint::EnumConnections(IEnumConnections** connections) noexcept
{
    return sinks_.Enum(nullptr, connections);
}

CConnectionPoints::~CConnectionPoints()
{
    for (CConnectionPoint* point : points_) {
        // The point may outlive this list through a client's reference, so its plain container
        // pointer is cleared before the list lets go.
        point->DetachContainer();
        ReleaseReference(point);
    }
}

CConnectionPoint* CConnectionPoints::Add(IConnectionPointContainer* container, REFIID iid) noexcept
{
    auto* point = new (std::nothrow) CConnectionPoint(container, iid);
    if (!point)
        return nullptr;
    try {
        // Growing the vector may throw; the point is then in no list, and its first reference must
        // be dropped here.
        points_.push_back(point);
    } catch (...) {
        ReleaseReference(point);
        return nullptr;
    }
    return point;
}

HRESULT CConnectionPoints::Enum(IEnumConnectionPoints** points) noexcept
{
    if (!points)
        return E_POINTER;
    *points = nullptr;
    return ComBoundary([&] {
        std::vector<IConnectionPoint*> list(points_.begin(), points_.end());
        return CEnumSnapshot<IEnumConnectionPoints, IConnectionPoint*>::Create(list.data(), list.size(), nullptr,
                                                                               points);
    });
}

HRESULT CConnectionPoints::Find(REFIID iid, IConnectionPoint** point) noexcept
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    for (CConnectionPoint* candidate : points_) {
        if (candidate->Iid() == iid) {
            *point = NewReference(candidate);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

bool RequestEdit(CConnectionPoint* point, DISPID id)
{
    bool allowed = true;
    FireEach<IPropertyNotifySink>(point, [&](IPropertyNotifySink* sink) {
        // After the first S_FALSE the remaining sinks are passed over without being asked; with no
        // point or no sinks the answer stays true.
        if (allowed && sink->OnRequestEdit(id) == S_FALSE)
            allowed = false;
    });
    return allowed;
}

void NotifyChanged(CConnectionPoint* point, DISPID id)
{
    FireEach<IPropertyNotifySink>(point, [&](IPropertyNotifySink* sink) { sink->OnChanged(id); });
}

} // namespace kinovane
