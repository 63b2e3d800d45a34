// The editor's text changes: the two editing primitives with their undo
// units, the typing group, resetting the text, replace-all, the navigation
// history and files.
#include "Editor.h"

#include "TextChangeUnit.h"
#include "FileHandle.h"
#include "FileSave.h"
#include "TextSelection.h"
#include "WholeFile.h"
#include "../ParentUndoUnit.h"
#include "../UndoManager.h"
#include "com/BestEffort.h"
#include "com/ComAggregatable.h"

#include <algorithm>

namespace kinovane {

using editor::TextPos;

// Turns an OLE_COLOR into a plain COLORREF: a system colour index such as 0x80000005, the window
// background, becomes its current RGB value, and an RGB value passes through. A colour that cannot
// be translated comes back as 0, black, so callers need no error path.
COLORREF ResolveColour(OLE_COLOR colour) noexcept
{
    COLORREF resolved = 0;
    if (FAILED(OleTranslateColor(colour, nullptr, &resolved)))
        resolved = 0;
    return resolved;
}

namespace {

// The largest file the editor loads: its positions count in 32 bits.
constexpr std::size_t kMaxFileBytes = 0x7FFFFFFE;

// Changes the case in place: 1 gives upper case, 2 lower case, and other values leave the text
// alone. The byte count stays the same, so columns and lengths worked out from the text afterwards
// hold.
void ApplyCase(std::string& text, short textCase)
{
    if (text.empty() || (textCase != 1 && textCase != 2))
        return;
    if (textCase == 1)
        CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    else
        CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
}

} // namespace

// Does nothing for a null unit or while there is no undo manager, which can happen after
// NewUndoManagers fails. The result of Add is dropped: the text change stands even when its unit
// is refused.
void CEditor::RecordUnit(IOleUndoUnit* unit) noexcept
{
    if (unit && undo_)
        undo_->Add(unit);
}

// A rectangular change brings a parent unit of its own: the whole lines as
// they were, then as they are, so undoing puts the old lines back.
namespace {

struct WholeLines {
    TextPos start, end;
    std::string text;
};

WholeLines CaptureLines(const editor::CLineStore& lines, int first, int last)
{
    WholeLines captured;
    // A rectangle may reach below the text, so last is cut to the final line before it is used as
    // an index.
    last = std::min(last, lines.Count() - 1);
    captured.start = {first, 0};
    captured.end = last + 1 < lines.Count() ? TextPos{last + 1, 0} : TextPos{last, lines.Line(last).Length(true)};
    captured.text = lines.TextBetween(captured.start, captured.end, false);
    return captured;
}

} // namespace

// Inserts at the clamped position and returns the position just after the new text; for a
// rectangle that is the end of its last row. With notify off the caller has to repaint and fire
// the change itself, as ReplaceText does once for all its replacements. With undo off nothing is
// recorded, which the undo units rely on while they run.
TextPos CEditor::InsertText(TextPos pos, const std::string& original, bool rectangular, bool notify, bool undo)
{
    pos = lines_.ClampPos(pos);
    if (original.empty())
        return pos;
    std::string text = original;
    ApplyCase(text, textCase_);
    const bool recordUndo = undo && UndoActive();
    // A single-line editor counts no breaks: its text goes into the one line whole, so no line is
    // added and no marker moves.
    const int breaks = Flag(kMultiLine) ? static_cast<int>(std::count(text.begin(), text.end(), '\n')) : 0;
    TextPos end;

    if (rectangular && Flag(kMultiLine)) {
        std::vector<std::string> rows;
        size_t start = 0;
        // The loop runs one step past the end so that the last row is stored too, which gives
        // breaks + 1 rows. For "ab\r\ncd" it stops at index 3, drops the \r and stores "ab", then
        // stores "cd" at index 6. A \r at the very end, with no \n after it, stays in its row.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\n') {
                size_t stop = i;
                if (i < text.size() && stop > start && text[stop - 1] == '\r')
                    --stop;
                rows.emplace_back(text, start, stop - start);
                start = i + 1;
            }
        }
        const int last = pos.line + breaks;
        // The old lines must be captured before any are added below, or undoing would bring back
        // the extra terminator and the new lines as well.
        WholeLines before = CaptureLines(lines_, pos.line, last);
        // Rows beyond the text get lines of their own; every line but the last keeps a terminator.
        if (last >= lines_.Count()) {
            editor::CEditLine& tail = lines_.Line(lines_.Count() - 1);
            tail.InsertAt("\r\n", 2, tail.Length(true));
            const int first = lines_.Count();
            lines_.InsertLines(first, last - first + 1);
            for (int line = first; line < last; ++line)
                lines_.Line(line).InsertAt("\r\n", 2, 0);
        }
        for (int i = 0; i <= breaks; ++i) {
            editor::CEditLine& line = lines_.Line(pos.line + i);
            // A line shorter than the rectangle's column takes its row at its own end, before the
            // terminator; it is not padded with blanks.
            const int column = std::min(pos.column, line.Length(false));
            line.InsertAt(rows[i].data(), static_cast<int>(rows[i].size()), column);
            if (i == breaks)
                end = {pos.line + i, column + static_cast<int>(rows[i].size())};
        }
        if (recordUndo) {
            // The same last now also covers the lines added above, so the second unit spans
            // everything the insertion touched.
            WholeLines after = CaptureLines(lines_, pos.line, last);
            ComPtr<IOleParentUndoUnit> parent;
            CreateAggregatable<CParentUndoUnit>(nullptr, IID_IOleParentUndoUnit, parent.put_void());
            // Both units go into one parent, so a single undo step takes the two together. Without
            // a parent, or when it cannot be opened, the insertion stays but is not recorded.
            if (parent && SUCCEEDED(undo_->Open(parent.Get()))) {
                ComPtr<IOleUndoUnit> removed, inserted;
                removed.Attach(new CTextChangeUnit(this, CTextChangeUnit::kRemoved, before.start, before.end, pos, end,
                                                   false, std::move(before.text)));
                inserted.Attach(new CTextChangeUnit(this, CTextChangeUnit::kInserted, after.start, after.end, pos, end,
                                                    false, std::move(after.text)));
                RecordUnit(removed.Get());
                RecordUnit(inserted.Get());
                undo_->Close(parent.Get(), TRUE);
            }
        }
    } else {
        if (Flag(kMultiLine)) {
            end = lines_.InsertStream(pos, text.data(), static_cast<int>(text.size()));
        } else {
            if (!lines_.Line(pos.line).InsertAt(text.data(), static_cast<int>(text.size()), pos.column))
                throw std::bad_alloc();
            end = {pos.line, pos.column + static_cast<int>(text.size())};
        }
        FireTextChange(true, text, pos, end);
        if (recordUndo) {
            ComPtr<IOleUndoUnit> unit;
            // The unit keeps the text after ApplyCase, which is what the lines now hold, along
            // with the range that undoing has to delete.
            unit.Attach(new CTextChangeUnit(this, CTextChangeUnit::kInserted, pos, end, pos, end, rectangular, text));
            RecordUnit(unit.Get());
        }
        // Markers on the insertion line stay and those below move down. The rectangular branch
        // needs no such step, because it adds lines only after the last one and no existing line
        // changes its number.
        if (breaks > 0)
            MoveMarkers(pos.line, breaks);
    }

    colouring_.RescanBlocks(pos.line);
    lines_.MarkRecolour(pos.line);
    UpdateScrollBars();
    if (notify) {
        InvalidateLines(pos.line, -1);
        FireChange();
    }
    return end;
}

