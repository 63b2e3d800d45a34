// One of the four viewport panes of the 3D view: a toolkit element with its
// cameras (one per view direction), its current direction, render mode,
// point mode and display flags, and the points of a drag.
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

    // The pane's rectangle in the view's client area and the client area.
    PanePlacement Placement();

    void Draw(IScreenObject* screen, const RECT& client) override;

private:
    CCharacterView& view_;
    SHORT pane_;
    CPaneCamera camera_;
};

} // namespace kinovane
