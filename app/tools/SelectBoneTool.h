// Select Bone: a click picks the bone under the cursor, a rectangle every
// visible bone whose joint lies inside it (Shift adds, Ctrl toggles); the
// skeleton's per-bone "Selected" flags follow the host's bone selection, the
// selected bones show their axes and the bone under the resting cursor is
// ringed and named.
#pragma once

#include "BuiltinTool.h"
#include "BuiltinTools.h"
#include "ToolListener.h"

#include <array>
#include <functional>

namespace kinovane {

class CSelectBoneTool final : public CBuiltinTool<CIdentifiedTool, IQdSelectBone, QdSelectBone> {
public:
    CSelectBoneTool() noexcept;
    ~CSelectBoneTool() override;

    // The nearest visible bone whose joint lies within 10 pixels of the
    // point in the pane, posed at the view's time; null when none.
    STDMETHODIMP HitTest(tagVertex2d* point, SHORT pane, IBone** bone) noexcept override;
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnMouseMove(SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override;
    bool AnswersRender2d() noexcept override { return true; }
    void OnStartup() noexcept override;
    void OnShutdown() noexcept override;

    // The host's bone selection changed to `source` in that mode: the
    // "Selected" flags follow, without undo units.
    HRESULT OnSelectionChanged(IUserObject* source, ULONG mode) noexcept;
    // A bone is drawn: a selected one gets its axes.
    HRESULT OnBoneRendered(IUserObject* bone, SHORT pane, SHORT view) noexcept;
    // One tick of the hover timer: the bone under the resting cursor.
    void HoverStep() noexcept;
    BYTE HoveredBone() const noexcept { return hoverBone_; }

    // Clears the "Selected" flag of every bone of the skeleton.
    static void DeselectAll(IUserObject* skeleton) noexcept;

private:
    using JointPoints = std::array<tagVertexScreen, 256>;
    // Poses the skeleton at the view's time and projects every joint.
    bool ProjectJoints(SHORT pane, JointPoints& points) noexcept;
    // Visible bones depth first in child order; a hidden bone hides its subtree.
    void WalkVisibleBones(IUnknown* parent, const std::function<void(IBone*)>& visit);
    // The host's bone selection, made visible as its selected object too.
    HRESULT TellHost(IBone* bone, ULONG mode) noexcept;
    HRESULT SelectInRectangle(const RECT& box, ULONG mode, SHORT pane) noexcept;

    SHORT pane_ = 0;
    tagVertex2d press_{0, 0};
    tagVertex2d current_{0, 0};
    bool selecting_ = false;
    BYTE hoverBone_ = 0;
    SHORT hoverPane_ = 0;
    tagVertex2d hoverPoint_{0, 0};
    bool timerRunning_ = false;
    ComPtr<CToolListener> listener_;
    ULONG renderCookie_ = 0;
    ULONG selectionCookie_ = 0;
};

} // namespace kinovane
