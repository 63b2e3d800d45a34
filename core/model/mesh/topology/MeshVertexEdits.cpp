// Topology edits that remove, copy, merge or move vertices. Each needs the
// mesh's own lock to be the only one, plans (and allocates) everything before
// it changes a record, and leaves undo units and notification to the caller.
#include "com/ComObject.h"
#include "mesh/MeshCore.h"
#include "mesh/selection/ModelObjectIDs.h"
#include "mesh/selection/SelectionFlags.h"
#include "mesh/topology/VertexRemoval.h"

#include <algorithm>
#include <cmath>

namespace kinovane {

namespace {

constexpr USHORT kFaceMark = 0x8000;

bool Considered(USHORT flags, LONG all) noexcept
{
    return all || IsSelected(flags);
}

bool AnyConsidered(const CMeshBuffer& buffer, LONG all) noexcept
{
    for (LONG v = 0; v < buffer.vertexCount; ++v)
        if (Considered(buffer.vertices[size_t(v)].flags, all))
            return true;
    return false;
}

// The weld's grid: 16 cells per axis over the box of the considered vertices.
class CWeldGrid {
public:
    static constexpr int kCells = 16;

    HRESULT Start(const CMeshBuffer& buffer, LONG all) noexcept
    {
        float low[3] = {9999999.0f, 9999999.0f, 9999999.0f}, high[3] = {-9999999.0f, -9999999.0f, -9999999.0f};
        for (LONG v = 0; v < buffer.vertexCount; ++v) {
            const tagVornVertex& vertex = buffer.vertices[size_t(v)];
            if (!Considered(vertex.flags, all))
                continue;
            const float p[3] = {vertex.x, vertex.y, vertex.z};
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::fmin(low[axis], p[axis]);
                high[axis] = std::fmax(high[axis], p[axis]);
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            min_[axis] = low[axis];
            size_[axis] = high[axis] - low[axis] + 1.0f;
        }
        return ComBoundary([&] {
            heads_.assign(size_t(kCells * kCells * kCells), -1);
            next_.assign(size_t(buffer.vertexCount), -1);
            return S_OK;
        });
    }

    // The cell of a coordinate; rounding, huge extents and NaN stay inside the grid.
    int Cell(int axis, float value) const noexcept
    {
        const float scaled = (value - min_[axis]) / size_[axis] * float(kCells);
        if (!(scaled >= 0.0f))
            return 0;
        return scaled >= float(kCells - 1) ? kCells - 1 : int(scaled);
    }

    // The first inserted vertex nearer than epsilon: neighbouring cells x
    // outermost, z innermost, each chain from its latest vertex. -1 for none.
    LONG FindNear(const CMeshBuffer& buffer, const tagVornVertex& v, const int cell[3], float epsilon2) const noexcept
    {
        for (int x = std::max(cell[0] - 1, 0); x <= std::min(cell[0] + 1, kCells - 1); ++x)
            for (int y = std::max(cell[1] - 1, 0); y <= std::min(cell[1] + 1, kCells - 1); ++y)
                for (int z = std::max(cell[2] - 1, 0); z <= std::min(cell[2] + 1, kCells - 1); ++z)
                    for (LONG w = heads_[Index(x, y, z)]; w >= 0; w = next_[size_t(w)]) {
                        const tagVornVertex& other = buffer.vertices[size_t(w)];
                        const float dx = v.x - other.x, dy = v.y - other.y, dz = v.z - other.z;
                        if (dx * dx + dy * dy + dz * dz < epsilon2)
                            return w;
                    }
        return -1;
    }

    void Insert(LONG vertex, const int cell[3]) noexcept
    {
        LONG& head = heads_[Index(cell[0], cell[1], cell[2])];
        next_[size_t(vertex)] = head;
        head = vertex;
    }

private:
    static size_t Index(int x, int y, int z) noexcept { return size_t((x * kCells + y) * kCells + z); }

