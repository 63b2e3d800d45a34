#include "SkeletonMethodListener.h"

#include "math/Math3d.h"
#include "model/ModelClassIDs.h"

#include <functional>
#include "undo/UndoGroup.h"

namespace kinovane {

namespace {

// The object's matrix child (a bone's "LocalMatrix"), or none.
ComPtr<IMatrix4x4> MatrixChildOf(IUserObject* object)
{
    ComPtr<IUserObject> child;
    ComPtr<IMatrix4x4> matrix;
    if (SUCCEEDED(object->GetFirstChildByDerivedClassID(kClassMatrix4x4, child.put())) && child)
        child.As(&matrix);
    return matrix;
}

bool HasMatrixChild(IUserObject* object)
{
    ComPtr<IUserObject> child;
    return SUCCEEDED(object->GetFirstChildByDerivedClassID(kClassMatrix4x4, child.put())) && child;
}

// The stored matrix; the identity when the child does not serve one.
CMat4 LocalOf(IUserObject* object)
{
    CMat4 local;
    if (ComPtr<IMatrix4x4> matrix = MatrixChildOf(object))
        matrix->GetMatrix(&local);
    return local;
}

bool ReadsTrue(IUserObject* object, const wchar_t* name)
{
    BOOL value = FALSE;
    return SUCCEEDED(object->GetValueBoolByName(name, &value)) && value;
}

// The selection of a bone is kept on its local matrix; an object that
// answers "Selected" itself is asked first.
bool IsSelected(IUserObject* object)
{
    BOOL own = FALSE;
    if (SUCCEEDED(object->GetValueBoolByName(L"Selected", &own)))
        return own != FALSE;
    ComPtr<IUserObject> child;
    if (FAILED(object->GetFirstChildByDerivedClassID(kClassMatrix4x4, child.put())) || !child)
        return false;
    return ReadsTrue(child.Get(), L"Selected");
}

// The children the walks visit in child order. A joint's matrix is the frame
// of its limits, not a placement in the skeleton: joints are passed over.
void ForEachChild(IUserObject* object, const std::function<void(IUserObject*)>& visit)
{
    ComPtr<IUserObject> child;
    for (HRESULT hr = object->GetFirstChild(child.put()); SUCCEEDED(hr) && child;) {
        if (child->DerivesFromID(kClassJoint) != S_OK)
            visit(child.Get());
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
}

bool IsSkeleton(IUserObject* target)
{
    ComPtr<ISkeleton> skeleton;
    return target && SUCCEEDED(target->QueryInterface(IID_PPV_ARGS(skeleton.put())));
}

} // namespace

HRESULT CSkeletonMethodListener::GetCentre(IUserObject* target, LONG bAll, tagVertex3d* out)
{
    if (!out)
        return E_POINTER;
    *out = {0, 0, 0};
    if (!IsSkeleton(target))
        return E_FAIL;
    CVec3 sum;
    LONG count = 0;
    // `above` is the product of the local matrices of the bones above the
    // object, so that each bone adds its own position in the skeleton.
    std::function<void(IUserObject*, const CMat4&)> walk = [&](IUserObject* object, const CMat4& above) {
        CMat4 placed = above;
        const bool placedHere = HasMatrixChild(object);
        if (placedHere) {
            placed = LocalOf(object);
            placed.Multiply(above);
        }
        const bool counted = placedHere && (bAll || IsSelected(object));
        if (counted) {
            sum.Add(CVec3(placed.m[12], placed.m[13], placed.m[14]));
            ++count;
        }
        if (!counted || bAll)
            ForEachChild(object, [&](IUserObject* child) { walk(child, placed); });
    };
    walk(target, CMat4());
    if (count == 0)
        return E_FAIL;
    *out = {sum.x / float(count), sum.y / float(count), sum.z / float(count)};
    return S_OK;
}

HRESULT CSkeletonMethodListener::Apply(IUserObject* target, tagMatrix* matrix, LONG bAll)
{
    if (!IsSkeleton(target))
        return E_FAIL;
    if (!matrix)
        return E_POINTER;
    auto transform = [&](IUserObject* object) {
        ComPtr<IMatrix4x4> child = MatrixChildOf(object);
        if (!child)
            return;
        CMat4 local;
        child->GetMatrix(&local);
        local.Multiply(*matrix);
        child->SetMatrix(&local);
    };
    CUndoGroup group(target, UndoDescription(bAll));
    if (bAll) {
        ForEachChild(target, transform);
    } else {
        std::function<void(IUserObject*)> walk = [&](IUserObject* object) {
            if (HasMatrixChild(object) && IsSelected(object))
                transform(object);
            else
                ForEachChild(object, walk);
        };
        walk(target);
    }
    AfterApply(target, matrix, bAll);
    return S_OK;
}

} // namespace kinovane
