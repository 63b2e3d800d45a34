#include "ConnectionPoint.h"

#include "com/EnumSnapshot.h"

namespace kinovane {
namespace {

struct ConnectDataTraits {
    static HRESULT Copy(const CONNECTDATA& from, CONNECTDATA* to) noexcept
    {
        *to = from;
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

} // namespace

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
    *container = container_;
    if (!container_)
        return E_UNEXPECTED;
    container_->AddRef();
    return S_OK;
}

STDMETHODIMP CConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!sink)
            return E_POINTER;
        ComPtr<IUnknown> queried;
        if (FAILED(sink->QueryInterface(iid_, queried.put_void())) || !queried)
            return CONNECT_E_CANNOTCONNECT;
        size_t slot = 0;
        while (slot < slots_.size() && slots_[slot])
            ++slot;
        if (slot == slots_.size())
            slots_.emplace_back();
        slots_[slot] = std::move(queried);
        *cookie = static_cast<DWORD>(slot + 1);
        return S_OK;
    });
}

STDMETHODIMP CConnectionPoint::Unadvise(DWORD cookie) noexcept
{
    if (cookie == 0 || cookie > slots_.size() || !slots_[cookie - 1])
        return CONNECT_E_NOCONNECTION;
    // Released after the slot is free, so the sink's destructor sees a consistent point.
    ComPtr<IUnknown> released = std::move(slots_[cookie - 1]);
    slots_[cookie - 1] = nullptr;
    return S_OK;
}

STDMETHODIMP CConnectionPoint::EnumConnections(IEnumConnections** connections) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!connections)
            return E_POINTER;
        *connections = nullptr;
        std::vector<CONNECTDATA> data;
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i])
                data.push_back({slots_[i].Get(), static_cast<DWORD>(i + 1)});
        return CEnumSnapshot<IEnumConnections, CONNECTDATA, ConnectDataTraits>::Create(data.data(), data.size(),
                                                                                       nullptr, connections);
    });
}

bool CConnectionPoint::HasSinks() const noexcept
{
    for (const ComPtr<IUnknown>& slot : slots_)
        if (slot)
            return true;
    return false;
}

CConnectionPoints::~CConnectionPoints()
{
    for (CConnectionPoint* point : points_) {
        point->DetachContainer();
        point->Release();
    }
}

CConnectionPoint* CConnectionPoints::Add(IConnectionPointContainer* container, REFIID iid) noexcept
{
    auto* point = new (std::nothrow) CConnectionPoint(container, iid);
    if (!point)
        return nullptr;
    try {
        points_.push_back(point);
    } catch (...) {
        point->Release();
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
            candidate->AddRef();
            *point = candidate;
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

bool RequestEdit(CConnectionPoint* point, DISPID id)
{
    bool allowed = true;
    FireEach<IPropertyNotifySink>(point, [&](IPropertyNotifySink* sink) {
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
