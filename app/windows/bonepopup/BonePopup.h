// The small tool window the inverse-kinematics tool shows over the 3D view
// for the bone the user works on: toggles for the bone's Locked and IsAnchor
// flags, locking and unlocking a whole branch, and opening the joint editor.
// It follows the bone selection of the active character, keeps its buttons in
// step with the bone's flags and circles the bone under the mouse in the view.
#pragma once

#include "ViewDrawing.h"
#include "Kinovane_h.h"
#include "SinkAdvise.h"
#include "Window.h"
#include "com/ComPtr.h"

#include <commctrl.h>

#include <memory>

namespace kinovane {

class CBonePopup final : public uikit::CWindowBase {
public:
    CBonePopup() noexcept;
    ~CBonePopup() override;

    // Creates the window, hidden, owned by `owner` at `rect` (made 129 pixels
    // wide). It takes the view from the host, listens to the bones of the
    // active character and advises the view's post-render point. E_POINTER
    // without a host; E_FAIL when the window or its tool bar cannot be made.
    HRESULT Create(IEditCharacter* host, HWND owner, const RECT& rect) noexcept;

    // The bone the buttons act on (counted), then a refresh.
    void SetCurrentBone(IUserObject* bone) noexcept;
    // The bone the view circles (counted); the view is redrawn when it changes.
    void SetMarkedBone(IUserObject* bone) noexcept;
    IUserObject* CurrentBone() const noexcept { return current_.Get(); }
    IUserObject* MarkedBone() const noexcept { return marked_.Get(); }
    HWND Toolbar() const noexcept { return toolbar_; }
    ULONG Cookie() const noexcept { return cookie_; }

    // The view's notification that the 2D overlay of a pane is drawn: circles
    // the marked bone through the view's 2D drawing.
    void DrawOverlay(SHORT pane) noexcept;
    // One event of a bone of the active character.
    void OnBoneEvent(const tagVornEvent& event) noexcept;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    class CSinks;

    bool OnCreate() noexcept;
    void OnDestroy() noexcept;
    void OnCommand(UINT id) noexcept;
    LRESULT OnNotify(NMHDR* header) noexcept;
    void Refresh() noexcept;
    void RedrawView() noexcept;
    void ReleaseBones() noexcept;

    ComPtr<CSinks> sinks_;
    bool busy_ = false;
    ULONG cookie_ = 0;
    std::unique_ptr<CSinkAdvise> advise_;
    ComPtr<IUserObject> current_;
    ComPtr<IUserObject> marked_;
    ComPtr<ICharacterView> view_;
    ComPtr<IEditCharacter> host_;
    HWND toolbar_ = nullptr;
    HIMAGELIST images_ = nullptr;
};

} // namespace kinovane
