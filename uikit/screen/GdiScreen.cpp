/*
 * Draws for the markup elements on a window's device context through GDI. The context is either
 * taken from the window by Create, and then released here, or lent by Attach and left alone. Brush
 * and pen are kept as members and selected only while a shape is drawn, whereas font, text
 * colours, origin and clip live in the context itself. Colours may name a system colour, which is
 * looked up when it is used. Fonts made here are listed so that the destructor can delete what the
 * caller did not.
 */
#include "GdiScreen.h"

#include "UiThemeElement.h"
#include "GdiObjects.h"

#include <algorithm>

namespace kinovane {

namespace {

constexpr int kTabStop = 24;

bool IsSystemBrushColor(UiColor color)
{
    return IsUiSystemColor(color);
}

int SystemIndex(UiColor color)
{
    return int(color & 0xFF);
}

} // namespace

// A system colour is told by IsUiSystemColor and carries its index in the low byte; any other
// value passes through unchanged as a COLORREF, with red in the low byte.
COLORREF ResolveUiColor(UiColor color)
{
    return IsUiSystemColor(color) ? GetSysColor(SystemIndex(color)) : COLORREF(color);
}

CGdiScreen::CGdiScreen() : brushColor_(UiSystemColor(COLOR_WINDOW)), penColor_(UiSystemColor(COLOR_WINDOWTEXT))
{
    // defaultTheme_ owns the built-in themes, while themes_ holds plain pointers for lookup that
    // SetThemeElement may replace.
    for (int index = 0; index < uiThemeBuiltInCount; ++index) {
        defaultTheme_.emplace_back(CreateUiDefaultTheme(index));
        themes_[std::size_t(index)] = defaultTheme_.back().get();
    }
    MakeBrush();
    pen_ = CreatePen(PS_SOLID, 1, ResolveUiColor(penColor_));
}

CGdiScreen::~CGdiScreen()
{
    for (HFONT font : fonts_)
        DeleteObject(font);
    for (HBITMAP image : images_)
        DeleteObject(image);
    FreeBrush();
    if (pen_)
        DeleteObject(pen_);
    if (ownsDc_ && window_ && dc_)
        ReleaseDC(window_, dc_);
}

int CGdiScreen::Create(HWND window)
{
    window_ = window;
    if (window) {
        dc_ = GetDC(window);
        // Remembers that this context came from GetDC and so must go back through ReleaseDC.
        ownsDc_ = dc_ != nullptr;
        Resize();
    }
    return 1;
}

// Gives up window and context only; fonts, brush and pen stay, so the screen can be attached
// again. Clearing the fields keeps the destructor from releasing the context twice.
int CGdiScreen::Destroy()
{
    if (ownsDc_ && window_ && dc_)
        ReleaseDC(window_, dc_);
    ownsDc_ = false;
    window_ = nullptr;
    dc_ = nullptr;
    return 1;
}

// Borrows the caller's context: one taken by Create is released first, and the new one is marked
// as not owned.
void CGdiScreen::Attach(HWND window, HDC context)
{
    if (ownsDc_ && window_ && dc_)
        ReleaseDC(window_, dc_);
    ownsDc_ = false;
    window_ = window;
    dc_ = context;
}

HWND CGdiScreen::SetFocus()
{
    return ::SetFocus(window_);
}

BOOL CGdiScreen::HasFocus()
{
    // GetFocus gives null when no window of this thread has the focus; without the first test a
    // screen with no window would then claim it. HasCapture guards against the same case.
    return window_ && ::GetFocus() == window_;
}

HWND CGdiScreen::SetCapture()
{
    return ::SetCapture(window_);
}

BOOL CGdiScreen::ReleaseCapture()
{
    // Without the leading :: this would call the method itself without end.
    return ::ReleaseCapture();
}

BOOL CGdiScreen::HasCapture()
{
    return window_ && ::GetCapture() == window_;
}

BOOL CGdiScreen::KillTimer(UINT_PTR id)
{
    return ::KillTimer(window_, id);
}

UINT_PTR CGdiScreen::SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC callback)
{
    // With a null window Windows would ignore the id and start a timer that belongs to no window.
    return window_ ? ::SetTimer(window_, id, milliseconds, callback) : 0;
}

BOOL CGdiScreen::InvalidateRect(const RECT* rect)
{
    // A null window would make Windows repaint every window. A null rectangle means the whole
    // client area, and FALSE leaves the background unerased.
    return window_ ? ::InvalidateRect(window_, rect, FALSE) : FALSE;
}

