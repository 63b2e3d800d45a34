// Entry point of every test program: the code under test is COM code and
// expects an initialised apartment on its thread, as the editor's UI thread has.
#include <gtest/gtest.h>
#include <objbase.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 2;
    int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
