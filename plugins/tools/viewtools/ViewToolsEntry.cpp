// The library's entry and exports: the five view tools in the host's order,
// four of them also by identifier text.
#include "ViewTools.h"

namespace {

using kinovane::viewtools::CFrameOfRef;
using kinovane::viewtools::CMoveCamera;
using kinovane::viewtools::CRotateCamera;
using kinovane::viewtools::CZoomArea;
using kinovane::viewtools::CZoomCamera;
using kinovane::viewtools::MakeTool;

// The order of the tool box; Settings is made by no identifier text. The
// texts are the plug-in's own, not the coclasses' CLSIDs.
constexpr kinovane::ToolClass kTools[] = {
    {nullptr, &MakeTool<CFrameOfRef>},
    {"{D229CAA0-26AC-414a-B75F-0F8F487DAC94}", &MakeTool<CZoomArea>},
    {"{07AB5945-1FCD-44da-A569-4E5BA2B66B69}", &MakeTool<CRotateCamera>},
    {"{9516651E-79C4-44dd-B386-6C0D2A25166F}", &MakeTool<CMoveCamera>},
    {"{7796140A-9D2A-4642-A7EC-0AEDCFCA0BC3}", &MakeTool<CZoomCamera>},
};

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        kinovane::ModuleStart(instance);
        DisableThreadLibraryCalls(instance);
        kinovane::viewtools::LoadToolIcons(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        kinovane::viewtools::DestroyToolIcons();
    }
    return TRUE;
}

KINOVANE_TOOL_PLUGIN_ENTRY(kTools, ViewToolsRegistration)
