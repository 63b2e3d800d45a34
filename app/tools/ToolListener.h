// The event listener a built-in tool registers with the host: a small COM
// object of its own, so that the tool's interface list stays its own, which
// hands each event to its owner until the owner lets it go.
#pragma once

#include "com/ComObject.h"

#include <functional>

namespace kinovane {

class CToolListener final : public CComObject<IKinovaneEvents> {
public:
    using Handler = std::function<HRESULT(tagVornEvent*)>;
    explicit CToolListener(Handler handler) : handler_(std::move(handler)) {}

    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        if (!event || !handler_)
            return S_OK;
        return handler_(event);
    }
    // Events that still arrive afterwards are ignored.
    void Detach() noexcept { handler_ = nullptr; }

private:
    Handler handler_;
};

} // namespace kinovane
