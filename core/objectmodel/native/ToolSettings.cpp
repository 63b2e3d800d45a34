/*
 * Holds one replaceable reader function and calls it for a tool, turning its exceptions into
 * HRESULTs.
 */
#include "native/ToolSettings.h"

#include "Replaceable.h"

namespace kinovane {

namespace {

CReplaceable<ToolSettingsReader>& CurrentReader()
{
    static CReplaceable<ToolSettingsReader> current;
    return current;
}

} // namespace

ToolSettingsReader SetToolSettingsReader(ToolSettingsReader reader)
{
    return CurrentReader().Replace(std::move(reader));
}

HRESULT ReadToolSettings(IUnknown* tool, std::vector<ToolSetting>& settings) noexcept
{
    settings.clear();
    ToolSettingsReader reader;
    try {
        // A copy of its own keeps the function alive through the call, even if another reader is
        // installed meanwhile.
        reader = CurrentReader().Current();
        if (!reader)
            return E_NOTIMPL;
        if (!tool)
            return E_INVALIDARG;
        return reader(tool, settings);
    } catch (const std::bad_alloc&) {
        // A list cut off halfway is not handed out.
        settings.clear();
        return E_OUTOFMEMORY;
    } catch (...) {
        settings.clear();
        return E_FAIL;
    }
}

} // namespace kinovane
