// The library's entry and exports: Vertex Info, Face Info and Bone Info in
// the host's order; none is made by an identifier text.
#include "ToolPlugin.h"
#include "VornInfo.h"

namespace {

using kinovane::vorninfo::CreateInfoTool;
using kinovane::vorninfo::InfoKind;

template <InfoKind Kind>
HRESULT Make(IVisualPlugin** tool) noexcept
{
    return CreateInfoTool(Kind, tool);
}

constexpr kinovane::ToolClass kTools[] = {
    {nullptr, &Make<InfoKind::Vertex>},
    {nullptr, &Make<InfoKind::Face>},
    {nullptr, &Make<InfoKind::Bone>},
};

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        kinovane::ModuleStart(instance);
        DisableThreadLibraryCalls(instance);
        kinovane::vorninfo::LoadToolIcons(instance);
    }
    return TRUE;
}

KINOVANE_TOOL_PLUGIN_ENTRY(kTools, VornInfoRegistration)
