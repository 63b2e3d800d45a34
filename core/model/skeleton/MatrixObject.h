// A 4 x 4 matrix kept in the tree (a bone's "LocalMatrix", a joint's
// "Matrix"), and the stateless matrix constructions that scripts and
// plug-ins reach through the same interface.
#pragma once

#include "model/ModelObject.h"

namespace kinovane {

class CMatrix4x4 final : public CModelObject<IMatrix4x4> {
public:
    CMatrix4x4() noexcept;

    // The stored matrix, read and written under the value lock.
    STDMETHODIMP GetMatrix(tagMatrix* pmtx) noexcept override;
    // Records a "Change Matrix" step when undo is on, tells the parent that
    // its matrix child changed and raises a refresh.
    STDMETHODIMP SetMatrix(tagMatrix* pmtx) noexcept override;

    STDMETHODIMP Determinant(tagMatrix* pmtx, float* pVal) noexcept override;
    STDMETHODIMP Identity(tagMatrix* pmtx) noexcept override;
    // A singular matrix leaves pmtxOut as it was.
    STDMETHODIMP Inverse(tagMatrix* pmtx, float* pdeterminant, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP LookAtLH(tagVertex3d* pEye, tagVertex3d* pAt, tagVertex3d* pUp, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP LookAtRH(tagVertex3d* pEye, tagVertex3d* pAt, tagVertex3d* pUp, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP Multiply(tagMatrix* pmtx1, tagMatrix* pmtx2, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP OrthoLH(float Width, float Height, float minZ, float maxZ, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP OrthoRH(float Width, float Height, float minZ, float maxZ, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP PerspectiveFOVLH(float fov, float aspect, float minZ, float maxZ,
                                  tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP PerspectiveFOVRH(float fov, float aspect, float minZ, float maxZ,
                                  tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP PerspectiveLH(float Width, float Height, float minZ, float maxZ, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP PerspectiveRH(float Width, float Height, float minZ, float maxZ, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP Reflect(float a, float b, float c, float d, tagMatrix* pmtx) noexcept override;
    STDMETHODIMP RotationAxis(tagVertex3d* pAxis, float angle, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP RotationX(float angle, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP RotationY(float angle, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP RotationZ(float angle, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP RotationYawPitchRoll(float Yaw, float pitch, float Roll, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP Scaling(float x, float y, float z, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP Translation(float x, float y, float z, tagMatrix* pmtxOut) noexcept override;
    STDMETHODIMP Transpose(tagMatrix* pmtx, tagMatrix* pmtxOut) noexcept override;

    // The 64 bytes of the matrix; a stream that ends before them is refused
    // and the matrix keeps its value.
    HRESULT SaveExtraData(IStream* stream) noexcept override;
    HRESULT LoadExtraData(IStream* stream, DWORD version) noexcept override;
    // A merged matrix keeps its own value.
    HRESULT MergeAttributes(IUserObject* source, IStream* stream) noexcept override;
    // A matrix read back from a stream (undo and redo of "Change Matrix")
    // is announced as SetMatrix announces one.
    void OnAttributesRead() noexcept override;

    // Direct access for the owners of matrix children.
    tagMatrix Value() noexcept;
    // The value a new owner was created with, set within the owner's own
    // creation step: no step or event of its own.
    void InitValue(const tagMatrix& value) noexcept;

private:
    // Tells the parent that its matrix child changed and raises a refresh.
    void AnnounceChange() noexcept;

    tagMatrix matrix_;
};

// InitValue of a matrix child that is a CMatrix4x4; others are left alone.
inline void InitMatrixChild(IMatrix4x4* child, const tagMatrix& value) noexcept
{
    if (auto* record = dynamic_cast<CMatrix4x4*>(child))
        record->InitValue(value);
}

} // namespace kinovane
