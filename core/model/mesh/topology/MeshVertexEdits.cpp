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
#include <cstdint>
#include <cstdlib>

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

// Which earlier vertex takes a welded vertex is fixed by a grid of 16 cells
// per axis over the box of the considered vertices: of the kept vertices
// nearer than epsilon in the cells next to the vertex's own, the first in
// cell order (x outermost, z innermost) and within a cell the latest. On a
// dense mesh those 16 cells hold hundreds of vertices each, so the search
// finds the near vertices through a finer grid instead, sized from the
// vertex count and the distance and hashed, and the coarse cells only rank
// what it finds: the same vertex wins.
class CWeldSearch {
public:
    static constexpr int kCells = 16;

    HRESULT Start(const CMeshBuffer& buffer, LONG all, float epsilon) noexcept
    {
        epsilon2_ = epsilon * epsilon;
        float low[3] = {9999999.0f, 9999999.0f, 9999999.0f}, high[3] = {-9999999.0f, -9999999.0f, -9999999.0f};
        double fineLow[3] = {1e300, 1e300, 1e300}, fineHigh[3] = {-1e300, -1e300, -1e300};
        LONG finite = 0;
        for (LONG v = 0; v < buffer.vertexCount; ++v) {
            const tagVornVertex& vertex = buffer.vertices[size_t(v)];
            if (!Considered(vertex.flags, all))
                continue;
            const float p[3] = {vertex.x, vertex.y, vertex.z};
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::fmin(low[axis], p[axis]);
                high[axis] = std::fmax(high[axis], p[axis]);
            }
            if (!Finite(vertex))
                continue;
            ++finite;
            for (int axis = 0; axis < 3; ++axis) {
                fineLow[axis] = std::min(fineLow[axis], double(p[axis]));
                fineHigh[axis] = std::max(fineHigh[axis], double(p[axis]));
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            min_[axis] = low[axis];
            size_[axis] = high[axis] - low[axis] + 1.0f;
            fineMin_[axis] = fineLow[axis];
        }
        // A vertex with a coordinate that is not finite is nearer than
        // epsilon to nothing, and so is every vertex when epsilon squared is
        // not a positive number: nothing is searched then.
        searching_ = finite > 0 && epsilon2_ > 0.0f;
        if (!searching_)
            return S_OK;
        // Cells at least two epsilons wide (and a little more, for rounding),
        // so that every vertex nearer than epsilon lies in the vertex's own
        // cell or in the neighbour on the nearer side along each axis: 8
        // cells. On a surface, about one vertex a cell.
        double extent = 0;
        for (int axis = 0; axis < 3; ++axis)
            extent = std::max(extent, fineHigh[axis] - fineLow[axis]);
        cell_ = std::max(
            {2.002 * std::sqrt(double(epsilon2_)), extent / std::sqrt(double(finite)), extent / double(1 << 30)});
        // Epsilon squared above the float range: every pair of vertices is near.
        if (!std::isfinite(cell_))
            cell_ = 2 * extent + 1;
        // How near a face of its cell a vertex must lie for the neighbour
        // behind that face to hold a vertex nearer than epsilon: epsilon, and
        // a margin for the rounding of the distance test and of the cells.
        reach_ = std::sqrt(double(epsilon2_)) * 1.0001 + cell_ * 1e-9;
        size_t buckets = 64;
        while (buckets < size_t(finite) * 2)
            buckets *= 2;
        return ComBoundary([&] {
            heads_.assign(buckets, -1);
            next_.assign(size_t(buffer.vertexCount), -1);
            coarse_.assign(size_t(buffer.vertexCount), 0);
            return S_OK;
        });
    }

    // The kept vertex that takes v, or -1: then v is kept and later vertices
    // may merge into it.
    LONG Place(const CMeshBuffer& buffer, LONG v) noexcept
    {
        const tagVornVertex& vertex = buffer.vertices[size_t(v)];
        if (!searching_ || !Finite(vertex))
            return -1;
        const int coarse[3] = {Cell(0, vertex.x), Cell(1, vertex.y), Cell(2, vertex.z)};
        int64_t fine[3];
        int side[3];
        // The neighbours searched along each axis: the nearer one, and only
        // when the vertex lies within reach of that face. Cells are as wide
        // as the vertices are apart, so most vertices search their own cell
        // alone.
        int searched = 0;
        const float p[3] = {vertex.x, vertex.y, vertex.z};
        for (int axis = 0; axis < 3; ++axis) {
            const double at = (double(p[axis]) - fineMin_[axis]) / cell_;
            fine[axis] = int64_t(std::floor(at));
            const double within = at - double(fine[axis]);
            side[axis] = within < 0.5 ? -1 : 1;
            if (!(std::min(within, 1.0 - within) * cell_ > reach_))
                searched |= 1 << axis;
        }
        LONG best = -1;
        unsigned bestRank = 0;
        for (int corner = 0; corner < 8; ++corner) {
            if (corner & ~searched)
                continue;
            const int64_t x = fine[0] + ((corner & 1) ? side[0] : 0);
            const int64_t y = fine[1] + ((corner & 2) ? side[1] : 0);
            const int64_t z = fine[2] + ((corner & 4) ? side[2] : 0);
            for (LONG w = heads_[Bucket(x, y, z)]; w >= 0; w = next_[size_t(w)]) {
                const tagVornVertex& other = buffer.vertices[size_t(w)];
                const float dx = vertex.x - other.x, dy = vertex.y - other.y, dz = vertex.z - other.z;
                if (!(dx * dx + dy * dy + dz * dz < epsilon2_))
                    continue;
                const unsigned rank = coarse_[size_t(w)];
                const int wx = int(rank >> 8), wy = int((rank >> 4) & 15), wz = int(rank & 15);
                if (std::abs(wx - coarse[0]) > 1 || std::abs(wy - coarse[1]) > 1 || std::abs(wz - coarse[2]) > 1)
                    continue;
                // Lower cells first; within a cell the later vertex.
                if (best < 0 || rank < bestRank || (rank == bestRank && w > best))
                    best = w, bestRank = rank;
            }
        }
        if (best >= 0)
            return best;
        LONG& head = heads_[Bucket(fine[0], fine[1], fine[2])];
        next_[size_t(v)] = head;
        head = v;
        coarse_[size_t(v)] = USHORT((coarse[0] * kCells + coarse[1]) * kCells + coarse[2]);
        return -1;
    }

private:
    static bool Finite(const tagVornVertex& v) noexcept
    {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }

