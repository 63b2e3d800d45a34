/*
 * Keeps one matrix as a value in the model tree and offers a set of matrix constructions beside
 * it. The stored matrix_ is read and written under the property lock; SetMatrix and
 * OnAttributesRead then pass through AnnounceChange, while InitValue and LoadExtraData store
 * without announcing. The constructions leave matrix_ alone and work only on their arguments.
 * Matrices are sixteen floats row by row and act on row vectors, so a translation sits in elements
 * 12 to 14 and the left factor of a product is applied first.
 */
#include "skeleton/MatrixObject.h"

#include "classes/UserClassRoot.h"
#include "com/ComPtr.h"
#include "math/FiniteValues.h"
#include "math/Math3d.h"
#include "StreamHelpers.h"
#include "tree/Locks.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kinovane {

namespace {

constexpr DWORD kRefreshChanged = 1;
constexpr DWORD kCopyAttributes = 1;

// A CMat4 starts as the identity, so an all-zero start needs the plain struct.
tagMatrix Zero() noexcept
{
    tagMatrix z{};
    return z;
}

// Rows (x.x, y.x, z.x, 0), (x.y, y.y, z.y, 0), (x.z, y.z, z.z, 0), (-x.eye, -y.eye, -z.eye, 1).
void LookAt(const CVec3& eye, const CVec3& zAxis, const tagVertex3d& up, tagMatrix& out) noexcept
{
    CVec3 x, y;
    // The cross product gives a unit x only after normalising; y, made from two perpendicular unit
    // vectors, has length 1 already. An up parallel to zAxis has a zero cross product and so
    // determines no x.
    CVec3(up).Cross(zAxis, x);
    x.NormalizeInPlace();
    zAxis.Cross(x, y);
    // The last row moves the eye to the origin: for an eye at (0, 0, -5) looking along +z, element
    // 14 is 5, and -5 + 5 = 0.
    const float r[16] = {x.x, y.x, zAxis.x, 0, x.y,         y.y,         zAxis.y,         0,
                         x.z, y.z, zAxis.z, 0, -x.Dot(eye), -y.Dot(eye), -zAxis.Dot(eye), 1};
    std::copy(std::begin(r), std::end(r), out.m);
}

// The parameters are named by row and column counted from 1. Element 15 stays 0, so w comes from z
// alone: m34 is 1 for a view along +z and -1 for one along -z.
tagMatrix Perspective(float m11, float m22, float m33, float m34, float m43) noexcept
{
    tagMatrix out = Zero();
    out.m[0] = m11, out.m[5] = m22, out.m[10] = m33, out.m[11] = m34, out.m[14] = m43;
    return out;
}

} // namespace

CMatrix4x4::CMatrix4x4() noexcept : matrix_(CMat4()) {}

tagMatrix CMatrix4x4::Value() noexcept
{
    // The caller gets a copy and can compute with it after the lock is gone.
    CLockGuard lock(PropertyLock());
    return matrix_;
}

void CMatrix4x4::InitValue(const tagMatrix& value) noexcept
{
    CLockGuard lock(PropertyLock());
    matrix_ = value;
}

STDMETHODIMP CMatrix4x4::GetMatrix(tagMatrix* pmtx) noexcept
{
    if (!pmtx)
        return E_POINTER;
    *pmtx = Value();
    return S_OK;
}

STDMETHODIMP CMatrix4x4::SetMatrix(tagMatrix* pmtx) noexcept
{
    if (!pmtx)
        return E_POINTER;
    // Refused before anything happens: no undo step, no write and no announcement.
    if (!FiniteMatrix(*pmtx))
        return E_INVALIDARG;
    const tagMatrix value = *pmtx;
    // Requested while matrix_ still holds the old value, which is the one undo has to bring back.
    if (root_ && root_->IsUndoEnabled())
        root_->RequestCopyUndo(this, kCopyAttributes, L"Change Matrix");
    {
        // The lock ends with this block, so the parent and the listeners are not called under it.
        CLockGuard lock(PropertyLock());
        matrix_ = value;
    }
    AnnounceChange();
    return S_OK;
}

