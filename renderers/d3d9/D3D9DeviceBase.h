// The Direct3D 9 device of a window: the adapter table, the choice of device
// type, vertex processing and depth-stencil format, device creation, resets
// after a resize and recovery of a lost device. The screen object derives
// from it and fills the hooks.
#pragma once

#include "com/ComPtr.h"

#include <d3d9.h>

#include <vector>

namespace kinovane {

// Makes the Direct3D object; tests hand in stand-ins for missing devices.
using Direct3DFactory = IDirect3D9*(WINAPI*)(UINT sdkVersion);

struct D3D9Mode {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD behavior = 0;
    D3DFORMAT depthStencil = D3DFMT_UNKNOWN;
};

struct D3D9DeviceRecord {
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    D3DCAPS9 caps{};
    const char* description = "";
    bool canRenderWindowed = false;
    bool windowed = false;
    std::vector<D3D9Mode> modes;
    std::size_t currentMode = 0;
};

struct D3D9Adapter {
    D3DADAPTER_IDENTIFIER9 identifier{};
    D3DDISPLAYMODE desktop{};
    std::vector<D3D9DeviceRecord> devices;
    std::size_t currentDevice = 0;
};

// Fixed limits of the table; what an adapter lists beyond them is left out.
inline constexpr std::size_t kMaxAdapters = 10;
inline constexpr std::size_t kMaxDevicesPerAdapter = 5;
inline constexpr std::size_t kMaxDeviceModes = 150;
inline constexpr std::size_t kMaxListedModes = 100;
inline constexpr std::size_t kMaxListedFormats = 20;

class CD3D9DeviceBase {
public:
    explicit CD3D9DeviceBase(Direct3DFactory factory);
    CD3D9DeviceBase(const CD3D9DeviceBase&) = delete;
    CD3D9DeviceBase& operator=(const CD3D9DeviceBase&) = delete;

    IDirect3DDevice9* Device() const { return device_.Get(); }
    const std::vector<D3D9Adapter>& Adapters() const { return adapters_; }
    // The device record and mode the device was made with, or null.
    const D3D9DeviceRecord* ChosenDevice() const;
    const D3D9Mode* ChosenMode() const;
    bool TexturesHaveAlpha() const { return textureAlpha_; }
    DWORD ClearFlags() const { return clearFlags_; }
    const D3DSURFACE_DESC& BackBuffer() const { return backBuffer_; }

protected:
    virtual ~CD3D9DeviceBase();

    // Makes the Direct3D object and its adapter table ahead of
    // CreateDeviceFor, which then takes them (on any thread: neither needs a
    // window). S_FALSE when they exist already, E_FAIL when the Direct3D
    // object could not be made (CreateDeviceFor then fails as it would).
    HRESULT PrepareAdapters();
    // Creates the device on `window`; true when a device exists afterwards.
    bool CreateDeviceFor(HWND window);
    // Releases the device and the Direct3D object (hooks first).
    void DestroyDevice();
    // Resets the device to the window's client size; the first failure.
    HRESULT ResetDevice();
    // True when the device may draw; a device that can be reset is reset
    // (and this frame is still skipped).
    bool RecoverLostDevice();

    // The device's cooperative level; tests make a device lost through it.
    virtual HRESULT CooperativeLevel();
    virtual HRESULT OnDeviceReady() = 0;
    virtual void OnDeviceDestroying() = 0;
    virtual HRESULT OnDeviceCreated() = 0;
    virtual HRESULT OnDeviceLosing() = 0;
    virtual bool AcceptBehavior(DWORD behavior, D3DFORMAT format) = 0;

    HWND deviceWindow_ = nullptr;
    RECT clientRect_{};
    bool active_ = false;
    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> device_;
    D3DPRESENT_PARAMETERS presentation_{};

private:
    // The Direct3D object and the table of the first device type that has a
    // windowed device; false when there is none.
    bool MakeAdapterTable();
    bool BuildAdapterTable(D3DDEVTYPE type, const char* description);
    void ListModes(UINT ordinal, D3D9Adapter& adapter, std::vector<D3DDISPLAYMODE>& modes,
                   std::vector<D3DFORMAT>& formats);
    bool ConfirmFormat(UINT ordinal, D3D9DeviceRecord& device, D3DFORMAT format, D3D9Mode& found);
    HRESULT CreateWithChosen();
    void ReadBackBuffer();

    Direct3DFactory factory_;
    std::vector<D3D9Adapter> adapters_;
    std::size_t chosenAdapter_ = 0;
    UINT minDepthBits_ = 15;
    UINT minStencilBits_ = 1;
    bool textureAlpha_ = false;
    DWORD clearFlags_ = D3DCLEAR_ZBUFFER;
    D3DSURFACE_DESC backBuffer_{};
    // PrepareAdapters ran and CreateDeviceFor has not yet taken its table.
    bool prepared_ = false;
    bool preparedTable_ = false;
};

} // namespace kinovane
