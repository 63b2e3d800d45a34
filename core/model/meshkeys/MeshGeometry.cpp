/*
 * Copies a mesh's shape out under one lock and computes normals for any pose of that shape.
 * ReadMeshGeometry fills flat arrays in which corner c of face f sits at f * 3 + c, both for
 * vertices and for normal-table entries. ComputePoseNormals then needs no mesh: it combines those
 * corners with the positions it is given, so the same geometry can serve many keys.
 */
#include "meshkeys/MeshGeometry.h"

#include "mesh/MeshBuffer.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshLock.h"

#include <cmath>
#include <new>

namespace kinovane {

HRESULT ReadMeshGeometry(IMesh* mesh, MeshGeometry& out) noexcept
{
    if (!mesh)
        return E_POINTER;
    try {
        CMeshLock lock(mesh);
        if (!lock.Locked())
            return E_FAIL;
        tagFace* normalFaces = nullptr;
        LONG faceCount = 0, normalCount = 0;
        tagVertex3d* tableNormals = nullptr;
        // A mesh without faces is never asked for normals and reads successfully with empty corner
        // and normal arrays.
        if (lock.faceCount > 0) {
            if (FAILED(mesh->GetNormalInfo(&normalFaces, &faceCount, &tableNormals, &normalCount)) || !normalFaces)
                return E_FAIL;
        }
        out.positions.resize(size_t(lock.vertexCount));
        for (LONG i = 0; i < lock.vertexCount; ++i)
            out.positions[size_t(i)] = {lock.vertices[i].x, lock.vertices[i].y, lock.vertices[i].z};
        const size_t faces = size_t(lock.faceCount);
        out.corners.resize(faces * 3);
        out.normalCorners.resize(faces * 3);
        // Without a table the count must be zero, so that the copy further down covers an empty
        // range.
        if (!tableNormals)
            normalCount = 0;
        out.normalVertex.assign(size_t(normalCount > 0 ? normalCount : 0), -1);
        // If a corner of face 0 pairs vertex 4 with entry 2 and a corner of face 3 pairs vertex 7
        // with it, normalVertex[2] ends as 7.
        for (size_t f = 0; f < faces; ++f)
            for (size_t c = 0; c < 3; ++c) {
                const int32_t vertex = lock.faces[f].index[c];
                const int32_t entry = normalFaces[f].index[c];
                out.corners[f * 3 + c] = vertex;
                out.normalCorners[f * 3 + c] = entry;
                // A later face overwrites an earlier one.
                if (entry >= 0 && size_t(entry) < out.normalVertex.size())
                    out.normalVertex[size_t(entry)] = vertex;
            }
        out.tableNormals.assign(tableNormals, tableNormals + out.normalVertex.size());
        const auto* core = dynamic_cast<const CMeshCore*>(mesh);
        out.normalTableBuild = core ? core->NormalTableBuild() : 0;
        // Entries that no corner refers to are given vertex 0, so that no -1 reaches the readers.
        for (int32_t& vertex : out.normalVertex)
            if (vertex < 0)
                vertex = 0;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void ComputePoseNormals(const MeshGeometry& geometry, const std::vector<tagVertex3d>& positions,
                        std::vector<tagVertex3d>& normals)
{
    normals.assign(geometry.NormalCount(), tagVertex3d{0, 0, 0});
    const size_t faces = geometry.corners.size() / 3;
    for (size_t f = 0; f < faces; ++f) {
        const int32_t* v = &geometry.corners[f * 3];
        // The pose may hold fewer vertices than the mesh the corners came from.
        if (size_t(v[0]) >= positions.size() || size_t(v[1]) >= positions.size() || size_t(v[2]) >= positions.size())
            continue;
        tagVertex3d n{};
        if (!ComputeFaceNormal(positions[size_t(v[0])], positions[size_t(v[1])], positions[size_t(v[2])], n))
            continue;
        for (size_t c = 0; c < 3; ++c) {
            const int32_t entry = geometry.normalCorners[f * 3 + c];
            if (entry < 0 || size_t(entry) >= normals.size())
                continue;
            // Corners sharing an entry add up here, which smooths across their faces; corners with
            // separate entries keep a hard edge.
            tagVertex3d& sum = normals[size_t(entry)];
            sum.x += n.x, sum.y += n.y, sum.z += n.z;
        }
    }
    for (tagVertex3d& n : normals) {
        const float length2 = n.x * n.x + n.y * n.y + n.z * n.z;
        // The limit applies to the squared length, so sums shorter than about 0.003 count as zero.
        // A sum of (0, 0, 2) has squared length 4 and scale 0.5, giving (0, 0, 1).
        if (length2 >= 0.00001f) {
            const float scale = 1.0f / std::sqrt(length2);
            n = {n.x * scale, n.y * scale, n.z * scale};
        } else {
            n = {0, 0, 1};
        }
    }
}

} // namespace kinovane
