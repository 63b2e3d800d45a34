// The library's entry and exports: the twelve selection tools in the host's
// order, each also by its identifier text. The lasso tools are made only as
// inner tools of the generic ones.
#include "SelectTools.h"

namespace {

using kinovane::selecttools::Family;
using kinovane::selecttools::MakeTool;
using kinovane::selecttools::Shape;

// The texts are the plug-in's own, not the coclasses' CLSIDs.
constexpr kinovane::ToolClass kTools[] = {
    {"{769C142B-6837-467b-B335-745CAA86ED5F}", &MakeTool<Family::Vertices, Shape::Generic>},
    {"{0874793E-6B4C-495e-88CD-F4D1F24C1416}", &MakeTool<Family::Faces, Shape::Generic>},
    {"{5266615A-F80D-4a93-BFC2-A228D989C2DD}", &MakeTool<Family::Groups, Shape::Generic>},
    {"{24EF405F-E1F1-43d4-A3E4-6D47B3F2831C}", &MakeTool<Family::Faces, Shape::Point>},
    {"{9F08F6B0-F499-45ab-8019-6D2F176C8AED}", &MakeTool<Family::Faces, Shape::Box>},
    {"{08727785-58C6-4b82-8D45-D0A3EB4E96B9}", &MakeTool<Family::Faces, Shape::FreeHand>},
    {"{60B7F79B-C2D7-4219-A5EC-6C37ABB9ACC7}", &MakeTool<Family::Vertices, Shape::Point>},
    {"{7105269D-11A6-4947-8BC9-C7E95182448A}", &MakeTool<Family::Vertices, Shape::Box>},
    {"{B000540F-065E-49ba-92F7-48D298205EB1}", &MakeTool<Family::Vertices, Shape::FreeHand>},
    {"{DDC9DE6A-9553-4252-AEF4-6453FCEC580D}", &MakeTool<Family::Groups, Shape::Point>},
    {"{B925B18C-0435-4d51-950F-90839C7D7FF7}", &MakeTool<Family::Groups, Shape::Box>},
    {"{89F94F34-DEFC-4272-9808-FC6F8C22AA7A}", &MakeTool<Family::Groups, Shape::FreeHand>},
};

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        kinovane::ModuleStart(instance);
        DisableThreadLibraryCalls(instance);
        kinovane::selecttools::LoadToolIcons(instance);
    }
    return TRUE;
}

KINOVANE_TOOL_PLUGIN_ENTRY(kTools, SelectToolsRegistration)
