// The sinks advised to one connection point, each under its cookie. Every
// connection point of the program keeps its sinks here, so that cookies,
// enumeration and the snapshot a point calls its sinks from behave alike.
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/EnumSnapshot.h"

#include <ocidl.h>
#include <vector>

namespace kinovane {

// Enumerated connections hand out their sink with a reference.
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

class CSinkTable {
public:
    // Keeps the sink (the pointer of the point's interface, already queried)
    // under the lowest free cookie; cookies start at 1 and 0 never names a sink.
    HRESULT Add(IUnknown* sink, DWORD* cookie) noexcept
    {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!sink)
            return E_POINTER;
        return ComBoundary([&] {
            size_t slot = 0;
            while (slot < slots_.size() && slots_[slot])
                ++slot;
            if (slot == slots_.size())
                slots_.emplace_back();
            slots_[slot] = ComPtr<IUnknown>(sink);
            *cookie = static_cast<DWORD>(slot + 1);
            return S_OK;
        });
    }

    // Takes the sink of a cookie out of the table and hands it to the caller,
    // who lets go of it after any lock it holds (the sink's destructor may call
    // back). Null when no sink has the cookie.
    ComPtr<IUnknown> Remove(DWORD cookie) noexcept
    {
        if (cookie == 0 || cookie > slots_.size())
            return {};
        ComPtr<IUnknown> removed = std::move(slots_[cookie - 1]);
        slots_[cookie - 1] = nullptr;
        while (!slots_.empty() && !slots_.back())
            slots_.pop_back();
        return removed;
    }

    bool Empty() const noexcept
    {
        for (const ComPtr<IUnknown>& slot : slots_)
            if (slot)
                return false;
        return true;
    }

    // An enumerator over the connections now, which keeps owner alive.
    HRESULT Enum(IUnknown* owner, IEnumConnections** connections) const noexcept
    {
        if (!connections)
            return E_POINTER;
        *connections = nullptr;
        return ComBoundary([&] {
            std::vector<CONNECTDATA> data;
            for (size_t i = 0; i < slots_.size(); ++i)
                if (slots_[i])
                    data.push_back({slots_[i].Get(), static_cast<DWORD>(i + 1)});
            return CEnumSnapshot<IEnumConnections, CONNECTDATA, ConnectDataTraits>::Create(data.data(), data.size(),
                                                                                           owner, connections);
        });
    }

    // The sinks now, each with a reference, so that a sink may unadvise while
    // it is being called. Sink is the point's interface, which every stored
    // pointer was queried for.
    template <class Sink>
    HRESULT Snapshot(std::vector<ComPtr<Sink>>& sinks) const noexcept
    {
        return ComBoundary([&] {
            for (const ComPtr<IUnknown>& slot : slots_)
                if (slot)
                    sinks.emplace_back(static_cast<Sink*>(slot.Get()));
            return S_OK;
        });
    }

private:
    std::vector<ComPtr<IUnknown>> slots_; // cookie = slot + 1
};

} // namespace kinovane
