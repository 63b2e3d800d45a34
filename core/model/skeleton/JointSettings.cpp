/*
 * Reads and changes position, rotation and scale inside one matrix that the derived class
 * supplies. Each call fetches the matrix with GetSettingsMatrix, and a put hands the changed
 * matrix back through SetSettingsMatrix, so no setting is stored here. The matrix is treated as
 * scale, then rotation, then translation, with the position in row 3; the puts for rotation and
 * scale take it apart and join it again in that order. The access by name looks the name up in a
 * table and ends in the same getters and puts.
 */
#include "skeleton/JointSettings.h"

#include "math/FiniteValues.h"
#include "math/Math3d.h"

#include <cmath>
#include <cwchar>

namespace kinovane {

namespace {

constexpr float kRadiansToDegrees = 180.0f * 0.318309886183769708f;
constexpr float kUnchanged = 0.00001f;

// Any axis other than 0 and 1 means Z here, so the range has to be checked before the call.
float Component(const tagVertex3d& v, int axis) noexcept
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

void SetComponent(tagVertex3d& v, int axis, float value) noexcept
{
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

bool ValidAxis(int axis) noexcept
{
    return axis >= 0 && axis <= 2;
}

enum class Setting { Position, Rotate, Scale };

struct SettingName {
    const wchar_t* name;
    Setting setting;
    int axis;
};

constexpr SettingName kSettingNames[] = {
    {L"X", Setting::Position, 0},     {L"Y", Setting::Position, 1},     {L"Z", Setting::Position, 2},
    {L"RotateX", Setting::Rotate, 0}, {L"RotateY", Setting::Rotate, 1}, {L"RotateZ", Setting::Rotate, 2},
    {L"ScaleX", Setting::Scale, 0},   {L"ScaleY", Setting::Scale, 1},   {L"ScaleZ", Setting::Scale, 2},
};

// Returns null both for an unknown name and for a position name when the object offers no
// position, so callers treat the two alike. The result points into the static table and is not to
// be freed.
const SettingName* FindSetting(const wchar_t* name, bool withPosition) noexcept
{
    if (!name)
        return nullptr;
    for (const SettingName& entry : kSettingNames)
        if (_wcsicmp(name, entry.name) == 0)
            return (entry.setting == Setting::Position && !withPosition) ? nullptr : &entry;
    return nullptr;
}

} // namespace

HRESULT VariantToFloat(const VARIANT* value, float* out) noexcept
{
    if (!value || !out)
        return E_POINTER;
    // The conversion goes to a separate VARIANT, so the caller's value keeps its type. A VT_R4
    // owns no memory and needs no VariantClear.
    VARIANT converted;
    VariantInit(&converted);
    // Every conversion failure, an overflow included, is reported as a type mismatch, and `out` is
    // left as it was.
    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(value), 0, VT_R4)))
        return DISP_E_TYPEMISMATCH;
    *out = V_R4(&converted);
    return S_OK;
}

HRESULT CJointSettings::GetPosition(int axis, float* out) noexcept
{
    if (!out)
        return E_POINTER;
    if (!ValidAxis(axis))
        return E_INVALIDARG;
    CMat4 m;
    if (HRESULT hr = GetSettingsMatrix(&m); FAILED(hr))
        return hr;
    *out = m.m[12 + axis];
    return S_OK;
}

HRESULT CJointSettings::PutPosition(int axis, float value) noexcept
{
    if (!ValidAxis(axis) || !AllFinite(value))
        return E_INVALIDARG;
    CMat4 m;
    if (HRESULT hr = GetSettingsMatrix(&m); FAILED(hr))
        return hr;
    // With 5 stored, a put of 5.000005 succeeds without a call to SetSettingsMatrix.
    if (!(std::fabs(m.m[12 + axis] - value) > kUnchanged))
        return S_OK;
    m.m[12 + axis] = value;
    return SetSettingsMatrix(&m);
}

HRESULT CJointSettings::GetRotate(int axis, float* out) noexcept
{
    if (!out)
        return E_POINTER;
    if (!ValidAxis(axis))
        return E_INVALIDARG;
    CMat4 m;
    if (HRESULT hr = GetSettingsMatrix(&m); FAILED(hr))
        return hr;
    *out = Component(m.GetEulerAngles(0), axis) * kRadiansToDegrees;
    return S_OK;
}

