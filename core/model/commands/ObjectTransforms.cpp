/*
 * Answers whether an object is selected by reading the "Selected" value of its transform child;
 * the IUnknown form asks for IUserObject first and then hands over to the other.
 */
#include "commands/ObjectTransforms.h"

#include "com/ComPtr.h"
#include "commands/BoneWalk.h"
#include "model/ModelClassIDs.h"

namespace kinovane {

namespace {

ComPtr<IUserObject> TransformChild(IUserObject* object) noexcept
{
    ComPtr<IUserObject> child;
    if (object && SUCCEEDED(object->GetFirstChildByDerivedClassID(kClassMatrix4x4, child.put())))
        return child;
    return nullptr;
}

} // namespace

bool IsTransformSelected(IUserObject* object) noexcept
{
    ComPtr<IUserObject> child = TransformChild(object);
    BOOL selected = FALSE;
    // The flag counts only after a successful read, so a missing child or a failed read means
    // unselected.
    return child && SUCCEEDED(child->GetValueBoolByName(L"Selected", &selected)) && selected;
}

bool IsObjectSelected(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))))
        return false;
    return IsTransformSelected(user.Get());
}

} // namespace kinovane
