/*
 * Lets the user draw boxes, cones, cylinders, spheres, tubes and tori into the selected mesh with
 * a series of drags. CShapeClickListener turns the mouse calls into named values on the tool
 * object (CurClick, StartX, CurX and so on) and invokes BeginShape, UpdateTool and CreateShape on
 * it. The CShapeToolListener of the tool's class hears those calls: Place works out the sizes and
 * the matrix, BuildShapePreview makes the mesh and Commit appends it under one undo group. The
 * tool object carries the state between the two listeners, so the order in which its values are
 * written matters. RegisterShapeTools holds all listeners from start to stop.
 */
#include "ShapeTools.h"

#include "FaceTool.h"

#include "EditCharacter2.h"
#include "OleValues.h"
#include "ScreenDevice.h"
#include "ToolHelpers.h"
#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"
#include "mesh/texcoords/TexCoordGenerators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace kinovane::tools {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSmoothingThreshold = 89.0f;
constexpr ULONG kFinishFlags = 7;
constexpr wchar_t kNoMesh[] = L"Select a mesh to add the shape to.";

// className is what a tool object is asked to derive from; classPath is what a listener registers
// for with the host.
struct ShapeClass {
    ShapeKind kind;
    const wchar_t* className;
    const wchar_t* classPath;
};

// In the order the listeners are made and connected. The geosphere's path
// spells its class with another case: class names compare without it.
constexpr std::array<ShapeClass, 7> kShapeClasses = {{
    {ShapeKind::Box, L"BoxTool", L"class:BoxTool"},
    {ShapeKind::Cone, L"ConeTool", L"class:ConeTool"},
    {ShapeKind::Cylinder, L"CylinderTool", L"class:CylinderTool"},
    {ShapeKind::Sphere, L"SphereTool", L"class:SphereTool"},
    {ShapeKind::Geosphere, L"GeosphereTool", L"class:GeoSphereTool"},
    {ShapeKind::Tube, L"TubeTool", L"class:TubeTool"},
    {ShapeKind::Torus, L"TorusTool", L"class:TorusTool"},
}};

bool Named(const wchar_t* name, const wchar_t* wanted) noexcept
{
    // A null name matches nothing, so event names can be passed in unchecked.
    return name && _wcsicmp(name, wanted) == 0;
}

float FloatOf(IUserObject* tool, const wchar_t* name, float fallback = 0) noexcept
{
    float value = fallback;
    // A NaN or infinity counts as unreadable too, which keeps it out of the matrices and vertex
    // positions computed from these values.
    if (!tool || FAILED(tool->GetValueFloatByName(name, &value)) || !std::isfinite(value))
        return fallback;
    return value;
}

LONG LongOf(IUserObject* tool, const wchar_t* name, LONG fallback = 0) noexcept
{
    LONG value = fallback;
    // The fallback is returned explicitly because a failing call may still have written to value.
    if (!tool || FAILED(tool->GetValueLongByName(name, &value)))
        return fallback;
    return value;
}

// A count read as at least `least`, the schema's minimum.
ULONG CountOf(IUserObject* tool, const wchar_t* name, LONG fallback, LONG least) noexcept
{
    // The maximum is taken while the value is still signed: -3 with a least of 1 gives 1, where
    // converting first would give a huge count.
    return ULONG(std::max(LongOf(tool, name, fallback), least));
}

bool BoolOf(IUserObject* tool, const wchar_t* name) noexcept
{
    BOOL value = FALSE;
    return tool && SUCCEEDED(tool->GetValueBoolByName(name, &value)) && value;
}

// Plain values as VARIANTs, which need no clearing.
VARIANT ShortVariant(SHORT value) noexcept
{
    VARIANT v;
    V_VT(&v) = VT_I2;
    V_I2(&v) = value;
    return v;
}

VARIANT BoolVariant(bool value) noexcept
{
    VARIANT v;
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

void PutFloat(IUserObject* tool, const wchar_t* name, float value) noexcept
{
    // Unlike the readers above, the Put functions need a tool that is not null. A value that
    // cannot be stored is passed over, and later reads then see the old one.
    VARIANT v;
    V_VT(&v) = VT_R4;
    V_R4(&v) = value;
    BestEffort(tool->SetValueByName(name, &v));
}

void PutLong(IUserObject* tool, const wchar_t* name, LONG value) noexcept
{
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    BestEffort(tool->SetValueByName(name, &v));
}

void PutBool(IUserObject* tool, const wchar_t* name, bool value) noexcept
{
    VARIANT v = BoolVariant(value);
    BestEffort(tool->SetValueByName(name, &v));
}

// A parameter as the type the method declares; false when it cannot be one.
template <typename T>
bool ParamAs(const tagVornMethodCall& call, LONG index, VARTYPE type, T* out) noexcept
{
    if (index >= call.numParams || !call.paramValues)
        return false;
    VARIANT value;
    VariantInit(&value);
    // Callers may pass another numeric type than the declared one, such as a VT_I4 pane. A value
    // that does not fit, such as 70000 for VT_I2, fails here and leaves *out untouched.
    if (FAILED(VariantChangeType(&value, &call.paramValues[index], 0, type)))
        return false;
    // The four types handled own no memory, so value needs no VariantClear. A new case for a
    // string or an object would need one.
    switch (type) {
    case VT_I2:
        *out = T(V_I2(&value));
        break;
    case VT_I4:
        *out = T(V_I4(&value));
        break;
    case VT_R4:
        *out = T(V_R4(&value));
        break;
    case VT_BOOL:
        *out = T(V_BOOL(&value) != VARIANT_FALSE);
        break;
    default:
        return false;
    }
    return true;
}

bool IsSideways(ShapeKind kind, IUserObject* tool) noexcept
{
    return (kind == ShapeKind::Cone || kind == ShapeKind::Cylinder) && BoolOf(tool, L"Sideways");
}

// The view's plane and depth axes.
ULONG PlaneAxes(SHORT view) noexcept
{
    // The 3D view counts as a top view: shapes are drawn on the X-Z ground plane and rise along Y.
    // DepthAxis must stay the complement of this switch. An unknown view gives 0, which snaps
    // nothing.
    switch (view) {
    case kViewTop:
    case kViewBottom:
    case kView3d:
        return kSnapX | kSnapZ;
    case kViewLeft:
    case kViewRight:
        return kSnapY | kSnapZ;
    case kViewFront:
    case kViewBack:
        return kSnapX | kSnapY;
    default:
        return 0;
    }
}

ULONG DepthAxis(SHORT view) noexcept
{
    switch (view) {
    case kViewTop:
    case kViewBottom:
    case kView3d:
        return kSnapY;
    case kViewLeft:
    case kViewRight:
        return kSnapX;
    case kViewFront:
    case kViewBack:
        return kSnapZ;
    default:
        return 0;
    }
}

// A move along the shape's own Z axis: translation(0, 0, s) x m.
void Shift(CMat4& m, float s) noexcept
{
    CMat4 shift;
    shift.Translation(0, 0, s);
    // The shift stands on the left, so it acts before the rotation already in m. The other way
    // round the shape would slide along the world's Z.
    shift.Multiply(m);
    m = shift;
}

// The point in the view's coordinates: x and y in its plane, z the depth.
tagVertex3d Swizzled(SHORT view, const tagVertex3d& p) noexcept
{
    // A point (1, 2, 3) becomes (3, 1, 2) in the top and bottom views and (3, 2, 1) in the left
    // and right ones; front, back and 3D keep it. Sizes can then be taken from x and y whatever
    // the view.
    switch (view) {
    case kViewTop:
    case kViewBottom:
        return {p.z, p.x, p.y};
    case kViewLeft:
    case kViewRight:
        return {p.z, p.y, p.x};
    default:
        return p;
    }
}

HRESULT FillPreview(IMesh* preview, CMeshBuffer& buffer) noexcept
{
    // BuildTube and BuildTorus zero the counts when they reject their arguments or run out of
    // memory, so such a failure clears the old preview here.
    if (buffer.vertexCount == 0 || buffer.faceCount == 0)
        return preview->Reset();
    return preview->SetData(buffer.vertices.get(), buffer.vertexCount, buffer.faces.get(), buffer.faceCount, 0);
}

// The sweep of the tool's slice, 360 without one.
float ToolSweep(IUserObject* tool, float* startAngle) noexcept
{
    *startAngle = 0;
    // The start angle is already 0 at this point, so a caller can use it even when the tool has no
    // slice.
    if (!tool || tool->DerivesFromName(L"SliceValues") != S_OK || !BoolOf(tool, L"CreateSlice"))
        return 360.0f;
    *startAngle = FloatOf(tool, L"StartAngle", 0);
    return SliceSweep(*startAngle, FloatOf(tool, L"StopAngle", 360.0f));
}

} // namespace