HRESULT CJointSettings::PutRotate(int axis, float degrees) noexcept
{
    if (!ValidAxis(axis) || !AllFinite(degrees))
        return E_INVALIDARG;
    CMat4 m;
    if (HRESULT hr = GetSettingsMatrix(&m); FAILED(hr))
        return hr;
    // The two other angles are read back from the matrix and used again with the new one. They
    // stay in radians; only the argument is in degrees.
    CVec3 angles = m.GetEulerAngles(0);
    SetComponent(angles, axis, degrees * kDegreesToRadians);
    const CVec3 scale = m.GetScale();
    // Multiplying by the inverse scale from the left divides rows 0 to 2 by their lengths. Row 3
    // is not affected, so the position can be taken from `unscaled`.
    CMat4 unscaled = CMat4::FromScaling(scale.x, scale.y, scale.z).GetInverse();
    unscaled.Multiply(m);
    CMat4 result = CMat4::FromScaling(scale.x, scale.y, scale.z);
    CMat4 rotation, translation;
    rotation.RotationXYZ(angles.x, angles.y, angles.z);
    translation.Translation(unscaled.m[12], unscaled.m[13], unscaled.m[14]);
    // The order matters: with the scale first it acts along the object's own axes, and with the
    // translation last the position is neither scaled nor turned.
    result.Multiply(rotation);
    result.Multiply(translation);
    return SetSettingsMatrix(&result);
}

HRESULT CJointSettings::GetScale(int axis, float* out) noexcept
{
    if (!out)
        return E_POINTER;
    if (!ValidAxis(axis))
        return E_INVALIDARG;
    CMat4 m;
    if (HRESULT hr = GetSettingsMatrix(&m); FAILED(hr))
        return hr;
    *out = Component(m.GetScale(), axis);
    return S_OK;
}

HRESULT CJointSettings::PutScale(int axis, float value) noexcept
{
    // A scale of 0 would leave a matrix that no later setting can undo.
    if (!ValidAxis(axis) || !AllFinite(value) || value == 0)
        return E_INVALIDARG;
    CMat4 m;
    if (HRESULT hr = GetSettingsMatrix(&m); FAILED(hr))
        return hr;
    CVec3 scale = m.GetScale();
    if (!(std::fabs(Component(scale, axis) - value) > kUnchanged))
        return S_OK;
    // Takes the old scale out before the new one goes in. For a scale of (2, 3, 1) and a new X of
    // 4, row 0 is divided by 2 and multiplied by 4, while rows 1 and 2 get back the lengths they
    // had.
    CMat4 unscaled = CMat4::FromScaling(scale.x, scale.y, scale.z).GetInverse();
    unscaled.Multiply(m);
    SetComponent(scale, axis, value);
    CMat4 result = CMat4::FromScaling(scale.x, scale.y, scale.z);
    result.Multiply(unscaled);
    return SetSettingsMatrix(&result);
}

HRESULT CJointSettings::GetSettingsAttribute(const wchar_t* name, VARIANT* out, bool withPosition) noexcept
{
    // S_FALSE is a success code, so a caller has to compare with S_OK to know that `out` was
    // filled.
    const SettingName* entry = FindSetting(name, withPosition);
    if (!entry || !out)
        return S_FALSE;
    float value = 0;
    HRESULT hr = entry->setting == Setting::Position ? GetPosition(entry->axis, &value)
                 : entry->setting == Setting::Rotate ? GetRotate(entry->axis, &value)
                                                     : GetScale(entry->axis, &value);
    if (FAILED(hr))
        return hr;
    // Written directly, without freeing earlier contents, so the caller passes an empty VARIANT.
    // On a failure it is not touched.
    V_VT(out) = VT_R4;
    V_R4(out) = value;
    return S_OK;
}

HRESULT CJointSettings::SetSettingsAttribute(const wchar_t* name, const VARIANT* value, bool withPosition) noexcept
{
    const SettingName* entry = FindSetting(name, withPosition);
    if (!entry || !value)
        return S_FALSE;
    float number = 0;
    // Text that reads as a number is accepted too. The range checks are left to the puts, so a
    // scale of 0 given by name fails with E_INVALIDARG.
    if (HRESULT hr = VariantToFloat(value, &number); FAILED(hr))
        return hr;
    return entry->setting == Setting::Position ? PutPosition(entry->axis, number)
           : entry->setting == Setting::Rotate ? PutRotate(entry->axis, number)
                                               : PutScale(entry->axis, number);
}

} // namespace kinovane
