#include "GdiScreen.h"

#include "UiThemeElement.h"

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

// Selects a GDI object for the life of the guard.
class SelectedObject
{
public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(object ? SelectObject(dc, object) : nullptr) {}
    ~SelectedObject()
    {
        if (m_old)
            SelectObject(m_dc, m_old);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

} // namespace

COLORREF ResolveUiColor(UiColor color)
{
    return IsUiSystemColor(color) ? GetSysColor(SystemIndex(color)) : COLORREF(color);
}

CGdiScreen::CGdiScreen()
    : m_brushColor(UiSystemColor(COLOR_WINDOW)), m_penColor(UiSystemColor(COLOR_WINDOWTEXT))
{
    for (int index = 0; index < uiThemeBuiltInCount; ++index)
    {
        m_defaultTheme.emplace_back(CreateUiDefaultTheme(index));
        m_themes[std::size_t(index)] = m_defaultTheme.back().get();
    }
    MakeBrush();
    m_pen = CreatePen(PS_SOLID, 1, ResolveUiColor(m_penColor));
}

CGdiScreen::~CGdiScreen()
{
    for (HFONT font : m_fonts)
        DeleteObject(font);
    for (HBITMAP image : m_images)
        DeleteObject(image);
    FreeBrush();
    if (m_pen)
        DeleteObject(m_pen);
    if (m_ownsDc && m_window && m_dc)
        ReleaseDC(m_window, m_dc);
}

int CGdiScreen::Create(HWND window)
{
    m_window = window;
    if (window)
    {
        m_dc = GetDC(window);
        m_ownsDc = m_dc != nullptr;
        Resize();
    }
    return 1;
}

int CGdiScreen::Destroy()
{
    if (m_ownsDc && m_window && m_dc)
        ReleaseDC(m_window, m_dc);
    m_ownsDc = false;
    m_window = nullptr;
    m_dc = nullptr;
    return 1;
}

void CGdiScreen::Attach(HWND window, HDC context)
{
    if (m_ownsDc && m_window && m_dc)
        ReleaseDC(m_window, m_dc);
    m_ownsDc = false;
    m_window = window;
    m_dc = context;
}

HWND CGdiScreen::SetFocus()
{
    return ::SetFocus(m_window);
}

BOOL CGdiScreen::HasFocus()
{
    return m_window && ::GetFocus() == m_window;
}

HWND CGdiScreen::SetCapture()
{
    return ::SetCapture(m_window);
}

BOOL CGdiScreen::ReleaseCapture()
{
    return ::ReleaseCapture();
}

BOOL CGdiScreen::HasCapture()
{
    return m_window && ::GetCapture() == m_window;
}

BOOL CGdiScreen::KillTimer(UINT_PTR id)
{
    return ::KillTimer(m_window, id);
}

UINT_PTR CGdiScreen::SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC callback)
{
    return m_window ? ::SetTimer(m_window, id, milliseconds, callback) : 0;
}

BOOL CGdiScreen::InvalidateRect(const RECT* rect)
{
    return m_window ? ::InvalidateRect(m_window, rect, FALSE) : FALSE;
}

int CGdiScreen::SaveClip()
{
    return m_dc ? SaveDC(m_dc) : 0;
}

void CGdiScreen::RestoreClip(int token)
{
    if (m_dc && token)
        RestoreDC(m_dc, token);
}

POINT CGdiScreen::GetOrigin()
{
    POINT origin{0, 0};
    if (m_dc)
        GetViewportOrgEx(m_dc, &origin);
    return origin;
}

BOOL CGdiScreen::SetOrigin(int x, int y, POINT* previous)
{
    return m_dc ? SetViewportOrgEx(m_dc, x, y, previous) : FALSE;
}