// Deletes from start to end and returns how many characters went. The stream branch expects start
// to come before end; for a rectangle, start holds the top line and left column, end the bottom
// line and right column.
int CEditor::DeleteText(TextPos start, TextPos end, bool rectangular, bool notify, bool undo)
{
    if (start == end)
        return 0;
    const bool recordUndo = undo && UndoActive();
    int removed = 0;
    std::vector<ComPtr<IUnknown>> doomedMarkers;
    // The line store calls this for marked lines it removes. The markers are only detached and
    // collected here, each with a reference held, and leave their collection after the line edits
    // are done. Detaching also keeps MoveMarkers from renumbering them.
    lines_.onRemoveMarked = [&](editor::CEditLine& line) {
        for (editor::MarkerEntry* marker : line.markers) {
            marker->attached = false;
            doomedMarkers.push_back(marker->item);
        }
    };

    if (rectangular) {
        WholeLines before = CaptureLines(lines_, start.line, end.line);
        for (int line = start.line; line <= end.line && line < lines_.Count(); ++line) {
            editor::CEditLine& l = lines_.Line(line);
            // Both columns are cut to the line's length without its terminator, so line ends
            // survive. For columns 2 to 5, a line of 4 characters loses 2 and a line of 1 loses
            // none.
            const int from = std::min(start.column, l.Length(false));
            const int to = std::min(end.column, l.Length(false));
            if (to > from) {
                l.DeleteRange(from, to);
                removed += to - from;
            }
        }
        if (recordUndo) {
            WholeLines after = CaptureLines(lines_, start.line, end.line);
            ComPtr<IOleParentUndoUnit> parent;
            CreateAggregatable<CParentUndoUnit>(nullptr, IID_IOleParentUndoUnit, parent.put_void());
            if (parent && SUCCEEDED(undo_->Open(parent.Get()))) {
                ComPtr<IOleUndoUnit> old, now;
                old.Attach(new CTextChangeUnit(this, CTextChangeUnit::kRemoved, before.start, before.end, end, start,
                                               false, std::move(before.text)));
                now.Attach(new CTextChangeUnit(this, CTextChangeUnit::kInserted, after.start, after.end, end, start,
                                               false, std::move(after.text)));
                RecordUnit(old.Get());
                RecordUnit(now.Get());
                undo_->Close(parent.Get(), TRUE);
            }
        }
    } else {
        // The text is copied before the deletion, since both the undo unit and the event need it
        // afterwards.
        std::string text = lines_.TextBetween(start, end, false);
        removed = static_cast<int>(text.size());
        if (recordUndo) {
            ComPtr<IOleUndoUnit> unit;
            unit.Attach(new CTextChangeUnit(this, CTextChangeUnit::kRemoved, start, end, start, end, false, text));
            RecordUnit(unit.Get());
        }
        int removedLines = 0;
        if (start.line != end.line) {
            const bool joined = lines_.DeleteInLine(end.line, 0, end.column);
            lines_.RemoveLines(start.line + 1, end.line - start.line - 1);
            lines_.DeleteInLine(start.line, start.column, -1);
            removedLines = end.line - start.line + (joined ? 1 : 0);
        } else {
            removedLines = lines_.DeleteInLine(start.line, start.column, end.column) ? 1 : 0;
        }
        FireTextChange(false, text, start, end);
        if (removedLines > 0)
            MoveMarkers(start.line, -removedLines);
    }
    // The callback refers to locals of this method, so it must not stay in the line store after
    // the return.
    lines_.onRemoveMarked = nullptr;

    // Deleting a line deletes its markers: their collection lets go of them.
    if (!doomedMarkers.empty()) {
        ComPtr<IQdLineMarkerCollection> markers;
        if (collections_[kLineMarkers])
            BestEffort(
                collections_[kLineMarkers]->QueryInterface(__uuidof(IQdLineMarkerCollection), markers.put_void()));
        for (const ComPtr<IUnknown>& item : doomedMarkers) {
            VARIANT which;
            VariantInit(&which);
            V_VT(&which) = VT_DISPATCH;
            if (markers &&
                SUCCEEDED(item->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&V_DISPATCH(&which))))) {
                markers->Remove(which);
                // Releases the reference that QueryInterface put into the variant.
                VariantClear(&which);
            }
        }
    }

    colouring_.RescanBlocks(start.line);
    lines_.MarkRecolour(start.line);
    UpdateScrollBars();
    if (notify) {
        InvalidateLines(start.line, -1);
        FireChange();
    }
    return removed;
}

