// A bone of a character's skeleton: a one-byte ID by which vertices,
// animations and the skeleton's table find it, a rest transform relative to
// its parent (its "LocalMatrix" child), joint limits (its "Joint" child),
// child bones and attachments, and its pose at a time in an animation.
#pragma once

#include "com/ComPtr.h"
#include "model/ModelObject.h"
#include "skeleton/JointSettings.h"

#include <optional>

namespace kinovane {

class CAnimation;
class CSkeleton;

class CBone final : public CModelObject<IBone>, public CJointSettings {
public:
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return NameOf(pVal); }
    STDMETHODIMP put_Name(BSTR newVal) noexcept override { return RenameTo(newVal); }
    STDMETHODIMP get_ID(BYTE* pVal) noexcept override;
    // Outside a skeleton the ID is stored. Inside one, a bone that the
    // skeleton's table holds, or an ID another bone has, is refused with
    // E_FAIL: registered bones change ID only by removal and reinsertion.
    STDMETHODIMP put_ID(BYTE newVal) noexcept override;
    // Without the "LocalMatrix" child the output stays as it was.
    STDMETHODIMP get_LocalMatrix(tagMatrix* pVal) noexcept override;
    STDMETHODIMP put_LocalMatrix(tagMatrix* newVal) noexcept override;
    // The joint's properties; E_FAIL without the "Joint" child.
    STDMETHODIMP get_JointType(ULONG* p) noexcept override;
    STDMETHODIMP put_JointType(ULONG v) noexcept override;
    STDMETHODIMP get_PitchStart(float* p) noexcept override;
    STDMETHODIMP put_PitchStart(float v) noexcept override;
    STDMETHODIMP get_PitchSweep(float* p) noexcept override;
    STDMETHODIMP put_PitchSweep(float v) noexcept override;
    STDMETHODIMP get_YawStart(float* p) noexcept override;
    STDMETHODIMP put_YawStart(float v) noexcept override;
    STDMETHODIMP get_YawSweep(float* p) noexcept override;
    STDMETHODIMP put_YawSweep(float v) noexcept override;
    STDMETHODIMP get_RollStart(float* p) noexcept override;
    STDMETHODIMP put_RollStart(float v) noexcept override;
    STDMETHODIMP get_RollSweep(float* p) noexcept override;
    STDMETHODIMP put_RollSweep(float v) noexcept override;
    STDMETHODIMP get_Joint(BSTR* p) noexcept override;
    STDMETHODIMP put_Joint(BSTR v) noexcept override;
    STDMETHODIMP get_JointRoll(float* p) noexcept override;
    STDMETHODIMP put_JointRoll(float v) noexcept override;
    // The length of the offset from the parent (row 3 of the local matrix).
    STDMETHODIMP get_Length(float* pVal) noexcept override;
    // Moves the bone along its offset (along its own Z axis when the offset
    // is zero); a change within 0.00001 does nothing.
    STDMETHODIMP put_Length(float newVal) noexcept override;
    // S_OK and null without a parent; the query's failure under a skeleton.
    STDMETHODIMP GetParentBone(IBone** ppBone) noexcept override;
    STDMETHODIMP get_BoneCount(LONG* pVal) noexcept override;
    STDMETHODIMP get_AttachmentCount(LONG* pVal) noexcept override;
    // A new attachment as the last child, its matrix set when one is given.
    STDMETHODIMP CreateAttachment(BSTR Name, tagMatrix* matrix, IUnknown** ppRet) noexcept override;
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override { return IconOf(pVal); }
    // The key list child of this bone that belongs to the animation.
    STDMETHODIMP GetAnimKeyList(IAnimation* pAnim, IUnknown** ppRet) noexcept override;
    STDMETHODIMP CreateAnimKeyList(IAnimation* pAnim, IUnknown** ppRet) noexcept override;
    // A child bone; a taken or zero ID becomes the first free one when the
    // bone is linked. E_FAIL when a non-zero ID is taken in the skeleton.
    STDMETHODIMP CreateBone(BSTR Name, BYTE boneID, tagMatrix* matrixLocal, IBone** ppRet) noexcept override;
    // entry[ID] = key x local x parent for this bone and, with its world
    // matrix as parent, for every bone below it; boneMap[ID] = 1. A bone
    // whose ID is not below maxBones is not written (its children still are).
    STDMETHODIMP GetTransforms(ULONG Time, IAnimation* pAnim, tagMatrix* pmtxParent, tagMatrix* pmtxIn, ULONG* boneMap,
                               LONG maxBones) noexcept override;
    // The same walk without keys: the rest pose.
    STDMETHODIMP GetLocalTransforms(tagMatrix* pmtxParent, tagMatrix* pmtxIn, ULONG* boneMap,
                                    LONG maxBones) noexcept override;