// ---- sizes, counts and geometry ----

bool ShapeKindOf(IUserObject* tool, ShapeKind* kind) noexcept
{
    if (!tool)
        return false;
    // The first match in table order wins. Only S_OK counts, since S_FALSE is a success code as
    // well. When nothing matches, *kind is left unset, so callers must check the result.
    for (const ShapeClass& shape : kShapeClasses)
        if (tool->DerivesFromName(shape.className) == S_OK) {
            *kind = shape.kind;
            return true;
        }
    return false;
}

LONG ShapeClicks(ShapeKind kind, IUserObject* tool) noexcept
{
    // The counts mirror the click branches of UpdateShapeParams and must change with them. An
    // upright cone takes one drag each for Radius1, Length and Radius2; a sideways one sets radius
    // and length in the first drag and needs two. A BoxType of 1 gets all three sides from one
    // drag.
    switch (kind) {
    case ShapeKind::Box:
        return LongOf(tool, L"BoxType", 0) == 1 ? 1 : 2;
    case ShapeKind::Cone:
        return BoolOf(tool, L"Sideways") ? 2 : 3;
    case ShapeKind::Cylinder:
        return BoolOf(tool, L"Sideways") ? 1 : 2;
    case ShapeKind::Sphere:
    case ShapeKind::Geosphere:
        return 1;
    case ShapeKind::Tube:
        return 3;
    case ShapeKind::Torus:
        return 2;
    }
    return 1;
}

ULONG ShapeSnapAxes(ShapeKind kind, SHORT view, LONG click) noexcept
{
    // The click that sets a height or length answers with the depth axis, the others with the
    // plane. For a box in the top view, click 1 gives X and Z and click 2 gives Y. Place compares
    // the answer with the axes the grid snaps.
    switch (kind) {
    case ShapeKind::Box:
    case ShapeKind::Cylinder:
        return click == 2 ? DepthAxis(view) : PlaneAxes(view);
    case ShapeKind::Cone:
        return click == 2 ? DepthAxis(view) : PlaneAxes(view);
    case ShapeKind::Sphere:
    case ShapeKind::Geosphere:
        return kSnapX | kSnapY | kSnapZ;
    case ShapeKind::Tube:
        return click == 3 ? DepthAxis(view) : PlaneAxes(view);
    case ShapeKind::Torus:
        return view < 0 || click > 2 ? 0 : PlaneAxes(view);
    }
    return 0;
}

float SliceSweep(float startAngle, float stopAngle) noexcept
{
    // From 270 to 90 the difference is -180, which becomes a sweep of 180; from -30 to 350 it is
    // 380, which becomes 20. Equal angles give 0. One turn at most is added or removed, so the
    // result stays within 0 to 360 for angles that are themselves in that range.
    float sweep = stopAngle - startAngle;
    // A whole turn is the whole shape, not an empty slice.
    if (sweep == 360.0f)
        return sweep;
    if (sweep > 360.0f)
        sweep -= 360.0f;
    else if (sweep < 0)
        sweep += 360.0f;
    return sweep;
}

