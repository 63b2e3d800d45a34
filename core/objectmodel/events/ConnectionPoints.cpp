/*
 * Delivers property-change notices of tree objects to the sinks advised on them. An object gets
 * its connection point on first request, kept in the root's table, where a notice looks it up by
 * owner; removing the last sink drops it again. The tree lock guards the table and the sink lists,
 * while the sinks are called after it is released, from a copy that holds references. A notice
 * given by name is first turned into the property's ID and then takes the same path as one given
 * by ID.
 */
#include "events/ConnectionPoints.h"

#include "com/HeldReference.h"
#include "com/EnumSnapshot.h"
#include "events/EventDispatch.h"
#include "events/EventRecorder.h"
#include "tree/Locks.h"
#include "classes/UserClassRoot.h"

#include <algorithm>

namespace kinovane {

namespace {

using CEnumConnectionPointsSnapshot = CEnumSnapshot<IEnumConnectionPoints, IConnectionPoint*>;

} // namespace

// ---- The connection point of one object ----

CObjectConnectionPoint::CObjectConnectionPoint(CUserClassRoot* root, CUserObject* owner) noexcept
    : root_(root), owner_(owner)
{
}

// Defined here because the header only declares CUserObject, and releasing owner_ needs the full
// class.
CObjectConnectionPoint::~CObjectConnectionPoint() = default;

STDMETHODIMP CObjectConnectionPoint::GetConnectionInterface(IID* pIID) noexcept
{
    if (!pIID)
        return E_POINTER;
    *pIID = IID_IPropertyNotifySink;
    return S_OK;
}

STDMETHODIMP CObjectConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) noexcept
{
    if (!ppCPC)
        return E_POINTER;
    *ppCPC = nullptr;
    return owner_->QueryInterface(IID_PPV_ARGS(ppCPC));
}

STDMETHODIMP CObjectConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) noexcept
{
    if (!pUnkSink || !pdwCookie)
        return E_POINTER;
    *pdwCookie = 0;
    // Queried before the lock is taken, so the sink's own code does not run under it; the cookie
    // stays 0 if the sink lacks the interface.
    ComPtr<IPropertyNotifySink> sink;
    if (HRESULT hr = pUnkSink->QueryInterface(IID_PPV_ARGS(sink.put())); FAILED(hr))
        return hr;
    CTreeLockGuard lock;
    return sinks_.Add(sink.Get(), pdwCookie);
}

STDMETHODIMP CObjectConnectionPoint::Unadvise(DWORD dwCookie) noexcept
{
    ComPtr<IUnknown> released; // let go of after the lock
    // Removing the point from the table may drop its last other reference. This one, declared
    // before the guard, keeps the point alive until the lock is released.
    ComPtr<IConnectionPoint> self(this);
    CTreeLockGuard lock;
    released = sinks_.Remove(dwCookie);
    // A point lives while it has sinks.
    if (sinks_.Empty() && root_)
        root_->ConnectionPoints().Remove(this);
    return released ? S_OK : CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CObjectConnectionPoint::EnumConnections(IEnumConnections** ppEnum) noexcept
{
    CTreeLockGuard lock;
    return sinks_.Enum(static_cast<IConnectionPoint*>(this), ppEnum);
}

// ---- The root's table ----

CConnectionPointTable::~CConnectionPointTable()
{
    DisconnectAll();
}

CObjectConnectionPoint* CConnectionPointTable::Find(const CUserObject* owner) const noexcept
{
    for (CObjectConnectionPoint* point : points_)
        if (point->Owner() == owner)
            return point;
    return nullptr;
}

HRESULT CConnectionPointTable::Add(CObjectConnectionPoint* point) noexcept
{
    // push_back can throw inside a noexcept method, hence the boundary. The table's reference is
    // taken only after the push, so a failed push leaves the count as it was.
    return ComBoundary([&] {
        points_.push_back(point);
        NewReference(point);
        return S_OK;
    });
}

void CConnectionPointTable::Remove(CObjectConnectionPoint* point) noexcept
{
    auto at = std::find(points_.begin(), points_.end(), point);
    if (at == points_.end())
        return;
    points_.erase(at);
    ReleaseReference(point);
}

void CConnectionPointTable::DisconnectAll() noexcept
{
    // The table is emptied before any reference goes, so code run by a release finds no
    // half-released entries. Disconnect comes first for each point, as the release may destroy it.
    std::vector<CObjectConnectionPoint*> points;
    points.swap(points_);
    for (CObjectConnectionPoint* point : points) {
        point->Disconnect();
        ReleaseReference(point);
    }
}

// ---- The container face of every object ----

STDMETHODIMP CUserObject::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) noexcept
{
    if (!ppCP)
        return E_POINTER;
    *ppCP = nullptr;
    if (riid != IID_IPropertyNotifySink)
        return E_FAIL;
    CTreeLockGuard lock;
    if (!root_)
        return E_FAIL;
    CObjectConnectionPoint* point = root_->ConnectionPoints().Find(this);
    if (!point) {
        auto* made = new (std::nothrow) CObjectConnectionPoint(root_, this);
        if (!made)
            return E_OUTOFMEMORY;
        // Takes over the reference the new point starts with: if Add fails the point is let go
        // here, otherwise the table's reference keeps it alive past this block.
        ComPtr<IConnectionPoint> hold;
        hold.Attach(made);
        if (HRESULT hr = root_->ConnectionPoints().Add(made); FAILED(hr))
            return hr;
        point = made;
    }
    NewReference(point);
    *ppCP = point;
    return S_OK;
}

