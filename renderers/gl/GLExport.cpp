// The one export of ViewGL.dll.
#include "GLScreen.h"
#include "ScreenExport.h"

extern "C" __declspec(dllexport) int __cdecl CreateScreenObject(IUnknown** render, void** screen)
{
    return kinovane::CreateScreenObjectOf<kinovane::CGLScreen>(render, screen);
}
