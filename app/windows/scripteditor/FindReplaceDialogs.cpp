/*
 * Runs the modal Find and Replace dialogs and carries out their searches through the code editor's
 * selection and, for a whole-file Replace All, the editor itself. Both dialogs work on a
 * ScriptSearchOptions held by reference, so it must outlive them, and what the user enters remains
 * there for the caller. Handle caches the controls when the dialog opens, lets the derived class
 * fill them from the options, and passes button commands on. Each action first reads the controls
 * back into the options and then searches with those; closing reads them back once more.
 */
#include "FindReplaceDialogs.h"

#include "dialogs/ModalDialog.h"
#include "OleValues.h"
#include "com/BestEffort.h"
#include "tree/ProgramServices.h"

#include <algorithm>
#include <iterator>

namespace kinovane {

namespace {

void ReportNotFound(HWND owner, const wchar_t* caption)
{
    ReportMessage(owner, ResourceText(IDS_TEXT_NOT_FOUND).c_str(), caption, MB_OK);
}

// The controls either dialog may have, in the order of CSearchDialog's items.
constexpr int kSearchItems[] = {
    IDC_SEARCH_FIND_TEXT,
    IDC_SEARCH_REPLACE_TEXT,
    IDC_SEARCH_UP,
    IDC_SEARCH_DOWN,
    IDC_SEARCH_MATCH_CASE,
    IDC_SEARCH_WHOLE_WORD,
    IDC_SEARCH_SELECTION,
    IDC_SEARCH_WHOLE_FILE,
    IDC_SEARCH_REPLACE,
    IDC_SEARCH_REPLACE_ALL,
    IDOK,
    IDCANCEL,
};

void SetCheck(HWND button, bool on) noexcept
{
    SendMessageW(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The starting values differ, so if both line queries fail without setting them, the selection
// does not count as lying on one line. `empty` is set in either case.
bool SelectionOnOneLine(IQdTextSelection* selection, bool& empty)
{
    LONG top = 0, bottom = -1;
    BestEffort(selection->get_TopLine(&top));
    BestEffort(selection->get_BottomLine(&bottom));
    BSTR text = nullptr;
    BestEffort(selection->get_Text(&text));
    const CBstr owned(text);
    empty = !text || !*text;
    return top == bottom;
}

} // namespace

// Up is the only direction with a flag. Direction 0 with match case gives 1 | 2 = 3 when
// `withDirection` is true, and 2 when it is false.
long SearchFlags(const ScriptSearchOptions& options, bool withDirection) noexcept
{
    return (withDirection && options.direction == 0 ? kSearchUp : 0) | (options.matchCase ? kSearchMatchCase : 0) |
           (options.wholeWord ? kSearchWholeWord : 0);
}

// A selection over several lines is passed over in favour of the word at the caret. Any failure on
// the way gives an empty string, without a message.
std::wstring SearchTextAtCaret(IQdEdit* editor, IQdTextSelection* selection)
{
    if (!editor || !selection)
        return {};
    bool empty = true;
    if (SelectionOnOneLine(selection, empty) && !empty) {
        BSTR text = nullptr;
        BestEffort(selection->get_Text(&text));
        const CBstr owned(text);
        return text ? text : L"";
    }
    LONG line = 0, column = 0, start = 0, end = 0;
    BestEffort(selection->get_CurLine(&line));
    BestEffort(selection->get_CurColumn(&column));
    // The word's first and last column, both inclusive.
    if (FAILED(editor->GetWord(line, column, &start, &end)) || end < start)
        return {};
    BSTR lineText = nullptr;
    if (FAILED(editor->GetLineText(line, &lineText)))
        return {};
    const CBstr owned(lineText);
    const std::wstring whole = lineText ? lineText : L"";
    // The start must lie inside the line, because substr throws beyond the end. An end past the
    // line is merely cut off.
    if (start < 0 || size_t(start) >= whole.size())
        return {};
    // Both columns are inclusive, hence the + 1: columns 4 to 6 are three characters.
    std::wstring word = whole.substr(size_t(start), size_t(end - start + 1));
    // A run of blanks at the caret is no text to search for.
    return word.find_first_not_of(L" \t\r\n") == std::wstring::npos ? std::wstring() : word;
}

// An empty search text or a missing selection returns false silently. A failed call and a search
// without a result both show the message.
bool FindNextText(HWND owner, IQdTextSelection* selection, const ScriptSearchOptions& options, bool withDirection)
{
    if (!selection || options.findText.empty())
        return false;
    const CBstr text(SysAllocString(options.findText.c_str()));
    VARIANT_BOOL found = VARIANT_FALSE;
    if (FAILED(selection->FindText(text.Get(), SearchFlags(options, withDirection), &found)) || !found) {
        ReportNotFound(owner, ResourceText(IDS_FIND_TEXT_CAPTION).c_str());
        return false;
    }
    return true;
}

// ---- Both ----

CSearchDialog::CSearchDialog(UINT dialogTemplate, IQdTextSelection* selection, ScriptSearchOptions& options) noexcept
    : template_(dialogTemplate), selection_(selection), options_(options)
{
}

INT_PTR CSearchDialog::Run(HWND owner)
{
    return ModalDialog::Run(this, template_, owner);
}

void CSearchDialog::FindItems() noexcept
{
    // items_ runs parallel to kSearchItems, so a control added to one needs room in the other.
    static_assert(std::size(kSearchItems) == std::tuple_size_v<decltype(items_)>);
    // GetDlgItem gives null for a control this dialog's template lacks, and the null is kept in
    // its place.
    for (size_t i = 0; i < items_.size(); ++i)
        items_[i] = GetDlgItem(window_, kSearchItems[i]);
}

// The position of the id in kSearchItems is the index into items_: IDC_SEARCH_MATCH_CASE is at 4,
// so its window is items_[4]. Valid only after FindItems; an id outside the table gives null.
HWND CSearchDialog::Item(int id) const noexcept
{
    const auto* found = std::find(std::begin(kSearchItems), std::end(kSearchItems), id);
    return found == std::end(kSearchItems) ? nullptr : items_[size_t(found - std::begin(kSearchItems))];
}

bool CSearchDialog::Checked(int id) const noexcept
{
    return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::wstring CSearchDialog::ItemText(int id) const
{
    return WindowText(Item(id));
}

void CSearchDialog::ShowCommonOptions() const noexcept
{
    SetCheck(Item(IDC_SEARCH_MATCH_CASE), options_.matchCase);
    SetCheck(Item(IDC_SEARCH_WHOLE_WORD), options_.wholeWord);
    SetWindowTextW(Item(IDC_SEARCH_FIND_TEXT), options_.findText.c_str());
}

// Overwrites the shared options, so later searches outside the dialog see these values too.
void CSearchDialog::ReadCommonOptions()
{
    options_.matchCase = Checked(IDC_SEARCH_MATCH_CASE);
    options_.wholeWord = Checked(IDC_SEARCH_WHOLE_WORD);
    options_.findText = ItemText(IDC_SEARCH_FIND_TEXT);
}

INT_PTR CSearchDialog::Handle(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        // The lookup has to come before OnInitDialog, which reaches the controls through Item and
        // would find only nulls.
        FindItems();
        OnInitDialog();
        return TRUE;
    case WM_COMMAND:
        // Escape and the close box arrive as IDCANCEL as well, so this is the way out of both
        // dialogs.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(window_, IDCANCEL);
            return TRUE;
        }
        return OnCommand(LOWORD(wParam), HIWORD(wParam));
    case WM_DESTROY:
        // The child controls still exist while the dialog handles WM_DESTROY, so their state can
        // be read here. Cancel therefore keeps what was typed and chosen.
        ReadBack();
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- Find ----

CFindTextDialog::CFindTextDialog(IQdTextSelection* selection, ScriptSearchOptions& options) noexcept
    : CSearchDialog(IDD_SCRIPT_FIND, selection, options)
{
}

void CFindTextDialog::OnInitDialog()
{
    SetCheck(Item(IDC_SEARCH_UP), options_.direction == 0);
    SetCheck(Item(IDC_SEARCH_DOWN), options_.direction != 0);
    ShowCommonOptions();
    // Selects the whole text, so that typing replaces it.
    SendMessageW(Item(IDC_SEARCH_FIND_TEXT), EM_SETSEL, 0, -1);
}

void CFindTextDialog::ReadBack()
{
    // With neither button checked, the previous direction stays.
    if (Checked(IDC_SEARCH_UP))
        options_.direction = 0;
    else if (Checked(IDC_SEARCH_DOWN))
        options_.direction = 1;
    ReadCommonOptions();
}

bool CFindTextDialog::OnCommand(WORD id, WORD)
{
    if (id != IDOK)
        return false;
    ReadBack();
    // The dialog stays open after a search, found or not, so the user can press the button again.
    // The result is not needed, as FindNextText shows its own message.
    FindNextText(window_, selection_.Get(), options_, true);
    return true;
}

// ---- Replace ----

CReplaceTextDialog::CReplaceTextDialog(IQdEdit* editor, IQdTextSelection* selection,
                                       ScriptSearchOptions& options) noexcept
    : CSearchDialog(IDD_SCRIPT_REPLACE, selection, options), editor_(editor)
{
}

// The single steps are Replace and Find Next, which is IDOK.
void CReplaceTextDialog::EnableSingleSteps(bool enable) noexcept
{
    EnableWindow(Item(IDC_SEARCH_REPLACE), enable);
    EnableWindow(Item(IDOK), enable);
}

void CReplaceTextDialog::OnInitDialog()
{
    bool empty = true;
    if (selection_ && SelectionOnOneLine(selection_.Get(), empty) && empty) {
        // Nothing selected: only the whole file can be searched.
        EnableWindow(Item(IDC_SEARCH_SELECTION), FALSE);
        // Must be set before the radio buttons are checked below, or the disabled "Selection"
        // could appear chosen.
        options_.scope = 1;
    }
    SetCheck(Item(IDC_SEARCH_SELECTION), options_.scope == 0);
    SetCheck(Item(IDC_SEARCH_WHOLE_FILE), options_.scope != 0);
    ShowCommonOptions();
    SetWindowTextW(Item(IDC_SEARCH_REPLACE_TEXT), options_.replaceText.c_str());
    // BN_CLICKED handles later changes of scope; this call sets the state the dialog opens with.
    EnableSingleSteps(options_.scope == 1);
}

void CReplaceTextDialog::ReadBack()
{
    if (Checked(IDC_SEARCH_SELECTION))
        options_.scope = 0;
    else if (Checked(IDC_SEARCH_WHOLE_FILE))
        options_.scope = 1;
    ReadCommonOptions();
    options_.replaceText = ItemText(IDC_SEARCH_REPLACE_TEXT);
}

void CReplaceTextDialog::Replace()
{
    // Nothing is replaced unless the find succeeds. FindNextText has then already shown any
    // message, so the user does not get a second one.
    if (!FindNextText(window_, selection_.Get(), options_, false))
        return;
    const CBstr find(SysAllocString(options_.findText.c_str()));
    const CBstr with(SysAllocString(options_.replaceText.c_str()));
    VARIANT_BOOL replaced = VARIANT_FALSE;
    if (FAILED(selection_->ReplaceText(find.Get(), with.Get(), SearchFlags(options_, false), &replaced)) || !replaced)
        ReportNotFound(window_, ResourceText(IDS_FIND_TEXT_CAPTION).c_str());
}

void CReplaceTextDialog::ReplaceAll()
{
    const CBstr find(SysAllocString(options_.findText.c_str()));
    const CBstr with(SysAllocString(options_.replaceText.c_str()));
    VARIANT_BOOL replaced = VARIANT_FALSE;
    // The failure value stays when the object needed for the chosen scope is missing, and that
    // ends in the same message as a search without a result.
    HRESULT hr = E_FAIL;
    if (options_.findText.empty())
        hr = S_FALSE;
    else if (options_.scope == 1 && editor_)
        hr = editor_->ReplaceText(find.Get(), with.Get(), SearchFlags(options_, false), &replaced);
    else if (options_.scope == 0 && selection_)
        hr = selection_->ReplaceText(find.Get(), with.Get(), SearchFlags(options_, false), &replaced);
    if (FAILED(hr) || !replaced)
        ReportNotFound(window_, L"Replace Text");
}

bool CReplaceTextDialog::OnCommand(WORD id, WORD code)
{
    switch (id) {
    case IDC_SEARCH_SELECTION:
    case IDC_SEARCH_WHOLE_FILE:
        // The buttons follow the click at once; the scope option itself changes only at the next
        // ReadBack.
        if (code == BN_CLICKED)
            EnableSingleSteps(id == IDC_SEARCH_WHOLE_FILE);
        return true;
    case IDOK:
        // The controls are read before the scope is tested, so the test sees the current choice
        // and not the one from the last action.
        ReadBack();
        if (options_.scope == 1)
            FindNextText(window_, selection_.Get(), options_, false);
        return true;
    case IDC_SEARCH_REPLACE:
        ReadBack();
        if (options_.scope == 1)
            Replace();
        return true;
    case IDC_SEARCH_REPLACE_ALL:
        ReadBack();
        ReplaceAll();
        return true;
    default:
        return false;
    }
}

} // namespace kinovane
