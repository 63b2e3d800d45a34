// Topology edits that split, turn, reverse or drop faces. Each needs the
// mesh's own lock to be the only one, makes its room before it changes a
// record, and leaves undo units and notification to the caller.
#include "com/ComObject.h"
#include "math/Math3d.h"
#include "mesh/MeshCore.h"
#include "mesh/selection/SelectionFlags.h"
#include "mesh/topology/EdgeTable.h"
#include "mesh/topology/Subdivide.h"
#include "mesh/topology/VertexRemoval.h"

namespace kinovane {

namespace {

// Averages three corners when multiplied into their sum: x values 0, 2 and 0 give 2 * 0.33333334.
constexpr float kThird = 0.33333334f;

// Halves the sum and brings it back to unit length: (1, 0, 0) and (0, 1, 0) average to (0.5, 0.5,
// 0), about 0.71 long, and come out near (0.71, 0.71, 0).
tagVertex3d MidNormal(const tagVertex3d& a, const tagVertex3d& b) noexcept
{
    return CVec3((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2).Normalized();
}

tagVertex2d MidUV(const tagVertex2d& a, const tagVertex2d& b) noexcept
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

tagVornVertex NewVertex(float x, float y, float z, USHORT flags) noexcept
{
    tagVornVertex v;
    // The record starts uninitialised, so the fields that are not passed in get their values here,
    // before position and flags are written on top.
    InitVertexRecord(v);
    v.x = x, v.y = y, v.z = z;
    v.flags = flags;
    return v;
}

tagVornVertex Midpoint(const tagVornVertex& a, const tagVornVertex& b, USHORT flags) noexcept
{
    return NewVertex((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2, flags);
}

// Sets the three corners' indices, normals and texture coordinates; every
// other field of the record stays.
void SetCorners(tagVornTriangle& face, const USHORT (&index)[3], const tagVertex3d (&normal)[3],
                const tagVertex2d (&uv)[3]) noexcept
{
    for (int k = 0; k < 3; ++k) {
        face.index[k] = index[k];
        face.normals[k] = normal[k];
        face.uv[k] = uv[k];
    }
}

// Everything a face keeps per corner.
void CopyCorner(tagVornTriangle& to, int toCorner, const tagVornTriangle& from, int fromCorner) noexcept
{
    // Flags and faceNormal belong to the whole face and are not moved, which is why
    // FaceReverseOrder negates faceNormal itself.
    to.index[toCorner] = from.index[fromCorner];
    to.normals[toCorner] = from.normals[fromCorner];
    to.uv[toCorner] = from.uv[fromCorner];
    to.diffuse[toCorner] = from.diffuse[fromCorner];
    to.specular[toCorner] = from.specular[fromCorner];
    to.uvgroup[toCorner] = from.uvgroup[fromCorner];
}

// The first edge k (corner k to corner k + 1) that joins a and b, either way; -1 for none.
int EdgeJoining(const tagVornTriangle& face, USHORT a, USHORT b) noexcept
{
    // The remainder closes the triangle: k = 2 is the edge from corner 2 to corner 0. In a face
    // that names a vertex twice, such as (3 3 4) asked for 3 and 4, k = 1 is returned and the same
    // edge at k = 2 goes unreported.
    for (int k = 0; k < 3; ++k) {
        const USHORT from = face.index[k], to = face.index[(k + 1) % 3];
        if ((from == a && to == b) || (from == b && to == a))
            return k;
    }
    return -1;
}

// The first of x's edges that is also an edge of y; -1 for none.
int SharedEdge(const tagVornTriangle& x, const tagVornTriangle& y) noexcept
{
    // The answer counts corners of x, so a caller that needs the edge's place in both faces asks
    // twice with the arguments exchanged.
    for (int k = 0; k < 3; ++k)
        if (EdgeJoining(y, x.index[k], x.index[(k + 1) % 3]) >= 0)
            return k;
    return -1;
}

// With a nonzero `all` the flags are not looked at; otherwise IsSelected decides.
bool Considered(const tagVornTriangle& face, LONG all) noexcept
{
    return all || IsSelected(face.flags);
}

} // namespace

// Splits each face whose flags hold all bits of faceMask into four; a mask of 0 matches every
// face. The caller must hold the lock and have checked the face indices, since they are used here
// as subscripts. Two faces (0 1 2) and (2 1 3) have five distinct edges, so they gain five
// vertices and six faces.
HRESULT SubdivideFaces4(CMeshBuffer& buffer, USHORT vertexFlags, USHORT faceMask) noexcept
{
    // Only the subdivided faces are listed and their edges tabled: a few
    // selected faces of a large mesh cost a pass over the flags, not a table
    // of every edge.
    WorkVector<LONG> chosen;
    // Growing the list can throw and this function is noexcept, so it runs inside ComBoundary and
    // a failure comes back as an HRESULT with the mesh still unchanged.
    if (HRESULT hr = ComBoundary([&] {
            for (LONG f = 0; f < buffer.faceCount; ++f)
                if ((buffer.faces[size_t(f)].flags & faceMask) == faceMask)
                    chosen.push_back(f);
            return S_OK;
        });
        FAILED(hr))
        return hr;
    if (chosen.empty())
        return S_OK;
    CEdgeTable edges;
    if (HRESULT hr = edges.Build(buffer.faces.get(), chosen, buffer.vertexCount); FAILED(hr))
        return hr;
    // Room for one vertex per split edge and three faces per split face.
    if (HRESULT hr = buffer.MakeRoom(edges.EdgeCount(), LONG(3 * edges.FacePlaces())); FAILED(hr))
        return hr;

    // Faces are handled by their place in the list, and FaceAt turns a place into the mesh's face
    // number. With seven vertices before, (0 1 2) creates 7, 8 and 9 on its edges; (2 1 3) then
    // finds 8 on the shared edge and creates 10 and 11.
    for (size_t place = 0; place < edges.FacePlaces(); ++place) {
        // This reference and the pointer to the added records stay valid because all room was made
        // before the loop.
        tagVornTriangle& face = buffer.faces[size_t(edges.FaceAt(place))];
        // Taken by value: the face's own record is overwritten at the end, when it becomes one of
        // the four pieces.
        const USHORT c0 = face.index[0], c1 = face.index[1], c2 = face.index[2];
        const tagVertex3d n0 = face.normals[0], n1 = face.normals[1], n2 = face.normals[2];
        const tagVertex2d uv0 = face.uv[0], uv1 = face.uv[1], uv2 = face.uv[2];
        const tagVertex3d n01 = MidNormal(n0, n1), n12 = MidNormal(n1, n2), n20 = MidNormal(n2, n0);
        const tagVertex2d uv01 = MidUV(uv0, uv1), uv12 = MidUV(uv1, uv2), uv20 = MidUV(uv2, uv0);
        USHORT mid[3];
        for (int k = 0; k < 3; ++k) {
            CEdgeTable::Edge& edge = edges[edges.EdgeOf(place, k)];
            // Negative until the first face on this edge makes the midpoint. Later faces reuse it,
            // so neighbours stay joined along the split edge; normals and texture coordinates are
            // still computed per face.
            if (edge.newVertex < 0) {
                edge.newVertex = buffer.vertexCount;
                buffer.vertices[size_t(buffer.vertexCount++)] =
                    Midpoint(buffer.vertices[face.index[k]], buffer.vertices[face.index[(k + 1) % 3]], vertexFlags);
            }
            mid[k] = USHORT(edge.newVertex);
        }
        const USHORT m01 = mid[0], m12 = mid[1], m20 = mid[2];
        tagVornTriangle* added = buffer.faces.get() + buffer.faceCount;
        // The whole record is copied first so that the pieces inherit flags, groups and colours;
        // SetCorners then replaces the three derived fields.
        for (int i = 0; i < 3; ++i)
            CopyTriangleRecord(added[i], face);
        // All four pieces keep the winding of the original. For (0 1 2) with midpoints 7, 8 and 9
        // the appended faces are (0 7 9), (7 1 8) and the centre (7 8 9), and the original record
        // becomes (8 2 9).
        SetCorners(added[0], {c0, m01, m20}, {n0, n01, n20}, {uv0, uv01, uv20});
        SetCorners(added[1], {m01, c1, m12}, {n01, n1, n12}, {uv01, uv1, uv12});
        SetCorners(added[2], {m01, m12, m20}, {n01, n12, n20}, {uv01, uv12, uv20});
        buffer.faceCount += 3;
        SetCorners(face, {m12, c2, m20}, {n12, n2, n20}, {uv12, uv2, uv20});
    }
    return S_OK;
}

STDMETHODIMP CMeshCore::VertexSplitEdge() noexcept
{
    // Declared before the lock and therefore destroyed after it, so its destructor runs once
    // OwnLock's has finished. The other edits here keep the same order.
    ShapeChange shape(*this);
    OwnLock lock(*this);
    // Another lock's holder has pointers into the arrays, which making room or rewriting records
    // would pull from under it.
    if (!lock.Exclusive())
        return E_FAIL;
    CMeshBuffer& buffer = Buffer();
    LONG selected[2] = {-1, -1};
    int found = 0;
    // Counts on past two but stores the first two indices. With three selected vertices `found`
    // ends at 3 and the edit is refused, instead of splitting an edge picked by scan order.
    for (LONG v = 0; v < buffer.vertexCount; ++v)
        if (IsSelected(buffer.vertices[size_t(v)].flags) && found++ < 2)
            selected[found - 1] = v;
    if (found != 2)
        return E_FAIL;
    const USHORT a = USHORT(selected[0]), b = USHORT(selected[1]);
    const LONG faceCount = buffer.faceCount;
    // One new face for every face on the edge, however many share it.
    LONG onEdge = 0;
    // An edge that no face uses leaves this at 0; the edit then adds the midpoint vertex and no
    // face.
    for (LONG f = 0; f < faceCount; ++f)
        if (EdgeJoining(buffer.faces[size_t(f)], a, b) >= 0)
            ++onEdge;
    if (HRESULT hr = buffer.MakeRoom(1, onEdge); FAILED(hr))
        return hr;

    // The midpoint is unselected, so the selection remains the two ends of the edge.
    const USHORT m = USHORT(buffer.vertexCount);
    buffer.vertices[size_t(buffer.vertexCount++)] = Midpoint(buffer.vertices[a], buffer.vertices[b], 0);
    for (LONG f = 0; f < faceCount; ++f) {
        tagVornTriangle& face = buffer.faces[size_t(f)];
        // Corners are read from k onwards so that c0 and c1 are the ends of the edge in this
        // face's own direction. With 1 and 2 selected and m = 7, (0 1 2) has k = 1 and becomes (1
        // 7 0) plus (7 2 0); (2 1 3) has k = 0 and becomes (2 7 3) plus (7 1 3).
        const int k = EdgeJoining(face, a, b);
        if (k < 0)
            continue;
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        const USHORT c0 = face.index[k], c1 = face.index[k1], c2 = face.index[k2];
        const tagVertex3d n0 = face.normals[k], n1 = face.normals[k1], n2 = face.normals[k2];
        const tagVertex2d uv0 = face.uv[k], uv1 = face.uv[k1], uv2 = face.uv[k2];
        const tagVertex3d nm = MidNormal(n0, n1);
        const tagVertex2d uvm = MidUV(uv0, uv1);
        tagVornTriangle& added = buffer.faces[size_t(buffer.faceCount++)];
        CopyTriangleRecord(added, face);
        SetCorners(added, {m, c1, c2}, {nm, n1, n2}, {uvm, uv1, uv2});
        SetCorners(face, {c0, m, c2}, {n0, nm, n2}, {uv0, uvm, uv2});
    }
    shape.Changed();
    return S_OK;
}

// Puts a vertex at the centre of each considered face and joins it to the corners. No edge is
// split, so neighbouring faces are unaffected and one vertex and two faces per face are enough.
STDMETHODIMP CMeshCore::FaceSubdivide3(LONG bAll) noexcept
{
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    CMeshBuffer& buffer = Buffer();
    // Checks all faces before the first change, because corner indices are used below as
    // subscripts into the vertices.
    if (!FacesAddress(buffer.faces.get(), buffer.faceCount, buffer.vertexCount))
        return E_FAIL;
    const LONG faceCount = buffer.faceCount;
    LONG considered = 0;
    for (LONG f = 0; f < faceCount; ++f)
        if (Considered(buffer.faces[size_t(f)], bAll))
            ++considered;
    if (considered == 0)
        return S_OK;
    // Above half the limit the new faces alone would exceed it; stopping here also keeps 2 *
    // considered from overflowing.
    if (considered > kMaxMeshFaces / 2)
        return E_OUTOFMEMORY;
    if (HRESULT hr = buffer.MakeRoom(considered, 2 * considered); FAILED(hr))
        return hr;

    // Runs to the old count: the appended faces copy the selected flag and would otherwise be
    // divided again, past the room made.
    for (LONG f = 0; f < faceCount; ++f) {
        tagVornTriangle& face = buffer.faces[size_t(f)];
        if (!Considered(face, bAll))
            continue;
        const USHORT c0 = face.index[0], c1 = face.index[1], c2 = face.index[2];
        const tagVornVertex &p0 = buffer.vertices[c0], &p1 = buffer.vertices[c1], &p2 = buffer.vertices[c2];
        const USHORT m = USHORT(buffer.vertexCount);
        // The centre is selected even when bAll is set, unlike the midpoints of FaceSubdivide4.
        buffer.vertices[size_t(buffer.vertexCount++)] =
            NewVertex((p0.x + p1.x + p2.x) * kThird, (p0.y + p1.y + p2.y) * kThird, (p0.z + p1.z + p2.z) * kThird,
                      kElementSelected);
        const tagVertex3d n0 = face.normals[0], n1 = face.normals[1], n2 = face.normals[2];
        const tagVertex2d uv0 = face.uv[0], uv1 = face.uv[1], uv2 = face.uv[2];
        const tagVertex2d uvm = {(uv0.x + uv1.x + uv2.x) * kThird, (uv0.y + uv1.y + uv2.y) * kThird};
        const tagVertex3d nm =
            CVec3((n0.x + n1.x + n2.x) * kThird, (n0.y + n1.y + n2.y) * kThird, (n0.z + n1.z + n2.z) * kThird)
                .Normalized();
        tagVornTriangle* added = buffer.faces.get() + buffer.faceCount;
        CopyTriangleRecord(added[0], face);
        CopyTriangleRecord(added[1], face);
        // With m = 7, (0 1 2) yields (0 1 7) and (1 2 7), and its own record becomes (2 0 7).
        SetCorners(added[0], {c0, c1, m}, {n0, n1, nm}, {uv0, uv1, uvm});
        SetCorners(added[1], {c1, c2, m}, {n1, n2, nm}, {uv1, uv2, uvm});
        buffer.faceCount += 2;
        SetCorners(face, {c2, c0, m}, {n2, n0, nm}, {uv2, uv0, uvm});
    }
    shape.Changed();
    return S_OK;
}

STDMETHODIMP CMeshCore::FaceSubdivide4(LONG bAll) noexcept
{
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    CMeshBuffer& buffer = Buffer();
    if (!FacesAddress(buffer.faces.get(), buffer.faceCount, buffer.vertexCount))
        return E_FAIL;
    // One value serves as face mask and as flags of the new vertices: 0 takes every face and
    // leaves the midpoints unselected.
    const USHORT flags = bAll ? 0 : kElementSelected;
    const LONG faces = buffer.faceCount;
    const HRESULT hr = SubdivideFaces4(buffer, flags, flags);
    // Each divided face adds three, so an equal count means nothing was divided, whether through
    // failure or an empty selection.
    if (buffer.faceCount != faces)
        shape.Changed();
    return hr;
}

// Indices are compared and moved here but not used as subscripts, so no FacesAddress check comes
// first; the same holds for VertexSplitEdge and FaceReverseOrder.
STDMETHODIMP CMeshCore::FaceTurnEdge() noexcept
{
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    CMeshBuffer& buffer = Buffer();
    LONG selected[2] = {-1, -1};
    int found = 0;
    for (LONG f = 0; f < buffer.faceCount; ++f)
        if (IsSelected(buffer.faces[size_t(f)].flags) && found++ < 2)
            selected[found - 1] = f;
    if (found != 2)
        return E_FAIL;
    tagVornTriangle& x = buffer.faces[size_t(selected[0])];
    tagVornTriangle& y = buffer.faces[size_t(selected[1])];
    const int kx = SharedEdge(x, y), ky = SharedEdge(y, x);
    if (kx < 0 || ky < 0)
        return E_FAIL;
    // The shared diagonal becomes the one between the two opposite corners.
    CopyCorner(x, (kx + 1) % 3, y, (ky + 2) % 3);
    // Reads the corner of x opposite the edge, which the copy before did not write. For (0 1 2)
    // and (2 1 3), kx = 1 and ky = 0: x becomes (0 1 3) and y becomes (2 0 3).
    CopyCorner(y, (ky + 1) % 3, x, (kx + 2) % 3);
    shape.Changed();
    return S_OK;
}

STDMETHODIMP CMeshCore::FaceReverseOrder(ULONG flags, LONG bAll) noexcept
{
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    CMeshBuffer& buffer = Buffer();
    auto negate = [](tagVertex3d& n) { n = {-n.x, -n.y, -n.z}; };
    // Nothing after the lock check can fail, so the change is marked up front, also when no face
    // is considered.
    shape.Changed();
    for (LONG f = 0; f < buffer.faceCount; ++f) {
        tagVornTriangle& face = buffer.faces[size_t(f)];
        if (!Considered(face, bAll))
            continue;
        // Holds corner 0 alone during the exchange of corners 0 and 1; the rest stays
        // uninitialised. (2 1 3) becomes (1 2 3).
        tagVornTriangle first;
        CopyCorner(first, 0, face, 0);
        CopyCorner(face, 0, face, 1);
        CopyCorner(face, 1, first, 0);
        negate(face.faceNormal);
        if (flags & kMeshNormals)
            for (tagVertex3d& normal : face.normals)
                negate(normal);
    }
    return S_OK;
}

// Keeps the first of the considered faces that name the same three vertices in the same order. A
// rotation such as (1 2 0) does not match (0 1 2), and an unconsidered face neither goes nor makes
// a later one a duplicate.
STDMETHODIMP CMeshCore::FaceRemoveDuplicates(LONG bAll) noexcept
{
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    CMeshBuffer& buffer = Buffer();
    if (!FacesAddress(buffer.faces.get(), buffer.faceCount, buffer.vertexCount))
        return E_FAIL;
    // Chains of the considered faces kept so far, by their first index.
    WorkVector<LONG> firstOfVertex, next;
    FaceMarks remove;
    if (HRESULT hr = ComBoundary([&] {
            firstOfVertex.assign(size_t(buffer.vertexCount), -1);
            next.assign(size_t(buffer.faceCount), -1);
            remove.assign(size_t(buffer.faceCount), 0);
            return S_OK;
        });
        FAILED(hr))
        return hr;
    bool any = false;
    for (LONG f = 0; f < buffer.faceCount; ++f) {
        const tagVornTriangle& face = buffer.faces[size_t(f)];
        if (!Considered(face, bAll))
            continue;
        LONG& head = firstOfVertex[face.index[0]];
        for (LONG earlier = head; earlier >= 0; earlier = next[size_t(earlier)]) {
            const tagVornTriangle& other = buffer.faces[size_t(earlier)];
            // Faces on one chain already agree in their first index, so two comparisons settle it.
            if (other.index[2] == face.index[2] && other.index[1] == face.index[1]) {
                remove[size_t(f)] = 1;
                any = true;
                break;
            }
        }
        // A removed face is not chained, so each triple occurs once per chain and a third copy is
        // matched against the first.
        if (!remove[size_t(f)]) {
            next[size_t(f)] = head;
            head = f;
        }
    }
    if (any) {
        // Waits until the scan is over, because the chains and marks hold face numbers that
        // removal would shift.
        RemoveFaces(buffer, remove);
        shape.Changed();
    }
    return S_OK;
}

} // namespace kinovane