int CGdiScreen::SaveClip()
{
    // SaveDC keeps the whole state, so RestoreClip also brings back the font, colours and origin
    // of this moment. A token of 0 means nothing was saved.
    return dc_ ? SaveDC(dc_) : 0;
}

void CGdiScreen::RestoreClip(int token)
{
    if (dc_ && token)
        RestoreDC(dc_, token);
}

BOOL CGdiScreen::SetClipRect(const RECT* rect)
{
    // Window coordinates, as the renderers take them; the clip only narrows,
    // so nested elements stay inside their parents until RestoreClip.
    if (!dc_ || !rect)
        return FALSE;
    POINT origin{0, 0};
    GetViewportOrgEx(dc_, &origin);
    // GDI adds the viewport origin to the coordinates it gets, so it is taken off first: with an
    // origin of x = 10, a window edge at 15 goes in as 5 and lands on 15 again.
    return IntersectClipRect(dc_, rect->left - origin.x, rect->top - origin.y, rect->right - origin.x,
                             rect->bottom - origin.y) != ERROR;
}

int CGdiScreen::Reserved17(const void* argument)
{
    // The frame hands its caption's rectangle between SaveClip and
    // RestoreClip before it draws its border: the border leaves it out.
    if (dc_ && argument) {
        const RECT& caption = *static_cast<const RECT*>(argument);
        ExcludeClipRect(dc_, caption.left, caption.top, caption.right, caption.bottom);
    }
    return 1;
}

POINT CGdiScreen::GetOrigin()
{
    POINT origin{0, 0};
    if (dc_)
        GetViewportOrgEx(dc_, &origin);
    return origin;
}

BOOL CGdiScreen::SetOrigin(int x, int y, POINT* previous)
{
    return dc_ ? SetViewportOrgEx(dc_, x, y, previous) : FALSE;
}

// Measures the text, places it by the flags, draws it clipped to the rectangle and, unless
// transparent, fills what the text leaves free. The answer packs the text width into the low word
// and the height into the high word. A negative count means the text is terminated and is measured
// here.
DWORD CGdiScreen::DrawText(const char* text, int count, const RECT* rect, int dx, int dy, unsigned flags)
{
    if (!rect || !dc_)
        return 0;
    if (count < 0)
        count = text ? int(std::strlen(text)) : 0;
    if (!text)
        count = 0;
    // A single stop makes GDI repeat it at every multiple of that distance; measuring and drawing
    // must use the same value, or the width would not fit the text.
    int tabs = kTabStop;
    const DWORD extent = count ? GetTabbedTextExtentA(dc_, text, count, 1, &tabs) : 0;
    const int w = LOWORD(extent);
    int h = HIWORD(extent);
    // Empty text still answers with the height of a line in the current font.
    if (!count) {
        int average = 0;
        GetTextMetrics(&average, &h);
    }
    const RECT& r = *rect;
    int x, y;
    // Centring wins when both horizontal flags are set, and likewise for the vertical ones.
    // Between 10 and 110 a width of 40 starts at 10 + 60 / 2 = 40.
    if (flags & uiTextHCenter)
        x = r.left + (r.right - w - r.left) / 2 + dx;
    else if (flags & uiTextRight)
        x = r.right - w + dx;
    else
        x = r.left + dx;
    if ((flags & uiTextVCenter) && h > r.bottom - r.top)
        y = r.bottom - h + dy; // too low for the line: keep the descenders, lose the leading above
    else if (flags & uiTextVCenter)
        y = r.top + (r.bottom - h - r.top) / 2 + dy;
    else if (flags & uiTextBottom)
        y = r.bottom - h + dy;
    else
        y = r.top + dy;
    const bool transparent = (flags & uiTextTransparent) != 0;
    const int oldMode = SetBkMode(dc_, transparent ? TRANSPARENT : OPAQUE);
    // The text stays inside its rectangle: a long caption does not run over
    // its neighbours.
    const int saved = SaveDC(dc_);
    IntersectClipRect(dc_, r.left, r.top, r.right, r.bottom);
    // Tab stops count from the left edge of the rectangle plus dx, not from x, so they do not move
    // with the alignment.
    if (count)
        TabbedTextOutA(dc_, x, y, text, count, 1, &tabs, r.left + dx);
    if (!transparent) {
        // The rest of the rectangle takes the background colour; the text box
        // is kept out of the fill.
        if (count)
            ExcludeClipRect(dc_, x, y, x + w, y + h);
        // The context's background colour is already resolved, so it can go straight into a brush.
        HBRUSH brush = CreateSolidBrush(::GetBkColor(dc_));
        ::FillRect(dc_, &r, brush);
        DeleteObject(brush);
    }
    RestoreDC(dc_, saved);
    // The mode was changed before SaveDC, so RestoreDC brings back the changed one and the old
    // mode has to be set separately.
    SetBkMode(dc_, oldMode);
    return MAKELONG(WORD(w), WORD(h));
}

