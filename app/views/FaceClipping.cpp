#include "FaceClipping.h"

#include "PointTransform.h"

#include <algorithm>
#include <cmath>

namespace kinovane {

namespace {

// A corner on its way through the clipping: its screen vertex and the
// values that the cut points interpolate with it.
struct ClipCorner {
    tagVertexScreen s;
    float attributes[5]; // u, v, model-space x, y, z
};

struct ClipPoint {
    float x, y, z, w;
};

ClipPoint ToClipSpace(const tagVertexScreen& s, const ScreenSpace& space) noexcept
{
    const float* m = space.inverseViewport.m;
    const float w = s.rhw != 0 ? 1.0f / s.rhw : 0.0f;
    const float x = s.x * m[0] + s.y * m[4] + s.z * m[8] + m[12];
    const float y = s.x * m[1] + s.y * m[5] + s.z * m[9] + m[13];
    const float z = s.x * m[2] + s.y * m[6] + s.z * m[10] + m[14];
    return {x * w, y * w, z * w, w};
}

tagVertexScreen FromClipSpace(const ClipPoint& c, const ScreenSpace& space, float rhw) noexcept
{
    const float* m = space.viewport.m;
    const float inv = c.w != 0 ? 1.0f / c.w : 0.0f;
    const float x = c.x * inv, y = c.y * inv, z = c.z * inv;
    return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
            x * m[2] + y * m[6] + z * m[10] + m[14], rhw};
}

// Where clip-space z is 0 between a corner in front and one behind.
ClipCorner CutNear(const ClipCorner& a, const ClipCorner& b, const ScreenSpace& space) noexcept
{
    const ClipPoint ca = ToClipSpace(a.s, space), cb = ToClipSpace(b.s, space);
    const float t = cb.z != ca.z ? -ca.z / (cb.z - ca.z) : 0.0f;
    const ClipPoint c{ca.x + (cb.x - ca.x) * t, ca.y + (cb.y - ca.y) * t, ca.z + (cb.z - ca.z) * t,
                      ca.w + (cb.w - ca.w) * t};
    ClipCorner out{FromClipSpace(c, space, c.w != 0 ? 1.0f / c.w : 0.0f), {}};
    for (int k = 0; k < 5; ++k)
        out.attributes[k] = a.attributes[k] + (b.attributes[k] - a.attributes[k]) * t;
    return out;
}

// Inside corners and the cut points of the edges a-b, b-c, c-a in order.
int ClipCorners(const ClipCorner in[3], ClipCorner out[4], const ScreenSpace& space) noexcept
{
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const ClipCorner& p = in[i];
        const ClipCorner& q = in[(i + 1) % 3];
        if (p.s.rhw >= 0 && count < 4)
            out[count++] = p;
        const bool crosses = (p.s.rhw > 0 && q.s.rhw < 0) || (p.s.rhw < 0 && q.s.rhw > 0);
        if (crosses && count < 4)
            out[count++] = p.s.rhw > 0 ? CutNear(p, q, space) : CutNear(q, p, space);
    }
    return count;
}

bool InsideDepth(const tagVertexScreen& s) noexcept
{
    return s.rhw > 0 && s.rhw <= 1.000001f;
}

} // namespace

tagClippedFace ClipTriangleNear(const tagVertexScreen& a, const tagVertexScreen& b, const tagVertexScreen& c,
                                const ScreenSpace& space) noexcept
{
    // Nearly every face lies wholly in front of the camera: it is itself,
    // without the corners' trip through the cutting loop (a vertex pick in
    // a pane walks every face of the mesh).
    if (a.rhw >= 0 && b.rhw >= 0 && c.rhw >= 0) {
        tagClippedFace face{};
        face.count = 3;
        face.vertex[0] = a;
        face.vertex[1] = b;
        face.vertex[2] = c;
        return face;
    }
    const ClipCorner in[3] = {{a, {}}, {b, {}}, {c, {}}};
    ClipCorner out[4];
    tagClippedFace face{};
    face.count = ClipCorners(in, out, space);
    for (int i = 0; i < face.count; ++i)
        face.vertex[i] = out[i].s;
    return face;
}

