// The library's entry and exports: the twelve flat shape tools in the host's
// order; none is made by identifier text.
#include "FlatShapes.h"

namespace {

using namespace kinovane::flatshapes;
using kinovane::MakeTool;

constexpr kinovane::ToolClass kTools[] = {
    {nullptr, &MakeTool<CArrow>},   {nullptr, &MakeTool<CCircle>},   {nullptr, &MakeTool<CTriangle>},
    {nullptr, &MakeTool<CCross>},   {nullptr, &MakeTool<CEllipse>},  {nullptr, &MakeTool<CHexagon>},
    {nullptr, &MakeTool<COctagon>}, {nullptr, &MakeTool<CPentagon>}, {nullptr, &MakeTool<CRectangle>},
    {nullptr, &MakeTool<CStar>},    {nullptr, &MakeTool<CSquare>},   {nullptr, &MakeTool<CTrapezoid>},
};

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        kinovane::ModuleStart(instance);
        DisableThreadLibraryCalls(instance);
        SetShapeModule(instance);
    }
    return TRUE;
}

KINOVANE_TOOL_PLUGIN_ENTRY(kTools, FlatShapesRegistration)
