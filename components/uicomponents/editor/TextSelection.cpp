/*
 * Keeps the editor's selection as an anchor and a caret, either as a stream of text or as a
 * rectangular block, and carries out the moves, edits, clipboard work and searches on it. Moves
 * end in MoveTo, which clamps both ends, repaints and notifies. Most edits build a text and pass
 * it to SetText, which replaces the selection, while Delete and BackSpace go through DeleteRange.
 * editKind_ and lastClass_ decide whether an edit joins the open typing group, and because MoveTo
 * closes that group while editKind_ is not 0, the edit paths set it to 0 around their own caret
 * move. The selection also serves its text as a data object.
 */
#include "TextSelection.h"

#include "Editor.h"
#include "ClipboardSession.h"
#include "GlobalMemory.h"
#include "com/EnumSnapshot.h"

#include <algorithm>

namespace kinovane {

using editor::TextPos;

UINT CTextSelection::AltTextFormat() noexcept
{
    // Registered on the first call only; Windows gives the same number to every registration of
    // the same name.
    static const UINT format = RegisterClipboardFormatW(L"AltText");
    return format;
}

namespace {

// A movable global block holding the bytes and a terminating NUL, sized by
// the bytes themselves (a double-byte text needs more than a byte a character).
HGLOBAL TextBlock(const std::string& text) noexcept
{
    // The size plus one takes in the NUL that c_str() guarantees.
    return NewGlobalBlock(text.c_str(), text.size() + 1);
}

std::string BlockText(HGLOBAL block)
{
    // The block's own size bounds the text: an unterminated block is not overrun.
    const CGlobalLock locked(block);
    const char* bytes = reinterpret_cast<const char*>(locked.Data());
    return bytes ? std::string(bytes, strnlen(bytes, locked.Size())) : std::string();
}

} // namespace

// Also true when there is no editor, so a method that returns early on ReadOnly() may use editor_
// afterwards without a test of its own.
bool CTextSelection::ReadOnly() const noexcept
{
    return !editor_ || editor_->Flag(kReadOnly);
}

void CTextSelection::OrderedRange(TextPos* start, TextPos* end) const noexcept
{
    // Lines and columns are ordered separately, so the corners need not be the anchor or the
    // caret: anchor {0, 5} and caret {2, 1} give {0, 1} and {2, 5}.
    if (block_) {
        *start = {std::min(anchor_.line, caret_.line), std::min(anchor_.column, caret_.column)};
        *end = {std::max(anchor_.line, caret_.line), std::max(anchor_.column, caret_.column)};
        return;
    }
    const bool anchorFirst = !editor::Before(caret_, anchor_);
    *start = anchorFirst ? anchor_ : caret_;
    *end = anchorFirst ? caret_ : anchor_;
}

std::string CTextSelection::SelectedText() const
{
    if (!editor_)
        return {};
    TextPos start, end;
    OrderedRange(&start, &end);
    return editor_->Lines().TextBetween(start, end, block_);
}

// Kinds used here are 0 for none, 1 for inserted text and 2 for deletion. Staying with the same
// kind leaves the typing group open, so a run of like edits can share it; a change of kind closes
// it when endGroup is set.
void CTextSelection::SwitchKind(int kind, bool endGroup) noexcept
{
    if (editKind_ == kind)
        return;
    if (endGroup && editor_)
        editor_->CloseTypingGroup();
    editKind_ = kind;
}

// Keeps single-character edits in one group as long as their character class stays the same. If
// letters and blanks have different classes, typing "ab cd" makes three groups. A lastClass_ of 0
// means there is no class to compare with yet.
void CTextSelection::GroupSingleCharacter(unsigned char c) noexcept
{
    if (!editor_ || !editor_->UndoActive())
        return;
    const int cls = editor_->Colouring().classes(c);
    if (lastClass_ != 0 && cls != lastClass_) {
        // The caller has already set the kind of the running edit, so it is put back whatever
        // closing the group does to it.
        const int kind = editKind_;
        editor_->CloseTypingGroup();
        editKind_ = kind;
    }
    lastClass_ = cls;
    editor_->OpenTypingGroup(false);
}

// ---- Properties

STDMETHODIMP CTextSelection::get_Text(BSTR* out) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!out)
            return E_POINTER;
        *out = AnsiToBstr(SelectedText());
        // A null string here means the allocation failed; an empty selection still yields an empty
        // string.
        return *out ? S_OK : E_OUTOFMEMORY;
    });
}

