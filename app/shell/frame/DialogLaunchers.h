// The launchers of the program's own dialogs and tool windows. A modal
// dialog lives for one command and answers the button that closed it. The
// four toggled tool windows (Keyframe Editor, Assign Vertices, Keyframe
// Sliders, Transform Options) are objects the frame keeps in a slot each:
// their launcher makes the object and its window, which posts the slot's
// closing message, naming itself in wParam, once it is destroyed.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <span>

namespace kinovane::shell {

enum class ModelessWindow;

// What a toggled window is made with.
struct ModelessLaunch {
    IEditCharacter* host = nullptr;
    ICharacterView* view = nullptr; // null for the windows that take none
    HWND owner = nullptr;
    UINT closedMessage = 0;
};

// The window made (hidden) and the object the frame keeps; both null when it
// could not be made.
struct LaunchedWindow {
    ComPtr<IUnknown> object;
    HWND window = nullptr;
};

// One toggled window: its slot, its template, whether it is handed the 3D
// view, and its maker.
struct ModelessLauncher {
    ModelessWindow slot;
    UINT dialog;
    const char* name; // as the menus name it
    bool takesView;
    LaunchedWindow (*launch)(const ModelessLaunch& launch) noexcept;
};

// The table of the toggled windows, and its row for a slot (null for a slot
// no launcher fills, such as the texture picture).
std::span<const ModelessLauncher> ModelessLaunchers() noexcept;
const ModelessLauncher* ModelessLauncherOf(ModelessWindow slot) noexcept;

// "Set Background Images" (288) over `owner` for the 3D view, starting on
// `viewDirection` (the focused pane's; one outside 0 to 5 starts on 0).
INT_PTR LaunchBackgroundImages(HWND owner, IEditCharacter* host, ICharacterView* view, SHORT viewDirection) noexcept;

// "Edit Vertex" (236) over `owner` for the selected vertices of `mesh`:
// IDOK once they are moved. Not opened (IDCANCEL) when no vertex is selected.
INT_PTR LaunchEditVertex(HWND owner, IEditCharacter* host, IMesh* mesh) noexcept;

} // namespace kinovane::shell
