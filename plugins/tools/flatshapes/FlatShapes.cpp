/*
 * Turns a press, a drag and a release in a pane into a flat shape appended to the selected mesh.
 * SetStartPoint builds the unit shape in the tool's working mesh and turns it towards the pane's
 * axis. SetCurPoint only recomputes transform_, which Render applies to the preview, so the mesh
 * keeps its unit size until SetLastPoint bakes the transform in, settles which side faces the
 * viewer and appends the result. state_ carries the drag's first direction and its size between
 * these calls, and the press resets both, so a drag has to begin with SetStartPoint.
 */
#include "FlatShapes.h"

#include "OleValues.h"
#include "com/BestEffort.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <cmath>

namespace kinovane::flatshapes {

namespace {

// Has to be set before a tool is constructed, since the constructor loads the icon from it; a tool
// made earlier keeps a null icon.
HINSTANCE g_shapeModule = nullptr;

constexpr float kShortest = 0.00001f;
// Cosine of about 0.26 degrees: vectors closer than that to one line have a cross product too
// short to give a dependable axis.
constexpr float kParallel = 0.99999f;
constexpr ULONG kPreviewColour = 0xFFFF0000;
constexpr SHORT kRenderFlat = 1;
constexpr ULONG kShowBackFaces = 4;
constexpr SHORT kPerspective = 6;
constexpr ULONG kMeshFlags = MESH_NOTIFY | MESH_NORMALS | MESH_UPDATE;
constexpr ULONG kAppendFlags = 5;

CVec3 Minus(const tagVertex3d& a, const tagVertex3d& b) noexcept
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Length(const tagVertex3d& v) noexcept
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The normal the pane's view asks for.
tagVertex3d TargetNormal(SHORT view) noexcept
{
    // Views without a case of their own, kPerspective among them, share +y.
    switch (view) {
    case 1:
        return {0, -1, 0};
    case 2:
        return {1, 0, 0};
    case 3:
        return {-1, 0, 0};
    case 4:
        return {0, 0, -1};
    case 5:
        return {0, 0, 1};
    default:
        return {0, 1, 0};
    }
}

} // namespace

const ToolDataType kOriginTypes[1] = {{L"Origin", kDropDownType}};
const ToolDataType kStarTypes[2] = {{L"Origin", kDropDownType}, {L"InnerScale", kPercentType}};

// The header's extern declarations give these const objects external linkage, and its class
// templates take them by reference as template arguments. The last value is the fixed number of
// sides; it stays 0 for the circle and ellipse, whose class overrides Count() with its setting,
// and for outlines that use no count.
const ShapeClass kArrow{
    L"Arrow", L"Click+drag to create an arrow", L"Create Arrow", 114, Placement::Setting, Outline::Arrow, 0};
const ShapeClass kCircle{
    L"Circle", L"Click+drag to create a circle", L"Create Circle", 113, Placement::Centre, Outline::Polygon, 0};
const ShapeClass kTriangle{
    L"Triangle", L"Click+drag to create a triangle", L"Create Triangle", 105, Placement::Setting, Outline::Triangle, 0};
const ShapeClass kCross{
    L"Cross", L"Click+drag to create a cross", L"Create Cross", 111, Placement::Setting, Outline::Cross, 0};
const ShapeClass kEllipse{
    L"Ellipse", L"Click+drag to create an ellipse", L"Create Ellipse", 102, Placement::Edge, Outline::Polygon, 0};
const ShapeClass kHexagon{
    L"Hexagon", L"Click+drag to create a hexagon", L"Create Hexagon", 110, Placement::Setting, Outline::Polygon, 6};
const ShapeClass kOctagon{
    L"Octagon", L"Click+drag to create an octagon", L"Create Octagon", 109, Placement::Setting, Outline::Polygon, 8};
const ShapeClass kPentagon{
    L"Pentagon", L"Click+drag to create a pentagon", L"Create Pentagon", 108, Placement::Setting, Outline::Polygon, 5};
const ShapeClass kRectangle{L"Rectangle",
                            L"Click+drag to create a rectangle",
                            L"Create Rectangle",
                            103,
                            Placement::Edge,
                            Outline::Rectangle,
                            0};
const ShapeClass kStar{L"Star", L"Click+drag to create a star", L"Create Star", 104, Placement::Setting, Outline::Star,
                       0};
// Shares the rectangle's outline; centre placement scales all axes by the same size, which keeps
// the sides equal.
const ShapeClass kSquare{
    L"Square", L"Click+drag to create a square", L"Create Square", 107, Placement::Centre, Outline::Rectangle, 0};
const ShapeClass kTrapezoid{L"Trapezoid",
                            L"Click+drag to create a trapezoid",
                            L"Create Trapezoid",
                            106,
                            Placement::Setting,
                            Outline::Trapezoid,
                            0};

void SetShapeModule(HINSTANCE instance) noexcept
{
    g_shapeModule = instance;
}

// Builds two frames that share the axis k, one holding a as its third row and the other b. The
// inverse of the first takes a to (0, 0, 1) and the second takes that on to b, so the product
// turns a onto b and leaves k where it is.
CMat4 RotationBetween(const tagVertex3d& a, const tagVertex3d& b) noexcept
{
    const CVec3 from(a), to(b);
    if (std::fabs(from.Dot(to)) >= kParallel)
        return CMat4();
    CVec3 k;
    from.Cross(to, k);
    k.NormalizeInPlace();
    CVec3 ka, kb;
    k.Cross(from, ka);
    k.Cross(to, kb);
    CMat4 fa, fb;
    fa.SetRows(k, ka.Normalized(), from, {0, 0, 0});
    fb.SetRows(k, kb.Normalized(), to, {0, 0, 0});
    CMat4 rotation = fa.GetInverse();
    rotation.Multiply(fb);
    return rotation;
}

// Interpolates between quaternions, so the axis is kept and only the angle changes. Angle snapping
// can pass a t above 1, when it rounds the angle up.
CMat4 ScaledRotation(const CMat4& rotation, float t) noexcept
{
    CQuat full, part;
    full.FromMatrix(rotation);
    QuatSlerp(part, CQuat{}, full, t);
    CMat4 out;
    part.ToMatrix(out);
    return out;
}

CMat4 CFlatShapeState::ShapeTransform(const tagVertex3d& start, const tagVertex3d& current) noexcept
{
    const CVec3 drag = Minus(current, start);
    // The first drag long enough to have a direction becomes the reference, so the shape starts
    // unturned and later moves turn it relative to that direction. It then holds until the next
    // press clears it.
    if (Length(reference) < kShortest)
        reference = drag.Normalized();
    size = Length(drag);
    CMat4 transform;
    if (edgeOrigin) {
        // Unit coordinate 1 goes to the start and -1 to the cursor on every axis.
        const tagVertex3d half{(start.x - current.x) / 2, (start.y - current.y) / 2, (start.z - current.z) / 2};
        transform.Translation(1, 1, 1);
        transform.Multiply(CMat4::FromScaling(half.x, half.y, half.z));
        CMat4 place;
        place.Translation(start.x, start.y, start.z);
        transform.Multiply(place);
        return transform;
    }
    CMat4 turn;
    // A reference that is still not a unit vector means that there is no direction yet, and the
    // shape stays unturned.
    if (Length(reference) > 0.9f) {
        const CVec3 direction = drag.Normalized();
        turn = RotationBetween(reference, direction);
        if (angleSnap && snapAngle != 0) {
            // Rounding can push the dot product of two unit vectors just past 1, where acos would
            // return NaN.
            const float cosine = std::clamp(CVec3(reference).Dot(direction), -1.0f, 1.0f);
            const float angle = std::acos(cosine) * 180.0f / 3.14159265358979f;
            float t = 0;
            if (angle > 0) {
                // Rounds to the nearest whole snap angle and expresses it as a share of the real
                // one. With a snap of 45, an angle of 50 gives one step and t = 0.9, an angle of
                // 30 one step and t = 1.5, and an angle of 20 no step and t = 0.
                const float steps = std::floor(angle / snapAngle + 0.5f);
                t = steps * snapAngle / angle;
            }
            turn = ScaledRotation(turn, t);
        }
    }
    // Order matters: scaling and turning happen about the origin, before the move to the start. A
    // drag of (3, 0, 4) has size 5, so the unit point (1, 0, 0) ends up 5 away from the start.
    transform.Scaling(size, size, size);
    transform.Multiply(turn);
    CMat4 place;
    place.Translation(start.x, start.y, start.z);
    transform.Multiply(place);
    return transform;
}

template <class Dual>
CFlatShapeTool<Dual>::CFlatShapeTool(const ShapeClass& shape) noexcept : shape_(shape)
{
    // Loaded without LR_SHARED, so the tool owns the icon and the destructor has to destroy it.
    // GetIcon hands out this same handle, which is therefore valid only while the tool lives.
    icon_ = g_shapeModule ? static_cast<HICON>(LoadImageW(g_shapeModule, MAKEINTRESOURCEW(shape.icon), IMAGE_ICON, 0, 0,
                                                          LR_DEFAULTSIZE))
                          : nullptr;
    origin_ = shape.placement == Placement::Edge ? 1 : 0;
}

template <class Dual>
CFlatShapeTool<Dual>::~CFlatShapeTool()
{
    if (icon_)
        DestroyIcon(icon_);
}

// Only the Setting placement reads origin_, and there 1 alone means edge; any other stored value
// counts as centre.
template <class Dual>
bool CFlatShapeTool<Dual>::EdgeOrigin() const noexcept
{
    switch (shape_.placement) {
    case Placement::Centre:
        return false;
    case Placement::Edge:
        return true;
    default:
        return origin_ == 1;
    }
}

template <class Dual>
STDMETHODIMP CFlatShapeTool<Dual>::SetStartPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    LONG snap = 0;
    // Grid snap is read once here and kept for the whole drag, so start and cursor are treated
    // alike even if the option changes midway.
    snap_ = this->viewer_ && SUCCEEDED(this->viewer_->get_SnapToGrid(&snap)) && snap;
    // The locals start from the previous values, so whatever GetAngleSnap leaves unwritten keeps
    // its last setting.
    bool use = state_.angleSnap;
    float angle = state_.snapAngle;
    this->GetAngleSnap(&use, &angle);
    state_.angleSnap = use, state_.snapAngle = angle;
    start_ = this->ScreenToWorld(pane, {x, y});
    state_.size = 0;
    state_.reference = {0, 0, 0};
    state_.edgeOrigin = EdgeOrigin();
    transform_ = CMat4();
    if (snap_ && this->viewer_)
        this->viewer_->SnapVertexToGrid(pane, &start_.x, &start_.y, &start_.z);
    // A release without any move then measures a zero drag, not one to the end point of the
    // previous shape.
    current_ = start_;
    IMesh* working = this->toolMesh_.Get();
    if (!working)
        return S_OK;
    // Each press starts from an empty working mesh, so that the shape's face
    // indices, counted from 0, are the mesh's own.
    BestEffort(working->Reset());
    try {
        // Outline, count, inner scale and sides are fixed at the press; settings changed during
        // the drag affect the next shape.
        const UnitShape shape = BuildUnitShape(shape_.outline, Count(), InnerScale(), twoSided_ != VARIANT_FALSE);
        for (const tagVertex3d& p : shape.points) {
            tagVornVertex v{};
            v.x = p.x, v.y = p.y, v.z = p.z;
            LONG index = 0;
            BestEffort(working->AddVertex(&v, &index));
        }
        for (const auto& corners : shape.faces) {
            tagVornTriangle f{};
            f.matID = f.groupID = f.smoothID = 0xFFFFFFFF;
            f.index[0] = corners[0], f.index[1] = corners[1], f.index[2] = corners[2];
            LONG index = 0;
            BestEffort(working->AddFace(&f, &index));
        }
    } catch (const std::bad_alloc&) {
        // The exception has to stop here, as the method is noexcept and letting it out would end
        // the process.
        BestEffort(working->Reset());
        return E_OUTOFMEMORY;
    }
    // Baked into the mesh, so transform_ later works on a shape that already lies in the pane's
    // plane. For view 1 the target is opposite to +y and the rotation is the identity; the side is
    // settled at the release.
    CMat4 facing = RotationBetween({0, 1, 0}, TargetNormal(view));
    BestEffort(working->TransformMesh(&facing, TRUE));
    return S_OK;
}

