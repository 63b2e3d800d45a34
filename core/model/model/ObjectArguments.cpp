/*
 * Compares the tree roots of two objects by COM identity to tell whether they belong to one
 * character.
 */
#include "model/ObjectArguments.h"

#include "com/ComIdentity.h"

namespace kinovane {

namespace {

// A null result has two meanings, which treeObject separates: false for an object outside the tree
// interfaces, true for a tree object that has no root.
ComPtr<IUserClassRoot> RootOf(IUnknown* object, bool& treeObject) noexcept
{
    ComPtr<IUserObject> user;
    ComPtr<IUserClassRoot> root;
    treeObject = object && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(user.put()))) && user;
    if (treeObject && FAILED(user->GetRoot(root.put())))
        root = nullptr;
    return root;
}

} // namespace

bool SameCharacter(IUnknown* owner, IUnknown* object) noexcept
{
    bool ownerInTree = false, objectInTree = false;
    const ComPtr<IUserClassRoot> ownerRoot = RootOf(owner, ownerInTree);
    if (!ownerRoot)
        return true;
    const ComPtr<IUserClassRoot> objectRoot = RootOf(object, objectInTree);
    if (!objectInTree)
        return true;
    if (!objectRoot)
        return false;
    return SameComObject(ownerRoot.Get(), objectRoot.Get());
}

} // namespace kinovane