// Replaces the selection, leaves the caret after the new text with nothing selected, and repaints.
STDMETHODIMP CTextSelection::put_Text(BSTR text) noexcept
{
    return SetText(text, VARIANT_FALSE, VARIANT_TRUE);
}

STDMETHODIMP CTextSelection::get_TopLine(LONG* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = std::min(anchor_.line, caret_.line);
    return S_OK;
}

STDMETHODIMP CTextSelection::get_BottomLine(LONG* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = std::max(anchor_.line, caret_.line);
    return S_OK;
}

STDMETHODIMP CTextSelection::get_CurLine(LONG* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = caret_.line;
    return S_OK;
}

STDMETHODIMP CTextSelection::get_CurColumn(LONG* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = caret_.column;
    return S_OK;
}

STDMETHODIMP CTextSelection::GetExtents(LONG* start, LONG* end) noexcept
{
    if (!start || !end || !editor_)
        return E_POINTER;
    // Flat indices count the terminators. In "ab\r\ncd" an anchor at {1, 1} and a caret at {0, 1}
    // give 5 and 1, returned as 1 and 5 whichever end the caret is on.
    const int a = editor_->Lines().IndexFromPos(anchor_);
    const int c = editor_->Lines().IndexFromPos(caret_);
    *start = std::min(a, c);
    *end = std::max(a, c);
    return S_OK;
}

STDMETHODIMP CTextSelection::get_TextLength(LONG* out) noexcept
{
    if (!out || !editor_)
        return E_POINTER;
    // The length is the distance between two flat indices, so line breaks count: {0, 1} to {1, 1}
    // in "ab\r\ncd" is 5 - 1 = 4.
    TextPos start, end;
    OrderedRange(&start, &end);
    *out = editor_->Lines().IndexFromPos(end) - editor_->Lines().IndexFromPos(start);
    return S_OK;
}

// ---- Moves

STDMETHODIMP CTextSelection::MoveTo(LONG column, LONG line, enumSelType type, LONG scroll) noexcept
{
    if (!editor_)
        return E_UNEXPECTED;
    TextPos oldStart, oldEnd;
    OrderedRange(&oldStart, &oldEnd);
    // A caret move ends the run of typing. Edits that want their group to survive set editKind_ to
    // 0 before they move.
    if (editKind_ != 0)
        editor_->CloseTypingGroup();
    editKind_ = 0;
    // Stored as asked for, before clamping. LineUp, LineDown and the page moves pass it back in,
    // so a caret wanted at column 10 returns there after crossing a line of 3 characters.
    desiredColumn_ = column;
    if (type == selMove) {
        block_ = false;
        anchor_ = caret_ = {line, column};
    } else if (type == selExtend) {
        caret_ = {line, column};
    }
    const editor::CLineStore& lines = editor_->Lines();
    if (!block_) {
        // ClampPos gives the special values their meaning: column -1 becomes the line's length
        // with its terminator, and a line out of range, such as -1, becomes the last line.
        anchor_ = lines.ClampPos(anchor_);
        caret_ = lines.ClampPos(caret_);
    } else {
        // Columns of a block may lie beyond the text; its lines may not.
        anchor_.line = lines.ClampPos({anchor_.line, 0}).line;
        caret_.line = lines.ClampPos({caret_.line, 0}).line;
        anchor_.column = std::max(anchor_.column, 0);
        caret_.column = std::max(caret_.column, 0);
    }
    editor_->PlaceCaret(block_ ? anchor_ : caret_, nullptr, static_cast<DWORD>(scroll) & 3);
    TextPos start, end;
    OrderedRange(&start, &end);
    // Compares the ordered ranges, so a call that changes nothing visible neither repaints nor
    // notifies.
    if (start == oldStart && end == oldEnd)
        return S_OK;
    // The old lines must be repainted as well as the new ones, or the former highlight would stay
    // on screen.
    editor_->InvalidateLines(oldStart.line, oldEnd.line);
    editor_->InvalidateLines(start.line, end.line);
    if (scroll & kNotifySelChange)
        editor_->FireSelChange(scroll);
    return S_OK;
}