HRESULT BuildTube(CMeshBuffer& buffer, float radius1, float radius2, float height, ULONG heightSegs, ULONG capSegs,
                  ULONG sides, float sweep) noexcept
{
    buffer.vertexCount = buffer.faceCount = 0;
    // The segment counts divide below, so 0 must be refused. The counts were zeroed first, so a
    // refused call leaves an empty buffer.
    if (heightSegs == 0 || capSegs == 0 || sides < 3 || heightSegs > 0xFFFF || capSegs > 0xFFFF)
        return E_INVALIDARG;
    // The radii may come in either order, because a drag can take Radius2 past Radius1 in both
    // directions.
    const float inner = std::min(radius1, radius2), outer = std::max(radius1, radius2);
    const float step = (outer - inner) / float(capSegs);
    try {
        std::vector<tagVertex3d> points;
        // The outline has capSegs + 1 points on top, heightSegs down the outside, capSegs along
        // the bottom and heightSegs - 1 up the inside. With 2 height and 1 cap segments that is 2
        // + 2 + 1 + 1 = 6, the number reserved.
        points.reserve(2 * (size_t(heightSegs) + capSegs));
        for (ULONG k = 0; k <= capSegs; ++k)
            points.push_back({inner + float(k) * step, height, 0});
        // Starts at 1 because the top loop already placed the outer corner; the bottom loop skips
        // its first corner for the same reason.
        for (ULONG k = 1; k <= heightSegs; ++k)
            points.push_back({outer, height - float(k) * height / float(heightSegs), 0});
        for (ULONG k = 1; k <= capSegs; ++k)
            points.push_back({outer - float(k) * step, 0, 0});
        // Stops one short of the top, since the inner top corner is the outline's first point.
        // With a single height segment nothing is added.
        for (ULONG k = 1; k + 1 <= heightSegs; ++k)
            points.push_back({inner, float(k) * height / float(heightSegs), 0});
        std::vector<LatheSegment> segments(points.size());
        // The modulo joins the last point to the first, which closes the outline into a ring.
        for (size_t i = 0; i < points.size(); ++i)
            segments[i] = {ULONG(i), ULONG((i + 1) % points.size())};
        HRESULT hr = buffer.Lathe(segments.data(), ULONG(segments.size()), points.data(), ULONG(points.size()), sides,
                                  sweep, FALSE);
        if (FAILED(hr))
            return hr;
        // A failure here costs only the texture coordinates; the tube itself is kept.
        BestEffort(GenerateTubeUVs(buffer.faces.get(), ULONG(buffer.faceCount), radius1, radius2, height, heightSegs,
                                   capSegs, sides));
        // A negative height mirrors the outline, which would turn the faces inside out; flipping
        // them turns them back.
        if (height < 0)
            buffer.FlipFaces();
        return S_OK;
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so an exception leaving it would end the program. The
        // half-built buffer is emptied before the error is returned.
        buffer.vertexCount = buffer.faceCount = 0;
        return E_OUTOFMEMORY;
    }
}

HRESULT BuildTorus(CMeshBuffer& buffer, float radius1, float radius2, float rotation, ULONG segments, ULONG sides,
                   float sweep) noexcept
{
    buffer.vertexCount = buffer.faceCount = 0;
    if (segments == 0 || sides < 3 || sides > 0xFFFF)
        return E_INVALIDARG;
    const float low = std::min(radius1, radius2), high = std::max(radius1, radius2);
    // The two radii are the ring's inner and outer edge, not ring and tube: 4 and 6 give a centre
    // circle of 5 and a tube radius of 1.
    const float centre = (low + high) / 2, radius = (high - low) / 2;
    try {
        std::vector<tagVertex3d> points(sides);
        float angle = rotation;
        for (ULONG i = 0; i < sides; ++i) {
            const float a = angle * kPi / 180.0f;
            points[i] = {centre + radius * std::cos(a), radius * std::sin(a), 0};
            angle -= sweep / float(sides);
            if (angle < 0)
                angle += 360.0f;
        }
        std::vector<LatheSegment> outline(sides);
        for (ULONG i = 0; i < sides; ++i)
            outline[i] = {i, (i + 1) % sides};
        // Here sides counts the points of the outline, so segments takes the place that sides has
        // in BuildTube, the steps around the axis.
        HRESULT hr = buffer.Lathe(outline.data(), ULONG(outline.size()), points.data(), ULONG(points.size()), segments,
                                  sweep, FALSE);
        if (FAILED(hr))
            return hr;
        BestEffort(
            GenerateTorusUVs(buffer.faces.get(), ULONG(buffer.faceCount), radius1, radius2, 1.0f, segments, sides));
        return S_OK;
    } catch (const std::bad_alloc&) {
        buffer.vertexCount = buffer.faceCount = 0;
        return E_OUTOFMEMORY;
    }
}

