/*
 * Turns the drawing calls of a surface into lines, points, image quads, fills and polygons that a
 * renderer submits through virtual methods, and passes focus, capture and timer calls to Win32 for
 * one window. Frames, edges, lines, pixels and images have the origin added here, before the
 * renderer sees them. Colours, pen and origin are plain state that stays in force until the next
 * setter call. Text needs a font that was first created and then selected; the fonts belong to
 * this object, and their atlases are built and destroyed through it.
 */
#include "ScreenBase.h"

#include "ScreenColor.h"

#include <algorithm>
#include <new>

namespace kinovane {

HWND CScreenBase::SetFocus()
{
    return ::SetFocus(window_);
}

BOOL CScreenBase::HasFocus()
{
    // GetFocus returns null when no window of the thread has the focus, so without the first test
    // a missing window would count as focused.
    return window_ && ::GetFocus() == window_;
}

HWND CScreenBase::SetCapture()
{
    return ::SetCapture(window_);
}

BOOL CScreenBase::ReleaseCapture()
{
    return ::ReleaseCapture();
}

BOOL CScreenBase::HasCapture()
{
    return window_ && ::GetCapture() == window_;
}

BOOL CScreenBase::KillTimer(UINT_PTR id)
{
    return ::KillTimer(window_, id);
}

UINT_PTR CScreenBase::SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC callback)
{
    // With a null window, Win32 would create a timer tied to no window and choose its own id, so 0
    // is returned instead.
    return window_ ? ::SetTimer(window_, id, milliseconds, callback) : 0;
}

int CScreenBase::SaveClip()
{
    savedClips_.push_back(clip_);
    // The token is the depth after the push, so the first save gives 1 and 0 stays free to mean
    // none.
    return int(savedClips_.size());
}

void CScreenBase::RestoreClip(int token)
{
    if (token <= 0 || std::size_t(token) > savedClips_.size())
        return;
    // Copied by value because the resize destroys the entry. With three saved levels, token 2
    // reads index 1 and leaves one level, so tokens 2 and 3 are then refused until new saves reach
    // those depths again.
    const RECT saved = savedClips_[std::size_t(token - 1)];
    savedClips_.resize(std::size_t(token - 1));
    // The viewport (and the projection of OpenGL) follow the rectangle, so
    // drawing after the restore lands where it did before the save.
    if (!EqualRect(&saved, &clip_))
        SetClipRect(&saved);
}

BOOL CScreenBase::SetOrigin(int x, int y, POINT* previous)
{
    if (previous)
        *previous = origin_;
    origin_ = {x, y};
    return 1;
}

DWORD CScreenBase::DrawText(const char* text, int count, const RECT* rect, int dx, int dy, unsigned flags)
{
    if (!font_ || !rect)
        return 0;
    if (!(flags & uiTextTransparent))
        FillRect(rect, backColor_);
    // Glyphs are drawn in the image colour, so it is swapped for the text colour and put back
    // afterwards; otherwise later images would be tinted like the text.
    const std::uint32_t savedColor = imageColor_;
    imageColor_ = TextVertexColor(textColor_);
    BeginTextBlend();
    // Glyph quads are placed by the origin like every other drawing.
    const DWORD result = font_->DrawGlyphs(*this, text, count, *rect, dx, dy, flags);
    EndTextBlend();
    imageColor_ = savedColor;
    return result;
}

int CScreenBase::GetTextExtent(const char* text, int count, int* width, int* height)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    if (!font_)
        return 0;
    int w = 0, h = 0;
    // When measuring fails, both sizes stay 0 but the result is still 1; only a missing font
    // returns 0.
    if (font_->Measure(text, count, &w, &h)) {
        if (width)
            *width = w;
        if (height)
            *height = h;
    }
    return 1;
}

UiColor CScreenBase::SetTextColor(UiColor color)
{
    return std::exchange(textColor_, color);
}

UiColor CScreenBase::SetBkColor(UiColor color)
{
    return std::exchange(backColor_, color);
}

UiColor CScreenBase::SetBrushColor(UiColor color)
{
    return std::exchange(brushColor_, color);
}

void CScreenBase::FrameRect(const RECT* rect, UiColor color)
{
    if (!rect)
        return;
    RECT placed = *rect;
    OffsetRect(&placed, origin_.x, origin_.y);
    std::vector<ScreenLine> lines;
    AppendFrameLines(placed, ToVertexColor(color), lines);
    for (const ScreenLine& line : lines)
        AddLine(line);
}

BOOL CScreenBase::DrawEdge(RECT* rect, UINT edge, UINT)
{
    if (!rect)
        return FALSE;
    // The origin is added to a copy, so the caller's rectangle is left unchanged even though it is
    // passed as non-const.
    RECT placed = *rect;
    OffsetRect(&placed, origin_.x, origin_.y);
    const std::vector<ScreenLine> lines = EdgeLines(placed, edge);
    for (const ScreenLine& line : lines)
        AddLine(line);
    return lines.empty() ? FALSE : TRUE;
}

