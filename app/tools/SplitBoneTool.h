// Split Bone: the segment between a bone's joint and its parent's joint that
// passes nearest the cursor (within Tolerance pixels) is marked while the
// mouse moves; the release inserts a new bone there, between the parent and
// the bone, which keeps its place in the world.
#pragma once

#include "BoneProjection.h"
#include "BuiltinTool.h"
#include "BuiltinTools.h"
#include "math/Math3d.h"

namespace kinovane {

// Where a bone would be split: the bone, the fraction t of the way from its
// parent's joint (0) to its own (1), its offset from the parent in the
// parent's space and the point in the world.
struct BoneSplitPoint {
    BYTE bone = 0;
    float t = 0;
    CVec3 local;
    CVec3 world;
};

// The segment of `joints` nearest the screen point within `tolerance`
// pixels: a bone without parent offers none, a segment that projects to a
// point is never found, nor one the cursor lies beyond either end of; ties
// keep the lower bone ID. `parentOf` gives each bone's parent ID (0: none).
bool FindBoneSplit(const BoneJoints& joints, const std::array<BYTE, 256>& parentOf, const tagVertex2d& cursor,
                   float tolerance, BYTE& bone, float& t) noexcept;

class CSplitBoneTool final : public CBuiltinTool<CIdentifiedTool, IQdSplitBone, QdSplitBone> {
public:
    CSplitBoneTool() noexcept;
    KINOVANE_TOOL_SETTING(float, Tolerance, tolerance_)
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnMouseMove(SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP OnSetCursor(SHORT pane, SHORT view, float x, float y, LONG* handled) noexcept override;
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override;
    bool AnswersRender2d() noexcept override { return true; }

    // The split point under the point in the pane, if any.
    bool FindSplit(SHORT pane, const tagVertex2d& point, BoneSplitPoint& split) noexcept;
    // Inserts the new bone at the split point as one undo step "Split Bone".
    HRESULT Split(const BoneSplitPoint& split) noexcept;

private:
    float tolerance_ = 20.0f;
    SHORT pane_ = 0;
    tagVertex2d current_{0, 0};
};

} // namespace kinovane
