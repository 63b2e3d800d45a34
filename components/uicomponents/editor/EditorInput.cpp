// Keyboard, mouse, hover, and OLE drag and drop of the editor.
#include "Editor.h"

#include "TextSelection.h"
#include "GlobalMemory.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

#include <algorithm>

namespace kinovane {

using editor::TextPos;

namespace {

constexpr UINT_PTR kAutoScrollTimer = 0xFFFF;

// GetKeyState gives the state as of the message being handled, so it fits the key or click in
// hand. The high bit means down; the low toggle bit is masked out.
bool KeyDown(int key) noexcept
{
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

// A block is defined by columns, which line up across lines only when characters have equal width.
// The TMPF_FIXED_PITCH bit is clear for fixed-pitch fonts, hence the negation.
bool CEditor::RectangularAllowed() const noexcept
{
    return Flag(kAllowAltSelect) && Flag(kMultiLine) && horzAlignment_ == 0 &&
           !(metrics_.tmPitchAndFamily & TMPF_FIXED_PITCH);
}

// Decides whether a press starts a drag, a right click keeps the selection, and a drop lands on
// its own source. On a single line the range is half open: with columns 4 to 8 selected, 4 to 7
// are inside and 8 is not. A block tests the same column range on each of its lines.
bool CEditor::PointInSelectionAt(POINT point) const noexcept
{
    const RECT bar = SelectionBarRect();
    if (PtInRect(&bar, point) || !selection_)
        return false;
    const TextPos pos = PosFromPoint(point);
    TextPos start, end;
    selection_->OrderedRange(&start, &end);
    if (start == end || pos.line < start.line || pos.line > end.line)
        return false;
    if (selection_->Block())
        return start.column <= pos.column && pos.column < end.column;
    if (start.line == end.line)
        return start.column <= pos.column && pos.column < end.column;
    if (pos.line == start.line)
        return pos.column >= start.column;
    if (pos.line == end.line)
        return pos.column <= end.column;
    return true;
}

STDMETHODIMP CEditor::PointInSelection(LONG x, LONG y, VARIANT_BOOL* in) noexcept
{
    if (!in)
        return E_POINTER;
    *in = PointInSelectionAt({x, y}) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CEditor::PointInSelectionBar(LONG x, LONG y, VARIANT_BOOL* in) noexcept
{
    if (!in)
        return E_POINTER;
    const RECT bar = SelectionBarRect();
    *in = Flag(kSelectionBar) && PtInRect(&bar, POINT{x, y}) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CEditor::IndexFromPoint(LONG x, LONG y, LONG* index) noexcept
{
    if (!index)
        return E_POINTER;
    *index = lines_.IndexFromPos(PosFromPoint({x, y}));
    return S_OK;
}

STDMETHODIMP CEditor::CoordsFromPoint(LONG x, LONG y, LONG* line, LONG* column) noexcept
{
    if (!line || !column)
        return E_POINTER;
    const TextPos pos = PosFromPoint({x, y});
    *line = pos.line;
    *column = pos.column;
    return S_OK;
}

// The rectangle has no width: left and right are both the edge where a caret at this position
// stands. The visible argument is optional, and it judges by the top left point alone, so a line
// cut off at the bottom still counts as visible.
STDMETHODIMP CEditor::GetRectFromCoords(LONG line, LONG column, LONG* left, LONG* top, LONG* right, LONG* bottom,
                                        VARIANT_BOOL* visible) noexcept
{
    if (!left || !top || !right || !bottom)
        return E_POINTER;
    const POINT at = PointFromPos({line, column});
    *left = *right = at.x;
    *top = at.y;
    *bottom = at.y + metrics_.tmHeight;
    const RECT area = TextArea();
    if (visible)
        *visible = PtInRect(&area, at) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// ---- Keys

LRESULT CEditor::OnKeyDown(WPARAM key) noexcept
{
    // The result is 1 for a key dealt with here and 0 for one that is not; without a selection
    // object nothing can be dealt with.
    if (!selection_)
        return 0;
    CTextSelection& s = *selection_.Get();
    // Shift turns the caret movements below into extensions of the selection; the same case labels
    // serve both.
    const enumSelType type = KeyDown(VK_SHIFT) ? selExtend : selMove;
    const bool control = KeyDown(VK_CONTROL);
    // Phase 0 goes out before the text changes and phase 1 after it. OnChar fires the same pair
    // for printable characters, so listeners see Tab and Enter in the same way.
    auto keyPress = [&](LONG character, LONG phase) {
        Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->KeyPress(self, character, phase); });
    };
    switch (key) {
    case VK_CANCEL:
    case VK_ESCAPE:
        ReleaseMouse();
        s.Cancel();
        return 1;
    case VK_BACK:
        s.BackSpace();
        return 1;
    case VK_TAB:
        if (KeyDown(VK_SHIFT)) {
            s.Unindent();
        } else {
            keyPress(9, 0);
            s.Indent();
            keyPress(9, 1);
        }
        return 1;
    case VK_RETURN:
        keyPress(13, 0);
        s.NewLine();
        keyPress(13, 1);
        return 1;
    case VK_PRIOR:
        // With Ctrl the page keys, like Up and Down below, only scroll the view: the caret and the
        // selection stay, even when they move out of sight.
        if (control)
            ScrollTo(firstLine_ - VisibleLineCount(), firstColumn_, true);
        else
            s.PageUp(type);
        return 1;
    case VK_NEXT:
        if (control)
            ScrollTo(firstLine_ + VisibleLineCount(), firstColumn_, true);
        else
            s.PageDown(type);
        return 1;
    case VK_END:
        control ? s.EndOfDocument(type) : s.EndOfLine(type);
        return 1;
    case VK_HOME:
        control ? s.StartOfDocument(type) : s.StartOfLine(type);
        return 1;
    case VK_LEFT:
        control ? s.WordLeft(type) : s.CharLeft(type);
        return 1;
    case VK_RIGHT:
        control ? s.WordRight(type) : s.CharRight(type);
        return 1;
    case VK_UP:
        if (control)
            ScrollTo(firstLine_ - 1, firstColumn_, true);
        else
            s.LineUp(type);
        return 1;
    case VK_DOWN:
        if (control)
            ScrollTo(firstLine_ + 1, firstColumn_, true);
        else
            s.LineDown(type);
        return 1;
    case VK_INSERT:
        // The flag is flipped directly, so whoever watches the property has to be told here.
        flags_ ^= kOverType;
        NotifyChanged(propertyNotify_, 0x45);
        return 1;
    case VK_DELETE:
        s.Delete();
        return 1;
    case VK_F1:
        // Puts the caret at the start of the first visible line.
        s.MoveTo(0, firstLine_, selMove, kNotifySelChange);
        return 1;
    default:
        break;
    }
    // What follows are Ctrl shortcuts. A letter without Ctrl must be left unhandled, so that it
    // can reach OnChar as a character.
    if (!control)
        return 0;
    switch (key) {
    case 'A':
        s.SelectAll();
        return 1;
    case 'C':
        s.Copy();
        return 1;
    case 'V':
        s.Paste();
        return 1;
    case 'X':
        s.Cut();
        return 1;
    case 'Y':
        Redo();
        return 1;
    case 'Z':
        Undo();
        return 1;
    default:
        return 0;
    }
}

void CEditor::OnChar(WPARAM character) noexcept
{
    // The window is a Unicode one: a character arrives whole, and only
    // printable ones and the space are typed.
    if (!selection_ || character < 0x20 || character > 0xFFFF || character == 0x7F)
        return;
    const wchar_t wide[2] = {static_cast<wchar_t>(character), 0};
    WORD type = 0;
    // Catches control characters beyond the simple range test above, such as those from 0x80 to
    // 0x9F.
    if (!GetStringTypeW(CT_CTYPE1, wide, 1, &type) || (type & C1_CNTRL))
        return;
    CTextSelection& s = *selection_.Get();
    // With a selection there is nothing extra to remove, since put_Text replaces the selected text
    // itself. The typing group is opened before the deletion so that the deletion falls into it.
    // At the end of a line nothing is deleted: "aXc" with the caret at 3 simply becomes "aXcY".
    if (Flag(kOverType) && !Flag(kReadOnly) && s.Empty()) {
        s.EnterTypingMode();
        OpenTypingGroup(false);
        const TextPos caret = lines_.ClampPos(s.Caret());
        if (caret.column < lines_.Line(caret.line).Length(false))
            DeleteText(caret, {caret.line, caret.column + 1}, false, false, true);
    }
    Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->KeyPress(self, static_cast<LONG>(character), 0); });
    BSTR text = SysAllocString(wide);
    // The second KeyPress is sent whatever put_Text returned, so listeners get both phases even
    // when the text was not changed.
    BestEffort(s.put_Text(text));
    SysFreeString(text);
    Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->KeyPress(self, static_cast<LONG>(character), 1); });

