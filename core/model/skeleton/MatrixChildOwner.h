// The base of the model objects that keep their transform in a "Matrix"
// child (joints, attachments): the child is made with the object, looked up
// once and kept, and let go of when it leaves the object or the object lets
// go of its references.
#pragma once

#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "model/ModelClassIDs.h"
#include "model/ModelObject.h"
#include "skeleton/MatrixObject.h"
#include "tree/Locks.h"

#include <optional>

namespace kinovane {

template <typename Interface>
class CMatrixChildOwner : public CModelObject<Interface> {
public:
    // Adds the "Matrix" child unless an undo step brings it back itself,
    // with the matrix given by InitMatrix.
    HRESULT OnConstructed(CUserObject* parent, DWORD flags) noexcept override
    {
        CModelObject<Interface>::OnConstructed(parent, flags);
        CTreeLockGuard lock;
        const HRESULT hr = this->EnsureOwnChild(L"Matrix", kClassMatrix4x4);
        if (initialMatrix_) {
            if (ComPtr<IMatrix4x4> child = MatrixChild())
                InitMatrixChild(child.Get(), *initialMatrix_);
            initialMatrix_.reset();
        }
        return hr;
    }

    // The matrix the object is created with, part of its creation step.
    // Set before the object is constructed.
    void InitMatrix(const tagMatrix& matrix) noexcept { initialMatrix_ = matrix; }

    HRESULT OnChildRemoved(CUserObject* child) noexcept override
    {
        if (matrix_) {
            ComPtr<IMatrix4x4> removed;
            BestEffort(child->QueryInterface(IID_PPV_ARGS(removed.put())));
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
    std::optional<tagMatrix> initialMatrix_;
};

} // namespace kinovane
