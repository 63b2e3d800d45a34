// The skeleton of a character: the bones below it (a bone's child bones are
// its children in the tree), a table of them by ID, and the transform lists
// by bone ID that skinning, tools and exporters use.
#pragma once

#include "com/ComPtr.h"
#include "model/ModelObject.h"
#include "skeleton/PoseList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kinovane {

class CBone;

// A count that moves on whenever a bone is linked below a bone or a skeleton,
// unlinked from one, or takes another ID, in any tree: a list of the bones
// below a skeleton stays right while it stands still, however many other
// objects (key lists, animations) come and go meanwhile.
uint64_t BoneShapeStamp() noexcept;
void NoteBoneShapeChange() noexcept;
// Moves the count on when `child` is a bone (its parent is a bone or a skeleton).
void NoteBoneLinkChange(CUserObject* child) noexcept;

class CSkeleton final : public CModelObject<ISkeleton> {
public:
    static constexpr size_t kMaxBones = 256;

    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return NameOf(pVal); }
    STDMETHODIMP get_BoneTotal(LONG* pVal) noexcept override;
    STDMETHODIMP get_BoneCount(LONG* pVal) noexcept override;
    STDMETHODIMP get_AttachmentTotal(LONG* pVal) noexcept override;
    // IDs 1 to 255 in ascending order, names compared without regard to case.
    STDMETHODIMP GetBoneByName(BSTR Name, IBone** ppBone) noexcept override;
    STDMETHODIMP GetBoneByID(BYTE boneID, IBone** ppBone) noexcept override;
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override { return IconOf(pVal); }
    // The frame becomes the time trunc(frame x 1000 / FPS) of the animation.
    STDMETHODIMP BuildTransformListFrame(LONG Frame, IAnimation* pAnim, tagMatrix* pmtxIn, ULONG* boneMap,
                                         LONG maxBones) noexcept override;
    STDMETHODIMP BuildLocalTransformList(tagMatrix* pmtxIn, ULONG* boneMap, LONG maxBones) noexcept override;
    // A bone appended under the skeleton. E_FAIL when a non-zero ID is taken;
    // ID 0 takes the first free one.
    STDMETHODIMP CreateBone(BSTR Name, BYTE boneID, tagMatrix* pmtxLocal, IBone** ppRet) noexcept override;
    STDMETHODIMP BuildTransformListTime(ULONG Time, IAnimation* pAnim, tagMatrix* pmtxIn, ULONG* boneMap,
                                        LONG maxBones) noexcept override;
    // Attachments under the skeleton first, then those under bones 1 to 255.
    STDMETHODIMP GetAttachments(IEnumUserObjects** ppRet, LONG* pCount) noexcept override;
    // Copies the bones of the source (and their local matrices) below this
    // skeleton; what is not a bone is left out with its subtree.
    STDMETHODIMP CopySkeleton(ISkeleton* psrc) noexcept override;

    // ---- The bone table (under the tree lock) ----
    CBone* BoneAt(BYTE id) const noexcept { return bones_[id]; }
    // Takes a reference; replaces what the entry held.
    void RegisterBone(CBone* bone) noexcept;
    // Clears the entry when it holds this bone.
    void UnregisterBone(CBone* bone) noexcept;
    // `requested` when no other bone has it and it is not 0; else the first
    // free ID from 1, 0 when all are taken.
    BYTE ValidateOrAllocateID(BYTE requested, const CBone* bone) const noexcept;
    // Whether another bone of the table (IDs 1 to 255) has the name.
    bool HasBoneNamed(std::wstring_view name, const CBone* except) const noexcept;

    void ReleaseObjectRefs() noexcept override;
    HRESULT OnChildInserted(CUserObject* child) noexcept override;
    HRESULT OnChildRemoved(CUserObject* child) noexcept override;

    // The bones below the skeleton with their IDs as a walk found them at
    // `stamp` (see BoneShapeStamp); kept only when every one is this
    // library's bone, whose links and IDs move the count on.
    void KeepBones(const std::vector<std::pair<BYTE, ComPtr<IUserObject>>>& bones, uint64_t stamp) noexcept;
    // The kept list when no bone has changed since its walk; false otherwise.
    // Under the tree lock.
    bool KeptBones(std::vector<std::pair<BYTE, ComPtr<IUserObject>>>& out) const;

private:
    // The walk of both transform lists over the bones directly below.
    HRESULT BuildList(ULONG time, IAnimation* animation, bool animated, tagMatrix* entries, ULONG* boneMap,
                      LONG maxBones) noexcept;
    // A pose list for the animation (null: the rest pose) in the tree's
    // present shape, built when none is; null when memory runs out.
    CPoseList* PoseListFor(IAnimation* animation) noexcept;

    // Views pose a few animations at once (panes, onion skins): a list each,
    // the one used longest ago rebuilt for another.
    struct PoseLists {
        struct Slot {
            CPoseList list;
            uint64_t used = 0;
        };
        std::array<Slot, 4> slots;
        uint64_t clock = 0;
    };

    CBone* bones_[kMaxBones] = {};
    // No entry above it has held a bone.
    size_t highestID_ = 0;
    // Linked while the stamp stands, so held without a reference.
    std::vector<std::pair<BYTE, CBone*>> keptBones_;
    uint64_t keptStamp_ = 0;
    bool bonesKept_ = false;
    std::unique_ptr<PoseLists> poseLists_;
};

// A new bone of the class "Bone" of the parent's root, with its ID set
// before it is linked, appended to `parent`, announced and, when a local
// matrix is given, placed by it.
HRESULT CreateBoneUnder(CUserObject* parent, const wchar_t* name, BYTE boneID, tagMatrix* local, IBone** out) noexcept;

} // namespace kinovane
