// Painting: the selection bar with its pictures and markers, the lines in
// their colour runs, the selection, and the background picture.
#include "Editor.h"

#include "TextSelection.h"
#include "com/BestEffort.h"

#include <algorithm>

namespace kinovane {

using editor::TextPos;

namespace {

// Gives how many pixels DrawEdge uses on each side, so the bar's fill can start inside the edge.
// The values are its border flags: one flag alone (1, 2, 4, 8) draws one line, while an outer plus
// an inner flag, such as 1 + 4 = 5, draws two. Other values count as no width.
int EdgeWidth(short style) noexcept
{
    switch (style) {
    case 1:
    case 2:
    case 4:
    case 8:
        return 1;
    case 5:
    case 6:
    case 9:
    case 10:
        return 2;
    default:
        return 0;
    }
}

} // namespace

// Plain text is painted straight to the target, and a leftover back buffer is freed. With a
// picture or any marker the same pixels are painted more than once, so the view is composed in a
// bitmap and copied over in one step. If the memory DC or bitmap cannot be had, painting falls
// back to the direct way.
void CEditor::Paint(HDC dc, const RECT& client) noexcept
{
    const bool buffered = image_ || selectionBarImage_ || !colouring_.markers.empty();
    if (!buffered) {
        if (backBuffer_) {
            DeleteObject(backBuffer_);
            backBuffer_ = nullptr;
        }
        PaintView(dc);
        return;
    }
    const SIZE size = {client.right - client.left, client.bottom - client.top};
    // The bitmap is kept between paints and replaced only when the client size changes. After a
    // failed creation backBuffer_ is null, so the next paint tries again.
    if (!backBuffer_ || backBufferSize_.cx != size.cx || backBufferSize_.cy != size.cy) {
        if (backBuffer_)
            DeleteObject(backBuffer_);
        // Made from the target dc, since a fresh memory DC holds a monochrome bitmap and would
        // give a monochrome one. At least 1 by 1 is asked for, as a zero size yields a monochrome
        // placeholder.
        backBuffer_ = CreateCompatibleBitmap(dc, std::max<LONG>(size.cx, 1), std::max<LONG>(size.cy, 1));
        backBufferSize_ = size;
    }
    const CMemoryDc memory(dc);
    if (!memory || !backBuffer_) {
        PaintView(dc);
        return;
    }
    // Declared after memory, so it is destroyed before it, while the DC still exists.
    const CSelectObject selected(memory.Dc(), backBuffer_);
    PaintView(memory.Dc());
    BitBlt(dc, client.left, client.top, size.cx, size.cy, memory.Dc(), 0, 0, SRCCOPY);
}

STDMETHODIMP CEditor::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                           BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) noexcept
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!dc)
        return E_INVALIDARG;
    const int saved = SaveDC(dc);
    // Moves the origin to the corner of the bounds, because the painting code works in the
    // control's own coordinates. RestoreDC undoes the shift.
    if (bounds)
        SetViewportOrgEx(dc, bounds->left, bounds->top, nullptr);
    if (window_)
        PaintWindow(dc);
    else
        Paint(dc, ViewRect());
    RestoreDC(dc, saved);
    return S_OK;
}

