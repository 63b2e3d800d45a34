// Where a renderer draws when the platform cannot show 3D frames of a child
// window: a hidden top-level window of the view's size that holds the
// renderer's device, and a screen object that draws through the renderer but
// keeps everything about windows (focus, capture, timers, invalidation,
// caret) on the view's own window, so the toolkit never learns of the
// hidden one. The frames reach the view read back and painted through GDI.
#pragma once

#include "ScreenObject.h"
#include "Window.h"

namespace kinovane {

// Create makes the window and Follow only resizes it, so Follow does nothing until Create has
// succeeded. Both take their size from the view's client area with a floor of 1 by 1: a view that
// reports 0 by 0, or a null view, gives a 1 by 1 window, so a device is not asked to draw into an
// empty area.
class CRenderWindow final : public uikit::CWindowBase {
public:
    // A hidden window with the client size of `view`.
    HWND Create(HWND view) noexcept;
    // Follows the view's client size.
    void Follow(HWND view) noexcept;
};

// Attach has to come before any other use. The window half of the interface works on `view_` and
// the drawing half goes straight to `inner_`, which is dereferenced without a check. A new method
// of IScreenObject has to be placed in the right half: whatever the toolkit could use to notice a
// window belongs to the view.
class CRedirectedScreen final : public IScreenObject {
public:
    // Stores the two pointers and nothing more: the renderer is not started here, and neither
    // object is owned, so both must outlive their use through this screen. A second call swaps the
    // renderer without stopping the earlier one.
    void Attach(IScreenObject* renderer, HWND view) noexcept
    {
        inner_ = renderer;
        view_ = view;
    }
    // The renderer behind this screen, or null before Attach.
    IScreenObject* Inner() const noexcept { return inner_; }

    // The view's window.
    HWND SetFocus() override { return ::SetFocus(view_); }
    // True for the view itself only; focus on a child window of the view counts as no focus.
    // GetFocus sees just the calling thread's windows, so ask from the view's thread.
    BOOL HasFocus() override { return ::GetFocus() == view_; }
    HWND SetCapture() override { return ::SetCapture(view_); }
    // The system call names no window: it ends the capture of whichever window of this thread
    // holds it, even if that is not the view. Ask HasCapture first where that matters.
    BOOL ReleaseCapture() override { return ::ReleaseCapture(); }
    BOOL HasCapture() override { return ::GetCapture() == view_; }
    BOOL KillTimer(UINT_PTR id) override { return ::KillTimer(view_, id); }
    // With a null callback the ticks arrive as WM_TIMER at the view's window procedure. Setting an
    // `id` that already runs on the view replaces that timer, and KillTimer finds it again by the
    // same pair of window and id.
    UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC callback) override
    {
        return ::SetTimer(view_, id, milliseconds, callback);
    }
    // FALSE leaves the background unerased before the next paint, which avoids flicker as the
    // frame covers it. A null `rect` marks the whole client area.
    BOOL InvalidateRect(const RECT* rect) override { return ::InvalidateRect(view_, rect, FALSE); }
    // The system keeps one caret per message queue, so no window is named here. The position is in
    // client coordinates of the window that owns the caret, which is the view after CreateCaret.
    void SetCaretPos(int x, int y) override { ::SetCaretPos(x, y); }
    void GetCaretPos(POINT* point) override { ::GetCaretPos(point); }
    // The argument is ignored. Hiding adds up in the system: after two HideCaret calls the caret
    // needs two ShowCaret calls to appear.
    void ShowCaret(int) override { ::ShowCaret(view_); }
    void HideCaret(int) override { ::HideCaret(view_); }
    void SetCaretBlinkTime(UINT milliseconds) override { ::SetCaretBlinkTime(milliseconds); }
    UINT GetCaretBlinkTime() override { return ::GetCaretBlinkTime(); }
    // The null bitmap asks for a solid block of the given size. A new caret replaces the queue's
    // former one and starts hidden, so ShowCaret has to follow.
    void CreateCaret(int width, int height) override { ::CreateCaret(view_, nullptr, width, height); }
    void DestroyCaret() override { ::DestroyCaret(); }

