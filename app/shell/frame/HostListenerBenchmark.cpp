// An event delivered to listeners registered through the host's listener
// records beside the same number of listeners registered on the root itself.
// The records only connect each listener to its roots, so delivery through
// them should cost what delivery to direct listeners costs, at every size.
#include "BenchmarkRoot.h"
#include "BenchmarkTiming.h"
#include "HostListeners.h"
#include "com/ComObject.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kinovane;
using namespace kinovane::bench;

namespace {

class CCountingListener final : public CComObject<IKinovaneEvents> {
public:
    STDMETHODIMP onEvent(tagVornEvent*) noexcept override
    {
        ++heard;
        return S_OK;
    }
    size_t heard = 0;
};

constexpr int kRounds = 7;
constexpr size_t kEventsPerRound = 20;

// Nanoseconds per listener of one refresh event, the median of several rounds.
double DeliveryCost(IUserObject* top, size_t listeners)
{
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round)
        rounds.push_back(NanosecondsPer(listeners * kEventsPerRound, [&] {
            for (size_t i = 0; i < kEventsPerRound; ++i)
                top->Refresh(0);
        }));
    return Median(rounds);
}

std::vector<ComPtr<CCountingListener>> MakeListeners(size_t count)
{
    std::vector<ComPtr<CCountingListener>> listeners;
    for (size_t i = 0; i < count; ++i) {
        ComPtr<CCountingListener> listener;
        listener.Attach(new CCountingListener());
        listeners.push_back(listener);
    }
    return listeners;
}

} // namespace

int main()
{
    CoInitialize(nullptr);
    const std::vector<size_t> sizes = {100, 1000, 10000};
    std::vector<double> throughRecords, direct, ratio;
    bool allHeard = true;
    for (size_t size : sizes) {
        BenchmarkRoot hostRoot, plainRoot;
        if (!hostRoot.Start() || !plainRoot.Start()) {
            std::printf("the roots did not start\n");
            return 1;
        }
        shell::CHostListeners records;
        const auto viaHost = MakeListeners(size);
        for (const auto& listener : viaHost) {
            ULONG cookie = 0;
            records.Add(esAll, listener.Get(), eventRefresh, ULONG(-1), ltInstance, nullptr, nullptr,
                        {hostRoot.top.Get()}, &cookie);
        }
        const auto onRoot = MakeListeners(size);
        std::vector<DWORD> cookies;
        for (const auto& listener : onRoot) {
            DWORD cookie = 0;
            plainRoot.top->Listen(listener.Get(), eventRefresh, DWORD(-1), ltInstance, nullptr, &cookie);
            cookies.push_back(cookie);
        }
        throughRecords.push_back(DeliveryCost(hostRoot.top.Get(), size));
        direct.push_back(DeliveryCost(plainRoot.top.Get(), size));
        ratio.push_back(throughRecords.back() / direct.back());
        // Every listener heard every event (and the records' one refresh on connecting).
        const size_t events = size_t(kRounds) * kEventsPerRound;
        for (const auto& listener : viaHost)
            allHeard = allHeard && listener->heard == events + 1;
        for (const auto& listener : onRoot)
            allHeard = allHeard && listener->heard == events;
        records.Clear();
        for (DWORD cookie : cookies)
            plainRoot.top->StopListening(cookie);
        hostRoot.root->Shutdown();
        plainRoot.root->Shutdown();
    }
    PrintHeader("one event to N listeners", sizes);
    PrintRow("through host listener records", throughRecords);
    PrintRow("listeners on the root directly", direct);
    std::printf("  %-32s", "records / direct");
    for (double value : ratio)
        std::printf(" %10.2f", value);
    std::printf("\n");
    std::printf("  every listener heard every event: %s\n", allHeard ? "yes" : "NO");
    CoUninitialize();
    return allHeard ? 0 : 1;
}
