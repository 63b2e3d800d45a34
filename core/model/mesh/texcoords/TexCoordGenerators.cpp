/*
 * Writes texture coordinates into the faces of box, sphere, cylinder, cone, torus and tube meshes.
 * Nothing is looked up from positions: each generator relies on the faces standing in a fixed
 * order and visits them in that order through a FaceCursor, which turns rows of quads and fans
 * into triangles. The order of the Row, BandRow, Fan and Skip calls must therefore match the order
 * in which the mesh was built. Bad arguments give E_INVALIDARG before any face is written.
 */
#include "mesh/texcoords/TexCoordGenerators.h"

#include <cstdint>

namespace kinovane {

namespace {

// Says how a quad is cut and in which order its corners are written. BandParity0 cuts from rf to
// ls, the others from lf to rs; BoxSides and BoxTop differ in which triangle comes first, and
// BoxBottom runs round its corners the other way.
enum class QuadPattern { BandParity0, BandParity1, BoxSides, BoxTop, BoxBottom };
enum class FanPattern { PoleFirst, PoleLast };

struct UV {
    float u, v;
};

// Hands out the faces one by one and refuses to go past the end.
class FaceCursor {
public:
    // A null array counts as empty, so later calls write nothing.
    FaceCursor(tagVornTriangle* faces, ULONG count) noexcept : faces_(faces), count_(faces ? count : 0) {}

    // Stops at the end of the array, which keeps next_ at or below count_.
    void Skip(uint64_t n) noexcept { next_ = next_ + n < count_ ? next_ + n : count_; }

    void Triangle(UV c0, UV c1, UV c2) noexcept
    {
        if (next_ >= count_)
            return;
        tagVertex2d* uv = faces_[next_++].uv;
        uv[0] = {c0.u, c0.v};
        uv[1] = {c1.u, c1.v};
        uv[2] = {c2.u, c2.v};
    }

    // Two faces, A then B, of a quad from (uL, vF) to (uR, vS).
    void Quad(QuadPattern pattern, float uL, float uR, float vF, float vS) noexcept
    {
        const UV lf{uL, vF}, rf{uR, vF}, ls{uL, vS}, rs{uR, vS};
        switch (pattern) {
        case QuadPattern::BandParity1:
        case QuadPattern::BoxTop:
            Triangle(lf, rf, rs);
            Triangle(lf, rs, ls);
            break;
        case QuadPattern::BandParity0:
            Triangle(lf, rf, ls);
            Triangle(rf, rs, ls);
            break;
        case QuadPattern::BoxSides:
            Triangle(lf, rs, ls);
            Triangle(lf, rf, rs);
            break;
        case QuadPattern::BoxBottom:
            Triangle(lf, ls, rs);
            Triangle(lf, rs, rf);
            break;
        }
    }

    // One row of quads starting at uStart; band rows flip parity after each quad.
    void Row(QuadPattern pattern, ULONG quads, float uStart, float du, float vF, float dv) noexcept
    {
        float u = uStart;
        const float vS = vF + dv;
        // Testing the cursor here as well ends the loop once the faces run out, however large
        // `quads` is.
        for (ULONG q = 0; q < quads && next_ < count_; ++q) {
            const float uR = u + du;
            Quad(pattern, u, uR, vF, vS);
            if (pattern == QuadPattern::BandParity0)
                pattern = QuadPattern::BandParity1;
            else if (pattern == QuadPattern::BandParity1)
                pattern = QuadPattern::BandParity0;
            // The right edge becomes the next left edge unchanged, so neighbouring quads share
            // exactly the same u with no rounding gap.
            u = uR;
        }
    }

    void BandRow(ULONG parity, ULONG quads, float uStart, float du, float vF, float dv) noexcept
    {
        // Only the lowest bit of `parity` counts, so callers can pass a running row number. It
        // sets the first quad; Row alternates from there.
        Row(parity & 1 ? QuadPattern::BandParity1 : QuadPattern::BandParity0, quads, uStart, du, vF, dv);
    }

