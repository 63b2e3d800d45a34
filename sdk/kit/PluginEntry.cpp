/*
 * Keeps the plug-in's module handle and copies the interface schema out of that module's
 * resources.
 */
#include "PluginEntry.h"

#include <cstring>

namespace kinovane::kit {

namespace {
// Must be set before a schema is asked for: with a null handle, Windows searches the program's
// executable instead.
HINSTANCE g_module = nullptr;
}

void SetPluginModule(HINSTANCE module) noexcept
{
    g_module = module;
}

HINSTANCE PluginModule() noexcept
{
    return g_module;
}

int SchemaResource(const char* name, void* buffer, int resourceId) noexcept
{
    if (!name || lstrcmpiA(name, "schema/ui") != 0)
        return 0;
    HRSRC found = FindResourceW(g_module, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(24));
    if (!found)
        return 0;
    HGLOBAL loaded = LoadResource(g_module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(g_module, found);
    if (!bytes || size == 0 || size > 0x7FFFFFFF)
        return 0;
    // A null buffer only asks for the size, so a caller can allocate that much and call again.
    if (buffer)
        std::memcpy(buffer, bytes, size);
    return int(size);
}

} // namespace kinovane::kit
