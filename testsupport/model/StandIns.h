// Stand-ins for model objects whose own interfaces are not built yet: each
// answers its interface and hands out a tree object's IUserObject, so that
// the code under test reads IDs and children from the tree as usual.
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"

#include <map>

// Every operation of IBone, unanswered: stand-ins read what they need from
// the tree object behind them.
#define KINOVANE_UNANSWERED_BONE                                                                                       \
    STDMETHODIMP get_Name(BSTR*) noexcept override                                                                     \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_Name(BSTR) noexcept override                                                                      \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_ID(BYTE*) noexcept override                                                                       \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_ID(BYTE) noexcept override                                                                        \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_LocalMatrix(tagMatrix*) noexcept override                                                         \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_LocalMatrix(tagMatrix*) noexcept override                                                         \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_JointType(ULONG*) noexcept override                                                               \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_JointType(ULONG) noexcept override                                                                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_PitchStart(float*) noexcept override                                                              \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_PitchStart(float) noexcept override                                                               \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_PitchSweep(float*) noexcept override                                                              \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_PitchSweep(float) noexcept override                                                               \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_YawStart(float*) noexcept override                                                                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_YawStart(float) noexcept override                                                                 \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_YawSweep(float*) noexcept override                                                                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_YawSweep(float) noexcept override                                                                 \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_RollStart(float*) noexcept override                                                               \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_RollStart(float) noexcept override                                                                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_RollSweep(float*) noexcept override                                                               \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_RollSweep(float) noexcept override                                                                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_Joint(BSTR*) noexcept override                                                                    \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_Joint(BSTR) noexcept override                                                                     \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_JointRoll(float*) noexcept override                                                               \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_JointRoll(float) noexcept override                                                                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_Length(float*) noexcept override                                                                  \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_Length(float) noexcept override                                                                   \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP GetParentBone(IBone**) noexcept override                                                              \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_BoneCount(LONG*) noexcept override                                                                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_AttachmentCount(LONG*) noexcept override                                                          \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP CreateAttachment(BSTR, tagMatrix*, IUnknown**) noexcept override                                      \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_Icon(OLE_HANDLE*) noexcept override                                                               \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP GetAnimKeyList(IAnimation*, IUnknown**) noexcept override                                             \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP CreateAnimKeyList(IAnimation*, IUnknown**) noexcept override                                          \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP CreateBone(BSTR, BYTE, tagMatrix*, IBone**) noexcept override                                         \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP GetTransforms(ULONG, IAnimation*, tagMatrix*, tagMatrix*, ULONG*, LONG) noexcept override             \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP GetLocalTransforms(tagMatrix*, tagMatrix*, ULONG*, LONG) noexcept override                            \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    static_assert(true)

// Every operation of ISkeleton but BuildLocalTransformList, unanswered.
#define KINOVANE_UNANSWERED_SKELETON                                                                                   \
    STDMETHODIMP get_Name(BSTR*) noexcept override                                                                     \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_BoneTotal(LONG*) noexcept override                                                                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_BoneCount(LONG*) noexcept override                                                                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_AttachmentTotal(LONG*) noexcept override                                                          \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP GetBoneByName(BSTR, IBone**) noexcept override                                                        \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP GetBoneByID(BYTE, IBone**) noexcept override                                                          \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_Icon(OLE_HANDLE*) noexcept override                                                               \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP BuildTransformListFrame(LONG, IAnimation*, tagMatrix*, ULONG*, LONG) noexcept override                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP CreateBone(BSTR, BYTE, tagMatrix*, IBone**) noexcept override                                         \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP BuildTransformListTime(ULONG, IAnimation*, tagMatrix*, ULONG*, LONG) noexcept override                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP GetAttachments(IEnumUserObjects**, LONG*) noexcept override                                           \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP CopySkeleton(ISkeleton*) noexcept override                                                            \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    static_assert(true)

