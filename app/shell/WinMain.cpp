// Program entry. The main window does not exist yet: the program initialises
// COM, hands its services to the libraries, shuts COM down again and exits.
#include "ProgramServicesSetup.h"

#include <windows.h>
#include <objbase.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (FAILED(CoInitialize(nullptr)))
        return 1;
    kinovane::HandInIconCache();
    CoUninitialize();
    return 0;
}
