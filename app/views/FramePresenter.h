// How a drawn frame reaches the display.
//
// The view lives in a child window. Under Wine's X11 driver (client-side
// graphics, the default) a top-level window's GDI output is kept in a window
// surface that the driver copies to the X window, and the OpenGL drawable of
// a child window (Direct3D 9 is drawn through OpenGL there) is an off-screen
// X window redirected by the Composite extension. Presenting copies that
// drawable into the top-level X window, where the next flush of the window
// surface paints over it, and a GDI copy reads the window surface, which never
// held the frame. So neither the display nor a copy of the screen shows it;
// only the API's own read-back does. Where that is the case the presenter
// reads the back buffer after each frame and paints it into the window
// through GDI, which both the display and screen copies show.
#pragma once

#include "ScreenDevice.h"
#include "ScreenObject.h"
#include "com/ComPtr.h"

#include <vector>

namespace kinovane {

// False where a 3D API's frames in a child window reach neither the display
// nor GDI: under Wine.
bool PlatformShowsChildWindowFrames() noexcept;

class CFramePresenter {
public:
    // Frames of `window` are read back when it is a child window on a
    // platform that does not show them; `force` chooses for tests.
    void Choose(HWND window) noexcept;
    void ForceReadBack(bool readBack) noexcept { readBack_ = readBack; }
    bool ReadsBack() const noexcept { return readBack_; }

    // Shows the frame just ended: the screen object's Present, or, with a
    // device and read-back chosen, its pixels painted into the window.
    // Answers what Present answers (1 shown), or 1 once painted.
    int Show(IScreenObject* screen, IScreenDevice* device, HWND window);

private:
    bool PaintReadBack(IScreenDevice* device, HWND window);

    bool readBack_ = false;
    std::vector<BYTE> pixels_;
    std::vector<BYTE> converted_;
    ComPtr<ITextureBlitter> blitter_;
};

} // namespace kinovane
