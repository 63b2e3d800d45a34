// The scroll-bar theme element that draws with the visual styles: the
// eleven scroll-bar parts through the themed "SCROLLBAR" class when the
// application is themed, else in the classic frame-control look. Screens
// hold it as entry 0 of their theme table (the code editor installs one).
#pragma once

#include "ScreenObject.h"

#include <uxtheme.h>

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
    virtual ~CThemedScrollBarPainter() = default;

    IUiThemeFace* Face() { return this; }
    IUiImage* GetPartImage(int, int) override { return nullptr; }
    // Draws into the device context of a GDI screen; 1 when something was drawn,
    // 0 for any other screen, an unknown part or an empty rectangle. Note the
    // sense is the reverse of the markup theme elements (0 drawn, 1 unknown).
    int DrawPart(IScreenObject* screen, int part, int state, const RECT* rect) override;

    // The same into a device context, for screens of other kinds. A state out
    // of range draws as normal; the theme data is opened for each call.
    int DrawPartInto(HDC dc, HWND window, int part, int state, const RECT& rect);

private:
    bool DrawThemed(HDC dc, HWND window, int part, int state, const RECT& rect);
    void DrawClassic(HDC dc, int part, int state, const RECT& rect);

    UiVisualStyles styles_;
};

} // namespace kinovane
