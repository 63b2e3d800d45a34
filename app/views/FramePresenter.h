// How a drawn frame reaches the display.
//
// The view lives in a child window. Under Wine's X11 driver a child window
// that gets an OpenGL drawable (Direct3D 9 is drawn through OpenGL there)
// draws into an off-screen X window of its own, and from then on the
// window's area of the top-level window is no longer shown from the window
// surface that holds everything GDI draws: neither the presented frames nor
// anything GDI paints into that area, through the child's or the parent's
// device context, reaches the display or a copy of the screen. Only the API's
// own read-back holds the frame. Where that is the case the renderer draws on
// a hidden window of its own (CRenderWindow) and the presenter reads each
// frame back and paints it into the view through GDI, which the display and
// screen copies show.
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
