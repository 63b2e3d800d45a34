/*
 * Turns pointer movement into angles, factors and matrices, applies them to vertices and corner
 * normals, and lays out and hit-tests the widget's gizmo. The vertex routines read start positions
 * from one array and write to another, so repeating a call during a drag starts again from the
 * same positions instead of adding up. Points are row vectors, so a chain of Multiply calls takes
 * effect in the order written. The gizmo's outlines are built once and serve both shape lookup and
 * hit-testing, while one lock table links handles to axis locks in both directions.
 */
#include "XformMath.h"

#include <algorithm>
#include <cmath>

namespace kinovane::xformtools {

namespace {

// Bit 0 of a vertex's flags marks it selected; the other bits are ignored here.
constexpr ULONG kSelected = 1;

// Rows 0 to 2 are the matrix's axes and row 3 its translation; the fourth column is left out.
CVec3 RowOf(const tagMatrix& m, int row) noexcept
{
    return CVec3(m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]);
}

CMat4 Translated(const tagVertex3d& t) noexcept
{
    CMat4 m;
    m.Translation(t.x, t.y, t.z);
    return m;
}

} // namespace

// Views 0, 2 and 4 turn against the drag and 1, 3 and 5 with it: 100 pixels give 50 degrees, so
// view 0 gets 310 and view 1 gets 50. Any view number not listed yields zero angles.
DragAngles AnglesOfDrag(SHORT view, float dx, const bool locks[3]) noexcept
{
    float a = dx * 0.5f;
    // One turn is added, which brings drags down to -720 pixels into 0 to 360: -100 pixels give
    // -50, then 310.
    if (a < 0)
        a += 360;
    DragAngles result;
    // Indexing from x relies on the vector's three floats lying next to each other.
    float* angle = &result.angles.x;
    switch (view) {
    case 0:
        angle[1] = 360 - a;
        break;
    case 1:
        angle[1] = a;
        break;
    case 2:
        angle[0] = 360 - a;
        break;
    case 3:
        angle[0] = a;
        break;
    case 4:
        angle[2] = 360 - a;
        break;
    case 5:
        angle[2] = a;
        break;
    case kViewPerspective: {
        // Each negated lock counts as 0 or 1, so locks of (true, false, true) give 1 and the
        // choice below picks index 1, the Y angle.
        const int unlocked = !locks[0] + !locks[1] + !locks[2];
        if (unlocked == 1) {
            angle[!locks[0] ? 0 : !locks[1] ? 1 : 2] = a;
        } else {
            angle[2] = a;
            result.aboutView = true;
        }
        break;
    }
    default:
        break;
    }
    return result;
}

float SnapAngle(float angle, float step) noexcept
{
    // Written as a negated comparison so that a NaN step, like a zero or negative one, also leaves
    // the angle alone.
    if (!(step >= 1e-6f))
        return angle;
    // With a step of 15, 23 gives 1.53 + 0.5, truncated to 2, hence 30, while 22 gives 1.97,
    // truncated to 1, hence 15.
    return step * std::trunc(angle / step + 0.5f);
}

bool IsMirrored(const tagMatrix& view) noexcept
{
    const CVec3 x = RowOf(view, 0).Normalized();
    const CVec3 y = RowOf(view, 1).Normalized();
    const CVec3 z = RowOf(view, 2).Normalized();
    CVec3 yz;
    y.Cross(z, yz);
    // Normalised rows leave scale out of the test. The negated comparison also counts a flat
    // frame, whose product is 0, as mirrored.
    return !(yz.Dot(x) > 0);
}

CMat4 OrthonormalView(const tagMatrix& view) noexcept
{
    CMat4 m;
    m.Assign(view);
    m.Orthonormalize();
    return m;
}

// Moves the centre to the origin, goes into the view's axes, turns, and comes back the same way.
// The view should be a pure rotation, as from OrthonormalView, because a translation in it would
// shift the pivot away from the centre.
CMat4 RotationAbout(const tagVertex3d& centre, const tagVertex3d& angles, const tagMatrix& view) noexcept
{
    CMat4 v;
    v.Assign(view);
    CMat4 m = Translated({-centre.x, -centre.y, -centre.z});
    m.Multiply(v.GetInverse());
    CMat4 rotation;
    rotation.RotationXYZDegrees(angles.x, angles.y, angles.z);
    m.Multiply(rotation);
    m.Multiply(v);
    m.Multiply(Translated(centre));
    return m;
}

