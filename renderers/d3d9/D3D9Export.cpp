// The one export of ViewD3D9.dll.
#include "D3D9Screen.h"
#include "ScreenExport.h"

extern "C" __declspec(dllexport) int __cdecl CreateScreenObject(IUnknown** render, void** screen)
{
    return kinovane::CreateScreenObjectOf<kinovane::CD3D9Screen>(render, screen);
}
