#include "Module.h"
#include "../../core/com/ComObject.h"
#include "../../core/com/ComPtr.h"

#include <atomic>
#include <string>

namespace kinovane {
namespace {

HINSTANCE g_instance = nullptr;
std::atomic<LONG> g_locks{0};
// Guards the type library, which is loaded by whichever thread asks first.
CRITICAL_SECTION g_typeLibSection;
ComPtr<ITypeLib> g_typeLib;

std::wstring ModulePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(g_instance, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2); // cut short: the path is longer than the buffer
    }
}

HRESULT LoadModuleTypeLib() noexcept
{
    if (g_typeLib)
        return S_OK;
    return ComBoundary([] {
        const std::wstring path = ModulePath();
        if (path.empty())
            return HRESULT_FROM_WIN32(GetLastError());
        // Never registered: the library is read straight from this file.
        return LoadTypeLibEx(path.c_str(), REGKIND_NONE, g_typeLib.put());
    });
}

} // namespace

void ModuleStart(HINSTANCE instance) noexcept
{
    g_instance = instance;
    g_locks = 0;
    InitializeCriticalSection(&g_typeLibSection);
}

void ModuleStop(bool processEnding) noexcept
{
    // At process exit the system libraries may already be gone: the type
    // library is then left to the process's end.
    if (processEnding)
        (void)g_typeLib.Detach();
    else
        g_typeLib.Reset();
    DeleteCriticalSection(&g_typeLibSection);
}

HINSTANCE ModuleInstance() noexcept { return g_instance; }

void LockModule() noexcept { ++g_locks; }
void UnlockModule() noexcept { --g_locks; }
LONG ModuleLockCount() noexcept { return g_locks; }

HRESULT GetModuleTypeInfo(REFGUID guid, ITypeInfo** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    EnterCriticalSection(&g_typeLibSection);
    HRESULT result = LoadModuleTypeLib();
    if (SUCCEEDED(result))
        result = g_typeLib->GetTypeInfoOfGuid(guid, out);
    LeaveCriticalSection(&g_typeLibSection);
    return result;
}

} // namespace kinovane
