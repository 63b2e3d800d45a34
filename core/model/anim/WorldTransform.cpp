/*
 * Computes matrices by walking an object's parent chain to the top of the tree. The rest transform
 * multiplies on the way up, while the animated one collects the chain first and multiplies on the
 * way down. A level whose lookup fails is skipped, so it acts as the identity.
 */
#include "anim/WorldTransform.h"

#include "anim/AnimTree.h"
#include "com/ComPtr.h"
#include "model/ModelClassIDs.h"

#include <new>
#include <vector>

namespace kinovane {

namespace {

ComPtr<IUserObject> ParentOf(IUserObject* object) noexcept
{
    // Stays null for a null object or one without a parent, which is what ends the walks.
    ComPtr<IUserObject> parent;
    if (object)
        object->GetParent(parent.put());
    return parent;
}

} // namespace

HRESULT GetObjectTransform(IUserObject* object, tagMatrix* out) noexcept
{
    if (!out)
        return E_POINTER;
    ComPtr<IMatrix4x4> matrix;
    ComPtr<IUserObject> child = FirstChildDerivedFrom(object, kClassMatrix4x4);
    if (!child || FAILED(child.As(&matrix)))
        return E_FAIL;
    return matrix->GetMatrix(out);
}

CMat4 GetWorldTransform(IUserObject* object) noexcept
{
    CMat4 world;
    for (ComPtr<IUserObject> level(object); level; level = ParentOf(level.Get())) {
        tagMatrix own;
        // Walking up, each ancestor's transform comes after the ones below it.
        if (SUCCEEDED(GetObjectTransform(level.Get(), &own)))
            world.Multiply(own);
    }
    return world;
}

HRESULT GetAnimKeyTransform(IUserObject* object, IAnimation* animation, LONG frame, tagMatrix* out) noexcept
{
    if (!out)
        return E_POINTER;
    ComPtr<IAnimKeyList> list = object && animation ? FindBoneKeyList(object, animation) : nullptr;
    return list ? list->GetTransformByFrame(frame, out) : E_FAIL;
}

CMat4 GetAnimatedWorldTransform(IUserObject* object, IAnimation* animation, LONG frame) noexcept
{
    CMat4 world;
    // The ancestors first, so that the product is built from the top down
    // without a call per level: trees can be far deeper than the stack.
    std::vector<ComPtr<IUserObject>> chain;
    try {
        for (ComPtr<IUserObject> level(object); level; level = ParentOf(level.Get()))
            chain.push_back(level);
    } catch (const std::bad_alloc&) {
        // Without memory for the chain the result is the identity, not a partial product.
        return world;
    }
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        tagMatrix step;
        if (SUCCEEDED(GetObjectTransform(level->Get(), &step))) {
            CMat4 product(step);
            product.Multiply(world);
            world = product;
        }
        // Each step multiplies from the left, so the key goes in after the local matrix to give
        // key x local x parents. With a local offset of (1, 2, 3) and a key of (10, 0, 0), the
        // position becomes (11, 2, 3).
        if (SUCCEEDED(GetAnimKeyTransform(level->Get(), animation, frame, &step))) {
            CMat4 product(step);
            product.Multiply(world);
            world = product;
        }
    }
    return world;
}

} // namespace kinovane
