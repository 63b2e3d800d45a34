// What mesh keys need of their mesh, read in one lock: the vertex positions,
// the face corners, the normal-table index of every corner and, per entry of
// the normal table, the vertex it belongs to (the vertex at the last face
// corner that refers to it).
#pragma once

#include "Kinovane_h.h"

#include <cstdint>
#include <vector>

namespace kinovane {

struct MeshGeometry {
    std::vector<tagVertex3d> positions;
    // Three vertex indices per face, then three normal-table indices per face.
    std::vector<int32_t> corners, normalCorners;
    std::vector<int32_t> normalVertex;
    // The mesh's own normal table and the number of its build (0: unknown).
    std::vector<tagVertex3d> tableNormals;
    uint64_t normalTableBuild = 0;
    size_t VertexCount() const noexcept { return positions.size(); }
    size_t NormalCount() const noexcept { return normalVertex.size(); }
};

// Locks the mesh for the read; E_FAIL when it cannot be locked or its normal
// information cannot be built.
HRESULT ReadMeshGeometry(IMesh* mesh, MeshGeometry& out) noexcept;

// The normal of every table entry for a pose with the given positions: the
// normalised sum of the normals of the faces using the entry, (0, 0, 1) when
// that sum is (nearly) zero. Corners naming vertices beyond the pose count as
// degenerate faces.
void ComputePoseNormals(const MeshGeometry& geometry, const std::vector<tagVertex3d>& positions,
                        std::vector<tagVertex3d>& normals);

} // namespace kinovane