STDMETHODIMP CTextSelection::CharLeft(enumSelType type) noexcept
{
    if (!editor_)
        return E_UNEXPECTED;
    // From column 0 the caret goes to the visible end of the line above, before its CR LF: in
    // "ab\r\ncd" {1, 0} becomes {0, 2}. At the start of the text it stays.
    TextPos pos = {caret_.line, caret_.column - 1};
    if (pos.column < 0) {
        pos.column = 0;
        if (pos.line > 0) {
            --pos.line;
            pos.column = editor_->Lines().Line(pos.line).Length(false);
        }
    }
    return Move(pos, type, 7);
}

STDMETHODIMP CTextSelection::CharRight(enumSelType type) noexcept
{
    if (!editor_)
        return E_UNEXPECTED;
    const editor::CLineStore& lines = editor_->Lines();
    TextPos pos = {caret_.line, caret_.column + 1};
    const int visible = lines.Line(pos.line).Length(false);
    // One step past the visible end skips the CR LF and lands at the start of the next line; on
    // the last line the caret stays at the end.
    if (pos.column > visible)
        pos = pos.line + 1 < lines.Count() ? TextPos{pos.line + 1, 0} : TextPos{pos.line, visible};
    return Move(pos, type, 7);
}

STDMETHODIMP CTextSelection::WordLeft(enumSelType type) noexcept
{
    if (!editor_)
        return E_UNEXPECTED;
    const editor::CLineStore& lines = editor_->Lines();
    // Looks at the character left of the caret, so a caret already at a word's start goes on to
    // the run before it. In "ab cd" column 5 looks at column 4 and lands on 3, if blanks have a
    // class of their own.
    TextPos pos = {caret_.line, std::min(caret_.column, lines.Line(caret_.line).Length(false)) - 1};
    if (pos.column < 0) {
        if (pos.line > 0) {
            --pos.line;
            // The last visible character of the line above, or column 0 when that line is empty.
            pos.column = std::max(0, lines.Line(pos.line).Length(false) - 1);
        } else {
            pos.column = 0;
        }
    }
    int first = pos.column, last = pos.column;
    lines.Line(pos.line).WordAt(pos.column, editor_->Colouring().classes, &first, &last);
    return Move({pos.line, first}, type, 7);
}

STDMETHODIMP CTextSelection::WordRight(enumSelType type) noexcept
{
    if (!editor_)
        return E_UNEXPECTED;
    const editor::CLineStore& lines = editor_->Lines();
    TextPos pos = caret_;
    // At the end of a line the move starts from the first character of the next one, and so passes
    // that line's first run as well.
    if (pos.column >= lines.Line(pos.line).Length(false) && pos.line + 1 < lines.Count())
        pos = {pos.line + 1, 0};
    int first = pos.column, last = pos.column;
    lines.Line(pos.line).WordAt(pos.column, editor_->Colouring().classes, &first, &last);
    // Stops just after the run under the caret. In "ab cd" column 0 goes to 2, the blank, and from
    // there to 3, if blanks have a class of their own.
    return Move({pos.line, last + 1}, type, 7);
}

STDMETHODIMP CTextSelection::LineUp(enumSelType type) noexcept
{
    // Passing desiredColumn_ makes MoveTo store the same value again, so the wanted column
    // survives any number of vertical moves.
    return MoveTo(desiredColumn_, std::max(caret_.line - 1, 0), type, 7);
}

STDMETHODIMP CTextSelection::LineDown(enumSelType type) noexcept
{
    if (!editor_)
        return E_UNEXPECTED;
    // Below the last line the caret stays on it.
    const int line = std::min(caret_.line + 1, editor_->Lines().Count() - 1);
    return MoveTo(desiredColumn_, line, type, 7);
}

