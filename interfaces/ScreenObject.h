// The drawing surface that the windowless toolkit and the views draw through.
// A plain table of operations (no reference counting) whose order is fixed:
// renderer libraries hand their own implementations to the main program.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kinovane {

// 32-bit colour, red in the low byte; the top bit set names a system colour
// by the number in the low bits.
using UiColor = std::uint32_t;
inline constexpr UiColor kUiSystemColorFlag = 0x80000000u;
constexpr UiColor UiSystemColor(int index)
{
    return kUiSystemColorFlag | UiColor(index);
}
constexpr bool IsUiSystemColor(UiColor color)
{
    return (color & kUiSystemColorFlag) != 0;
}

// Opaque font and image handles made by one screen; 0 is none.
using UiHandle = std::uintptr_t;

// Text-drawing flags (also the names of the "textalign" attributes).
enum eUiTextFlags : unsigned {
    uiTextLeft = 0x1,
    uiTextRight = 0x2,
    uiTextTop = 0x4,
    uiTextBottom = 0x8,
    uiTextHCenter = 0x10,
    uiTextVCenter = 0x20,
    uiTextTransparent = 0x40,
    uiTextControl = 0x100, // set by the controls; no effect on drawing
};

// Font style bits.
enum eUiFontStyle : int {
    uiFontBold = 1,
    uiFontItalic = 2,
    uiFontUnderline = 4,
    uiFontStrikeout = 8,
};

// Theme indexes of the screen's theme table (entries 20 to 255 are free).
enum eUiThemeIndex : int {
    uiThemeScrollBar = 0,
    uiThemeButton,
    uiThemeCheckBox,
    uiThemeRadioButton,
    uiThemeEditBox,
    uiThemeTab,
    uiThemeComboBox,
    uiThemeListBox,
    uiThemeHeader,
    uiThemeMenu,
    uiThemeProgressBar,
    uiThemeSpinButton,
    uiThemeSlider,
    uiThemeTree,
    uiThemeFrame,
    uiThemeLabel,
    uiThemeToolBar,
    uiThemeStatusBar,
    uiThemeWindow,
    uiThemeEdge,
    uiThemeBuiltInCount,
};
inline constexpr int kUiThemeTableSize = 256;

struct UiPen {
    UiColor color;
    int width;
};

class IScreenObject;

// What a screen needs of a font description to make a font.
// Kept by its owner (a markup font resource); a screen only reads it and
// stores the font it made through SetHandle.
class IUiFontDescription {
public:
    virtual const char* GetName() = 0;
    virtual const char* GetFaceName() = 0;
    virtual int GetSize() = 0;  // points
    virtual int GetStyle() = 0; // eUiFontStyle bits
    virtual UiHandle GetHandle() = 0;
    virtual void SetHandle(UiHandle handle) = 0;

protected:
    ~IUiFontDescription() = default;
};

// What theme parts draw with: a picture, or a rectangle of one.
// Kept by its owner; GetSourceX/Y and the size give the rectangle of the
// picture to draw, GetHandle the screen's picture (0 until one is set).
class IUiImage {
public:
    virtual const char* GetName() = 0;
    virtual int GetSourceX() = 0;
    virtual int GetSourceY() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual const char* GetPath() = 0;
    virtual UiHandle GetHandle() = 0;
    virtual void SetHandle(UiHandle handle) = 0;

protected:
    ~IUiImage() = default;
};

// The drawing face of a theme element, held in a screen's theme table.
class IUiThemeFace {
public:
    // The image of a part in a state, or null.
    virtual IUiImage* GetPartImage(int part, int state) = 0;
    // Draws a part; 1 for an unknown part index, otherwise the part's answer.
    virtual int DrawPart(IScreenObject* screen, int part, int state, const RECT* rect) = 0;

protected:
    ~IUiThemeFace() = default;
};