STDMETHODIMP CUserObject::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) noexcept
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    CTreeLockGuard lock;
    if (!root_)
        return E_FAIL;
    return ComBoundary([&] {
        const auto& points = root_->ConnectionPoints().Points();
        std::vector<IConnectionPoint*> items(points.begin(), points.end());
        return CEnumConnectionPointsSnapshot::Create(items.data(), items.size(), Identity(), ppEnum);
    });
}

// ---- Telling the sinks ----

HRESULT CUserClassRoot::NotifyPropertyChangedOf(CUserObject* object, DISPID propID) noexcept
{
    // Sinks are collected with references under the lock and called after it, so one that
    // unadvises during delivery stays valid until the loop ends. An object without a point has no
    // sinks and still gives S_OK.
    std::vector<ComPtr<IPropertyNotifySink>> sinks;
    {
        CTreeLockGuard lock;
        if (auto queued = BlockedOrQueued<CPropertyNotifyEntry>(object, propID))
            return *queued;
        // The object must still be the one its ID finds in this root.
        if (!object || LookupID(object->ID()) != object)
            return E_FAIL;
        if (CObjectConnectionPoint* point = connectionPoints_.Find(object))
            if (HRESULT hr = point->SnapshotSinks(sinks); FAILED(hr))
                return hr;
    }
    for (const ComPtr<IPropertyNotifySink>& sink : sinks)
        sink->OnChanged(propID);
    return S_OK;
}

namespace {

// E_FAIL while events are blocked, E_INVALIDARG for an object not of this tree.
HRESULT ResolveForNotify(CUserClassRoot& root, IUserObject* pobj, ComPtr<CUserObject>& out) noexcept
{
    CTreeLockGuard lock;
    if (root.EventsBlocked())
        return E_FAIL;
    out = ComPtr<CUserObject>(root.Resolve(pobj));
    return out ? S_OK : E_INVALIDARG;
}

} // namespace

STDMETHODIMP CUserClassRoot::NotifyPropertyChanged(IUserObject* pobj, DISPID propID) noexcept
{
    ComPtr<CUserObject> object;
    if (HRESULT hr = ResolveForNotify(*this, pobj, object); FAILED(hr))
        return hr;
    return NotifyPropertyChangedOf(object.Get(), propID);
}

STDMETHODIMP CUserClassRoot::NotifyPropertyChangedByName(IUserObject* pobj, LPCWSTR name) noexcept
{
    ComPtr<CUserObject> object;
    if (HRESULT hr = ResolveForNotify(*this, pobj, object); FAILED(hr))
        return hr;
    ComPtr<CUserObject> property = PropertyByName(object.Get(), name);
    // The property is itself a tree object, and its ID serves as the DISPID.
    return property ? NotifyPropertyChangedOf(object.Get(), DISPID(property->ID())) : E_FAIL;
}

void CUserClassRoot::NotifyPropertiesChangedByName(CUserObject* object, std::span<const wchar_t* const> names) noexcept
{
    {
        CTreeLockGuard lock;
        // Blocked, or nothing advised on the object and nothing recording
        // the notices for later: no sink hears any of them.
        if (EventsBlocked() || !object)
            return;
        if (!ActiveRecorder() && !connectionPoints_.Find(object))
            return;
    }
    // Each name is resolved and checked for blocking anew, and the results are dropped, so an
    // unknown name does not stop the rest.
    for (const wchar_t* name : names)
        NotifyPropertyChangedByName(object->AsUserObject(), name);
}

} // namespace kinovane