STDMETHODIMP CTextSelection::Cancel() noexcept
{
    // A plain move to the caret's own place drops the selection and leaves block mode.
    return MoveTo(caret_.column, caret_.line, selMove, 7);
}
STDMETHODIMP CTextSelection::StartOfLine(enumSelType type) noexcept
{
    return MoveTo(0, caret_.line, type, 7);
}
STDMETHODIMP CTextSelection::EndOfLine(enumSelType type) noexcept
{
    return MoveTo(-1, caret_.line, type, 7);
}
STDMETHODIMP CTextSelection::StartOfDocument(enumSelType type) noexcept
{
    return MoveTo(0, 0, type, 7);
}
STDMETHODIMP CTextSelection::EndOfDocument(enumSelType type) noexcept
{
    // Line -1 is out of range and so becomes the last line, and column -1 its end.
    return MoveTo(-1, -1, type, 7);
}

STDMETHODIMP CTextSelection::PageUp(enumSelType type) noexcept
{
    if (!editor_)
        return E_UNEXPECTED;
    return MoveTo(desiredColumn_, std::max(caret_.line - editor_->VisibleLineCount(), 0), type, 7);
}

STDMETHODIMP CTextSelection::PageDown(enumSelType type) noexcept
{
    if (!editor_)
        return E_UNEXPECTED;
    const int line = std::min(caret_.line + editor_->VisibleLineCount(), editor_->Lines().Count() - 1);
    return MoveTo(desiredColumn_, line, type, 7);
}

STDMETHODIMP CTextSelection::SelectLine() noexcept
{
    // Sets the anchor without flags, so no selection event is fired for this half-way state. The
    // second call takes the line with its terminator, which is what WholeLineSelected looks for.
    MoveTo(0, caret_.line, selMove, 0);
    return MoveTo(-1, caret_.line, selExtend, 7);
}

STDMETHODIMP CTextSelection::SelectAll() noexcept
{
    MoveTo(0, 0, selMove, 0);
    return MoveTo(-1, -1, selExtend, 7);
}

// ---- Changes

STDMETHODIMP CTextSelection::SetText(BSTR text, VARIANT_BOOL select, VARIANT_BOOL refresh) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (ReadOnly())
            return S_OK;
        // Counts UTF-16 units, so one typed character counts as one even when it takes two bytes
        // in the ANSI code page.
        const UINT length = text ? SysStringLen(text) : 0;
        const std::string bytes = BstrToAnsi(text);
        SwitchKind(1, true);
        if (editor_->UndoActive()) {
            // A single character may join the open group, depending on its class. Any other text,
            // an empty one included, closes the group first and so starts one of its own.
            if (length == 1 && !bytes.empty()) {
                GroupSingleCharacter(static_cast<unsigned char>(bytes[0]));
            } else {
                editor_->CloseTypingGroup();
                editKind_ = 1;
            }
            editor_->OpenTypingGroup(false);
        }
        TextPos start, end;
        OrderedRange(&start, &end);
        const bool wasEmpty = start == end;
        editor_->DeleteText(start, end, block_, false, true);
        // A block's column may lie beyond the text of its first line: column 10 on a line of 3
        // characters becomes 3 before the insertion.
        if (block_)
            start = {start.line, std::min(start.column, editor_->Lines().Line(start.line).Length(false))};
        TextPos pos = start;
        // rectangularInsert_ is set by Paste and InsertSpecial just for the length of their call.
        if (!bytes.empty())
            pos = editor_->InsertText(start, bytes, rectangularInsert_ != 0, false, true);
        // A longer text ends its group here, while a single character leaves it open. In both
        // cases editKind_ is 0 for the move, which would otherwise close the group.
        if (length != 1)
            SwitchKind(0, true);
        else
            editKind_ = 0;
        Move(pos, select ? selExtend : selMove, 15);
        // Set again so that the next typed character finds the same kind and can continue the
        // group.
        editKind_ = 1;
        if (refresh) {
            // Repainting one line is enough only when no line break was removed or inserted and
            // the line holds no block text that runs over several lines.
            if (wasEmpty && pos.line == start.line && !editor_->Colouring().HoldsMultiLineBlockText(start.line))
                editor_->InvalidateLines(start.line, start.line);
            else
                editor_->InvalidateLines(start.line, -1);
            editor_->FireChange();
        }
        return S_OK;
    });
}

