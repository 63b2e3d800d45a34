// The scroll-bar theme element that draws with the visual styles: the
// eleven scroll-bar parts through the themed "SCROLLBAR" class when the
// application is themed, else in the classic frame-control look. Screens
// hold it as entry 0 of their theme table (the code editor installs one).
#pragma once

#include "GdiObjects.h"
#include "ScreenObject.h"

#include <uxtheme.h>

#include <vector>

namespace kinovane {

// The visual-styles entry points, all null when the library is absent. The
// one seam through which every themed painter draws: tests hand a painter
// an empty set (classic drawing) or one of their own.
struct UiVisualStyles {
    HTHEME(WINAPI* OpenThemeData)(HWND, LPCWSTR) = nullptr;
    HRESULT(WINAPI* CloseThemeData)(HTHEME) = nullptr;
    HRESULT(WINAPI* DrawThemeBackground)(HTHEME, HDC, int, int, const RECT*, const RECT*) = nullptr;
    BOOL(WINAPI* IsAppThemed)() = nullptr;
    HRESULT(WINAPI* EnableThemeDialogTexture)(HWND, DWORD) = nullptr;
    HRESULT(WINAPI* DrawThemeEdge)(HTHEME, HDC, int, int, const RECT*, UINT, UINT, RECT*) = nullptr;

    // Loaded and reporting the application as themed.
    bool Active() const
    {
        return IsAppThemed && OpenThemeData && CloseThemeData && DrawThemeBackground && IsAppThemed();
    }
    // Draws one part of a class's theme, opening and closing the theme data
    // around the call; false when the styles are off or nothing was drawn.
    bool DrawPart(HWND window, const wchar_t* themeClass, HDC dc, int part, int state, const RECT& rect) const;
};

// The entry points of the visual-styles library of the system folder, loaded
// on first use and kept for the process: the one place the program binds that
// library.
const UiVisualStyles& SystemVisualStyles();

class CThemedScrollBarPainter : public IUiThemeFace {
public:
    // Part indexes of the scroll-bar theme.
    enum Part : int {
        kLeftArrow = 0,
        kUpArrow,
        kRightArrow,
        kDownArrow,
        kHorzThumb,
        kVertThumb,
        kHorzPage,
        kVertPage,
        kHorzGripper,
        kVertGripper,
        kSizeBox,
        kPartCount
    };
    enum State : int { kNormal = 0, kHot, kPressed, kDisabled };

    explicit CThemedScrollBarPainter(const UiVisualStyles& styles = SystemVisualStyles()) : styles_(styles) {}
    virtual ~CThemedScrollBarPainter();
    CThemedScrollBarPainter(const CThemedScrollBarPainter&) = delete;
    CThemedScrollBarPainter& operator=(const CThemedScrollBarPainter&) = delete;

    IUiThemeFace* Face() { return this; }
    IUiImage* GetPartImage(int, int) override { return nullptr; }
    // Draws into the device context of a GDI screen; 1 when something was drawn,
    // 0 for any other screen, an unknown part or an empty rectangle. Note the
    // sense is the reverse of the markup theme elements (0 drawn, 1 unknown).
    int DrawPart(IScreenObject* screen, int part, int state, const RECT* rect) override;

    // The same into a device context, for screens of other kinds. A state out
    // of range draws as normal. The theme data opened for a window stays open
    // until a part is drawn for another window or the painter goes: a bar
    // draws several parts each paint, and opening the data cost about as
    // much as drawing a part.
    int DrawPartInto(HDC dc, HWND window, int part, int state, const RECT& rect);

private:
    bool DrawThemed(HDC dc, HWND window, int part, int state, const RECT& rect);
    void DrawClassic(HDC dc, int part, int state, const RECT& rect);
    void CloseTheme() noexcept;
    bool DrawThemedPart(HDC dc, int themePart, int themeState, const RECT& rect);
    // The part drawn at the origin of a new picture, or nothing when the
    // theme did not draw it or it does not cover its rectangle wholly.
    CGdiObject<HBITMAP> PictureOf(int themePart, int themeState, int width, int height);

    // A small part (an arrow, a thumb, a gripper) asked for again at the same
    // size and state is copied from a picture of its drawing: a bar draws the
    // same parts on every paint, and the theme's drawing of a part costs many
    // times a copy. Only parts that cover their rectangle wholly are kept, so
    // a copy shows exactly what the theme would draw.
    struct KeptPart {
        int part;
        int state;
        int width;
        int height;
        bool tried = false; // a picture was asked for: kept, or not opaque
        CGdiObject<HBITMAP> picture;
    };
    static constexpr int kMaxKeptPixels = 64 * 64;
    static constexpr std::size_t kMaxKeptParts = 16;

    UiVisualStyles styles_;
    HTHEME theme_ = nullptr;
    HWND themeWindow_ = nullptr;
    std::vector<KeptPart> kept_;
};

} // namespace kinovane
