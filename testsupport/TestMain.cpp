// Entry point of every test program: the code under test is COM code and
// expects an initialised apartment on its thread, as the editor's UI thread has.
#include "OwnDesktop.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdio>

namespace {

// Test programs that drew through Direct3D or OpenGL were seen killed while
// exiting, after every test had passed, on a busy machine: unloading the
// graphics driver (Direct3D over OpenGL over the software rasteriser, with its
// worker threads) under Wine took longer than the process was given to end. Programs that
// loaded one end here, once their results are written, without the drivers'
// unload: nothing of theirs is checked after the last test.
bool LoadedAGraphicsDriver()
{
    return GetModuleHandleW(L"wined3d.dll") || GetModuleHandleW(L"opengl32.dll");
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> ended = kinovane::testing::RunOnOwnDesktop(argc, argv))
        return *ended;
    testing::InitGoogleTest(&argc, argv);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 2;
    int result = RUN_ALL_TESTS();
    CoUninitialize();
    if (LoadedAGraphicsDriver()) {
        std::fflush(stdout);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), UINT(result));
    }
    return result;
}