void UpdateShapeParams(ShapeKind kind, IUserObject* tool, const ShapeInput& input, CMat4& m) noexcept
{
    if (!tool)
        return;
    // The matrix arrives fresh on each call, so a shift or turn needed by a later click has to be
    // applied again there, even if an earlier click already made it. A click of 0 matches none of
    // the value branches and leaves the sizes as typed.
    const float dx = input.current.x - input.clickPoint.x, dy = input.current.y - input.clickPoint.y;
    const float r = std::sqrt(dx * dx + dy * dy);
    // With the edge origin the drag spans the diameter: 6 units give a radius of 3. From the
    // centre the same drag gives 6.
    const float radius = input.edge ? r / 2 : r;
    const float d = input.depth;
    const bool sideways = IsSideways(kind, tool) && input.view != kView3d;
    // A sideways cone is turned on its second click too, while a sideways cylinder is finished
    // after one.
    if (sideways && (kind == ShapeKind::Cone || input.click == 1)) {
        CMat4 turn;
        float rx = 90, ry = 0;
        if (input.ctrl)
            rx = 0, ry = input.view == kViewFront ? 90.0f : -90.0f;
        else if (input.view == kViewBottom)
            rx = -90;
        turn.RotationXYZDegrees(rx, ry, 0);
        // The turn goes on the left so that it acts in the shape's own space, before the view's
        // orientation.
        turn.Multiply(m);
        m = turn;
    }
    switch (kind) {
    case ShapeKind::Box:
        if (input.click == 1) {
            // A drag of 3 by 2 makes a 3 by 2 box from an edge and a 6 by 4 box from the centre,
            // where it covers only half of each side.
            const float w = input.edge ? dx : 2 * dx, h = input.edge ? dy : 2 * dy;
            if (LongOf(tool, L"BoxType", 0) == 1) {
                // The larger extent decides all three sides, so a drag of 3 by -5 from an edge
                // gives a cube of 5.
                const float side = std::max(std::fabs(w), std::fabs(h));
                PutFloat(tool, L"Width", side), PutFloat(tool, L"Height", side), PutFloat(tool, L"Length", side);
            } else {
                PutFloat(tool, L"Width", w), PutFloat(tool, L"Height", h);
            }
        } else if (input.click == 2) {
            // With the edge origin a depth of 4 gives a length of 4 and a shift of -2. With the
            // centre origin it counts to both sides: length 8 and no shift.
            if (input.edge) {
                PutFloat(tool, L"Length", d);
                Shift(m, -d / 2);
            } else {
                PutFloat(tool, L"Length", 2 * d);
            }
        }
        return;
    case ShapeKind::Cone:
    case ShapeKind::Cylinder: {
        const wchar_t* firstRadius = kind == ShapeKind::Cone ? L"Radius1" : L"Radius";
        if (sideways) {
            if (input.click == 1) {
                // Ctrl swaps the roles of the two drag directions: the length follows the
                // horizontal one and the radius the vertical one.
                const float across = input.ctrl ? std::fabs(dy) : std::fabs(dx);
                float length = input.ctrl ? dx : dy;
                const bool rightCtrl = input.ctrl && input.view == kViewRight;
                // In the right view with Ctrl the cone stores its length negated, while the
                // cylinder keeps the sign and reverses the shift. For a dx of 6 both end up
                // shifted by +3.
                if (kind == ShapeKind::Cone && rightCtrl)
                    length = -length;
                if (input.edge) {
                    PutFloat(tool, firstRadius, across / 2);
                } else {
                    PutFloat(tool, firstRadius, across);
                    Shift(m, kind == ShapeKind::Cylinder && rightCtrl ? length / 2 : -length / 2);
                }
                PutFloat(tool, L"Length", length);
            } else if (input.click == 2 && kind == ShapeKind::Cone) {
                // Repeats the shift of the first click from the stored length. Without it the cone
                // would jump by half its length when the second drag starts.
                if (!input.edge)
                    Shift(m, -FloatOf(tool, L"Length") / 2);
                PutFloat(tool, L"Radius2", input.ctrl ? dy : dx);
            }
            return;
        }
        if (input.click == 1) {
            PutFloat(tool, firstRadius, radius);
        } else if (input.click == 2) {
            PutFloat(tool, L"Length", d);
            Shift(m, -d / 2);
        } else if (input.click == 3 && kind == ShapeKind::Cone) {
            const float length = FloatOf(tool, L"Length");
            // The sign is chosen so that dragging back towards the base widens the end: with a
            // length of 5, a depth of -2 gives a Radius2 of 2. A depth of 2 gives -2, which
            // BuildShapePreview treats as 0.
            PutFloat(tool, L"Radius2", length > 0 ? -d : d);
            Shift(m, -length / 2);
        }
        return;
    }
    case ShapeKind::Sphere:
    case ShapeKind::Geosphere:
        if (input.click == 1) {
            PutFloat(tool, L"Radius", radius);
            // The preview was built with a radius of 0.5, so a drag to radius 3 scales it by 6.
            // The scale must go in before the placement's translation, or it would move the sphere
            // as well.
            CMat4 scale = CMat4::FromScaling(2 * radius, 2 * radius, 2 * radius);
            m.Multiply(scale);
        }
        return;
    case ShapeKind::Tube:
    case ShapeKind::Torus:
        if (input.click == 1) {
            PutFloat(tool, L"Radius1", radius);
            // Keeps the second radius a little outside the first, in proportion to the view's
            // scale, so that the first drag already shows a ring with some width.
            PutFloat(tool, L"Radius2", radius + 2 * input.frameScale);
        } else if (input.click == 2) {
            // With a Radius1 of 4, a depth of -1 gives 5 and a depth of 1 gives 3; the builders
            // sort the two radii, so both directions work.
            PutFloat(tool, L"Radius2", FloatOf(tool, L"Radius1") - d);
        } else if (input.click == 3 && kind == ShapeKind::Tube) {
            PutFloat(tool, L"Height", d);
        }
        return;
    }
}

HRESULT BuildShapePreview(ShapeKind kind, IUserObject* tool, IMesh* preview, bool reset, bool rebuild) noexcept
{
    // BeginShape passes reset to start a new shape, and creation from the keyboard passes rebuild.
    // A drag passes neither and works with the sizes Place has just stored.
    if (!tool || !preview)
        return E_POINTER;
    float startAngle = 0;
    const float sweep = ToolSweep(tool, &startAngle);
    CMeshBuffer buffer;
    HRESULT hr = S_OK;
    switch (kind) {
    case ShapeKind::Box:
        // Clears the length left from the previous shape, so the box stays flat until a drag sets
        // it.
        if (reset)
            PutFloat(tool, L"Length", 0);
        hr = buffer.CreateBox(FloatOf(tool, L"Width"), FloatOf(tool, L"Height"), FloatOf(tool, L"Length"),
                              CountOf(tool, L"WidthSegs", 1, 1), CountOf(tool, L"HeightSegs", 1, 1),
                              CountOf(tool, L"LengthSegs", 1, 1), TRUE);
        break;
    case ShapeKind::Cone:
    case ShapeKind::Cylinder: {
        if (reset) {
            PutFloat(tool, L"Length", 0);
            if (kind == ShapeKind::Cone)
                PutFloat(tool, L"Radius1", 0), PutFloat(tool, L"Radius2", 0);
        }
        // Drags can store negative radii; they are cut to 0 here and stay as they are on the tool.
        const float r1 = std::max(FloatOf(tool, kind == ShapeKind::Cone ? L"Radius1" : L"Radius"), 0.0f);
        const float r2 = kind == ShapeKind::Cone ? std::max(FloatOf(tool, L"Radius2"), 0.0f) : r1;
        // No cap rings leave the ends open: the builder counts the wall as
        // its first ring and closes the ends only when asked.
        const ULONG caps = CountOf(tool, L"CapSegs", 1, 0);
        hr = buffer.CreateCylinder(r1, r2, FloatOf(tool, L"Length"), CountOf(tool, L"Sides", 8, 3),
                                   CountOf(tool, L"LengthSegs", 1, 1), std::max<ULONG>(caps, 1),
                                   caps > 0 ? TRUE : FALSE, sweep);
        break;
    }
    case ShapeKind::Sphere:
    case ShapeKind::Geosphere: {
        // The first click builds a sphere one unit across that the placement
        // scales while the drag goes on; the finished one is built at its radius.
        float radius = 0;
        if (reset) {
            PutFloat(tool, L"Radius", 0);
            radius = 0.5f;
        } else if (rebuild) {
            radius = std::max(FloatOf(tool, L"Radius"), 0.0f);
        } else {
            // While dragging, the unit sphere stays in the preview untouched and only the matrix
            // from Place changes its size.
            return S_OK;
        }
        if (kind == ShapeKind::Geosphere) {
            // The limits keep typed values in the range used here, 1 to 6 passes and base shapes 0
            // to 2. The mesh makes geospheres itself, so this branch returns without going through
            // the buffer, and the sweep plays no part.
            const LONG passes = std::clamp(LongOf(tool, L"Subdivisions", 3), 1L, 6L);
            const LONG base = std::clamp(LongOf(tool, L"BaseShape", 1), 0L, 2L);
            if (radius <= 0)
                return preview->Reset();
            return preview->CreateGeoSphere(radius, passes, eGeoSphereBaseShape(base));
        }
        hr = buffer.CreateSphere(radius, CountOf(tool, L"Sides", 8, 3), CountOf(tool, L"Segments", 4, 2), sweep);
        break;
    }
    case ShapeKind::Tube:
        if (reset)
            PutFloat(tool, L"Height", 0);
        // Counts are only kept from going negative. A 0 is passed on, and BuildTube answers it
        // with E_INVALIDARG; BuildTorus does the same below.
        hr = BuildTube(buffer, std::max(FloatOf(tool, L"Radius1"), 0.0f), std::max(FloatOf(tool, L"Radius2"), 0.0f),
                       FloatOf(tool, L"Height"), ULONG(std::max(LongOf(tool, L"HeightSegs", 1), 0L)),
                       ULONG(std::max(LongOf(tool, L"CapSegs", 1), 0L)), ULONG(std::max(LongOf(tool, L"Sides", 8), 0L)),
                       sweep);
        break;
    case ShapeKind::Torus:
        hr = BuildTorus(buffer, std::max(FloatOf(tool, L"Radius1"), 0.0f), std::max(FloatOf(tool, L"Radius2"), 0.0f),
                        FloatOf(tool, L"Rotation"), ULONG(std::max(LongOf(tool, L"Segments", 16), 0L)),
                        ULONG(std::max(LongOf(tool, L"Sides", 8), 0L)), sweep);
        break;
    }
    // A shape that cannot be built leaves the preview empty, so nothing is committed.
    const HRESULT filled = FillPreview(preview, buffer);
    // The builder's error is reported ahead of the result of filling the preview.
    return FAILED(hr) ? hr : filled;
}

