// The toolkit root of the 3D view: places the four panes by the view's
// layout, paints them and then the separators and pane borders, and answers
// the toolkit's questions about the view's window.
#pragma once

#include "UiTopElement.h"

namespace kinovane {

class CCharacterView;
class CViewportPane;

class CViewRoot final : public CUiTopElement {
public:
    explicit CViewRoot(CCharacterView& view) noexcept : view_(view) {}

    bool HostHasFocus() override;
    POINT GetCursorPoint() override;
    LRESULT PostMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    IScreenObject* GetScreen() override;
    void Layout() override;
    // The root's own look is its borders, drawn after the panes.
    void Draw(IScreenObject*, const RECT&) override {}
    void Paint(IScreenObject* screen, const RECT& rect) override;

    // Pane placement and borders, for the root's rectangle (l, t, r, b).
    static void PlacePanes(CViewportPane* const panes[4], SHORT layout, CViewportPane* focused, const RECT& client);
    void DrawPaneBorders(IScreenObject* screen);
    // The toolkit's painting of the panes that need it.
    void PaintPanes(IScreenObject* screen, const RECT& rect);

private:
    CCharacterView& view_;
};

} // namespace kinovane