// Paints from back to front, narrowing the clip region as it goes so that finished parts are not
// overpainted: background picture, selection bar, margins, text, and last the marker pictures. The
// outer SaveDC and RestoreDC pair undoes the clip, colours and modes.
void CEditor::PaintView(HDC dc) noexcept
{
    const int saved = SaveDC(dc);
    const CSelectObject noPen(dc, GetStockObject(NULL_PEN));
    const RECT view = ViewRect();
    const RECT area = TextArea();
    HBRUSH back = brushes_[0];

    if (image_) {
        RECT covered = {};
        DrawPicture(dc, image_.Get(), imageAlignment_, imageModifier_, area, &covered);
        const int inner = SaveDC(dc);
        // Only what the picture leaves bare is filled. If it could not be drawn, covered is empty,
        // nothing is excluded and the whole view gets the background.
        ExcludeClipRect(dc, covered.left, covered.top, covered.right, covered.bottom);
        FillRect(dc, &view, back);
        RestoreDC(dc, inner);
    }

    RECT bar = SelectionBarRect();
    if (Flag(kSelectionBar) && bar.right > bar.left) {
        if (Flag(kSelectionBarBorder)) {
            HBRUSH frame = CreateSolidBrush(ResolveColour(selectionBarBorderColor_));
            FrameRect(dc, &bar, frame);
            DeleteObject(frame);
            InflateRect(&bar, -1, -1);
        }
        if (selectionBarAppearance_ != 0) {
            DrawEdge(dc, &bar, selectionBarAppearance_, BF_RECT);
            const int edge = EdgeWidth(selectionBarAppearance_);
            InflateRect(&bar, -edge, -edge);
        }
        FillRect(dc, &bar, brushes_[3]);
        if (selectionBarImage_)
            DrawPicture(dc, selectionBarImage_.Get(), selectionBarImageAlignment_, selectionBarImageModifier_, bar,
                        nullptr);
        // The rectangle is fetched again because bar was shrunk by border and edge. Excluding the
        // full bar keeps the margin and text fills below from painting over it.
        const RECT whole = SelectionBarRect();
        ExcludeClipRect(dc, whole.left, whole.top, whole.right, whole.bottom);
    }

    // Everything outside the text area.
    {
        const int inner = SaveDC(dc);
        // The text area is left out because the lines fill it themselves, or because it already
        // holds the background picture.
        ExcludeClipRect(dc, area.left, area.top, area.right, area.bottom);
        FillRect(dc, &view, back);
        RestoreDC(dc, inner);
    }

    const CSelectObject textFont(dc, CurrentFont());
    SetTextColor(dc, ResolveColour(textColor_));
    SetBkColor(dc, ResolveColour(backColor_));
    SetBkMode(dc, image_ ? TRANSPARENT : OPAQUE);
    const int clip = SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    const int height = LineHeight();
    if (Flag(kMultiLine)) {
        int line = firstLine_;
        int top = area.top;
        // Runs until a row starts at or below the bottom, so a last line that fits only in part is
        // painted too and cut by the clip.
        for (; line < lines_.Count() && top < area.bottom; ++line, top += height)
            PaintLine(dc, line, {area.left, top, area.right, top + height});
        if (!image_ && top < area.bottom) {
            const RECT rest = {area.left, top, area.right, area.bottom};
            FillRect(dc, &rest, back);
        }
    } else {
        const int top = LineTop(0);
        if (!image_) {
            const RECT above = {area.left, area.top, area.right, top};
            const RECT below = {area.left, top + height, area.right, area.bottom};
            FillRect(dc, &above, back);
            FillRect(dc, &below, back);
        }
        PaintLine(dc, 0, {area.left, top, area.right, top + height});
    }
    RestoreDC(dc, clip);

    // Marker pictures, centred in the bar's row of their line.
    if (Flag(kSelectionBar)) {
        const RECT whole = SelectionBarRect();
        const int last = Flag(kMultiLine) ? std::min(lines_.Count() - 1, firstLine_ + VisibleLineCount()) : 0;
        const int first = Flag(kMultiLine) ? firstLine_ : 0;
        // The bar was taken out of the clip region earlier, so the clip must be dropped before
        // anything can be drawn there. The final RestoreDC brings the caller's clip back.
        SelectClipRgn(dc, nullptr);
        for (int line = first; line <= last; ++line) {
            const RECT row = {whole.left, LineTop(line), whole.right, LineTop(line) + height};
            for (const editor::MarkerEntry* marker : lines_.Line(line).markers)
                if (marker->picture)
                    DrawPicture(dc, marker->picture.Get(), 0, 0, row, nullptr);
        }
    }
    RestoreDC(dc, saved);
}