namespace {

// A listener of the user interface's classes: the host, its view and the
// one registration it keeps from Connect to Disconnect.
class CClassListener : public CComObject<IKinovaneEvents> {
protected:
    HRESULT Register(IEditCharacter* host, ULONG events, const wchar_t* classPath) noexcept
    {
        // Call it once before each Unregister: a second call would overwrite cookie_, and the
        // first registration could no longer be stopped. The viewer is optional, so viewer_ can
        // stay null and its users check it.
        if (!host)
            return E_POINTER;
        host_ = ComPtr<IEditCharacter>(host);
        BestEffort(host->GetViewer(viewer_.put()));
        return host->Listen(esUserInterface, this, events, 1, ltClass, classPath, nullptr, &cookie_);
    }
    void Unregister() noexcept
    {
        // The host is needed to stop listening, so its pointer is released last. A cookie of 0
        // means nothing was registered, which makes a repeated call harmless.
        if (host_ && cookie_)
            BestEffort(host_->StopListening(cookie_));
        cookie_ = 0;
        viewer_ = nullptr;
        host_ = nullptr;
    }

    ComPtr<ICharacterView> viewer_;
    ComPtr<IEditCharacter> host_;

private:
    ULONG cookie_ = 0;
};

// ---- the native listener of one tool class ----

class CShapeToolListener final : public CClassListener {
public:
    explicit CShapeToolListener(const ShapeClass& shape) noexcept : shape_(shape) {}

    HRESULT Connect(IEditCharacter* host) noexcept
    {
        // The preview is made before registering, so that it is there when the first event
        // arrives. If it cannot be made, the listener stays registered but ignores its events.
        if (host)
            BestEffort(host->CreateMesh(preview_.put()));
        return Register(host, eventMethodCall, shape_.classPath);
    }
    void Disconnect() noexcept
    {
        Unregister();
        preview_ = nullptr;
    }

    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        // Calls that are malformed or of no interest also answer S_OK; they are simply passed
        // over.
        if (!event || event->type != eventMethodCall || !event->obj || !preview_)
            return S_OK;
        const tagVornMethodCall& call = event->method;
        IUserObject* tool = event->obj;
        SHORT pane = 0;
        if (Named(call.Name, L"CreateShape")) {
            bool keyboard = false;
            if (call.numParams < 2 || !ParamAs(call, 0, VT_I2, &pane) || !ParamAs(call, 1, VT_BOOL, &keyboard))
                return S_OK;
            // Place has to come first: it stores the sizes that BuildShapePreview reads and sets
            // the matrix that Commit applies. The keyboard flag doubles as rebuild, so a typed
            // sphere is built at its real radius.
            Place(tool, pane, keyboard);
            BuildShapePreview(shape_.kind, tool, preview_.Get(), false, keyboard);
            Commit(tool);
        } else if (Named(call.Name, L"UpdateTool")) {
            if (call.numParams < 1 || !ParamAs(call, 0, VT_I2, &pane))
                return S_OK;
            Place(tool, pane, false);
            BuildShapePreview(shape_.kind, tool, preview_.Get(), false, false);
        } else if (Named(call.Name, L"Render")) {
            SHORT view = 0;
            if (call.numParams < 2 || !ParamAs(call, 0, VT_I2, &pane) || !ParamAs(call, 1, VT_I2, &view))
                return S_OK;
            Render(tool, pane);
        } else if (Named(call.Name, L"BeginShape")) {
            BestEffort(preview_->Reset());
            if (call.numParams == 0) {
                // Ctrl is read once, when the shape begins, so pressing or releasing it halfway
                // does not swing the shape round. The sign bit of GetAsyncKeyState means the key
                // is down.
                ctrl_ = GetAsyncKeyState(VK_CONTROL) < 0;
                BuildShapePreview(shape_.kind, tool, preview_.Get(), true, false);
            }
        }
        return S_OK;
    }