// Shifts the attached markers below afterLine by delta and passes the new number to each marker
// object. A marker on afterLine itself keeps its place. renumberingMarkers_ stays set for the
// whole loop, so it covers what put_LineNumber sets off.
void CEditor::MoveMarkers(int afterLine, int delta)
{
    renumberingMarkers_ = true;
    for (const auto& marker : colouring_.markers) {
        if (!marker->attached || marker->line <= afterLine)
            continue;
        marker->line += delta;
        ComPtr<IQdLineMarker> item;
        if (marker->item && SUCCEEDED(marker->item->QueryInterface(__uuidof(IQdLineMarker), item.put_void())))
            BestEffort(item->put_LineNumber(marker->line));
    }
    renumberingMarkers_ = false;
}

// Opens a parent unit that gathers the following changes into one undo step. When a group is
// already open and closeFirst is false, that group simply goes on.
void CEditor::OpenTypingGroup(bool closeFirst) noexcept
{
    if (closeFirst)
        CloseTypingGroup();
    if (!UndoActive() || typingGroup_)
        return;
    ComPtr<IOleParentUndoUnit> group;
    if (FAILED(CreateAggregatable<CParentUndoUnit>(nullptr, IID_IOleParentUndoUnit, group.put_void())))
        return;
    // The group is remembered only once the manager has opened it, so CloseTypingGroup does not
    // close a unit the manager does not know.
    if (SUCCEEDED(undo_->Open(group.Get())))
        typingGroup_ = std::move(group);
}

