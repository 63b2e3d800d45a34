/*
 * Drives a renderer through window creation, frames and pixel read-back. Both constructors end in
 * Start, which makes the window and creates the screen object on it; any failure on the way leaves
 * ready_ false. A test then calls BeginFrame, draws, calls Capture before EndFrame, and reads
 * colours with Pixel or writes them out with SavePng. Capture fills the pixel buffer and its
 * format together, and Pixel needs both to decode a colour.
 */
#include "RendererHarness.h"

#include "DisplayTurn.h"

#include "WindowCapture.h"

#include <cstdio>
#include <cstdlib>

namespace kinovane::testing {

// Each channel is compared on its own and the limit is inclusive: with tolerance 8, a red of 100
// matches 108 but not 109.
bool Rgb::Near(Rgb other, int tolerance) const
{
    return std::abs(r - other.r) <= tolerance && std::abs(g - other.g) <= tolerance &&
           std::abs(b - other.b) <= tolerance;
}

std::string ToString(Rgb color)
{
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", color.r, color.g, color.b);
    return text;
}

Rgb RgbOf(unsigned oleColor)
{
    // Red sits in the lowest byte: 0x00C06030 gives (48, 96, 192).
    return {int(oleColor & 0xFF), int((oleColor >> 8) & 0xFF), int((oleColor >> 16) & 0xFF)};
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // Keeps the separator, so a file name can be appended directly. With no separator found, npos
    // + 1 wraps to 0 and the folder is empty.
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

namespace {

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Claims the background as erased, so Windows does not paint over what the renderer has drawn.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeViewWindow(int width, int height)
{
    // A class name can be registered only once per module, so the static runs this for the first
    // window and later ones reuse the result, including a failure.
    static const ATOM atom = [] {
        WNDCLASSW windowClass{};
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = ViewProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KinovaneRendererTestView";
        return RegisterClassW(&windowClass);
    }();
    if (!atom)
        return nullptr;
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_POPUP, FALSE);
    // A top-level window: what the APIs draw into child windows shows only
    // in their own read-back, which is what these tests look at anyway.
    return CreateWindowExW(0, L"KinovaneRendererTestView", L"Renderer test", WS_POPUP, 0, 0, frame.right - frame.left,
                           frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

} // namespace

CRendererHarness::CRendererHarness(const wchar_t* library, int width, int height) : width_(width), height_(height)
{
    // Decided from the file name, case included: ViewD3D9.dll counts as Direct3D and ViewGL.dll
    // does not.
    direct3D_ = std::wstring(library).find(L"D3D") != std::wstring::npos;
    const std::wstring path = ProgramFolder() + L"Renderers\\" + library;
    module_ = LoadLibraryW(path.c_str());
    if (!module_)
        return;
    auto create = reinterpret_cast<CreateScreenObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, kCreateScreenObjectName)));
    if (!create)
        return;
    IUnknown* render = nullptr;
    void* screen = nullptr;
    const CDisplayTurn turn;
    if (create(&render, &screen) != 0 || !render || !screen)
        return;
    // device_ gets a reference of its own from QueryInterface, so the one returned by create is
    // given back next. screen_ is a plain pointer and holds no reference.
    render->QueryInterface(__uuidof(IScreenDevice), device_.put_void());
    render->Release();
    screen_ = static_cast<IScreenObject*>(screen);
    Start();
}

CRendererHarness::CRendererHarness(IScreenDevice* device, IScreenObject* screen, bool direct3D, int width, int height)
    : screen_(screen), direct3D_(direct3D), width_(width), height_(height)
{
    device_.Attach(device);
    Start();
}

void CRendererHarness::Start()
{
    window_ = MakeViewWindow(width_, height_);
    if (!window_ || !device_)
        return;
    const CDisplayTurn turn;
    // Only 1 counts as success; a screen object answering 0 leaves the harness not ready, and
    // BeginFrame then returns false.
    ready_ = screen_->Create(window_) == 1;
    if (ready_)
        device_->SetBatchSize(1024);
}

// The order matters: the screen is destroyed while its window still exists, and the device is
// released by hand before FreeLibrary. Left to the member's destructor, that release would run
// after the body, calling into unloaded code.
CRendererHarness::~CRendererHarness()
{
    if (screen_)
        screen_->Destroy();
    device_ = nullptr;
    if (window_)
        DestroyWindow(window_);
    if (module_)
        FreeLibrary(module_);
}

bool CRendererHarness::BeginFrame()
{
    if (!ready_ || screen_->BeginFrame() != 1)
        return false;
    const RECT all{0, 0, width_, height_};
    screen_->SetClipRect(&all);
    return true;
}

void CRendererHarness::EndFrame()
{
    screen_->EndFrame();
}

void CRendererHarness::Capture()
{
    // Four bytes per pixel in rows without padding: 320 by 240 takes 307200 bytes, 1280 a row.
    // Zeroing drops the previous capture.
    pixels_.assign(std::size_t(width_) * std::size_t(height_) * 4, 0);
    const RECT all{0, 0, width_, height_};
    UINT size = 0;
    device_->ReadPixels(&all, UINT(width_) * 4, pixels_.data(), &format_, &size);
}

Rgb CRendererHarness::Pixel(int x, int y) const
{
    // Outside the window or before a capture the answer is -1 in each channel, which no real pixel
    // has.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty())
        return {-1, -1, -1};
    // Rows run from the top: pixel (10, 2) at width 320 starts at byte (2 * 320 + 10) * 4 = 2600.
    const BYTE* p = pixels_.data() + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4;
    if (format_ == RGBA_8888)
        return {p[0], p[1], p[2]};
    return {p[2], p[1], p[0]};
}

std::wstring CRendererHarness::SavePng(const std::wstring& name) const
{
    CMemoryBitmap bitmap(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // Going through Pixel puts the channels in the right order for either read-back
            // format.
            const Rgb c = Pixel(x, y);
            ::SetPixelV(bitmap.Dc(), x, y, RGB(c.r, c.g, c.b));
        }
    const std::wstring path = ProgramFolder() + name;
    bitmap.SavePng(path);
    return path;
}

} // namespace kinovane::testing
