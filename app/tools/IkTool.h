// Inverse Kinematics: a drag of a bone pulls it toward the point under the
// mouse while the bones between it and its anchor (or the top of the
// skeleton) follow within their joint limits; the pose is written as keys of
// the current frame, one undo group a drag. Shift+click toggles a bone's
// Locked flag, Ctrl+click its IsAnchor flag (at most one bone is an anchor);
// locked and anchored bones carry a marker in the view.
#pragma once

#include "BuiltinTool.h"
#include "BuiltinTools.h"
#include "EditTransaction.h"
#include "IkChain.h"
#include "IkLockBar.h"
#include "MarkerModel.h"
#include "ToolListener.h"
#include "ViewDrawing.h"

#include <array>
#include <memory>
#include <optional>

namespace kinovane {

class CAnimateIKTool final : public CBuiltinTool<CIdentifiedTool, IQdAnimateIK, QdAnimateIK> {
public:
    CAnimateIKTool() noexcept;
    ~CAnimateIKTool() override;

    KINOVANE_TOOL_SETTING(float, x, target_[0])
    KINOVANE_TOOL_SETTING(float, y, target_[1])
    KINOVANE_TOOL_SETTING(float, z, target_[2])
    KINOVANE_TOOL_SETTING(SHORT, CoordSpace, coordSpace_)
    KINOVANE_TOOL_SETTING(float, Threshold, threshold_)
    KINOVANE_TOOL_LOCKS(locks_)
    // Clamped into 0 .. 100.
    STDMETHODIMP get_MaxIterations(LONG* pVal) noexcept override;
    STDMETHODIMP put_MaxIterations(LONG newVal) noexcept override;
    KINOVANE_TOOL_ACTION(move, Pull)
    // Reached by name through the dispatch interface, so that the tool
    // wrapper's values come in like the other settings.
    STDMETHODIMP get_Damping(VARIANT_BOOL* pVal) noexcept override;
    STDMETHODIMP put_Damping(VARIANT_BOOL newVal) noexcept override;
    // Clamped into 1 .. 360 degrees.
    STDMETHODIMP get_DampingAngle(float* pVal) noexcept override;
    STDMETHODIMP put_DampingAngle(float newVal) noexcept override;

    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnMouseMove(SHORT pane, SHORT view, float x, float y) noexcept override;
    // Active: over vertex animation offers skeletal animation, then opens
    // the lock bar where it was last left (the main window's centre at
    // first). Inactive: keeps the bar's place and closes it.
    STDMETHODIMP SetActive(LONG active) noexcept override;
    // While a drag runs: the shared target sphere at the target, and its
    // shadow flattened onto the ground.
    STDMETHODIMP Render(SHORT pane, SHORT view) noexcept override;
    // With Shift or Ctrl over a bone: the cursor of the flag a click toggles.
    STDMETHODIMP OnSetCursor(SHORT pane, SHORT view, float x, float y, LONG* handled) noexcept override;
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override;
    bool AnswersRender2d() noexcept override { return true; }
    void OnStartup() noexcept override;
    void OnShutdown() noexcept override;
    float GetPerspectiveDragScale(const tagMatrix* viewMatrix) noexcept override;

    bool Damping() const noexcept { return damping_; }
    void SetDamping(bool on) noexcept { damping_ = on; }
    float DampingAngle() const noexcept { return dampingAngle_; }
    // Clamped into 1 .. 360 degrees.
    void SetDampingAngle(float degrees) noexcept;

    // Another bone became an anchor: every other bone stops being one.
    HRESULT OnAnchorChanged(IUserObject* bone) noexcept;
    // The markers read at start-up, for the view's 2D pass.
    const MarkerModel& LockedMarker() const noexcept { return lockedMarker_; }
    const MarkerModel& AnchorMarker() const noexcept { return anchorMarker_; }
    bool Dragging() const noexcept { return dragging_ != 0; }
    // The lock bar while the tool is active, or null.
    CIkLockBar* LockBar() const noexcept { return lockBar_.get(); }

private:
    // The pull of the invoke: by (x, y, z), or to it in "World Space".
    HRESULT Pull() noexcept;
    // The drag's start position moved by its offset, locked axes left out.
    CVec3 Target() const noexcept;
    IUserObject* HitBone(SHORT pane, float x, float y, ComPtr<IUserObject>& hit) noexcept;
    void BeginPull() noexcept;
    void Pull(bool final) noexcept;
    void EndPull() noexcept;
    void DrawMarker(IVornRender2D* drawing, const MarkerModel& marker, float size, ULONG color) noexcept;

    std::array<float, 3> target_{};
    SHORT coordSpace_ = 0;
    float threshold_ = 0.05f;
    LONG maxIterations_ = 10;
    std::array<VARIANT_BOOL, 3> locks_{VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE};
    bool damping_ = false;
    float dampingAngle_ = 15;

    CIkChain chain_;
    ComPtr<IBone> pulled_;
    ComPtr<IAnimation> animation_;
    LONG frame_ = 0;
    CVec3 startPosition_;
    CVec3 dragOffset_;
    // The pull: one undo step, the chain's keys at the frame locked first.
    std::optional<CEditTransaction> pull_;
    MarkerModel lockedMarker_;
    MarkerModel anchorMarker_;
    BYTE hoverBone_ = 0;
    int anchorGuard_ = 0;
    std::unique_ptr<CIkLockBar> lockBar_;
    ComPtr<CToolListener> listener_;
    ULONG listenerCookie_ = 0;
};

} // namespace kinovane
