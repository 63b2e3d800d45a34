// The base of the model objects that keep their transform in a "Matrix"
// child (joints, attachments): the child is made with the object, looked up
// once and kept, and let go of when it leaves the object or the object lets
// go of its references.
#pragma once

#include "com/ComPtr.h"
#include "model/ModelClassIDs.h"
#include "model/ModelObject.h"
#include "tree/Locks.h"

namespace kinovane {

template <typename Interface>
class CMatrixChildOwner : public CModelObject<Interface> {
public:
    // Adds the "Matrix" child unless an undo step brings it back itself.
    HRESULT OnConstructed(CUserObject* parent, DWORD flags) noexcept override
    {
        CModelObject<Interface>::OnConstructed(parent, flags);
        CTreeLockGuard lock;
        return this->EnsureOwnChild(L"Matrix", kClassMatrix4x4);
    }

    HRESULT OnChildRemoved(CUserObject* child) noexcept override
    {
        if (matrix_) {
            ComPtr<IMatrix4x4> removed;
            child->QueryInterface(IID_PPV_ARGS(removed.put()));
            if (removed.Get() == matrix_.Get())
                matrix_ = nullptr;
        }
        return CModelObject<Interface>::OnChildRemoved(child);
    }

    void ReleaseObjectRefs() noexcept override
    {
        matrix_ = nullptr;
        CModelObject<Interface>::ReleaseObjectRefs();
    }

protected:
    // The "Matrix" child, or none while the object has none.
    ComPtr<IMatrix4x4> MatrixChild() noexcept
    {
        CTreeLockGuard lock;
        if (!matrix_) {
            ComPtr<IUserObject> child;
            if (SUCCEEDED(this->GetFirstChildByDerivedClassID(kClassMatrix4x4, child.put())) && child)
                child.As(&matrix_);
        }
        return matrix_;
    }

private:
    ComPtr<IMatrix4x4> matrix_;
};

} // namespace kinovane