// Paints one row from left to right, with x as the running pen position. Without a background
// picture, the space before the text, the text itself and the space after it each paint their own
// background, so the row needs no erasing first. With a picture those fills are skipped to let it
// show through.
void CEditor::PaintLine(HDC dc, int index, const RECT& row) noexcept
{
    // Must come before DrawRuns, which reads the line's colourRuns as they stand.
    colouring_.EnsureColoured(index);
    const editor::CEditLine& line = lines_.Line(index);
    const int left = LineLeft(index);
    HBRUSH back = brushes_[0];
    if (!image_ && left > row.left) {
        const RECT before = {row.left, row.top, left, row.bottom};
        FillRect(dc, &before, back);
    }
    const int visible = line.Length(false);
    // Tab distance in pixels: a character width of 8 and a tab size of 4 give 32. A tab size below
    // 1 counts as 1. Given a single stop, TabbedTextOut repeats it at that distance.
    const int tab = std::max(1, CharWidth() * static_cast<int>(std::max<LONG>(tabSize_, 1)));
    INT stops[1] = {tab};
    int x = left;

    if (Flag(kPassword)) {
        const std::string piece(32, PasswordMark());
        // The marks are drawn in pieces of at most 32, so 40 characters take one piece of 32 and
        // one of 8. Drawing stops early once x passes the right edge.
        for (int done = 0; done < visible && x < row.right; done += 32) {
            const int count = std::min(32, visible - done);
            SIZE size = {};
            GetTextExtentPoint32A(dc, piece.data(), count, &size);
            TextOutA(dc, x, row.top, piece.data(), count);
            x += size.cx;
        }
    } else {
        TextPos start, end;
        bool block = false;
        if (selection_) {
            selection_->OrderedRange(&start, &end);
            block = selection_->Block();
        }
        const bool empty = !selection_ || start == end;
        const bool inside = !empty && index >= start.line && index <= end.line;
        if (!inside) {
            DrawRuns(dc, index, 0, visible, x, row.top, left);
        } else {
            // from and to bound the selected text within this line, limited to its length.
            // breakSelected says that the selection runs on past the line's end. A first or middle
            // line of a stream selection takes in its break; the last line does so only if the end
            // column lies beyond the text.
            int from = 0, to = visible;
            bool breakSelected = false;
            if (block) {
                from = std::clamp(start.column, 0, visible);
                to = std::clamp(end.column, 0, visible);
            } else if (start.line == end.line) {
                from = std::min(start.column, visible);
                to = std::min(end.column, visible);
                breakSelected = end.column > visible;
            } else if (index == start.line) {
                from = std::min(start.column, visible);
                breakSelected = true;
            } else if (index == end.line) {
                to = std::min(end.column, visible);
                breakSelected = end.column > visible;
            } else {
                breakSelected = true;
            }
            DrawRuns(dc, index, 0, from, x, row.top, left);
            if (to > from) {
                // Selected text takes one colour pair, depending on focus, in place of its colour
                // runs. The opaque mode makes the selection background show even over a picture.
                const bool active = HasFocus();
                const COLORREF oldText =
                    SetTextColor(dc, ResolveColour(active ? textColorSel_ : textColorSelInactive_));
                const COLORREF oldBack = SetBkColor(dc, ResolveColour(active ? backColorSel_ : backColorSelInactive_));
                const int oldMode = SetBkMode(dc, OPAQUE);
                // Passing the line's left as the tab origin keeps tabs aligned with the text
                // before them; measuring from x would shift the stops with each piece.
                const LONG extent = TabbedTextOutA(dc, x, row.top, line.Text() + from, to - from, 1, stops, left);
                x += LOWORD(extent);
                SetBkMode(dc, oldMode);
                SetBkColor(dc, oldBack);
                SetTextColor(dc, oldText);
            }
            DrawRuns(dc, index, to, visible, x, row.top, left);
            HBRUSH selected = HasFocus() ? brushes_[1] : brushes_[2];
            // A block reaches past the end of short lines, where columns are counted in character
            // widths. Take columns 3 to 8: a line of 1 character gets a plain gap from its end to
            // column 3, then a box up to 8. A line of 5 characters in a fixed-width font has 3 to
            // 5 drawn as selected text, and the box covers 5 to 8.
            if (block && end.column > visible) {
                const int blockLeft = left + start.column * CharWidth();
                const int blockRight = left + end.column * CharWidth();
                if (!image_ && blockLeft > x) {
                    const RECT gap = {x, row.top, blockLeft, row.bottom};
                    FillRect(dc, &gap, back);
                }
                const RECT box = {std::max(x, blockLeft), row.top, blockRight, row.bottom};
                if (box.right > box.left)
                    FillRect(dc, &box, selected);
                x = std::max(x, blockRight);
            } else if (!block && breakSelected) {
                // A selected line break shows as a cell one character wide, so selected empty
                // lines remain visible.
                const RECT box = {x, row.top, x + CharWidth(), row.bottom};
                FillRect(dc, &box, selected);
                x += CharWidth();
            }
        }
    }
    if (!image_ && x < row.right) {
        const RECT after = {x, row.top, row.right, row.bottom};
        FillRect(dc, &after, back);
    }
}