CMat4 ScalingAbout(const tagVertex3d& centre, const tagVertex3d& factors) noexcept
{
    CMat4 m = Translated({-centre.x, -centre.y, -centre.z});
    m.Multiply(CMat4::FromScaling(factors.x, factors.y, factors.z));
    m.Multiply(Translated(centre));
    return m;
}

// Scale and shear stay in the result, so a direction sent through it can change length.
CMat4 DirectionPart(const tagMatrix& m) noexcept
{
    CMat4 result;
    result.Assign(m);
    result.m[12] = result.m[13] = result.m[14] = 0;
    return result;
}

MoveResult MoveSelected(const tagVornVertex* from, tagVornVertex* to, LONG count, const tagVertex3d& d) noexcept
{
    MoveResult result;
    for (LONG i = 0; i < count; ++i) {
        if (!(to[i].flags & kSelected))
            continue;
        // Computed from the start position and not from the current one: a call with d = 3
        // followed by one with d = 5 leaves the vertex 5 away, not 8.
        to[i].x = from[i].x + d.x;
        to[i].y = from[i].y + d.y;
        to[i].z = from[i].z + d.z;
        ++result.moved;
        result.last = i;
    }
    return result;
}

void TransformSelected(const tagVornVertex* from, tagVornVertex* to, LONG count, const tagMatrix& m, bool all) noexcept
{
    for (LONG i = 0; i < count; ++i) {
        if (!all && !(to[i].flags & kSelected))
            continue;
        const tagVertex3d p{from[i].x, from[i].y, from[i].z};
        tagVertex3d q;
        TransformVec3(m, p, q);
        to[i].x = q.x;
        to[i].y = q.y;
        to[i].z = q.z;
    }
}

void ScaleSelected(const tagVornVertex* from, tagVornVertex* to, LONG count, const tagVertex3d& centre,
                   const tagVertex3d& factors) noexcept
{
    for (LONG i = 0; i < count; ++i) {
        if (!(to[i].flags & kSelected))
            continue;
        // The same result as ScalingAbout without a matrix: centre 1, start 2 and factor 2 give 3.
        to[i].x = centre.x + (from[i].x - centre.x) * factors.x;
        to[i].y = centre.y + (from[i].y - centre.y) * factors.y;
        to[i].z = centre.z + (from[i].z - centre.z) * factors.z;
    }
}

// Unlike the vertex routines this changes the normals in place, so repeated calls compound.
void TransformSelectedCorners(tagVornTriangle* faces, LONG faceCount, const tagVornVertex* vertices, LONG vertexCount,
                              const tagMatrix& m, bool normalize, bool all) noexcept
{
    const CMat4 turn = DirectionPart(m);
    for (LONG f = 0; f < faceCount; ++f)
        for (int c = 0; c < 3; ++c) {
            const LONG v = faces[f].index[c];
            // The range test stands first so that an index past the array is not used to read a
            // flag, and it applies with all set as well.
            if (v >= vertexCount || (!all && !(vertices[v].flags & kSelected)))
                continue;
            CVec3 turned;
            TransformVec3(turn, faces[f].normals[c], turned);
            if (normalize)
                turned.NormalizeInPlace();
            faces[f].normals[c] = turned;
        }
}

tagVertex3d IntersectRayPlane(const tagVertex3d& e, const tagVertex3d& d, const tagVertex3d& n,
                              const tagVertex3d& p) noexcept
{
    const CVec3 dir(d);
    const CVec3 normal(n);
    const float along = dir.Dot(normal);
    if (std::fabs(along) < 0.0001f)
        return {0, 0, 0};
    // The sign of t is the reverse of the usual ray parameter, hence the subtraction below. From
    // height 10 along (0.6, 0, -0.8) to the plane z = 2 with normal (0, 0, -1), t is -8 / 0.8 =
    // -10, and the point is (6, 0, 2).
    const float t = normal.Dot(CVec3(e.x - p.x, e.y - p.y, e.z - p.z)) / along;
    return {e.x - t * d.x, e.y - t * d.y, e.z - t * d.z};
}

