// The memory a process has committed, by the kind of its regions, read
// through VirtualQueryEx: Wine leaves the process counters' private figure
// at 0, so the benchmarks that say where memory goes add up the regions.
// Under Wine, the memory a process has resident also by who holds it: the
// Windows regions, or the native libraries beneath them (the OpenGL driver
// that Direct3D runs on), which no Windows call shows.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

// Resident megabytes by holder, from the Linux process's memory map (Wine
// shows the host's file system as drive Z:). Native blocks of 32 MB or more
// are counted apart: the OpenGL driver allocates such blocks.
struct ResidentMemory {
    bool read = false;
    double windowsPrivateMb = 0;
    double windowsImageMb = 0;
    double windowsMappedMb = 0;
    double nativeLibrariesMb = 0;
    double nativeLargeBlocksMb = 0;
    double nativeOtherMb = 0;
};

// The host's process folder ("Z:\proc\<id>\") whose command line begins with
// the program's full path; empty when there is none (not under Wine).
inline std::wstring HostProcessFolder(const std::wstring& programPath)
{
    const std::string wanted(programPath.begin(), programPath.end()); // the copies' paths are ASCII
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    std::wstring folder;
    do {
        if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9')
            continue;
        const std::wstring candidate = std::wstring(L"Z:\\proc\\") + found.cFileName + L"\\";
        FILE* file = _wfopen((candidate + L"cmdline").c_str(), L"rb");
        if (!file)
            continue;
        char line[1024] = {};
        const std::size_t length = std::fread(line, 1, sizeof(line) - 1, file);
        std::fclose(file);
        if (length >= wanted.size() && _strnicmp(line, wanted.c_str(), wanted.size()) == 0)
            folder = candidate;
    } while (folder.empty() && FindNextFileW(search, &found));
    FindClose(search);
    return folder;
}

inline ResidentMemory ResidentMemoryOf(HANDLE process, const std::wstring& programPath)
{
    ResidentMemory out;
    const std::wstring folder = HostProcessFolder(programPath);
    FILE* file = folder.empty() ? nullptr : _wfopen((folder + L"smaps").c_str(), L"rt");
    if (!file)
        return out;
    out.read = true;
    char line[1024];
    unsigned long long start = 0, end = 0;
    std::string name;
    while (std::fgets(line, sizeof(line), file)) {
        char* rest = nullptr;
        const unsigned long long first = std::strtoull(line, &rest, 16);
        if (rest && *rest == '-') {
            start = first;
            end = std::strtoull(rest + 1, &rest, 16);
            // Permissions, offset, device and inode come before the name.
            name.clear();
            int fields = 0;
            for (char* at = rest; *at && *at != '\n'; ++at) {
                if (*at == ' ' && at[1] != ' ')
                    ++fields;
                else if (fields >= 5 && *at != ' ')
                    name += *at;
            }
            continue;
        }
        if (std::strncmp(line, "Rss:", 4) != 0)
            continue;
        const double mb = double(std::strtoull(line + 4, nullptr, 10)) / 1024.0;
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQueryEx(process, reinterpret_cast<const void*>(start), &region, sizeof(region)) == sizeof(region) &&
            region.State == MEM_COMMIT) {
            if (region.Type == MEM_IMAGE)
                out.windowsImageMb += mb;
            else if (region.Type == MEM_MAPPED)
                out.windowsMappedMb += mb;
            else
                out.windowsPrivateMb += mb;
        } else if (name.find(".so") != std::string::npos) {
            out.nativeLibrariesMb += mb;
        } else if (end - start >= (32ull << 20)) {
            out.nativeLargeBlocksMb += mb;
        } else {
            out.nativeOtherMb += mb;
        }
    }
    std::fclose(file);
    return out;
}

} // namespace kinovane::testing
