/*
 * Finds a usable Direct3D 9 configuration for a window and keeps a device running on it.
 * MakeAdapterTable fills adapters_ with the modes that pass the format, vertex processing and
 * depth-stencil checks, and CreateWithChosen makes the device from the current entry. The derived
 * class takes part through hooks: created and ready after creation, losing and ready around a
 * reset, losing and destroying before release. Drawing code is expected to ask RecoverLostDevice
 * before a frame. Table, device and presentation parameters are shared by these steps, so creation
 * has to come before a reset or recovery.
 */
#include "D3D9DeviceBase.h"

#include <algorithm>

namespace kinovane {

namespace {

constexpr UINT kMinimumWidth = 640;
constexpr UINT kMinimumHeight = 400;

struct DepthCandidate {
    D3DFORMAT format;
    UINT depthBits;
    UINT stencilBits;
};

// Tried in this order while the requirements allow.
constexpr DepthCandidate kDepthCandidates[] = {
    {D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},   {D3DFMT_D24X8, 24, 0},
    {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0},
};

// Decides whether clears may include the stencil buffer; Direct3D fails a Clear that names a
// stencil the depth format does not have.
bool HasStencil(D3DFORMAT format)
{
    return format == D3DFMT_D15S1 || format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D24FS8;
}

bool IsSixteenBit(D3DFORMAT format)
{
    return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

} // namespace

CD3D9DeviceBase::CD3D9DeviceBase(Direct3DFactory factory) : factory_(factory ? factory : &Direct3DCreate9) {}

// Runs no hooks, because the derived part is already gone at this point. A derived class has to
// call DestroyDevice itself while its hooks still exist.
CD3D9DeviceBase::~CD3D9DeviceBase() = default;

const D3D9DeviceRecord* CD3D9DeviceBase::ChosenDevice() const
{
    // The table can outlive the device, so without a device there is no chosen record even when
    // adapters_ is filled.
    if (!device_ || chosenAdapter_ >= adapters_.size())
        return nullptr;
    const D3D9Adapter& adapter = adapters_[chosenAdapter_];
    return adapter.currentDevice < adapter.devices.size() ? &adapter.devices[adapter.currentDevice] : nullptr;
}

const D3D9Mode* CD3D9DeviceBase::ChosenMode() const
{
    const D3D9DeviceRecord* device = ChosenDevice();
    return (device && device->currentMode < device->modes.size()) ? &device->modes[device->currentMode] : nullptr;
}

void CD3D9DeviceBase::ListModes(UINT ordinal, D3D9Adapter& adapter, std::vector<D3DDISPLAYMODE>& modes,
                                std::vector<D3DFORMAT>& formats)
{
    // The desktop format goes in first, so it is checked even when no mode passes the size limits.
    formats.push_back(adapter.desktop.Format);
    const UINT count = d3d_->GetAdapterModeCount(ordinal, adapter.desktop.Format);
    for (UINT i = 0; i < count && modes.size() < kMaxListedModes; ++i) {
        D3DDISPLAYMODE mode{};
        if (FAILED(d3d_->EnumAdapterModes(ordinal, adapter.desktop.Format, i, &mode)))
            continue;
        if (mode.Width < kMinimumWidth || mode.Height < kMinimumHeight)
            continue;
        // Clearing the refresh rate makes modes that differ only in it equal: 1024 x 768 at 60 and
        // at 75 Hz become one entry.
        mode.RefreshRate = 0;
        const bool known = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Width == mode.Width && m.Height == mode.Height && m.Format == mode.Format;
        });
        if (known)
            continue;
        modes.push_back(mode);
        if (std::find(formats.begin(), formats.end(), mode.Format) == formats.end() &&
            formats.size() < kMaxListedFormats)
            formats.push_back(mode.Format);
    }
    // Groups the modes by format, then orders them by growing width and height.
    std::sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        if (a.Format != b.Format)
            return a.Format > b.Format;
        if (a.Width != b.Width)
            return a.Width < b.Width;
        return a.Height < b.Height;
    });
}

