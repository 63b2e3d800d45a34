#include "SinkAdvise.h"

CSinkAdvise::CSinkAdvise(IUnknown* source, IUnknown* sink, REFIID iid) noexcept
    : iid_(iid), source_(source), sink_(sink)
{
    if (!sink_)
        return;
    ComPtr<IConnectionPoint> point = FindConnectionPoint();
    DWORD cookie = 0;
    if (point && SUCCEEDED(point->Advise(sink_.Get(), &cookie))) {
        cookie_ = cookie;
        point_ = point;
    }
}

CSinkAdvise::~CSinkAdvise()
{
    // Through the point advised on: the source may no longer hand it out
    // (an object out of its tree), yet the point still holds the sink.
    if (cookie_ != 0 && point_)
        point_->Unadvise(cookie_);
    cookie_ = 0;
}

ComPtr<IConnectionPoint> CSinkAdvise::FindConnectionPoint() const noexcept
{
    ComPtr<IConnectionPoint> point;
    if (!source_)
        return point;
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(source_->QueryInterface(IID_IConnectionPointContainer, container.put_void())) || !container)
        return point;
    if (FAILED(container->FindConnectionPoint(iid_, point.put())))
        point.Reset();
    return point;
}