// The callers have checked ReadOnly(), so editor_ is set. `single` marks a deletion of one
// character or line break, which is grouped like typing and treated as stream text even in block
// mode.
void CTextSelection::DeleteRange(TextPos start, TextPos end, bool single) noexcept
{
    SwitchKind(2, true);
    if (single) {
        const editor::CEditLine& line = editor_->Lines().Line(start.line);
        // The guard matters at the end of the last line, where there is no character to classify.
        if (start.column < line.Length(true))
            GroupSingleCharacter(static_cast<unsigned char>(line.Text()[start.column]));
    } else {
        editor_->CloseTypingGroup();
        editKind_ = 2;
    }
    if (start == end)
        return;
    try {
        editor_->DeleteText(start, end, block_ && !single, true, true);
    } catch (...) {
    }
    const int kind = editKind_;
    // As in SetText, the kind is 0 during the move so that the group stays open, and is put back
    // so that the next deletion can join it.
    editKind_ = 0;
    Move(start, selMove, 15);
    editKind_ = kind;
}

STDMETHODIMP CTextSelection::Delete() noexcept
{
    if (ReadOnly())
        return S_OK;
    if (!Empty()) {
        TextPos start, end;
        OrderedRange(&start, &end);
        DeleteRange(start, end, false);
        return S_OK;
    }
    const editor::CLineStore& lines = editor_->Lines();
    const TextPos caret =
        editor_->ClampPos({caret_.line, std::min(caret_.column, lines.Line(caret_.line).Length(true))});
    const editor::CEditLine& line = lines.Line(caret.line);
    const int visible = line.Length(false), stored = line.Length(true);
    // On "ab\r\n" a caret at column 1 gives 1 to 2 and removes the "b"; at column 2 the end of 3
    // lies in the break and becomes 4, so CR and LF go together. At the end of the last line both
    // columns are equal and nothing is deleted.
    TextPos start = {caret.line, std::min(caret_.column, stored)};
    TextPos end = {caret.line, std::min(start.column + 1, stored)};
    if (start.column >= visible)
        start.column = visible;
    // A deletion into the line break takes the whole break and joins the lines.
    if (end.column > visible)
        end.column = stored;
    DeleteRange(start, end, true);
    return S_OK;
}

STDMETHODIMP CTextSelection::BackSpace() noexcept
{
    if (ReadOnly())
        return S_OK;
    if (!Empty()) {
        TextPos start, end;
        OrderedRange(&start, &end);
        DeleteRange(start, end, false);
        return S_OK;
    }
    const editor::CLineStore& lines = editor_->Lines();
    const TextPos caret = editor_->ClampPos(caret_);
    if (caret.column == 0) {
        // At the start of a line the key joins it to the line above only when kWrapBackspace is
        // set. After "ab\r\n" the range is columns 2 to 4 of that line, its CR LF.
        if (!editor_->Flag(kWrapBackspace) || caret.line == 0)
            return S_OK;
        const editor::CEditLine& previous = lines.Line(caret.line - 1);
        DeleteRange({caret.line - 1, previous.Length(false)}, {caret.line - 1, previous.Length(true)}, true);
        return S_OK;
    }
    DeleteRange({caret.line, caret.column - 1}, caret, true);
    return S_OK;
}

STDMETHODIMP CTextSelection::NewLine() noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!editor_ || !editor_->Flag(kMultiLine))
            return S_OK;
        std::string text = "\r\n";
        if (editor_->Flag(kAutoIndent)) {
            TextPos start, end;
            OrderedRange(&start, &end);
            // Only blanks before the break are copied. With the caret at column 2 of "    x" two
            // spaces are added, and the two behind the caret move down with the rest of the line.
            const int limit = anchor_.line == caret_.line ? anchor_.column : start.column;
            const editor::CEditLine& line = editor_->Lines().Line(start.line);
            for (int i = 0; i < std::min(limit, line.Length(false)); ++i) {
                const char c = line.Text()[i];
                if (c != ' ' && c != '\t')
                    break;
                text += c;
            }
        }
        BSTR wide = AnsiToBstr(text);
        // The text is at least two characters long, so SetText gives the line break a group of its
        // own. SetText also does the read-only check.
        const HRESULT hr = put_Text(wide);
        SysFreeString(wide);
        return hr;
    });
}

