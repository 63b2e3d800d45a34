// Stand-ins for model objects whose own interfaces are not built yet: each
// answers its interface and hands out a tree object's IUserObject, so that
// the code under test reads IDs and children from the tree as usual.
#pragma once

#include "BoneSource.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"

#include <map>

namespace kinovane::testing {

template <typename Primary, typename... Others>
class CTreeStandIn : public CComObject<Primary, Others...> {
public:
    explicit CTreeStandIn(IUserObject* object) : object_(object) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (out && iid == __uuidof(IUserObject))
            return object_->QueryInterface(iid, out);
        return CComObject<Primary, Others...>::QueryInterface(iid, out);
    }
    STDMETHODIMP GetTypeInfoCount(UINT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        return E_NOTIMPL;
    }

private:
    ComPtr<IUserObject> object_;
};

// A material whose ID is the tree object's ID.
class CMaterialStandIn final : public CTreeStandIn<IMaterial> {
public:
    using CTreeStandIn::CTreeStandIn;
};

// A bone whose ID is the tree object's "ID" value.
class CBoneStandIn final : public CTreeStandIn<IBone> {
public:
    using CTreeStandIn::CTreeStandIn;
};

// A skeleton over a tree object holding Bone children, with a rest pose
// that puts each bone ID at a given position.
class CSkeletonStandIn final : public CTreeStandIn<ISkeleton, IBoneSource> {
public:
    CSkeletonStandIn(IUserObject* object, std::map<BYTE, CVec3> positions)
        : CTreeStandIn(object), positions_(std::move(positions))
    {
    }

    HRESULT STDMETHODCALLTYPE BuildLocalTransformList(tagMatrix* list, ULONG* boneMap, LONG maxBones) override
    {
        for (LONG id = 0; id < maxBones; ++id) {
            list[id] = CMat4();
            boneMap[id] = id == 0;
        }
        for (const auto& [id, p] : positions_) {
            if (id >= maxBones)
                continue;
            CMat4 m;
            m.Translation(p.x, p.y, p.z);
            list[id] = m;
            boneMap[id] = 1;
        }
        return S_OK;
    }

private:
    std::map<BYTE, CVec3> positions_;
};

} // namespace kinovane::testing
