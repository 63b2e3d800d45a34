/*
 * Carries out vertex and face removal in place, in a planning phase that may allocate and an
 * applying phase that doesn't. Start makes an identity plan, the caller edits its entries, Finish
 * turns them into new indices, and Apply moves the vertices and rewrites the faces. Finish must
 * run once per Start, because it overwrites the plan it reads.
 */
#include "mesh/topology/VertexRemoval.h"

#include "com/ComObject.h"

namespace kinovane {

HRESULT CVertexRemoval::Start(const CMeshBuffer& buffer) noexcept
{
    return ComBoundary([&] {
        plan_.resize(size_t(buffer.vertexCount));
        for (LONG v = 0; v < buffer.vertexCount; ++v)
            plan_[size_t(v)] = v;
        removed_.clear();
        return S_OK;
    });
}

// With the plan {0, 0, -1, 3}, vertex 1 merges into 0 and vertex 2 goes: the plan becomes {0, 0,
// -1, 1} and removed_ {1, 2}.
HRESULT CVertexRemoval::Finish() noexcept
{
    return ComBoundary([&] {
        size_t leaving = 0;
        for (size_t v = 0; v < plan_.size(); ++v)
            if (plan_[v] != LONG(v))
                ++leaving;
        // Reserving first keeps push_back from failing halfway through the rewritten plan.
        removed_.reserve(leaving);
        LONG next = 0;
        for (size_t v = 0; v < plan_.size(); ++v) {
            const LONG target = plan_[v];
            if (target == LONG(v)) {
                plan_[v] = next++;
                continue;
            }
            removed_.push_back(USHORT(v));
            // A merged vertex goes where its (earlier, kept) target went.
            if (target != kRemoveVertex)
                plan_[v] = plan_[size_t(target)];
        }
        return S_OK;
    });
}

void CVertexRemoval::Apply(CMeshBuffer& buffer) const noexcept
{
    if (removed_.empty())
        return;
    // removed_ is ascending, so one cursor finds every gap.
    size_t removedAt = 0;
    LONG kept = 0;
    for (LONG v = 0; v < buffer.vertexCount; ++v) {
        if (removedAt < removed_.size() && removed_[removedAt] == v) {
            ++removedAt;
            continue;
        }
        buffer.vertices[size_t(kept++)] = buffer.vertices[size_t(v)];
    }
    for (LONG f = 0; f < buffer.faceCount; ++f)
        for (USHORT& index : buffer.faces[size_t(f)].index)
            index = USHORT(plan_[index]);
    buffer.vertexCount = kept;
}

void RemoveFaces(CMeshBuffer& buffer, const FaceMarks& remove) noexcept
{
    LONG kept = 0;
    for (LONG f = 0; f < buffer.faceCount; ++f) {
        if (remove[size_t(f)])
            continue;
        if (kept != f)
            buffer.faces[size_t(kept)] = buffer.faces[size_t(f)];
        ++kept;
    }
    buffer.faceCount = kept;
}

} // namespace kinovane