void CMatrix4x4::AnnounceChange() noexcept
{
    ComPtr<CUserObject> parent;
    {
        // The tree lock covers only the look at the parent; the reference taken here keeps the
        // parent alive for the call after the lock is released. A matrix without a parent or root
        // skips that notice.
        CTreeLockGuard lock;
        parent = ComPtr<CUserObject>(Parent());
    }
    if (parent)
        parent->OnChildMatrixChanged();
    if (root_)
        root_->FireRefresh(this, kRefreshChanged);
}

void CMatrix4x4::OnAttributesRead() noexcept
{
    AnnounceChange();
}

STDMETHODIMP CMatrix4x4::Determinant(tagMatrix* pmtx, float* pVal) noexcept
{
    if (!pmtx || !pVal)
        return E_POINTER;
    *pVal = CMat4(*pmtx).Determinant();
    return S_OK;
}

STDMETHODIMP CMatrix4x4::Identity(tagMatrix* pmtx) noexcept
{
    if (!pmtx)
        return E_POINTER;
    *pmtx = CMat4();
    return S_OK;
}

STDMETHODIMP CMatrix4x4::Inverse(tagMatrix* pmtx, float* pdeterminant, tagMatrix* pmtxOut) noexcept
{
    if (!pmtx || !pmtxOut)
        return E_POINTER;
    CMat4 m(*pmtx);
    const float det = m.Determinant();
    if (pdeterminant)
        *pdeterminant = det;
    // NaN needs its own test because it compares unequal to 0. Both cases still return S_OK, so a
    // caller learns of them only through pdeterminant.
    if (det == 0.0f || std::isnan(det))
        return S_OK;
    m.Invert(det);
    *pmtxOut = m;
    return S_OK;
}

STDMETHODIMP CMatrix4x4::LookAtLH(tagVertex3d* pEye, tagVertex3d* pAt, tagVertex3d* pUp, tagMatrix* pmtxOut) noexcept
{
    if (!pEye || !pAt || !pUp || !pmtxOut)
        return E_POINTER;
    // Left-handed: z points from the eye to the target.
    const CVec3 z = CVec3(pAt->x - pEye->x, pAt->y - pEye->y, pAt->z - pEye->z).Normalized();
    LookAt(*pEye, z, *pUp, *pmtxOut);
    return S_OK;
}

STDMETHODIMP CMatrix4x4::LookAtRH(tagVertex3d* pEye, tagVertex3d* pAt, tagVertex3d* pUp, tagMatrix* pmtxOut) noexcept
{
    if (!pEye || !pAt || !pUp || !pmtxOut)
        return E_POINTER;
    // Right-handed: z points from the target back to the eye, which also turns x round, while y
    // stays.
    const CVec3 z = CVec3(pEye->x - pAt->x, pEye->y - pAt->y, pEye->z - pAt->z).Normalized();
    LookAt(*pEye, z, *pUp, *pmtxOut);
    return S_OK;
}

STDMETHODIMP CMatrix4x4::Multiply(tagMatrix* pmtx1, tagMatrix* pmtx2, tagMatrix* pmtxOut) noexcept
{
    if (!pmtx1 || !pmtx2 || !pmtxOut)
        return E_POINTER;
    // The product is built aside, so pmtxOut may be either input. pmtx1 is applied first.
    CMat4 product(*pmtx1);
    product.Multiply(*pmtx2);
    *pmtxOut = product;
    return S_OK;
}

STDMETHODIMP CMatrix4x4::OrthoLH(float Width, float Height, float minZ, float maxZ, tagMatrix* pmtxOut) noexcept
{
    if (!pmtxOut)
        return E_POINTER;
    CMat4 m;
    // Depth minZ goes to 0 and maxZ to 1: with 1 and 3 the scale is 0.5 and the offset -0.5. Equal
    // depths would divide by zero.
    m.m[0] = 2.0f / Width, m.m[5] = 2.0f / Height, m.m[10] = 1.0f / (maxZ - minZ);
    m.m[14] = minZ / (minZ - maxZ);
    *pmtxOut = m;
    return S_OK;
}

