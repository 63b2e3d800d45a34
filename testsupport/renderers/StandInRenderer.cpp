// Renderer libraries that cannot run, for the tests of the view's renderer
// choice: the OpenGL screen object with a Create that answers 0 or throws,
// or a library without the export at all.
#include "GLScreen.h"
#include "ScreenExport.h"

#include <stdexcept>

namespace {

class CStandInScreen final : public kinovane::CGLScreen {
public:
    int Create(HWND) override
    {
#if defined(KV_STANDIN_ThrowCreate)
        throw std::runtime_error("no device here");
#else
        return 0;
#endif
    }
};

} // namespace

#if !defined(KV_STANDIN_NoExport)
extern "C" __declspec(dllexport) int __cdecl CreateScreenObject(IUnknown** render, void** screen)
{
    return kinovane::CreateScreenObjectOf<CStandInScreen>(render, screen);
}
#else
extern "C" __declspec(dllexport) int __cdecl SomethingElse()
{
    return 0;
}
#endif
