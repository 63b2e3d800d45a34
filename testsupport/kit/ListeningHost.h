// A host that records listener registrations: each Listen is kept with a copy
// of its paths and a reference on the listener, as the real host keeps one
// until StopListening; a view stand-in whose references can be counted.
#pragma once

#include "TestHost.h"
#include "ViewStandIn.h"
#include "com/ComPtr.h"

#include <string>
#include <vector>

namespace kinovane::testing {

// The host's 3D view, standing in: only its reference count matters.
class CViewStandIn final : public CViewBase {
public:
    // The count after one more reference and its release.
    ULONG References()
    {
        AddRef();
        return Release();
    }
};

struct ListenCall {
    eEventSourceType source;
    IKinovaneEvents* listener;
    ULONG events;
    ULONG filter;
    eListenerType type;
    std::wstring sourcePath;
    std::wstring filterPath;
    bool sourcePathNull;
    bool filterPathNull;
    ULONG cookie;
};

class CListeningHost : public CTestHost {
public:
    // What Listen answers; a failure registers nothing.
    HRESULT listenResult = S_OK;
    ComPtr<CViewStandIn> view;
    std::vector<ListenCall> calls;
    std::vector<ULONG> stopped;

    CListeningHost() { view.Attach(new CViewStandIn()); }
    ~CListeningHost() override
    {
        for (auto& registration : live_)
            registration.second->Release();
    }

    STDMETHODIMP GetViewer(ICharacterView** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = view.CopyOut();
        return view ? S_OK : E_FAIL;
    }
    STDMETHODIMP Listen(eEventSourceType source, IKinovaneEvents* listener, ULONG events, ULONG filter,
                        eListenerType type, LPCWSTR srcPath, LPCWSTR filterPath, ULONG* cookie) noexcept override
    {
        if (!listener || !cookie)
            return E_POINTER;
        ListenCall call{source,
                        listener,
                        events,
                        filter,
                        type,
                        srcPath ? srcPath : L"",
                        filterPath ? filterPath : L"",
                        srcPath == nullptr,
                        filterPath == nullptr,
                        0};
        if (FAILED(listenResult)) {
            calls.push_back(call);
            return listenResult;
        }
        call.cookie = *cookie = nextCookie_++;
        listener->AddRef();
        live_.emplace_back(call.cookie, listener);
        calls.push_back(call);
        return S_OK;
    }
    STDMETHODIMP StopListening(ULONG cookie) noexcept override
    {
        stopped.push_back(cookie);
        for (auto it = live_.begin(); it != live_.end(); ++it)
            if (it->first == cookie) {
                IKinovaneEvents* listener = it->second;
                live_.erase(it);
                listener->Release();
                return S_OK;
            }
        return E_INVALIDARG;
    }

    size_t LiveRegistrations() const { return live_.size(); }
    // Delivers an event to a live registration as the host would.
    HRESULT Deliver(ULONG cookie, tagVornEvent& event)
    {
        for (auto& registration : live_)
            if (registration.first == cookie) {
                event.cookie = cookie;
                return registration.second->onEvent(&event);
            }
        return E_INVALIDARG;
    }

private:
    ULONG nextCookie_ = 1;
    std::vector<std::pair<ULONG, IKinovaneEvents*>> live_;
};

} // namespace kinovane::testing
