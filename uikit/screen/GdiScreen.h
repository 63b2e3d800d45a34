// The screen over a Win32 window and GDI: draws straight into the window's
// device context (or one the caller attaches) and owns the default theme.
#pragma once

#include "ScreenObject.h"

#include <array>
#include <memory>
#include <vector>

namespace kinovane {

class CUiThemeElement;

// Owns the fonts it creates, its brush and pen, the device context it took
// in Create and the default theme faces (installed in entries 0..19). It
// cannot make pictures: CreateImage and LockImage answer 0.
class CGdiScreen : public IScreenObject {
public:
    CGdiScreen();
    CGdiScreen(const CGdiScreen&) = delete;
    CGdiScreen& operator=(const CGdiScreen&) = delete;
    virtual ~CGdiScreen();

    int BeginFrame() override { return 1; }
    int EndFrame() override { return 1; }
    int Create(HWND window) override;
    int Destroy() override;
    int Resize() override { return 1; }
    int Present() override { return 1; }
    HWND SetFocus() override;
    BOOL HasFocus() override;
    HWND SetCapture() override;
    BOOL ReleaseCapture() override;
    BOOL HasCapture() override;
    BOOL KillTimer(UINT_PTR id) override;
    UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC callback) override;
    BOOL InvalidateRect(const RECT* rect) override;
    int SaveClip() override;
    void RestoreClip(int token) override;
    BOOL SetClipRect(const RECT* rect) override;
    int Reserved17(const void* argument) override;
    POINT GetOrigin() override;
    BOOL SetOrigin(int x, int y, POINT* previous) override;
    DWORD DrawText(const char* text, int count, const RECT* rect, int dx, int dy, unsigned flags) override;
    int GetTextExtent(const char* text, int count, int* width, int* height) override;
    int GetTextMetrics(int* averageWidth, int* height) override;
    UiColor SetTextColor(UiColor color) override;
    UiColor GetTextColor() override;
    UiColor SetBkColor(UiColor color) override;
    UiColor GetBkColor() override;
    void FillRect(const RECT* rect, UiColor color) override;
    void FrameRect(const RECT* rect, UiColor color) override;
    BOOL DrawEdge(RECT* rect, UINT edge, UINT flags) override;
    void SetCaretPos(int x, int y) override;
    void GetCaretPos(POINT* point) override;
    void ShowCaret(int) override;
    void HideCaret(int) override;
    void SetCaretBlinkTime(UINT milliseconds) override;
    UINT GetCaretBlinkTime() override;
    void CreateCaret(int width, int height) override;
    void DestroyCaret() override;
    UiColor SetBrushColor(UiColor color) override;
    UiColor GetBrushColor() override { return brushColor_; }
    int SetPen(UiColor color, int width, UiPen* previous) override;
    int GetPen(UiPen* pen) override;
    BOOL Polygon(const POINT* points, int count) override;
    BOOL Rectangle(int left, int top, int right, int bottom) override;
    BOOL Ellipse(int left, int top, int right, int bottom, int) override;
    UiHandle CreateImage(int, int, int, int*, int*, int*) override { return 0; }
    BOOL LockImage(UiHandle, const RECT*, int*, int*, void**) override { return 0; }
    int UnlockImage(UiHandle) override { return 1; }
    int DestroyImage(UiHandle image) override;
    UiHandle SelectImage(UiHandle image) override;
    UiHandle GetCurrentImage() override { return image_; }
    void DrawImage(int x, int y, int width, int height, int sourceX, int sourceY) override;
    void DrawImageStretched(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                            int sourceHeight) override;
    void DrawImageEx(int x, int y, int width, int height, int sourceX, int sourceY, int, int, int) override;
    UiHandle CreateFontIndirect(IUiFontDescription* description) override;
    UiHandle CreateFont(const char* faceName, int points, int style) override;
    BOOL DestroyFont(UiHandle font) override;
    UiHandle SelectFont(UiHandle font) override;
    UiHandle GetCurrentFont() override;
    int DrawLine(int x1, int y1, int x2, int y2) override;
    int SetPixel(int x, int y, UiColor color) override;
    IUiThemeFace* SetThemeElement(int index, IUiThemeFace* theme) override;
    IUiThemeFace* GetThemeElement(int index) override;

    // Uses a device context that the caller owns (Destroy is not needed).
    // Releases a context it owned before; the new one stays the caller's.
    virtual void Attach(HWND window, HDC context);
    virtual HWND GetWindow() { return window_; }
    virtual HDC GetDeviceContext() { return dc_; }
    // 1 with the bitmap's size, 0 for none or an unreadable image.
    virtual int GetBitmapSize(UiHandle image, int* width, int* height);

    // Counts for tests of resource handling.
    std::size_t GetFontCount() const { return fonts_.size(); }
    int GetBrushesMade() const { return brushesMade_; }
    int GetBrushesFreed() const { return brushesFreed_; }

private:
    void MakeBrush();
    void FreeBrush();

    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    bool ownsDc_ = false;
    UiHandle image_ = 0;
    BITMAP imageHeader_{};
    UiColor brushColor_;
    HBRUSH brush_ = nullptr;
    UiColor penColor_;
    int penWidth_ = 1;
    HPEN pen_ = nullptr;
    std::vector<HFONT> fonts_;
    std::vector<HBITMAP> images_;
    std::vector<std::unique_ptr<CUiThemeElement>> defaultTheme_;
    std::array<IUiThemeFace*, kUiThemeTableSize> themes_{};
    int brushesMade_ = 0;
    int brushesFreed_ = 0;
};

// The colour value GDI draws for a toolkit colour (system colours resolved
// through GetSysColor, other values taken as they are).
COLORREF ResolveUiColor(UiColor color);

} // namespace kinovane
