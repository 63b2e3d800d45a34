// The joint of a bone: which motions it allows, the start and sweep of each
// rotation and slide, an initial roll, and the two switches of inverse
// kinematics. Its "Matrix" child orients the limits; the four limit meshes
// and their outlines are built for drawing when the limits change (the dirty
// flag says so), and made only when first asked for: most joints are never
// drawn, and a character of many bones, an imported one above all, would
// otherwise make four empty meshes a bone and clear 4 KB of outlines, a
// fresh page of memory for every new bone.
#pragma once

#include "com/ComPtr.h"
#include "skeleton/MatrixChildOwner.h"
#include "skeleton/JointSettings.h"

#include <memory>
#include <string>

namespace kinovane {

enum JointFlags : ULONG {
    kJointPitch = 1,
    kJointYaw = 2,
    kJointRoll = 4,
    kJointX = 8,
    kJointY = 16,
    kJointZ = 32,
};

// "(no motion)" for 0, else the names of the set flags joined with "+".
std::wstring JointMotionText(ULONG jointType);

// The outline of one limit shape: pairs of vertex indices into its mesh.
struct JointOutline {
    static constexpr LONG kCapacity = 128;
    LONG count = 0;
    tagLine lines[kCapacity] = {};
};

class CJoint;
// Rebuilds a joint's limit meshes and outlines from its values and clears
// its dirty flag. Tests put their own in place; null restores the joint's
// own shapes (skeleton/JointGeometry.h).
using JointGeometryBuilder = void (*)(CJoint& joint) noexcept;
void SetJointGeometryBuilder(JointGeometryBuilder builder) noexcept;

class CJoint final : public CMatrixChildOwner<IJoint>, public CJointSettings {
public:
    // The limits in their order: pitch, yaw, roll, slide X, slide Y, slide Z.
    enum Limit { kPitch, kYaw, kRoll, kSlideX, kSlideY, kSlideZ, kLimitCount };

    CJoint() noexcept;

    STDMETHODIMP get_Joint(BSTR* pVal) noexcept override;
    STDMETHODIMP put_Joint(BSTR newVal) noexcept override;
    // Orthonormalised copy of the "Matrix" child; untouched without the child.
    STDMETHODIMP get_Matrix(tagMatrix* pVal) noexcept override;
    // The caller's matrix is orthonormalised in place before it is stored.
    STDMETHODIMP put_Matrix(tagMatrix* newVal) noexcept override;
    STDMETHODIMP get_JointType(ULONG* pVal) noexcept override;
    STDMETHODIMP put_JointType(ULONG newVal) noexcept override;
    STDMETHODIMP get_Locked(VARIANT_BOOL* pVal) noexcept override;
    STDMETHODIMP put_Locked(VARIANT_BOOL newVal) noexcept override;
    STDMETHODIMP get_IsAnchor(VARIANT_BOOL* pVal) noexcept override;
    STDMETHODIMP put_IsAnchor(VARIANT_BOOL newVal) noexcept override;
    STDMETHODIMP get_JointRoll(float* pVal) noexcept override;
    STDMETHODIMP put_JointRoll(float newVal) noexcept override;
    STDMETHODIMP get_PitchStart(float* p) noexcept override { return GetLimit(kPitch, false, p); }
    STDMETHODIMP put_PitchStart(float v) noexcept override { return PutLimit(kPitch, false, v); }
    STDMETHODIMP get_PitchSweep(float* p) noexcept override { return GetLimit(kPitch, true, p); }
    STDMETHODIMP put_PitchSweep(float v) noexcept override { return PutLimit(kPitch, true, v); }
    STDMETHODIMP get_YawStart(float* p) noexcept override { return GetLimit(kYaw, false, p); }
    STDMETHODIMP put_YawStart(float v) noexcept override { return PutLimit(kYaw, false, v); }
    STDMETHODIMP get_YawSweep(float* p) noexcept override { return GetLimit(kYaw, true, p); }
    STDMETHODIMP put_YawSweep(float v) noexcept override { return PutLimit(kYaw, true, v); }
    STDMETHODIMP get_RollStart(float* p) noexcept override { return GetLimit(kRoll, false, p); }
    STDMETHODIMP put_RollStart(float v) noexcept override { return PutLimit(kRoll, false, v); }
    STDMETHODIMP get_RollSweep(float* p) noexcept override { return GetLimit(kRoll, true, p); }
    STDMETHODIMP put_RollSweep(float v) noexcept override { return PutLimit(kRoll, true, v); }
    STDMETHODIMP get_SlideStartX(float* p) noexcept override { return GetLimit(kSlideX, false, p); }
    STDMETHODIMP put_SlideStartX(float v) noexcept override { return PutLimit(kSlideX, false, v); }
    STDMETHODIMP get_SlideSweepX(float* p) noexcept override { return GetLimit(kSlideX, true, p); }
    STDMETHODIMP put_SlideSweepX(float v) noexcept override { return PutLimit(kSlideX, true, v); }
    STDMETHODIMP get_SlideStartY(float* p) noexcept override { return GetLimit(kSlideY, false, p); }
    STDMETHODIMP put_SlideStartY(float v) noexcept override { return PutLimit(kSlideY, false, v); }
    STDMETHODIMP get_SlideSweepY(float* p) noexcept override { return GetLimit(kSlideY, true, p); }
    STDMETHODIMP put_SlideSweepY(float v) noexcept override { return PutLimit(kSlideY, true, v); }
    STDMETHODIMP get_SlideStartZ(float* p) noexcept override { return GetLimit(kSlideZ, false, p); }
    STDMETHODIMP put_SlideStartZ(float v) noexcept override { return PutLimit(kSlideZ, false, v); }
    STDMETHODIMP get_SlideSweepZ(float* p) noexcept override { return GetLimit(kSlideZ, true, p); }
    STDMETHODIMP put_SlideSweepZ(float v) noexcept override { return PutLimit(kSlideZ, true, v); }

