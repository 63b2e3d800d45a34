// Program entry. The main window does not exist yet: the program initialises
// COM, shuts it down again and exits.
#include <windows.h>
#include <objbase.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (FAILED(CoInitialize(nullptr)))
        return 1;
    CoUninitialize();
    return 0;
}
