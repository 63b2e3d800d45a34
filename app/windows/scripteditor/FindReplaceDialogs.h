// The script editor's "Find" and "Replace" dialogs over the code editor, and
// the search options the editor keeps between them and its Find Next (F3).
// Every "Text not found" goes through the program's message reporter, owned
// by the dialog (or the editor for F3), with an OK button only.
#pragma once

#include "FindReplaceResources.h"
#include "LustranoUI_h.h"
#include "com/ComPtr.h"

#include <windows.h>

#include <array>
#include <string>

namespace kinovane {

// The code editor's search flags.
inline constexpr long kSearchUp = 1;
inline constexpr long kSearchMatchCase = 2;
inline constexpr long kSearchWholeWord = 4;

struct ScriptSearchOptions {
    std::wstring findText;
    std::wstring replaceText;
    bool matchCase = false;
    bool wholeWord = false;
    int direction = 1; // 0 up, 1 down
    int scope = 1;     // 0 the selection, 1 the whole file
};

// The flags of a search with these options; `withDirection` false searches down.
long SearchFlags(const ScriptSearchOptions& options, bool withDirection) noexcept;

// The text a search starts from: the selection when it is not empty and
// lies on one line, otherwise the word at the caret.
std::wstring SearchTextAtCaret(IQdEdit* editor, IQdTextSelection* selection);

// Finds the next occurrence from the selection with the options; false
// (and "Text not found", caption "Find Text") when there is none.
bool FindNextText(HWND owner, IQdTextSelection* selection, const ScriptSearchOptions& options, bool withDirection);

// What both dialogs share: the options they read back as they are used and
// when they close, the selection they search from, Cancel.
class CSearchDialog {
public:
    CSearchDialog(const CSearchDialog&) = delete;
    CSearchDialog& operator=(const CSearchDialog&) = delete;
    // Runs modally over `owner`: IDCANCEL; -1 when it could not open.
    INT_PTR Run(HWND owner);

protected:
    CSearchDialog(UINT dialogTemplate, IQdTextSelection* selection, ScriptSearchOptions& options) noexcept;
    virtual ~CSearchDialog() = default;
    virtual void OnInitDialog() = 0;
    virtual void ReadBack() = 0;
    // An action button; false for a command the dialog does not handle.
    virtual bool OnCommand(WORD id, WORD code) = 0;

    // A control of the dialog, looked up once when it opens: under Wine
    // each GetDlgItem asks the window server, which cost Replace All more
    // than the code editor's work on a short text.
    HWND Item(int id) const noexcept;
    bool Checked(int id) const noexcept;
    std::wstring ItemText(int id) const;
    void ShowCommonOptions() const noexcept;
    void ReadCommonOptions();

    UINT template_;
    ComPtr<IQdTextSelection> selection_;
    ScriptSearchOptions& options_;
    HWND window_ = nullptr;

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void FindItems() noexcept;

    std::array<HWND, 12> items_{};
};

// "Find": Find Next searches with the dialog's direction.
class CFindTextDialog final : public CSearchDialog {
public:
    CFindTextDialog(IQdTextSelection* selection, ScriptSearchOptions& options) noexcept;

private:
    void OnInitDialog() override;
    void ReadBack() override;
    bool OnCommand(WORD id, WORD code) override;
};

// "Replace": downwards only; with the scope "Selection" only Replace All.
class CReplaceTextDialog final : public CSearchDialog {
public:
    CReplaceTextDialog(IQdEdit* editor, IQdTextSelection* selection, ScriptSearchOptions& options) noexcept;

private:
    void OnInitDialog() override;
    void ReadBack() override;
    bool OnCommand(WORD id, WORD code) override;
    void EnableSingleSteps(bool enable) noexcept;
    void Replace();
    void ReplaceAll();

    ComPtr<IQdEdit> editor_;
};

} // namespace kinovane
