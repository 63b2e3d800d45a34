/*
 * Keeps one sphere mesh in a function-local static, so that drawing code can borrow its pointer
 * without building or owning it.
 */
#include "IkTargetMarker.h"

#include "com/ComPtr.h"
#include "mesh/MeshCore.h"

namespace kinovane {

namespace {

constexpr float kRadius = 0.5f;
constexpr LONG kSides = 4;
constexpr LONG kSegments = 8;

ComPtr<IMesh>& SharedMarker() noexcept
{
    static ComPtr<IMesh> marker;
    return marker;
}

} // namespace

HRESULT BuildIkTargetMarker() noexcept
{
    if (SharedMarker())
        return S_OK;
    ComPtr<IMesh> mesh;
    if (const HRESULT hr = CMesh::Create(mesh.put()); FAILED(hr))
        return hr;
    if (const HRESULT hr = mesh->CreateSphere(kRadius, kSides, kSegments); FAILED(hr))
        return hr;
    // Stored after both steps succeed, so a failed build leaves the slot null and a later call
    // tries again.
    SharedMarker() = mesh;
    return S_OK;
}

IMesh* IkTargetMarker() noexcept
{
    return SharedMarker().Get();
}

void ReleaseIkTargetMarker() noexcept
{
    SharedMarker() = nullptr;
}

} // namespace kinovane
