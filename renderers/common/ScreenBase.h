// The parts of the drawing surface that both renderers share: window focus,
// capture, timers and caret; origin, colours, pen, clip rectangle with its
// saved copies, glyph fonts, text, frames, edges, rectangles, ellipses and the
// theme table. A renderer adds its images, fills, lines, points and polygons.
#pragma once

#include "ScreenFont.h"
#include "ScreenObject.h"
#include "ScreenShapes.h"

#include <array>
#include <memory>
#include <vector>

namespace kinovane {

class CScreenBase : public IScreenObject {
public:
    HWND SetFocus() override;
    BOOL HasFocus() override;
    HWND SetCapture() override;
    BOOL ReleaseCapture() override;
    BOOL HasCapture() override;
    BOOL KillTimer(UINT_PTR id) override;
    UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC callback) override;
    // Saved clip rectangles nest: the token names the level that RestoreClip
    // goes back to (that copy and every later one are dropped); 0 is no token.
    int SaveClip() override;
    void RestoreClip(int token) override;
    int Reserved17(const void*) override { return 0; }
    POINT GetOrigin() override { return origin_; }
    BOOL SetOrigin(int x, int y, POINT* previous) override;
    DWORD DrawText(const char* text, int count, const RECT* rect, int dx, int dy, unsigned flags) override;
    int GetTextExtent(const char* text, int count, int* width, int* height) override;
    int GetTextMetrics(int*, int*) override { return 0; }
    UiColor SetTextColor(UiColor color) override;
    UiColor GetTextColor() override { return textColor_; }
    UiColor SetBkColor(UiColor color) override;
    UiColor GetBkColor() override { return backColor_; }
    void FrameRect(const RECT* rect, UiColor color) override;
    BOOL DrawEdge(RECT* rect, UINT edge, UINT flags) override;
    void SetCaretPos(int x, int y) override { ::SetCaretPos(x, y); }
    void GetCaretPos(POINT* point) override;
    void ShowCaret(int) override { ::ShowCaret(window_); }
    void HideCaret(int) override { ::HideCaret(window_); }
    void SetCaretBlinkTime(UINT milliseconds) override { ::SetCaretBlinkTime(milliseconds); }
    UINT GetCaretBlinkTime() override { return ::GetCaretBlinkTime(); }
    void CreateCaret(int width, int height) override { ::CreateCaret(window_, nullptr, width, height); }
    void DestroyCaret() override { ::DestroyCaret(); }
    UiColor SetBrushColor(UiColor color) override;
    UiColor GetBrushColor() override { return brushColor_; }
    int SetPen(UiColor color, int width, UiPen* previous) override;
    int GetPen(UiPen* pen) override;
    // Fills with the brush, then frames with the pen, so the frame stays visible.
    BOOL Rectangle(int left, int top, int right, int bottom) override;
    BOOL Ellipse(int left, int top, int right, int bottom, int count) override;
    void DrawImage(int x, int y, int width, int height, int sourceX, int sourceY) override
    {
        DrawImageStretched(x, y, width, height, sourceX, sourceY, width, height);
    }
    void DrawImageStretched(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                            int sourceHeight) override;
    void DrawImageEx(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                     int) override
    {
        DrawImageStretched(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight);
    }
    UiHandle CreateFontIndirect(IUiFontDescription* description) override;
    UiHandle CreateFont(const char* faceName, int points, int style) override;
    BOOL DestroyFont(UiHandle font) override;
    UiHandle SelectFont(UiHandle font) override;
    UiHandle GetCurrentFont() override { return reinterpret_cast<UiHandle>(font_); }
    int DrawLine(int x1, int y1, int x2, int y2) override;
    int SetPixel(int x, int y, UiColor color) override;
    IUiThemeFace* SetThemeElement(int index, IUiThemeFace* theme) override;
    IUiThemeFace* GetThemeElement(int index) override;

    HWND GetWindow() const { return window_; }
    const RECT& ClipRect() const { return clip_; }

protected:
    explicit CScreenBase(int ellipseAngleSign) : ellipseAngleSign_(ellipseAngleSign) {}
    ~CScreenBase() = default;

    // Lines and points in client coordinates (the origin already added).
    virtual void AddLine(const ScreenLine& line) = 0;
    virtual void AddPoint(int x, int y, std::uint32_t color) = 0;
    // An image quad in client coordinates with its texture coordinates, in
    // the image colour; the selected image's size is in selectedWidth_ and
    // selectedHeight_ (0 when none).
    virtual void AddImageQuad(float x, float y, float width, float height, float u0, float v0, float u1, float v1) = 0;
    // DrawText's blending of the glyphs over what is there.
    virtual void BeginTextBlend() = 0;
    virtual void EndTextBlend() = 0;
    // The vertex colour of text quads for a text colour.
    virtual std::uint32_t TextVertexColor(UiColor color) const = 0;

    // Destroys every font with its atlas (device or context going away).
    void DestroyAllFonts();
    CScreenFont* FindFont(UiHandle font) const;

    HWND window_ = nullptr;
    POINT origin_{0, 0};
    RECT clip_{0, 0, 0, 0};
    UiColor backColor_ = 0;
    UiColor textColor_ = 0x00FFFFFF;
    UiColor brushColor_ = 0x00FFFFFF;
    UiColor penColor_ = 0;
    int penWidth_ = 1;
    // The vertex colour of image quads (opaque grey 200 unless text is drawn).
    std::uint32_t imageColor_ = 0xFFC8C8C8u;
    int selectedWidth_ = 0;
    int selectedHeight_ = 0;

private:
    int ellipseAngleSign_;
    std::vector<RECT> savedClips_;
    std::vector<std::unique_ptr<CScreenFont>> fonts_;
    CScreenFont* font_ = nullptr;
    std::array<IUiThemeFace*, kUiThemeTableSize> themes_{};
};

} // namespace kinovane
