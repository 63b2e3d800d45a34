// One of the four viewport panes of the 3D view: a toolkit element with its
// cameras (one per view direction), its current direction, render mode,
// point mode and display flags, and the points of a drag. It turns mouse
// and key input into calls on the view's selected editor: a button press
// names its gesture ("Ctrl+Alt+Shift+Left" ...), whose tool the current
// mouse configuration gives the editor for the drag.
#pragma once

#include "PaneCamera.h"
#include "UiElement.h"
#include "ViewEnums.h"

namespace kinovane {

class CCharacterView;

class CViewportPane final : public CUiElement {
public:
    CViewportPane(CCharacterView& view, SHORT pane) noexcept : view_(view), pane_(pane) {}

    SHORT Number() const noexcept { return pane_; }
    CPaneCamera& Camera() noexcept { return camera_; }
    const CPaneCamera& Camera() const noexcept { return camera_; }

    SHORT direction = view3D;
    SHORT pointMode = pointNone;
    SHORT renderMode = renderTextured;
    ULONG displayFlags = SHOW_SKELETON | SHOW_GRID | SHOW_AXIS;
    POINT currentPoint{0, 0};
    POINT startPoint{0, 0};
    // Grid-snapped copies of the two points (the same while snapping is off).
    POINT snappedStart{0, 0};
    POINT snappedCurrent{0, 0};
    // The button of the running drag (1 left, 2 right, 16 middle), 0 for none.
    int dragButton = 0;

    // The pane's rectangle in the view's client area and the client area.
    PanePlacement Placement();

    void Draw(IScreenObject* screen, const RECT& client) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnCaptureChanged(CUiElement* newCapture) override;
    void OnFocusChanged(CUiElement* focus) override;

    // The orthographic zoom of the current direction, kept in [0.1, 10000].
    void SetZoom(float scale);

private:
    void OnButtonDown(int button, const wchar_t* name, WPARAM keys, int x, int y);
    void OnButtonUp(int button, WPARAM keys, int x, int y);
    void OnMouseMove(WPARAM keys, int x, int y);
    void OnMouseWheel(WPARAM wparam);
    void OnKeyDown(WPARAM key);
    bool OnSetCursor();
    void ApplyMouseConfig(const wchar_t* gesture);
    // The cursor in pane pixels.
    POINT CursorInPane();
    POINT Snapped(int x, int y);
    tagVertex3d WorldPoint(float x, float y);

    CCharacterView& view_;
    bool inLastPoint_ = false;
    bool hadFocus_ = false;
    SHORT pane_;
    CPaneCamera camera_;
};

} // namespace kinovane
