// The key tools: Rotate Key, Translate Key and Scale Key turn, move and scale
// the selected bones by writing keys at the current frame of the selected
// animation (creating them where missing), then repeat the same change on
// the keys of the further frames ApplyTo names. A drag is one undo group
// named after the tool; each move recomputes the keys from their values at
// the start of the drag, so that moves do not add up.
#pragma once

#include "BuiltinTool.h"
#include "BuiltinTools.h"
#include "EditTransaction.h"
#include "KeyToolDrag.h"

#include "KeyFrameListInterface.h"
#include "commands/TransformList.h"
#include "math/Math3d.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace kinovane {

// The frames ApplyTo names, from the current frame and the animation's
// length and loop. A current frame outside the loop of "Animation Loop"
// comes back as -1.
struct KeyFrameRange {
    LONG frame = 0;
    LONG first = 0;
    LONG last = 0;
};
KeyFrameRange ApplyToRange(LONG applyTo, LONG current, LONG numFrames, LONG loopStart, LONG loopRange) noexcept;

// What a key edit writes: a rotation (16 values), a translation or a scale (3).
enum class KeyKind : int { Rotation = 0, Translation = 1, Scale = 2 };

// One bone's key being edited, with the pose it had when it was collected.
struct CKeyEditEntry {
    KeyKind kind = KeyKind::Rotation;
    CMat4 startKey;
    CMat4 startWorld;
    CMat4 restWorld;
    CMat4 aimFrame;
    CMat4 restAimFrame;
    CMat4 parentWorld;
    ComPtr<IBone> bone;
    ComPtr<IKeyFrameList> list;
    std::vector<CKeyEditEntry> children;
};

class CKeyToolBase : public CComInterfaces<CIdentifiedTool, IKeyToolDrag> {
public:
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return S_OK; }
    // Becoming active over vertex animation offers the switch to skeletal
    // animation, where the keys show.
    STDMETHODIMP SetActive(LONG active) noexcept override;

    // ---- IKeyToolDrag ----
    STDMETHODIMP Begin() noexcept override;
    STDMETHODIMP End() noexcept override;

    void BeginDrag() noexcept override;
    void EndDrag() noexcept override;
    ULONG GetMeshFlags() noexcept override { return 7; }
    // 1000 over the depth of the entries' mean start position before the
    // camera; a depth at or below a small positive value counts as that
    // value, so that no drag is infinite, reversed or NaN.
    float GetPerspectiveDragScale(const tagMatrix* viewMatrix) noexcept override;

    // Fills the entry list with the selected bones' keys at the frame; with
    // `create` a bone without a key there gets one, else it is left out.
    void CollectKeys(LONG frame, bool create) noexcept;
    // Applies the current values once in the focused pane (its view, or the
    // Front view), as one undo step.
    void ApplyOnce(bool frontView) noexcept;
    size_t EntryCount() const noexcept { return entries_.size(); }

