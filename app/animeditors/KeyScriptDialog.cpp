/*
 * Runs a modal dialog in which three scripts, one per tab, are edited in a single text control and
 * handed to a callback. The control holds the visible page, while ScriptState holds the texts of
 * the others, so the control has to be copied back before a page switch or a run. The font and the
 * world-space choice are read from the registry when the dialog opens and written when it is
 * destroyed; the scripts themselves are not stored there.
 */
#include "KeyScriptDialog.h"

#include "DialogProcedure.h"
#include "KeyframeEditorResources.h"
#include "RegistryKey.h"
#include "TextConversion.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>

namespace kinovane::animeditors {

namespace {

constexpr size_t kFontInfoSize = 60; // a LOGFONTA

// kPages, kHeads and ScriptState::texts share one index, so their order must match.
const wchar_t* const kPages[] = {L"Rotate", L"Translate", L"Scale"};
const wchar_t* const kHeads[] = {
    L"function modify_rotation_key ( [in] IKeyframeList keylist, [in] long frame, [in,out] matrix mtx )",
    L"function modify_translation_key ( [in] IKeyframeList keylist, [in] long frame, [in,out] float x, [in,out] "
    L"float y, [in,out] float z )",
    L"function modify_scaling_key ( [in] IKeyframeList keylist, [in] long frame, [in,out] float x, [in,out] float "
    L"y, [in,out] float z )",
};

// Lives on the stack of RunKeyScriptDialog for the whole modal loop. `chooser` and `run` are
// borrowed from the caller, while `fontHandle` is owned and is deleted only after the dialog has
// gone.
struct ScriptState {
    std::string settingsKey;
    const TextFileChooser* chooser;
    const KeyScriptRun* run;
    // -1 until the first page is shown, so that ShowPage has nothing to save.
    int page = -1;
    std::string texts[3];
    LOGFONTA font{};
    HFONT fontHandle = nullptr;

    ~ScriptState()
    {
        if (fontHandle)
            DeleteObject(fontHandle);
    }
};

std::string EditText(HWND dialog)
{
    HWND edit = GetDlgItem(dialog, IDC_SCRIPT_TEXT);
    // One extra character leaves room for the terminator. The reported length can exceed the real
    // one, so the string is then cut to the count actually copied.
    std::wstring text(size_t(std::max(0, GetWindowTextLengthW(edit))) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(edit, text.data(), int(text.size()))));
    return WideToAnsi(text);
}

// The old page's text must be saved before `page` changes, or it would be stored under the new
// tab.
void ShowPage(HWND dialog, ScriptState& state, int page)
{
    if (state.page >= 0)
        state.texts[state.page] = EditText(dialog);
    state.page = page;
    SetDlgItemTextW(dialog, IDC_SCRIPT_HEAD, kHeads[page]);
    SetDlgItemTextW(dialog, IDC_SCRIPT_TEXT, AnsiToWide(state.texts[page]).c_str());
}

void ApplyFont(HWND dialog, ScriptState& state) noexcept
{
    if (HFONT font = CreateFontIndirectA(&state.font)) {
        // The control doesn't own its font, so the previous one is deleted only after the control
        // has switched to the new one. If creation fails, the old font stays in use.
        SendDlgItemMessageW(dialog, IDC_SCRIPT_TEXT, WM_SETFONT, WPARAM(font), TRUE);
        if (state.fontHandle)
            DeleteObject(state.fontHandle);
        state.fontHandle = font;
    }
}

void Init(HWND dialog, ScriptState& state)
{
    HWND tabs = GetDlgItem(dialog, IDC_SCRIPT_TABS);
    for (int i = 0; i < 3; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        // The structure's text pointer is not const, though inserting a tab only reads from it.
        item.pszText = const_cast<wchar_t*>(kPages[i]);
        SendMessageW(tabs, TCM_INSERTITEMW, i, LPARAM(&item));
    }
    // These defaults apply in full when the settings key cannot be opened. A stored record is
    // copied over them from the front.
    std::strcpy(state.font.lfFaceName, "Courier New");
    state.font.lfWeight = FW_NORMAL;
    state.font.lfCharSet = DEFAULT_CHARSET;
    state.font.lfQuality = ANTIALIASED_QUALITY;
    state.font.lfPitchAndFamily = VARIABLE_PITCH;
    DWORD world = 1;
    CRegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, state.settingsKey.c_str(), KEY_READ)) {
        world = ReadDword(key.Handle(), "WorldSpace").value_or(1);
        BYTE info[kFontInfoSize] = {};
        // A shorter record keeps the defaults of the fields it lacks.
        if (const auto size = ReadBinary(key.Handle(), "FontInfo", info, sizeof info))
            std::memcpy(&state.font, info, *size);
        // The stored bytes might fill the whole face name, so a terminator is forced before the
        // font is created.
        state.font.lfFaceName[LF_FACESIZE - 1] = '\0';
    }
    ApplyFont(dialog, state);
    CheckDlgButton(dialog, IDC_SCRIPT_WORLD, world ? BST_CHECKED : BST_UNCHECKED);
    ShowPage(dialog, state, 0);
}

