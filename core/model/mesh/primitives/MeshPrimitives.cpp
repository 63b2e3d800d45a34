// The mesh's primitive operations: box, cylinder or cone, sphere and the
// geodesic sphere, each replacing the whole content of the mesh.
#include "mesh/MeshCore.h"

#include "math/FiniteValues.h"
#include "math/Math3d.h"
#include "mesh/texcoords/TexCoordGenerators.h"
#include "mesh/topology/Subdivide.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace kinovane {

namespace {

struct BaseShape {
    std::vector<tagVertex3d> points;
    std::vector<ULONG> indices;
};

BaseShape MakeBaseShape(eGeoSphereBaseShape shape)
{
    if (shape == baseTetra) {
        const float s = 0.57735026f;
        return {{{s, s, s}, {-s, -s, s}, {-s, s, -s}, {s, -s, -s}}, {0, 1, 2, 0, 3, 1, 2, 1, 3, 3, 0, 2}};
    }
    if (shape == baseIcosa) {
        const float a = 0.8506508f, b = 0.5257311f;
        return {{{a, b, 0},
                 {-a, b, 0},
                 {-a, -b, 0},
                 {a, -b, 0},
                 {b, 0, a},
                 {b, 0, -a},
                 {-b, 0, -a},
                 {-b, 0, a},
                 {0, a, b},
                 {0, -a, b},
                 {0, -a, -b},
                 {0, a, -b}},
                {8,  4, 7, 7, 4, 9,  6, 5, 11, 10, 5,  6, 4, 0, 3, 3, 0, 5,  7, 2, 1, 1, 2, 6,  0, 8, 11, 11, 8, 1,
                 10, 9, 3, 2, 9, 10, 4, 8, 0,  0,  11, 5, 9, 4, 3, 3, 5, 10, 8, 7, 1, 1, 6, 11, 2, 7, 9,  10, 6, 2}};
    }
    return {{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
            {0, 4, 2, 2, 4, 1, 1, 4, 3, 3, 4, 0, 0, 2, 5, 2, 1, 5, 1, 3, 5, 3, 0, 5}};
}

// Every face becomes four (see SubdivideFaces4) and the new edge-midpoint
// vertices are pushed out to the unit sphere.
HRESULT SubdivideOntoSphere(CMeshBuffer& buffer) noexcept
{
    const LONG firstNew = buffer.vertexCount;
    if (HRESULT hr = SubdivideFaces4(buffer, 0, 0); FAILED(hr))
        return hr;
    for (LONG v = firstNew; v < buffer.vertexCount; ++v) {
        tagVornVertex& vertex = buffer.vertices[size_t(v)];
        CVec3 p(vertex.x, vertex.y, vertex.z);
        p.NormalizeInPlace();
        vertex.x = p.x, vertex.y = p.y, vertex.z = p.z;
    }
    return S_OK;
}

// Longitude from the direction in the X-Z plane, latitude from Y; a face that
// wraps round the seam moves its corners at u 0 over to 1.
void GeoSphereTexCoords(CMeshBuffer& buffer) noexcept
{
    auto coords = [](const tagVornVertex& p) {
        CVec3 d;
        d.x = p.x, d.y = 0, d.z = p.z;
        d.NormalizeInPlace();
        const double a = std::acos(double(d.x)) * 57.29577951307855;
        const float u = float(d.z <= 0 ? a / 360.0 : (360.0 - a) * double(0.0027777778f));
        return tagVertex2d{u, (p.y + 1) / 2};
    };
    for (LONG f = 0; f < buffer.faceCount; ++f) {
        tagVornTriangle& face = buffer.faces[size_t(f)];
        for (int c = 0; c < 3; ++c)
            face.uv[c] = coords(buffer.vertices[face.index[c]]);
        const float ax = face.uv[1].x - face.uv[0].x, ay = face.uv[1].y - face.uv[0].y;
        const float bx = face.uv[2].x - face.uv[0].x, by = face.uv[2].y - face.uv[0].y;
        if (ax * by - ay * bx > 0)
            for (tagVertex2d& uv : face.uv)
                if (uv.x < 0.0001f)
                    uv.x = 1;
    }
}

// Vertices after `passes` subdivisions of a closed base shape: each pass adds
// one vertex per edge, and edges grow as E' = 2E + 3F, faces as F' = 4F.
bool GeoSphereFits(eGeoSphereBaseShape shape, LONG passes) noexcept
{
    uint64_t v = shape == baseTetra ? 4 : shape == baseIcosa ? 12 : 6;
    uint64_t f = shape == baseTetra ? 4 : shape == baseIcosa ? 20 : 8;
    uint64_t e = f * 3 / 2;
    for (LONG i = 0; i < passes; ++i) {
        v += e;
        e = 2 * e + 3 * f;
        f *= 4;
        if (v > uint64_t(kMaxMeshVertices))
            return false;
    }
    return true;
}

} // namespace

HRESULT CMeshCore::ReplaceWithPrimitive(const std::function<HRESULT(CMeshBuffer&)>& build) noexcept
{
    // Built aside: a primitive refused half way (too many vertices, no
    // memory) leaves the mesh as it was.
    CMeshBuffer scratch;
    if (HRESULT hr = build(scratch); FAILED(hr))
        return hr;
    {
        OwnLock lock(*this);
        if (!lock.Exclusive())
            return E_FAIL;
        buffer_.MoveFrom(scratch);
        normalRebuild_ = true;
        normalMapStale_ = true;
        FreeDerivedTables();
    }
    // Building the normals announces the new shape.
    CreateVertexNormals(nullptr);
    return S_OK;
}

STDMETHODIMP CMeshCore::CreateCube(float Width, float Height, float Length, LONG center) noexcept
{
    if (!AllFinite(Width, Height, Length))
        return E_INVALIDARG;
    return ReplaceWithPrimitive(
        [&](CMeshBuffer& buffer) { return buffer.CreateBox(Width, Height, Length, 1, 1, 1, center); });
}

STDMETHODIMP CMeshCore::CreateCylinder(float radius1, float radius2, float Length, LONG sides, LONG slices,
                                       LONG Close) noexcept
{
    if (sides < 0 || slices < 0 || !AllFinite(radius1, radius2, Length))
        return E_INVALIDARG;
    return ReplaceWithPrimitive([&](CMeshBuffer& buffer) {
        return buffer.CreateCylinder(radius1, radius2, Length, ULONG(sides), ULONG(slices), 1, Close, 360);
    });
}

STDMETHODIMP CMeshCore::CreateSphere(float radius, LONG sides, LONG slices) noexcept
{
    if (sides < 0 || slices < 0 || !AllFinite(radius))
        return E_INVALIDARG;
    return ReplaceWithPrimitive(
        [&](CMeshBuffer& buffer) { return buffer.CreateSphere(radius, ULONG(sides), ULONG(slices), 360); });
}

STDMETHODIMP CMeshCore::CreateGeoSphere(float radius, LONG subdivisions, eGeoSphereBaseShape baseShape) noexcept
{
    if (!(radius > 0) || !AllFinite(radius) || subdivisions < 0)
        return E_INVALIDARG;
    const LONG passes = subdivisions > 1 ? subdivisions - 1 : 0;
    // Refused before anything changes: the result would not fit 16-bit indices.
    if (!GeoSphereFits(baseShape, passes))
        return E_INVALIDARG;
    try {
        CMeshBuffer scratch;
        const BaseShape base = MakeBaseShape(baseShape);
        if (HRESULT hr = scratch.AddTriangles(base.points.data(), ULONG(base.points.size()), base.indices.data(),
                                              ULONG(base.indices.size()));
            FAILED(hr))
            return hr;
        for (LONG i = 0; i < passes; ++i)
            if (HRESULT hr = SubdivideOntoSphere(scratch); FAILED(hr))
                return hr;
        GeoSphereTexCoords(scratch);
        if (HRESULT hr = ReplaceWithPrimitive([&](CMeshBuffer& buffer) {
                buffer.MoveFrom(scratch);
                return S_OK;
            });
            FAILED(hr))
            return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // (x, y, z) becomes (radius x, -radius z, radius y).
    CMat4 matrix, rotation;
    matrix.Scaling(radius, radius, radius);
    rotation.RotationX(float(3.14159265358979323846 / 2));
    matrix.Multiply(rotation);
    TransformMesh(&matrix, TRUE);
    // Normals again, now from the final positions.
    CreateVertexNormals(nullptr);
    return S_OK;
}

} // namespace kinovane