    // The coarse cell of a coordinate; rounding, huge extents and NaN stay inside the grid.
    int Cell(int axis, float value) const noexcept
    {
        const float scaled = (value - min_[axis]) / size_[axis] * float(kCells);
        if (!(scaled >= 0.0f))
            return 0;
        return scaled >= float(kCells - 1) ? kCells - 1 : int(scaled);
    }

    size_t Bucket(int64_t x, int64_t y, int64_t z) const noexcept
    {
        uint64_t hash = uint64_t(x) * 0x9E3779B97F4A7C15ull;
        hash ^= uint64_t(y) * 0xC2B2AE3D27D4EB4Full + (hash >> 29);
        hash ^= uint64_t(z) * 0x165667B19E3779F9ull + (hash >> 31);
        hash ^= hash >> 32;
        return size_t(hash) & (heads_.size() - 1);
    }

    float epsilon2_ = 0;
    bool searching_ = false;
    float min_[3] = {};
    float size_[3] = {};
    double fineMin_[3] = {};
    double cell_ = 1;
    double reach_ = 0;
    WorkVector<LONG> heads_;
    WorkVector<LONG> next_;
    WorkVector<USHORT> coarse_;
};

} // namespace

STDMETHODIMP CMeshCore::DeleteSelection(ULONG flags) noexcept
{
    const bool keepVertices = (flags & kMeshNoVerts) != 0;
    const bool keepSelectedFaces = (flags & kMeshNoTris) != 0;
    ShapeChange shape(*this);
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
        FaceMarks removeFace;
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
            shape.Changed();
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
        shape.Changed();
    }
    if (removal.RemovesAny())
        VerticesRemoved(removal.Removed());
    return S_OK;
}

STDMETHODIMP CMeshCore::DuplicateSelection(IGroup* pGroup, ISmoothingGroup* pSmooth, LONG bSelect,
                                           eMultiSelect multi) noexcept
{
    ULONG groupId = 0, smoothId = 0;
    if (HRESULT hr = GroupIDOf(static_cast<IMesh*>(this), pGroup, groupId); FAILED(hr))
        return hr;
    if (HRESULT hr = SmoothingGroupIDOf(static_cast<IMesh*>(this), pSmooth, smoothId); FAILED(hr))
        return hr;
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    CMeshBuffer& buffer = Buffer();
    if (!FacesAddress(buffer.faces.get(), buffer.faceCount, buffer.vertexCount))
        return E_FAIL;

    // The plan: which vertices are copied (selected, or used by a selected
    // face) and where their copies go.
    WorkVector<LONG> copyOf;
    WorkVector<tagVornVertex> vertexCopies;
    WorkVector<tagVornTriangle> faceCopies;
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
    if (hr = buffer.MakeRoom(vertexCount, faceCount); FAILED(hr))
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
    shape.Changed();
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
    // A distance that is no number or infinite welds nothing: the caller is
    // told. A negative one welds as its size.
    if (!std::isfinite(epsilon))
        return E_INVALIDARG;
    ShapeChange shape(*this);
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
        CWeldSearch search;
        HRESULT hr = search.Start(buffer, bAll, epsilon);
        if (SUCCEEDED(hr))
            hr = removal.Start(buffer);
        if (FAILED(hr))
            return hr;
        for (LONG v = 0; v < buffer.vertexCount; ++v) {
            if (!Considered(buffer.vertices[size_t(v)].flags, bAll))
                continue;
            if (const LONG into = search.Place(buffer, v); into >= 0)
                removal[v] = into;
        }
        if (hr = removal.Finish(); FAILED(hr))
            return hr;
        // Faces that become degenerate stay.
        removal.Apply(buffer);
        if (removal.RemovesAny())
            shape.Changed();
    }
    if (removal.RemovesAny())
        VerticesRemoved(removal.Removed());
    return S_OK;
}

STDMETHODIMP CMeshCore::VertexRemoveOrphans(LONG bAll) noexcept
{
    ShapeChange shape(*this);
    CVertexRemoval removal;
    {
        OwnLock lock(*this);
        if (!lock.Exclusive())
            return E_FAIL;
        CMeshBuffer& buffer = Buffer();
        if (!FacesAddress(buffer.faces.get(), buffer.faceCount, buffer.vertexCount))
            return E_FAIL;
        WorkVector<char> used;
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
        if (removal.RemovesAny())
            shape.Changed();
    }
    if (removal.RemovesAny())
        VerticesRemoved(removal.Removed());
    return S_OK;
}

} // namespace kinovane
