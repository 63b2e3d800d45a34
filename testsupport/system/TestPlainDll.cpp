// A library that is no COM server: it exports something, but no
// DllGetClassObject.
#include <windows.h>

extern "C" __declspec(dllexport) int SystemTestPlainValue()
{
    return 7;
}