// Not owned by its users: whoever creates a screen destroys it after the
// toolkit tree that draws through it. Drawing calls take coordinates relative
// to the current origin; clip rectangles are in window coordinates. Every call
// is made on the thread of the window, and draws nothing without a surface.
class IScreenObject {
public:
    virtual int BeginFrame() = 0;
    virtual int EndFrame() = 0;
    // Binds the screen to a window (and its device context); 1 on success.
    virtual int Create(HWND window) = 0;
    // Lets go of the window and its surface; the object itself stays.
    virtual int Destroy() = 0;
    virtual int Resize() = 0;
    virtual int Present() = 0;
    // Window-level focus and capture of the screen's window; the element-level
    // ones are kept by the top element.
    virtual HWND SetFocus() = 0;
    virtual BOOL HasFocus() = 0;
    virtual HWND SetCapture() = 0;
    virtual BOOL ReleaseCapture() = 0;
    virtual BOOL HasCapture() = 0;
    virtual BOOL KillTimer(UINT_PTR id) = 0;
    // A window timer; WM_TIMER comes back with `id`. 0 when it could not start.
    virtual UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC callback) = 0;
    // `rect` in window coordinates, null for all; the background is not erased.
    virtual BOOL InvalidateRect(const RECT* rect) = 0;
    // Saves the clip, origin and selections; answers a token for RestoreClip
    // (0 when nothing was saved, which RestoreClip ignores). Pairs must nest.
    virtual int SaveClip() = 0;
    virtual void RestoreClip(int token) = 0;
    // Narrows the clip to `rect` (window coordinates); it can only shrink until
    // RestoreClip.
    virtual BOOL SetClipRect(const RECT* rect) = 0;
    // Excludes the RECT `argument` points to (drawing coordinates) from the
    // clip; the frame uses it to keep its caption out of the border.
    virtual int Reserved17(const void* argument) = 0;
    virtual POINT GetOrigin() = 0;
    // The window position that drawing coordinate (0, 0) maps to.
    virtual BOOL SetOrigin(int x, int y, POINT* previous) = 0;
    // Answers the text's extent: width in the low 16 bits, height in the high.
    // Draws one line aligned by eUiTextFlags and offset by (dx, dy), clipped to
    // `rect`; tabs expand. count < 0 means up to the terminator. Without
    // uiTextTransparent the rest of `rect` is filled with the background colour.
    virtual DWORD DrawText(const char* text, int count, const RECT* rect, int dx, int dy, unsigned flags) = 0;
    // Pixels in the selected font; an empty text has width 0 and the font's
    // height. Either out pointer may be null.
    virtual int GetTextExtent(const char* text, int count, int* width, int* height) = 0;
    virtual int GetTextMetrics(int* averageWidth, int* height) = 0;
    // Colour setters answer the previous colour as plain RGB: a system colour
    // comes back resolved, not as its UiSystemColor value.
    virtual UiColor SetTextColor(UiColor color) = 0;
    virtual UiColor GetTextColor() = 0;
    virtual UiColor SetBkColor(UiColor color) = 0;
    virtual UiColor GetBkColor() = 0;
    // Fills right and bottom exclusive; FrameRect draws a 1-pixel frame just
    // inside the rectangle.
    virtual void FillRect(const RECT* rect, UiColor color) = 0;
    virtual void FrameRect(const RECT* rect, UiColor color) = 0;
    virtual BOOL DrawEdge(RECT* rect, UINT edge, UINT flags) = 0;
    virtual void SetCaretPos(int x, int y) = 0;
    virtual void GetCaretPos(POINT* point) = 0;
    // The caret calls act on the thread's one system caret, made by CreateCaret
    // for the screen's window.
    virtual void ShowCaret(int ignored) = 0;
    virtual void HideCaret(int ignored) = 0;
    virtual void SetCaretBlinkTime(UINT milliseconds) = 0;
    virtual UINT GetCaretBlinkTime() = 0;
    virtual void CreateCaret(int width, int height) = 0;
    virtual void DestroyCaret() = 0;
    // The fill of Polygon, Rectangle and Ellipse; answers the previous colour.
    virtual UiColor SetBrushColor(UiColor color) = 0;
    virtual UiColor GetBrushColor() = 0;
    // The outline of the shapes and DrawLine; width 0 draws no outline.
    virtual int SetPen(UiColor color, int width, UiPen* previous) = 0;
    virtual int GetPen(UiPen* pen) = 0;
    virtual BOOL Polygon(const POINT* points, int count) = 0;
    virtual BOOL Rectangle(int left, int top, int right, int bottom) = 0;
    virtual BOOL Ellipse(int left, int top, int right, int bottom, int ignored) = 0;
    // A picture owned by the screen until DestroyImage; 0 when the screen cannot
    // make pictures (the GDI screen cannot).
    virtual UiHandle CreateImage(int width, int height, int format, int* madeWidth, int* madeHeight,
                                 int* madeFormat) = 0;
    virtual BOOL LockImage(UiHandle image, const RECT* rect, int* pitch, int* format, void** pixels) = 0;
    virtual int UnlockImage(UiHandle image) = 0;
    virtual int DestroyImage(UiHandle image) = 0;
    // The source picture of the DrawImage calls; answers the previous one.
    virtual UiHandle SelectImage(UiHandle image) = 0;
    virtual UiHandle GetCurrentImage() = 0;
    virtual void DrawImage(int x, int y, int width, int height, int sourceX, int sourceY) = 0;
    virtual void DrawImageStretched(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                                    int sourceHeight) = 0;
    virtual void DrawImageEx(int x, int y, int width, int height, int sourceX, int sourceY, int extra1, int extra2,
                             int extra3) = 0;
    virtual UiHandle CreateFontIndirect(IUiFontDescription* description) = 0;
    // A font owned by the screen until DestroyFont or the screen's end; 0 when it
    // could not be made. `style` is eUiFontStyle bits.
    virtual UiHandle CreateFont(const char* faceName, int points, int style) = 0;
    virtual BOOL DestroyFont(UiHandle font) = 0;
    // Answers the previously selected font; 0 selects nothing and answers the
    // current one.
    virtual UiHandle SelectFont(UiHandle font) = 0;
    virtual UiHandle GetCurrentFont() = 0;
    virtual int DrawLine(int x1, int y1, int x2, int y2) = 0;
    virtual int SetPixel(int x, int y, UiColor color) = 0;
    // Puts `theme` (not owned) in the table; answers what was there, null for an
    // index outside 0..255.
    virtual IUiThemeFace* SetThemeElement(int index, IUiThemeFace* theme) = 0;
    virtual IUiThemeFace* GetThemeElement(int index) = 0;

protected:
    ~IScreenObject() = default;
};

} // namespace kinovane