tagVertex3d ScreenToPlanePoint(const tagMatrix& view, const tagMatrix& projection, const tagMatrix& viewport, float x,
                               float y, const tagVertex3d& p) noexcept
{
    // The camera: the view matrix turned half a turn about Y, inverted.
    CMat4 camera;
    camera.RotationY(3.14159265f);
    camera.Multiply(view);
    camera = camera.GetInverse();
    CMat4 toScreen = camera;
    toScreen.Multiply(projection);
    toScreen.Multiply(viewport);
    const CMat4 fromScreen = toScreen.GetInverse();
    // (x, y, 0, 1) through the inverse, the fourth component kept as it is.
    const tagVertex3d q{x * fromScreen.m[0] + y * fromScreen.m[4] + fromScreen.m[12],
                        x * fromScreen.m[1] + y * fromScreen.m[5] + fromScreen.m[13],
                        x * fromScreen.m[2] + y * fromScreen.m[6] + fromScreen.m[14]};
    const CVec3 eye = RowOf(view, 3);
    const CVec3 d = CVec3(q.x - eye.x, q.y - eye.y, q.z - eye.z).Normalized();
    const CVec3 z = RowOf(view, 2).Normalized();
    // Flipping the plane's normal would not change the point, since the sign cancels in the
    // division.
    return IntersectRayPlane(eye, d, CVec3(-z.x, -z.y, -z.z), p);
}

CVec3 ClampNormalLength(const tagVertex3d& normal) noexcept
{
    CVec3 n(normal.x, normal.y, normal.z);
    const float length = std::sqrt(n.LengthSquared());
    if (length > 1)
        return n.Normalized();
    // The test above 0 keeps a zero normal, which has no direction, from being normalised.
    if (length > 0 && length < 0.01f) {
        const CVec3 unit = n.Normalized();
        return CVec3(unit.x * 0.01f, unit.y * 0.01f, unit.z * 0.01f);
    }
    return n;
}

float UniformFactor(float dx) noexcept
{
    return dx * 0.001f + 1;
}

CVec3 AxisFactors(const tagVertex3d& d) noexcept
{
    return CVec3(std::max(d.x * 0.05f + 1, 0.0f), std::max(d.y * 0.05f + 1, 0.0f), std::max(d.z * 0.05f + 1, 0.0f));
}

} // namespace kinovane::xformtools