    // A ring of triangles around a pole.
    void Fan(FanPattern pattern, ULONG triangles, float uStart, float du, float vPole, float vRing) noexcept
    {
        float u = uStart;
        for (ULONG t = 0; t < triangles && next_ < count_; ++t) {
            const float uR = u + du;
            // The pole has no u of its own, so each triangle puts it midway between its ring
            // corners: from u = 1 with du = -0.25 the ring corners are 1 and 0.75 and the pole is
            // 0.875.
            const UV pole{u + du / 2, vPole}, left{u, vRing}, right{uR, vRing};
            if (pattern == FanPattern::PoleFirst)
                Triangle(pole, right, left);
            else
                Triangle(left, right, pole);
            u = uR;
        }
    }

private:
    tagVornTriangle* faces_;
    uint64_t count_;
    uint64_t next_ = 0;
};

// Faces of the first cap of a lathed cylinder or cone with capSegments rings.
uint64_t FirstCapFaces(ULONG sides, ULONG capSegments) noexcept
{
    // The innermost ring is a fan of `sides` triangles, each further ring a band of twice that: 8
    // sides and 3 rings give 8 + 2 * 8 * 2 = 40.
    return capSegments > 0 ? uint64_t(sides) + 2ull * sides * (capSegments - 1) : 0;
}

bool LatheArgumentsValid(float radius1, float radius2, ULONG sides, ULONG slices) noexcept
{
    return sides >= 3 && slices >= 1 && !(radius1 == 0 && radius2 == 0);
}

} // namespace

HRESULT GenerateBoxUVs(tagVornTriangle* faces, ULONG faceCount, float, float, float, ULONG s1, ULONG s2,
                       ULONG s3) noexcept
{
    if (s1 == 0 || s2 == 0 || s3 == 0)
        return E_INVALIDARG;
    FaceCursor cursor(faces, faceCount);
    const USHORT ring = USHORT(2 * (s1 + s2));
    const float sideDu = 1.0f / float(ring);
    const float quarterRow = 0.25f / float(s2);
    float v = 0;
    for (ULONG r = 0; r < s3; ++r) {
        cursor.Row(QuadPattern::BoxSides, ring, 0, sideDu, v, quarterRow);
        v += quarterRow;
    }
    // The top fills u 0.5 to 0.75 and v 0.5 to 0.75. The bottom starts at (0.25, 0.75) with both
    // steps negative and ends at (0, 0.5), so the two blocks lie apart.
    v = 0.5f;
    for (ULONG r = 0; r < s2; ++r) {
        cursor.Row(QuadPattern::BoxTop, s1, 0.5f, 0.25f / float(s1), v, quarterRow);
        v += quarterRow;
    }
    v = 0.75f;
    for (ULONG r = 0; r < s2; ++r) {
        cursor.Row(QuadPattern::BoxBottom, s1, 0.25f, -0.25f / float(s1), v, -quarterRow);
        v -= quarterRow;
    }
    return S_OK;
}

HRESULT GenerateSphereUVs(tagVornTriangle* faces, ULONG faceCount, float, ULONG sides, ULONG segments) noexcept
{
    if (sides <= 2 || segments <= 1)
        return E_INVALIDARG;
    FaceCursor cursor(faces, faceCount);
    const float du = -1.0f / float(sides);
    const float dv = -1.0f / float(segments);
    // The first fan already uses up one segment, so the bands start one step below the pole. With
    // 3 segments the fan spans 1 to 2/3, a single band goes to 1/3 and the last fan ends at 0;
    // with 2 segments the fans meet at 0.5 with no band between.
    float v = 1.0f + dv;
    cursor.Fan(FanPattern::PoleFirst, sides, 1, du, 1, v);
    for (ULONG j = 1; j + 1 < segments; ++j) {
        cursor.BandRow(j, sides, 1, du, v, dv);
        v += dv;
    }
    cursor.Fan(FanPattern::PoleLast, sides, 1, du, 0, v);
    return S_OK;
}

HRESULT GenerateCylinderUVs(tagVornTriangle* faces, ULONG faceCount, float radius1, float radius2, float, ULONG sides,
                            ULONG slices, ULONG capSegments, LONG) noexcept
{
    if (!LatheArgumentsValid(radius1, radius2, sides, slices))
        return E_INVALIDARG;
    FaceCursor cursor(faces, faceCount);
    // Cap faces keep the coordinates they have: the first cap is skipped here and whatever follows
    // the bands is never reached.
    cursor.Skip(FirstCapFaces(sides, capSegments));
    const float du = -1.0f / float(sides);
    const float dv = -1.0f / float(slices);
    float v = 1;
    for (ULONG r = 0; r < slices; ++r) {
        // The cap rings count as rows too, so the parity carries on from them: with one cap ring
        // the first band starts at parity 1.
        cursor.BandRow(capSegments + r, sides, 1, du, v, dv);
        v += dv;
    }
    return S_OK;
}

HRESULT GenerateConeUVs(tagVornTriangle* faces, ULONG faceCount, float radius1, float radius2, float, ULONG sides,
                        ULONG slices, ULONG capSegments, LONG) noexcept
{
    if (!LatheArgumentsValid(radius1, radius2, sides, slices))
        return E_INVALIDARG;
    FaceCursor cursor(faces, faceCount);
    const float du = -1.0f / float(sides);
    const float dv = -1.0f / float(slices);
    float v = 1;
    // Decides which end is the point, and so whether the fan comes last or first in the face
    // order.
    if (radius1 > 1e-6f) {
        // Apex at the far end: cap, bands, then the apex fan.
        cursor.Skip(FirstCapFaces(sides, capSegments));
        for (ULONG r = 0; r + 1 < slices; ++r) {
            cursor.BandRow(capSegments + r, sides, 1, du, v, dv);
            v += dv;
        }
        cursor.Fan(FanPattern::PoleLast, sides, 1, du, v + dv, v);
        return S_OK;
    }
    // Here the fan is the first slice, so nothing is skipped and the bands begin at v = 1 + dv
    // with parity 1. With one slice the fan is all there is.
    v += dv;
    cursor.Fan(FanPattern::PoleFirst, sides, 1, du, 1, v);
    for (ULONG r = 0; r + 1 < slices; ++r) {
        cursor.BandRow(r + 1, sides, 1, du, v, dv);
        v += dv;
    }
    return S_OK;
}

HRESULT GenerateTorusUVs(tagVornTriangle* faces, ULONG faceCount, float radius1, float radius2, float, ULONG columns,
                         ULONG rows) noexcept
{
    // A face array too short for the whole grid is refused, where the box, sphere, cylinder and
    // cone generators fill what there is.
    if (rows < 3 || columns == 0 || (radius1 == 0 && radius2 == 0) || faceCount < 2ull * columns * rows)
        return E_INVALIDARG;
    FaceCursor cursor(faces, faceCount);
    const float dv = -1.0f / float(rows);
    float v = 1;
    for (ULONG i = 0; i < rows; ++i) {
        cursor.BandRow(i, columns, 1, -1.0f / float(columns), v, dv);
        v += dv;
    }
    return S_OK;
}

HRESULT GenerateTubeUVs(tagVornTriangle* faces, ULONG faceCount, float radius1, float radius2, float, ULONG seg1,
                        ULONG seg2, ULONG sides) noexcept
{
    // The rows run once round the tube's wall, passing seg1 and seg2 twice each: 1 and 3 give 8
    // rows, and with 8 sides 128 faces. Widening before the addition keeps the sum from wrapping
    // at 32 bits.
    const uint64_t rows = 2ull * (uint64_t(seg1) + seg2);
    if (sides < 3 || seg1 < 1 || seg2 < 1 || (radius1 == 0 && radius2 == 0) || faceCount < 2ull * sides * rows)
        return E_INVALIDARG;
    FaceCursor cursor(faces, faceCount);
    const float dv = -1.0f / float(rows);
    float v = 1;
    for (uint64_t i = 0; i < rows; ++i) {
        cursor.BandRow(ULONG(i & 1), sides, 1, -1.0f / float(sides), v, dv);
        v += dv;
    }
    return S_OK;
}

} // namespace kinovane
