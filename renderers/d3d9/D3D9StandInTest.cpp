// The Direct3D 9 renderer's device choice and recovery on machines that Wine
// cannot show: a stand-in Direct3D object without a HAL device, without
// stencil depth formats, or with more adapters and modes than the table
// holds, and a device that reports itself lost.
#include "D3D9Screen.h"
#include "RendererHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace kinovane::testing {
namespace {

struct StandInFaults {
    bool noHal = false;     // the HAL device type is refused everywhere
    bool noStencil = false; // depth formats with stencil bits are refused
    UINT adapters = 0;      // reports this many adapters (all the first one)
    UINT modes = 0;         // reports this many display modes per format
};

StandInFaults g_faults;

// Forwards to the real Direct3D object, with the faults above; a REF device
// is made as the real HAL device (Wine has no REF device).
class CStandInDirect3D final : public IDirect3D9 {
public:
    explicit CStandInDirect3D(IDirect3D9* real) : real_(real) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != __uuidof(IDirect3D9))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++count_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --count_;
        if (!left) {
            real_->Release();
            delete this;
        }
        return left;
    }
    STDMETHODIMP RegisterSoftwareDevice(void* init) override { return real_->RegisterSoftwareDevice(init); }
    STDMETHODIMP_(UINT) GetAdapterCount() override
    {
        return g_faults.adapters ? g_faults.adapters : real_->GetAdapterCount();
    }
    STDMETHODIMP GetAdapterIdentifier(UINT, DWORD flags, D3DADAPTER_IDENTIFIER9* id) override
    {
        return real_->GetAdapterIdentifier(0, flags, id);
    }
    STDMETHODIMP_(UINT) GetAdapterModeCount(UINT, D3DFORMAT format) override
    {
        return g_faults.modes ? g_faults.modes : real_->GetAdapterModeCount(0, format);
    }
    STDMETHODIMP EnumAdapterModes(UINT, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override
    {
        if (!g_faults.modes)
            return real_->EnumAdapterModes(0, format, mode, out);
        // Distinct sizes from 640 x 480 upwards.
        *out = {640 + mode * 8, 480 + mode * 4, 60, format};
        return D3D_OK;
    }
    STDMETHODIMP GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override
    {
        return real_->GetAdapterDisplayMode(0, mode);
    }
    STDMETHODIMP CheckDeviceType(UINT, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back, BOOL windowed) override
    {
        if (Refused(type))
            return D3DERR_NOTAVAILABLE;
        return real_->CheckDeviceType(0, D3DDEVTYPE_HAL, display, back, windowed);
    }
    STDMETHODIMP CheckDeviceFormat(UINT, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                   D3DRESOURCETYPE resource, D3DFORMAT format) override
    {
        if (Refused(type))
            return D3DERR_NOTAVAILABLE;
        if (g_faults.noStencil && (usage & D3DUSAGE_DEPTHSTENCIL) &&
            (format == D3DFMT_D15S1 || format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4))
            return D3DERR_NOTAVAILABLE;
        return real_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapterFormat, usage, resource, format);
    }
    STDMETHODIMP CheckDeviceMultiSampleType(UINT, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                            D3DMULTISAMPLE_TYPE multisample, DWORD* quality) override
    {
        return real_->CheckDeviceMultiSampleType(0, Real(type), format, windowed, multisample, quality);
    }
    STDMETHODIMP CheckDepthStencilMatch(UINT, D3DDEVTYPE type, D3DFORMAT adapter, D3DFORMAT target,
                                        D3DFORMAT depth) override
    {
        if (Refused(type))
            return D3DERR_NOTAVAILABLE;
        return real_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, adapter, target, depth);
    }
    STDMETHODIMP CheckDeviceFormatConversion(UINT, D3DDEVTYPE type, D3DFORMAT source, D3DFORMAT target) override
    {
        return real_->CheckDeviceFormatConversion(0, Real(type), source, target);
    }
    STDMETHODIMP GetDeviceCaps(UINT, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (Refused(type))
            return D3DERR_NOTAVAILABLE;
        const HRESULT hr = real_->GetDeviceCaps(0, D3DDEVTYPE_HAL, caps);
        caps->DeviceType = type;
        return hr;
    }
    STDMETHODIMP_(HMONITOR) GetAdapterMonitor(UINT) override { return real_->GetAdapterMonitor(0); }
    STDMETHODIMP CreateDevice(UINT, D3DDEVTYPE type, HWND focus, DWORD behavior, D3DPRESENT_PARAMETERS* parameters,
                              IDirect3DDevice9** device) override
    {
        if (Refused(type))
            return D3DERR_NOTAVAILABLE;
        lastType_ = type;
        return real_->CreateDevice(0, D3DDEVTYPE_HAL, focus, behavior, parameters, device);
    }

    static D3DDEVTYPE lastType_;

private:
    static bool Refused(D3DDEVTYPE type) { return g_faults.noHal && type == D3DDEVTYPE_HAL; }
    static D3DDEVTYPE Real(D3DDEVTYPE) { return D3DDEVTYPE_HAL; }

    IDirect3D9* real_;
    ULONG count_ = 1;
};

