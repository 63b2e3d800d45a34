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

} // namespace kinovane::uikit
