// Removing vertices and faces from a mesh in place: the survivors keep their
// order and the faces are renumbered. Plans are made (and allocated) first,
// so that an edit that cannot get its memory changes nothing.
#pragma once

#include "mesh/MeshBuffer.h"
#include "WorkMemory.h"

#include <vector>

namespace kinovane {

inline constexpr LONG kRemoveVertex = -1;

// What becomes of each vertex: plan[v] is v to keep it, the index of a kept
// vertex below v to merge v into it, or kRemoveVertex.
class CVertexRemoval {
public:
    // Sizes the plan for every vertex of the buffer, each kept.
    HRESULT Start(const CMeshBuffer& buffer) noexcept;
    LONG& operator[](LONG vertex) noexcept { return plan_[size_t(vertex)]; }
    // Turns the plan into new indices and lists the vertices that leave.
    HRESULT Finish() noexcept;
    bool RemovesAny() const noexcept { return !removed_.empty(); }
    // Moves the survivors down and renumbers every face; no face may still
    // name a removed vertex.
    void Apply(CMeshBuffer& buffer) const noexcept;
    // Old indices of the vertices that left, ascending.
    const std::vector<USHORT>& Removed() const noexcept { return removed_; }

private:
    WorkVector<LONG> plan_;
    std::vector<USHORT> removed_;
};

// One mark per face.
using FaceMarks = WorkVector<char>;

// Removes the faces whose entry is non-zero; the others keep their order.
void RemoveFaces(CMeshBuffer& buffer, const FaceMarks& remove) noexcept;

} // namespace kinovane
