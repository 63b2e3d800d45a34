// The primitive builders of the mesh storage: triangles from point lists, the
// lathe, and the sphere, cylinder (or cone) and box made with it. Vertex and
// face order are part of the contract: the texture-coordinate generators and
// the shape tools rely on them.
#include "mesh/MeshBuffer.h"

#include "mesh/texcoords/TexCoordGenerators.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace kinovane {

namespace {

// A profile point closer to the axis than this gets one vertex, not a ring.
constexpr float kOnAxis = 0.00001f;
// Radii at most this small are points: no cap ring, a cone's apex.
constexpr float kTinyRadius = 0.000001f;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// Only x counts, as the radius of the profile point; a negative x passes too, so such a point gets
// a single vertex and no ring.
bool OnAxis(const tagVertex3d& p) noexcept
{
    return p.x < kOnAxis;
}

// Takes 64-bit indices so that the builders can add ring offsets without wrapping. The narrowing
// loses nothing, because the lathe and the box check their vertex total against kMaxMeshVertices
// before they push a face. The order a, b, c sets the winding and, through AddTriangles, the face
// normal.
void PushFace(std::vector<ULONG>& list, uint64_t a, uint64_t b, uint64_t c)
{
    list.push_back(ULONG(a));
    list.push_back(ULONG(b));
    list.push_back(ULONG(c));
}

} // namespace

// Appends to whatever the mesh holds. The indices count from 0 within `points` and are moved up by
// the old vertex count: with 8 vertices present, 0, 1, 2 are stored as 8, 9, 10. A bad argument is
// refused before the mesh changes, and one or two indices left over after the last whole triangle
// are ignored.
HRESULT CMeshBuffer::AddTriangles(const tagVertex3d* points, ULONG pointCount, const ULONG* indices,
                                  ULONG indexCount) noexcept
{
    const ULONG newFaces = indexCount / 3;
    if ((pointCount > 0 && !points) || (newFaces > 0 && !indices))
        return E_INVALIDARG;
    // Compares with the room that is left, in 64 bits, so a huge count cannot wrap round and pass.
    // This limit also keeps the later casts to LONG and USHORT from cutting anything off.
    if (uint64_t(pointCount) > uint64_t(kMaxMeshVertices - vertexCount) ||
        uint64_t(newFaces) > uint64_t(kMaxMeshFaces - faceCount))
        return E_INVALIDARG;
    for (ULONG i = 0; i < newFaces * 3; ++i)
        if (indices[i] >= pointCount)
            return E_INVALIDARG;
    // Both arrays grow before anything is appended, so the append cannot stop half way.
    if (HRESULT hr = Realloc(vertexCount + LONG(pointCount), faceCount + LONG(newFaces), true); FAILED(hr))
        return hr;
    // The counts serve as write offsets here: faceCount must keep its old value until this loop is
    // done, and vertexCount until the vertices are written too, since it also shifts the indices.
    for (ULONG f = 0; f < newFaces; ++f) {
        tagVornTriangle& face = faces[size_t(faceCount) + f];
        InitTriangleRecord(face);
        const ULONG* corner = indices + size_t(f) * 3;
        for (int c = 0; c < 3; ++c)
            face.index[c] = USHORT(corner[c] + ULONG(vertexCount));
        // The normal comes from the caller's points, because the vertex records are filled only
        // further down. With fewer than three points every face repeats a corner and has no plane
        // to take a normal from.
        if (pointCount > 2)
            ComputeFaceNormal(points[corner[0]], points[corner[1]], points[corner[2]], face.faceNormal);
    }
    faceCount += LONG(newFaces);
    for (ULONG v = 0; v < pointCount; ++v) {
        tagVornVertex& vertex = vertices[size_t(vertexCount) + v];
        InitVertexRecord(vertex);
        vertex.x = points[v].x, vertex.y = points[v].y, vertex.z = points[v].z;
    }
    vertexCount += LONG(pointCount);
    return S_OK;
}