protected:
    using CComInterfaces::CComInterfaces;

    virtual KeyKind Kind() const noexcept = 0;
    // Whether the mode turns or moves along the bones' own aim axes.
    virtual bool UsesAimFrames() const noexcept = 0;
    virtual const wchar_t* DisabledText() const noexcept = 0;
    // Clears the current angles, offsets or factors at the start of a drag.
    virtual void ClearCurrent() noexcept = 0;
    // Rewrites the entry's direct children to keep their world poses.
    void KeepChildPoses(const CKeyEditEntry& entry) noexcept;
    // Changes the keys of every other frame ApplyTo names in one pass of
    // its own, as the frame-by-frame pass would; false leaves them to that
    // pass.
    virtual bool DragOtherFrames() noexcept { return false; }
    bool Locked(int axis) const noexcept { return locks_[size_t(axis)] != VARIANT_FALSE; }
    void WriteKey(const CKeyEditEntry& entry, const float* values, LONG count) noexcept;

    LONG applyTo_ = 0;
    std::array<VARIANT_BOOL, 3> locks_{VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE};
    VARIANT_BOOL affectChildren_ = VARIANT_TRUE;

    ComPtr<IAnimation> animation_;
    LONG frame_ = 0;
    KeyFrameRange range_;
    std::vector<CKeyEditEntry> entries_;
    SHORT dragPane_ = 0;
    SHORT dragView_ = 2;
    int applyDepth_ = 0;
    // Keys touched over the whole drag, the other frames included.
    size_t touched_ = 0;
    // The bones the drag edits, with what holds for the whole drag (the
    // bone's ID, parent and local matrix), and the rest pose, found at its
    // first frame.
    struct CTakenBone {
        ComPtr<IBone> bone;
        BYTE id = 0;
        ComPtr<IBone> parent;
        CMat4 local;
    };
    std::vector<CTakenBone> taken_;
    std::unique_ptr<CTransformList> rest_;
    std::unique_ptr<CTransformList> posed_;
    // The drag's transaction: one undo step, each track it edits locked.
    std::optional<CEditTransaction> edit_;
    // While the other frames are done: the tracks written, told once at the
    // end (by the transaction).
    std::vector<ComPtr<IKeyFrameList>>* changedLists_ = nullptr;
    // While the other frames are done: the tracks found so far, each
    // locked whole when first found.
    struct CKeyTrackCache {
        ComPtr<IBone> bone;
        KeyKind kind = KeyKind::Rotation;
        ComPtr<IAnimKeyList> keys;
        ComPtr<IKeyFrameList> list;
        // The bone's three tracks, which make its key transform at a frame;
        // a track without keys gives the same values at every frame, read once.
        std::array<ComPtr<IKeyFrameList>, 3> tracks;
        std::array<bool, 3> still{};
        std::array<std::array<float, 16>, 3> stillValues{};
    };
    std::vector<CKeyTrackCache> trackCache_;
    // The bone's key list and its track of the kind (created with `create`);
    // a disabled track is reported in Output.
    bool FindTrack(IBone* bone, KeyKind kind, bool create, ComPtr<IAnimKeyList>& keys,
                   ComPtr<IKeyFrameList>& list) noexcept;
    // The values of the cached bone's rotation (0), scale (1) or translation
    // (2) at the frame; a track that refuses the frame leaves `values` as given.
    static void TrackValues(const CKeyTrackCache& cached, size_t kind, LONG frame, float* values) noexcept;

private:
    void FindTakenBones(ISkeleton* skeleton, bool create);
    CMat4 KeyTransform(IBone* bone, LONG frame) noexcept;
    bool AddEntry(IBone* bone, KeyKind kind, LONG frame, bool create, const CMat4& startWorld,
                  std::vector<CKeyEditEntry>& into) noexcept;
    void CloseGroup() noexcept;
};

class CRotateKeyTool final : public CBuiltinTool<CKeyToolBase, IQdRotateKey, QdAnimate> {
public:
    explicit CRotateKeyTool(KeySpace space) noexcept;
    KINOVANE_TOOL_SETTING(float, AngleX, angles_[0])
    KINOVANE_TOOL_SETTING(float, AngleY, angles_[1])
    KINOVANE_TOOL_SETTING(float, AngleZ, angles_[2])
    KINOVANE_TOOL_SETTING(LONG, ApplyTo, applyTo_)
    KINOVANE_TOOL_LOCKS(locks_)
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, AffectChildren, affectChildren_)
    KINOVANE_TOOL_ACTION(Rotate, Rotate)
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP Move(float x, float y, float z, LONG) noexcept override;
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;
    // The mode the key panel gives: world, local or the bone's own axes.
    void SetSpace(KeySpace space) noexcept;
    const std::array<float, 3>& CurrentAngles() const noexcept { return current_; }

protected:
    KeyKind Kind() const noexcept override { return KeyKind::Rotation; }
    bool UsesAimFrames() const noexcept override { return space_ == KeySpace::Bone; }
    const wchar_t* DisabledText() const noexcept override { return L"%s: rotations are disabled"; }
    void ClearCurrent() noexcept override { current_ = {}; }

    bool DragOtherFrames() noexcept override;

