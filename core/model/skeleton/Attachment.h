// A named point on a bone or on the skeleton where something is attached (a
// weapon, another character). Its place relative to the parent bone is its
// "Matrix" child; the three stored angles remember the turns made through
// their setters, each of which turns the matrix about the attachment's own
// axis by the change of the angle.
#pragma once

#include "com/ComPtr.h"
#include "skeleton/MatrixChildOwner.h"
#include "skeleton/JointSettings.h"

namespace kinovane {

class CAttachment final : public CMatrixChildOwner<IAttachment>, public CJointSettings {
public:
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return NameOf(pVal); }
    STDMETHODIMP put_Name(BSTR newVal) noexcept override { return RenameTo(newVal); }
    // Row 3 of the matrix; a put within 0.00001 of the stored value writes nothing.
    STDMETHODIMP get_x(float* pVal) noexcept override { return GetPosition(0, pVal); }
    STDMETHODIMP put_x(float newVal) noexcept override { return PutPosition(0, newVal); }
    STDMETHODIMP get_y(float* pVal) noexcept override { return GetPosition(1, pVal); }
    STDMETHODIMP put_y(float newVal) noexcept override { return PutPosition(1, newVal); }
    STDMETHODIMP get_z(float* pVal) noexcept override { return GetPosition(2, pVal); }
    STDMETHODIMP put_z(float newVal) noexcept override { return PutPosition(2, newVal); }
    STDMETHODIMP get_pitch(float* pVal) noexcept override { return GetAngle(kPitch, pVal); }
    STDMETHODIMP put_pitch(float newVal) noexcept override { return PutAngle(kPitch, newVal); }
    STDMETHODIMP get_Yaw(float* pVal) noexcept override { return GetAngle(kYaw, pVal); }
    STDMETHODIMP put_Yaw(float newVal) noexcept override { return PutAngle(kYaw, newVal); }
    STDMETHODIMP get_Roll(float* pVal) noexcept override { return GetAngle(kRoll, pVal); }
    STDMETHODIMP put_Roll(float newVal) noexcept override { return PutAngle(kRoll, newVal); }
    // Without the "Matrix" child the caller's matrix stays as it was.
    STDMETHODIMP get_Matrix(tagMatrix* pVal) noexcept override;
    // Without the "Matrix" child nothing is written.
    STDMETHODIMP put_Matrix(tagMatrix* newVal) noexcept override;
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override { return IconOf(pVal); }

    HRESULT GetSettingsMatrix(tagMatrix* out) noexcept override { return get_Matrix(out); }
    HRESULT SetSettingsMatrix(tagMatrix* value) noexcept override { return put_Matrix(value); }

    // "X" ... "ScaleZ" (any case) as VT_R4; other names go to the object base.
    HRESULT GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;
    HRESULT SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept override;

    // Property sheets refresh the nine transform values.
    HRESULT OnChildMatrixChanged() noexcept override;

private:
    enum Angle { kPitch, kYaw, kRoll, kAngleCount };

    HRESULT GetAngle(Angle angle, float* out) noexcept;
    HRESULT PutAngle(Angle angle, float degrees) noexcept;

    float angles_[kAngleCount] = {0, 0, 0};
};

// A new attachment as the last child of `parent` (a bone or a skeleton),
// created with its insert event and creation undo step; then, when `matrix`
// is given, its matrix is set. Null `out` is refused before anything is made.
HRESULT CreateAttachmentUnder(CUserObject* parent, const wchar_t* name, tagMatrix* matrix, IUnknown** out) noexcept;

} // namespace kinovane
