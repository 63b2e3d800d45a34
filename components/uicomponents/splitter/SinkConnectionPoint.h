// A connection point of the splitter: the sinks advised for one outgoing
// interface, each held with a reference. Cookies are slot + 1; raising an
// event works on a copy of the list, so that a sink may unadvise meanwhile.
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <ocidl.h>
#include <vector>

namespace kinovane {

class CSinkConnectionPoint final : public CComObject<IConnectionPoint> {
public:
    // container is not counted: it owns the point and outlives its use.
    CSinkConnectionPoint(IConnectionPointContainer* container, const IID& iid) noexcept
        : container_(container), iid_(iid)
    {
    }

    STDMETHODIMP GetConnectionInterface(IID* iid) noexcept override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) noexcept override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) noexcept override;
    STDMETHODIMP Unadvise(DWORD cookie) noexcept override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) noexcept override;

    const IID& Iid() const noexcept { return iid_; }
    // The advised sinks, each with a reference held by the returned list.
    template <class Sink>
    std::vector<ComPtr<Sink>> Sinks() const noexcept
    {
        std::vector<ComPtr<Sink>> sinks;
        try {
            for (const ComPtr<IUnknown>& slot : slots_) {
                if (slot)
                    sinks.push_back(ComPtr<Sink>(static_cast<Sink*>(slot.Get())));
            }
        } catch (...) {
        }
        return sinks;
    }
    void ForgetContainer() noexcept { container_ = nullptr; }

private:
    IConnectionPointContainer* container_;
    IID iid_;
    std::vector<ComPtr<IUnknown>> slots_; // the sink as asked for iid_
};

// Advises sink on source's property-change connection point; the cookie, 0
// when it could not be made.
DWORD ConnectPropertySink(IUnknown* source, IUnknown* sink) noexcept;
void DisconnectPropertySink(IUnknown* source, DWORD cookie) noexcept;

} // namespace kinovane