STDMETHODIMP CMatrix4x4::OrthoRH(float Width, float Height, float minZ, float maxZ, tagMatrix* pmtxOut) noexcept
{
    if (!pmtxOut)
        return E_POINTER;
    CMat4 m;
    // The negated scale serves a view along -z: with 1 and 3, z = -1 gives 0 and z = -3 gives 1.
    m.m[0] = 2.0f / Width, m.m[5] = 2.0f / Height, m.m[10] = 1.0f / (minZ - maxZ);
    m.m[14] = minZ / (minZ - maxZ);
    *pmtxOut = m;
    return S_OK;
}

STDMETHODIMP CMatrix4x4::PerspectiveFOVLH(float fov, float aspect, float minZ, float maxZ, tagMatrix* pmtxOut) noexcept
{
    if (!pmtxOut)
        return E_POINTER;
    // The cotangent of half the vertical angle, in radians; a quarter turn gives 1, and an aspect
    // of 2 then halves the x scale.
    const float y = std::cos(fov / 2) / std::sin(fov / 2);
    *pmtxOut = Perspective(y / aspect, y, maxZ / (maxZ - minZ), 1, -minZ * maxZ / (maxZ - minZ));
    return S_OK;
}

STDMETHODIMP CMatrix4x4::PerspectiveFOVRH(float fov, float aspect, float minZ, float maxZ, tagMatrix* pmtxOut) noexcept
{
    if (!pmtxOut)
        return E_POINTER;
    const float y = std::cos(fov / 2) / std::sin(fov / 2);
    *pmtxOut = Perspective(y / aspect, y, maxZ / (minZ - maxZ), -1, minZ * maxZ / (minZ - maxZ));
    return S_OK;
}

STDMETHODIMP CMatrix4x4::PerspectiveLH(float Width, float Height, float minZ, float maxZ, tagMatrix* pmtxOut) noexcept
{
    // Width and Height are measured at the near plane, hence the factor minZ: with Width 4 and
    // minZ 1, x = 2 on that plane lands on 1.
    if (!pmtxOut)
        return E_POINTER;
    *pmtxOut = Perspective(2 * minZ / Width, 2 * minZ / Height, maxZ / (maxZ - minZ), 1, -minZ * maxZ / (maxZ - minZ));
    return S_OK;
}

STDMETHODIMP CMatrix4x4::PerspectiveRH(float Width, float Height, float minZ, float maxZ, tagMatrix* pmtxOut) noexcept
{
    if (!pmtxOut)
        return E_POINTER;
    *pmtxOut = Perspective(2 * minZ / Width, 2 * minZ / Height, maxZ / (minZ - maxZ), -1, minZ * maxZ / (minZ - maxZ));
    return S_OK;
}

STDMETHODIMP CMatrix4x4::Reflect(float a, float b, float c, float d, tagMatrix* pmtx) noexcept
{
    if (!pmtx)
        return E_POINTER;
    // d is divided along with the normal so that the plane stays where it is: (0, 0, 2, -4)
    // becomes (0, 0, 1, -2), and z goes to 4 - z. A zero normal skips the division and yields the
    // identity.
    const float length = std::sqrt(a * a + b * b + c * c);
    if (length != 0.0f)
        a /= length, b /= length, c /= length, d /= length;
    const float r[16] = {1 - 2 * a * a, -2 * a * b, -2 * a * c,    0, -2 * a * b, 1 - 2 * b * b, -2 * b * c, 0,
                         -2 * a * c,    -2 * b * c, 1 - 2 * c * c, 0, -2 * a * d, -2 * b * d,    -2 * c * d, 1};
    std::copy(std::begin(r), std::end(r), pmtx->m);
    return S_OK;
}

STDMETHODIMP CMatrix4x4::RotationAxis(tagVertex3d* pAxis, float angle, tagMatrix* pmtxOut) noexcept
{
    if (!pAxis || !pmtxOut)
        return E_POINTER;
    // Rodrigues' formula holds for a unit axis only, hence the normalising. For the Z axis it
    // reduces to RotationZ.
    const CVec3 v = CVec3(*pAxis).Normalized();
    const float s = std::sin(angle), c = std::cos(angle), t = 1 - c;
    CMat4 m;
    m.m[0] = t * v.x * v.x + c, m.m[1] = t * v.x * v.y + s * v.z, m.m[2] = t * v.x * v.z - s * v.y;
    m.m[4] = t * v.x * v.y - s * v.z, m.m[5] = t * v.y * v.y + c, m.m[6] = t * v.y * v.z + s * v.x;
    m.m[8] = t * v.x * v.z + s * v.y, m.m[9] = t * v.y * v.z - s * v.x, m.m[10] = t * v.z * v.z + c;
    *pmtxOut = m;
    return S_OK;
}