namespace kinovane::xformtools {

namespace {

struct WidgetGeometry {
    WidgetShape shapes[kWidgetHandles];
    WidgetGeometry() noexcept
    {
        // About 7.8, 6.4 and 30.5: half the hexagon's height, the cut at the outer corners and the
        // height of the hexagon's centre. Neighbouring shapes build shared corners from the same
        // expressions, so their edges meet exactly.
        const float a = 9 * std::cos(0.5233333333333333f);
        const float b = 9 * std::sin(0.785f);
        const float c = 50 - 25 * std::tan(0.662888888888889f);
        shapes[0] = {{{b, 50}, {0, 50 - b}, {16, c}, {20.5f, c + a}}, 4};
        shapes[1] = {{{20.5f, 0}, {29.5f, 0}, {29.5f, c - a}, {20.5f, c - a}}, 4};
        shapes[2] = {{{50, 50 - b}, {50 - b, 50}, {29.5f, c + a}, {34, c}}, 4};
        shapes[3] = {{{0, 50 - b}, {20.5f, 0}, {20.5f, c - a}, {16, c}}, 4};
        shapes[4] = {{{b, 50}, {20.5f, c + a}, {29.5f, c + a}, {50 - b, 50}}, 4};
        shapes[5] = {{{29.5f, 0}, {50, 50 - b}, {34, c}, {29.5f, c - a}}, 4};
        shapes[6] = {{{20.5f, c - a}, {29.5f, c - a}, {34, c}, {29.5f, c + a}, {20.5f, c + a}, {16, c}}, 6};
    }
};

const WidgetGeometry& Geometry() noexcept
{
    static const WidgetGeometry geometry;
    return geometry;
}

// Strictly inside: a point on an edge gives a zero cross product.
bool InsideTriangle(const tagVertex2d& p, const tagVertex2d& a, const tagVertex2d& b, const tagVertex2d& c) noexcept
{
    const auto side = [&](const tagVertex2d& u, const tagVertex2d& v) {
        return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x);
    };
    const float d1 = side(a, b), d2 = side(b, c), d3 = side(c, a);
    // Accepting both signs makes the test independent of the triangle's winding.
    return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

constexpr unsigned short kQuadTriangles[] = {0, 1, 2, 0, 2, 3};
constexpr unsigned short kHexagonTriangles[] = {0, 1, 3, 0, 3, 4, 1, 2, 3, 0, 4, 5};

// Locks of each handle: X axis keeps Y and Z locked, and so on.
constexpr bool kHandleLocks[kWidgetHandles][3] = {
    {false, true, true},  {true, false, true},  {true, true, false},   {false, false, true},
    {false, true, false}, {true, false, false}, {false, false, false},
};

} // namespace

const WidgetShape& WidgetHandleShape(int handle) noexcept
{
    // An unknown handle number gets the free hexagon, so the index stays inside the array.
    return Geometry().shapes[handle < 0 || handle >= kWidgetHandles ? kWidgetFreeHandle : handle];
}

int WidgetHandleAt(float x, float y) noexcept
{
    const tagVertex2d p{x, y};
    for (int handle = 0; handle < kWidgetHandles; ++handle) {
        const WidgetShape& shape = Geometry().shapes[handle];
        const unsigned short* index = handle == kWidgetFreeHandle ? kHexagonTriangles : kQuadTriangles;
        const int indices = handle == kWidgetFreeHandle ? 12 : 6;
        for (int t = 0; t < indices; t += 3)
            if (InsideTriangle(p, shape.points[index[t]], shape.points[index[t + 1]], shape.points[index[t + 2]]))
                return handle;
    }
    return -1;
}

void WidgetHandleLocks(int handle, bool locks[3]) noexcept
{
    // The range test comes before the table lookup; a handle outside the table leaves all three
    // axes unlocked.
    for (int axis = 0; axis < 3; ++axis)
        locks[axis] = handle >= 0 && handle < kWidgetHandles && kHandleLocks[handle][axis];
}

int WidgetHandleOfLocks(const bool locks[3]) noexcept
{
    for (int handle = 0; handle < kWidgetHandles; ++handle)
        if (kHandleLocks[handle][0] == locks[0] && kHandleLocks[handle][1] == locks[1] &&
            kHandleLocks[handle][2] == locks[2])
            return handle;
    return -1;
}

bool InWidgetArea(float x, float y) noexcept
{
    return std::hypot(x - 25, y - 25) <= 50;
}

float WidgetIconLeft(int count) noexcept
{
    // The last icon has no gap after it, hence the 3: five icons are 92 wide, and 25 - 46 puts the
    // left edge at -21.
    return 25 - (19.0f * float(count) - 3) / 2;
}

int WidgetIconAt(float x, float y, int count) noexcept
{
    if (y - 54 < 0 || y - 54 >= 16)
        return -1;
    // The 3-pixel gap after an icon counts as that icon. Truncation also gives icon 0 to points
    // less than 19 pixels left of the row.
    const int index = int((x - WidgetIconLeft(count)) / 19);
    return index >= 0 && index < count ? index : -1;
}

ULONG MixColours(ULONG a, ULONG b) noexcept
{
    ULONG mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = float((a >> shift) & 0xFF) / 255.0f;
        const float cb = float((b >> shift) & 0xFF) / 255.0f;
        // The conversion drops the fraction: 0xFF mixed with 0 is 127.5, stored as 0x7F. The top
        // byte is mixed like the others.
        mixed |= ULONG((ca * 0.5f + cb * 0.5f) * 255.0f) << shift;
    }
    return mixed;
}

} // namespace kinovane::xformtools