// Commits the open group, if there is one, and ends the selection's typing mode even when there is
// none. While suppressClose_ is set it does nothing at all, which keeps a run of replacements in
// one step.
void CEditor::CloseTypingGroup() noexcept
{
    if (suppressClose_)
        return;
    if (selection_)
        selection_->ResetTypingMode();
    if (undo_ && typingGroup_)
        undo_->Close(typingGroup_.Get(), TRUE);
    typingGroup_ = nullptr;
}

// Empties the editor and drops its undo and scroll histories. The typing group is closed first,
// while the manager that opened it still exists, and the selection goes to the start before the
// lines disappear.
void CEditor::Reset(bool finalLine)
{
    CloseTypingGroup();
    NewUndoManagers();
    if (selection_)
        selection_->Collapse({0, 0});

    // The attached markers have to be collected before the loop below clears their attached flag.
    // The references held here keep the objects alive until the collection has let go of them.
    std::vector<ComPtr<IUnknown>> doomed;
    for (const auto& marker : colouring_.markers)
        if (marker->attached)
            doomed.push_back(marker->item);
    for (int i = 0; i < lines_.Count(); ++i)
        lines_.Line(i).markers.clear();
    for (const auto& marker : colouring_.markers)
        marker->attached = false;
    lines_.ClearAll();
    if (finalLine)
        lines_.Reset();
    colouring_.occurrences.clear();
    firstLine_ = firstColumn_ = 0;
    SyncBarPositions();
    if (ComPtr<IQdLineMarkerCollection> markers;
        collections_[kLineMarkers] &&
        SUCCEEDED(collections_[kLineMarkers]->QueryInterface(__uuidof(IQdLineMarkerCollection), markers.put_void()))) {
        for (const ComPtr<IUnknown>& item : doomed) {
            VARIANT which;
            VariantInit(&which);
            if (SUCCEEDED(item->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&V_DISPATCH(&which))))) {
                V_VT(&which) = VT_DISPATCH;
                markers->Remove(which);
                VariantClear(&which);
            }
        }
    }
    Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->TextDeleted(self, nullptr, 0, 0, -1, -1); });
    FireChange();
}

// Replaces both histories with empty ones. The old managers are released first, so a failure
// leaves undo_, navigation_ or both null; RecordUnit, Undo, Redo, RecordNavigation, Back and
// Forward all check for that.
HRESULT CEditor::NewUndoManagers() noexcept
{
    undo_ = nullptr;
    navigation_ = nullptr;
    if (HRESULT hr = CreateAggregatable<CUndoManager>(nullptr, IID_IOleUndoManager, undo_.put_void()); FAILED(hr))
        return hr;
    // A new manager knows nothing of the editor's undo setting, so it is passed on here.
    undo_->Enable(Flag(kEnableUndo));
    if (HRESULT hr = CreateAggregatable<CUndoManager>(nullptr, IID_IOleUndoManager, navigation_.put_void()); FAILED(hr))
        return hr;
    // The scroll history keeps its last 50 positions.
    if (ComPtr<IQdUndoMgr> manager; SUCCEEDED(navigation_.As(&manager)))
        BestEffort(manager->put_StackSize(50));
    return S_OK;
}

// Replaces the whole text without an undo record. Reset has already fired the change, so the
// insertion runs with notify off and the view is invalidated once at the end.
void CEditor::SetTextBytes(const std::string& bytes)
{
    Reset(true);
    InsertText({0, 0}, bytes, false, false, false);
    // InsertText returns before its own rescan when bytes is empty, so the rescan and recolouring
    // are done here for that case too.
    colouring_.RescanBlocks(0);
    lines_.MarkRecolour(0);
    InvalidateAll();
}

