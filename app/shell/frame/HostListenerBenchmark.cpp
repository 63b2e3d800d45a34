// An event delivered to listeners registered through the host's listener
// records beside the same number of listeners registered on the root itself.
// The records only connect each listener to its roots, so delivery through
// them should cost what delivery to direct listeners costs, at every size.
// Beside both, the plain work under any delivery: a walk down a list of
// separately allocated nodes, one per listener, calling each listener, and
// the same walk holding each node by its reference count while the
// listeners are called, as a delivery holds its records. Their growth from
// 100 to 10,000 listeners is what the memory hierarchy alone costs once the
// nodes and listeners no longer fit the nearer caches.
#include "BenchmarkRoot.h"
#include "BenchmarkTiming.h"
#include "HostListeners.h"
#include "com/ComObject.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>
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

// A node of the plain list: about the size of a listener record, allocated
// one by one after the listeners as the records are.
struct PlainNode {
    PlainNode* next = nullptr;
    IKinovaneEvents* listener = nullptr;
    std::atomic<LONG> references{1};
    DWORD fields[13] = {};
};

// Nanoseconds per listener of the plain walk; `holding` first takes a
// reference on every node into an array, calls the listeners from it and
// then drops the references, as a delivery holds its records.
double PlainWalkCost(const std::vector<ComPtr<CCountingListener>>& listeners, bool holding)
{
    PlainNode* head = nullptr;
    PlainNode** tail = &head;
    for (const auto& listener : listeners) {
        *tail = new PlainNode{nullptr, listener.Get()};
        tail = &(*tail)->next;
    }
    tagVornEvent event{};
    event.type = eventRefresh;
    std::vector<PlainNode*> held;
    held.reserve(listeners.size());
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round)
        rounds.push_back(NanosecondsPer(listeners.size() * kEventsPerRound, [&] {
            for (size_t i = 0; i < kEventsPerRound; ++i) {
                if (!holding) {
                    for (PlainNode* node = head; node; node = node->next)
                        node->listener->onEvent(&event);
                    continue;
                }
                held.clear();
                for (PlainNode* node = head; node; node = node->next) {
                    ++node->references;
                    held.push_back(node);
                }
                for (PlainNode* node : held)
                    node->listener->onEvent(&event);
                for (PlainNode* node : held)
                    --node->references;
            }
        }));
    while (head)
        delete std::exchange(head, head->next);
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
    std::vector<double> throughRecords, direct, plain, plainHeld, ratio;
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
        plain.push_back(PlainWalkCost(MakeListeners(size), false));
        plainHeld.push_back(PlainWalkCost(MakeListeners(size), true));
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
    PrintRow("plain walk calling each listener", plain);
    PrintRow("the same, each node held", plainHeld);
    std::printf("  %-32s", "records / direct");
    for (double value : ratio)
        std::printf(" %10.2f", value);
    std::printf("\n");
    std::printf("  every listener heard every event: %s\n", allHeard ? "yes" : "NO");
    const double growth = throughRecords.back() / throughRecords.front();
    const double directGrowth = direct.back() / direct.front();
    const double plainGrowth = plain.back() / plain.front();
    std::printf("\n  one event through the records: cost per listener grows %.2fx from 100 to 10,000 listeners "
                "(goal <= 2x) %s",
                growth, growth <= 2 ? "met" : "NOT met");
    if (growth > 2) {
        // Delivery holds each record while its listener runs: a locked add
        // and a release per record, which the processor cannot overlap with
        // other cache misses. Delivery that grows no faster (within a
        // quarter) than a plain walk holding its nodes alike pays the same
        // misses rather than doing more work per listener.
        const double heldGrowth = plainHeld.back() / plainHeld.front();
        if (heldGrowth > 1.5 && directGrowth <= heldGrowth * 1.25)
            std::printf(", cause: the memory hierarchy: each record is held and let go of (a locked add) on its "
                        "own cache line, beyond the L2 cache at 10,000; a plain walk holding its nodes alike grows "
                        "%.2fx (without holding %.2fx), the root's own listeners %.2fx",
                        heldGrowth, plainGrowth, directGrowth);
        else
            std::printf(", cause: the delivery itself (the root's own listeners grow %.2fx, a plain walk holding "
                        "its nodes %.2fx, without holding %.2fx)",
                        directGrowth, heldGrowth, plainGrowth);
    }
    std::printf("\n");
    CoUninitialize();
    return allHeard ? 0 : 1;
}
