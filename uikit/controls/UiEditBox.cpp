/*
 * Keeps one line of text with an anchor and a caret as character indexes, and turns keys, mouse
 * input and attributes into edits of them. Edits run through DeleteRange and InsertText, which
 * refresh the hidden bar's range; SetSel then places the selection and may move the view. The
 * bar's position is the index of the first visible character, so hit testing and drawing both
 * measure text from there. Inserting and deleting don't move the anchor and caret along with the
 * text, so callers finish with SetSel.
 */
#include "UiEditBox.h"

#include "UiMessages.h"
#include "UiThemeResources.h"
#include "UiTopElement.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kinovane {

namespace {

// Sorts characters into word (0), blank (1) and other (2) for GetWordBounds. The parameter is
// unsigned because isalnum is undefined for negative values other than EOF.
int CharClass(unsigned char c)
{
    if (std::isalnum(c) || c == '_' || c == '#')
        return 0;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        return 1;
    return 2;
}

// A colour attribute that falls back to black for text without "#".
void ParseColorOrBlack(CUiColorValue& value, const char* text)
{
    if (!text || text[0] != '#')
        value.value = 0;
    else
        value.Parse(text);
}

} // namespace

CUiEditBox::CUiEditBox() : CUiListBase(true) {}

void CUiEditBox::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("EditBox", buffer, size);
}

int CUiEditBox::SetOwnAttribute(const char* name, const char* text)
{
    if (UiNameEquals(name, "text")) {
        // Selecting everything first makes ReplaceSel swap the whole text. Null text therefore
        // just empties the field, as the deletion still happens.
        SetSel(0, GetLength(), false, false);
        ReplaceSel(text, false, false);
        SetSel(0, 0, true, true);
        return 0;
    }
    if (UiNameEquals(name, "selbackcolor"))
        return ParseColorOrBlack(selBackColor_, text), 0;
    if (UiNameEquals(name, "seltextcolor"))
        return ParseColorOrBlack(selTextColor_, text), 0;
    if (UiNameEquals(name, "flags")) {
        // Each assignment replaces the earlier flags, so a text without "transparent" clears the
        // flag.
        flags_ = 0;
        const std::string all = text ? text : "";
        std::size_t start = 0;
        while (start <= all.size()) {
            // A missing bar is cut to the text's size, which makes the last piece end there. For
            // "a|transparent" the pieces are [0, 1) and [2, 13); start then becomes 14 and ends
            // the loop. The comparison is exact, so case and blanks count.
            const std::size_t bar = std::min(all.find('|', start), all.size());
            if (all.compare(start, bar - start, "transparent") == 0)
                flags_ |= kTransparentFlag;
            start = bar + 1;
        }
        return 0;
    }
    return 1;
}

int CUiEditBox::SetAttribute(const char* name, const char* text)
{
    const int result = CUiListBase::SetAttribute(name, text);
    // A result of 1 means the name was not recognised, and only then are the names of this class
    // tried.
    return result == 1 ? SetOwnAttribute(name, text) : result;
}

int CUiEditBox::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    const int result = CUiListBase::GetAttribute(name, buffer, size);
    if (result != 1)
        return result;
    if (UiNameEquals(name, "text")) {
        UiCopyText(text_, buffer, size);
        return 0;
    }
    if (UiNameEquals(name, "selbackcolor"))
        return selBackColor_.Format(buffer, size);
    if (UiNameEquals(name, "seltextcolor"))
        return selTextColor_.Format(buffer, size);
    return 1;
}

int CUiEditBox::GetValueText(char* buffer, std::size_t size)
{
    UiCopyText(text_, buffer, size);
    return 0;
}

unsigned CUiEditBox::GetTextFlags()
{
    return flags_ | ((style_.value & uiStyleTransparent) ? kTransparentFlag : 0);
}