template <class Dual>
STDMETHODIMP CFlatShapeTool<Dual>::SetCurPoint(LONG, SHORT pane, SHORT, float x, float y) noexcept
{
    tagVertex3d p = this->ScreenToWorld(pane, {x, y});
    if (snap_ && this->viewer_)
        this->viewer_->SnapVertexToGrid(pane, &p.x, &p.y, &p.z);
    current_ = p;
    // The mesh itself is left alone, so each move starts again from the unit shape and no scaling
    // accumulates.
    transform_ = state_.ShapeTransform(start_, current_);
    return S_OK;
}

template <class Dual>
STDMETHODIMP CFlatShapeTool<Dual>::Render(SHORT pane, SHORT) noexcept
{
    // The size is 0 after a press and after a finished release, so nothing is drawn between
    // shapes.
    if (state_.size > 0.000001f && this->viewer_ && this->toolMesh_)
        this->viewer_->RenderMesh(pane, this->toolMesh_.Get(), &transform_, kPreviewColour, kPreviewColour, kRenderFlat,
                                  kShowBackFaces);
    return S_OK;
}

template <class Dual>
STDMETHODIMP CFlatShapeTool<Dual>::SetLastPoint(LONG, SHORT pane, SHORT view) noexcept
{
    IEditCharacter2* host = this->editChar_.Get();
    IMesh* working = this->toolMesh_.Get();
    ComPtr<IMesh> target;
    if (!host || !working || FAILED(host->GetSelMesh(target.put())) || !target)
        return S_OK;
    // A shape that would pass the most vertices faces can name is refused
    // before anything changes.
    LONG targetVertices = 0, shapeVertices = 0;
    BestEffort(target->GetVertexCount(&targetVertices));
    BestEffort(working->GetVertexCount(&shapeVertices));
    if (RefuseVertexOverflow(host, targetVertices, shapeVertices))
        return S_OK;
    // No path below returns early, which keeps this call paired with EndUndoGroup. The undo unit
    // is created before the target is changed.
    host->BeginUndoGroup(shape_.undoText);
    target->CreateMeshUndoUnit(kMeshFlags, shape_.undoText);
    transform_ = state_.ShapeTransform(start_, current_);
    ComPtr<IModel> model;
    if (SUCCEEDED(host->GetModel(model.put())) && model) {
        CBstr name(SysAllocString(shape_.name));
        // Groups are assigned while the working mesh holds nothing but the new shape, so the
        // target's own faces are not touched.
        if (group_) {
            ComPtr<IGroup> group;
            if (SUCCEEDED(model->CreateGroup(name.Get(), group.put())) && group)
                BestEffort(working->AssignToGroup(group.Get(), TRUE));
        }
        if (smoothing_) {
            ComPtr<ISmoothingGroup> smoothing;
            if (SUCCEEDED(model->CreateSmoothingGroup(name.Get(), 89.0f, smoothing.put())) && smoothing)
                BestEffort(working->AssignToSmoothingGroup(smoothing.Get(), TRUE));
        }
    }
    // From here the working mesh holds final positions. The side test below depends on that,
    // because edge placement scales by signed extents and can mirror the shape, which flips its
    // winding.
    BestEffort(working->TransformMesh(&transform_, TRUE));
    // The faces turn to the viewer: their normal against the viewing
    // direction (in the perspective view, against the way to the camera).
    CMat4 m;
    if (this->viewer_)
        this->viewer_->GetViewMatrix(pane, view, &m);
    const CVec3 forward = CVec3(m.m[8], m.m[9], m.m[10]).Normalized();
    const CVec3 camera(m.m[12], m.m[13], m.m[14]);
    bool reverse = false;
    {
        CMeshLock lock(working);
        if (lock.Locked() && lock.faceCount > 0 && lock.vertexCount > 0) {
            const tagVornTriangle& f = lock.faces[0];
            const auto at = [&](int k) {
                const tagVornVertex& v = lock.vertices[f.index[k] < lock.vertexCount ? f.index[k] : 0];
                return tagVertex3d{v.x, v.y, v.z};
            };
            CVec3 n;
            // The product is taken as (2 - 0) x (1 - 0), the order in which the unit shapes face
            // +y: the rectangle's first face gives (2, 0, 2) x (2, 0, 0) = (0, 4, 0). One face is
            // enough, since the shape is flat and its front faces are wound alike.
            Minus(at(2), at(0)).Cross(Minus(at(1), at(0)), n);
            // A first face without area has no normal to scale to unit length, so a fixed one
            // stands in.
            n = n.LengthSquared() > 0 ? n.Normalized() : CVec3(0, 0, 1);
            float s = Minus(camera, at(0)).Dot(n);
            if (std::fabs(s) < 0.0001f)
                s = 0;
            // In perspective a negative s puts the camera behind the face. In the other views a
            // normal that runs along the viewing direction points away from the viewer.
            reverse = view == kPerspective ? s < 0 : forward.Dot(n) > 0;
        }
    }
    // Runs after the block above has ended the mesh lock. In a two-sided shape the reversal merely
    // exchanges each front face with its back face.
    if (reverse)
        BestEffort(working->FaceReverseOrder(0, TRUE));
    BestEffort(target->AppendMesh(working, kAppendFlags));
    host->UpdateMesh(target.Get(), kMeshFlags);
    host->EndUndoGroup(TRUE);
    // The appended shape leaves the working mesh, and the zero size stops Render from drawing a
    // preview over it.
    BestEffort(working->Reset());
    state_.size = 0;
    return S_OK;
}

CStar::CStar() noexcept : CFlatShapeTool<IStar>(kStar) {}

// The member templates are defined in this source file, so each interface needs its instantiation
// here or its tool class will not link. The list has to stay below the definitions, as an explicit
// instantiation covers only members already defined.
template class CFlatShapeTool<IArrow>;
template class CFlatShapeTool<ICircle>;
template class CFlatShapeTool<ITriangle>;
template class CFlatShapeTool<ICross>;
template class CFlatShapeTool<IEllipse>;
template class CFlatShapeTool<IHexagon>;
template class CFlatShapeTool<IOctagon>;
template class CFlatShapeTool<IPentagon>;
template class CFlatShapeTool<IRectangle>;
template class CFlatShapeTool<IStar>;
template class CFlatShapeTool<ISquare>;
template class CFlatShapeTool<ITrapezoid>;

} // namespace kinovane::flatshapes
