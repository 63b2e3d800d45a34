// For every vertex, the face corners that use it, as singly linked lists
// (latest face first). Smoothing and the normal table compare only corners
// that share a vertex.
#pragma once

#include "Kinovane_h.h"
#include "WorkMemory.h"

namespace kinovane {

class CVertexFaceMap {
public:
    struct Link {
        USHORT corner = 0; // 0 to 2
        ULONG mark = 0;
        LONG face = 0;
        Link* next = nullptr;
    };

    // Lists over the faces; corners whose vertex index is not below the
    // vertex count get no link. E_OUTOFMEMORY when the lists cannot be made.
    HRESULT Build(LONG vertexCount, const tagVornTriangle* faces, LONG faceCount, ULONG mark) noexcept;
    Link* Head(LONG vertex) const noexcept { return heads_[size_t(vertex)]; }
    LONG VertexCount() const noexcept { return LONG(heads_.size()); }

private:
    WorkVector<Link*> heads_;
    WorkVector<Link> links_;
};

} // namespace kinovane
