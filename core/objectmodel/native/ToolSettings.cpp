#include "native/ToolSettings.h"

#include <mutex>

namespace kinovane {

namespace {

struct Reader {
    std::mutex mutex;
    ToolSettingsReader reader;
};

Reader& CurrentReader()
{
    static Reader current;
    return current;
}

} // namespace

ToolSettingsReader SetToolSettingsReader(ToolSettingsReader reader)
{
    Reader& current = CurrentReader();
    std::lock_guard lock(current.mutex);
    std::swap(current.reader, reader);
    return reader;
}

HRESULT ReadToolSettings(IUnknown* tool, std::vector<ToolSetting>& settings) noexcept
{
    settings.clear();
    ToolSettingsReader reader;
    try {
        {
            Reader& current = CurrentReader();
            std::lock_guard lock(current.mutex);
            reader = current.reader;
        }
        if (!reader)
            return E_NOTIMPL;
        if (!tool)
            return E_INVALIDARG;
        return reader(tool, settings);
    } catch (const std::bad_alloc&) {
        settings.clear();
        return E_OUTOFMEMORY;
    } catch (...) {
        settings.clear();
        return E_FAIL;
    }
}

} // namespace kinovane
