#include "ThemedScrollBarPainter.h"

#include "GdiScreen.h"

#include <vssym32.h>

#include <string>

namespace kinovane {

const UiVisualStyles& SystemVisualStyles()
{
    static const UiVisualStyles styles = [] {
        UiVisualStyles loaded;
        wchar_t folder[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return loaded;
        std::wstring path(folder, length);
        if (path.back() != L'\\')
            path += L'\\';
        path += L"uxtheme.dll";
        // The library stays loaded for the life of the process.
        HMODULE library = LoadLibraryW(path.c_str());
        if (!library)
            return loaded;
        auto find = [&](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
                reinterpret_cast<void*>(GetProcAddress(library, name)));
        };
        find(loaded.OpenThemeData, "OpenThemeData");
        find(loaded.CloseThemeData, "CloseThemeData");
        find(loaded.DrawThemeBackground, "DrawThemeBackground");
        find(loaded.IsAppThemed, "IsAppThemed");
        find(loaded.EnableThemeDialogTexture, "EnableThemeDialogTexture");
        find(loaded.DrawThemeEdge, "DrawThemeEdge");
        return loaded;
    }();
    return styles;
}

bool UiVisualStyles::DrawPart(HWND window, const wchar_t* themeClass, HDC dc, int part, int state,
                              const RECT& rect) const
{
    if (!Active())
        return false;
    HTHEME theme = OpenThemeData(window, themeClass);
    if (!theme)
        return false;
    const bool drawn = SUCCEEDED(DrawThemeBackground(theme, dc, part, state, &rect, nullptr));
    CloseThemeData(theme);
    return drawn;
}

int CThemedScrollBarPainter::DrawPart(IScreenObject* screen, int part, int state, const RECT* rect)
{
    auto* gdi = dynamic_cast<CGdiScreen*>(screen);
    if (!gdi || !rect || !gdi->GetDeviceContext())
        return 0;
    return DrawPartInto(gdi->GetDeviceContext(), gdi->GetWindow(), part, state, *rect);
}

int CThemedScrollBarPainter::DrawPartInto(HDC dc, HWND window, int part, int state, const RECT& rect)
{
    if (part < 0 || part >= kPartCount || rect.right <= rect.left || rect.bottom <= rect.top)
        return 0;
    if (state < kNormal || state > kDisabled)
        state = kNormal;
    if (!DrawThemed(dc, window, part, state, rect))
        DrawClassic(dc, part, state, rect);
    return 1;
}

bool CThemedScrollBarPainter::DrawThemed(HDC dc, HWND window, int part, int state, const RECT& rect)
{
    int themePart = 0, themeState = state + 1;
    switch (part) {
    case kLeftArrow:
        themePart = SBP_ARROWBTN;
        themeState = ABS_LEFTNORMAL + state;
        break;
    case kUpArrow:
        themePart = SBP_ARROWBTN;
        themeState = ABS_UPNORMAL + state;
        break;
    case kRightArrow:
        themePart = SBP_ARROWBTN;
        themeState = ABS_RIGHTNORMAL + state;
        break;
    case kDownArrow:
        themePart = SBP_ARROWBTN;
        themeState = ABS_DOWNNORMAL + state;
        break;
    case kHorzThumb:
        themePart = SBP_THUMBBTNHORZ;
        break;
    case kVertThumb:
        themePart = SBP_THUMBBTNVERT;
        break;
    case kHorzPage:
        themePart = SBP_LOWERTRACKHORZ;
        break;
    case kVertPage:
        themePart = SBP_LOWERTRACKVERT;
        break;
    case kHorzGripper:
        themePart = SBP_GRIPPERHORZ;
        break;
    case kVertGripper:
        themePart = SBP_GRIPPERVERT;
        break;
    case kSizeBox:
        themePart = SBP_SIZEBOX;
        themeState = SZB_RIGHTALIGN;
        break;
    default:
        break;
    }
    return styles_.DrawPart(window, L"SCROLLBAR", dc, themePart, themeState, rect);
}

void CThemedScrollBarPainter::DrawClassic(HDC dc, int part, int state, const RECT& rect)
{
    RECT r = rect;
    const UINT look = state == kPressed ? DFCS_PUSHED | DFCS_FLAT : state == kDisabled ? DFCS_INACTIVE : 0;
    switch (part) {
    case kLeftArrow:
        DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLLEFT | look);
        break;
    case kUpArrow:
        DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLUP | look);
        break;
    case kRightArrow:
        DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLRIGHT | look);
        break;
    case kDownArrow:
        DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLDOWN | look);
        break;
    case kHorzThumb:
    case kVertThumb:
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (state == kPressed ? DFCS_PUSHED : 0));
        break;
    case kHorzPage:
    case kVertPage:
        // A pressed page shows darker, as the system's own bars do.
        FillRect(dc, &r, GetSysColorBrush(state == kPressed ? COLOR_3DDKSHADOW : COLOR_SCROLLBAR));
        break;
    case kHorzGripper:
    case kVertGripper:
        break;
    case kSizeBox:
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        break;
    default:
        break;
    }
}

} // namespace kinovane