    IMesh* Preview() const noexcept { return preview_.Get(); }
    const CMat4& Placement() const noexcept { return m_; }

private:
    void Place(IUserObject* tool, SHORT pane, bool keyboard) noexcept
    {
        float startAngle = 0;
        ToolSweep(tool, &startAngle);
        m_.Identity();
        if (startAngle != 0)
            m_.RotationZ(startAngle * kPi / 180.0f);
        const bool edge = LongOf(tool, L"Origin", 1) == 0;
        // The 3D view is assumed when the direction cannot be read.
        SHORT view = kView3d;
        if (viewer_)
            BestEffort(viewer_->GetViewDir(pane, &view));
        if (!keyboard && view != kView3d && viewer_) {
            CMat4 seen;
            if (SUCCEEDED(viewer_->GetViewMatrix(pane, view, &seen))) {
                // Only the view's orientation is wanted; any scale in the matrix would otherwise
                // end up in the shape.
                seen.Orthonormalize();
                m_ = seen;
            }
        } else {
            // In the 3D view and for typed shapes, a quarter turn about X brings the shape's own
            // Z, along which it has its length, onto the vertical axis.
            m_.MultiplyRotationX(kPi / 2);
        }
        const LONG click = LongOf(tool, L"CurClick");
        // In order: where the current click began, the cursor, and the start and end of the first
        // drag. Without a viewer, all four stay at the world's origin.
        tagVertex2d screen[4] = {{FloatOf(tool, L"CurClickX"), FloatOf(tool, L"CurClickY")},
                                 {FloatOf(tool, L"CurX"), FloatOf(tool, L"CurY")},
                                 {FloatOf(tool, L"StartX"), FloatOf(tool, L"StartY")},
                                 {FloatOf(tool, L"EndX"), FloatOf(tool, L"EndY")}};
        tagVertex3d world[4] = {};
        if (viewer_)
            BestEffort(viewer_->ScreenToWorld(pane, screen, 4, world));
        // Copied before the grid moves the points, because the depth in flat views is measured
        // from the raw positions and snapped on its own further down.
        const tagVertex3d a = world[0], b = world[1];
        ULONG snapAxes = 0;
        LONG snapping = 0;
        if (viewer_ && SUCCEEDED(viewer_->get_SnapToGrid(&snapping)) && snapping) {
            for (tagVertex3d& p : world)
                BestEffort(viewer_->SnapVertexToGrid(pane, &p.x, &p.y, &p.z));
            snapAxes = GridAxes();
        }
        ShapeInput input;
        input.click = click;
        input.edge = edge;
        input.ctrl = ctrl_;
        input.view = view;
        if (viewer_)
            BestEffort(viewer_->GetFrameOfRefScale(pane, view, &input.frameScale));
        if (view == kView3d) {
            CMat4 p;
            if (viewer_)
                BestEffort(viewer_->GetViewMatrix(pane, kView3d, &p));
            // In 3D the depth comes from the vertical mouse travel, scaled by how far the start
            // point lies along the view matrix's Z axis. At a distance of 100, 50 pixels make 50 *
            // 100 * 0.002 = 10 units; at twice the distance they make 20.
            const CVec3 s(world[2].x - p.m[12], world[2].y - p.m[13], world[2].z - p.m[14]);
            CVec3 axis = p.GetAxisZ();
            axis.NormalizeInPlace();
            input.depth = (screen[1].y - screen[0].y) * s.Dot(axis) * 0.002f;
            // The ground plane is X-Z here, so the drag is passed as a difference with the click
            // point at zero.
            input.current = {world[1].x - world[0].x, world[1].z - world[0].z, 0};
            input.clickPoint = {0, 0, 0};
        } else {
            const tagVertex3d va = Swizzled(view, a), vb = Swizzled(view, b);
            input.clickPoint = Swizzled(view, world[0]);
            input.current = Swizzled(view, world[1]);
            input.depth = vb.y - va.y;
        }
        // Only a click whose axes the grid snaps gets a snapped depth. The depth travels as the x
        // of a made-up vertex, and y and z are thrown away.
        if (viewer_ && (ShapeSnapAxes(shape_.kind, view, click) & snapAxes)) {
            float y = 0, z = 0;
            BestEffort(viewer_->SnapVertexToGridEx(&input.depth, &y, &z, 1));
        }
        // A centre origin places the shape at the start of the first drag. An edge origin uses the
        // middle of that drag, so a drag from 0 to 4 is centred on 2, which fits the halved
        // radius. The keyboard uses the typed X, Y and Z.
        tagVertex3d at = world[2];
        if (keyboard)
            at = {FloatOf(tool, L"X"), FloatOf(tool, L"Y"), FloatOf(tool, L"Z")};
        else if (edge)
            at = {(world[2].x + world[3].x) / 2, (world[2].y + world[3].y) / 2, (world[2].z + world[3].z) / 2};
        // Turns, shifts and scaling go in before the translation, so they act about the shape's
        // own origin and leave its position alone.
        UpdateShapeParams(shape_.kind, tool, input, m_);
        CMat4 place;
        place.Translation(at.x, at.y, at.z);
        m_.Multiply(place);
    }

    // The axes the grid preferences snap; all of them when they cannot be read.
    ULONG GridAxes() const noexcept
    {
        ComPtr<IUserObject> top, grid;
        if (!host_ || FAILED(host_->GetUserInterface(top.put())) || !top ||
            FAILED(top->GetObjectByPath(L"./Schema/Preferences/Grid", grid.put())) || !grid)
            return kSnapX | kSnapY | kSnapZ;
        ULONG axes = 0;
        BOOL on = FALSE;
        if (FAILED(grid->GetValueBoolByName(L"SnapXToGrid", &on)) || on)
            axes |= kSnapX;
        if (FAILED(grid->GetValueBoolByName(L"SnapYToGrid", &on)) || on)
            axes |= kSnapY;
        if (FAILED(grid->GetValueBoolByName(L"SnapZToGrid", &on)) || on)
            axes |= kSnapZ;
        return axes;
    }

    bool IsValid(IUserObject* tool) const noexcept
    {
        // A dragged sphere's preview keeps its 0.5 radius even if the mouse never moved, so the
        // mesh cannot tell whether the sphere has a size; the stored Radius can.
        if (shape_.kind == ShapeKind::Sphere || shape_.kind == ShapeKind::Geosphere)
            return FloatOf(tool, L"Radius") > 0;
        float radius = 0;
        return SUCCEEDED(preview_->GetRadius(TRUE, &radius)) && radius > 0;
    }