int ClipSegmentDepth(tagVertexScreen& a, tagVertexScreen& b, const ScreenSpace& space) noexcept
{
    const bool insideA = InsideDepth(a), insideB = InsideDepth(b);
    if (insideA && insideB)
        return 2;
    if (!insideA && !insideB)
        return 0;
    tagVertexScreen& outside = insideA ? b : a;
    const ClipPoint ca = ToClipSpace(a, space), cb = ToClipSpace(b, space);
    const float t = cb.w != ca.w ? (1.0f - ca.w) / (cb.w - ca.w) : 0.0f;
    const ClipPoint c{ca.x + (cb.x - ca.x) * t, ca.y + (cb.y - ca.y) * t, ca.z + (cb.z - ca.z) * t, 1.0f};
    outside = FromClipSpace(c, space, 1.0f);
    return 2;
}

HRESULT PrepareTexturedFace(float x, float y, const tagVornVertex* vertices, const tagVornTriangle& face,
                            LONG faceIndex, int fan, const tagVertexScreen* screen, const ScreenSpace& space,
                            const tagMatrix* bones, faceHitInfo& out) noexcept
{
    out.index = faceIndex;
    ClipCorner corners[3];
    for (int c = 0; c < 3; ++c) {
        const tagVornVertex& v = vertices[face.index[c]];
        tagVertex3d p{v.x, v.y, v.z};
        if (bones) {
            const float blends[3] = {v.blend0, v.blend1, v.blend2};
            p = SkinPoint(p, v.matrixIndex, blends, bones);
        }
        corners[c] = {screen[face.index[c]], {face.uv[c].x, face.uv[c].y, p.x, p.y, p.z}};
    }
    ClipCorner polygon[4];
    const int count = ClipCorners(corners, polygon, space);
    if (fan < 0 || fan + 2 >= count)
        return E_FAIL;
    const ClipCorner* t[3] = {&polygon[0], &polygon[fan + 1], &polygon[fan + 2]};
    std::sort(t, t + 3, [](const ClipCorner* l, const ClipCorner* r) { return l->s.y < r->s.y; });
    if (!(t[2]->s.y - t[0]->s.y > 0))
        return E_FAIL;
    const float x0 = t[0]->s.x, y0 = t[0]->s.y;
    const float dx1 = t[1]->s.x - x0, dy1 = t[1]->s.y - y0, dx2 = t[2]->s.x - x0, dy2 = t[2]->s.y - y0;
    const float area = dx1 * dy2 - dx2 * dy1;
    if (std::fabs(area) <= 1e-8f)
        return E_FAIL;
    // Values that are affine over the screen: 1/w, each attribute over w and
    // the screen depth; a plane through the three corners gives them at (x, y).
    const auto at = [&](auto value) {
        const float f0 = value(*t[0]), f1 = value(*t[1]), f2 = value(*t[2]);
        const float ddx = ((f1 - f0) * dy2 - (f2 - f0) * dy1) / area;
        const float ddy = ((f2 - f0) * dx1 - (f1 - f0) * dx2) / area;
        return f0 + (x - x0) * ddx + (y - y0) * ddy;
    };
    const float q = at([](const ClipCorner& c) { return c.s.rhw; });
    if (!(q > 1e-12f))
        return E_FAIL;
    const float w = 1.0f / q;
    float values[5];
    for (int k = 0; k < 5; ++k)
        values[k] = w * at([k](const ClipCorner& c) { return c.attributes[k] * c.s.rhw; });
    out.z = at([](const ClipCorner& c) { return c.s.z; }) * w;
    out.uv = {values[0], values[1]};
    out.pos = {values[2], values[3], values[4]};
    return S_OK;
}

} // namespace kinovane
