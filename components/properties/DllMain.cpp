// Entry points of the library other than the class-object lookup.
#include "Module.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        kinovane::ModuleStart(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return kinovane::ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

// Hosts load the library from their own folder and never register it, so
// registering and unregistering write nothing; both exports name this.
extern "C" HRESULT STDAPICALLTYPE PropertiesRegistration()
{
    return S_OK;
}