STDMETHODIMP CTextSelection::ChangeCase(enumCase kind) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (ReadOnly())
            return S_OK;
        std::string text = SelectedText();
        // The conversion works in place on the ANSI bytes and keeps their number. SetText then
        // puts the result over the selection.
        if (kind == caseUpper)
            CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
        else if (kind == caseLower)
            CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
        BSTR wide = AnsiToBstr(text);
        const HRESULT hr = put_Text(wide);
        SysFreeString(wide);
        return hr;
    });
}

STDMETHODIMP CTextSelection::InsertSpecial(BSTR text) noexcept
{
    // SetText tests this only against 0, so -1 here asks for a rectangular insertion just as the 1
    // in Paste does. It must be 0 again before the next ordinary insertion.
    rectangularInsert_ = -1;
    const HRESULT hr = put_Text(text);
    rectangularInsert_ = 0;
    return hr;
}

// ---- Clipboard

STDMETHODIMP CTextSelection::Copy() noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!editor_)
            return S_OK;
        CClipboardSession clipboard(editor_->Window());
        if (!clipboard.IsOpen())
            return S_OK;
        // Emptying the clipboard makes this window its owner, which has to happen before data is
        // set.
        EmptyClipboard();
        const std::string text = SelectedText();
        // The system owns the block once SetClipboardData succeeds, so it is freed only when that
        // call fails.
        if (HGLOBAL block = TextBlock(text); block && !SetClipboardData(CF_TEXT, block))
            GlobalFree(block);
        // The second format tells Paste that the text came from a block; other programs read the
        // plain one.
        if (block_)
            if (HGLOBAL block = TextBlock(text); block && !SetClipboardData(AltTextFormat(), block))
                GlobalFree(block);
        return S_OK;
    });
}

STDMETHODIMP CTextSelection::Cut() noexcept
{
    if (ReadOnly() || Empty())
        return S_OK;
    Copy();
    // Replacing the selection with an empty text deletes it along the normal SetText path, as an
    // edit with its own group.
    BSTR empty = SysAllocString(L"");
    const HRESULT hr = put_Text(empty);
    SysFreeString(empty);
    return hr;
}

STDMETHODIMP CTextSelection::Paste() noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (ReadOnly())
            return S_OK;
        std::string text;
        {
            // This scope closes the clipboard before the text is inserted. BlockText copies the
            // bytes, so nothing refers to the clipboard's block afterwards.
            CClipboardSession clipboard(editor_->Window());
            if (!clipboard.IsOpen())
                return S_OK;
            // The block format is tried first, because a block copy also offers plain text that no
            // longer says it is rectangular.
            if (HANDLE block = GetClipboardData(AltTextFormat())) {
                rectangularInsert_ = 1;
                text = BlockText(block);
            } else if (HANDLE plain = GetClipboardData(CF_TEXT)) {
                text = BlockText(plain);
            } else {
                return S_OK;
            }
        }
        BSTR wide = AnsiToBstr(text);
        SetText(wide, VARIANT_FALSE, VARIANT_TRUE);
        SysFreeString(wide);
        rectangularInsert_ = 0;
        return S_OK;
    });
}

// ---- Indentation

bool CTextSelection::WholeLineSelected() const noexcept
{
    const editor::CEditLine& line = editor_->Lines().Line(anchor_.line);
    // The terminator has to be selected too. The length test rules out an empty last line, where a
    // bare caret would otherwise count as a whole line.
    return anchor_.column == 0 && caret_.column == line.Length(true) && line.Length(true) > 0;
}

// Selects the lines in full, with the caret at the end it was on before. The first call sets the
// anchor and the second the caret; neither passes flags, so no event is fired.
void CTextSelection::ReselectLines(TextPos start, TextPos end, bool caretAbove) noexcept
{
    // Column -1 is the end of a line with its line break.
    if (caretAbove) {
        MoveTo(-1, end.line, selMove, 0);
        MoveTo(0, start.line, selExtend, 0);
    } else {
        MoveTo(0, start.line, selMove, 0);
        MoveTo(-1, end.line, selExtend, 0);
    }
}