int CGdiScreen::GetTextExtent(const char* text, int count, int* width, int* height)
{
    // Unlike in DrawText, a negative count is not worked out and measures as 0 by 0. Tabs use the
    // GDI default of eight average character widths.
    const DWORD extent = (dc_ && text && count > 0) ? GetTabbedTextExtentA(dc_, text, count, 0, nullptr) : 0;
    if (width)
        *width = LOWORD(extent);
    if (height) {
        *height = HIWORD(extent);
        // A count of 0 gives the line height with a width of 0, so an empty line still takes up
        // space.
        if (!count && dc_) {
            int average = 0;
            GetTextMetrics(&average, height);
        }
    }
    return 1;
}

int CGdiScreen::GetTextMetrics(int* averageWidth, int* height)
{
    // The zeroed structure makes both results 0 when there is no context.
    TEXTMETRICA metrics{};
    if (dc_)
        GetTextMetricsA(dc_, &metrics);
    if (averageWidth)
        *averageWidth = metrics.tmAveCharWidth;
    if (height)
        *height = metrics.tmHeight;
    return 1;
}

// Answers the previous colour as the context held it: a system colour comes back as its plain RGB
// value, no longer as an index.
UiColor CGdiScreen::SetTextColor(UiColor color)
{
    return dc_ ? UiColor(::SetTextColor(dc_, ResolveUiColor(color))) : 0;
}

UiColor CGdiScreen::GetTextColor()
{
    return dc_ ? UiColor(::GetTextColor(dc_)) : 0;
}

UiColor CGdiScreen::SetBkColor(UiColor color)
{
    return dc_ ? UiColor(::SetBkColor(dc_, ResolveUiColor(color))) : 0;
}

UiColor CGdiScreen::GetBkColor()
{
    return dc_ ? UiColor(::GetBkColor(dc_)) : 0;
}

void CGdiScreen::FillRect(const RECT* rect, UiColor color)
{
    if (!dc_ || !rect)
        return;
    if (IsSystemBrushColor(color)) {
        ::FillRect(dc_, rect, GetSysColorBrush(SystemIndex(color)));
        return;
    }
    HBRUSH brush = CreateSolidBrush(COLORREF(color));
    ::FillRect(dc_, rect, brush);
    DeleteObject(brush);
}

void CGdiScreen::FrameRect(const RECT* rect, UiColor color)
{
    if (!dc_ || !rect)
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, ResolveUiColor(color));
    {
        // The inner block ends the selection before the pen is deleted, since GDI does not delete
        // a pen that is still selected.
        CSelectObject selected(dc_, pen);
        POINT previous;
        MoveToEx(dc_, rect->left, rect->top, &previous);
        // The right and bottom edges lie outside a RECT, hence the - 1. LineTo leaves out its end
        // point, which the next line then draws as its start; the last line ends on the corner
        // where the first began.
        LineTo(dc_, rect->right - 1, rect->top);
        LineTo(dc_, rect->right - 1, rect->bottom - 1);
        LineTo(dc_, rect->left, rect->bottom - 1);
        LineTo(dc_, rect->left, rect->top);
        // The current position is shared state of the context, so it goes back to where the caller
        // had it.
        MoveToEx(dc_, previous.x, previous.y, nullptr);
    }
    DeleteObject(pen);
}

BOOL CGdiScreen::DrawEdge(RECT* rect, UINT edge, UINT flags)
{
    return (dc_ && rect) ? ::DrawEdge(dc_, rect, edge, flags) : FALSE;
}

void CGdiScreen::SetCaretPos(int x, int y)
{
    ::SetCaretPos(x, y);
}

void CGdiScreen::GetCaretPos(POINT* point)
{
    if (point)
        ::GetCaretPos(point);
}

void CGdiScreen::ShowCaret(int)
{
    ::ShowCaret(window_);
}

// Windows counts the hides, so each call needs a matching ShowCaret before the caret is seen
// again.
void CGdiScreen::HideCaret(int)
{
    ::HideCaret(window_);
}

void CGdiScreen::SetCaretBlinkTime(UINT milliseconds)
{
    ::SetCaretBlinkTime(milliseconds);
}

UINT CGdiScreen::GetCaretBlinkTime()
{
    return ::GetCaretBlinkTime();
}

// The null bitmap asks for a solid caret. It replaces an earlier one and stays hidden until
// ShowCaret.
void CGdiScreen::CreateCaret(int width, int height)
{
    ::CreateCaret(window_, nullptr, width, height);
}

