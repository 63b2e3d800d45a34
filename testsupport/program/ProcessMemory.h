// The memory a process has committed, by the kind of its regions, read
// through VirtualQueryEx: Wine leaves the process counters' private figure
// at 0, so the benchmarks that say where memory goes add up the regions.
#pragma once

#include <windows.h>

namespace kinovane::testing {

struct CommittedMemory {
    double privateMb = 0; // heaps, stacks, VirtualAlloc
    double mappedMb = 0;  // file and section views
    double imageMb = 0;   // the program's and libraries' images
};

inline CommittedMemory CommittedMemoryOf(HANDLE process)
{
    CommittedMemory out;
    MEMORY_BASIC_INFORMATION region{};
    for (const BYTE* at = nullptr; VirtualQueryEx(process, at, &region, sizeof(region)) == sizeof(region);) {
        if (region.State == MEM_COMMIT) {
            const double mb = double(region.RegionSize) / 1048576.0;
            if (region.Type == MEM_PRIVATE)
                out.privateMb += mb;
            else if (region.Type == MEM_MAPPED)
                out.mappedMb += mb;
            else if (region.Type == MEM_IMAGE)
                out.imageMb += mb;
        }
        const BYTE* next = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return out;
}

} // namespace kinovane::testing