// Called from WM_DESTROY, when the child controls still exist and the check box can be read. It
// therefore runs after Cancel as well as after OK.
void Store(HWND dialog, const ScriptState& state) noexcept
{
    CRegistryKey key;
    if (!key.Create(HKEY_CURRENT_USER, state.settingsKey.c_str()))
        return;
    WriteDword(key.Handle(), "WorldSpace", IsDlgButtonChecked(dialog, IDC_SCRIPT_WORLD) == BST_CHECKED ? 1 : 0);
    WriteBinary(key.Handle(), "FontInfo", &state.font, kFontInfoSize);
}

void RunScripts(HWND dialog, ScriptState& state)
{
    // The visible page may have been edited since it was shown, and `texts` doesn't have those
    // edits yet.
    state.texts[state.page] = EditText(dialog);
    // Keeps the user from starting a second run or closing the dialog if the callback processes
    // messages.
    EnableWindow(dialog, FALSE);
    if (*state.run)
        (*state.run)(state.texts, IsDlgButtonChecked(dialog, IDC_SCRIPT_WORLD) == BST_CHECKED);
    EnableWindow(dialog, TRUE);
}

void ChooseFontFor(HWND dialog, ScriptState& state) noexcept
{
    CHOOSEFONTA choose{};
    // The font dialog edits a copy, so cancelling leaves the current font untouched.
    LOGFONTA font = state.font;
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = dialog;
    choose.lpLogFont = &font;
    choose.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_NOSCRIPTSEL;
    if (!ChooseFontA(&choose))
        return;
    state.font = font;
    ApplyFont(dialog, state);
}

INT_PTR HandleScript(HWND dialog, ScriptState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        Init(dialog, state);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_SCRIPT_TABS && header->code == TCN_SELCHANGE) {
            // The notification comes after the selection has moved, so this is the new tab while
            // `state.page` is still the old one. The range check also covers -1, meaning no
            // selection.
            const int page = int(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0));
            if (page >= 0 && page < 3)
                ShowPage(dialog, state, page);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            RunScripts(dialog, state);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDC_SCRIPT_RUN:
            RunScripts(dialog, state);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDM_SCRIPT_NEW:
            // New and Open change only the control; `texts` picks the change up at the next page
            // switch or run.
            SetDlgItemTextW(dialog, IDC_SCRIPT_TEXT, L"");
            return TRUE;
        case IDM_SCRIPT_OPEN: {
            std::wstring path, text;
            // A cancelled chooser or a failed read leaves the current text as it is.
            if (*state.chooser && (*state.chooser)(dialog, false, L"lua", L"Open", path) && ReadTextFile(path, text))
                SetDlgItemTextW(dialog, IDC_SCRIPT_TEXT, text.c_str());
            return TRUE;
        }
        case IDM_SCRIPT_SAVE: {
            std::wstring path;
            if (*state.chooser && (*state.chooser)(dialog, true, L"lua", L"Save", path))
                WriteTextFile(path, EditText(dialog));
            return TRUE;
        }
        case IDM_SCRIPT_FONT:
            ChooseFontFor(dialog, state);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        // FALSE is returned after storing, so default processing of the message still takes place.
        Store(dialog, state);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

INT_PTR RunKeyScriptDialog(HWND owner, const std::string& settingsKey, const TextFileChooser& chooser,
                           const KeyScriptRun& run) noexcept
{
    try {
        ScriptState state{settingsKey, &chooser, &run};
        // The call returns only when the dialog has closed, which is what makes passing the
        // address of a local state valid.
        return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_KEY_SCRIPTS), owner,
                               DialogProcedure<ScriptState, HandleScript>, reinterpret_cast<LPARAM>(&state));
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported to the caller as a cancelled dialog.
        return IDCANCEL;
    }
}

} // namespace kinovane::animeditors
