/*
 * Creates a message-recording window, pumps the thread's messages and captures window contents
 * into 32-bit memory bitmaps. The window procedure finds its CRecordingWindow through the window's
 * user data, offers notifications to onMessage and stores them. The pumps share one loop and
 * differ in message range and wake mask. Captures either ask the window to paint into the bitmap
 * or copy its surface, and the pixel readers flush GDI before they touch memory it drew into.
 */
#include "WindowCapture.h"

#include <wincodec.h>

#include <algorithm>
#include <cstdlib>

namespace kinovane::testing {

namespace {
constexpr wchar_t kRecorderClass[] = L"KinovaneTestRecorder";
} // namespace

CRecordingWindow::CRecordingWindow(int width, int height, bool visible)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &CRecordingWindow::Procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kRecorderClass;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        RegisterClassW(&wc);
        registered = true;
    }
    // The object travels as the create parameter, so Procedure can bind it at WM_NCCREATE, before
    // this call has returned a handle.
    window_ =
        CreateWindowExW(0, kRecorderClass, L"test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | (visible ? WS_VISIBLE : 0),
                        40, 40, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
}

CRecordingWindow::~CRecordingWindow()
{
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
}

std::vector<RecordedMessage> CRecordingWindow::Of(UINT message) const
{
    std::vector<RecordedMessage> found;
    for (const RecordedMessage& m : messages)
        if (m.message == message)
            found.push_back(m);
    return found;
}

LRESULT CALLBACK CRecordingWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CRecordingWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find self null and get
    // the default handling.
    if (message == WM_NCCREATE) {
        self = static_cast<CRecordingWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (self && ((message >= WM_USER && message < WM_USER + 100) || message == WM_COMMAND || message == WM_NOTIFY)) {
        LRESULT answer = 0;
        // Recording follows the hook, so a message sent to this window from inside the hook stands
        // earlier in messages than the one that caused it.
        if (self->onMessage && self->onMessage(message, wParam, lParam, &answer)) {
            self->messages.push_back({message, wParam, lParam});
            return answer;
        }
        self->messages.push_back({message, wParam, lParam});
        // WM_COMMAND and WM_NOTIFY have numbers below WM_USER, so unanswered ones are recorded and
        // still go on to DefWindowProcW.
        if (message >= WM_USER)
            return 0;
    }
    // A window closed before its holder goes must not leave a stale handle, which the destructor
    // and Handle() would otherwise use.
    if (message == WM_NCDESTROY && self)
        self->window_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
}

namespace {

// Delivers the queued messages of this thread in [first, last] (all for 0, 0).
void PumpRange(UINT first, UINT last)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, first, last, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool PumpRangeUntil(const std::function<bool()>& done, DWORD limitMs, UINT first, UINT last, DWORD wakeMask)
{
    // The unsigned difference stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // count of 0x10 give 32 ms. A condition that already holds succeeds without any pumping.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > limitMs)
            return false;
        // The wait ends after 10 ms at the latest, so done is asked again even when no message
        // arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, wakeMask);
        PumpRange(first, last);
    }
    return true;
}

} // namespace

namespace {

void CopySurface(HWND window, CMemoryBitmap& bitmap, DWORD area, POINT at, SIZE size)
{
    // No clipping of children: they draw into the same surface and show.
    HDC source = GetDCEx(window, nullptr, DCX_CACHE | area);
    BitBlt(bitmap.Dc(), at.x, at.y, size.cx, size.cy, source, 0, 0, SRCCOPY);
    ReleaseDC(window, source);
    // GDI may batch drawing calls; the flush completes the copy before the bitmap's memory is read
    // directly.
    GdiFlush();
}

} // namespace

void CopyWindowSurface(HWND window, CMemoryBitmap& bitmap, POINT at)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    // DCX_WINDOW puts the origin at the window's corner instead of the client area's, so the size
    // comes from the window rectangle: left 40 and right 440 give 400 pixels.
    CopySurface(window, bitmap, DCX_WINDOW, at, {rect.right - rect.left, rect.bottom - rect.top});
}

void CopyClientSurface(HWND window, CMemoryBitmap& bitmap)
{
    // The bitmap's size, not the window's, decides how much is copied.
    CopySurface(window, bitmap, 0, {0, 0}, {bitmap.Width(), bitmap.Height()});
}

std::wstring TestProgramFolder()
{
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder = module;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::wstring BuildFolderFile(const std::wstring& name)
{
    return TestProgramFolder() + L"..\\" + name;
}

void PumpMessages()
{
    PumpRange(0, 0);
}

bool PumpUntil(const std::function<bool()>& done, DWORD limitMs)
{
    return PumpRangeUntil(done, limitMs, 0, 0, QS_ALLINPUT);
}

bool PumpTimersUntil(const std::function<bool()>& done, DWORD limitMs)
{
    // PeekMessageW delivers messages sent by other threads whatever its filter, so QS_SENDMESSAGE
    // wakes the wait to let those senders go on.
    return PumpRangeUntil(done, limitMs, WM_TIMER, WM_TIMER, QS_TIMER | QS_SENDMESSAGE);
}

namespace {

CGdiObject<HBITMAP> TopDownSection(HDC dc, int width, int height, DWORD*& bits) noexcept
{
    void* first = nullptr;
    CGdiObject<HBITMAP> section = CreateDib32(dc, width, height, true, &first);
    bits = static_cast<DWORD*>(first);
    return section;
}

} // namespace

// Members are initialised in the order the class declares them, and that order matters: dc_ exists
// before the section is made for it, and bits_ takes its null default before TopDownSection fills
// it. Declaring bits_ after bitmap_ would wipe the pointer. Sizes below 1 become 1, so 0 x 5 gives
// 1 x 5.
CMemoryBitmap::CMemoryBitmap(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), dc_(nullptr),
      bitmap_(TopDownSection(dc_.Dc(), width_, height_, bits_)), selection_(dc_.Dc(), bitmap_.Get())
{
}

// Members go in reverse order: the selection before the bitmap, and the bitmap before the device
// context.
CMemoryBitmap::~CMemoryBitmap() = default;

COLORREF CMemoryBitmap::Pixel(int x, int y) const noexcept
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !bits_)
        return CLR_INVALID;
    GdiFlush();
    // Rows of 32-bit pixels need no padding, so the width is the stride. Red and blue change
    // places: 0x00FF8000 in memory becomes the COLORREF 0x000080FF.
    const DWORD bgr = bits_[size_t(y) * size_t(width_) + size_t(x)];
    return RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF);
}

