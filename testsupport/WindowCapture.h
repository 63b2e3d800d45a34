// Test helpers for plain windows: a parent that records the notifications it
// receives, a message pump, and captures of a window's painting into a
// 32-bit memory bitmap whose pixels can be read or written out as PNG.
#pragma once

#include "GdiObjects.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace kinovane::testing {

struct RecordedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A top-level window that records the messages from WM_USER to WM_USER + 99
// and WM_COMMAND / WM_NOTIFY; `onMessage` (when set) sees them first and may
// answer them.
class CRecordingWindow {
public:
    explicit CRecordingWindow(int width = 400, int height = 300, bool visible = true);
    ~CRecordingWindow();
    CRecordingWindow(const CRecordingWindow&) = delete;
    CRecordingWindow& operator=(const CRecordingWindow&) = delete;

    HWND Handle() const noexcept { return window_; }
    std::vector<RecordedMessage> messages;
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> onMessage;

    // The recorded messages of one kind.
    std::vector<RecordedMessage> Of(UINT message) const;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
};

// Delivers every queued message of this thread.
void PumpMessages();
// A limit for waits on windows and timers that must come: long enough that
// only a hang reaches it on a busy machine.
inline constexpr DWORD kHangLimitMs = 20000;
// Pumps until `done` answers true or about `limitMs` passed; answers `done`.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = kHangLimitMs);
// PumpUntil for timer messages alone. A window holding the capture receives
// the pointer's real moves whenever windows of other programs on the display
// appear or move under it; a test that feeds a drag by hand leaves those
// queued instead of letting them drag elsewhere.
bool PumpTimersUntil(const std::function<bool()>& done, DWORD limitMs = kHangLimitMs);

// A top-down 32-bit memory bitmap.
class CMemoryBitmap {
public:
    CMemoryBitmap(int width, int height);
    ~CMemoryBitmap();
    CMemoryBitmap(const CMemoryBitmap&) = delete;
    CMemoryBitmap& operator=(const CMemoryBitmap&) = delete;

    HDC Dc() const noexcept { return dc_.Dc(); }
    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    // The pixel as a COLORREF (red in the low byte).
    COLORREF Pixel(int x, int y) const noexcept;
    // How many pixels of `area` (clipped to the bitmap) have `color`.
    int Count(const RECT& area, COLORREF color) const noexcept;
    void Fill(COLORREF color) noexcept;
    // Writes the bitmap as a PNG file; false when WIC cannot.
    bool SavePng(const std::wstring& path) const;

private:
    int width_;
    int height_;
    CMemoryDc dc_;
    DWORD* bits_ = nullptr;
    CGdiObject<HBITMAP> bitmap_;
    CSelectObject selection_;
};

// Text drawn whole, row by row: the pixels of each row of `area` (clipped to
// the bitmap) nearer in brightness to `ink` than to `paper`, from the first
// row that has any to the last. A line of text whose descent, underscore or
// top is cut has fewer rows, or fewer pixels in its end rows, than the same
// text drawn alone (InkRowsOfText).
std::vector<int> InkRows(const CMemoryBitmap& bitmap, const RECT& area, COLORREF ink, COLORREF paper);
// The ink rows of `text` drawn alone in `font`, single line, black on white.
std::vector<int> InkRowsOfText(HFONT font, const std::wstring& text);

// Paints the window's client area into a new bitmap of its client size:
// WM_PAINT with the bitmap's device context as wParam.
void PaintInto(HWND window, CMemoryBitmap& bitmap);
// The client area as the window draws it through PrintWindow (its children
// included), for screenshots of composite controls.
void PrintInto(HWND window, CMemoryBitmap& bitmap);

// What the window shows on the display, its children included, read from the
// window's own surface rather than the screen: test cases running beside
// this one share the display, and their windows may lie over this one there.
// The whole window (frame and caption included) goes to `at` in the bitmap;
// the client area goes to the bitmap's top left.
void CopyWindowSurface(HWND window, CMemoryBitmap& bitmap, POINT at = {0, 0});
void CopyClientSurface(HWND window, CMemoryBitmap& bitmap);

// Mouse messages at client points.
void SendMouse(HWND window, UINT message, int x, int y, WPARAM keys = 0);

// The folder of the running test program (the build's bin folder), with a
// trailing backslash.
std::wstring TestProgramFolder();
// A file of the build folder (above the programs' folder), where screenshots go.
std::wstring BuildFolderFile(const std::wstring& name);

} // namespace kinovane::testing