STDMETHODIMP CEditor::put_Text(BSTR text) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (Flag(kReadOnly))
            return S_FALSE;
        SetTextBytes(BstrToAnsi(text));
        return S_OK;
    });
}

STDMETHODIMP CEditor::get_Text(BSTR* out) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!out)
            return E_POINTER;
        const std::string all = lines_.AllText();
        *out = AnsiToBstr(all);
        return *out ? S_OK : E_OUTOFMEMORY;
    });
}

STDMETHODIMP CEditor::New() noexcept
{
    // Going through put_Text keeps the read-only check: New then returns S_FALSE and the text
    // stays.
    return put_Text(nullptr);
}

STDMETHODIMP CEditor::Undo() noexcept
{
    if (Flag(kReadOnly))
        return S_FALSE;
    // An open typing group has to be committed first, so that undoing starts with what was just
    // typed. The result is S_OK even when there was nothing to undo.
    CloseTypingGroup();
    if (undo_)
        undo_->UndoTo(nullptr);
    return S_OK;
}

STDMETHODIMP CEditor::Redo() noexcept
{
    if (Flag(kReadOnly))
        return S_FALSE;
    CloseTypingGroup();
    if (undo_)
        undo_->RedoTo(nullptr);
    return S_OK;
}

// Replaces the matches in the range as one undo step and returns their number. The search goes
// line by line without the terminators, so a match cannot span two lines. The search text must not
// be empty; ReplaceText turns that case away. Repainting and the change event are left to the
// caller.
int CEditor::ReplaceInRange(TextPos start, TextPos end, const std::string& text, const std::string& replacement,
                            LONG flags)
{
    OpenTypingGroup(true);
    // From here CloseTypingGroup returns at once, so nothing set off by a single replacement can
    // split the group.
    suppressClose_ = true;
    int replaced = 0;
    const int n = static_cast<int>(text.size());
    // The range's end moves with every replacement: a replacement holding
    // line breaks pushes the rest of the range down by as many lines.
    int endLine = end.line;
    int endColumn = end.column;
    try {
        int line = start.line;
        int from = start.column;
        while (line <= endLine && line < lines_.Count()) {
            const int length = lines_.Line(line).Length(false);
            const int to = line == endLine ? std::min(endColumn, length) : length;
            const int found = to - from >= n ? lines_.Line(line).Find(text.data(), n, from, to, flags & 6) : -1;
            if (found < 0) {
                ++line;
                from = 0;
                continue;
            }
            DeleteText({line, found}, {line, found + n}, false, false, true);
            const TextPos after = InsertText({line, found}, replacement, false, false, true);
            ++replaced;
            if (line == endLine)
                endColumn = after.column + (endColumn - (found + n));
            endLine += after.line - line;
            // The search goes on behind the inserted text, so replacing "a" by "aa" does not find
            // its own result again.
            line = after.line;
            from = after.column;
        }
    } catch (...) {
        // The flag must be cleared before the call, otherwise CloseTypingGroup would return at
        // once and leave the group open.
        suppressClose_ = false;
        CloseTypingGroup();
        throw;
    }
    suppressClose_ = false;
    CloseTypingGroup();
    return replaced;
}

STDMETHODIMP CEditor::ReplaceText(BSTR text, BSTR replacement, LONG flags, VARIANT_BOOL* replaced) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (replaced)
            *replaced = VARIANT_FALSE;
        if (Flag(kReadOnly))
            return S_FALSE;
        if (!text || SysStringLen(text) == 0)
            return S_OK;
        const int last = lines_.Count() - 1;
        const int count = ReplaceInRange({0, 0}, {last, lines_.Line(last).Length(false)}, BstrToAnsi(text),
                                         BstrToAnsi(replacement), flags);
        if (selection_) {
            const TextPos caret = selection_->Caret();
            selection_->MoveTo(caret.column, caret.line, selMove, 0);
        }
        if (count > 0) {
            InvalidateAll();
            FireChange();
        }
        if (replaced)
            *replaced = count > 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

// Loads a file as the whole text. The file is opened without sharing, so one that another program
// holds open fails like a missing one, with E_INVALIDARG.
STDMETHODIMP CEditor::LoadFile(BSTR file) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!file)
            return E_INVALIDARG;
        if (Flag(kReadOnly))
            return S_FALSE;
        CFileHandle handle(CreateFileW(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle.Valid())
            return E_INVALIDARG;
        // A file that cannot be read whole leaves the text as it was.
        std::string bytes;
        if (HRESULT hr = ReadWholeFile(handle.Get(), bytes, kMaxFileBytes); FAILED(hr))
            return hr;
        // Bytes go in as they are: the text is ANSI, with its line ends untouched.
        SetTextBytes(bytes);
        return S_OK;
    });
}