DWORD CGdiScreen::DrawText(const char* text, int count, const RECT* rect, int dx, int dy, unsigned flags)
{
    if (!rect || !m_dc)
        return 0;
    if (count < 0)
        count = text ? int(std::strlen(text)) : 0;
    if (!text)
        count = 0;
    int tabs = kTabStop;
    const DWORD extent = count ? GetTabbedTextExtentA(m_dc, text, count, 1, &tabs) : 0;
    const int w = LOWORD(extent);
    int h = HIWORD(extent);
    if (!count)
    {
        int average = 0;
        GetTextMetrics(&average, &h);
    }
    const RECT& r = *rect;
    int x, y;
    if (flags & uiTextHCenter)
        x = r.left + (r.right - w - r.left) / 2 + dx;
    else if (flags & uiTextRight)
        x = r.right - w + dx;
    else
        x = r.left + dx;
    if (flags & uiTextVCenter)
        y = r.top + (r.bottom - h - r.top) / 2 + dy;
    else if (flags & uiTextBottom)
        y = r.bottom - h + dy;
    else
        y = r.top + dy;
    const bool transparent = (flags & uiTextTransparent) != 0;
    const int oldMode = SetBkMode(m_dc, transparent ? TRANSPARENT : OPAQUE);
    if (count)
        TabbedTextOutA(m_dc, x, y, text, count, 1, &tabs, r.left + dx);
    if (!transparent)
    {
        // The rest of the rectangle takes the background colour; the text box
        // is kept out of the fill.
        const int saved = SaveDC(m_dc);
        if (count)
            ExcludeClipRect(m_dc, x, y, x + w, y + h);
        HBRUSH brush = CreateSolidBrush(::GetBkColor(m_dc));
        ::FillRect(m_dc, &r, brush);
        DeleteObject(brush);
        RestoreDC(m_dc, saved);
    }
    SetBkMode(m_dc, oldMode);
    return MAKELONG(WORD(w), WORD(h));
}

int CGdiScreen::GetTextExtent(const char* text, int count, int* width, int* height)
{
    const DWORD extent = (m_dc && text && count > 0) ? GetTabbedTextExtentA(m_dc, text, count, 0, nullptr) : 0;
    if (width)
        *width = LOWORD(extent);
    if (height)
    {
        *height = HIWORD(extent);
        if (!count && m_dc)
        {
            int average = 0;
            GetTextMetrics(&average, height);
        }
    }
    return 1;
}

int CGdiScreen::GetTextMetrics(int* averageWidth, int* height)
{
    TEXTMETRICA metrics{};
    if (m_dc)
        GetTextMetricsA(m_dc, &metrics);
    if (averageWidth)
        *averageWidth = metrics.tmAveCharWidth;
    if (height)
        *height = metrics.tmHeight;
    return 1;
}

UiColor CGdiScreen::SetTextColor(UiColor color)
{
    return m_dc ? UiColor(::SetTextColor(m_dc, ResolveUiColor(color))) : 0;
}

UiColor CGdiScreen::GetTextColor()
{
    return m_dc ? UiColor(::GetTextColor(m_dc)) : 0;
}

UiColor CGdiScreen::SetBkColor(UiColor color)
{
    return m_dc ? UiColor(::SetBkColor(m_dc, ResolveUiColor(color))) : 0;
}

UiColor CGdiScreen::GetBkColor()
{
    return m_dc ? UiColor(::GetBkColor(m_dc)) : 0;
}

void CGdiScreen::FillRect(const RECT* rect, UiColor color)
{
    if (!m_dc || !rect)
        return;
    if (IsSystemBrushColor(color))
    {
        ::FillRect(m_dc, rect, GetSysColorBrush(SystemIndex(color)));
        return;
    }
    HBRUSH brush = CreateSolidBrush(COLORREF(color));
    ::FillRect(m_dc, rect, brush);
    DeleteObject(brush);
}

void CGdiScreen::FrameRect(const RECT* rect, UiColor color)
{
    if (!m_dc || !rect)
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, ResolveUiColor(color));
    {
        SelectedObject selected(m_dc, pen);
        POINT previous;
        MoveToEx(m_dc, rect->left, rect->top, &previous);
        LineTo(m_dc, rect->right - 1, rect->top);
        LineTo(m_dc, rect->right - 1, rect->bottom - 1);
        LineTo(m_dc, rect->left, rect->bottom - 1);
        LineTo(m_dc, rect->left, rect->top);
        MoveToEx(m_dc, previous.x, previous.y, nullptr);
    }
    DeleteObject(pen);
}

