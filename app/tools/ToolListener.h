// The event listener a built-in tool registers with the host: a small COM
// object of its own, so that the tool's interface list stays its own, which
// hands each event to its owner until the owner lets it go.
#pragma once

#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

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

// A tool's registration with the host: a new listener handing the events to
// `handler`, registered with Listen's arguments, its cookie kept. Start
// leaves nothing registered when the listener cannot be made; Stop ends the
// registration and lets events that still arrive pass.
class CToolListening {
public:
    void Start(IEditCharacter* host, CToolListener::Handler handler, eEventSourceType source, ULONG events,
               ULONG filter, eListenerType type, LPCWSTR sourcePath, LPCWSTR filterPath) noexcept
    {
        Stop();
        if (!host)
            return;
        try {
            listener_.Attach(new CToolListener(std::move(handler)));
        } catch (const std::bad_alloc&) {
            return;
        }
        host_ = ComPtr<IEditCharacter>(host);
        BestEffort(host->Listen(source, listener_.Get(), events, filter, type, sourcePath, filterPath, &cookie_));
    }
    void Stop() noexcept
    {
        if (host_ && cookie_)
            BestEffort(host_->StopListening(cookie_));
        cookie_ = 0;
        if (listener_)
            listener_->Detach();
        listener_ = nullptr;
        host_ = nullptr;
    }

private:
    ComPtr<IEditCharacter> host_;
    ComPtr<CToolListener> listener_;
    ULONG cookie_ = 0;
};

} // namespace kinovane
