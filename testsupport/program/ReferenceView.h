// The 3D view drawn inside the test process the way the running program
// draws it: the character read from the file the program opened, with the
// textures beside it, the same renderer, view size and layout, the cameras
// framed as an open frames them, the program's default preferences and the
// character's own draw hook. What the program shows on the screen must agree
// with this picture.
#pragma once

#include "WindowCapture.h"

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kinovane::testing {

struct ReferenceScene {
    const char* renderer = nullptr; // the renderer library, as "screen.txt" names it
    SIZE view{};                    // the client size of the program's 3D view
    std::string file;               // the ".ugh" file the program opened
    std::wstring animation;         // the animation chosen in its tree
    long frame = 0;                 // the frame the play bar shows
    short layout = 0;               // the layout chosen after the open (the open frames a single pane)
};

struct ReferencePicture {
    bool drawn = false;
    // The view's client area as the renderer drew it.
    std::unique_ptr<CMemoryBitmap> view;
    // The panes, in the view's client coordinates.
    std::array<RECT, 4> panes{};
    // The posed joints of the skeleton in each pane, in the view's client
    // coordinates (the ones behind the camera left out).
    std::array<std::vector<POINT>, 4> joints;
};

ReferencePicture DrawReferenceView(const ReferenceScene& scene);

} // namespace kinovane::testing
