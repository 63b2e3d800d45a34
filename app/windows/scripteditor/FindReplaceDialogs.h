// The script editor's "Find" and "Replace" dialogs over the code editor, and
// the search options the editor keeps between them and its Find Next (F3).
// Every "Text not found" goes through the program's message reporter, owned
// by the dialog (or the editor for F3), with an OK button only.
#pragma once

#include "FindReplaceResources.h"
#include "LustranoUI_h.h"
#include "com/ComPtr.h"

#include <windows.h>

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

class CFindTextDialog {
public:
    // The options are read back into `options` as the dialog is used and when it closes.
    CFindTextDialog(IQdTextSelection* selection, ScriptSearchOptions& options) noexcept;
    // Runs modally over `owner`: IDCANCEL; -1 when it could not open.
    INT_PTR Run(HWND owner);

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void ReadBack();

    ComPtr<IQdTextSelection> selection_;
    ScriptSearchOptions& options_;
    HWND window_ = nullptr;
};

class CReplaceTextDialog {
public:
    CReplaceTextDialog(IQdEdit* editor, IQdTextSelection* selection, ScriptSearchOptions& options) noexcept;
    INT_PTR Run(HWND owner);

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void ReadBack();
    void EnableSingleSteps(bool enable) noexcept;
    void Replace();
    void ReplaceAll();

    ComPtr<IQdEdit> editor_;
    ComPtr<IQdTextSelection> selection_;
    ScriptSearchOptions& options_;
    HWND window_ = nullptr;
};

} // namespace kinovane