// Draws columns from up to, but not including, to, and moves x on by the width drawn, so calls can
// follow one another along a row. Relies on the runs being in column order without overlap. Text
// outside any run gets the default colours.
void CEditor::DrawRuns(HDC dc, int index, int from, int to, int& x, int top, int left) noexcept
{
    if (to <= from)
        return;
    const editor::CEditLine& line = lines_.Line(index);
    const int tab = std::max(1, CharWidth() * static_cast<int>(std::max<LONG>(tabSize_, 1)));
    INT stops[1] = {tab};
    const auto& runs = line.colourRuns;
    // Finds the first run ending after from, which may have begun before it. With a run over
    // columns 4 to 6 and from at 5, drawing starts inside that run.
    auto run =
        std::find_if(runs.begin(), runs.end(), [&](const editor::ColourRun& r) { return r.start + r.length > from; });
    int column = from;
    while (column < to) {
        int stop = to;
        COLORREF text = ResolveColour(textColor_);
        int mode = image_ ? TRANSPARENT : OPAQUE;
        COLORREF back = ResolveColour(backColor_);
        // Each pass draws up to the next colour change. For columns 0 to 10 and a run of length 3
        // at 4, the pieces are 0 to 4 in default colours, 4 to 7 in the run's and 7 to 10 in
        // default again.
        if (run != runs.end() && run->start <= column) {
            stop = std::min(to, run->start + run->length);
            if (run->text != editor::kNoColour)
                text = ResolveColour(run->text);
            // A run with its own background is drawn opaque, even over a picture. Without one it
            // keeps the default mode, so a picture stays visible behind it.
            if (run->back != editor::kNoColour) {
                back = ResolveColour(run->back);
                mode = OPAQUE;
            }
        } else if (run != runs.end()) {
            stop = std::min(to, run->start);
        }
        SetTextColor(dc, text);
        SetBkColor(dc, back);
        SetBkMode(dc, mode);
        const LONG extent = TabbedTextOutA(dc, x, top, line.Text() + column, stop - column, 1, stops, left);
        x += LOWORD(extent);
        column = stop;
        if (run != runs.end() && column >= run->start + run->length)
            ++run;
    }
    // Puts back the defaults PaintView set up, so that the last run's colours do not carry over to
    // later drawing.
    SetTextColor(dc, ResolveColour(textColor_));
    SetBkColor(dc, ResolveColour(backColor_));
    SetBkMode(dc, image_ ? TRANSPARENT : OPAQUE);
}