void CTextSelection::IndentLines(bool indent) noexcept
{
    // Read before the lines change, because ReselectLines needs the direction of the selection.
    const bool caretAbove = editor::Before(caret_, anchor_);
    TextPos start, end;
    OrderedRange(&start, &end);
    if (end.column == 0 && end.line > start.line)
        --end.line;
    // One group spans the edits of all the lines.
    editor_->OpenTypingGroup(true);
    const std::string unit =
        editor_->Flag(kTabsToSpaces) ? std::string(std::max<LONG>(editor_->TabSize(), 0), ' ') : "\t";
    editor::CLineStore& lines = editor_->Lines();
    for (int line = start.line; line <= end.line; ++line) {
        const editor::CEditLine& l = lines.Line(line);
        // Empty lines are left alone, so indenting adds no trailing blanks to them.
        if (l.Length(false) == 0)
            continue;
        if (indent) {
            editor_->InsertText({line, 0}, unit, false, true, true);
            continue;
        }
        // The leading blanks, at most a tab's worth, ending after the first tab.
        int count = 0;
        // With a tab size of 4, six leading spaces lose four, and two spaces followed by a tab
        // lose all three bytes. The limit is at least 1, whatever the tab size.
        const int limit = std::max<int>(editor_->TabSize(), 1);
        while (count < l.Length(false) && count < limit && l.Text()[count] == ' ')
            ++count;
        if (count < l.Length(false) && l.Text()[count] == '\t' && count <= limit)
            ++count;
        if (count > 0)
            editor_->DeleteText({line, 0}, {line, count}, false, true, true);
    }
    editor_->CloseTypingGroup();
    ReselectLines(start, end, caretAbove);
}

STDMETHODIMP CTextSelection::Indent() noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (ReadOnly())
            return S_OK;
        // Within one line the unit replaces the selection like typed text. A tab is a single
        // character and may join the typing group, while several spaces form a group of their own.
        if (anchor_.line == caret_.line && !WholeLineSelected()) {
            const std::string unit =
                editor_->Flag(kTabsToSpaces) ? std::string(std::max<LONG>(editor_->TabSize(), 0), ' ') : "\t";
            BSTR wide = AnsiToBstr(unit);
            put_Text(wide);
            SysFreeString(wide);
            return S_OK;
        }
        IndentLines(true);
        return S_OK;
    });
}

STDMETHODIMP CTextSelection::Unindent() noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (ReadOnly())
            return S_OK;
        if (anchor_.line == caret_.line && !WholeLineSelected()) {
            const LONG tab = editor_->TabSize();
            if (tab > 0)
                MoveTo(tab * ((caret_.column - 1) / tab), caret_.line, selMove, 7);
            return S_OK;
        }
        IndentLines(false);
        return S_OK;
    });
}

STDMETHODIMP CTextSelection::Tabify() noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (ReadOnly())
            return S_OK;
        const LONG tab = editor_->TabSize();
        if (tab <= 0)
            return S_OK;
        const std::string text = SelectedText();
        std::string out;
        size_t i = 0;
        while (i < text.size()) {
            if (text[i] != ' ') {
                out += text[i++];
                continue;
            }
            size_t run = i;
            while (run < text.size() && text[run] == ' ')
                ++run;
            const size_t count = run - i;
            // Blanks at the very end of the selection stay spaces. Other runs go by their length,
            // not their column: with a tab size of 4, nine spaces become two tabs and one space.
            if (run == text.size())
                out.append(count, ' ');
            else
                out.append(count / tab, '\t').append(count % tab, ' ');
            i = run;
        }
        BSTR wide = AnsiToBstr(out);
        put_Text(wide);
        SysFreeString(wide);
        return S_OK;
    });
}

STDMETHODIMP CTextSelection::Untabify() noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (ReadOnly())
            return S_OK;
        const LONG tab = editor_->TabSize();
        std::string out;
        // A tab becomes a full tab size of spaces wherever it stands: with a size of 4, "a\tb"
        // gets four spaces between the letters.
        for (char c : SelectedText()) {
            if (c != '\t')
                out += c;
            else if (tab > 0)
                out.append(tab, ' ');
        }
        BSTR wide = AnsiToBstr(out);
        put_Text(wide);
        SysFreeString(wide);
        return S_OK;
    });
}

// ---- Search