void CUiEditBox::DeleteRange(int a, int b)
{
    a = std::clamp(a, 0, GetLength());
    b = std::clamp(b, 0, GetLength());
    if (a > b)
        std::swap(a, b);
    text_.erase(std::size_t(a), std::size_t(b - a));
    // The indexes are only cut to the new length, not shifted. With the caret at 5 in "abcdef",
    // deleting [1, 3) leaves four characters and the caret at 4.
    anchor_ = std::min(anchor_, GetLength());
    caret_ = std::min(caret_, GetLength());
    UpdateScrollRange();
}

void CUiEditBox::InsertText(int pos, const char* text, bool select)
{
    if (!text)
        return;
    pos = std::clamp(pos, 0, GetLength());
    const std::size_t n = std::strlen(text);
    // Characters pushed beyond the capacity are dropped.
    text_.insert(std::size_t(pos), text, std::min(n, std::size_t(kCapacity - pos)));
    // Text pushed past the capacity loses its tail. With 1020 characters, inserting 100 at 1000
    // takes in 24, giving 1044, and the last 20 are then cut.
    if (text_.size() > std::size_t(kCapacity))
        text_.resize(std::size_t(kCapacity));
    // SetSel clamps the end, so counting from the full length n is fine even when part of the text
    // was dropped.
    if (select)
        SetSel(pos, pos + int(n), false, true);
    UpdateScrollRange();
}

void CUiEditBox::ReplaceSel(const char* text, bool select, bool redraw)
{
    int start = 0, end = 0;
    GetSel(&start, &end);
    // Start was read before the deletion and stays valid after it, being the lower bound of the
    // removed range.
    DeleteRange(start, end);
    InsertText(start, text, select);
    if (redraw)
        Invalidate();
}

void CUiEditBox::GetWordBounds(int pos, int* start, int* end)
{
    int s = pos, e = pos;
    if (pos >= 0 && pos < GetLength()) {
        const int kind = CharClass(static_cast<unsigned char>(text_[std::size_t(pos)]));
        while (s > 0 && CharClass(static_cast<unsigned char>(text_[std::size_t(s - 1)])) == kind)
            --s;
        while (e + 1 < GetLength() && CharClass(static_cast<unsigned char>(text_[std::size_t(e + 1)])) == kind)
            ++e;
    }
    if (start)
        *start = s;
    if (end)
        *end = e;
}

int CUiEditBox::Measure(int from, int to)
{
    // Without a root or a screen every width is 0; callers that divide by a width must allow for
    // that.
    if (to <= from || !top_ || !top_->GetScreen())
        return 0;
    IScreenObject* screen = top_->GetScreen();
    const UiHandle old = font_ ? screen->SelectFont(font_->GetHandle()) : 0;
    int width = 0, height = 0;
    screen->GetTextExtent(text_.c_str() + from, to - from, &width, &height);
    if (font_)
        screen->SelectFont(old);
    return width;
}

int CUiEditBox::CharFromPoint(int x, int)
{
    const int offset = x - margins_.left;
    const int first = HorzBar().GetPos();
    int previous = 0;
    for (int i = first; i < GetLength(); ++i) {
        const int cx = Measure(first, i + 1);
        // The nearer edge of the character wins. With characters 8 pixels wide, first 0 and x 15,
        // the offset is 13: the second character ends at 16, and 3 < 4 gives position 2. At x 12
        // the offset is 10, 6 is not below 4, and the answer is 1. A point left of the text gives
        // the first visible position.
        if (offset < cx)
            return (cx - offset < (cx - previous) / 2) ? i + 1 : i;
        previous = cx;
    }
    return GetLength();
}

int CUiEditBox::GetSel(int* start, int* end)
{
    const int s = std::min(anchor_, caret_), e = std::max(anchor_, caret_);
    if (start)
        *start = s;
    if (end)
        *end = e;
    return e;
}