// Draws a picture into rect, sized by modifier, placed by alignment and clipped to rect. covered,
// if given, receives the part of rect the picture took up, and stays empty when the object is
// null, is no picture or has no size.
void CEditor::DrawPicture(HDC dc, IUnknown* object, short alignment, short modifier, const RECT& rect,
                          RECT* covered) noexcept
{
    if (covered)
        *covered = {0, 0, 0, 0};
    ComPtr<IPicture> picture;
    if (!object || FAILED(object->QueryInterface(IID_IPicture, picture.put_void())))
        return;
    OLE_XSIZE_HIMETRIC hw = 0;
    OLE_YSIZE_HIMETRIC hh = 0;
    BestEffort(picture->get_Width(&hw));
    BestEffort(picture->get_Height(&hh));
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    // Picture sizes are in HIMETRIC, 2540 to the inch, and adding 1270 rounds to the nearest
    // pixel. At 96 dpi a width of 1000 gives 97270 / 2540 = 38.
    const int pw = (dpiX * hw + 1270) / 2540, ph = (dpiY * hh + 1270) / 2540;
    if (pw < 1 || ph < 1)
        return;
    const int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
    int w = pw, h = ph;
    const double rx = static_cast<double>(rw) / pw, ry = static_cast<double>(rh) / ph;
    switch (modifier) {
    case 1: {
        // Shrinks to fit but never enlarges, keeping the proportions: 200 by 100 in a 100 by 100
        // rectangle becomes 100 by 50, while 50 by 50 stays as it is. Modifier 2 lacks the 1.0
        // limit and would enlarge the latter to 100 by 100.
        const double scale = std::min({rx, ry, 1.0});
        w = static_cast<int>(pw * scale);
        h = static_cast<int>(ph * scale);
        break;
    }
    case 2: {
        const double scale = std::min(rx, ry);
        w = static_cast<int>(pw * scale);
        h = static_cast<int>(ph * scale);
        break;
    }
    case 3:
        w = rw;
        h = rh;
        break;
    default:
        break;
    }
    // Centred both ways unless alignment overrides a side; its values run clockwise from 1 at the
    // top left to 8 at the left. A picture wider than rect gets a negative offset and is cut
    // equally on both sides.
    int x = rect.left + (rw - w) / 2, y = rect.top + (rh - h) / 2;
    switch (alignment) {
    case 1:
        x = rect.left;
        y = rect.top;
        break;
    case 2:
        y = rect.top;
        break;
    case 3:
        x = rect.right - w;
        y = rect.top;
        break;
    case 4:
        x = rect.right - w;
        break;
    case 5:
        x = rect.right - w;
        y = rect.bottom - h;
        break;
    case 6:
        y = rect.bottom - h;
        break;
    case 7:
        x = rect.left;
        y = rect.bottom - h;
        break;
    case 8:
        x = rect.left;
        break;
    default:
        break;
    }
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    if (modifier == 4) {
        // Tiles keep the aligned position as part of their grid: with rect.left at 0, x at 30 and
        // a width of 40, startX steps back to -10 and tiles land at -10, 30, 70 and so on.
        int startX = x, startY = y;
        while (startX > rect.left)
            startX -= w;
        while (startY > rect.top)
            startY -= h;
        // The steps must be at least 1 or the loops would not end. Modifier 4 keeps the natural
        // size, which was checked above. Render's source height is negative and starts at hh
        // because HIMETRIC y runs upwards.
        for (int ty = startY; ty < rect.bottom; ty += h)
            for (int tx = startX; tx < rect.right; tx += w)
                picture->Render(dc, tx, ty, w, h, 0, hh, hw, -hh, nullptr);
        if (covered)
            *covered = rect;
    } else {
        // Clipping cuts a picture larger than the rectangle without scaling it.
        picture->Render(dc, x, y, w, h, 0, hh, hw, -hh, nullptr);
        // Only the part inside rect is reported, so PaintView still fills whatever background the
        // picture did not reach.
        const RECT drawn = {x, y, x + w, y + h};
        if (covered)
            IntersectRect(covered, &rect, &drawn);
    }
    RestoreDC(dc, saved);
}

} // namespace kinovane