BOOL CGdiScreen::DrawEdge(RECT* rect, UINT edge, UINT flags)
{
    return (m_dc && rect) ? ::DrawEdge(m_dc, rect, edge, flags) : FALSE;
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
    ::ShowCaret(m_window);
}

void CGdiScreen::HideCaret(int)
{
    ::HideCaret(m_window);
}

void CGdiScreen::SetCaretBlinkTime(UINT milliseconds)
{
    ::SetCaretBlinkTime(milliseconds);
}

UINT CGdiScreen::GetCaretBlinkTime()
{
    return ::GetCaretBlinkTime();
}

void CGdiScreen::CreateCaret(int width, int height)
{
    ::CreateCaret(m_window, nullptr, width, height);
}

void CGdiScreen::DestroyCaret()
{
    ::DestroyCaret();
}

void CGdiScreen::MakeBrush()
{
    if (IsSystemBrushColor(m_brushColor))
        m_brush = GetSysColorBrush(SystemIndex(m_brushColor));
    else
    {
        m_brush = CreateSolidBrush(COLORREF(m_brushColor));
        ++m_brushesMade;
    }
}

void CGdiScreen::FreeBrush()
{
    // System brushes belong to the system.
    if (m_brush && !IsSystemBrushColor(m_brushColor))
    {
        DeleteObject(m_brush);
        ++m_brushesFreed;
    }
    m_brush = nullptr;
}

UiColor CGdiScreen::SetBrushColor(UiColor color)
{
    const UiColor old = m_brushColor;
    FreeBrush();
    m_brushColor = color;
    MakeBrush();
    return old;
}

int CGdiScreen::SetPen(UiColor color, int width, UiPen* previous)
{
    if (previous)
        *previous = {m_penColor, m_penWidth};
    if (m_pen)
        DeleteObject(m_pen);
    m_penColor = color;
    m_penWidth = width;
    m_pen = width > 0 ? CreatePen(PS_SOLID, width, ResolveUiColor(color)) : CreatePen(PS_NULL, 0, 0);
    return 1;
}

int CGdiScreen::GetPen(UiPen* pen)
{
    if (pen)
        *pen = {m_penColor, m_penWidth};
    return 1;
}

BOOL CGdiScreen::Polygon(const POINT* points, int count)
{
    if (!m_dc || !points || count < 2)
        return FALSE;
    SelectedObject brush(m_dc, m_brush), pen(m_dc, m_pen);
    return ::Polygon(m_dc, points, count);
}

BOOL CGdiScreen::Rectangle(int left, int top, int right, int bottom)
{
    if (!m_dc)
        return FALSE;
    SelectedObject brush(m_dc, m_brush), pen(m_dc, m_pen);
    return ::Rectangle(m_dc, left, top, right, bottom);
}

BOOL CGdiScreen::Ellipse(int left, int top, int right, int bottom, int)
{
    if (!m_dc)
        return FALSE;
    SelectedObject brush(m_dc, m_brush), pen(m_dc, m_pen);
    return ::Ellipse(m_dc, left, top, right, bottom);
}

int CGdiScreen::DestroyImage(UiHandle image)
{
    if (!image)
        return 0;
    auto found = std::find(m_images.begin(), m_images.end(), reinterpret_cast<HBITMAP>(image));
    if (found == m_images.end())
        return 0;
    m_images.erase(found);
    DeleteObject(reinterpret_cast<HBITMAP>(image));
    return 1;
}

UiHandle CGdiScreen::SelectImage(UiHandle image)
{
    const UiHandle old = m_image;
    m_image = image;
    m_imageHeader = {};
    if (image)
        GetObjectW(reinterpret_cast<HBITMAP>(image), sizeof m_imageHeader, &m_imageHeader);
    return old;
}