    // The first event string that now ends at the caret is reported.
    const TextPos caret = lines_.ClampPos(s.Caret());
    const editor::CEditLine& line = lines_.Line(caret.line);
    // Compares the bytes directly before the caret with each string: after "obj:" the caret is at
    // 4, and a one-character string is compared with the byte at 3. Strings longer than the
    // caret's column cannot fit and are skipped. The list order decides between several that
    // match, as the loop ends at the first one.
    for (const auto& entry : colouring_.eventStrings) {
        const int n = static_cast<int>(entry->text.size());
        if (n == 0 || n > caret.column)
            continue;
        if (memcmp(line.Text() + caret.column - n, entry->text.data(), n) != 0)
            continue;
        ComPtr<IQdEventString> item;
        if (entry->item && SUCCEEDED(entry->item->QueryInterface(__uuidof(IQdEventString), item.put_void())))
            Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->EventStringTyped(self, item.Get()); });
        break;
    }
}

// ---- Mouse

void CEditor::OnMouse(UINT message, WPARAM keys, POINT point) noexcept
{
    if (!selection_)
        return;
    CTextSelection& s = *selection_.Get();
    const RECT bar = SelectionBarRect();
    const bool inBar = Flag(kSelectionBar) && PtInRect(&bar, point);
    // Kind 0 is a press, 1 a release, and other values a double-click; button 0 is the left one
    // and 2 the right one. The calls come after the caret or selection has been updated, so a
    // listener reads the new state.
    auto mouseEvent = [&](int kind, LONG button) {
        Fire([&](IQdEditEvents* sink, IQdEdit* self) {
            if (kind == 0)
                sink->MouseDown(self, button, point.x, point.y);
            else if (kind == 1)
                sink->MouseUp(self, button, point.x, point.y);
            else
                sink->DblClick(self, button, point.x, point.y);
        });
    };
    switch (message) {
    case WM_LBUTTONDOWN: {
        ActivateInPlace();
        if (GetFocus() != window_)
            SetFocus(window_);
        pressPoint_ = point;
        pressPos_ = PosFromPoint(point);
        pressLeft_ = false;
        bool dragged = false;
        // StartDrag does not return until the drag is over, and the drag loop has then taken the
        // button release, so no capture follows. Closing the typing group before it keeps earlier
        // typing out of the drag's undo step; closing it afterwards ends the group that
        // InsertDropped opened.
        if (PointInSelectionAt(point)) {
            dragArmed_ = true;
            CloseTypingGroup();
            StartDrag();
            CloseTypingGroup();
            dragged = true;
        } else if (inBar) {
            barSelecting_ = true;
            s.MoveTo(0, pressPos_.line, selMove, 0);
            // Column -1 means the end of the line with its break: a press beside "hello" selects
            // "hello\r\n".
            s.MoveTo(-1, pressPos_.line, selExtend, kNotifySelChange);
        } else {
            if (keys & MK_SHIFT) {
                s.MoveTo(pressPos_.column, pressPos_.line, selExtend, 7);
            } else if (keys & MK_CONTROL) {
                int first = 0, last = 0;
                // WordAt gives the index of the last character, not the place behind it, so the
                // selection extends to last + 1: for "world" at the line's start it gives 0 and 4,
                // and the caret goes to 5.
                lines_.Line(pressPos_.line).WordAt(pressPos_.column, colouring_.classes, &first, &last);
                s.MoveTo(first, pressPos_.line, selMove, 0);
                s.MoveTo(last + 1, pressPos_.line, selExtend, 7);
            } else {
                s.MoveTo(pressPos_.column, pressPos_.line, selMove, 7);
            }
            // Set on each such press, so a press without Alt also turns an earlier block back into
            // a stream.
            s.SetBlock(KeyDown(VK_MENU) && RectangularAllowed());
        }
        if (!dragged) {
            selecting_ = CaptureMouse();
        }
        mouseEvent(0, 0);
        break;
    }
    case WM_LBUTTONDBLCLK: {
        const TextPos pos = PosFromPoint(point);
        int first = 0, last = 0;
        lines_.Line(pos.line).WordAt(pos.column, colouring_.classes, &first, &last);
        s.MoveTo(first, pos.line, selMove, 0);
        s.MoveTo(last + 1, pos.line, selExtend, 7);
        selecting_ = CaptureMouse();
        mouseEvent(2, 0);
        break;
    }
    case WM_MOUSEMOVE: {
        // Windows cancels leave tracking once it has sent the leave message, so it must be
        // requested again whenever the flag is clear.
        if (!trackingLeave_) {
            TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window_, 0};
            trackingLeave_ = TrackMouseEvent(&track) != FALSE;
        }
        if (selecting_) {
            TextPos pos = PosFromPoint(point);
            // Until the pointer reaches another text position, moves are ignored. Otherwise a
            // slight shake after Ctrl+click would pull the selected word's end back to the pressed
            // column. Once the pointer has left, returning to that position counts as a normal
            // move.
            if (!pressLeft_ && pos == pressPos_)
                break;
            pressLeft_ = true;
            if (s.Block()) {
                const RECT area = TextArea();
                // A block's column comes from the pixels, not from the text, so it can lie beyond
                // the end of a short line. With the area starting at 20, characters 8 wide and
                // firstColumn_ 3, x = 100 gives 80 / 8 + 3 = 13. Left of the text the result is
                // held at 0.
                pos.column = std::max(0, static_cast<int>(point.x - area.left) / CharWidth() + firstColumn_);
                s.MoveTo(pos.column, pos.line, selExtend, 7);
            } else if (barSelecting_ && inBar) {
                const TextPos anchor = s.Anchor();
                // Whole lines stay selected in either direction. Dragging down runs from the start
                // of the anchor line to the end of the current one; dragging up moves the anchor
                // to the end of its line first, as the pressed line would otherwise drop out.
                if (pos.line > anchor.line) {
                    s.MoveTo(0, anchor.line, selMove, 0);
                    s.MoveTo(-1, pos.line, selExtend, 5);
                } else if (pos.line == anchor.line) {
                    s.MoveTo(0, anchor.line, selMove, 0);
                    s.MoveTo(-1, anchor.line, selExtend, 5);
                } else {
                    s.MoveTo(-1, anchor.line, selMove, 0);
                    s.MoveTo(0, pos.line, selExtend, 5);
                }
            } else {
                s.MoveTo(pos.column, pos.line, selExtend, 7);
            }
            break;
        }
        // Windows also sends this message when the pointer has not moved; acting on it would end a
        // hover that is still going on.
        if (point.x == lastMouse_.x && point.y == lastMouse_.y)
            break;
        lastMouse_ = point;
        const TextPos pos = PosFromPoint(point);
        LONG left = 0, top = 0, right = 0, bottom = 0;
        GetRectFromCoords(pos.line, pos.column, &left, &top, &right, &bottom, nullptr);
        // A hover is armed only near text: less than 10 pixels from the nearest caret position and
        // at most one line height above or below it. Far to the right of a short line no timer
        // starts.
        if (std::abs(point.x - left) < 10 && point.y >= top - LineHeight() && point.y <= bottom + LineHeight())
            StartHoverTimer();
        // Tells listeners that the hover OnHoverTimer reported is over, with -1, -1 in place of a
        // position.
        if (hoverReported_) {
            hoverReported_ = false;
            Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->Hover(self, -1, -1, 1); });
        }
        break;
    }
    case WM_LBUTTONUP:
        // A press inside the selection that moved nothing is a plain click and collapses the
        // selection to the pressed place. Drop relies on this: it sends the release here while
        // StartDrag is still running and dragArmed_ is still set.
        if (dragArmed_ && PointInSelectionAt(point))
            s.MoveTo(pressPos_.column, pressPos_.line, selMove, 7);
        ReleaseMouse();
        selecting_ = barSelecting_ = dragArmed_ = false;
        mouseEvent(1, 0);
        break;
    case WM_RBUTTONDOWN: {
        // A right press inside the selection leaves it alone, so that a command from the context
        // menu can still work on it.
        if (!PointInSelectionAt(point)) {
            const TextPos pos = PosFromPoint(point);
            s.MoveTo(pos.column, pos.line, selMove, 7);
        }
        mouseEvent(0, 2);
        break;
    }
    case WM_RBUTTONUP: {
        mouseEvent(1, 2);
        POINT screen = point;
        ClientToScreen(window_, &screen);
        Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->ContextMenu(self, screen.x, screen.y); });
        break;
    }
    case WM_RBUTTONDBLCLK:
        mouseEvent(2, 2);
        break;
    default:
        break;
    }
}

