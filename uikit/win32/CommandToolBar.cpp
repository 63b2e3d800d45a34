/*
 * Turns a command table into a common-controls tool bar and answers its tips' requests for text.
 * CreateCommandToolBar converts the whole table to TBBUTTON records before it makes the window, so
 * running out of memory there leaves no window behind. AnswerToolTip takes the command out of a
 * tip's notification and has FindToolTip map it to a string ID.
 */
#include "CommandToolBar.h"

#include <commctrl.h>

#include <new>
#include <vector>

namespace kinovane::uikit {

void CreateCommandToolBar(HWND& toolBar, HWND parent, HINSTANCE instance, const CommandButton* buttons,
                          std::size_t count, UINT bitmapId, DWORD extraStyle) noexcept
{
    toolBar = nullptr;
    std::vector<TBBUTTON> made;
    try {
        // New records are zero-filled, so the fields the loop leaves unset, such as iString, are
        // 0.
        made.resize(count);
    } catch (const std::bad_alloc&) {
        return;
    }
    int images = 0;
    for (std::size_t i = 0; i < count; ++i) {
        TBBUTTON& button = made[i];
        button.idCommand = int(buttons[i].command);
        button.fsState = TBSTATE_ENABLED;
        if (buttons[i].separator) {
            button.iBitmap = -1;
            button.fsStyle = BTNS_SEP;
        } else {
            // Only real buttons use up an image: separator, 101, 102, separator, 103 get images 0,
            // 1 and 2, and TB_ADDBITMAP is told 3.
            button.iBitmap = images++;
            button.fsStyle = BTNS_BUTTON;
        }
    }
    toolBar =
        CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT | extraStyle,
                        0, 0, 0, 0, parent, nullptr, instance, nullptr);
    if (!toolBar)
        return;
    // The record's size on this platform: 32-bit and 64-bit builds differ.
    SendMessageW(toolBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // The control accepts an image size only before the first bitmap is added.
    SendMessageW(toolBar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 15));
    TBADDBITMAP bitmap{instance, bitmapId};
    SendMessageW(toolBar, TB_ADDBITMAP, WPARAM(images), reinterpret_cast<LPARAM>(&bitmap));
    SendMessageW(toolBar, TB_ADDBUTTONSW, WPARAM(made.size()), reinterpret_cast<LPARAM>(made.data()));
    SendMessageW(toolBar, TB_SETBUTTONSIZE, 0, MAKELPARAM(18, 17));
}

const ToolTipRecord* FindToolTip(const ToolTipRecord* table, UINT command) noexcept
{
    // Command 0 ends the scan, so it can never be found itself.
    for (; table && table->command; ++table)
        if (table->command == command)
            return table;
    return nullptr;
}

bool AnswerToolTip(const ToolTipRecord* table, NMHDR* header) noexcept
{
    if (!header || header->code != TTN_GETDISPINFOW)
        return false;
    const ToolTipRecord* tip = FindToolTip(table, UINT(header->idFrom));
    if (!tip)
        return false;
    // The cast holds only for the code checked above, whose structure starts with the NMHDR.
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    info->hinst = GetModuleHandleW(nullptr);
    info->lpszText = MAKEINTRESOURCEW(tip->text);
    info->uFlags |= TTF_DI_SETITEM;
    return true;
}

} // namespace kinovane::uikit