void CUiEditBox::SetSel(int anchor, int caret, bool scroll, bool redraw)
{
    // Clamping here lets callers pass caret_ - 1 or caret_ + 1 at either end of the text without a
    // check.
    anchor_ = std::clamp(anchor, 0, GetLength());
    caret_ = std::clamp(caret, 0, GetLength());
    if (scroll) {
        const int first = HorzBar().GetPos(), page = HorzBar().GetPageSize();
        // A page narrower than four characters still moves by one, so the
        // caret can always be brought into view.
        const int step = std::max(page / 4, 1);
        if (caret_ < first)
            HorzBar().ScrollBy(-step, false);
        else if (caret_ >= first + page)
            HorzBar().ScrollBy(step, false);
    }
    if (redraw)
        Invalidate();
}

void CUiEditBox::UpdateScrollRange()
{
    const int width = Measure(0, GetLength());
    // The lower limit of 1 guards the division below for empty or unmeasured text. Twenty
    // characters 140 pixels wide average 7, so a client width of 100 gives a page of 14.
    const int average = std::max(GetLength() ? width / GetLength() : 0, 1);
    const RECT client = GetClientRect();
    HorzBar().SetRange(0, GetLength(), 1, (client.right - client.left) / average, false);
}

bool CUiEditBox::IsShiftDown()
{
    // The high bit of the returned SHORT marks a key that is down, which makes the value negative.
    return GetAsyncKeyState(VK_SHIFT) < 0;
}

LRESULT CUiEditBox::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    const POINT point = UiPointOf(lparam);
    int start = 0, end = 0;
    // The bounds are taken before any edit; the cases below use start to place the caret after the
    // text has changed.
    GetSel(&start, &end);
    switch (message) {
    case WM_KEYDOWN: {
        const bool shift = IsShiftDown();
        switch (wparam) {
        case VK_HOME:
            SetSel(shift ? anchor_ : 0, 0, true, true);
            break;
        case VK_END:
            SetSel(shift ? anchor_ : GetLength(), GetLength(), true, true);
            break;
        case VK_LEFT:
        case VK_UP:
            // Without Shift the selection collapses around the caret, not at its edge: anchor 2
            // and caret 5 both become 4.
            SetSel(shift ? anchor_ : caret_ - 1, caret_ - 1, true, true);
            break;
        case VK_RIGHT:
        case VK_DOWN:
            SetSel(shift ? anchor_ : caret_ + 1, caret_ + 1, true, true);
            break;
        case VK_BACK:
        case VK_DELETE:
            if (start != end) {
                DeleteRange(start, end);
                SetSel(start, start, true, true);
            } else if (wparam == VK_BACK) {
                if (caret_ > 0) {
                    DeleteRange(caret_ - 1, caret_);
                    SetSel(start - 1, start - 1, true, true);
                }
            } else {
                // At the end of the text the range clamps to nothing. The caret stays where it is,
                // so no scrolling is asked for.
                DeleteRange(caret_, caret_ + 1);
                SetSel(start, start, false, true);
            }
            break;
        default:
            return CUiListBase::OnMessage(message, wparam, lparam, handled);
        }
        handled = true;
        return 0;
    }
    case WM_CHAR:
        // Keeps out control characters, such as the backspace that Windows also sends as WM_CHAR
        // after its WM_KEYDOWN was handled above.
        if (std::isprint(static_cast<unsigned char>(wparam))) {
            const char typed[2] = {char(wparam), 0};
            ReplaceSel(typed, false, false);
            SetSel(start + 1, start + 1, true, true);
        }
        break;
    case WM_LBUTTONDOWN: {
        SetFocus(true);
        // Capture keeps the moves coming while the pointer is outside, so a drag can extend the
        // selection; the move and release cases act only while it is held.
        SetCapture(true);
        const int c = CharFromPoint(point.x, point.y);
        SetSel(IsShiftDown() ? anchor_ : c, c, true, true);
        break;
    }
    case WM_MOUSEMOVE:
        if (HasCapture())
            SetSel(anchor_, CharFromPoint(point.x, point.y), true, true);
        break;
    case WM_LBUTTONUP:
        if (HasCapture()) {
            if (point.x >= 0 && point.y >= 0 && point.x < GetWidth() && point.y < GetHeight())
                OnClick();
            SetCapture(false);
        }
        break;
    case WM_LBUTTONDBLCLK: {
        int s = 0, e = 0;
        GetWordBounds(CharFromPoint(point.x, point.y), &s, &e);
        // The end from GetWordBounds is inclusive, hence the + 1. Past the last character both
        // bounds equal the length, and SetSel clamps the extra one away.
        SetSel(s, e + 1, true, true);
        OnDoubleClick();
        break;
    }
    case WM_RBUTTONDOWN: {
        SetFocus(true);
        const int c = CharFromPoint(point.x, point.y);
        SetSel(c, c, true, true);
        break;
    }
    case WM_RBUTTONUP:
        SetCapture(false);
        OnContextMenu(point.x, point.y);
        break;
    case WM_CONTEXTMENU: {
        const RECT client = GetClientRect();
        OnContextMenu(client.left + 3, client.top + 3);
        break;
    }
    default:
        return CUiListBase::OnMessage(message, wparam, lparam, handled);
    }
    // Reached by every case that breaks, so a character that was filtered out or a move without
    // capture also counts as handled.
    handled = true;
    return 0;
}