// Every operation of IMaterial, unanswered.
#define KINOVANE_UNANSWERED_MATERIAL                                                                                   \
    STDMETHODIMP get_Name(BSTR*) noexcept override                                                                     \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_Name(BSTR) noexcept override                                                                      \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_ID(ULONG*) noexcept override                                                                      \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_diffuse(OLE_COLOR*) noexcept override                                                             \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_diffuse(OLE_COLOR) noexcept override                                                              \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_Ambient(OLE_COLOR*) noexcept override                                                             \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_Ambient(OLE_COLOR) noexcept override                                                              \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_specular(OLE_COLOR*) noexcept override                                                            \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_specular(OLE_COLOR) noexcept override                                                             \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_Emissive(OLE_COLOR*) noexcept override                                                            \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_Emissive(OLE_COLOR) noexcept override                                                             \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_Shininess(float*) noexcept override                                                               \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_Shininess(float) noexcept override                                                                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_Transparency(float*) noexcept override                                                            \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP put_Transparency(float) noexcept override                                                             \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_TextureLayerCount(LONG*) noexcept override                                                        \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP CreateTextureLayer(LONG, ITexture*, ITextureLayer**) noexcept override                                \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP GetTextureLayerByType(LONG, ITextureLayer**) noexcept override                                        \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP GetTextureFromLayerByType(LONG, ITexture**) noexcept override                                         \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP get_Icon(OLE_HANDLE*) noexcept override                                                               \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    static_assert(true)

namespace kinovane::testing {

template <typename Primary, typename... Others>
class CTreeStandIn : public CComObject<Primary, Others...> {
public:
    explicit CTreeStandIn(IUserObject* object) : object_(object) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (out && iid == __uuidof(IUserObject))
            return object_->QueryInterface(iid, out);
        // The qualified name calls the base version directly; an unqualified call would come back
        // into this override and recurse without end. The template arguments have to be spelled
        // out because the base depends on the template parameters, and a bare CComObject would not
        // be looked up in it. BoneViewStandIn can write the short form since its base is a fixed
        // type. The Primary interface and the ones in Others are looked up along this path.
        return CComObject<Primary, Others...>::QueryInterface(iid, out);
    }
    STDMETHODIMP GetTypeInfoCount(UINT*) noexcept override { return E_NOTIMPL; }
    // No type information is handed out and the output pointer stays as the caller set it, so
    // there is nothing to release after this call.
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    // Takes no account of the DISPID or the call flags, so property reads, property writes and
    // method calls are refused alike.
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        // The VARIANT for the result and the EXCEPINFO are left alone. A caller that prepared an
        // empty VARIANT still has an empty one afterwards and learns of the refusal from the
        // returned code only.
        return E_NOTIMPL;
    }

private:
    ComPtr<IUserObject> object_;
};

// A material whose ID is the tree object's ID.
class CMaterialStandIn final : public CTreeStandIn<IMaterial> {
public:
    using CTreeStandIn::CTreeStandIn;
    // Supplies the IMaterial methods that would otherwise stay pure virtual and make the class
    // impossible to create. The typed get_ID is among the refusals, so the ID can only come from
    // the object behind IUserObject. Setters refuse as well: a colour or shininess put here is not
    // stored, and a test cannot read it back. The macro ends in a static_assert without its
    // semicolon, which is what the semicolon on this line completes.
    KINOVANE_UNANSWERED_MATERIAL;
};

// A bone whose ID is the tree object's "ID" value.
class CBoneStandIn final : public CTreeStandIn<IBone> {
public:
    using CTreeStandIn::CTreeStandIn;
    KINOVANE_UNANSWERED_BONE;
};

// A skeleton whose rest pose cannot be read.
class CPoselessSkeletonStandIn final : public CTreeStandIn<ISkeleton> {
public:
    using CTreeStandIn::CTreeStandIn;
    KINOVANE_UNANSWERED_SKELETON;
    // Fails before writing either array, so whatever the caller had in them is still there. This
    // gives a test the case where a skeleton exists, and its tree can be walked, but its pose
    // cannot be had. It is not the same as a CSkeletonStandIn with no positions, which succeeds
    // and marks bone 0 as present.
    STDMETHODIMP BuildLocalTransformList(tagMatrix*, ULONG*, LONG) noexcept override { return E_NOTIMPL; }
};

