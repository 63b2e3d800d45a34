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

class IScreenObject {
public:
    virtual int BeginFrame() = 0;
    virtual int EndFrame() = 0;
    virtual int Create(HWND window) = 0;
    virtual int Destroy() = 0;
    virtual int Resize() = 0;
    virtual int Present() = 0;
    virtual HWND SetFocus() = 0;
    virtual BOOL HasFocus() = 0;
    virtual HWND SetCapture() = 0;
    virtual BOOL ReleaseCapture() = 0;
    virtual BOOL HasCapture() = 0;
    virtual BOOL KillTimer(UINT_PTR id) = 0;
    virtual UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC callback) = 0;
    virtual BOOL InvalidateRect(const RECT* rect) = 0;
    virtual int SaveClip() = 0;
    virtual void RestoreClip(int token) = 0;
    virtual BOOL SetClipRect(const RECT* rect) = 0;
    virtual int Reserved17(const void* argument) = 0;
    virtual POINT GetOrigin() = 0;
    virtual BOOL SetOrigin(int x, int y, POINT* previous) = 0;
    // Answers the text's extent: width in the low 16 bits, height in the high.
    virtual DWORD DrawText(const char* text, int count, const RECT* rect, int dx, int dy, unsigned flags) = 0;
    virtual int GetTextExtent(const char* text, int count, int* width, int* height) = 0;
    virtual int GetTextMetrics(int* averageWidth, int* height) = 0;
    virtual UiColor SetTextColor(UiColor color) = 0;
    virtual UiColor GetTextColor() = 0;
    virtual UiColor SetBkColor(UiColor color) = 0;
    virtual UiColor GetBkColor() = 0;
    virtual void FillRect(const RECT* rect, UiColor color) = 0;
    virtual void FrameRect(const RECT* rect, UiColor color) = 0;
    virtual BOOL DrawEdge(RECT* rect, UINT edge, UINT flags) = 0;
    virtual void SetCaretPos(int x, int y) = 0;
    virtual void GetCaretPos(POINT* point) = 0;
    virtual void ShowCaret(int ignored) = 0;
    virtual void HideCaret(int ignored) = 0;
    virtual void SetCaretBlinkTime(UINT milliseconds) = 0;
    virtual UINT GetCaretBlinkTime() = 0;
    virtual void CreateCaret(int width, int height) = 0;
    virtual void DestroyCaret() = 0;
    virtual UiColor SetBrushColor(UiColor color) = 0;
    virtual UiColor GetBrushColor() = 0;
    virtual int SetPen(UiColor color, int width, UiPen* previous) = 0;
    virtual int GetPen(UiPen* pen) = 0;
    virtual BOOL Polygon(const POINT* points, int count) = 0;
    virtual BOOL Rectangle(int left, int top, int right, int bottom) = 0;
    virtual BOOL Ellipse(int left, int top, int right, int bottom, int ignored) = 0;
    virtual UiHandle CreateImage(int width, int height, int format, int* madeWidth, int* madeHeight,
                                 int* madeFormat) = 0;
    virtual BOOL LockImage(UiHandle image, const RECT* rect, int* pitch, int* format, void** pixels) = 0;
    virtual int UnlockImage(UiHandle image) = 0;
    virtual int DestroyImage(UiHandle image) = 0;
    virtual UiHandle SelectImage(UiHandle image) = 0;
    virtual UiHandle GetCurrentImage() = 0;
    virtual void DrawImage(int x, int y, int width, int height, int sourceX, int sourceY) = 0;
    virtual void DrawImageStretched(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                                    int sourceHeight) = 0;
    virtual void DrawImageEx(int x, int y, int width, int height, int sourceX, int sourceY, int extra1, int extra2,
                             int extra3) = 0;
    virtual UiHandle CreateFontIndirect(IUiFontDescription* description) = 0;
    virtual UiHandle CreateFont(const char* faceName, int points, int style) = 0;
    virtual BOOL DestroyFont(UiHandle font) = 0;
    virtual UiHandle SelectFont(UiHandle font) = 0;
    virtual UiHandle GetCurrentFont() = 0;
    virtual int DrawLine(int x1, int y1, int x2, int y2) = 0;
    virtual int SetPixel(int x, int y, UiColor color) = 0;
    virtual IUiThemeFace* SetThemeElement(int index, IUiThemeFace* theme) = 0;
    virtual IUiThemeFace* GetThemeElement(int index) = 0;

protected:
    ~IScreenObject() = default;
};

} // namespace kinovane
