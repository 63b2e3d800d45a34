#include "UiTestHost.h"

#include <wincodec.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kinovane::testing {

CTestRoot::~CTestRoot()
{
    DestroyChildren();
}

LRESULT CTestRoot::PostMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    PostedMessage entry{message, wparam, lparam, {}};
    if (message == 0x8300 && wparam) {
        char* text = reinterpret_cast<char*>(wparam);
        entry.text = text;
        std::free(text); // the receiver owns the page name
    }
    posted.push_back(entry);
    return 1;
}

void CTestRoot::GetBaseFolder(char* buffer, std::size_t size)
{
    UiCopyText(baseFolder, buffer, size);
}

BOOL CRecordingScreen::KillTimer(UINT_PTR id)
{
    timers.push_back({false, id, 0});
    return TRUE;
}

UINT_PTR CRecordingScreen::SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC)
{
    timers.push_back({true, id, milliseconds});
    return failTimers ? 0 : 1;
}

BOOL CRecordingScreen::InvalidateRect(const RECT* rect)
{
    invalidated.push_back(rect ? *rect : RECT{0, 0, 0, 0});
    return TRUE;
}

void CRecordingScreen::DrawImageStretched(int x, int y, int width, int height, int sourceX, int sourceY,
                                          int sourceWidth, int sourceHeight)
{
    images.push_back(
        {{x, y, x + width, y + height}, {sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight}});
    CGdiScreen::DrawImageStretched(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight);
}

void CRecordingScreen::FillRect(const RECT* rect, UiColor color)
{
    if (rect)
        fills.push_back({*rect, color});
    CGdiScreen::FillRect(rect, color);
}

namespace {

const wchar_t kSurfaceClass[] = L"KinovaneUiTestSurface";

void RegisterSurfaceClass()
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kSurfaceClass;
    RegisterClassW(&windowClass);
    registered = true;
}

} // namespace

CUiSurface::CUiSurface(int width, int height) : width_(width), height_(height)
{
    RegisterSurfaceClass();
    window_ = CreateWindowExW(0, kSurfaceClass, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<std::uint32_t*>(bits);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
    Clear(RGB(1, 2, 3));
}

CUiSurface::~CUiSurface()
{
    SelectObject(dc_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    DestroyWindow(window_);
}

COLORREF CUiSurface::Pixel(int x, int y) const
{
    GdiFlush();
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return CLR_INVALID;
    const std::uint32_t value = bits_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

void CUiSurface::Clear(COLORREF color)
{
    GdiFlush();
    const std::uint32_t value = (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
    for (std::size_t i = 0; i < std::size_t(width_) * std::size_t(height_); ++i)
        bits_[i] = value;
}

bool CUiSurface::SavePng(const std::wstring& path) const
{
    GdiFlush();
    IWICImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
        return false;
    bool ok = false;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    if (SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->SetSize(UINT(width_), UINT(height_)))) {
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
        ok = SUCCEEDED(frame->SetPixelFormat(&format)) &&
             SUCCEEDED(frame->WritePixels(UINT(height_), UINT(width_ * 4), UINT(width_ * height_ * 4),
                                          reinterpret_cast<BYTE*>(bits_))) &&
             SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    }
    if (frame)
        frame->Release();
    if (encoder)
        encoder->Release();
    if (stream)
        stream->Release();
    factory->Release();
    return ok;
}

UiFixture::UiFixture(int width, int height) : surface(width, height)
{
    screen.Attach(surface.Window(), surface.Dc());
    root.SetScreen(&screen);
    root.SetPosition(0, 0, width, height);
}

UiFixture::~UiFixture()
{
    root.DestroyChildren();
}

void UiFixture::Load(const std::string& markup)
{
    const std::string path = WriteTempFile(markup);
    root.Load(path.c_str());
    DeleteFileA(path.c_str());
}

void UiFixture::Start()
{
    root.Create();
}

void UiFixture::PaintAll()
{
    root.AddDirtyRect({0, 0, surface.Width(), surface.Height()});
    root.Paint(&screen, root.GetRect());
}

LRESULT UiFixture::Send(UINT message, WPARAM wparam, LPARAM lparam, bool* handled)
{
    bool taken = false;
    const LRESULT result = root.RouteMessage(message, wparam, lparam, taken);
    if (handled)
        *handled = taken;
    return result;
}

LRESULT UiFixture::Click(int x, int y)
{
    Send(WM_MOUSEMOVE, 0, Point(x, y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
    return Send(WM_LBUTTONUP, 0, Point(x, y));
}

CUiElement* UiFixture::Find(const char* name)
{
    return dynamic_cast<CUiElement*>(root.FindByName(name));
}

std::string WriteTempFile(const std::string& text, const char* extension)
{
    static std::atomic<int> counter{0};
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    char name[MAX_PATH + 64];
    std::snprintf(name, sizeof name, "%skvui_%lu_%d%s", folder, GetCurrentProcessId(), counter++, extension);
    if (FILE* file = std::fopen(name, "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    return name;
}

LRESULT CMessageSink::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    if (message == WM_COMMAND || (message >= 0x1480 && message <= 0x1482)) {
        messages.push_back({message, wparam, lparam});
        return 0;
    }
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

std::vector<int> CMessageSink::Of(UINT message) const
{
    std::vector<int> result;
    for (const Message& m : messages)
        if (m.message == message)
            result.push_back(int(m.wparam));
    return result;
}

LPARAM Point(int x, int y)
{
    return MAKELPARAM(WORD(short(x)), WORD(short(y)));
}

std::string TextOf(CUiNode* node, const char* attribute)
{
    char buffer[256] = {};
    if (!node || node->GetAttribute(attribute, buffer, sizeof buffer) != 0)
        return "<none>";
    return buffer;
}

} // namespace kinovane::testing