D3DDEVTYPE CStandInDirect3D::lastType_ = D3DDEVTYPE_HAL;

IDirect3D9* WINAPI MakeStandIn(UINT version)
{
    IDirect3D9* real = Direct3DCreate9(version);
    return real ? new CStandInDirect3D(real) : nullptr;
}

// The screen with a cooperative level the test sets.
class CLosableScreen : public CD3D9Screen {
public:
    CLosableScreen() : CD3D9Screen(&MakeStandIn) {}
    HRESULT level = D3D_OK;

protected:
    HRESULT CooperativeLevel() override { return level == D3D_OK ? CD3D9Screen::CooperativeLevel() : level; }
};

class D3D9StandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_faults = {};
        window_ = CreateWindowExW(0, L"STATIC", L"stand-in", WS_POPUP, 0, 0, kViewWidth, kViewHeight, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        screen_ = new CLosableScreen();
    }
    void TearDown() override
    {
        if (screen_) {
            screen_->Destroy();
            screen_->Release();
        }
        DestroyWindow(window_);
        g_faults = {};
    }

    HWND window_ = nullptr;
    CLosableScreen* screen_ = nullptr;
};

TEST_F(D3D9StandInTest, WithoutAHalDeviceTheReferenceDeviceIsTaken)
{
    g_faults.noHal = true;
    ASSERT_EQ(screen_->Create(window_), 1);
    ASSERT_NE(screen_->ChosenDevice(), nullptr);
    EXPECT_EQ(screen_->ChosenDevice()->type, D3DDEVTYPE_REF);
    EXPECT_STREQ(screen_->ChosenDevice()->description, "REF");
    EXPECT_EQ(CStandInDirect3D::lastType_, D3DDEVTYPE_REF);
}

TEST_F(D3D9StandInTest, WithoutStencilFormatsDepthAloneIsTaken)
{
    g_faults.noStencil = true;
    ASSERT_EQ(screen_->Create(window_), 1);
    ASSERT_NE(screen_->ChosenMode(), nullptr);
    const D3DFORMAT depth = screen_->ChosenMode()->depthStencil;
    EXPECT_TRUE(depth == D3DFMT_D16 || depth == D3DFMT_D24X8 || depth == D3DFMT_D32) << depth;
    EXPECT_EQ(screen_->ChosenDevice()->type, D3DDEVTYPE_HAL);
    EXPECT_EQ(screen_->ClearFlags(), DWORD(D3DCLEAR_ZBUFFER));
}

TEST_F(D3D9StandInTest, TheAdapterTableKeepsItsLimits)
{
    g_faults.adapters = 14;
    g_faults.modes = 400;
    ASSERT_EQ(screen_->Create(window_), 1);
    EXPECT_EQ(screen_->Adapters().size(), kMaxAdapters);
    for (const D3D9Adapter& adapter : screen_->Adapters()) {
        ASSERT_LE(adapter.devices.size(), kMaxDevicesPerAdapter);
        for (const D3D9DeviceRecord& device : adapter.devices)
            EXPECT_LE(device.modes.size(), kMaxDeviceModes);
    }
}

TEST_F(D3D9StandInTest, ALostDeviceSkipsFramesUntilItIsReset)
{
    ASSERT_EQ(screen_->Create(window_), 1);
    EXPECT_EQ(screen_->BeginFrame(), 1);
    screen_->EndFrame();
    screen_->level = D3DERR_DEVICELOST;
    EXPECT_EQ(screen_->BeginFrame(), 0);
    EXPECT_EQ(screen_->Present(), 0);
    screen_->level = D3DERR_DEVICENOTRESET;
    // The reset happens here; the frame is skipped all the same.
    EXPECT_EQ(screen_->BeginFrame(), 0);
    screen_->level = D3D_OK;
    ASSERT_EQ(screen_->BeginFrame(), 1);
    // The batch buffer was made again: 3D drawing still works.
    const tagDeviceVertex triangle[] = {{10, 10, 0.5f, 1, 0xFFFF0000, 0, 0},
                                        {100, 10, 0.5f, 1, 0xFFFF0000, 0, 0},
                                        {10, 100, 0.5f, 1, 0xFFFF0000, 0, 0}};
    EXPECT_EQ(screen_->Begin3D(), S_OK);
    EXPECT_EQ(screen_->DrawTriangles(triangle, 3), S_OK);
    EXPECT_EQ(screen_->End3D(), S_OK);
    screen_->EndFrame();
    EXPECT_EQ(screen_->Present(), 1);
}

TEST_F(D3D9StandInTest, CreateOnAHandleThatIsNoWindowFails)
{
    EXPECT_EQ(screen_->Create(reinterpret_cast<HWND>(0x1234)), 0);
    EXPECT_EQ(screen_->Device(), nullptr);
    EXPECT_EQ(screen_->BeginFrame(), 0);
    // A second Create while a device exists only takes the new window.
    ASSERT_EQ(screen_->Create(window_), 1);
    IDirect3DDevice9* device = screen_->Device();
    EXPECT_EQ(screen_->Create(window_), 1);
    EXPECT_EQ(screen_->Device(), device);
}

} // namespace
} // namespace kinovane::testing
