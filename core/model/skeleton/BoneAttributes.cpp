// A bone's built-in attributes by name. Writes convert the value to the
// property's own type first and refuse one that does not convert, so a
// value of another type is never read as raw bytes.
#include "skeleton/Bone.h"

#include "classes/UserClassRoot.h"
#include "tree/Locks.h"

#include <cwchar>

namespace kinovane {

namespace {

// Ties an attribute name to the IBone getter and setter that serve it. The member pointers are
// virtual, so a call through them reaches CBone's overrides with their own checks and joint
// forwarding.
struct FloatAttribute {
    const wchar_t* name;
    HRESULT (STDMETHODCALLTYPE IBone::*get)(float*);
    HRESULT (STDMETHODCALLTYPE IBone::*put)(float);
};

// Both GetSystemAttribute and SetSystemAttribute search this table, so one row makes a float
// attribute readable and writable. Length works on the local matrix; the other rows forward to the
// joint child and give E_FAIL without one.
constexpr FloatAttribute kFloatAttributes[] = {
    {L"JointRoll", &IBone::get_JointRoll, &IBone::put_JointRoll},
    {L"Length", &IBone::get_Length, &IBone::put_Length},
    {L"PitchStart", &IBone::get_PitchStart, &IBone::put_PitchStart},
    {L"PitchSweep", &IBone::get_PitchSweep, &IBone::put_PitchSweep},
    {L"YawStart", &IBone::get_YawStart, &IBone::put_YawStart},
    {L"YawSweep", &IBone::get_YawSweep, &IBone::put_YawSweep},
    {L"RollStart", &IBone::get_RollStart, &IBone::put_RollStart},
    {L"RollSweep", &IBone::get_RollSweep, &IBone::put_RollSweep},
};

// Ignores case, so "jointroll" finds JointRoll. Neither string may be null; the attribute methods
// check the name before they call this.
bool Is(const wchar_t* name, const wchar_t* wanted) noexcept
{
    return _wcsicmp(name, wanted) == 0;
}

// Leaves the source value untouched and reports every failed conversion as DISP_E_TYPEMISMATCH.
// The string "45" asked for as VT_R4 gives 45.0, while 300 asked for as VT_UI1 overflows and is
// refused. The types requested here own no memory, so callers need no VariantClear; a type such as
// VT_BSTR would.
HRESULT Convert(const VARIANT* value, VARTYPE type, VARIANT& out) noexcept
{
    VariantInit(&out);
    return FAILED(VariantChangeType(&out, const_cast<VARIANT*>(value), 0, type)) ? DISP_E_TYPEMISMATCH : S_OK;
}

constexpr const wchar_t* kJointValues[] = {
    L"SlideStartX", L"SlideSweepX", L"SlideStartY", L"SlideSweepY", L"SlideStartZ", L"SlideSweepZ",
    L"ScaleStartX", L"ScaleSweepX", L"ScaleStartY", L"ScaleSweepY", L"ScaleStartZ", L"ScaleSweepZ",
};

} // namespace

// Null tells the caller to handle the value on the bone itself: the property is null or
// unresolved, the bone has no root, the name is not in kJointValues, or there is no joint child.
CUserObject* CBone::JointHolding(IUserProperty* property) noexcept
{
    // JointChild takes the same lock again further down, so this relies on the lock being
    // re-entrant.
    CTreeLockGuard lock;
    CUserObject* propertyObject = property ? ResolveProperty(property) : nullptr;
    if (!propertyObject || !root_)
        return nullptr;
    bool forwarded = false;
    for (const wchar_t* name : kJointValues)
        forwarded = forwarded || Is(propertyObject->Name().c_str(), name);
    if (!forwarded)
        return nullptr;
    ComPtr<IJoint> joint = JointChild();
    return joint ? root_->FindObject(joint.Get()) : nullptr;
}

HRESULT CBone::GetValueInternal(IUserProperty* property, DWORD flags, VARIANT* out) noexcept
{
    if (CUserObject* joint = JointHolding(property))
        return joint->GetValueInternal(property, flags, out);
    return CModelObject::GetValueInternal(property, flags, out);
}

HRESULT CBone::SetValueInternal(IUserProperty* property, DWORD flags, const VARIANT* value) noexcept
{
    if (CUserObject* joint = JointHolding(property))
        return joint->SetValueInternal(property, flags, value);
    return CModelObject::SetValueInternal(property, flags, value);
}

HRESULT CBone::GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    if (!name || !out)
        return CUserObject::GetSystemAttribute(name, property, out);
    IBone* self = this;
    if (Is(name, L"ID")) {
        V_VT(out) = VT_UI1;
        return get_ID(&V_UI1(out));
    }
    if (Is(name, L"Joint")) {
        V_VT(out) = VT_BSTR;
        // The string starts as null so that the variant is valid before the getter runs; on
        // failure the type goes back to VT_EMPTY, leaving the caller no string to free.
        V_BSTR(out) = nullptr;
        const HRESULT hr = get_Joint(&V_BSTR(out));
        if (FAILED(hr))
            V_VT(out) = VT_EMPTY;
        return hr;
    }
    if (Is(name, L"JointType")) {
        V_VT(out) = VT_UI4;
        return get_JointType(&V_UI4(out));
    }
    if (Is(name, L"Locked") || Is(name, L"IsAnchor")) {
        ComPtr<IJoint> joint = JointChild();
        if (!joint)
            return E_FAIL;
        // Set only once a joint is found, so without one the output stays as it was.
        V_VT(out) = VT_BOOL;
        return Is(name, L"Locked") ? joint->get_Locked(&V_BOOL(out)) : joint->get_IsAnchor(&V_BOOL(out));
    }
    for (const FloatAttribute& entry : kFloatAttributes) {
        if (Is(name, entry.name)) {
            V_VT(out) = VT_R4;
            return (self->*entry.get)(&V_R4(out));
        }
    }
    // S_FALSE means the name was not recognised there and the search goes on; any other result,
    // failures included, is final.
    if (HRESULT hr = GetSettingsAttribute(name, out, true); hr != S_FALSE)
        return hr;
    return CUserObject::GetSystemAttribute(name, property, out);
}

