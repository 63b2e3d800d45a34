// QdTextSelection: the caret and selection of one editor. Every caret move,
// typed character, deletion, clipboard transfer, indentation and search goes
// through it; it decides what a change replaces and how typing is grouped
// into undo steps.
#pragma once

#include "EditItem.h"
#include "LineStore.h"
#include "com/DataAdviseSinks.h"

#include <string>

namespace kinovane {

class CEditor;

// Belongs to one editor (held without a reference; the editor clears it).
// Editing calls on a read-only editor, and clipboard calls when the clipboard
// cannot be opened, answer S_OK and change nothing.
class CTextSelection : public CEditItem<IQdTextSelection, &CLSID_QdTextSelection, IDataObject> {
public:
    // ---- IQdTextSelection
    STDMETHODIMP get_Text(BSTR* out) noexcept override;
    STDMETHODIMP put_Text(BSTR text) noexcept override;
    STDMETHODIMP get_TopLine(LONG* out) noexcept override;
    STDMETHODIMP get_BottomLine(LONG* out) noexcept override;
    STDMETHODIMP get_CurLine(LONG* out) noexcept override;
    STDMETHODIMP get_CurColumn(LONG* out) noexcept override;
    // Moves or extends to a position clamped to the text (kept as given in
    // block mode); ends the typing group. E_UNEXPECTED without an editor.
    STDMETHODIMP MoveTo(LONG column, LONG line, enumSelType type, LONG scroll) noexcept override;
    STDMETHODIMP CharLeft(enumSelType type) noexcept override;
    STDMETHODIMP CharRight(enumSelType type) noexcept override;
    STDMETHODIMP WordLeft(enumSelType type) noexcept override;
    STDMETHODIMP WordRight(enumSelType type) noexcept override;
    STDMETHODIMP LineUp(enumSelType type) noexcept override;
    STDMETHODIMP LineDown(enumSelType type) noexcept override;
    STDMETHODIMP NewLine() noexcept override;
    STDMETHODIMP Cancel() noexcept override;
    STDMETHODIMP Delete() noexcept override;
    STDMETHODIMP BackSpace() noexcept override;
    STDMETHODIMP StartOfLine(enumSelType type) noexcept override;
    STDMETHODIMP EndOfLine(enumSelType type) noexcept override;
    STDMETHODIMP StartOfDocument(enumSelType type) noexcept override;
    STDMETHODIMP EndOfDocument(enumSelType type) noexcept override;
    STDMETHODIMP PageUp(enumSelType type) noexcept override;
    STDMETHODIMP PageDown(enumSelType type) noexcept override;
    STDMETHODIMP ChangeCase(enumCase kind) noexcept override;
    // Copy then delete; a block selection is also copied in the block format.
    STDMETHODIMP Cut() noexcept override;
    STDMETHODIMP Copy() noexcept override;
    // Prefers the block format (inserted as a block) over CF_TEXT.
    STDMETHODIMP Paste() noexcept override;
    STDMETHODIMP SelectLine() noexcept override;
    STDMETHODIMP SelectAll() noexcept override;
    STDMETHODIMP Indent() noexcept override;
    STDMETHODIMP Unindent() noexcept override;
    STDMETHODIMP Tabify() noexcept override;
    STDMETHODIMP Untabify() noexcept override;
    // Replaces the selection (one undo step; single characters typed in a row
    // share one); put_Text is SetText(text, false, true).
    STDMETHODIMP SetText(BSTR text, VARIANT_BOOL select, VARIANT_BOOL refresh) noexcept override;
    // Does nothing and answers S_OK.
    STDMETHODIMP Print(LONG) noexcept override { return S_OK; }
    // Searches from the selection's end (its start when backward, flag 1),
    // wrapping once, and selects the match; `success` says whether one was
    // found. Always S_OK.
    STDMETHODIMP FindText(BSTR text, LONG flags, VARIANT_BOOL* success) noexcept override;
    // Replaces every occurrence inside the selection in one undo step.
    STDMETHODIMP ReplaceText(BSTR text, BSTR replacement, LONG flags, VARIANT_BOOL* success) noexcept override;
    // Does nothing and answers S_OK.
    STDMETHODIMP InsertDestructive(BSTR) noexcept override { return S_OK; }
    STDMETHODIMP InsertSpecial(BSTR text) noexcept override;
    STDMETHODIMP GetExtents(LONG* start, LONG* end) noexcept override;
    STDMETHODIMP get_TextLength(LONG* out) noexcept override;

    // ---- IDataObject: the selected text for drag and drop
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) noexcept override;
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) noexcept override;
    STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* cookie) noexcept override;
    STDMETHODIMP DUnadvise(DWORD cookie) noexcept override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** advises) noexcept override;

    // ---- What the editor uses.
    void SetEditor(CEditor* editor) noexcept { editor_ = editor; }
    editor::TextPos Anchor() const noexcept { return anchor_; }
    editor::TextPos Caret() const noexcept { return caret_; }
    bool Block() const noexcept { return block_; }
    void SetBlock(bool block) noexcept { block_ = block; }
    void OrderedRange(editor::TextPos* start, editor::TextPos* end) const noexcept;
    bool Empty() const noexcept { return anchor_ == caret_; }
    // The selected text in the ANSI code page.
    std::string SelectedText() const;
    // Forgets the kind of the last change, so the next typing starts a group.
    void ResetTypingMode() noexcept
    {
        editKind_ = 0;
        lastClass_ = 0;
    }
    // Switches to typing, ending the group when the kind of change differs.
    void EnterTypingMode() noexcept { SwitchKind(1, true); }
    void SetRectangularInsert(short value) noexcept { rectangularInsert_ = value; }
    // Positions kept as they are, for an editor resetting its text.
    void Collapse(editor::TextPos pos) noexcept
    {
        anchor_ = caret_ = pos;
        block_ = false;
    }

    static UINT AltTextFormat() noexcept;

private:
    void SwitchKind(int kind, bool endGroup) noexcept;
    // Continues or restarts the typing group by a single character's class.
    void GroupSingleCharacter(unsigned char c) noexcept;
    HRESULT Move(editor::TextPos pos, enumSelType type, LONG scroll) noexcept
    {
        return MoveTo(pos.column, pos.line, type, scroll);
    }
    void DeleteRange(editor::TextPos start, editor::TextPos end, bool single) noexcept;
    void ReselectLines(editor::TextPos start, editor::TextPos end, bool caretAbove) noexcept;
    bool WholeLineSelected() const noexcept;
    void IndentLines(bool indent) noexcept;
    bool ReadOnly() const noexcept;

    CEditor* editor_ = nullptr;
    editor::TextPos anchor_;
    editor::TextPos caret_;
    bool block_ = false;
    short rectangularInsert_ = 0;
    int editKind_ = 0;
    int lastClass_ = 0;
    int desiredColumn_ = 0;
    CDataAdviseSinks adviseSinks_;
};

} // namespace kinovane