void CGdiScreen::DestroyCaret()
{
    ::DestroyCaret();
}

// Overwrites brush_ without freeing it, so FreeBrush has to run first. Only brushes created here
// are counted, not the shared system ones.
void CGdiScreen::MakeBrush()
{
    if (IsSystemBrushColor(brushColor_))
        brush_ = GetSysColorBrush(SystemIndex(brushColor_));
    else {
        brush_ = CreateSolidBrush(COLORREF(brushColor_));
        ++brushesMade_;
    }
}

void CGdiScreen::FreeBrush()
{
    // System brushes belong to the system.
    if (brush_ && !IsSystemBrushColor(brushColor_)) {
        DeleteObject(brush_);
        ++brushesFreed_;
    }
    brush_ = nullptr;
}

UiColor CGdiScreen::SetBrushColor(UiColor color)
{
    const UiColor old = brushColor_;
    // FreeBrush looks at brushColor_ to tell whether the brush is ours, so it must run before the
    // new colour is stored.
    FreeBrush();
    brushColor_ = color;
    MakeBrush();
    return old;
}

int CGdiScreen::SetPen(UiColor color, int width, UiPen* previous)
{
    // The old pen is reported before the fields change, so the caller can set it again later.
    if (previous)
        *previous = {penColor_, penWidth_};
    if (pen_)
        DeleteObject(pen_);
    penColor_ = color;
    penWidth_ = width;
    // A width of 0 or less gives an empty pen, which leaves shapes without an outline. A system
    // colour is looked up here once and the pen keeps that shade until the next SetPen.
    pen_ = width > 0 ? CreatePen(PS_SOLID, width, ResolveUiColor(color)) : CreatePen(PS_NULL, 0, 0);
    return 1;
}

int CGdiScreen::GetPen(UiPen* pen)
{
    if (pen)
        *pen = {penColor_, penWidth_};
    return 1;
}

BOOL CGdiScreen::Polygon(const POINT* points, int count)
{
    if (!dc_ || !points || count < 2)
        return FALSE;
    // The brush fills the figure and the pen outlines it; GDI joins the last point to the first.
    CSelectObject brush(dc_, brush_), pen(dc_, pen_);
    return ::Polygon(dc_, points, count);
}

BOOL CGdiScreen::Rectangle(int left, int top, int right, int bottom)
{
    if (!dc_)
        return FALSE;
    CSelectObject brush(dc_, brush_), pen(dc_, pen_);
    return ::Rectangle(dc_, left, top, right, bottom);
}

BOOL CGdiScreen::Ellipse(int left, int top, int right, int bottom, int)
{
    if (!dc_)
        return FALSE;
    CSelectObject brush(dc_, brush_), pen(dc_, pen_);
    return ::Ellipse(dc_, left, top, right, bottom);
}

int CGdiScreen::DestroyImage(UiHandle image)
{
    if (!image)
        return 0;
    // Only images on the list are deleted, so an unknown handle, or one already destroyed, answers
    // 0. Taking it off the list keeps the destructor from deleting it again.
    auto found = std::find(images_.begin(), images_.end(), reinterpret_cast<HBITMAP>(image));
    if (found == images_.end())
        return 0;
    images_.erase(found);
    DeleteObject(reinterpret_cast<HBITMAP>(image));
    return 1;
}

// Only remembers the handle and its dimensions; the bitmap enters a memory context during each
// draw. Selecting 0 clears both, and DrawImage then does nothing.
UiHandle CGdiScreen::SelectImage(UiHandle image)
{
    const UiHandle old = image_;
    image_ = image;
    imageHeader_ = {};
    if (image)
        GetObjectW(reinterpret_cast<HBITMAP>(image), sizeof imageHeader_, &imageHeader_);
    return old;
}

void CGdiScreen::DrawImage(int x, int y, int width, int height, int sourceX, int sourceY)
{
    if (!dc_ || !image_)
        return;
    // `memory` is declared before `selected`, so it is destroyed after it and the context outlasts
    // the selection.
    const CMemoryDc memory(dc_);
    CSelectObject selected(memory.Dc(), reinterpret_cast<HBITMAP>(image_));
    BitBlt(dc_, x, y, width, height, memory.Dc(), sourceX, sourceY, SRCCOPY);
}

void CGdiScreen::DrawImageStretched(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                                    int sourceHeight)
{
    if (!dc_ || !image_)
        return;
    const CMemoryDc memory(dc_);
    CSelectObject selected(memory.Dc(), reinterpret_cast<HBITMAP>(image_));
    StretchBlt(dc_, x, y, width, height, memory.Dc(), sourceX, sourceY, sourceWidth, sourceHeight, SRCCOPY);
}