// Fills `found` with the first vertex processing and the first depth-stencil format that work with
// this format. On false `found` may be half filled and must not be used.
bool CD3D9DeviceBase::ConfirmFormat(UINT ordinal, D3D9DeviceRecord& device, D3DFORMAT format, D3D9Mode& found)
{
    if (FAILED(d3d_->CheckDeviceType(ordinal, device.type, format, format, FALSE)))
        return false;
    const bool hardwareTnL = (device.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    // Ordered from most to least hardware work; the first one the derived class accepts wins.
    // Devices without hardware transform and lighting are offered software processing alone.
    const DWORD hardware[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
                              D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING};
    const DWORD software[] = {D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    bool accepted = false;
    for (DWORD behavior : hardwareTnL ? std::vector<DWORD>(std::begin(hardware), std::end(hardware))
                                      : std::vector<DWORD>(std::begin(software), std::end(software)))
        if (AcceptBehavior(behavior, format)) {
            found.behavior = behavior;
            accepted = true;
            break;
        }
    if (!accepted)
        return false;
    found.depthStencil = D3DFMT_UNKNOWN;
    // With the initial limits of 15 depth and 1 stencil bits, D16 is passed over and D15S1 is the
    // first format tried. After MakeAdapterTable relaxes them to 16 and 0, D16 comes first.
    for (const DepthCandidate& candidate : kDepthCandidates) {
        if (minDepthBits_ > candidate.depthBits || minStencilBits_ > candidate.stencilBits)
            continue;
        if (candidate.stencilBits == 0 && minStencilBits_ > 0)
            continue;
        // A format can exist on the device and still not work with this render target format, so
        // both checks must pass.
        if (SUCCEEDED(d3d_->CheckDeviceFormat(ordinal, device.type, format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                              candidate.format)) &&
            SUCCEEDED(d3d_->CheckDepthStencilMatch(ordinal, device.type, format, format, candidate.format))) {
            found.depthStencil = candidate.format;
            return true;
        }
    }
    return false;
}

// Rebuilds the table for one device type and chooses the first device that can run in a window.
// False means no such device was found, and the current choice must then not be used. The record
// keeps the `description` pointer itself, so the text has to outlive the table.
bool CD3D9DeviceBase::BuildAdapterTable(D3DDEVTYPE type, const char* description)
{
    adapters_.clear();
    const UINT adapterCount = d3d_->GetAdapterCount();
    for (UINT ordinal = 0; ordinal < adapterCount && adapters_.size() < kMaxAdapters; ++ordinal) {
        D3D9Adapter adapter;
        if (FAILED(d3d_->GetAdapterIdentifier(ordinal, 0, &adapter.identifier)) ||
            FAILED(d3d_->GetAdapterDisplayMode(ordinal, &adapter.desktop)))
            continue;
        std::vector<D3DDISPLAYMODE> modes;
        std::vector<D3DFORMAT> formats;
        ListModes(ordinal, adapter, modes, formats);

        D3D9DeviceRecord device;
        device.type = type;
        device.description = description;
        if (FAILED(d3d_->GetDeviceCaps(ordinal, type, &device.caps)))
            continue;
        for (D3DFORMAT format : formats) {
            D3D9Mode confirmed;
            if (!ConfirmFormat(ordinal, device, format, confirmed))
                continue;
            for (const D3DDISPLAYMODE& mode : modes)
                if (mode.Format == format && device.modes.size() < kMaxDeviceModes)
                    device.modes.push_back(
                        {mode.Width, mode.Height, format, confirmed.behavior, confirmed.depthStencil});
            if (format == adapter.desktop.Format) {
                device.canRenderWindowed = true;
                device.windowed = true;
                // A windowed device needs the desktop format even when no
                // listed mode has the minimum size.
                if (std::none_of(device.modes.begin(), device.modes.end(),
                                 [&](const D3D9Mode& m) { return m.format == format; }) &&
                    device.modes.size() < kMaxDeviceModes)
                    device.modes.push_back({adapter.desktop.Width, adapter.desktop.Height, format, confirmed.behavior,
                                            confirmed.depthStencil});
            }
        }
        // Prefers 640 x 480 in a 16-bit format and stops there; otherwise the last 640 x 480 entry
        // stays current, or entry 0 when there is none.
        for (std::size_t i = 0; i < device.modes.size(); ++i) {
            const D3D9Mode& mode = device.modes[i];
            if (mode.width == 640 && mode.height == 480) {
                if (IsSixteenBit(mode.format)) {
                    device.currentMode = i;
                    break;
                }
                device.currentMode = i;
            }
        }
        if (device.modes.empty())
            continue;
        adapter.devices.push_back(std::move(device));
        adapters_.push_back(std::move(adapter));
    }
    for (std::size_t a = 0; a < adapters_.size(); ++a)
        for (std::size_t d = 0; d < adapters_[a].devices.size(); ++d)
            if (adapters_[a].devices[d].windowed) {
                adapters_[a].currentDevice = d;
                chosenAdapter_ = a;
                // A windowed device draws with the desktop's format.
                D3D9DeviceRecord& device = adapters_[a].devices[d];
                // Moves to the first mode in the desktop format unless the current mode has it
                // already; once moved, the condition fails for the rest of the loop.
                for (std::size_t m = 0; m < device.modes.size(); ++m)
                    if (device.modes[m].format == adapters_[a].desktop.Format &&
                        device.modes[device.currentMode].format != adapters_[a].desktop.Format)
                        device.currentMode = m;
                return true;
            }
    return false;
}

// Makes up to three passes: hardware with a stencil, hardware with depth alone, then the reference
// device. The relaxed limits stay in the members, so the reference pass uses them too.
bool CD3D9DeviceBase::MakeAdapterTable()
{
    d3d_.Attach(factory_(D3D_SDK_VERSION));
    if (!d3d_)
        return false;
    bool built = BuildAdapterTable(D3DDEVTYPE_HAL, "HAL");
    if (!built) {
        // No depth format with a stencil bit: take depth alone.
        minDepthBits_ = 16;
        minStencilBits_ = 0;
        built = BuildAdapterTable(D3DDEVTYPE_HAL, "HAL");
    }
    if (!built)
        built = BuildAdapterTable(D3DDEVTYPE_REF, "REF");
    return built;
}

HRESULT CD3D9DeviceBase::PrepareAdapters()
{
    if (device_ || d3d_)
        return S_FALSE;
    preparedTable_ = MakeAdapterTable();
    prepared_ = true;
    // Success here means only that the Direct3D object exists. Whether the table is usable is kept
    // in preparedTable_ for CreateDeviceFor to judge.
    return d3d_ ? S_OK : E_FAIL;
}

bool CD3D9DeviceBase::CreateDeviceFor(HWND window)
{
    deviceWindow_ = window;
    if (device_)
        return true;
    active_ = false;
    // Returns before the prepared table is taken, so a later call with a valid window can still
    // use it.
    if (!IsWindow(window))
        return false;
    // A prepared table is used once; clearing the flag makes a later creation build a new one.
    const bool built = prepared_ ? preparedTable_ : MakeAdapterTable();
    prepared_ = false;
    if (!d3d_)
        return false;
    // The order matters: CreateWithChosen indexes the table unchecked, so it may run only when the
    // table was built. A failure drops table and Direct3D object together, and the next call
    // starts afresh.
    if (!built || FAILED(CreateWithChosen())) {
        adapters_.clear();
        d3d_ = nullptr;
        return false;
    }
    const D3DFORMAT backFormat = adapters_[chosenAdapter_].desktop.Format;
    const D3DDEVTYPE type = ChosenDevice()->type;
    // The capability bit alone is not enough: both 32-bit texture formats must be available, or
    // texture alpha is turned off.
    if (FAILED(d3d_->CheckDeviceFormat(chosenAdapter_, type, backFormat, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8)) ||
        FAILED(d3d_->CheckDeviceFormat(chosenAdapter_, type, backFormat, 0, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8)))
        textureAlpha_ = false;
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    return true;
}

HRESULT CD3D9DeviceBase::CreateWithChosen()
{
    const D3D9Adapter& adapter = adapters_[chosenAdapter_];
    const D3D9DeviceRecord& record = adapter.devices[adapter.currentDevice];
    const D3D9Mode& mode = record.modes[record.currentMode];
    GetClientRect(deviceWindow_, &clientRect_);
    presentation_ = {};
    // A minimised window has an empty client area, and a size of 0 would tell Direct3D to choose
    // the size itself, so each side is at least 1.
    presentation_.BackBufferWidth = UINT(std::max<LONG>(clientRect_.right - clientRect_.left, 1));
    presentation_.BackBufferHeight = UINT(std::max<LONG>(clientRect_.bottom - clientRect_.top, 1));
    presentation_.BackBufferFormat = adapter.desktop.Format;
    presentation_.BackBufferCount = 1;
    presentation_.MultiSampleType = D3DMULTISAMPLE_NONE;
    // The copy swap effect allows just one back buffer and no multisampling, so these three
    // settings belong together.
    presentation_.SwapEffect = D3DSWAPEFFECT_COPY;
    presentation_.hDeviceWindow = deviceWindow_;
    presentation_.Windowed = record.windowed;
    presentation_.EnableAutoDepthStencil = TRUE;
    presentation_.AutoDepthStencilFormat = mode.depthStencil;
    HRESULT hr = d3d_->CreateDevice(UINT(chosenAdapter_), record.type, deviceWindow_, mode.behavior, &presentation_,
                                    device_.put());
    if (FAILED(hr))
        return hr;
    // Replaces the caps read from the adapter with those of the real device, which can depend on
    // its vertex processing. The cast is legal because the record lives in the non-const
    // adapters_.
    device_->GetDeviceCaps(&const_cast<D3D9DeviceRecord&>(record).caps);
    textureAlpha_ = (record.caps.TextureCaps & D3DPTEXTURECAPS_ALPHA) != 0;
    clearFlags_ = HasStencil(mode.depthStencil) ? (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL) : D3DCLEAR_ZBUFFER;
    ReadBackBuffer();
    device_->Clear(0, nullptr, clearFlags_ | D3DCLEAR_TARGET, 0, 1.0f, 0);
    hr = OnDeviceCreated();
    if (SUCCEEDED(hr))
        hr = OnDeviceReady();
    // Both teardown hooks run whichever hook failed, so they have to cope with resources that were
    // never made. They come before the release because they may still need the device.
    if (FAILED(hr)) {
        OnDeviceLosing();
        OnDeviceDestroying();
        device_ = nullptr;
        return hr;
    }
    active_ = true;
    return S_OK;
}

// The local surface reference ends with this function; a back buffer reference still held would
// make a later Reset fail. When the buffer cannot be had, the description stays zeroed.
void CD3D9DeviceBase::ReadBackBuffer()
{
    backBuffer_ = {};
    ComPtr<IDirect3DSurface9> surface;
    if (SUCCEEDED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, surface.put())))
        surface->GetDesc(&backBuffer_);
}