void CEditor::OnHoverTimer() noexcept
{
    // Stopping the timer makes this one report for each time the pointer rests; the next movement
    // starts it again.
    KillHoverTimer();
    const TextPos pos = PosFromPoint(lastMouse_);
    hoverReported_ = true;
    Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->Hover(self, pos.line, pos.column, 0); });
}

// ---- Drag and drop

void CEditor::StartDrag() noexcept
{
    if (!selection_)
        return;
    moveSeen_ = false;
    lastEffect_ = 0;
    DWORD effect = DROPEFFECT_NONE;
    ComPtr<IDataObject> data;
    BestEffort(selection_->QueryInterface(IID_IDataObject, data.put_void()));
    if (!data)
        return;
    // DoDragDrop runs its own loop and calls QueryContinueDrag and GiveFeedback on this object
    // meanwhile. moveSeen_ is set when the button is released and cleared again by a drop onto
    // this editor, so still being set afterwards means that the text was moved to another target
    // and has to be deleted here.
    const HRESULT result =
        DoDragDrop(data.Get(), static_cast<IDropSource*>(this), DROPEFFECT_MOVE | DROPEFFECT_COPY, &effect);
    // The target's answer decides: the feedback may never have been asked
    // for when the button was already up as the drag began.
    if (result == DRAGDROP_S_DROP && (effect & DROPEFFECT_MOVE) && moveSeen_ && !selection_->Empty() &&
        !Flag(kReadOnly)) {
        // The text went elsewhere: it leaves this editor.
        TextPos start, end;
        selection_->OrderedRange(&start, &end);
        DeleteText(start, end, selection_->Block(), true, true);
        selection_->MoveTo(start.column, start.line, selMove, 7);
    }
    dragArmed_ = false;
}

