/*
 * Decides how a drawn frame gets to the window and carries it there. Choose stores the decision,
 * and Show follows it on each frame, either presenting through the screen object or reading the
 * pixels back and painting them with GDI. The read-back path converts a frame only when it is not
 * already BGRA_8888, and keeps its buffers and blitter for the next frame.
 */
#include "FramePresenter.h"

#include "TextureBlitter.h"

namespace kinovane {

bool PlatformShowsChildWindowFrames() noexcept
{
    // Wine's ntdll names itself through this export; Windows' has none.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return !(ntdll && GetProcAddress(ntdll, "wine_get_version"));
}

// A null or top-level window leaves read-back off; the answer stands until the next Choose or
// ForceReadBack.
void CFramePresenter::Choose(HWND window) noexcept
{
    const bool child = window && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0;
    readBack_ = child && !PlatformShowsChildWindowFrames();
}

int CFramePresenter::Show(IScreenObject* screen, IScreenDevice* device, HWND window)
{
    if (readBack_ && device && window)
        return PaintReadBack(device, window) ? 1 : 0;
    return screen ? screen->Present() : 0;
}

bool CFramePresenter::PaintReadBack(IScreenDevice* device, HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    const LONG width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0)
        return false;
    // Four bytes a pixel, so a 640 by 480 client area gives a pitch of 2560 and 1228800 bytes.
    const std::size_t pitch = std::size_t(width) * 4;
    pixels_.resize(pitch * std::size_t(height));
    UINT format = 0, bytes = 0;
    if (FAILED(device->ReadPixels(&client, UINT(pitch), pixels_.data(), &format, &bytes)) || bytes == 0)
        return false;
    const BYTE* shown = pixels_.data();
    if (format != BGRA_8888) {
        if (!blitter_ && FAILED(CreateTextureBlitter(blitter_.put())))
            return false;
        converted_.resize(pixels_.size());
        tagImageInfo source{width, height, eTextureFormat(format), LONG(pitch), pixels_.data(), 0, nullptr};
        tagImageInfo target{width, height, BGRA_8888, LONG(pitch), converted_.data(), 0, nullptr};
        if (FAILED(blitter_->Blt(&target, 0, 0, width, height, &source, 0, 0)))
            return false;
        shown = converted_.data();
    }
    BITMAPINFO info{};
    // The negative height marks the rows as top-down, matching the order they are handed over in.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = GetDC(window);
    if (!dc)
        return false;
    const int rows =
        SetDIBitsToDevice(dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), shown, &info, DIB_RGB_COLORS);
    ReleaseDC(window, dc);
    return rows > 0;
}

} // namespace kinovane