    float min_[3] = {};
    float size_[3] = {};
    std::vector<LONG> heads_;
    std::vector<LONG> next_;
};

} // namespace

STDMETHODIMP CMeshCore::DeleteSelection(ULONG flags) noexcept
{
    const bool keepVertices = (flags & kMeshNoVerts) != 0;
    const bool keepSelectedFaces = (flags & kMeshNoTris) != 0;
    CVertexRemoval removal;
    {
        OwnLock lock(*this);
        if (!lock.Exclusive())
            return E_FAIL;
        if (keepVertices && keepSelectedFaces)
            return S_OK;
        CMeshBuffer& buffer = Buffer();
        if (!FacesAddress(buffer.faces.get(), buffer.faceCount, buffer.vertexCount))
            return E_FAIL;
        std::vector<char> removeFace;
        HRESULT hr = ComBoundary([&] {
            removeFace.assign(size_t(buffer.faceCount), 0);
            return S_OK;
        });
        if (SUCCEEDED(hr) && !keepVertices)
            hr = removal.Start(buffer);
        if (FAILED(hr))
            return hr;
        if (keepVertices) {
            for (LONG f = 0; f < buffer.faceCount; ++f)
                removeFace[size_t(f)] = IsSelected(buffer.faces[size_t(f)].flags);
            RemoveFaces(buffer, removeFace);
            return S_OK;
        }
        for (LONG v = 0; v < buffer.vertexCount; ++v)
            if (IsSelected(buffer.vertices[size_t(v)].flags))
                removal[v] = kRemoveVertex;
        for (LONG f = 0; f < buffer.faceCount; ++f) {
            const tagVornTriangle& face = buffer.faces[size_t(f)];
            bool usesRemoved = false;
            for (USHORT index : face.index)
                usesRemoved = usesRemoved || removal[index] == kRemoveVertex;
            removeFace[size_t(f)] = usesRemoved || (!keepSelectedFaces && IsSelected(face.flags));
        }
        if (hr = removal.Finish(); FAILED(hr))
            return hr;
        RemoveFaces(buffer, removeFace);
        for (LONG f = 0; f < buffer.faceCount; ++f)
            buffer.faces[size_t(f)].flags = USHORT(buffer.faces[size_t(f)].flags & ~kFaceMark);
        removal.Apply(buffer);
    }
    if (removal.RemovesAny())
        VerticesRemoved(removal.Removed());
    return S_OK;
}

STDMETHODIMP CMeshCore::DuplicateSelection(IGroup* pGroup, ISmoothingGroup* pSmooth, LONG bSelect,
                                           eMultiSelect multi) noexcept
{
    ULONG groupId = 0, smoothId = 0;
    if (HRESULT hr = GroupIDOf(pGroup, groupId); FAILED(hr))
        return hr;
    if (HRESULT hr = SmoothingGroupIDOf(pSmooth, smoothId); FAILED(hr))
        return hr;
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    CMeshBuffer& buffer = Buffer();
    if (!FacesAddress(buffer.faces.get(), buffer.faceCount, buffer.vertexCount))
        return E_FAIL;

    // The plan: which vertices are copied (selected, or used by a selected
    // face) and where their copies go.
    std::vector<LONG> copyOf;
    std::vector<tagVornVertex> vertexCopies;
    std::vector<tagVornTriangle> faceCopies;
    HRESULT hr = ComBoundary([&] {
        copyOf.assign(size_t(buffer.vertexCount), -1);
        for (LONG v = 0; v < buffer.vertexCount; ++v)
            if (IsSelected(buffer.vertices[size_t(v)].flags))
                copyOf[size_t(v)] = 0;
        size_t faces = 0;
        for (LONG f = 0; f < buffer.faceCount; ++f)
            if (IsSelected(buffer.faces[size_t(f)].flags)) {
                ++faces;
                for (USHORT index : buffer.faces[size_t(f)].index)
                    copyOf[index] = 0;
            }
        LONG copies = 0;
        for (LONG& slot : copyOf)
            if (slot == 0)
                slot = copies++;
        vertexCopies.resize(size_t(copies));
        faceCopies.resize(faces);
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    const LONG vertexCount = LONG(vertexCopies.size()), faceCount = LONG(faceCopies.size());
    // Faces reach their vertices through 16-bit indices: no room past them.
    if (vertexCount > kMaxMeshVertices - buffer.vertexCount || faceCount > kMaxMeshFaces - buffer.faceCount)
        return E_OUTOFMEMORY;
    if (hr = buffer.Realloc(buffer.vertexCount + vertexCount, buffer.faceCount + faceCount, true); FAILED(hr))
        return hr;

    for (LONG f = 0; f < buffer.faceCount; ++f)
        if (IsSelected(buffer.faces[size_t(f)].flags))
            for (USHORT index : buffer.faces[size_t(f)].index) {
                USHORT& flags = buffer.vertices[index].flags;
                flags = USHORT((flags & ~kElementHidden) | kElementSelected);
            }
    for (LONG v = 0; v < buffer.vertexCount; ++v)
        if (copyOf[size_t(v)] >= 0)
            vertexCopies[size_t(copyOf[size_t(v)])] = buffer.vertices[size_t(v)];
    size_t copied = 0;
    for (LONG f = 0; f < buffer.faceCount; ++f) {
        const tagVornTriangle& face = buffer.faces[size_t(f)];
        if (!IsSelected(face.flags))
            continue;
        tagVornTriangle& copy = faceCopies[copied++];
        CopyTriangleRecord(copy, face);
        for (USHORT& index : copy.index)
            index = USHORT(copyOf[index]);
        copy.groupID = groupId;
        copy.smoothID = smoothId;
    }
    if (bSelect && multi == selSingle) {
        for (LONG f = 0; f < buffer.faceCount; ++f)
            Deselect(buffer.faces[size_t(f)].flags);
        for (LONG v = 0; v < buffer.vertexCount; ++v)
            Deselect(buffer.vertices[size_t(v)].flags);
    }
    auto mark = [bSelect](USHORT& flags) {
        if (bSelect)
            UpdateSelectFlag(flags, selMulti);
        else
            Deselect(flags);
    };
    for (tagVornTriangle& face : faceCopies)
        mark(face.flags);
    for (tagVornVertex& vertex : vertexCopies)
        mark(vertex.flags);
    // The room is reserved: neither append allocates or fails.
    buffer.AppendFaces(faceCopies.data(), faceCount, vertexCount > 0);
    buffer.AppendVertices(vertexCopies.data(), vertexCount);
    return S_OK;
}

STDMETHODIMP CMeshCore::VertexSnapTogether() noexcept
{
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    CMeshBuffer& buffer = Buffer();
    if (!AnyConsidered(buffer, FALSE))
        return S_OK;
    tagVertex3d centre{};
    GetCenterOfMass(FALSE, &centre);
    for (LONG v = 0; v < buffer.vertexCount; ++v) {
        tagVornVertex& vertex = buffer.vertices[size_t(v)];
        if (IsSelected(vertex.flags))
            vertex.x = centre.x, vertex.y = centre.y, vertex.z = centre.z;
    }
    return S_OK;
}

namespace {

HRESULT Flatten(CMeshCore& mesh, float tagVornVertex::*axis, LONG all) noexcept
{
    CMeshCore::OwnLock lock(mesh);
    if (!lock.Exclusive())
        return E_FAIL;
    CMeshBuffer& buffer = mesh.Buffer();
    if (!AnyConsidered(buffer, all))
        return S_OK;
    tagVertex3d centre{};
    mesh.GetCenterOfMass(all, &centre);
    const float value = axis == &tagVornVertex::x ? centre.x : (axis == &tagVornVertex::y ? centre.y : centre.z);
    for (LONG v = 0; v < buffer.vertexCount; ++v) {
        tagVornVertex& vertex = buffer.vertices[size_t(v)];
        if (Considered(vertex.flags, all))
            vertex.*axis = value;
    }
    return S_OK;
}

} // namespace

STDMETHODIMP CMeshCore::VertexFlattenX(LONG bAll) noexcept
{
    return Flatten(*this, &tagVornVertex::x, bAll);
}

STDMETHODIMP CMeshCore::VertexFlattenY(LONG bAll) noexcept
{
    return Flatten(*this, &tagVornVertex::y, bAll);
}

STDMETHODIMP CMeshCore::VertexFlattenZ(LONG bAll) noexcept
{
    return Flatten(*this, &tagVornVertex::z, bAll);
}

STDMETHODIMP CMeshCore::VertexWeld(float epsilon, LONG bAll) noexcept
{
    CVertexRemoval removal;
    {
        OwnLock lock(*this);
        if (!lock.Exclusive())
            return E_FAIL;
        CMeshBuffer& buffer = Buffer();
        if (!AnyConsidered(buffer, bAll))
            return S_OK;
        if (!FacesAddress(buffer.faces.get(), buffer.faceCount, buffer.vertexCount))
            return E_FAIL;
        CWeldGrid grid;
        HRESULT hr = grid.Start(buffer, bAll);
        if (SUCCEEDED(hr))
            hr = removal.Start(buffer);
        if (FAILED(hr))
            return hr;
        const float epsilon2 = epsilon * epsilon;
        for (LONG v = 0; v < buffer.vertexCount; ++v) {
            const tagVornVertex& vertex = buffer.vertices[size_t(v)];
            if (!Considered(vertex.flags, bAll))
                continue;
            const int cell[3] = {grid.Cell(0, vertex.x), grid.Cell(1, vertex.y), grid.Cell(2, vertex.z)};
            const LONG into = grid.FindNear(buffer, vertex, cell, epsilon2);
            if (into >= 0)
                removal[v] = into;
            else
                grid.Insert(v, cell);
        }
        if (hr = removal.Finish(); FAILED(hr))
            return hr;
        // Faces that become degenerate stay.
        removal.Apply(buffer);
    }
    if (removal.RemovesAny())
        VerticesRemoved(removal.Removed());
    return S_OK;
}

STDMETHODIMP CMeshCore::VertexRemoveOrphans(LONG bAll) noexcept
{
    CVertexRemoval removal;
    {
        OwnLock lock(*this);
        if (!lock.Exclusive())
            return E_FAIL;
        CMeshBuffer& buffer = Buffer();
        if (!FacesAddress(buffer.faces.get(), buffer.faceCount, buffer.vertexCount))
            return E_FAIL;
        std::vector<char> used;
        HRESULT hr = ComBoundary([&] {
            used.assign(size_t(buffer.vertexCount), 0);
            return S_OK;
        });
        if (SUCCEEDED(hr))
            hr = removal.Start(buffer);
        if (FAILED(hr))
            return hr;
        for (LONG f = 0; f < buffer.faceCount; ++f)
            for (USHORT index : buffer.faces[size_t(f)].index)
                used[index] = 1;
        for (LONG v = 0; v < buffer.vertexCount; ++v) {
            const bool hidden = (buffer.vertices[size_t(v)].flags & kElementHidden) != 0;
            if (!used[size_t(v)] && (bAll || !hidden))
                removal[v] = kRemoveVertex;
        }
        if (hr = removal.Finish(); FAILED(hr))
            return hr;
        removal.Apply(buffer);
    }
    if (removal.RemovesAny())
        VerticesRemoved(removal.Removed());
    return S_OK;
}

} // namespace kinovane
