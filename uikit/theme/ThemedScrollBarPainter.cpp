/*
 * Draws scroll-bar parts with the system's visual styles, whose entry points are bound at run
 * time, and falls back to frame controls when those are off or fail. A request enters at DrawPart
 * or DrawPartInto, which settle part, state and rectangle before DrawThemed translates them into
 * theme numbers. DrawThemedPart then either calls the theme or copies a kept picture made by
 * PictureOf. The open theme handle, its window and the kept pictures belong together, so
 * CloseTheme drops all three at once.
 */
#include "ThemedScrollBarPainter.h"

#include "GdiScreen.h"

#include <vssym32.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace kinovane {

const UiVisualStyles& SystemVisualStyles()
{
    // The lambda runs once per process, on first call. Each early return hands back the set with
    // its pointers null, and that result is final: a failed load is not tried again.
    static const UiVisualStyles styles = [] {
        UiVisualStyles loaded;
        wchar_t folder[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        // The call answers 0 on failure and the size it needs when the buffer is too small, so in
        // both cases the folder holds no usable path.
        if (length == 0 || length >= MAX_PATH)
            return loaded;
        std::wstring path(folder, length);
        // Only a root folder comes back with a trailing backslash. back() needs a non-empty
        // string, which the length check above ensures.
        if (path.back() != L'\\')
            path += L'\\';
        path += L"uxtheme.dll";
        // The library stays loaded for the life of the process.
        HMODULE library = LoadLibraryW(path.c_str());
        if (!library)
            return loaded;
        // The cast takes its type from the member being filled. An export that is not found leaves
        // its entry null; Active() tests four of the six, so EnableThemeDialogTexture and
        // DrawThemeEdge need their own null check before use.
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
    // The result is held in a variable so that the theme data is closed whether or not the drawing
    // succeeded.
    const bool drawn = SUCCEEDED(DrawThemeBackground(theme, dc, part, state, &rect, nullptr));
    CloseThemeData(theme);
    return drawn;
}

CThemedScrollBarPainter::~CThemedScrollBarPainter()
{
    CloseTheme();
}

// Pictures are cleared with the handle because they show what that theme data drew. Calling it
// with nothing open is harmless, which DrawThemed relies on at its first draw.
void CThemedScrollBarPainter::CloseTheme() noexcept
{
    if (theme_ && styles_.CloseThemeData)
        styles_.CloseThemeData(theme_);
    theme_ = nullptr;
    themeWindow_ = nullptr;
    kept_.clear();
}

int CThemedScrollBarPainter::DrawPart(IScreenObject* screen, int part, int state, const RECT* rect)
{
    // The cast gives null for a null screen as well as for one of another kind, so both end in the
    // 0 below.
    auto* gdi = dynamic_cast<CGdiScreen*>(screen);
    if (!gdi || !rect || !gdi->GetDeviceContext())
        return 0;
    return DrawPartInto(gdi->GetDeviceContext(), gdi->GetWindow(), part, state, *rect);
}

int CThemedScrollBarPainter::DrawPartInto(HDC dc, HWND window, int part, int state, const RECT& rect)
{
    // Past this check width and height are at least 1, which the pixel count and the bitmap sizes
    // further down depend on.
    if (part < 0 || part >= kPartCount || rect.right <= rect.left || rect.bottom <= rect.top)
        return 0;
    if (state < kNormal || state > kDisabled)
        state = kNormal;
    // The answer is 1 even for a gripper in the classic look, where DrawClassic paints nothing.
    if (!DrawThemed(dc, window, part, state, rect))
        DrawClassic(dc, part, state, rect);
    return 1;
}

bool CThemedScrollBarPainter::DrawThemed(HDC dc, HWND window, int part, int state, const RECT& rect)
{
    // Theme states count from 1 and the painter's from 0, so kPressed (2) becomes 3.
    int themePart = 0, themeState = state + 1;
    switch (part) {
    case kLeftArrow:
        themePart = SBP_ARROWBTN;
        // Each arrow direction has its own run of four states in the order normal, hot, pressed,
        // disabled. ABS_LEFTNORMAL is 9, so a pressed left arrow is 11.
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
        // The states of a size box name its alignment, so the caller's state is ignored.
        themeState = SZB_RIGHTALIGN;
        break;
    default:
        break;
    }
    if (!styles_.Active())
        return false;
    // CloseTheme must come first, since it resets both members set below. If opening fails, theme_
    // stays null and the next draw tries again.
    if (!theme_ || themeWindow_ != window) {
        CloseTheme();
        theme_ = styles_.OpenThemeData(window, L"SCROLLBAR");
        themeWindow_ = window;
    }
    return theme_ && DrawThemedPart(dc, themePart, themeState, rect);
}

bool CThemedScrollBarPainter::DrawThemedPart(HDC dc, int themePart, int themeState, const RECT& rect)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const auto draw = [&] {
        return SUCCEEDED(styles_.DrawThemeBackground(theme_, dc, themePart, themeState, &rect, nullptr));
    };
    // The limit is 4096 pixels: a 17 by 17 arrow (289) may be kept, a 17 by 250 track (4250) goes
    // straight to the theme.
    if (width * height > kMaxKeptPixels)
        return draw();
    auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const KeptPart& k) {
        return k.part == themePart && k.state == themeState && k.width == width && k.height == height;
    });
    if (kept == kept_.end()) {
        // Seen once: drawn as it is. The oldest part leaves a full table.
        if (kept_.size() >= kMaxKeptParts)
            kept_.erase(kept_.begin());
        // The entry starts without a picture, so a size seen only once, as while a thumb is being
        // resized, never costs the two extra drawings of PictureOf.
        kept_.push_back(KeptPart{themePart, themeState, width, height});
        return draw();
    }
    // Marked before the attempt, so a part that gave no picture is not tried again while its entry
    // stays in the table.
    if (!kept->tried) {
        kept->tried = true;
        kept->picture = PictureOf(themePart, themeState, width, height);
    }
    if (!kept->picture)
        return draw();
    const HDC memory = CreateCompatibleDC(dc);
    if (!memory)
        return draw();
    // The inner scope ends the selection before DeleteDC, so it never outlives the context it
    // works on.
    bool copied = false;
    {
        const CSelectObject selected(memory, kept->picture.Get());
        copied = BitBlt(dc, rect.left, rect.top, width, height, memory, 0, 0, SRCCOPY) != FALSE;
    }
    DeleteDC(memory);
    return copied || draw();
}

