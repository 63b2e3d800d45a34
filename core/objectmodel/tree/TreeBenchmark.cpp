// Builds, enumerates and tears down a tree of 100,000 objects with a fan-out
// between 10 and 100, and prints the time per object of each phase.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "com/ComPtr.h"
#include "BenchmarkRoot.h"

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;

double NanosecondsPer(Clock::duration elapsed, size_t count)
{
    return std::chrono::duration<double, std::nano>(elapsed).count() / double(count);
}

} // namespace

int main()
{
    constexpr size_t kObjects = 100000;
    CoInitialize(nullptr);
    BenchmarkRoot bench;
    if (!bench.Start())
        return 1;
    ComPtr<IUserClassRoot>& root = bench.root;
    ComPtr<IUserClass>& cls = bench.node;
    ComPtr<IUserObject>& top = bench.top;

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> fanOut(10, 100);
    auto start = Clock::now();
    // Breadth first: each parent gets between 10 and 100 children until the count is reached.
    std::vector<ComPtr<IUserObject>> level{top};
    size_t made = 0;
    while (made < kObjects) {
        std::vector<ComPtr<IUserObject>> next;
        for (auto& parent : level) {
            const int children = fanOut(random);
            for (int i = 0; i < children && made < kObjects; ++i, ++made) {
                ComPtr<IUserObject> child;
                parent->CreateChild(L"Node", cls.Get(), nullptr, child.put());
                next.push_back(std::move(child));
            }
            if (made >= kObjects)
                break;
        }
        level.swap(next);
    }
    level.clear();
    const auto built = Clock::now() - start;

    start = Clock::now();
    ComPtr<IEnumUserObjects> all;
    LONG count = 0;
    top->GetChildren(all.put(), &count, 1);
    size_t seen = 0;
    IUserObject* item = nullptr;
    while (all->Next(1, &item, nullptr) == S_OK) {
        DWORD id = 0;
        item->GetID(&id);
        item->Release();
        ++seen;
    }
    all.Reset();
    const auto enumerated = Clock::now() - start;

    start = Clock::now();
    top->RemoveAll();
    const auto removed = Clock::now() - start;

    start = Clock::now();
    root->Shutdown();
    root.Reset();
    const auto shutDown = Clock::now() - start;

    std::printf("objects: %zu (enumerated %zu)\n", made, seen);
    std::printf("build:     %8.1f ns/object\n", NanosecondsPer(built, made));
    std::printf("enumerate: %8.1f ns/object\n", NanosecondsPer(enumerated, seen));
    std::printf("remove:    %8.1f ns/object\n", NanosecondsPer(removed, made));
    std::printf("shutdown:  %8.1f ns/object\n", NanosecondsPer(shutDown, made));
    CoUninitialize();
    return 0;
}
