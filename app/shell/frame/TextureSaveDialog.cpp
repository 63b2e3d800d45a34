/*
 * Asks for a texture's file, format and colour depth with the common save dialog and an added
 * template. The request reaches the hook through lCustData; the hook sets the depth buttons when
 * the dialog opens and reads them back when it is destroyed. BrowseTextureSave then stores the
 * path and filter, but only on success. An installed browser function replaces all of this.
 */
#include "TextureSaveDialog.h"

#include "FileDialogs.h"
#include "Replaceable.h"
#include "WindowRouting.h"

#include <commdlg.h>

namespace kinovane::shell {

namespace {

constexpr UINT kTemplate = 341;
// The position in this table is the depth value: depth 2 is button 353.
constexpr int kDepthButtons[] = {351, 352, 353, 354};

CReplaceable<TextureSaveBrowser>& Installed()
{
    static CReplaceable<TextureSaveBrowser> installed;
    return installed;
}

UINT_PTR CALLBACK SaveTextureHook(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* request =
            DialogObject<TextureSaveRequest>(dialog, message, reinterpret_cast<OPENFILENAMEA*>(lParam)->lCustData);
        // A depth outside 1 to 3 falls back to the first button, so 7 selects 351.
        const LONG depth = request->depth >= 1 && request->depth <= 3 ? request->depth : 0;
        CheckRadioButton(dialog, kDepthButtons[0], kDepthButtons[3], kDepthButtons[depth]);
        SetDlgItemTextA(dialog, 355, request->name.c_str());
    } else if (message == WM_DESTROY) {
        auto* request = DialogObject<TextureSaveRequest>(dialog, message, 0);
        // WM_DESTROY reaches the dialog before its child windows are destroyed, so the buttons can
        // still be read. This also happens on cancel, so depth may change although FALSE is
        // returned.
        if (request) {
            request->depth = 0;
            for (LONG depth = 1; depth <= 3; ++depth)
                if (IsDlgButtonChecked(dialog, kDepthButtons[depth]) == BST_CHECKED)
                    request->depth = depth;
        }
    }
    return 0;
}

} // namespace

BOOL BrowseTextureSave(TextureSaveRequest& request) noexcept
{
    const TextureSaveBrowser browser = Installed().Current();
    try {
        if (browser)
            return browser(request);
    } catch (...) {
        // An exception from the installed function counts as no file chosen, since none may leave
        // this noexcept function.
        return FALSE;
    }
    // An empty buffer makes the dialog open without a proposed file name.
    char path[MAX_PATH] = {};
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = request.owner;
    dialog.hInstance = GetModuleHandleW(nullptr);
    dialog.lpstrFilter = request.filters.c_str();
    dialog.nFilterIndex = DWORD(request.filterIndex);
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrTitle = "Save Texture";
    dialog.lpstrDefExt = "bmp";
    // A new file is what a save makes: the file need not exist yet.
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    dialog.lpTemplateName = MAKEINTRESOURCEA(kTemplate);
    dialog.lpfnHook = SaveTextureHook;
    dialog.lCustData = reinterpret_cast<LPARAM>(&request);
    if (!RunFileDialog(dialog, true))
        return FALSE;
    request.path = path;
    request.filterIndex = LONG(dialog.nFilterIndex);
    return TRUE;
}

TextureSaveBrowser SetTextureSaveBrowser(TextureSaveBrowser browser)
{
    return Installed().Replace(std::move(browser));
}

} // namespace kinovane::shell
