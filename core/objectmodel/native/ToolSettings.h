// What a tool wrapper learns of its compiled tool from the property browser:
// the properties the browser shows for the tool, with their type names and
// values. The program hands in a reader over the browser's object loader;
// without one (or without the browser's library) a tool has no settings to
// save and offers no class text.
#pragma once

#include "OleValues.h"

#include <functional>
#include <string>
#include <vector>

namespace kinovane {

struct ToolSetting {
    std::wstring name;
    std::wstring typeName;
    CVariant value;
};

// S_OK with the properties of the browser's first data cache for the tool,
// in their order; a failure when no data cache could be made for it.
using ToolSettingsReader = std::function<HRESULT(IUnknown* tool, std::vector<ToolSetting>& settings)>;

// Installs the reader; answers the one it replaces.
ToolSettingsReader SetToolSettingsReader(ToolSettingsReader reader);
// The installed reader's answer; E_NOTIMPL without one.
HRESULT ReadToolSettings(IUnknown* tool, std::vector<ToolSetting>& settings) noexcept;

} // namespace kinovane