void CGdiScreen::DrawImage(int x, int y, int width, int height, int sourceX, int sourceY)
{
    if (!m_dc || !m_image)
        return;
    HDC memory = CreateCompatibleDC(m_dc);
    {
        SelectedObject selected(memory, reinterpret_cast<HBITMAP>(m_image));
        BitBlt(m_dc, x, y, width, height, memory, sourceX, sourceY, SRCCOPY);
    }
    DeleteDC(memory);
}

void CGdiScreen::DrawImageStretched(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                                    int sourceHeight)
{
    if (!m_dc || !m_image)
        return;
    HDC memory = CreateCompatibleDC(m_dc);
    {
        SelectedObject selected(memory, reinterpret_cast<HBITMAP>(m_image));
        StretchBlt(m_dc, x, y, width, height, memory, sourceX, sourceY, sourceWidth, sourceHeight, SRCCOPY);
    }
    DeleteDC(memory);
}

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
    HDC measure = m_dc ? m_dc : GetDC(nullptr);
    const int height = -MulDiv(points, GetDeviceCaps(measure, LOGPIXELSY), 72);
    if (!m_dc)
        ReleaseDC(nullptr, measure);
    HFONT font = CreateFontA(height, 0, 0, 0, (style & uiFontBold) ? FW_BOLD : FW_NORMAL, (style & uiFontItalic) != 0,
                             (style & uiFontUnderline) != 0, (style & uiFontStrikeout) != 0, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH,
                             faceName ? faceName : "");
    if (font)
        m_fonts.push_back(font);
    return reinterpret_cast<UiHandle>(font);
}

BOOL CGdiScreen::DestroyFont(UiHandle font)
{
    if (!font)
        return FALSE;
    auto found = std::find(m_fonts.begin(), m_fonts.end(), reinterpret_cast<HFONT>(font));
    if (found == m_fonts.end())
        return FALSE;
    m_fonts.erase(found);
    // A font still selected into the context is replaced before it goes.
    if (m_dc && GetCurrentObject(m_dc, OBJ_FONT) == reinterpret_cast<HGDIOBJ>(font))
        SelectObject(m_dc, GetStockObject(DEFAULT_GUI_FONT));
    return DeleteObject(reinterpret_cast<HFONT>(font));
}

UiHandle CGdiScreen::SelectFont(UiHandle font)
{
    if (!font || !m_dc)
        return GetCurrentFont();
    return reinterpret_cast<UiHandle>(SelectObject(m_dc, reinterpret_cast<HFONT>(font)));
}

UiHandle CGdiScreen::GetCurrentFont()
{
    return m_dc ? reinterpret_cast<UiHandle>(GetCurrentObject(m_dc, OBJ_FONT)) : 0;
}

int CGdiScreen::DrawLine(int x1, int y1, int x2, int y2)
{
    if (!m_dc)
        return 1;
    SelectedObject pen(m_dc, m_pen);
    POINT previous;
    MoveToEx(m_dc, x1, y1, &previous);
    LineTo(m_dc, x2, y2);
    MoveToEx(m_dc, previous.x, previous.y, nullptr);
    return 1;
}

int CGdiScreen::SetPixel(int x, int y, UiColor color)
{
    if (m_dc)
        ::SetPixel(m_dc, x, y, ResolveUiColor(color));
    return 1;
}

IUiThemeFace* CGdiScreen::SetThemeElement(int index, IUiThemeFace* theme)
{
    if (index < 0 || index >= kUiThemeTableSize)
        return nullptr;
    IUiThemeFace* old = m_themes[std::size_t(index)];
    m_themes[std::size_t(index)] = theme;
    return old;
}

IUiThemeFace* CGdiScreen::GetThemeElement(int index)
{
    return (index >= 0 && index < kUiThemeTableSize) ? m_themes[std::size_t(index)] : nullptr;
}

int CGdiScreen::GetBitmapSize(UiHandle image, int* width, int* height)
{
    BITMAP header{};
    if (!image || !GetObjectW(reinterpret_cast<HBITMAP>(image), sizeof header, &header))
        return 0;
    if (width)
        *width = header.bmWidth;
    if (height)
        *height = header.bmHeight;
    return 1;
}

} // namespace kinovane
