// A flat tool bar of command buttons made from a table: the editor panes and
// the property browser's data-type page build theirs with it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace kinovane::uikit {

// One button: its command, and whether it is a separator instead.
struct CommandButton {
    std::uint32_t command;
    std::uint8_t separator;
};

// Creates a child "ToolbarWindow32" of `parent` (child, visible, tool tips,
// flat, plus `extraStyle`) into `toolBar`, with 16 x 15 images from the
// bitmap resource, one per button that is not a separator, and the buttons
// in table order, enabled, 18 x 17 pixels. `toolBar` stays null when the
// window or the button list cannot be made.
void CreateCommandToolBar(HWND& toolBar, HWND parent, HINSTANCE instance, const CommandButton* buttons,
                          std::size_t count, UINT bitmapId, DWORD extraStyle) noexcept;

// The tips of a window's tool bar: {command, string ID} records ended by a
// record with command 0. A command of such a bar is run only when the table
// has it.
struct ToolTipRecord {
    std::uint32_t command;
    std::uint32_t text;
};
// The command's record; null when the table has none.
const ToolTipRecord* FindToolTip(const ToolTipRecord* table, UINT command) noexcept;
// Answers a tip's request for text (TTN_GETDISPINFOW) with the record's
// string of the program's module, kept by the tip; false when the header is
// no such request or the command has no record.
bool AnswerToolTip(const ToolTipRecord* table, NMHDR* header) noexcept;

} // namespace kinovane::uikit