int CMemoryBitmap::Count(const RECT& area, COLORREF color) const noexcept
{
    if (!bits_)
        return 0;
    GdiFlush();
    int count = 0;
    // Right and bottom are exclusive, and an empty or reversed area counts 0.
    for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, height_); ++y)
        for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, width_); ++x) {
            const DWORD bgr = bits_[size_t(y) * size_t(width_) + size_t(x)];
            count += RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF) == color;
        }
    return count;
}

void CMemoryBitmap::Fill(COLORREF color) noexcept
{
    const CGdiObject<HBRUSH> brush(CreateSolidBrush(color));
    const RECT all{0, 0, width_, height_};
    FillRect(dc_.Dc(), &all, brush.Get());
}

bool CMemoryBitmap::SavePng(const std::wstring& path) const
{
    // The thread needs COM initialised, or the factory cannot be created and the answer is false.
    GdiFlush();
    IWICImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory))))
        return false;
    bool written = false;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    // The chain stops at the first failure and leaves the later pointers null, which is why each
    // is tested before its release.
    if (SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->SetSize(UINT(width_), UINT(height_)))) {
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
        // The stride has no padding: a 10 x 3 bitmap passes 40 bytes a row and 120 in all. The
        // frame has to be committed before the encoder.
        written = SUCCEEDED(frame->SetPixelFormat(&format)) &&
                  SUCCEEDED(frame->WritePixels(UINT(height_), UINT(width_) * 4, UINT(width_ * height_ * 4),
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
    return written;
}

std::vector<int> InkRows(const CMemoryBitmap& bitmap, const RECT& area, COLORREF ink, COLORREF paper)
{
    const auto brightness = [](COLORREF c) { return int(GetRValue(c)) + int(GetGValue(c)) + int(GetBValue(c)); };
    std::vector<int> rows;
    for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, bitmap.Height()); ++y) {
        int count = 0;
        for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, bitmap.Width()); ++x) {
            const int b = brightness(bitmap.Pixel(x, y));
            // With black ink (0) and white paper (765), a grey pixel summing to 300 is ink, as 300
            // is less than 465. A tie counts as paper.
            count += std::abs(b - brightness(ink)) < std::abs(b - brightness(paper));
        }
        rows.push_back(count);
    }
    const auto first = std::find_if(rows.begin(), rows.end(), [](int n) { return n > 0; });
    // base() points one past the last row with ink, so counts of 0, 3, 0, 2, 0 give 3, 0, 2.
    // Without ink first is the end and last the beginning, and the result is empty.
    const auto last = std::find_if(rows.rbegin(), rows.rend(), [](int n) { return n > 0; }).base();
    return first < last ? std::vector<int>(first, last) : std::vector<int>();
}

std::vector<int> InkRowsOfText(HFONT font, const std::wstring& text)
{
    const CWindowDc screen(nullptr);
    const HGDIOBJ old = SelectObject(screen.Dc(), font);
    RECT extent{0, 0, 0, 0};
    // Only measures the text; DT_NOPREFIX makes an ampersand count as a character here and in the
    // drawing below.
    DrawTextW(screen.Dc(), text.c_str(), int(text.size()), &extent, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    SelectObject(screen.Dc(), old);
    // Room around the text for glyphs that reach past their cells.
    CMemoryBitmap alone(extent.right + 16, extent.bottom + 16);
    alone.Fill(RGB(255, 255, 255));
    {
        const CSelectObject selected(alone.Dc(), font);
        SetBkMode(alone.Dc(), TRANSPARENT);
        SetTextColor(alone.Dc(), RGB(0, 0, 0));
        RECT place{8, 8, extent.right + 8, extent.bottom + 8};
        DrawTextW(alone.Dc(), text.c_str(), int(text.size()), &place, DT_SINGLELINE | DT_NOPREFIX);
    }
    GdiFlush();
    return InkRows(alone, RECT{0, 0, alone.Width(), alone.Height()}, RGB(0, 0, 0), RGB(255, 255, 255));
}

void PaintInto(HWND window, CMemoryBitmap& bitmap)
{
    SendMessageW(window, WM_PAINT, reinterpret_cast<WPARAM>(bitmap.Dc()), 0);
    GdiFlush();
}

void PrintInto(HWND window, CMemoryBitmap& bitmap)
{
    PrintWindow(window, bitmap.Dc(), PW_CLIENTONLY);
    GdiFlush();
}

void SendMouse(HWND window, UINT message, int x, int y, WPARAM keys)
{
    // Each coordinate is packed into 16 bits; -1 becomes 0xFFFF, which GET_X_LPARAM reads back as
    // -1. The message is sent, so the window has handled it on return.
    SendMessageW(window, message, keys, MAKELPARAM(x, y));
}

} // namespace kinovane::testing
