// The platform the editor stands on: COM in an apartment, and a display on
// which top-level windows can be created and drawn.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

TEST(Platform, ComTaskMemoryRoundTrip)
{
    void* block = CoTaskMemAlloc(64);
    ASSERT_NE(block, nullptr);
    CoTaskMemFree(block);
}

TEST(Platform, TopLevelWindowOnTheDisplay)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    HDC dc = GetDC(window);
    EXPECT_NE(dc, nullptr);
    ReleaseDC(window, dc);
    EXPECT_TRUE(DestroyWindow(window));
}
