// The Direct3D object and adapter table that a screen object prepares on
// another thread, and the device made from them on the window's thread: the
// program starts its renderer this way, so a hand-over that Wine's Direct3D 9
// cannot take shows here as a device that does not draw.
#include "D3D9Screen.h"
#include "DisplayTurn.h"
#include "RendererHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kinovane::testing {
namespace {

std::atomic<int> g_made{0};        // Direct3D objects the factory below was asked for
std::atomic<bool> g_refuse{false}; // the factory makes none

IDirect3D9* WINAPI CountingFactory(UINT version)
{
    ++g_made;
    return g_refuse ? nullptr : Direct3DCreate9(version);
}

// Prepares the object through the interface the program asks for, on a
// thread of its own that has ended when this returns.
HRESULT PrepareOnAnotherThread(CD3D9Screen* screen)
{
    ComPtr<IScreenPreparation> preparation;
    if (FAILED(screen->QueryInterface(__uuidof(IScreenPreparation), preparation.put_void())))
        return E_NOINTERFACE;
    HRESULT result = E_UNEXPECTED;
    const CDisplayTurn turn;
    std::thread worker([&] { result = preparation->Prepare(); });
    worker.join();
    return result;
}

class D3D9Preparation : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_made = 0;
        g_refuse = false;
    }
    void TearDown() override { g_refuse = false; }
};

TEST_F(D3D9Preparation, ADevicePreparedOnAnotherThreadDrawsOnTheWindowsThread)
{
    auto* screen = new CD3D9Screen(&CountingFactory);
    ASSERT_EQ(PrepareOnAnotherThread(screen), S_OK);
    EXPECT_EQ(g_made, 1);
    EXPECT_FALSE(screen->Adapters().empty()) << "the adapter table is made with the object";
    EXPECT_EQ(PrepareOnAnotherThread(screen), S_FALSE) << "a second preparation makes nothing more";

    CRendererHarness harness(screen, screen, true);
    ASSERT_TRUE(harness.Ready()) << "the device could not be made from the prepared object";
    EXPECT_EQ(g_made, 1) << "Create took the prepared object";
    const tagDeviceVertex triangle[] = {{20, 20, 0.5f, 1, 0xFFFF0000, 0, 0},
                                        {200, 20, 0.5f, 1, 0xFFFF0000, 0, 0},
                                        {20, 200, 0.5f, 1, 0xFFFF0000, 0, 0}};
    ASSERT_TRUE(harness.BeginFrame());
    harness.Device()->Clear(0x00336699);
    EXPECT_EQ(harness.Device()->Begin3D(), S_OK);
    EXPECT_EQ(harness.Device()->DrawTriangles(triangle, 3), S_OK);
    EXPECT_EQ(harness.Device()->End3D(), S_OK);
    harness.Capture();
    harness.EndFrame();
    EXPECT_TRUE(harness.Pixel(40, 40).Near({255, 0, 0})) << ToString(harness.Pixel(40, 40));
    EXPECT_TRUE(harness.Pixel(300, 220).Near(RgbOf(0x00336699))) << ToString(harness.Pixel(300, 220));

    // A destroyed device's next start makes its Direct3D object anew.
    screen->Destroy();
    ASSERT_EQ(screen->Create(harness.Window()), 1);
    EXPECT_EQ(g_made, 2);
}

TEST_F(D3D9Preparation, AFailedPreparationLeavesTheStartToFailAsBefore)
{
    g_refuse = true;
    auto* screen = new CD3D9Screen(&CountingFactory);
    EXPECT_EQ(PrepareOnAnotherThread(screen), E_FAIL);
    CRendererHarness harness(screen, screen, true);
    EXPECT_FALSE(harness.Ready()) << "a start without a Direct3D object must fail";
    EXPECT_EQ(screen->Device(), nullptr);
    EXPECT_EQ(g_made, 1) << "the failed preparation stands for the start's own attempt";
    // The next start tries again.
    g_refuse = false;
    EXPECT_EQ(screen->Create(harness.Window()), 1);
    EXPECT_EQ(g_made, 2);
}

} // namespace
} // namespace kinovane::testing