    HRESULT GetSettingsMatrix(tagMatrix* out) noexcept override { return get_Matrix(out); }
    HRESULT SetSettingsMatrix(tagMatrix* value) noexcept override { return put_Matrix(value); }

    // Names in any case. Writes convert the value to the property's type
    // first and refuse one that does not convert.
    HRESULT GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;
    HRESULT SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept override;

    HRESULT OnChildMatrixChanged() noexcept override;

    // Read and cleared by the builder of the limit geometry.
    bool TakeGeometryDirty() noexcept;
    // The limit shapes in their order: pitch range, yaw range, roll range, slide box.
    enum Shape { kPitchShape, kYawShape, kRollShape, kSlideShape, kShapeCount };
    // Made on the first call; null past the last shape or without memory.
    IMesh* LimitMesh(size_t index) noexcept;
    // Made with the first call, all four at once; null past the last shape
    // or without memory.
    JointOutline* Outline(size_t index) noexcept;

    // While the "Selected" value of its "Matrix" child is true, draws the
    // limit shapes at the bone through the view of the render event.
    HRESULT Draw(const tagVornEvent* event) noexcept override;

private:
    HRESULT GetLimit(Limit limit, bool sweep, float* out) noexcept;
    HRESULT PutLimit(Limit limit, bool sweep, float value) noexcept;
    // Raises the change of `name` with undo, the motion text's change, and
    // marks the geometry dirty when asked.
    void Announce(const wchar_t* name, VARIANT& newValue, VARIANT& oldValue, bool dirty) noexcept;

    SHORT locked_ = 0;
    SHORT isAnchor_ = 0;
    ULONG jointType_ = kJointPitch | kJointYaw | kJointRoll;
    float jointRoll_ = 0;
    float limits_[kLimitCount][2];
    bool geometryDirty_ = true;
    ComPtr<IMesh> meshes_[kShapeCount];
    std::unique_ptr<JointOutline[]> outlines_;

    // Draw's steps: the limit shapes' rebuild and the drawing through the view.
    void BuildLimitMeshes() noexcept;
    HRESULT DrawLimits(IEditCharacter* host, ICharacterView* view, SHORT pane, SHORT viewDir) noexcept;
};

} // namespace kinovane