HRESULT CBone::SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept
{
    if (!name || !value)
        return CUserObject::SetSystemAttribute(name, property, value);
    IBone* self = this;
    VARIANT converted;
    if (Is(name, L"ID")) {
        if (HRESULT hr = Convert(value, VT_UI1, converted); FAILED(hr))
            return hr;
        // A converted ID can still be refused: put_ID gives E_FAIL for a bone its skeleton's table
        // holds, unless the ID is the one it already has.
        return put_ID(V_UI1(&converted));
    }
    if (Is(name, L"JointType")) {
        if (HRESULT hr = Convert(value, VT_UI4, converted); FAILED(hr))
            return hr;
        return put_JointType(V_UI4(&converted));
    }
    if (Is(name, L"Locked") || Is(name, L"IsAnchor")) {
        // Conversion comes before the joint lookup, so a bad value reports a type mismatch even on
        // a bone without a joint. A number such as 1 becomes VARIANT_TRUE, which is -1.
        if (HRESULT hr = Convert(value, VT_BOOL, converted); FAILED(hr))
            return hr;
        ComPtr<IJoint> joint = JointChild();
        if (!joint)
            return E_FAIL;
        return Is(name, L"Locked") ? joint->put_Locked(V_BOOL(&converted)) : joint->put_IsAnchor(V_BOOL(&converted));
    }
    for (const FloatAttribute& entry : kFloatAttributes) {
        if (Is(name, entry.name)) {
            if (HRESULT hr = Convert(value, VT_R4, converted); FAILED(hr))
                return hr;
            // The setter applies its own rules to the converted number; put_Length, for one,
            // refuses a value that is not finite with E_INVALIDARG.
            return (self->*entry.put)(V_R4(&converted));
        }
    }
    return CUserObject::SetSystemAttribute(name, property, value);
}

} // namespace kinovane
