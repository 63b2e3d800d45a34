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

ComPtr<IUserObject> ParentOf(IUserObject* object) noexcept
{
    ComPtr<IUserObject> parent;
    if (SUCCEEDED(object->GetParent(parent.put())))
        return parent;
    return nullptr;
}

ComPtr<IUnknown> Identity(IUnknown* object) noexcept
{
    ComPtr<IUnknown> identity;
    if (object)
        object->QueryInterface(IID_PPV_ARGS(identity.put()));
    return identity;
}

} // namespace

bool IsTransformSelected(IUserObject* object) noexcept
{
    ComPtr<IUserObject> child = TransformChild(object);
    BOOL selected = FALSE;
    return child && SUCCEEDED(child->GetValueBoolByName(L"Selected", &selected)) && selected;
}

bool IsObjectSelected(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))))
        return false;
    return IsTransformSelected(user.Get());
}

HRESULT GetObjectTransform(IUserObject* object, CMat4& out) noexcept
{
    ComPtr<IUserObject> child = TransformChild(object);
    ComPtr<IMatrix4x4> matrix;
    if (!child || FAILED(child.As(&matrix)))
        return E_FAIL;
    return matrix->GetMatrix(&out);
}

void GetWorldTransform(IUserObject* object, CMat4& matrix) noexcept
{
    if (!object)
        return;
    if (ComPtr<IUserObject> parent = ParentOf(object))
        GetWorldTransform(parent.Get(), matrix);
    CMat4 own;
    if (SUCCEEDED(GetObjectTransform(object, own))) {
        own.Multiply(matrix);
        matrix = own;
    }
}

HRESULT GetAnimKeyTransform(IUserObject* object, IAnimation* animation, LONG frame, CMat4& out) noexcept
{
    const ComPtr<IUnknown> wanted = Identity(animation);
    if (!object || !wanted)
        return E_FAIL;
    try {
        for (const ComPtr<IAnimKeyList>& keys : ChildrenAnswering<IAnimKeyList>(object)) {
            ComPtr<IAnimation> owner;
            if (FAILED(keys->get_Animation(owner.put())) || Identity(owner.Get()).Get() != wanted.Get())
                continue;
            return keys->GetTransformByFrame(frame, &out);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return E_FAIL;
}

void GetAnimatedWorldTransform(IUserObject* object, IAnimation* animation, LONG frame, CMat4& matrix) noexcept
{
    if (!object)
        return;
    if (ComPtr<IUserObject> parent = ParentOf(object))
        GetAnimatedWorldTransform(parent.Get(), animation, frame, matrix);
    CMat4 own;
    if (SUCCEEDED(GetObjectTransform(object, own))) {
        own.Multiply(matrix);
        matrix = own;
    }
    CMat4 key;
    if (SUCCEEDED(GetAnimKeyTransform(object, animation, frame, key))) {
        key.Multiply(matrix);
        matrix = key;
    }
}

} // namespace kinovane
