// The "Transform" properties that bones, attachments and joints share:
// position, rotation in degrees and scale, each read from and written back
// to a matrix that the object supplies. Axis 0, 1, 2 is X, Y, Z.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

class CJointSettings {
public:
    virtual ~CJointSettings() = default;

    virtual HRESULT GetSettingsMatrix(tagMatrix* out) noexcept = 0;
    virtual HRESULT SetSettingsMatrix(tagMatrix* value) noexcept = 0;

    // Row 3 of the matrix; a put that changes nothing beyond 0.00001 writes nothing.
    HRESULT GetPosition(int axis, float* out) noexcept;
    HRESULT PutPosition(int axis, float value) noexcept;
    // The Euler angles (order 0) of the matrix in degrees. A put keeps the
    // scale and the position and always writes.
    HRESULT GetRotate(int axis, float* out) noexcept;
    HRESULT PutRotate(int axis, float degrees) noexcept;
    // The lengths of rows 0, 1, 2. A put rescales that row only.
    HRESULT GetScale(int axis, float* out) noexcept;
    HRESULT PutScale(int axis, float value) noexcept;

    // The settings attributes by name ("X" ... "ScaleZ", any case): S_OK and a
    // VT_R4 value, or S_FALSE for a name that is not one of them.
    HRESULT GetSettingsAttribute(const wchar_t* name, VARIANT* out, bool withPosition) noexcept;
    // A value that does not convert to a float is refused with
    // DISP_E_TYPEMISMATCH; S_FALSE for a name that is not one of them.
    HRESULT SetSettingsAttribute(const wchar_t* name, const VARIANT* value, bool withPosition) noexcept;
};

// The value as a float, or DISP_E_TYPEMISMATCH when it does not convert.
HRESULT VariantToFloat(const VARIANT* value, float* out) noexcept;

} // namespace kinovane