// The last three arguments are ignored, and the image is copied unscaled.
void CGdiScreen::DrawImageEx(int x, int y, int width, int height, int sourceX, int sourceY, int, int, int)
{
    DrawImage(x, y, width, height, sourceX, sourceY);
}

UiHandle CGdiScreen::CreateFontIndirect(IUiFontDescription* description)
{
    return description ? CreateFont(description->GetFaceName(), description->GetSize(), description->GetStyle()) : 0;
}

UiHandle CGdiScreen::CreateFont(const char* faceName, int points, int style)
{
    int pixels = 0;
    if (dc_) {
        pixels = GetDeviceCaps(dc_, LOGPIXELSY);
    } else {
        const CWindowDc screen(nullptr);
        pixels = GetDeviceCaps(screen.Dc(), LOGPIXELSY);
    }
    // Points are 1/72 inch: 9 points at 96 pixels per inch give 12. The minus sign asks GDI for
    // character height without the internal leading.
    const int height = -MulDiv(points, pixels, 72);
    HFONT font =
        CreateFontA(height, 0, 0, 0, (style & uiFontBold) ? FW_BOLD : FW_NORMAL, (style & uiFontItalic) != 0,
                    (style & uiFontUnderline) != 0, (style & uiFontStrikeout) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, faceName ? faceName : "");
    if (font)
        fonts_.push_back(font);
    return reinterpret_cast<UiHandle>(font);
}

BOOL CGdiScreen::DestroyFont(UiHandle font)
{
    if (!font)
        return FALSE;
    // Only fonts made by CreateFont are on the list, so stock fonts and foreign handles are
    // refused.
    auto found = std::find(fonts_.begin(), fonts_.end(), reinterpret_cast<HFONT>(font));
    if (found == fonts_.end())
        return FALSE;
    fonts_.erase(found);
    // A font still selected into the context is replaced before it goes.
    if (dc_ && GetCurrentObject(dc_, OBJ_FONT) == reinterpret_cast<HGDIOBJ>(font))
        SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
    return DeleteObject(reinterpret_cast<HFONT>(font));
}

UiHandle CGdiScreen::SelectFont(UiHandle font)
{
    // A font of 0 changes nothing and just answers the current one; otherwise the answer is the
    // font that was replaced, ready to be selected again.
    if (!font || !dc_)
        return GetCurrentFont();
    return reinterpret_cast<UiHandle>(SelectObject(dc_, reinterpret_cast<HFONT>(font)));
}

UiHandle CGdiScreen::GetCurrentFont()
{
    return dc_ ? reinterpret_cast<UiHandle>(GetCurrentObject(dc_, OBJ_FONT)) : 0;
}

int CGdiScreen::DrawLine(int x1, int y1, int x2, int y2)
{
    if (!dc_)
        return 1;
    CSelectObject pen(dc_, pen_);
    POINT previous;
    MoveToEx(dc_, x1, y1, &previous);
    // The end point itself is not drawn. The old position is put back afterwards, as in FrameRect.
    LineTo(dc_, x2, y2);
    MoveToEx(dc_, previous.x, previous.y, nullptr);
    return 1;
}

int CGdiScreen::SetPixel(int x, int y, UiColor color)
{
    if (dc_)
        ::SetPixel(dc_, x, y, ResolveUiColor(color));
    return 1;
}

IUiThemeFace* CGdiScreen::SetThemeElement(int index, IUiThemeFace* theme)
{
    if (index < 0 || index >= kUiThemeTableSize)
        return nullptr;
    // The table does not own its entries: the caller gets the old pointer back and must keep the
    // new theme alive while it is listed. A replaced built-in theme stays valid, as defaultTheme_
    // still holds it.
    IUiThemeFace* old = themes_[std::size_t(index)];
    themes_[std::size_t(index)] = theme;
    return old;
}

IUiThemeFace* CGdiScreen::GetThemeElement(int index)
{
    return (index >= 0 && index < kUiThemeTableSize) ? themes_[std::size_t(index)] : nullptr;
}

int CGdiScreen::GetBitmapSize(UiHandle image, int* width, int* height)
{
    BITMAP header{};
    // GetObjectW answers 0 for a handle it cannot read, and width and height then stay untouched.
    if (!image || !GetObjectW(reinterpret_cast<HBITMAP>(image), sizeof header, &header))
        return 0;
    if (width)
        *width = header.bmWidth;
    if (height)
        *height = header.bmHeight;
    return 1;
}

} // namespace kinovane