void CScreenBase::GetCaretPos(POINT* point)
{
    if (point)
        ::GetCaretPos(point);
}

int CScreenBase::SetPen(UiColor color, int width, UiPen* previous)
{
    if (previous)
        *previous = {penColor_, penWidth_};
    penColor_ = color;
    penWidth_ = width;
    return 1;
}

int CScreenBase::GetPen(UiPen* pen)
{
    if (!pen)
        return 0;
    *pen = {penColor_, penWidth_};
    return 1;
}

BOOL CScreenBase::Rectangle(int left, int top, int right, int bottom)
{
    const RECT rect{left, top, right, bottom};
    FillRect(&rect, brushColor_);
    FrameRect(&rect, penColor_);
    return 1;
}

BOOL CScreenBase::Ellipse(int left, int top, int right, int bottom, int count)
{
    const std::vector<POINT> points = EllipsePoints(left, top, right, bottom, count, ellipseAngleSign_);
    Polygon(points.data(), int(points.size()));
    return 1;
}

UiHandle CScreenBase::CreateFontIndirect(IUiFontDescription* description)
{
    if (!description)
        return 0;
    return CreateFont(description->GetFaceName(), description->GetSize(), description->GetStyle());
}

UiHandle CScreenBase::CreateFont(const char* faceName, int points, int style)
{
    auto font = std::unique_ptr<CScreenFont>(new (std::nothrow) CScreenFont(faceName, points, style));
    if (!font)
        return 0;
    // A font whose atlas failed still measures nothing and draws nothing.
    font->BuildAtlas(*this);
    fonts_.push_back(std::move(font));
    // The handle is the font object's address. It stays valid while the vector grows, because only
    // the owning pointers move.
    return reinterpret_cast<UiHandle>(fonts_.back().get());
}

CScreenFont* CScreenBase::FindFont(UiHandle font) const
{
    // Handles are compared as numbers and never dereferenced, so an unknown one, or 0, yields
    // null.
    for (const auto& owned : fonts_)
        if (reinterpret_cast<UiHandle>(owned.get()) == font)
            return owned.get();
    return nullptr;
}

BOOL CScreenBase::DestroyFont(UiHandle font)
{
    CScreenFont* found = FindFont(font);
    if (!found)
        return FALSE;
    // Deselected before the erase frees the object, or font_ would dangle and the next DrawText
    // would use it.
    if (font_ == found)
        font_ = nullptr;
    found->DestroyAtlas(*this);
    fonts_.erase(std::find_if(fonts_.begin(), fonts_.end(), [&](const auto& owned) { return owned.get() == found; }));
    return TRUE;
}

void CScreenBase::DestroyAllFonts()
{
    for (const auto& font : fonts_)
        font->DestroyAtlas(*this);
    fonts_.clear();
    font_ = nullptr;
}

UiHandle CScreenBase::SelectFont(UiHandle font)
{
    const UiHandle previous = GetCurrentFont();
    // An unknown handle, 0 included, keeps the current font, so this call cannot deselect.
    if (CScreenFont* found = FindFont(font))
        font_ = found;
    return previous;
}

void CScreenBase::DrawImageStretched(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                                     int sourceHeight)
{
    // Source pixels become fractions of the selected image: at width 256, sourceX 64 and
    // sourceWidth 32 give u0 0.25 and u1 0.375. An axis whose size is 0 keeps the full 0 to 1
    // range, which also avoids dividing by zero.
    float u0 = 0.0f, u1 = 1.0f, v0 = 0.0f, v1 = 1.0f;
    if (selectedWidth_ > 0) {
        u0 = float(sourceX) / float(selectedWidth_);
        u1 = u0 + float(sourceWidth) / float(selectedWidth_);
    }
    if (selectedHeight_ > 0) {
        v0 = float(sourceY) / float(selectedHeight_);
        v1 = v0 + float(sourceHeight) / float(selectedHeight_);
    }
    AddImageQuad(float(x + origin_.x), float(y + origin_.y), float(width), float(height), u0, v0, u1, v1);
}

int CScreenBase::DrawLine(int x1, int y1, int x2, int y2)
{
    AddLine({x1 + origin_.x, y1 + origin_.y, x2 + origin_.x, y2 + origin_.y, ToVertexColor(penColor_)});
    return 1;
}

int CScreenBase::SetPixel(int x, int y, UiColor color)
{
    AddPoint(x + origin_.x, y + origin_.y, ToVertexColor(color));
    return 1;
}

IUiThemeFace* CScreenBase::SetThemeElement(int index, IUiThemeFace* theme)
{
    if (index < 0 || index >= kUiThemeTableSize)
        return nullptr;
    // Only the pointer is stored, and the table never deletes it. A null result means either an
    // empty slot or an index out of range.
    return std::exchange(themes_[std::size_t(index)], theme);
}

IUiThemeFace* CScreenBase::GetThemeElement(int index)
{
    return (index >= 0 && index < kUiThemeTableSize) ? themes_[std::size_t(index)] : nullptr;
}

} // namespace kinovane