    void Commit(IUserObject* tool) noexcept
    {
        if (!IsValid(tool))
            return;
        ComPtr<IEditCharacter2> host;
        ComPtr<IMesh> target;
        ComPtr<IModel> model;
        if (!host_ || FAILED(host_.As(&host)) || !host)
            return;
        // Nothing to add the shape to: nothing changes and the help text says why.
        if (FAILED(host->GetSelMesh(target.put())) || !target || FAILED(host->GetModel(model.put())) || !model) {
            BestEffort(host->DisplayHelpText(kNoMesh, 0));
            return;
        }
        LONG present = 0, added = 0;
        BestEffort(target->GetVertexCount(&present));
        BestEffort(preview_->GetVertexCount(&added));
        // Stops before the undo group is opened, so a refused shape leaves no undo step behind.
        if (RefuseVertexOverflow(host.Get(), present, added))
            return;
        wchar_t name[64] = {};
        BestEffort(tool->GetName(name, 64));
        const std::wstring text = std::wstring(L"Create ") + name;
        CBstr groupName(SysAllocString(name));
        // From here on every path must reach EndUndoGroup; do not return early in between.
        host->BeginUndoGroup(text.c_str());
        ComPtr<IGroup> group;
        ComPtr<ISmoothingGroup> smoothing;
        BestEffort(model->CreateGroup(groupName.Get(), group.put()));
        BestEffort(model->CreateSmoothingGroup(groupName.Get(), kSmoothingThreshold, smoothing.put()));
        // Taken before the target mesh is changed, so that undo goes back to the mesh without the
        // shape.
        BestEffort(target->CreateMeshUndoUnit(kFinishFlags, text.c_str()));
        // Both groups are assigned on the preview, where every face belongs to the new shape, and
        // not on the target after the append.
        if (group)
            BestEffort(preview_->AssignToGroup(group.Get(), TRUE));
        if (smoothing)
            BestEffort(preview_->AssignToSmoothingGroup(smoothing.Get(), TRUE));
        // Moves the vertices themselves into place. From here m_ must not be applied to the
        // preview again, which is why it is emptied below whether or not the append succeeds.
        BestEffort(preview_->TransformMesh(&m_, TRUE));
        const HRESULT hr = target->AppendMesh(preview_.Get(), 0);
        if (SUCCEEDED(hr) && group)
            BestEffort(target->SelectGroup(group.Get(), TRUE, selSingle));
        // Passes FALSE when the append failed, so the group is not closed as a completed step.
        host->EndUndoGroup(SUCCEEDED(hr) ? TRUE : FALSE);
        BestEffort(preview_->Reset());
        if (FAILED(hr))
            return;
        BestEffort(target->CreateVertexNormals(model.Get()));
        BestEffort(target->FireChangeEvent());
        if (viewer_)
            BestEffort(viewer_->Redraw(1));
        BestEffort(host->RefreshToolbar());
    }

    void Render(IUserObject* tool, SHORT pane) noexcept
    {
        if (!viewer_ || !BoolOf(tool, L"ShowTool"))
            return;
        // These colours stay in use when the viewer cannot supply its own.
        ULONG toolColour = 0xFF00FF00, backColour = 0xFF0000FF, wireColour = 0xFFFFFFFF;
        BestEffort(viewer_->get_ToolColor(&toolColour));
        BestEffort(viewer_->get_ToolBackFaceColor(&backColour));
        BestEffort(viewer_->get_WireFrameColor(&wireColour));
        BestEffort(viewer_->SetRenderState(RS_ALPHABLEND, 1));
        BestEffort(viewer_->SetRenderState(RS_SRCBLEND, BLEND_SRCCOLOR));
        BestEffort(viewer_->SetRenderState(RS_DESTBLEND, BLEND_INVSRCCOLOR));
        BestEffort(viewer_->RenderMesh(pane, preview_.Get(), &m_, toolColour, backColour, 1, 0));
        BestEffort(viewer_->SetRenderState(RS_ALPHABLEND, 0));
        // The second pass draws in the wireframe colour without the depth test, so its lines show
        // even behind other geometry. The test is switched on again afterwards, since the state
        // belongs to the whole view.
        BestEffort(viewer_->SetRenderState(RS_ZENABLE, 0));
        BestEffort(viewer_->RenderMesh(pane, preview_.Get(), &m_, wireColour, wireColour, 0, 0));
        BestEffort(viewer_->SetRenderState(RS_ZENABLE, 1));
    }

    // Refers to an entry of kShapeClasses, which outlives the listeners; a temporary must not be
    // passed to the constructor.
    const ShapeClass& shape_;
    CMat4 m_;
    ComPtr<IMesh> preview_;
    bool ctrl_ = false;
};

// ---- the click protocol of every shape tool ----

class CShapeClickListener final : public CClassListener {
public:
    HRESULT Connect(IEditCharacter* host) noexcept
    {
        return Register(host, eventMethodCall | eventGetValue | eventProperty, L"class:ShapeTool");
    }
    void Disconnect() noexcept { Unregister(); }

    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        if (!event || !event->obj)
            return S_OK;
        IUserObject* tool = event->obj;
        ShapeKind kind;
        // Tools that derive from none of the listed classes are left to whoever else handles them.
        if (!ShapeKindOf(tool, &kind))
            return S_OK;
        switch (event->type) {
        case eventGetValue:
            // The count is worked out at each read, because it changes with BoxType and Sideways.
            // The old value is cleared before it is overwritten, as it may own memory, and
            // preventDefault keeps the computed answer.
            if (Named(event->get.Name, L"NumClicks") && event->get.value) {
                VariantClear(event->get.value);
                V_VT(event->get.value) = VT_I4;
                V_I4(event->get.value) = ShapeClicks(kind, tool);
                event->handled = event->preventDefault = 1;
            }
            return S_OK;
        case eventProperty:
            // Creates the shape from the typed values, in the focused pane or in pane 0 when that
            // cannot be read. The second parameter marks it as coming from the keyboard.
            if (Named(event->prop.Name, L"Create")) {
                SHORT pane = 0;
                if (viewer_)
                    BestEffort(viewer_->GetFocusPane(&pane));
                VARIANT params[2] = {ShortVariant(pane), BoolVariant(true)};
                BestEffort(tool->InvokeMethod(L"CreateShape", params, 2, nullptr, 0));
            }
            return S_OK;
        case eventMethodCall:
            return OnCall(tool, kind, event);
        default:
            return S_OK;
        }
    }

