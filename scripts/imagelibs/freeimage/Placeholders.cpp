// Formats that this build of FreeImage registers without load or save: their
// libraries are not built for Windows here, but each must still take its
// place in the plug-in list, because FreeImage numbers its formats by the
// order of registration and callers pass those numbers.
#include "FreeImage.h"
#include "Plugin.h"

namespace {

const char* DLL_CALLCONV RawFormat()
{
    return "RAW";
}
const char* DLL_CALLCONV RawDescription()
{
    return "RAW camera image (not built)";
}
const char* DLL_CALLCONV WebpFormat()
{
    return "WEBP";
}
const char* DLL_CALLCONV WebpDescription()
{
    return "Google WebP image format (not built)";
}
const char* DLL_CALLCONV JxrFormat()
{
    return "JPEG-XR";
}
const char* DLL_CALLCONV JxrDescription()
{
    return "JPEG XR image format (not built)";
}

} // namespace

void DLL_CALLCONV InitRAW(Plugin* plugin, int)
{
    plugin->format_proc = RawFormat;
    plugin->description_proc = RawDescription;
}

void DLL_CALLCONV InitWEBP(Plugin* plugin, int)
{
    plugin->format_proc = WebpFormat;
    plugin->description_proc = WebpDescription;
}

void DLL_CALLCONV InitJXR(Plugin* plugin, int)
{
    plugin->format_proc = JxrFormat;
    plugin->description_proc = JxrDescription;
}
