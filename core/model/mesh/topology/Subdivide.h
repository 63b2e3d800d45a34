// Splitting faces into four at their edge midpoints; shared by the mesh's
// subdivision command and by shapes built by refinement.
#pragma once

#include "mesh/MeshBuffer.h"

namespace kinovane {

// Every face whose flags, masked with faceMask, equal faceMask becomes four:
// (c0, m01, m20), (m01, c1, m12) and (m01, m12, m20) are appended and the
// face itself becomes (m12, c2, m20). Each split edge gets one midpoint
// vertex with `vertexFlags`, shared by the faces on both sides. Room is made
// first: E_OUTOFMEMORY (or past the 16-bit vertex limit) leaves the buffer
// as it was. Faces must name vertices of the buffer.
HRESULT SubdivideFaces4(CMeshBuffer& buffer, USHORT vertexFlags, USHORT faceMask) noexcept;

} // namespace kinovane
