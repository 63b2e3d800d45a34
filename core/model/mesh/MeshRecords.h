// Default records, record copies, limits and flag bits of mesh storage.
#pragma once

#include "Kinovane_h.h"

#include <cstddef>

namespace kinovane {

static_assert(sizeof(tagVornVertex) == 32, "vertex records are 32 bytes");
static_assert(sizeof(tagVornTriangle) == 124, "face records are 124 bytes");
static_assert(sizeof(tagFace) == 12, "per-face index triples are 12 bytes");

// Faces name vertices by 16-bit indices, so a mesh never holds more vertices.
inline constexpr LONG kMaxMeshVertices = 65536;
// A bound on faces, so that a count from a stream or a caller cannot ask for
// an absurd allocation (about 500 MB of records).
inline constexpr LONG kMaxMeshFaces = 4 * 1024 * 1024;
// Material, group and smoothing-group IDs of a face that has none.
inline constexpr ULONG kNoModelID = 0xFFFFFFFF;

inline constexpr USHORT kElementSelected = 1;
inline constexpr USHORT kElementHidden = 2;

inline constexpr ULONG kMeshNotify = MESH_NOTIFY;
inline constexpr ULONG kMeshNormals = MESH_NORMALS;
inline constexpr ULONG kMeshUpdate = MESH_UPDATE;
inline constexpr ULONG kMeshNoVerts = MESH_NO_VERTS;
inline constexpr ULONG kMeshNoTris = MESH_NO_TRIS;

inline void InitVertexRecord(tagVornVertex& vertex) noexcept
{
    vertex = tagVornVertex{};
}

// A vertex at a position with every other field (weights, bones, flags,
// selection groups) zero: the vertices the modelling tools and the primitive
// builders make.
inline tagVornVertex MakeVertex(float x, float y, float z) noexcept
{
    tagVornVertex vertex{};
    vertex.x = x, vertex.y = y, vertex.z = z;
    return vertex;
}

inline void InitTriangleRecord(tagVornTriangle& face) noexcept
{
    face = tagVornTriangle{};
    face.matID = face.groupID = face.smoothID = kNoModelID;
}

inline void CopyTriangleRecord(tagVornTriangle& to, const tagVornTriangle& from) noexcept
{
    to = from;
}

// The weight of bone slot 0 to 3; slot 3's weight is what slots 0 to 2 with a
// bone leave over, and 0 when slot 3 has no bone.
float GetVertexWeight(const tagVornVertex& vertex, int slot) noexcept;

// True when every index of the faces names one of the first vertexCount vertices.
bool FacesAddress(const tagVornTriangle* faces, LONG count, LONG vertexCount) noexcept;

} // namespace kinovane
