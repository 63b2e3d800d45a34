// The mesh's data in an object stream, little-endian:
//   face count F (int32), vertex count V (int32), F face records, V vertex records.
// Since stream version 0x10001 a face record is 124 bytes and a vertex record
// 32; older streams have 88-byte faces (no groupID, colours, uv groups or
// selection groups) and 30-byte vertices (no selection groups).
#pragma once

#include "mesh/MeshBuffer.h"

#include <objidl.h>

namespace kinovane {

class CByteCursor;

inline constexpr DWORD kFullMeshPayloadVersion = 0x10001;

HRESULT WriteMeshPayload(const CMeshBuffer& mesh, IStream* stream) noexcept;
// Reads a whole payload into `out` (a fresh buffer). Counts are checked
// against the mesh limits and against what the stream still holds before
// anything is allocated, and every face must name vertices of the payload;
// E_FAIL for a truncated or inconsistent payload, E_OUTOFMEMORY.
HRESULT ReadMeshPayload(IStream* stream, DWORD version, CMeshBuffer& out) noexcept;
// The same from bytes in memory, from the cursor's position on; the cursor
// ends behind the payload, or failed where it fell short.
HRESULT ReadMeshPayload(CByteCursor& in, DWORD version, CMeshBuffer& out) noexcept;

} // namespace kinovane