// Turns a profile round the mesh's Z axis: a point's x is its radius and its y becomes the height
// z. Each segment joins two profile points and yields a band of faces, or a fan where one end lies
// on the axis. Vertices and indices are collected in local lists and handed to AddTriangles at the
// end.
HRESULT CMeshBuffer::Lathe(const LatheSegment* segments, ULONG segmentCount, const tagVertex3d* points,
                           ULONG pointCount, ULONG sides, float angle, LONG close) noexcept
{
    // Cleared before the arguments are checked, so a refused call leaves the mesh empty.
    // AddTriangles then appends at vertex 0, which lets the indices in `list` be final ones.
    vertexCount = faceCount = 0;
    if (sides == 0 || (segmentCount > 0 && !segments) || (pointCount > 0 && !points))
        return E_INVALIDARG;
    for (ULONG s = 0; s < segmentCount; ++s)
        if (segments[s].a >= pointCount || segments[s].b >= pointCount)
            return E_INVALIDARG;

    const ULONG n = sides;
    // A slice runs from 0 to `angle` degrees and never back to the start:
    // capped, its cut faces close it like a cut cake (the last column joined
    // to the first would fold the slice into a full turn short of a step).
    const bool slice = angle < 360.0f;
    // Past 360 degrees the ring is joined only when `close` is set; at exactly 360 it is joined in
    // either case. So whenever caps are wanted and this is no slice, the ring is a joined one.
    const bool wrap = !slice && (angle == 360.0f || close);
    // A joined ring reuses its first column, an open one needs an extra column at the end. With 8
    // sides, joined means 8 vertices, 7 strips from the loops below and one closing strip; open
    // means 9 vertices and 8 strips.
    const uint64_t ringSize = wrap ? n : uint64_t(n) + 1;
    const uint64_t m = wrap ? n - 1 : n;
    const float step = angle / float(n);

    // Checked before anything is allocated: a ring per off-axis point must
    // stay addressable by 16-bit indices.
    uint64_t total = slice ? pointCount : 0;
    // For a slice the total already starts with one centre per profile point, so it matches what
    // is pushed below and the reserve is exact.
    for (ULONG p = 0; p < pointCount; ++p)
        total += OnAxis(points[p]) ? 1 : ringSize;
    if (total > uint64_t(kMaxMeshVertices))
        return E_INVALIDARG;

    try {
        std::vector<tagVertex3d> vertexList;
        // first[p] is the index of point p's first vertex: its only one on the axis, otherwise
        // column 0 of its ring. Column k of a ring is first[p] + k.
        std::vector<uint64_t> first(pointCount);
        vertexList.reserve(size_t(total));
        for (ULONG p = 0; p < pointCount; ++p) {
            const tagVertex3d& point = points[p];
            first[p] = vertexList.size();
            if (OnAxis(point)) {
                vertexList.push_back({point.x, point.z, point.y});
                continue;
            }
            // The angle is summed step by step from 0. Over 180 degrees with 4 sides an open ring
            // gets columns at 0, 45, 90, 135 and 180.
            float t = 0;
            for (uint64_t k = 0; k < ringSize; ++k) {
                const double radians = double(t) * kRadiansPerDegree;
                vertexList.push_back({float(point.x * std::cos(radians)), float(point.x * std::sin(radians)), point.y});
                t += step;
            }
        }
        // Centres of a slice, one per profile point: the corners of its caps
        // and cut faces on the axis (without caps no face uses them).
        const uint64_t centres = vertexList.size();
        if (slice)
            for (ULONG p = 0; p < pointCount; ++p)
                vertexList.push_back({0, 0, points[p].y});
        // The vertex of point p on the axis: its own when it lies there.
        const auto centre = [&](ULONG p) { return OnAxis(points[p]) ? first[p] : centres + p; };

        std::vector<ULONG> list;
        for (ULONG s = 0; s < segmentCount; ++s) {
            const bool aOn = OnAxis(points[segments[s].a]);
            const bool bOn = OnAxis(points[segments[s].b]);
            const uint64_t a = first[segments[s].a];
            const uint64_t b = first[segments[s].b];
            // The point on the axis is the tip of a fan over the other point's ring. The closing
            // face runs from the last column, m, back to column 0. A segment with both ends on the
            // axis matches no branch and makes no faces.
            if (aOn && !bOn) {
                for (uint64_t l = 0; l < m; ++l)
                    PushFace(list, a, b + l + 1, b + l);
                if (wrap)
                    PushFace(list, a, b, b + m);
            } else if (!aOn && bOn) {
                for (uint64_t l = 0; l < m; ++l)
                    PushFace(list, a + l, a + l + 1, b);
                if (wrap)
                    PushFace(list, a + m, a, b);
            } else if (!aOn && !bOn) {
                // Parity picks the diagonal that splits each quad. It alternates along the ring
                // and starts the other way on every second segment, so neighbouring quads mirror
                // each other. Both splits keep the same winding, and the closing quad carries on
                // with the parity the loop ended on.
                ULONG parity = s & 1;
                for (uint64_t l = 0; l < m; ++l) {
                    if (parity == 0) {
                        PushFace(list, a + l, a + l + 1, b + l);
                        PushFace(list, a + l + 1, b + l + 1, b + l);
                    } else {
                        PushFace(list, a + l, a + l + 1, b + l + 1);
                        PushFace(list, a + l, b + l + 1, b + l);
                    }
                    parity ^= 1;
                }
                if (wrap) {
                    if (parity == 0) {
                        PushFace(list, a + m, a, b + m);
                        PushFace(list, a, b, b + m);
                    } else {
                        PushFace(list, a + m, a, b);
                        PushFace(list, a + m, b, b + m);
                    }
                }
            }
        }
        // Treats the segments as one chain: only the start of the first and the end of the last
        // can get a cap, and an end on the axis needs none. The two caps are wound opposite ways
        // so that they face apart.
        if (close && segmentCount > 0) {
            // The end caps: a fan over a whole ring, a pie from the centre over a slice's arc.
            const ULONG firstPoint = segments[0].a;
            if (!OnAxis(points[firstPoint])) {
                const uint64_t g = first[firstPoint];
                if (slice)
                    for (uint64_t k = 0; k < n; ++k)
                        PushFace(list, centre(firstPoint), g + k + 1, g + k);
                else
                    for (uint64_t k = 0; k + 3 <= n; ++k)
                        PushFace(list, g, g + k + 2, g + k + 1);
            }
            const ULONG lastPoint = segments[segmentCount - 1].b;
            if (!OnAxis(points[lastPoint])) {
                const uint64_t g = first[lastPoint];
                if (slice)
                    for (uint64_t k = 0; k < n; ++k)
                        PushFace(list, centre(lastPoint), g + k, g + k + 1);
                else
                    for (uint64_t k = 0; k + 3 <= n; ++k)
                        PushFace(list, g, g + k + 1, g + k + 2);
            }
        }
        if (close && slice) {
            // The cut faces at 0 and at `angle`: per segment the strip between
            // it and the axis, wound like the surface (none for a segment
            // level with itself, which encloses nothing).
            for (ULONG s = 0; s < segmentCount; ++s) {
                const ULONG pa = segments[s].a, pb = segments[s].b;
                const bool aOn = OnAxis(points[pa]), bOn = OnAxis(points[pb]);
                if ((aOn && bOn) || points[pa].y == points[pb].y)
                    continue;
                // Column 0 carries the cut at the start and column n the one at `angle`. Two
                // off-axis ends make a quad of two triangles on each cut. With one end on the axis
                // its ring vertex and its centre coincide, so the guards below leave out the
                // triangle that would have no area.
                const uint64_t ca = centre(pa), cb = centre(pb);
                const uint64_t a0 = first[pa], b0 = first[pb];
                const uint64_t an = aOn ? a0 : a0 + n, bn = bOn ? b0 : b0 + n;
                if (!aOn)
                    PushFace(list, ca, a0, b0);
                if (!bOn)
                    PushFace(list, ca, b0, cb);
                // The far cut repeats the same triangles with two corners exchanged, so it faces
                // away from the first one.
                if (!aOn)
                    PushFace(list, ca, bn, an);
                if (!bOn)
                    PushFace(list, ca, cb, bn);
            }
        }
        // Tested on the 64-bit size, before the cast to ULONG in the next call could shorten it.
        if (list.size() / 3 > size_t(kMaxMeshFaces))
            return E_INVALIDARG;
        return AddTriangles(vertexList.data(), ULONG(vertexList.size()), list.data(), ULONG(list.size()));
    } catch (const std::bad_alloc&) {
        vertexCount = faceCount = 0;
        return E_OUTOFMEMORY;
    }
}

