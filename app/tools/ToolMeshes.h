// The small meshes the modelling tools draw in the view (the mirror plane,
// the split quad): corners made from positions and default faces.
#pragma once

#include "com/BestEffort.h"
#include "mesh/MeshRecords.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace kinovane {

// Replaces the mesh's records with the corners at `positions` and the faces
// `triangles` (indices into the positions); nothing when there is no mesh.
inline void SetToolMesh(IMesh* mesh, std::initializer_list<tagVertex3d> positions,
                        std::initializer_list<std::array<USHORT, 3>> triangles) noexcept
{
    if (!mesh)
        return;
    try {
        std::vector<tagVornVertex> vertices;
        for (const tagVertex3d& p : positions)
            vertices.push_back(MakeVertex(p.x, p.y, p.z));
        std::vector<tagVornTriangle> faces(triangles.size());
        size_t f = 0;
        for (const auto& corners : triangles) {
            InitTriangleRecord(faces[f]);
            for (int k = 0; k < 3; ++k)
                faces[f].index[k] = corners[size_t(k)];
            ++f;
        }
        BestEffort(mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0));
    } catch (const std::bad_alloc&) {
        return;
    }
}

} // namespace kinovane