void CD3D9DeviceBase::DestroyDevice()
{
    active_ = false;
    if (device_) {
        OnDeviceLosing();
        OnDeviceDestroying();
        device_ = nullptr;
    }
    // Released after the device. Clearing prepared_ as well makes the next CreateDeviceFor build a
    // new object and table.
    d3d_ = nullptr;
    prepared_ = false;
}

HRESULT CD3D9DeviceBase::ResetDevice()
{
    if (!device_)
        return E_FAIL;
    GetClientRect(deviceWindow_, &clientRect_);
    presentation_.BackBufferWidth = UINT(std::max<LONG>(clientRect_.right - clientRect_.left, 1));
    presentation_.BackBufferHeight = UINT(std::max<LONG>(clientRect_.bottom - clientRect_.top, 1));
    // Reset fails while resources in the default pool are alive, so the hook has to release them
    // first. If Reset then fails, OnDeviceReady is not called and the next attempt runs this hook
    // again, so it must bear being repeated.
    HRESULT hr = OnDeviceLosing();
    if (FAILED(hr))
        return hr;
    hr = device_->Reset(&presentation_);
    if (FAILED(hr))
        return hr;
    ReadBackBuffer();
    return OnDeviceReady();
}

// Needs an existing device, and so does RecoverLostDevice, which calls it first.
HRESULT CD3D9DeviceBase::CooperativeLevel()
{
    return device_->TestCooperativeLevel();
}

bool CD3D9DeviceBase::RecoverLostDevice()
{
    const HRESULT level = CooperativeLevel();
    if (SUCCEEDED(level))
        return true;
    // A device that is still lost cannot be reset yet; the caller skips the frame and asks again
    // later.
    if (level != D3DERR_DEVICENOTRESET)
        return false;
    // The desktop format may have changed while the device was lost, and the windowed back buffer
    // follows it.
    D3DDISPLAYMODE desktop{};
    if (chosenAdapter_ < adapters_.size() && SUCCEEDED(d3d_->GetAdapterDisplayMode(UINT(chosenAdapter_), &desktop)))
        presentation_.BackBufferFormat = desktop.Format;
    // The result is not needed here: after a failed reset the cooperative level still reports it,
    // and the next call tries again.
    ResetDevice();
    return false; // the frame after a reset is skipped as well
}

} // namespace kinovane
