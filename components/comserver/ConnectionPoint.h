// Connection points of the library's objects: one point per outgoing
// interface, sinks held with a reference, the container by a plain pointer
// (the container outlives its points' use, and no cycle keeps it alive).
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/SinkTable.h"

#include <ocidl.h>
#include <new>
#include <vector>

namespace kinovane {

class CConnectionPoint final : public CComObject<IConnectionPoint> {
public:
    CConnectionPoint(IConnectionPointContainer* container, REFIID iid) noexcept : container_(container), iid_(iid) {}

    STDMETHODIMP GetConnectionInterface(IID* iid) noexcept override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) noexcept override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) noexcept override;
    STDMETHODIMP Unadvise(DWORD cookie) noexcept override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) noexcept override;

    REFIID Iid() const noexcept { return iid_; }
    // The advised sinks now, each holding a reference, so that a sink may
    // unadvise while it is being called.
    template <class Sink>
    std::vector<ComPtr<Sink>> Sinks() const
    {
        std::vector<ComPtr<Sink>> sinks;
        if (FAILED(sinks_.Snapshot(sinks)))
            throw std::bad_alloc();
        return sinks;
    }
    bool HasSinks() const noexcept { return !sinks_.Empty(); }
    void DetachContainer() noexcept { container_ = nullptr; }

private:
    ~CConnectionPoint() override = default;

    IConnectionPointContainer* container_;
    IID iid_;
    CSinkTable sinks_; // the sinks' pointers of iid_
};

// The points of one container, each made when the container is.
class CConnectionPoints {
public:
    CConnectionPoints() noexcept = default;
    ~CConnectionPoints();
    CConnectionPoints(const CConnectionPoints&) = delete;
    CConnectionPoints& operator=(const CConnectionPoints&) = delete;

    // Returns the new point (owned here), or null when memory runs out.
    CConnectionPoint* Add(IConnectionPointContainer* container, REFIID iid) noexcept;
    HRESULT Enum(IEnumConnectionPoints** points) noexcept;
    HRESULT Find(REFIID iid, IConnectionPoint** point) noexcept;

private:
    std::vector<CConnectionPoint*> points_; // one reference each
};

// Calls every sink of a point; results are ignored.
template <class Sink, class Call>
void FireEach(CConnectionPoint* point, Call call)
{
    if (!point)
        return;
    for (const ComPtr<Sink>& sink : point->Sinks<Sink>())
        call(sink.Get());
}

// Asks every IPropertyNotifySink whether a property may change: false when
// one refuses with S_FALSE.
bool RequestEdit(CConnectionPoint* point, DISPID id);
void NotifyChanged(CConnectionPoint* point, DISPID id);

} // namespace kinovane