STDMETHODIMP CTextSelection::FindText(BSTR text, LONG flags, VARIANT_BOOL* success) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (success)
            *success = VARIANT_FALSE;
        if (!editor_ || !text || SysStringLen(text) == 0)
            return S_OK;
        const std::string pattern = BstrToAnsi(text);
        TextPos start, end;
        OrderedRange(&start, &end);
        const editor::CLineStore& lines = editor_->Lines();
        // A forward search starts behind the selection, so repeating the call moves on from the
        // match it selected last.
        TextPos from = end;
        if (flags & 1) {
            // A backward search starts one column before the selection. From column 0 it goes to
            // the end of the line above: {3, 0} becomes {2, -1}, which ClampPos resolves.
            from = {start.line, start.column - 1};
            if (from.column < 0)
                from = {start.line > 0 ? start.line - 1 : 0, -1};
            from = lines.ClampPos(from);
        }
        TextPos found;
        // Only the three flags that Find knows are passed on. A search without a match leaves the
        // selection alone and still returns S_OK, so the caller has to look at success.
        if (!lines.FindAcross(from, pattern.data(), static_cast<int>(pattern.size()), flags & 7, &found))
            return S_OK;
        MoveTo(found.column, found.line, selMove, 3);
        // The match is extended by the pattern's length in bytes, as columns count bytes.
        // PlaceCaret gets 3 & 3 = 3 for the start of the match but 4 & 3 = 0 here.
        MoveTo(found.column + static_cast<LONG>(pattern.size()), found.line, selExtend, 4);
        if (success)
            *success = VARIANT_TRUE;
        return S_OK;
    });
}

STDMETHODIMP CTextSelection::ReplaceText(BSTR text, BSTR replacement, LONG flags, VARIANT_BOOL* success) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (success)
            *success = VARIANT_FALSE;
        if (!editor_ || ReadOnly() || !text || SysStringLen(text) == 0)
            return S_OK;
        TextPos start, end;
        OrderedRange(&start, &end);
        // The editor replaces within the selected range and reports how often. The repaint and the
        // change event follow once for the whole batch, and not at all when nothing was replaced.
        const int count = editor_->ReplaceInRange(start, end, BstrToAnsi(text), BstrToAnsi(replacement), flags);
        if (count > 0) {
            editor_->InvalidateAll();
            editor_->FireChange();
        }
        if (success)
            *success = count > 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

// ---- The data object of a drag

STDMETHODIMP CTextSelection::EnumFormatEtc(DWORD, IEnumFORMATETC** formats) noexcept
{
    if (!formats)
        return E_POINTER;
    FORMATETC list[2] = {{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                         {static_cast<CLIPFORMAT>(AltTextFormat()), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
    // The array always holds both formats; the count of 1 hides the block format unless the
    // selection is a block. GetData accepts the same set.
    return CEnumSnapshot<IEnumFORMATETC, FORMATETC>::Create(list, block_ ? 2 : 1, nullptr, formats);
}

STDMETHODIMP CTextSelection::GetData(FORMATETC* format, STGMEDIUM* medium) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!medium || !format)
            return E_POINTER;
        const bool offered = format->cfFormat == CF_TEXT || (block_ && format->cfFormat == AltTextFormat());
        if (!offered)
            return DV_E_FORMATETC;
        // A caller may combine several media in tymed, so the bit is tested instead of the whole
        // value.
        if (!(format->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        const std::string text = SelectedText();
        if (text.empty())
            return STG_E_MEDIUMFULL;
        HGLOBAL block = TextBlock(text);
        if (!block)
            return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        // With no release object the receiver owns the block and frees it through
        // ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    });
}

STDMETHODIMP CTextSelection::DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* cookie) noexcept
{
    // Passes this object along as the data source the advise connection belongs to.
    return adviseSinks_.Advise(static_cast<IDataObject*>(this), format, flags, sink, cookie);
}

STDMETHODIMP CTextSelection::DUnadvise(DWORD cookie) noexcept
{
    return adviseSinks_.Unadvise(cookie);
}

STDMETHODIMP CTextSelection::EnumDAdvise(IEnumSTATDATA** advises) noexcept
{
    return adviseSinks_.Enum(advises);
}

} // namespace kinovane