CGdiObject<HBITMAP> CThemedScrollBarPainter::PictureOf(int themePart, int themeState, int width, int height)
{
    // Drawn on black and on white: a part that leaves any pixel of its
    // rectangle to the background comes out different and is not kept.
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down. At 32 bits a pixel rows need no
    // padding, so the byte count below covers the whole buffer.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    void* blackBits = nullptr;
    void* whiteBits = nullptr;
    CGdiObject<HBITMAP> black(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &blackBits, nullptr, 0));
    const CGdiObject<HBITMAP> white(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &whiteBits, nullptr, 0));
    const HDC memory = CreateCompatibleDC(nullptr);
    if (!black || !white || !blackBits || !whiteBits || !memory) {
        if (memory)
            DeleteDC(memory);
        return {};
    }
    std::memset(blackBits, 0x00, bytes);
    std::memset(whiteBits, 0xFF, bytes);
    const RECT area{0, 0, width, height};
    bool drawn = false;
    {
        CSelectObject selected(memory, black.Get());
        drawn = SUCCEEDED(styles_.DrawThemeBackground(theme_, memory, themePart, themeState, &area, nullptr));
        // The second drawing is skipped when the first failed, and drawn then stays false.
        selected.Select(white.Get());
        drawn = drawn && SUCCEEDED(styles_.DrawThemeBackground(theme_, memory, themePart, themeState, &area, nullptr));
    }
    DeleteDC(memory);
    // GDI may batch its calls; the flush makes the drawing reach the bitmaps before their memory
    // is compared directly.
    GdiFlush();
    if (!drawn || std::memcmp(blackBits, whiteBits, bytes) != 0)
        return {};
    return black;
}

void CThemedScrollBarPainter::DrawClassic(HDC dc, int part, int state, const RECT& rect)
{
    RECT r = rect;
    // The classic look has no hot state: kHot gets the same flags as kNormal.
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