STDMETHODIMP CEditor::QueryContinueDrag(BOOL escape, DWORD keys) noexcept
{
    // Escape is tested first, so it cancels the drag even while the button is held. As long as the
    // left button is down the drag goes on.
    if (escape)
        return DRAGDROP_S_CANCEL;
    if (keys & MK_LBUTTON)
        return S_OK;
    // A drop onto this editor moves the text itself and clears this again.
    moveSeen_ = true;
    return DRAGDROP_S_DROP;
}

STDMETHODIMP CEditor::GiveFeedback(DWORD effect) noexcept
{
    lastEffect_ = effect;
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

STDMETHODIMP CEditor::DragEnter(IDataObject*, DWORD keys, POINTL point, DWORD* effect) noexcept
{
    // A read-only editor is not activated by something dragged across it; DragOver then answers
    // with no effect.
    if (effect && !Flag(kReadOnly))
        ActivateInPlace();
    return DragOver(keys, point, effect);
}

STDMETHODIMP CEditor::DragOver(DWORD keys, POINTL point, DWORD* effect) noexcept
{
    // The drop caret and the repaints show as the call ends, as after a message.
    const CInputScope scope(*this);
    if (!effect)
        return E_POINTER;
    if (Flag(kReadOnly)) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    POINT client = {point.x, point.y};
    if (window_)
        ScreenToClient(window_, &client);
    dropPos_ = PosFromPoint(client);
    if (!greyCaret_) {
        static const WORD grey[] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
        // Made at the first drag over the editor and kept for the later calls, as DragOver runs
        // again and again during one drag.
        greyCaret_ = CreateBitmap(8, 8, 1, 1, grey);
    }
    const bool focus = focus_;
    focus_ = true; // the drop caret shows without the focus
    PlaceCaret(dropPos_, greyCaret_, 0);
    // The real focus state has to come back at once, as other code depends on focus_ and the
    // window may not have the focus at all.
    focus_ = focus;
    *effect = (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    AutoScroll(dropPos_, client);
    return S_OK;
}

STDMETHODIMP CEditor::DragLeave() noexcept
{
    // No Drop follows a leave, so the scroll timer, the drop caret and the typing group have to be
    // ended here.
    const CInputScope scope(*this);
    StopAutoScroll();
    HideCaretNow(false);
    CloseTypingGroup();
    InvalidateAll();
    return S_OK;
}

STDMETHODIMP CEditor::Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) noexcept
{
    const CInputScope scope(*this);
    // Reading and inserting the text can throw, as a std::string may when it allocates, and this
    // method is noexcept; so the work runs inside ComBoundary.
    return ComBoundary([&]() -> HRESULT {
        if (!effect)
            return E_POINTER;
        if (Flag(kReadOnly) || !data) {
            *effect = DROPEFFECT_NONE;
            return S_OK;
        }
        POINT client = {point.x, point.y};
        if (window_)
            ScreenToClient(window_, &client);
        dropPos_ = PosFromPoint(client);
        *effect = (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        if (PointInSelectionAt(client)) {
            // Onto the selection itself: nothing moves.
            moveSeen_ = false;
            lastEffect_ = 0;
            // Lets OnMouse finish the press as a click. moveSeen_ was cleared just above, so
            // StartDrag will not delete the text either.
            OnMouse(WM_LBUTTONUP, 0, client);
        } else {
            std::string text;
            bool rectangular = false;
            if (ReadDroppedText(data, text, rectangular))
                InsertDropped(data, text, rectangular, *effect);
        }
        StopAutoScroll();
        // The drag loop took the button release, so the states that WM_LBUTTONUP would clear are
        // reset here; after that the ordinary caret takes the place of the drop caret.
        selecting_ = barSelecting_ = dragArmed_ = false;
        PlaceCaret(selection_->Caret(), nullptr, 0);
        return S_OK;
    });
}

// Asks for the block format first, so a source that offers both is dropped as a block, and then
// falls back to CF_TEXT. Returns false when neither is offered or the data is not in global
// memory.
bool CEditor::ReadDroppedText(IDataObject* data, std::string& text, bool& rectangular)
{
    FORMATETC format = {static_cast<CLIPFORMAT>(CTextSelection::AltTextFormat()), nullptr, DVASPECT_CONTENT, -1,
                        TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    rectangular = SUCCEEDED(data->GetData(&format, &medium));
    if (!rectangular) {
        format.cfFormat = CF_TEXT;
        if (FAILED(data->GetData(&format, &medium)))
            return false;
    }
    const bool read = medium.tymed == TYMED_HGLOBAL && medium.hGlobal;
    if (read) {
        // The block's own size bounds the text: an unterminated block is not overrun.
        const CGlobalLock locked(medium.hGlobal);
        if (const char* bytes = reinterpret_cast<const char*>(locked.Data()))
            text.assign(bytes, strnlen(bytes, locked.Size()));
    }
    // Each successful GetData needs this release. The lock above lives in an inner scope, so the
    // block is unlocked before it may be freed.
    ReleaseStgMedium(&medium);
    return read;
}

void CEditor::InsertDropped(IDataObject* data, const std::string& text, bool rectangular, DWORD effect)
{
    // Opened before the deletion and the insertion, so that one Undo reverts a whole move.
    OpenTypingGroup(true);
    TextPos drop = dropPos_;
    if ((effect & DROPEFFECT_MOVE) && SameComObject(static_cast<IDataObject*>(selection_.Get()), data) &&
        !selection_->Empty()) {
        // A move within this editor: the source leaves first and a drop
        // after it shifts by what left.
        moveSeen_ = false;
        TextPos start, end;
        selection_->OrderedRange(&start, &end);
        // Flat indexes are taken before the deletion, because removing a range with breaks changes
        // line numbers as well as columns. In "one two three" with 4 to 8 selected, a drop at 13
        // becomes 13 - 4 = 9. A drop in front of the selection needs no shift, and a block is not
        // shifted at all.
        const int dropIndex = lines_.IndexFromPos(drop);
        const int endIndex = lines_.IndexFromPos(end);
        const int removed = DeleteText(start, end, selection_->Block(), false, true);
        if (!selection_->Block() && dropIndex >= endIndex)
            drop = lines_.PosFromIndex(dropIndex - removed);
        selection_->MoveTo(start.column, start.line, selMove, 0);
    }
    const TextPos caret = selection_->Caret();
    selection_->MoveTo(caret.column, caret.line, selMove, 0);
    const TextPos end = InsertText(drop, text, rectangular, false, true);
    // Leaves the dropped text selected, from the drop position to the end that InsertText
    // returned.
    selection_->MoveTo(drop.column, drop.line, selMove, 0);
    selection_->MoveTo(end.column, end.line, selExtend, 7);
    InvalidateAll();
    FireChange();
}

void CEditor::AutoScroll(TextPos drop, POINT point) noexcept
{
    if (!window_)
        return;
    const RECT area = TextArea();
    const int page = VisibleLineCount();
    // At least one column, however narrow the window. An area 400 pixels wide with characters of 8
    // has 50 columns, so scrolling to the right begins at column 49, the last one.
    const int horizontalPage = std::max(1, static_cast<int>(area.right - area.left) / CharWidth());
    const int column = (point.x - area.left) / CharWidth();
    int direction = 0;
    // The directions are 1 up, 2 down, 3 left and 4 right. The vertical tests come first, so in a
    // corner the text scrolls up or down.
    if (drop.line <= firstLine_ && firstLine_ > 0)
        direction = 1;
    else if (drop.line >= firstLine_ + page)
        direction = 2;
    else if (column <= 0 && firstColumn_ > 0)
        direction = 3;
    else if (column >= horizontalPage - 1)
        direction = 4;
    if (direction == 0) {
        StopAutoScroll();
        return;
    }
    // Setting a timer again restarts its interval. DragOver comes here repeatedly, so the timer is
    // set only when the direction changes; otherwise frequent calls could keep it from firing.
    if (direction != autoScroll_) {
        autoScroll_ = direction;
        SetTimer(window_, kAutoScrollTimer, 25, nullptr);
    }
}

void CEditor::StopAutoScroll() noexcept
{
    if (window_)
        KillTimer(window_, kAutoScrollTimer);
    // The position is recorded only if scrolling was under way, so a whole automatic scroll adds
    // one entry and further calls add none.
    if (autoScroll_) {
        autoScroll_ = 0;
        RecordNavigation();
    }
}

} // namespace kinovane