void CUiEditBox::Draw(IScreenObject* screen, const RECT& r)
{
    RECT t{r.left + margins_.left, r.top, r.right - margins_.right, r.bottom};
    int textWidth = 0, h = 0;
    screen->GetTextExtent(text_.c_str(), GetLength(), &textWidth, &h);
    if (r.bottom - r.top > h) {
        // Centres the line when there is height to spare: 30 pixels for a 16 pixel line puts it 7
        // below the top.
        t.top = r.top + (r.bottom - r.top - h) / 2;
        t.bottom = t.top + h;
    }
    const UiColor oldBack = screen->SetBkColor(selBackColor_.value);
    const UiColor textColor = LooksDisabled() ? UiSystemColor(COLOR_GRAYTEXT) : GetTextColor();
    const UiColor oldText = screen->SetTextColor(textColor);
    if (!(style_.value & uiStyleTransparent))
        DrawThemePart(screen, uiThemeEditBox, 0, 0, r);
    const int first = std::min(HorzBar().GetPos(), GetLength());
    int s = 0, e = 0;
    GetSel(&s, &e);
    const bool focused = HasFocus();
    // An empty selection without focus makes the last run carry on from s, so the text is drawn
    // whole in the normal colour.
    if (!focused)
        e = s;
    // Each run moves t.left on by the width it drew, so the runs must go left to right. The
    // original edge is kept for placing the caret.
    const int runsLeft = t.left;
    auto run = [&](int from, int to, unsigned flags) {
        const DWORD extent = screen->DrawText(text_.c_str() + from, to - from, &t, 0, 0, flags);
        t.left += LOWORD(extent);
    };
    if (s > first)
        run(first, s, GetTextFlags() | 0x61);
    // Parts scrolled off to the left are skipped. With a selection of [2, 8) and first 5, nothing
    // is drawn before it, the highlight covers [5, 8) and the rest starts at 8.
    const int selFrom = std::max(s, first);
    if (e > selFrom) {
        screen->SetTextColor(selTextColor_.value);
        RECT selRect = t;
        selRect.right = std::min(t.right, t.left + Measure(selFrom, e));
        const DWORD extent = screen->DrawText(text_.c_str() + selFrom, e - selFrom, &selRect, 0, 0, 0x21);
        t.left += LOWORD(extent);
        screen->SetTextColor(textColor);
    }
    const int restFrom = std::max(e, first);
    if (restFrom < GetLength() && t.left < t.right)
        run(restFrom, GetLength(), GetTextFlags() | 0x61);
    // Drawn after the text so that no run covers it; a caret left of the view is skipped.
    if (focused && caret_ >= first) {
        const int x = runsLeft + Measure(first, caret_);
        const RECT caret{x, t.top, x + 1, t.bottom};
        screen->FillRect(&caret, 0);
    }
    screen->SetTextColor(oldText);
    screen->SetBkColor(oldBack);
}

} // namespace kinovane
