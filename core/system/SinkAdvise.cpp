#include "SinkAdvise.h"

CSinkAdvise::CSinkAdvise(IUnknown* source, IUnknown* sink, REFIID iid) noexcept
    : m_iid(iid), m_source(source), m_sink(sink)
{
    if (!m_sink)
        return;
    ComPtr<IConnectionPoint> point = FindConnectionPoint();
    DWORD cookie = 0;
    if (point && SUCCEEDED(point->Advise(m_sink.Get(), &cookie))) {
        m_cookie = cookie;
        m_point = point;
    }
}

CSinkAdvise::~CSinkAdvise()
{
    // Through the point advised on: the source may no longer hand it out
    // (an object out of its tree), yet the point still holds the sink.
    if (m_cookie != 0 && m_point)
        m_point->Unadvise(m_cookie);
    m_cookie = 0;
}

ComPtr<IConnectionPoint> CSinkAdvise::FindConnectionPoint() const noexcept
{
    ComPtr<IConnectionPoint> point;
    if (!m_source)
        return point;
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(m_source->QueryInterface(IID_IConnectionPointContainer, container.put_void())) || !container)
        return point;
    if (FAILED(container->FindConnectionPoint(m_iid, point.put())))
        point.Reset();
    return point;
}