STDMETHODIMP CEditor::SaveFile(BSTR file) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (!file || !*file)
            return E_INVALIDARG;
        // A failed save keeps the old file: the text is written beside it first.
        const HRESULT hr = SaveFileReplacing(file, [&](HANDLE handle) -> HRESULT {
            for (int i = 0; i < lines_.Count(); ++i) {
                const editor::CEditLine& line = lines_.Line(i);
                // Length(true) includes each line's own terminator, so the line ends are written
                // just as they are stored. Saving works in a read-only editor too.
                if (HRESULT written = WriteAllBytes(handle, line.Text(), static_cast<size_t>(line.Length(true)));
                    FAILED(written))
                    return written;
            }
            return S_OK;
        });
        return hr == E_HANDLE ? E_INVALIDARG : hr;
    });
}

// Stores the scroll position as it is at the time of the call. Lack of memory only costs this one
// history entry, since a noexcept method must not throw.
void CEditor::RecordNavigation() noexcept
{
    if (!Flag(kEnableNavigation) || !navigation_)
        return;
    ComPtr<IOleUndoUnit> unit;
    unit.Attach(new (std::nothrow) CNavigationUnit(this, firstLine_, firstColumn_));
    if (unit)
        navigation_->Add(unit.Get());
}

// Scrolls with the navigation flag off, so that going back or forward is not itself recorded as a
// new position. Only that one bit is saved and put back: if it was off before, it stays off.
void CEditor::RestoreScroll(int vertical, int horizontal) noexcept
{
    const DWORD saved = flags_ & kEnableNavigation;
    flags_ &= ~kEnableNavigation;
    ScrollTo(vertical, horizontal, true);
    flags_ |= saved;
}

STDMETHODIMP CEditor::Back() noexcept
{
    if (!navigation_)
        return S_OK;
    const int vertical = firstLine_, horizontal = firstColumn_;
    // An entry may hold the position the view already has, and restoring it would show no effect.
    // The loop goes on until the view has moved or the history returns something other than S_OK.
    while (firstLine_ == vertical && firstColumn_ == horizontal)
        if (navigation_->UndoTo(nullptr) != S_OK)
            break;
    return S_OK;
}

STDMETHODIMP CEditor::Forward() noexcept
{
    if (!navigation_)
        return S_OK;
    const int vertical = firstLine_, horizontal = firstColumn_;
    while (firstLine_ == vertical && firstColumn_ == horizontal)
        if (navigation_->RedoTo(nullptr) != S_OK)
            break;
    return S_OK;
}

// ---- Undo units

STDMETHODIMP CTextChangeUnit::Do(IOleUndoManager*) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        CTextSelection* selection = editor_->SelectionObject();
        if (kind_ == kRemoved) {
            if (selection)
                selection->MoveTo(start_.column, start_.line, selMove, 0);
            editor_->InsertText(start_, text_, rectangular_, true, false);
            if (selection)
                selection->MoveTo(caretAfter_.column, caretAfter_.line, selMove, 7);
            kind_ = kInserted;
        } else {
            editor_->DeleteText(start_, end_, rectangular_, true, false);
            if (selection)
                selection->MoveTo(caretBefore_.column, caretBefore_.line, selMove, 7);
            kind_ = kRemoved;
        }
        return S_OK;
    });
}

HRESULT EmptyUnitDescription(BSTR* description) noexcept
{
    if (!description)
        return E_POINTER;
    *description = SysAllocString(L"");
    return *description ? S_OK : E_OUTOFMEMORY;
}

// Clears whichever outputs the caller passed, as either may be null, and still reports E_NOTIMPL,
// so the caller must not take the zeros for a real type.
HRESULT NoUnitType(CLSID* clsid, LONG* id) noexcept
{
    if (clsid)
        *clsid = CLSID_NULL;
    if (id)
        *id = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CNavigationUnit::Do(IOleUndoManager*) noexcept
{
    editor_->RestoreScroll(vertical_, horizontal_);
    return S_OK;
}

} // namespace kinovane