STDMETHODIMP CMatrix4x4::RotationX(float angle, tagMatrix* pmtxOut) noexcept
{
    if (!pmtxOut)
        return E_POINTER;
    CMat4 m;
    m.RotationX(angle);
    *pmtxOut = m;
    return S_OK;
}

STDMETHODIMP CMatrix4x4::RotationY(float angle, tagMatrix* pmtxOut) noexcept
{
    if (!pmtxOut)
        return E_POINTER;
    CMat4 m;
    m.RotationY(angle);
    *pmtxOut = m;
    return S_OK;
}

STDMETHODIMP CMatrix4x4::RotationZ(float angle, tagMatrix* pmtxOut) noexcept
{
    if (!pmtxOut)
        return E_POINTER;
    CMat4 m;
    m.RotationZ(angle);
    *pmtxOut = m;
    return S_OK;
}

STDMETHODIMP CMatrix4x4::RotationYawPitchRoll(float Yaw, float pitch, float Roll, tagMatrix* pmtxOut) noexcept
{
    if (!pmtxOut)
        return E_POINTER;
    // Each Multiply appends a turn, so the order is roll, pitch, yaw. With roll and pitch a
    // quarter turn each, X goes to Y and then to Z.
    CMat4 m, x, y;
    m.RotationZ(Roll);
    x.RotationX(pitch);
    y.RotationY(Yaw);
    m.Multiply(x);
    m.Multiply(y);
    *pmtxOut = m;
    return S_OK;
}

STDMETHODIMP CMatrix4x4::Scaling(float x, float y, float z, tagMatrix* pmtxOut) noexcept
{
    if (!pmtxOut)
        return E_POINTER;
    *pmtxOut = CMat4::FromScaling(x, y, z);
    return S_OK;
}

STDMETHODIMP CMatrix4x4::Translation(float x, float y, float z, tagMatrix* pmtxOut) noexcept
{
    if (!pmtxOut)
        return E_POINTER;
    CMat4 m;
    m.Translation(x, y, z);
    *pmtxOut = m;
    return S_OK;
}

STDMETHODIMP CMatrix4x4::Transpose(tagMatrix* pmtx, tagMatrix* pmtxOut) noexcept
{
    if (!pmtx || !pmtxOut)
        return E_POINTER;
    const tagMatrix in = *pmtx; // pmtxOut may be pmtx
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            pmtxOut->m[4 * r + c] = in.m[4 * c + r];
    return S_OK;
}

HRESULT CMatrix4x4::SaveExtraData(IStream* stream) noexcept
{
    // Copied first, so the lock is not held during the stream write.
    const tagMatrix value = Value();
    return WriteExact(stream, &value, sizeof value);
}

HRESULT CMatrix4x4::LoadExtraData(IStream* stream, DWORD) noexcept
{
    // Read into a local, so a short stream leaves matrix_ untouched. The version is not looked at,
    // and announcing is left to OnAttributesRead.
    tagMatrix value;
    if (!stream)
        return E_FAIL;
    if (HRESULT hr = ReadExact(stream, &value, sizeof value); FAILED(hr))
        return hr;
    CLockGuard lock(PropertyLock());
    matrix_ = value;
    return S_OK;
}

HRESULT CMatrix4x4::MergeAttributes(IUserObject* source, IStream*) noexcept
{
    // The query only tests that the source is a matrix; nothing is taken from it. A null source
    // fails as well.
    ComPtr<IMatrix4x4> matrix;
    return source && SUCCEEDED(source->QueryInterface(IID_PPV_ARGS(matrix.put()))) ? S_OK : E_FAIL;
}

} // namespace kinovane