private:
    HRESULT OnCall(IUserObject* tool, ShapeKind kind, tagVornEvent* event) noexcept
    {
        const tagVornMethodCall& call = event->method;
        SHORT pane = 0;
        float x = 0, y = 0;
        // The point calls carry button, pane, view, x and y, so the pane is at index 1 and the
        // coordinates at 3 and 4. SetLastPoint has no coordinates and reads its pane separately.
        const bool point = call.numParams >= 5 && ParamAs(call, 1, VT_I2, &pane) && ParamAs(call, 3, VT_R4, &x) &&
                           ParamAs(call, 4, VT_R4, &y);
        if (Named(call.Name, L"SetStartPoint") && point) {
            PutBool(tool, L"ShowTool", true);
            // Only the first press starts a shape; later presses of the same shape keep its start
            // point. BeginShape comes after these values and before the first UpdateTool, which
            // needs the fresh preview. It is called without parameters, as the listener asks for.
            if (LongOf(tool, L"CurClick") == 0) {
                PutLong(tool, L"CurClick", 1);
                PutFloat(tool, L"StartX", x), PutFloat(tool, L"StartY", y);
                PutFloat(tool, L"CurClickX", x), PutFloat(tool, L"CurClickY", y);
                BestEffort(tool->InvokeMethod(L"BeginShape", nullptr, 0, nullptr, 0));
            }
            CurrentPoint(tool, pane, x, y);
        } else if (Named(call.Name, L"SetCurPoint") && point) {
            CurrentPoint(tool, pane, x, y);
        } else if (Named(call.Name, L"SetLastPoint") && call.numParams >= 2 && ParamAs(call, 1, VT_I2, &pane)) {
            const LONG click = LongOf(tool, L"CurClick");
            LONG retCode = 1;
            // An upright cone needs three clicks: the first two releases move CurClick to 2 and 3
            // and return 1 for more to come, and the third creates the shape and returns 0.
            if (click >= ShapeClicks(kind, tool)) {
                VARIANT params[2] = {ShortVariant(pane), BoolVariant(false)};
                // Runs while CurClick still holds the last click, because Place repeats that
                // click's shift or scale from it. Resetting CurClick first would commit the shape
                // without them.
                BestEffort(tool->InvokeMethod(L"CreateShape", params, 2, nullptr, 0));
                PutBool(tool, L"ShowTool", false);
                PutLong(tool, L"CurClick", 0);
                retCode = 0;
            } else {
                PutLong(tool, L"CurClick", click + 1);
            }
            // The next click measures from where this one ended.
            PutFloat(tool, L"CurClickX", FloatOf(tool, L"CurX"));
            PutFloat(tool, L"CurClickY", FloatOf(tool, L"CurY"));
            if (call.numRetVals >= 1 && call.returnValues) {
                VariantClear(&call.returnValues[0]);
                V_VT(&call.returnValues[0]) = VT_I4;
                V_I4(&call.returnValues[0]) = retCode;
            }
        } else {
            return S_OK;
        }
        // Reached only by calls that were acted on; others have returned above with the flag
        // untouched.
        event->handled = 1;
        return S_OK;
    }

    void CurrentPoint(IUserObject* tool, SHORT pane, float x, float y) noexcept
    {
        PutFloat(tool, L"CurX", x), PutFloat(tool, L"CurY", y);
        // The end point follows the cursor during the first click only, so later drags cannot move
        // the centre of a shape drawn from its edge.
        if (LongOf(tool, L"CurClick") == 1)
            PutFloat(tool, L"EndX", x), PutFloat(tool, L"EndY", y);
        VARIANT param = ShortVariant(pane);
        BestEffort(tool->InvokeMethod(L"UpdateTool", &param, 1, nullptr, 0));
        if (viewer_)
            BestEffort(viewer_->Redraw(0));
    }
};

// The listeners from start-up to shut-down.
struct ShapeRegistration {
    // Each slot belongs to the entry of kShapeClasses with the same index, and is null while
    // stopped or if its listener could not be made.
    std::array<ComPtr<CShapeToolListener>, kShapeClasses.size()> tools;
    ComPtr<CShapeClickListener> clicks;
    ComPtr<CFaceTool> face;
};

ShapeRegistration& Registration() noexcept
{
    // One set for the whole process, made on first use.
    static ShapeRegistration registration;
    return registration;
}

} // namespace

HRESULT RegisterShapeTools(IEditCharacter* host, LONG start) noexcept
{
    ShapeRegistration& held = Registration();
    if (start) {
        for (size_t i = 0; i < kShapeClasses.size(); ++i) {
            // Filled slots are skipped, so starting twice registers nothing twice, and a second
            // start retries only the listeners that could not be made.
            if (held.tools[i])
                continue;
            // A listener that cannot be made is left out.
            ComPtr<CShapeToolListener> listener;
            listener.Attach(new (std::nothrow) CShapeToolListener(kShapeClasses[i]));
            if (!listener)
                continue;
            BestEffort(listener->Connect(host));
            held.tools[i] = listener;
        }
        if (!held.clicks) {
            held.clicks.Attach(new (std::nothrow) CShapeClickListener());
            if (held.clicks)
                BestEffort(held.clicks->Connect(host));
        }
        if (!held.face) {
            held.face.Attach(new (std::nothrow) CFaceTool());
            if (held.face)
                BestEffort(held.face->Connect(host));
        }
        return S_OK;
    }
    for (ComPtr<CShapeToolListener>& listener : held.tools) {
        // Disconnecting comes before the release, so the host's registration is ended while the
        // listener is still held. Empty slots are passed over, so stopping without a start does
        // nothing.
        if (listener)
            listener->Disconnect();
        listener = nullptr;
    }
    if (held.clicks)
        held.clicks->Disconnect();
    held.clicks = nullptr;
    if (held.face)
        held.face->Disconnect();
    held.face = nullptr;
    return S_OK;
}

} // namespace kinovane::tools