// Lathes a half circle from pole to pole. Sides below 3 and segments below 2 are raised to those
// minimums. With 8 sides, 4 segments and a full turn, the 2 poles and 3 rings give 26 vertices and
// 48 faces.
HRESULT CMeshBuffer::CreateSphere(float radius, ULONG sides, ULONG segments, float angle) noexcept
{
    vertexCount = faceCount = 0;
    if (radius == 0)
        return E_INVALIDARG;
    sides = sides < 3 ? 3 : sides;
    segments = segments < 2 ? 2 : segments;
    HRESULT hr = E_INVALIDARG;
    // A profile longer than a mesh can hold is refused before it is made.
    if (segments < ULONG(kMaxMeshVertices)) {
        try {
            std::vector<tagVertex3d> profile(size_t(segments) + 1);
            std::vector<LatheSegment> joins(segments);
            // The profile runs from the top pole down, for 4 segments at 90, 45, 0, -45 and -90
            // degrees. The lathe's winding depends on this direction.
            float d = 90;
            const float fall = 180.0f / float(segments);
            for (ULONG k = 0; k <= segments; ++k) {
                const double radians = double(d) * kRadiansPerDegree;
                profile[k] = {float(radius * std::cos(radians)), float(radius * std::sin(radians)), 0};
                d -= fall;
            }
            for (ULONG k = 0; k < segments; ++k)
                joins[k] = {k, k + 1};
            // Close is set for the sake of a partial angle, which then gets its cut faces. The
            // profile's ends are meant to lie on the axis, where the lathe adds no caps.
            hr = Lathe(joins.data(), segments, profile.data(), segments + 1, sides, angle, 1);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    // Takes the raised side and segment counts, the ones the faces were built with. A profile
    // refused for its length arrives here with a face count of 0.
    GenerateSphereUVs(faces.get(), ULONG(faceCount), radius, sides, segments);
    return hr;
}

// Builds a profile from the top rim down to the bottom one and lathes it. One radius may be 0,
// which makes a cone. With one cap ring the caps are left to the lathe and `close`; with more, the
// profile itself runs across both ends, so they are there even when `close` is 0.
HRESULT CMeshBuffer::CreateCylinder(float radius1, float radius2, float length, ULONG sides, ULONG slices,
                                    ULONG capRings, LONG close, float angle) noexcept
{
    vertexCount = faceCount = 0;
    if (radius1 < 0 || radius2 < 0 || (radius1 == 0 && radius2 == 0) || capRings == 0)
        return E_INVALIDARG;
    sides = sides < 3 ? 3 : sides;
    slices = slices == 0 ? 1 : slices;
    // An upper bound on the profile's length, added up in 64 bits. The longest profile has slices
    // + 2 * capRings - 1 points.
    if (uint64_t(slices) + 2ull * capRings > uint64_t(kMaxMeshVertices))
        return E_INVALIDARG;
    const float dr = (radius2 - radius1) / float(slices);
    // Starts at length / 2 and descends. A negative length makes the profile climb instead, which
    // turns the winding inside out; FlipFaces at the end puts it right.
    const float dy = -length / float(slices);
    HRESULT hr;
    try {
        std::vector<tagVertex3d> profile;
        float x = radius1, y = length / 2;
        if (capRings == 1) {
            for (ULONG k = 0; k <= slices; ++k) {
                profile.push_back({x, y, 0});
                x += dr, y += dy;
            }
        } else {
            // With both radii 2, one slice and 3 cap rings there are 2 steps of 1: x runs 0, 1, 2
            // along the top, stays 2 down the side, then goes 1, 0 along the bottom. An end with a
            // tiny radius skips its steps and stays a single apex.
            const ULONG steps = capRings - 1;
            profile.push_back({0, y, 0});
            x = 0;
            if (radius1 > kTinyRadius) {
                const float grow = radius1 / float(steps);
                for (ULONG k = 0; k < steps; ++k) {
                    x += grow;
                    profile.push_back({x, y, 0});
                }
            }
            for (ULONG k = 0; k < slices; ++k) {
                x += dr, y += dy;
                profile.push_back({x, y, 0});
            }
            if (radius2 > kTinyRadius) {
                const float fall = radius2 / float(steps);
                for (ULONG k = 0; k < steps; ++k) {
                    x -= fall;
                    profile.push_back({x, y, 0});
                }
            }
        }
        std::vector<LatheSegment> joins;
        for (ULONG k = 0; k + 1 < ULONG(profile.size()); ++k)
            joins.push_back({k, k + 1});
        hr = Lathe(joins.data(), ULONG(joins.size()), profile.data(), ULONG(profile.size()), sides, angle, close);
    } catch (const std::bad_alloc&) {
        vertexCount = faceCount = 0;
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        return hr;
    // The generators rely on the face order the lathe produced, and a shape with an apex has fans
    // where a cylinder has quads, hence the two versions.
    if (radius1 > kTinyRadius && radius2 > kTinyRadius)
        GenerateCylinderUVs(faces.get(), ULONG(faceCount), radius1, radius2, length, sides, slices, capRings - 1,
                            close);
    else
        GenerateConeUVs(faces.get(), ULONG(faceCount), radius1, radius2, length, sides, slices, capRings - 1, close);
    // Done after the texture coordinates, which FlipFaces moves along with their corners.
    if (length < 0)
        FlipFaces();
    return hr;
}

// Stacks segL + 1 rectangular rings along Z, joins neighbours with quads and closes both ends with
// grids that reuse the ring vertices as their border. A box of 1 x 1 x 1 segments therefore has 8
// vertices and 12 faces.
HRESULT CMeshBuffer::CreateBox(float width, float height, float length, ULONG segW, ULONG segH, ULONG segL,
                               LONG center) noexcept
{
    vertexCount = faceCount = 0;
    if (segW == 0 || segH == 0 || segL == 0)
        return E_INVALIDARG;
    // For 2 x 2 segments across and 1 along, a ring has 8 vertices and each cap 1 inside, 18 in
    // all. The ring and segL are tested first, which keeps the product in the last test far from
    // overflowing.
    const uint64_t ring = 2ull * (uint64_t(segW) + segH);
    const uint64_t capInterior = (uint64_t(segW) - 1) * (uint64_t(segH) - 1);
    if (ring > uint64_t(kMaxMeshVertices) || segL >= ULONG(kMaxMeshVertices) ||
        (uint64_t(segL) + 1) * ring + 2 * capInterior > uint64_t(kMaxMeshVertices))
        return E_INVALIDARG;

    // Gives the lowest coordinate, so the steps can always be positive and a negative size does
    // not turn the faces inside out. A size of -4 spans -4 to 0, or -2 to 2 when centred, the same
    // as 4 does.
    auto origin = [center](float size) {
        float o = size < 0 ? size : 0;
        return center ? o - size / 2 : o;
    };
    const float x0 = origin(width), y0 = origin(height), z0 = origin(length);
    const float dx = std::fabs(width) / float(segW);
    const float dy = std::fabs(height) / float(segH);
    const float dz = std::fabs(length) / float(segL);
    const uint64_t b = ring;
    try {
        std::vector<tagVertex3d> points;
        points.reserve(size_t((uint64_t(segL) + 1) * ring + 2 * capInterior));
        std::vector<float> ringZ;
        float z = z0;
        for (ULONG k = 0; k <= segL; ++k) {
            ringZ.push_back(z);
            // Each ring goes up the left side, along the top, down the right and back along the
            // bottom, stopping short of the first corner. gridVertex and the side faces count on
            // this order. For 2 x 2 segments the left holds 0 to 2, the top 3 and 4, the right 5
            // and 6, the bottom 7.
            float x = x0, y = y0;
            for (ULONG j = 0; j <= segH; ++j) {
                points.push_back({x, y, z});
                if (j < segH)
                    y += dy;
            }
            const float top = y;
            for (ULONG i = 1; i <= segW; ++i) {
                x += dx;
                points.push_back({x, top, z});
            }
            const float right = x;
            for (ULONG j = 1; j <= segH; ++j) {
                y -= dy;
                points.push_back({right, y, z});
            }
            for (ULONG i = 1; i < segW; ++i) {
                x -= dx;
                points.push_back({x, y0, z});
            }
            z += dz;
        }
        // Interior grid points of both caps, row by row.
        uint64_t capBase[2];
        for (int cap = 0; cap < 2; ++cap) {
            capBase[cap] = points.size();
            // The z stored for the end ring is reused, so the inner points lie exactly level with
            // the cap's border despite the rounding in the summed steps.
            const float capZ = ringZ[cap == 0 ? 0 : segL];
            float y = y0;
            for (ULONG r = 1; r < segH; ++r) {
                y += dy;
                float x = x0;
                for (ULONG s = 1; s < segW; ++s) {
                    x += dx;
                    points.push_back({x, y, capZ});
                }
            }
        }
        // Vertex of grid point (row r, column s) of a cap whose ring starts at ringStart.
        auto gridVertex = [&](int cap, uint64_t ringStart, ULONG r, ULONG s) -> uint64_t {
            // The order of these tests matters at the corners: row 0, column 0 must be caught
            // here, since the bottom-row formula would give an index one past the ring.
            if (s == 0)
                return ringStart + r;
            if (r == segH)
                return ringStart + segH + s;
            if (s == segW)
                return ringStart + segH + segW + (segH - r);
            if (r == 0)
                return ringStart + 2ull * segH + segW + (segW - s);
            // Only inner points get this far, so neither subtraction can go below 0. Each inner
            // row holds segW - 1 points.
            return capBase[cap] + uint64_t(r - 1) * (segW - 1) + (s - 1);
        };

        std::vector<ULONG> list;
        for (ULONG k = 0; k < segL; ++k) {
            const uint64_t ringStart = k * b;
            for (uint64_t u = ringStart; u + 1 < ringStart + b; ++u) {
                PushFace(list, u, u + b + 1, u + b);
                PushFace(list, u, u + 1, u + b + 1);
            }
            // The last quad of the band joins the ring's last vertex to its first, where u + 1
            // would already step into the next ring.
            const uint64_t u = ringStart + b - 1;
            PushFace(list, u, ringStart + b, u + b);
            PushFace(list, u, ringStart, ringStart + b);
        }
        for (int cap = 0; cap < 2; ++cap) {
            const uint64_t ringStart = cap == 0 ? 0 : uint64_t(segL) * b;
            for (ULONG r = 0; r < segH; ++r)
                for (ULONG s = 0; s < segW; ++s) {
                    const uint64_t g = gridVertex(cap, ringStart, r, s);
                    const uint64_t g1 = gridVertex(cap, ringStart, r, s + 1);
                    const uint64_t gA = gridVertex(cap, ringStart, r + 1, s);
                    const uint64_t gA1 = gridVertex(cap, ringStart, r + 1, s + 1);
                    // The caps are wound opposite ways so that both face out of the box, in
                    // keeping with the sides.
                    if (cap == 0) {
                        PushFace(list, g, g1, gA1);
                        PushFace(list, g, gA1, gA);
                    } else {
                        PushFace(list, g, gA, gA1);
                        PushFace(list, g, gA1, g1);
                    }
                }
        }
        if (list.size() / 3 > size_t(kMaxMeshFaces))
            return E_INVALIDARG;
        if (HRESULT hr = AddTriangles(points.data(), ULONG(points.size()), list.data(), ULONG(list.size()));
            FAILED(hr)) {
            vertexCount = faceCount = 0;
            return hr;
        }
    } catch (const std::bad_alloc&) {
        vertexCount = faceCount = 0;
        return E_OUTOFMEMORY;
    }
    GenerateBoxUVs(faces.get(), ULONG(faceCount), width, height, length, segW, segH, segL);
    return S_OK;
}

// Reverses the winding by exchanging corners 0 and 1. Everything stored per corner must move with
// the index, or the texture coordinates would end up on the wrong vertex. The face normal is
// negated to match, while the corner normals keep their direction.
void CMeshBuffer::FlipFaces() noexcept
{
    for (LONG f = 0; f < faceCount; ++f) {
        tagVornTriangle& face = faces[size_t(f)];
        std::swap(face.index[0], face.index[1]);
        std::swap(face.normals[0], face.normals[1]);
        std::swap(face.uv[0], face.uv[1]);
        face.faceNormal = {-face.faceNormal.x, -face.faceNormal.y, -face.faceNormal.z};
    }
}

} // namespace kinovane
