// The "Edit Script" window's writes: the text and the breakpoints going back
// to the edited object, and the question asked when it closes with changes.
#include "ScriptEditor.h"

#include "OleValues.h"
#include "tree/ProgramServices.h"
#include "com/BestEffort.h"

#include <algorithm>

namespace kinovane {

namespace {

// Carries a script's text and breakpoints between the editor control and the edited object,
// writing them back inside undo groups. While the window is open the breakpoints are line markers,
// kept in the same collection as the marker of the paused script's current line, so reading and
// toggling share one walk that filters that marker out by name. On closing, changed text is
// written if the user agrees, while a change of breakpoints alone is written without a question.
bool IsCurrentLineMarker(IQdLineMarker* marker)
{
    BSTR name = nullptr;
    if (FAILED(marker->get_Name(&name)))
        return false;
    CBstr owned(name);
    return name && wcscmp(name, kCurrentLineMarker) == 0;
}

// Every line marker of the editor that is not the paused script's current line.
template <typename Visit>
void ForEachBreakpointMarker(IQdEdit* editor, Visit visit)
{
    ComPtr<IQdLineMarkerCollection> markers;
    long count = 0;
    if (!editor || FAILED(editor->get_LineMarkers(markers.put())) || !markers || FAILED(markers->get_Count(&count)))
        return;
    for (long index = 0; index < count; ++index) {
        ComPtr<IQdLineMarker> marker;
        if (FAILED(markers->Item(index, marker.put())) || !marker || IsCurrentLineMarker(marker.Get()))
            continue;
        long line = 0;
        BestEffort(marker->get_LineNumber(&line));
        // The visitor returns true to stop the walk. One that removes a marker must do so, because
        // the count and indexes in use no longer fit the collection afterwards.
        if (visit(markers.Get(), index, LONG(line)))
            return;
    }
}

} // namespace

VARIANT CScriptEditor::PictureValue(IDispatch* picture) noexcept
{
    // The VARIANT borrows the picture: no reference is added, so it must not be cleared and must
    // not outlive the picture's owner.
    VARIANT value;
    VariantInit(&value);
    if (picture) {
        V_VT(&value) = VT_DISPATCH;
        V_DISPATCH(&value) = picture;
    }
    return value;
}

std::wstring CScriptEditor::NameOf(IUserObject* object)
{
    // GetName is offered 64 of the 65 characters, so the zeroed last one ends the string even when
    // a name fills the rest.
    wchar_t name[65] = {};
    if (object)
        object->GetName(name, 64);
    return name;
}

std::wstring CScriptEditor::EditorText() const
{
    BSTR text = nullptr;
    if (!editor_ || FAILED(editor_->get_Text(&text)))
        return {};
    CBstr owned(text);
    return text ? std::wstring(text) : std::wstring();
}

std::vector<LONG> CScriptEditor::BreakpointLines() const
{
    std::vector<LONG> lines;
    // Returning false keeps the walk going to the end. Lines come back in collection order, with
    // duplicates kept.
    ForEachBreakpointMarker(editor_.Get(), [&](IQdLineMarkerCollection*, long, LONG line) {
        lines.push_back(line);
        return false;
    });
    return lines;
}

void CScriptEditor::ToggleBreakpoint(LONG line) noexcept
{
    if (!editor_)
        return;
    bool removed = false;
    ForEachBreakpointMarker(editor_.Get(), [&](IQdLineMarkerCollection* markers, long index, LONG at) {
        if (at != line)
            return false;
        VARIANT which;
        V_VT(&which) = VT_I4;
        V_I4(&which) = index;
        markers->Remove(which);
        removed = true;
        return true;
    });
    if (removed)
        return;
    ComPtr<IQdLineMarkerCollection> markers;
    if (FAILED(editor_->get_LineMarkers(markers.put())) || !markers)
        return;
    const Colours colours = ComponentColours(L"Breakpoints", {OLE_COLOR(-1), 0xA7A7FF});
    CBstr empty(SysAllocString(L""));
    VARIANT picture = PictureValue(breakpointPicture_.Get());
    ComPtr<IQdLineMarker> made;
    markers->AddLineMarker(empty.Get(), line, &picture, colours.fore, colours.back, made.put());
}

void CScriptEditor::Apply() noexcept
{
    if (!editor_ || !object_ || property_.empty() || readOnly_)
        return;
    try {
        // The strings that can throw are built before the undo group opens, so running out of
        // memory on them leaves no group open.
        CBstr text(SysAllocString(EditorText().c_str()));
        const std::wstring description = L"Update " + NameOf(object_.Get());
        object_->BeginUndoGroup(description.c_str());
        VARIANT value;
        V_VT(&value) = VT_BSTR;
        // Borrowed from `text`, which frees it; clearing the VARIANT as well would free it twice.
        V_BSTR(&value) = text.Get();
        object_->SetValueByName(property_.c_str(), &value);
        WriteBreakpoints();
        object_->EndUndoGroup(TRUE);
    } catch (const std::bad_alloc&) {
    }
}

void CScriptEditor::WriteBreakpoints() noexcept
{
    if (!object_ || !editor_)
        return;
    // Only a root that knows breakpoints keeps them.
    ComPtr<IUserClass> breakpointClass;
    if (FAILED(object_->GetClassByName(L"Breakpoint", breakpointClass.put())) || !breakpointClass)
        return;
    std::vector<ComPtr<IUserObject>> held;
    std::vector<LONG> heldLines;
    ComPtr<IUserObject> child;
    for (HRESULT hr = object_->GetFirstChild(child.put()); hr == S_OK && child;) {
        LONG line = 0;
        if (child->DerivesFromName(L"Breakpoint") == S_OK) {
            child->GetValueLongByName(L"Line", &line);
            heldLines.push_back(line);
            held.push_back(child);
        }
        // The next sibling is fetched while this child is still held, and removals wait until the
        // walk is over, so the chain being followed stays intact.
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = std::move(next);
    }
    std::vector<LONG> marked = BreakpointLines();
    std::sort(heldLines.begin(), heldLines.end());
    std::vector<LONG> sortedMarks = marked;
    std::sort(sortedMarks.begin(), sortedMarks.end());
    // Unchanged breakpoints leave the object, and its undo history, alone.
    if (heldLines == sortedMarks)
        return;
    const std::wstring description = L"Update Breakpoints: " + NameOf(object_.Get());
    object_->BeginUndoGroup(description.c_str());
    for (const ComPtr<IUserObject>& breakpoint : held)
        breakpoint->RemoveSelf();
    for (LONG line : marked) {
        ComPtr<IUserObject> made;
        if (SUCCEEDED(object_->CreateChild(nullptr, breakpointClass.Get(), nullptr, made.put())) && made) {
            VARIANT number;
            V_VT(&number) = VT_I4;
            V_I4(&number) = line;
            made->SetValueByName(L"Line", &number);
        }
    }
    object_->EndUndoGroup(TRUE);
}

void CScriptEditor::AskToCommit() noexcept
{
    if (!object_ || !editor_ || readOnly_)
        return;
    try {
        const std::wstring text = EditorText();
        // With no recorded opening text there is nothing to compare, so that case is handled like
        // unchanged text. Answering No to the question below leaves the breakpoints unwritten as
        // well as the text.
        if (!hasOpeningText_ || text == openingText_) {
            WriteBreakpoints();
            return;
        }
        if (ReportMessage(window_, L"The text has been modified, would you like to commit the changes?",
                          L"Commit changes", MB_YESNO) == IDYES)
            Apply();
    } catch (const std::bad_alloc&) {
    }
}

} // namespace kinovane
