/*
 * Keeps an attachment's transform in its matrix child and routes angles and named attributes to
 * it. An angle put reads the matrix, turns it by the change from the stored angle and writes it
 * back through put_Matrix. The stored angles are never worked out from the matrix, so a matrix set
 * directly leaves them as they were. Creation hands the starting matrix over while the object is
 * being made.
 */
#include "skeleton/Attachment.h"

#include "classes/UserClassRoot.h"
#include "math/FiniteValues.h"
#include "math/Math3d.h"
#include "model/ChildCreation.h"
#include "model/ModelClassIDs.h"
#include "tree/Locks.h"
#include "tree/ObjectFlags.h"

#include <cmath>

namespace kinovane {

STDMETHODIMP CAttachment::get_Matrix(tagMatrix* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    if (ComPtr<IMatrix4x4> child = MatrixChild())
        child->GetMatrix(pVal);
    return S_OK;
}

STDMETHODIMP CAttachment::put_Matrix(tagMatrix* newVal) noexcept
{
    if (!newVal)
        return E_POINTER;
    if (ComPtr<IMatrix4x4> child = MatrixChild())
        return child->SetMatrix(newVal);
    return S_OK;
}

HRESULT CAttachment::GetAngle(Angle angle, float* out) noexcept
{
    if (!out)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *out = angles_[angle];
    return S_OK;
}

// Only the difference is applied: with 30 stored, a put of 400 is clamped to 360 and turns the
// matrix by 330 degrees.
HRESULT CAttachment::PutAngle(Angle angle, float degrees) noexcept
{
    CMat4 current;
    get_Matrix(&current);
    CMat4 turned;
    {
        CLockGuard lock(PropertyLock());
        // Not a number counts as too large.
        const float clamped = !(degrees <= 360.0f) ? 360.0f : degrees < 0.0f ? 0.0f : degrees;
        const float stored = angles_[angle];
        // Neither smaller nor larger means equal; returning here leaves the matrix unwritten, so
        // no undo step arises.
        if (!(clamped < stored) && !(clamped > stored))
            return S_OK;
        angles_[angle] = clamped;
        const float change = (clamped - stored) * kDegreesToRadians;
        if (angle == kPitch)
            turned.RotationX(change);
        else if (angle == kYaw)
            turned.RotationY(change);
        else
            turned.RotationZ(change);
        // The turn first: about the attachment's own axis, keeping its position.
        turned.Multiply(current);
    }
    return put_Matrix(&turned);
}

HRESULT CAttachment::GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    // S_FALSE means the name is not a transform value. Any other result is final, errors included,
    // so the object base is not asked after a failed read.
    if (name && out)
        if (HRESULT hr = GetSettingsAttribute(name, out, true); hr != S_FALSE)
            return hr;
    return CUserObject::GetSystemAttribute(name, property, out);
}

HRESULT CAttachment::SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept
{
    if (name && value)
        if (HRESULT hr = SetSettingsAttribute(name, value, true); hr != S_FALSE)
            return hr;
    return CUserObject::SetSystemAttribute(name, property, value);
}

HRESULT CAttachment::OnChildMatrixChanged() noexcept
{
    // One matrix write can alter any of the nine values, so all are announced without comparing
    // them.
    if (root_)
        for (const wchar_t* name :
             {L"x", L"y", L"z", L"RotateX", L"RotateY", L"RotateZ", L"ScaleX", L"ScaleY", L"ScaleZ"})
            root_->NotifyPropertyChangedByName(AsUserObject(), name);
    return S_OK;
}

HRESULT CreateAttachmentUnder(CUserObject* parent, const wchar_t* name, tagMatrix* matrix, IUnknown** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (matrix && !FiniteMatrix(*matrix))
        return E_INVALIDARG;
    // Setting the matrix through this callback, not by a later put_Matrix, keeps creation and
    // matrix in one undo step.
    auto prepare = [&](CUserObject* instance) {
        if (auto* record = dynamic_cast<CAttachment*>(instance); record && matrix)
            record->InitMatrix(*matrix);
    };
    ComPtr<IUserObject> created;
    if (HRESULT hr = CreateChildWithState(parent, kClassAttachment, name, prepare, created); FAILED(hr))
        return hr;
    ComPtr<IAttachment> attachment;
    if (HRESULT hr = created.As(&attachment); FAILED(hr))
        return hr;
    *out = attachment.Detach();
    return S_OK;
}

} // namespace kinovane
