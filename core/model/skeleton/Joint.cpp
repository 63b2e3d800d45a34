/*
 * Holds how a joint may move: a mask of motions, a start and sweep for each axis, a roll, and the
 * locked and anchor flags. Access by attribute name converts the value and then calls the same
 * typed methods as COM callers, so both share checks and notifications. The setters for type,
 * flags, roll and limits swap the value under the property lock and announce old and new after
 * releasing it. Changes that affect the limit shapes raise a dirty flag, which TakeGeometryDirty
 * reads and clears; the shape meshes and outlines are made on first request.
 */
#include "skeleton/Joint.h"

#include "classes/UserClassRoot.h"
#include "math/FiniteValues.h"
#include "math/Math3d.h"
#include "mesh/MeshCore.h"
#include "model/ModelClassIDs.h"
#include "tree/Locks.h"

#include <cwchar>
#include <new>

namespace kinovane {

namespace {

// Ties an attribute name to a place in limits_: limit picks the row, and sweep picks column 1
// instead of the start in column 0.
struct LimitName {
    const wchar_t* name;
    CJoint::Limit limit;
    bool sweep;
};

// Read in both directions: FindLimit goes from name to limit, PutLimit from limit to name. Each
// pair of limit and sweep must stand here once, or a change would be announced twice or not at
// all.
constexpr LimitName kLimitNames[] = {
    {L"PitchStart", CJoint::kPitch, false},   {L"PitchSweep", CJoint::kPitch, true},
    {L"YawStart", CJoint::kYaw, false},       {L"YawSweep", CJoint::kYaw, true},
    {L"RollStart", CJoint::kRoll, false},     {L"RollSweep", CJoint::kRoll, true},
    {L"SlideStartX", CJoint::kSlideX, false}, {L"SlideSweepX", CJoint::kSlideX, true},
    {L"SlideStartY", CJoint::kSlideY, false}, {L"SlideSweepY", CJoint::kSlideY, true},
    {L"SlideStartZ", CJoint::kSlideZ, false}, {L"SlideSweepZ", CJoint::kSlideZ, true},
};

// Ignores case and returns a pointer into the static table, or null for an unknown name. The name
// itself must not be null.
const LimitName* FindLimit(const wchar_t* name) noexcept
{
    for (const LimitName& entry : kLimitNames)
        if (_wcsicmp(name, entry.name) == 0)
            return &entry;
    return nullptr;
}

// The output is initialised first because VariantChangeType expects a valid destination. Every
// conversion failure becomes DISP_E_TYPEMISMATCH. Callers ask for booleans, integers and floats,
// which own no memory, so they need not clear the result.
HRESULT Convert(const VARIANT* value, VARTYPE type, VARIANT& out) noexcept
{
    VariantInit(&out);
    return FAILED(VariantChangeType(&out, const_cast<VARIANT*>(value), 0, type)) ? DISP_E_TYPEMISMATCH : S_OK;
}

} // namespace

// Joins the names of the set bits from low to high: 5 is bits 0 and 2 and gives "Pitch+Roll". Bits
// above 5 are ignored. The string may throw bad_alloc, which a noexcept caller has to catch.
std::wstring JointMotionText(ULONG jointType)
{
    if (jointType == 0)
        return L"(no motion)";
    static constexpr const wchar_t* kNames[] = {L"Pitch", L"Yaw", L"Roll", L"X", L"Y", L"Z"};
    std::wstring text;
    for (int bit = 0; bit < 6; ++bit) {
        if (!(jointType & (1u << bit)))
            continue;
        if (!text.empty())
            text += L'+';
        text += kNames[bit];
    }
    return text;
}

CJoint::CJoint() noexcept
{
    for (auto& limit : limits_)
        limit[0] = 0, limit[1] = 360;
}

// Makes the mesh on first use, under the lock so that two threads cannot both create it. The joint
// keeps ownership and the pointer comes without an added reference. Null means an index out of
// range or a failed creation, which the next call tries again.
IMesh* CJoint::LimitMesh(size_t index) noexcept
{
    if (index >= kShapeCount)
        return nullptr;
    CLockGuard lock(PropertyLock());
    if (!meshes_[index])
        CMesh::Create(meshes_[index].put());
    return meshes_[index].Get();
}

// Allocates the outlines for all shapes as one array on first use. Without memory it returns null,
// since an exception could not leave this method.
JointOutline* CJoint::Outline(size_t index) noexcept
{
    if (index >= kShapeCount)
        return nullptr;
    CLockGuard lock(PropertyLock());
    if (!outlines_)
        outlines_.reset(new (std::nothrow) JointOutline[kShapeCount]);
    return outlines_ ? &outlines_[index] : nullptr;
}

// Reads and clears in one locked step, so a change made by another thread in between cannot be
// lost. The caller that gets true has to do the rebuilding, as the next call returns false.
bool CJoint::TakeGeometryDirty() noexcept
{
    CLockGuard lock(PropertyLock());
    const bool dirty = geometryDirty_;
    geometryDirty_ = false;
    return dirty;
}

// Must be called without the property lock, so that listeners reading the joint back do not run
// under it. Without a root nobody is notified, but the dirty flag is still set.
void CJoint::Announce(const wchar_t* name, VARIANT& newValue, VARIANT& oldValue, bool dirty) noexcept
{
    if (root_) {
        FirePropertyChangeByName(name, &newValue, &oldValue, TRUE);
        root_->NotifyPropertyChangedByName(AsUserObject(), L"Joint");
    }
    if (dirty) {
        CLockGuard lock(PropertyLock());
        geometryDirty_ = true;
    }
}

STDMETHODIMP CJoint::get_Joint(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    ULONG type = 0;
    {
        CLockGuard lock(PropertyLock());
        type = jointType_;
    }
    // Building the text can throw, and an exception leaving a noexcept method would end the
    // process. A failed allocation on either route gives a null string and E_OUTOFMEMORY.
    try {
        *pVal = SysAllocString(JointMotionText(type).c_str());
    } catch (const std::bad_alloc&) {
        *pVal = nullptr;
    }
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

// Accepts and ignores the text, because it is derived from the joint type; put_JointType changes
// the motions.
STDMETHODIMP CJoint::put_Joint(BSTR) noexcept
{
    return S_OK;
}

// Without a readable matrix child this succeeds and leaves *pVal as it was, so the caller should
// fill it beforehand.
STDMETHODIMP CJoint::get_Matrix(tagMatrix* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    ComPtr<IMatrix4x4> child = MatrixChild();
    if (!child)
        return S_OK;
    CMat4 m;
    if (FAILED(child->GetMatrix(&m)))
        return S_OK;
    m.Orthonormalize();
    *pVal = m;
    return S_OK;
}

// Also writes the orthonormalised matrix back into the caller's, even when there is no child to
// store it. Non-finite input is refused first, as it would spread through the normalisation.
STDMETHODIMP CJoint::put_Matrix(tagMatrix* newVal) noexcept
{
    if (!newVal)
        return E_POINTER;
    if (!FiniteMatrix(*newVal))
        return E_INVALIDARG;
    ComPtr<IMatrix4x4> child = MatrixChild();
    CMat4 m(*newVal);
    m.Orthonormalize();
    *newVal = m;
    if (!child)
        return S_OK;
    if (HRESULT hr = child->SetMatrix(newVal); FAILED(hr))
        return hr;
    CLockGuard lock(PropertyLock());
    geometryDirty_ = true;
    return S_OK;
}

STDMETHODIMP CJoint::get_JointType(ULONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = jointType_;
    return S_OK;
}

// Any bit pattern is stored unchecked. The announced values are signed, so a mask with the top bit
// set reaches listeners as a negative number.
STDMETHODIMP CJoint::put_JointType(ULONG newVal) noexcept
{
    VARIANT now, old;
    V_VT(&now) = V_VT(&old) = VT_I4;
    {
        CLockGuard lock(PropertyLock());
        V_I4(&old) = LONG(jointType_);
        jointType_ = newVal;
    }
    V_I4(&now) = LONG(newVal);
    Announce(L"JointType", now, old, true);
    return S_OK;
}

STDMETHODIMP CJoint::get_Locked(VARIANT_BOOL* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = locked_;
    return S_OK;
}

STDMETHODIMP CJoint::put_Locked(VARIANT_BOOL newVal) noexcept
{
    VARIANT now, old;
    // VARIANT_BOOL is a 16-bit integer, so it fits VT_I2 unchanged: true is announced as -1.
    V_VT(&now) = V_VT(&old) = VT_I2;
    {
        CLockGuard lock(PropertyLock());
        V_I2(&old) = locked_;
        locked_ = newVal;
    }
    V_I2(&now) = newVal;
    // The lock flag does not affect the limit shapes, so they are not marked for rebuilding.
    Announce(L"Locked", now, old, false);
    return S_OK;
}

STDMETHODIMP CJoint::get_IsAnchor(VARIANT_BOOL* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = isAnchor_;
    return S_OK;
}

STDMETHODIMP CJoint::put_IsAnchor(VARIANT_BOOL newVal) noexcept
{
    VARIANT now, old;
    V_VT(&now) = V_VT(&old) = VT_I2;
    {
        CLockGuard lock(PropertyLock());
        V_I2(&old) = isAnchor_;
        isAnchor_ = newVal;
    }
    V_I2(&now) = newVal;
    Announce(L"IsAnchor", now, old, false);
    return S_OK;
}

STDMETHODIMP CJoint::get_JointRoll(float* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = jointRoll_;
    return S_OK;
}

STDMETHODIMP CJoint::put_JointRoll(float newVal) noexcept
{
    if (!AllFinite(newVal))
        return E_INVALIDARG;
    VARIANT now, old;
    V_VT(&now) = V_VT(&old) = VT_R4;
    {
        CLockGuard lock(PropertyLock());
        V_R4(&old) = jointRoll_;
        jointRoll_ = newVal;
    }
    V_R4(&now) = newVal;
    Announce(L"JointRoll", now, old, true);
    return S_OK;
}

HRESULT CJoint::GetLimit(Limit limit, bool sweep, float* out) noexcept
{
    if (!out)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *out = limits_[limit][sweep ? 1 : 0];
    return S_OK;
}

// Example: PutLimit(kYaw, true, 90) stores 90 in limits_[kYaw][1] and announces it as "YawSweep".
// The limit is used as an index without a range check.
HRESULT CJoint::PutLimit(Limit limit, bool sweep, float value) noexcept
{
    if (!AllFinite(value))
        return E_INVALIDARG;
    VARIANT now, old;
    V_VT(&now) = V_VT(&old) = VT_R4;
    {
        CLockGuard lock(PropertyLock());
        V_R4(&old) = limits_[limit][sweep ? 1 : 0];
        limits_[limit][sweep ? 1 : 0] = value;
    }
    V_R4(&now) = value;
    for (const LimitName& entry : kLimitNames)
        if (entry.limit == limit && entry.sweep == sweep)
            Announce(entry.name, now, old, true);
    return S_OK;
}

HRESULT CJoint::GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    if (!name || !out)
        return CModelObject::GetSystemAttribute(name, property, out);
    // The type tag is set first, then the getter writes straight into the VARIANT. Its old content
    // is not released, so the caller should pass an empty one.
    if (_wcsicmp(name, L"Locked") == 0 || _wcsicmp(name, L"IsAnchor") == 0) {
        V_VT(out) = VT_BOOL;
        return _wcsicmp(name, L"Locked") == 0 ? get_Locked(&V_BOOL(out)) : get_IsAnchor(&V_BOOL(out));
    }
    if (_wcsicmp(name, L"JointType") == 0) {
        V_VT(out) = VT_UI4;
        return get_JointType(&V_UI4(out));
    }
    if (_wcsicmp(name, L"JointRoll") == 0) {
        V_VT(out) = VT_R4;
        return get_JointRoll(&V_R4(out));
    }
    if (const LimitName* entry = FindLimit(name)) {
        V_VT(out) = VT_R4;
        return GetLimit(entry->limit, entry->sweep, &V_R4(out));
    }
    // S_FALSE means that the name is not a setting. Any other result, errors included, is final
    // and ends the search.
    if (HRESULT hr = GetSettingsAttribute(name, out, false); hr != S_FALSE)
        return hr;
    return CUserObject::GetSystemAttribute(name, property, out);
}

// Converts before storing, so a refused value changes nothing: the text "12.5" becomes the float
// 12.5 for PitchStart, while words give DISP_E_TYPEMISMATCH.
HRESULT CJoint::SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept
{
    if (!name || !value)
        return CUserObject::SetSystemAttribute(name, property, value);
    VARIANT converted;
    if (_wcsicmp(name, L"Locked") == 0 || _wcsicmp(name, L"IsAnchor") == 0) {
        if (HRESULT hr = Convert(value, VT_BOOL, converted); FAILED(hr))
            return hr;
        return _wcsicmp(name, L"Locked") == 0 ? put_Locked(V_BOOL(&converted)) : put_IsAnchor(V_BOOL(&converted));
    }
    if (_wcsicmp(name, L"JointType") == 0) {
        if (HRESULT hr = Convert(value, VT_UI4, converted); FAILED(hr))
            return hr;
        return put_JointType(V_UI4(&converted));
    }
    if (_wcsicmp(name, L"JointRoll") == 0) {
        if (HRESULT hr = Convert(value, VT_R4, converted); FAILED(hr))
            return hr;
        return put_JointRoll(V_R4(&converted));
    }
    if (const LimitName* entry = FindLimit(name)) {
        if (HRESULT hr = Convert(value, VT_R4, converted); FAILED(hr))
            return hr;
        return PutLimit(entry->limit, entry->sweep, V_R4(&converted));
    }
    if (HRESULT hr = SetSettingsAttribute(name, value, false); hr != S_FALSE)
        return hr;
    return CUserObject::SetSystemAttribute(name, property, value);
}

// The inner block releases the lock before listeners are told. All three angles are announced
// because the call does not say which part of the matrix changed.
HRESULT CJoint::OnChildMatrixChanged() noexcept
{
    {
        CLockGuard lock(PropertyLock());
        geometryDirty_ = true;
    }
    if (root_)
        for (const wchar_t* name : {L"RotateX", L"RotateY", L"RotateZ"})
            root_->NotifyPropertyChangedByName(AsUserObject(), name);
    return S_OK;
}

} // namespace kinovane
