#include "TextureReports.h"

#include "TextConversion.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace kinovane {

namespace {

// Hosts in the order they registered; a process may hold more than one
// frame, each registering at its start and leaving at its end.
std::mutex g_hostsLock;
std::vector<IEditCharacter*> g_hosts;

} // namespace

void RegisterReportHost(IEditCharacter* host, bool starting) noexcept
{
    if (!host)
        return;
    const std::lock_guard lock(g_hostsLock);
    try {
        if (starting)
            g_hosts.push_back(host);
        else if (const auto found = std::find(g_hosts.rbegin(), g_hosts.rend(), host); found != g_hosts.rend())
            g_hosts.erase(std::next(found).base());
    } catch (const std::bad_alloc&) {
        // Unregistered, the host's reports go to the debugger instead.
    }
}

void ReportToHost(const std::string& line) noexcept
{
    // Held for the call, made outside the lock: Output is a window of the
    // host's thread, and a report from another thread waits for it.
    ComPtr<IEditCharacter> host;
    {
        const std::lock_guard lock(g_hostsLock);
        if (!g_hosts.empty())
            host = ComPtr<IEditCharacter>(g_hosts.back());
    }
    try {
        if (host) {
            const std::wstring text = AnsiToWide(line);
            if (SUCCEEDED(host->OutputText(text.c_str())))
                return;
        }
        OutputDebugStringA((line + "\n").c_str());
    } catch (const std::bad_alloc&) {
        // Only the line is lost.
    }
}

} // namespace kinovane