    HRESULT GetSettingsMatrix(tagMatrix* out) noexcept override;
    HRESULT SetSettingsMatrix(tagMatrix* value) noexcept override { return put_LocalMatrix(value); }

    // A bone renames only inside a skeleton, to a name no other bone of it has.
    STDMETHODIMP SetName(LPCWSTR newVal) noexcept override;
    // The key transform of the bone at a time (identity without an animation
    // or without a key list for it).
    tagMatrix KeyTransformAtTime(ULONG time, IAnimation* animation) noexcept;
    // The bone's posed world matrix at a time and its parent bone's (the
    // identity for a bone directly under the skeleton): every bone of the
    // chain contributes its own key transform and local matrix.
    HRESULT GetWorldAtTime(ULONG time, IAnimation* animation, tagMatrix* world, tagMatrix* parentWorld) noexcept;

    BYTE BoneID() const noexcept { return id_; }
    // Set before the bone is linked.
    void InitBoneID(BYTE id) noexcept { id_ = id; }
    // The local matrix the bone is created with, part of its creation step.
    // Set before the bone is constructed.
    void InitLocalMatrix(const tagMatrix& matrix) noexcept { initialLocal_ = matrix; }
    // The skeleton whose table holds this bone, or null.
    CSkeleton* RegisteredIn() const noexcept { return registeredIn_; }
    void SetRegisteredIn(CSkeleton* skeleton) noexcept { registeredIn_ = skeleton; }
    // The nearest ancestor that is a skeleton (under the tree lock).
    CSkeleton* FindSkeleton() const noexcept;

    HRESULT GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;
    // The slide and scale limits are the joint's values: they are read and
    // written on the "Joint" child, or here when there is none.
    HRESULT GetValueInternal(IUserProperty* property, DWORD flags, VARIANT* out) noexcept override;
    HRESULT SetValueInternal(IUserProperty* property, DWORD flags, const VARIANT* value) noexcept override;
    HRESULT SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept override;

    // Builds the missing "LocalMatrix" and "Joint" children.
    HRESULT OnConstructed(CUserObject* parent, DWORD flags) noexcept override;
    // Enters the skeleton's table, taking a free ID and a name that no other
    // bone of the skeleton has (not while an undo step puts it back).
    void OnRegistered() noexcept override;
    void OnUnregistered() noexcept override;
    // A deletion (not an undo step) clears the bone slots of every mesh
    // vertex that names this bone or one below it.
    HRESULT OnDestroying(CUserObject* parent, DWORD flags) noexcept override;
    bool RecordsUndoWhenRemoved() const noexcept override { return true; }
    HRESULT OnChildMatrixChanged() noexcept override;
    // A merged bone stands for the bone of the same name (in any case); the
    // merged one's own attributes are not taken over, its children merge.
    HRESULT MatchesMergeKeys(IUserObject* source, const std::vector<CUserObject*>& keys) noexcept override;
    HRESULT MergeAttributes(IUserObject* source, IStream* stream) noexcept override;
    HRESULT OnChildInserted(CUserObject* child) noexcept override;
    HRESULT OnChildRemoved(CUserObject* child) noexcept override;
    void ReleaseObjectRefs() noexcept override;

private:
    // The skeleton's pose list reads what the bone has found of its children.
    friend class CPoseList;

    // The joint child's record when `property` is one of its limits.
    CUserObject* JointHolding(IUserProperty* property) noexcept;
    ComPtr<IJoint> JointChild() noexcept;
    ComPtr<IMatrix4x4> MatrixChild() noexcept;
    tagMatrix LocalMatrix() noexcept;
    // The bone's key list for the animation, or null.
    ComPtr<IAnimKeyList> KeyListFor(IAnimation* animation) noexcept;
    // Writes this bone and every bone below it, walking without recursion.
    HRESULT Walk(ULONG time, IAnimation* animation, bool animated, const tagMatrix& parent, tagMatrix* entries,
                 ULONG* boneMap, LONG maxBones) noexcept;
    // KeyTransformAtTime for a walk that has read the animation's record
    // (null for any other animation) and frame rate once.
    tagMatrix PoseKeyTransform(ULONG time, IAnimation* animation, CAnimation* record, float framesPerSec) noexcept;

    BYTE id_ = 0;
    std::optional<tagMatrix> initialLocal_;
    CSkeleton* registeredIn_ = nullptr;
    ComPtr<IJoint> joint_;
    ComPtr<IMatrix4x4> localMatrix_;
};

} // namespace kinovane