    // The renderer's drawing.
    int BeginFrame() override { return inner_->BeginFrame(); }
    int EndFrame() override { return inner_->EndFrame(); }
    // Passes the caller's window on unchanged and does not put `view_` in its place: whoever
    // starts the renderer decides that its device goes on the hidden window.
    int Create(HWND window) override { return inner_->Create(window); }
    int Destroy() override { return inner_->Destroy(); }
    int Resize() override { return inner_->Resize(); }
    int Present() override { return inner_->Present(); }
    // The token is the renderer's own and must go back through RestoreClip while the same renderer
    // is attached.
    int SaveClip() override { return inner_->SaveClip(); }
    void RestoreClip(int token) override { inner_->RestoreClip(token); }
    BOOL SetClipRect(const RECT* rect) override { return inner_->SetClipRect(rect); }
    int Reserved17(const void* argument) override { return inner_->Reserved17(argument); }
    // Coordinates pass through untranslated here and in the drawing calls below. That works
    // because the hidden window has the view's client size, so a point such as (10, 20) is the
    // same place in both.
    POINT GetOrigin() override { return inner_->GetOrigin(); }
    BOOL SetOrigin(int x, int y, POINT* previous) override { return inner_->SetOrigin(x, y, previous); }
    DWORD DrawText(const char* text, int count, const RECT* rect, int dx, int dy, unsigned flags) override
    {
        return inner_->DrawText(text, count, rect, dx, dy, flags);
    }
    int GetTextExtent(const char* text, int count, int* width, int* height) override
    {
        return inner_->GetTextExtent(text, count, width, height);
    }
    int GetTextMetrics(int* averageWidth, int* height) override { return inner_->GetTextMetrics(averageWidth, height); }
    UiColor SetTextColor(UiColor color) override { return inner_->SetTextColor(color); }
    UiColor GetTextColor() override { return inner_->GetTextColor(); }
    UiColor SetBkColor(UiColor color) override { return inner_->SetBkColor(color); }
    UiColor GetBkColor() override { return inner_->GetBkColor(); }
    void FillRect(const RECT* rect, UiColor color) override { inner_->FillRect(rect, color); }
    void FrameRect(const RECT* rect, UiColor color) override { inner_->FrameRect(rect, color); }
    BOOL DrawEdge(RECT* rect, UINT edge, UINT flags) override { return inner_->DrawEdge(rect, edge, flags); }
    UiColor SetBrushColor(UiColor color) override { return inner_->SetBrushColor(color); }
    UiColor GetBrushColor() override { return inner_->GetBrushColor(); }
    int SetPen(UiColor color, int width, UiPen* previous) override { return inner_->SetPen(color, width, previous); }
    int GetPen(UiPen* pen) override { return inner_->GetPen(pen); }
    BOOL Polygon(const POINT* points, int count) override { return inner_->Polygon(points, count); }
    BOOL Rectangle(int left, int top, int right, int bottom) override
    {
        return inner_->Rectangle(left, top, right, bottom);
    }
    BOOL Ellipse(int left, int top, int right, int bottom, int points) override
    {
        return inner_->Ellipse(left, top, right, bottom, points);
    }
    // Image handles, like the font handles below, are the renderer's and are not wrapped. One kept
    // across an Attach to another renderer would reach an object that did not make it.
    UiHandle CreateImage(int width, int height, int format, int* madeWidth, int* madeHeight, int* madeFormat) override
    {
        return inner_->CreateImage(width, height, format, madeWidth, madeHeight, madeFormat);
    }
    BOOL LockImage(UiHandle image, const RECT* rect, int* pitch, int* format, void** pixels) override
    {
        return inner_->LockImage(image, rect, pitch, format, pixels);
    }
    int UnlockImage(UiHandle image) override { return inner_->UnlockImage(image); }
    int DestroyImage(UiHandle image) override { return inner_->DestroyImage(image); }
    UiHandle SelectImage(UiHandle image) override { return inner_->SelectImage(image); }
    UiHandle GetCurrentImage() override { return inner_->GetCurrentImage(); }
    void DrawImage(int x, int y, int width, int height, int sourceX, int sourceY) override
    {
        inner_->DrawImage(x, y, width, height, sourceX, sourceY);
    }
    void DrawImageStretched(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                            int sourceHeight) override
    {
        inner_->DrawImageStretched(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight);
    }
    void DrawImageEx(int x, int y, int width, int height, int sourceX, int sourceY, int extra1, int extra2,
                     int extra3) override
    {
        inner_->DrawImageEx(x, y, width, height, sourceX, sourceY, extra1, extra2, extra3);
    }
    UiHandle CreateFontIndirect(IUiFontDescription* description) override
    {
        return inner_->CreateFontIndirect(description);
    }
    UiHandle CreateFont(const char* faceName, int points, int style) override
    {
        return inner_->CreateFont(faceName, points, style);
    }
    BOOL DestroyFont(UiHandle font) override { return inner_->DestroyFont(font); }
    UiHandle SelectFont(UiHandle font) override { return inner_->SelectFont(font); }
    UiHandle GetCurrentFont() override { return inner_->GetCurrentFont(); }
    int DrawLine(int x1, int y1, int x2, int y2) override { return inner_->DrawLine(x1, y1, x2, y2); }
    int SetPixel(int x, int y, UiColor color) override { return inner_->SetPixel(x, y, color); }
    IUiThemeFace* SetThemeElement(int index, IUiThemeFace* theme) override
    {
        return inner_->SetThemeElement(index, theme);
    }
    IUiThemeFace* GetThemeElement(int index) override { return inner_->GetThemeElement(index); }

private:
    // Not owned; must be set before the first drawing call.
    IScreenObject* inner_ = nullptr;
    HWND view_ = nullptr;
};

} // namespace kinovane