private:
    HRESULT Rotate() noexcept;
    // The turn of the current angles as the pane's view applies it.
    void UpdateTurn(SHORT pane, SHORT view) noexcept;
    KeySpace space_;
    std::array<float, 3> angles_{};
    std::array<float, 3> current_{};
    bool viewAxis_ = false;
    // The turn of the last drag step, in the view's frame.
    bool turnValid_ = false;
    std::array<float, 3> turnAngles_{};
    CMat4 turnView_;
    CMat4 turn_;
    CMat4 viewTurn_;
};

class CTranslateKeyTool final : public CBuiltinTool<CKeyToolBase, IQdTranslateKey, QdTranslateKey> {
public:
    explicit CTranslateKeyTool(KeySpace space) noexcept;
    KINOVANE_TOOL_SETTING(float, x, offset_[0])
    KINOVANE_TOOL_SETTING(float, y, offset_[1])
    KINOVANE_TOOL_SETTING(float, z, offset_[2])
    KINOVANE_TOOL_SETTING(SHORT, CoordSpace, coordSpace_)
    KINOVANE_TOOL_SETTING(LONG, ApplyTo, applyTo_)
    KINOVANE_TOOL_LOCKS(locks_)
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, AffectChildren, affectChildren_)
    STDMETHODIMP get_Granularity(float* pVal) noexcept override;
    STDMETHODIMP put_Granularity(float newVal) noexcept override;
    KINOVANE_TOOL_ACTION(Translate, Translate)
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP Move(float x, float y, float z, LONG) noexcept override;
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;
    void SetSpace(KeySpace space) noexcept;

protected:
    KeyKind Kind() const noexcept override { return KeyKind::Translation; }
    bool UsesAimFrames() const noexcept override { return space_ == KeySpace::Bone; }
    const wchar_t* DisabledText() const noexcept override { return L"%s: translation is disabled"; }
    void ClearCurrent() noexcept override { current_ = {}; }

private:
    HRESULT Translate() noexcept;
    KeySpace space_;
    std::array<float, 3> offset_{};
    std::array<float, 3> current_{};
    SHORT coordSpace_ = 0;
};

class CScaleKeyTool final : public CBuiltinTool<CKeyToolBase, IQdScaleKeyLocal, QdScaleKeyLocal> {
public:
    CScaleKeyTool() noexcept;
    KINOVANE_TOOL_SETTING(float, x, factor_[0])
    KINOVANE_TOOL_SETTING(float, y, factor_[1])
    KINOVANE_TOOL_SETTING(float, z, factor_[2])
    KINOVANE_TOOL_SETTING(LONG, ApplyTo, applyTo_)
    KINOVANE_TOOL_LOCKS(locks_)
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, Uniform, uniform_)
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, AffectChildren, affectChildren_)
    KINOVANE_TOOL_ACTION(scale, Scale)
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP Move(float x, float y, float z, LONG) noexcept override;
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;

protected:
    KeyKind Kind() const noexcept override { return KeyKind::Scale; }
    bool UsesAimFrames() const noexcept override { return false; }
    const wchar_t* DisabledText() const noexcept override { return L"%s: scaling is disabled"; }
    void ClearCurrent() noexcept override { current_ = {1, 1, 1}; }

private:
    HRESULT Scale() noexcept;
    std::array<float, 3> factor_{1, 1, 1};
    std::array<float, 3> current_{1, 1, 1};
    VARIANT_BOOL uniform_ = VARIANT_FALSE;
};

// A Rotate Key (page 0) or Translate Key (page 1) tool working in world (0),
// local (1) or bone (2) space, for the key sliders; E_INVALIDARG otherwise.
HRESULT CreateKeyToolInSpace(int page, int space, IVisualPlugin** tool) noexcept;

} // namespace kinovane