// A skeleton over a tree object holding Bone children, with a rest pose
// that puts each bone ID at a given position.
class CSkeletonStandIn final : public CTreeStandIn<ISkeleton> {
public:
    CSkeletonStandIn(IUserObject* object, std::map<BYTE, CVec3> positions)
        : CTreeStandIn(object), positions_(std::move(positions))
    {
    }

    // GetBoneByID, GetBoneByName and the bone counts are refused here, so code under test finds
    // the bones by walking the children of the tree object. The two calls that build transforms
    // for a frame or a time are refused too, which leaves the rest pose as the only pose this
    // skeleton can give.
    KINOVANE_UNANSWERED_SKELETON;

    // Fills both arrays in two passes: first a default for each slot, then the known positions
    // over it. The index is the bone ID itself, and both arrays need room for maxBones entries.
    // With maxBones 4 and positions for the IDs 2 and 9, slot 2 gets a translation, slots 0, 1 and
    // 3 the default matrix, boneMap becomes 1, 0, 1, 0, and ID 9 is left out. The stored positions
    // are only read, so repeated calls give the same result.
    STDMETHODIMP BuildLocalTransformList(tagMatrix* list, ULONG* boneMap, LONG maxBones) noexcept override
    {
        // Writes each slot below maxBones, so the caller need not clear the arrays and no value
        // from an earlier call survives. The counter is a LONG like the limit; a BYTE would wrap
        // from 255 to 0 and never reach a limit of 256. With a limit of zero or less nothing is
        // written.
        for (LONG id = 0; id < maxBones; ++id) {
            // A default-built CMat4 is also what NewBone uses for a bone created without a local
            // matrix, so a slot without a position holds the same matrix as such a bone would be
            // given.
            list[id] = CMat4();
            // The comparison gives 1 for slot 0 and 0 for the others. Bone 0 is therefore marked
            // as present even when no position was given for it; with maxBones 3 and no positions
            // the map reads 1, 0, 0. A test that counts marked entries has to allow for it.
            boneMap[id] = id == 0;
        }
        // The map runs through its IDs in ascending order, but the result does not depend on that:
        // an ID occurs once and writes its own slot. This pass must follow the default pass, which
        // would otherwise wipe the positions out again.
        for (const auto& [id, p] : positions_) {
            // Keeps writes inside the caller's arrays. With maxBones 10, ID 9 is the last one
            // stored and ID 10 is passed over. The ID is a BYTE, so it cannot be negative, and
            // from maxBones 256 upwards no ID is dropped. With a limit of zero or less this skips
            // all of them, in step with the first loop, which does not run either.
            if (id >= maxBones)
                continue;
            // A fresh matrix for each bone, so nothing set for one position can carry over to the
            // next.
            CMat4 m;
            // The position is used as given. No parent is looked up and no parent position is
            // added: with bone 1 at (0, 1, 0) and bone 2 at (0, 2, 0), both values go in unchanged
            // even if the tree has bone 2 below bone 1. A test has to state each position in the
            // space in which the code under test reads the list.
            m.Translation(p.x, p.y, p.z);
            // Replaces the default matrix from the first pass. This holds for slot 0 as well, so
            // an entry for ID 0 moves that bone, while its mark in boneMap was already 1.
            list[id] = m;
            // The mark has to go with the matrix: a caller that goes by boneMap would pass over a
            // slot still holding 0, although its matrix was filled in.
            boneMap[id] = 1;
        }
        // Reports success even when positions were left out for lack of room or when there were
        // none at all. A caller can tell which bones were filled from boneMap, not from the
        // returned code.
        return S_OK;
    }

private:
    // Rest position by bone ID, fixed at construction. Nothing compares these IDs with the bones
    // in the tree, so a test has to keep the two in step: a tree bone without an entry here keeps
    // the default matrix and, unless its ID is 0, a mark of 0, while an entry without a tree bone
    // is still written and marked.
    std::map<BYTE, CVec3> positions_;
};

} // namespace kinovane::testing
