// Small reads of bones that the character commands share.
#pragma once

#include "com/ComPtr.h"
#include "math/Math3d.h"

#include <vector>

namespace kinovane {

BYTE BoneIdOf(IBone* bone) noexcept;
// The ID of the bone's parent bone, 0 when it has none.
BYTE ParentBoneIdOf(IBone* bone) noexcept;
// The identity when the bone has no "LocalMatrix".
CMat4 LocalMatrixOf(IBone* bone) noexcept;
// The translation row of a matrix.
inline CVec3 TranslationOf(const tagMatrix& m) noexcept
{
    return {m.m[12], m.m[13], m.m[14]};
}

// The children of an object (asked for IUserObject), in child order.
std::vector<ComPtr<IUnknown>> ChildObjects(IUnknown* parent);

// The children of an object that answer `Interface`, in child order.
template <typename Interface>
std::vector<ComPtr<Interface>> ChildrenAnswering(IUnknown* parent)
{
    std::vector<ComPtr<Interface>> found;
    for (const ComPtr<IUnknown>& child : ChildObjects(parent)) {
        ComPtr<Interface> wanted;
        if (SUCCEEDED(child.As(&wanted)) && wanted)
            found.push_back(wanted);
    }
    return found;
}

} // namespace kinovane
