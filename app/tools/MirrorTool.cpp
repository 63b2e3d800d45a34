/*
 * Mirrors the selected part of a mesh, or the whole mesh together with its skeleton, across a
 * plane square to one axis. The property setters and the mouse change the origin, direction and
 * user point, and rebuild a unit square in the tool mesh as a preview. Render scales and moves
 * that square at draw time, while Drag does the actual mirroring. Both take the plane's position
 * from Centre, so the preview stands where the mirror will act. Startup and shutdown connect and
 * disconnect two further methods that mirror a mesh and a skeleton.
 */
#include "MirrorTool.h"
#include "ToolMeshes.h"

#include "ScreenDevice.h"
#include "com/BestEffort.h"
#include "commands/CharacterMirror.h"
#include "math/Math3d.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"

#include <utility>

namespace kinovane {

namespace {

// The numbers are also the IDs of the categories' names in the program's string table.
constexpr PROPCAT kMirroring = 31022;
constexpr PROPCAT kUserPoint = 32000;
constexpr DISPID kUserPointMembers[] = {4, 5, 6};
constexpr ToolCategory kMirrorCategories[] = {{kUserPoint, kUserPoint, false, kUserPointMembers},
                                              {kMirroring, kMirroring, true, {}}};
constexpr ToolDataType kMirrorTypes[] = {{L"Mirror", L"Invoke"}, {L"Key", kVirtualKeyType}};
constexpr ToolIdentity kMirror{L"Mirror", L"Mesh",         'n', L"Mirrors the mesh selection across the given plane.",
                               L"Mirror", kDefaultToolIcon};

// The origin setting under which the mouse and the typed coordinates place the plane.
constexpr SHORT kUserPointOrigin = 2;
constexpr SHORT kRenderFlat = 1;
constexpr ULONG kShowBackFaces = 0x4;
constexpr ULONG kBlendSourceColor = 3;
constexpr ULONG kBlendInverseSourceColor = 4;
// The side of the preview square when no selected mesh gives a radius.
constexpr float kDefaultSquareSize = 50.0f;
constexpr wchar_t kNoMesh[] = L"Select a mesh to mirror.";

// The corners of the unit square in each plane, about the origin.
constexpr float kSquares[3][4][3] = {
    {{0, -0.5f, -0.5f}, {0, 0.5f, -0.5f}, {0, 0.5f, 0.5f}, {0, -0.5f, 0.5f}},
    {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}},
    {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}},
};

// Returns a reference, so callers can write the coordinate through it. Whatever is neither 0 nor 1
// means z, which is why callers bring the direction into 0 to 2 first.
float& Axis(tagVertex3d& v, int axis) noexcept
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

float& Axis(tagVornVertex& v, int axis) noexcept
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

CMirrorTool::CMirrorTool() noexcept : CBuiltinTool(kMirror)
{
    categories_ = kMirrorCategories;
    dataTypes_ = kMirrorTypes;
}

STDMETHODIMP CMirrorTool::put_Origin(SHORT newVal) noexcept
{
    // The exchange stores the new value and yields the old one, so setting the same value again
    // causes no rebuild or redraw.
    if (std::exchange(origin_, newVal) != newVal)
        BuildSquare();
    return S_OK;
}

STDMETHODIMP CMirrorTool::put_direction(SHORT newVal) noexcept
{
    if (std::exchange(direction_, newVal) != newVal)
        BuildSquare();
    return S_OK;
}

STDMETHODIMP CMirrorTool::put_MirrorAll(VARIANT_BOOL newVal) noexcept
{
    // The square's shape does not depend on this setting, but its centre does, and BuildSquare
    // also asks for the redraw.
    if (std::exchange(mirrorAll_, newVal) != newVal)
        BuildSquare();
    return S_OK;
}

HRESULT CMirrorTool::PutPoint(int axis, float value) noexcept
{
    // The axis must be 0, 1 or 2, as it indexes the array directly. The value is kept in any case,
    // but it moves the plane only along the mirror direction: with direction 0, a new y needs no
    // redraw.
    point_[size_t(axis)] = value;
    if (origin_ == kUserPointOrigin && direction_ == axis)
        BuildSquare();
    return S_OK;
}

void CMirrorTool::BuildSquare() noexcept
{
    if (!toolMesh_)
        return;
    // A direction outside 0 to 2 is treated as 0, the plane across x; Drag and PlaceUserPoint do
    // the same.
    const int plane = direction_ >= 0 && direction_ <= 2 ? direction_ : 0;
    const auto corner = [&](int i) {
        return tagVertex3d{kSquares[plane][i][0], kSquares[plane][i][1], kSquares[plane][i][2]};
    };
    // The two triangles share the diagonal from corner 0 to corner 2. The square stays one unit
    // wide about the origin, since Render applies size and place.
    SetToolMesh(toolMesh_.Get(), {corner(0), corner(1), corner(2), corner(3)}, {{0, 1, 2}, {0, 2, 3}});
    if (viewer_)
        viewer_->Redraw(FALSE);
}

tagVertex3d CMirrorTool::Centre(IMesh* mesh) noexcept
{
    return GetSelectionCenter(mesh, origin_, {point_[0], point_[1], point_[2]}, mirrorAll_ != VARIANT_FALSE);
}

void CMirrorTool::PlaceUserPoint(SHORT pane, const tagVertex2d& point) noexcept
{
    tagVertex3d world = ScreenToWorld(pane, point);
    const int axis = direction_ >= 0 && direction_ <= 2 ? direction_ : 0;
    // Only the coordinate along the mirror direction is taken from the mouse; the other two keep
    // their values, so a point placed for another direction is not lost.
    point_[size_t(axis)] = Axis(world, axis);
    BuildSquare();
}

STDMETHODIMP CMirrorTool::SetStartPoint(LONG, SHORT pane, SHORT, float x, float y) noexcept
{
    if (origin_ == kUserPointOrigin) {
        // Remembered because SetLastPoint receives no coordinates and places the point from here.
        current_ = {x, y};
        PlaceUserPoint(pane, current_);
    }
    return S_OK;
}

STDMETHODIMP CMirrorTool::SetCurPoint(LONG, SHORT pane, SHORT, float x, float y) noexcept
{
    if (origin_ == kUserPointOrigin) {
        current_ = {x, y};
        PlaceUserPoint(pane, current_);
    }
    return S_OK;
}

STDMETHODIMP CMirrorTool::SetLastPoint(LONG, SHORT pane, SHORT) noexcept
{
    if (origin_ == kUserPointOrigin)
        PlaceUserPoint(pane, current_);
    return S_OK;
}

STDMETHODIMP CMirrorTool::Render(SHORT pane, SHORT) noexcept
{
    LONG corners = 0;
    // Having nothing to draw is no error, so the call still succeeds.
    if (!viewer_ || !toolMesh_ || FAILED(toolMesh_->GetVertexCount(&corners)) || corners == 0)
        return S_OK;
    float size = kDefaultSquareSize;
    tagVertex3d centre{0, 0, 0};
    ComPtr<IMesh> mesh;
    if (editChar_ && SUCCEEDED(editChar_->GetSelMesh(mesh.put())) && mesh) {
        centre = Centre(mesh.Get());
        float radius = 0;
        // The side is twice the radius: a mesh of radius 10 gets a square of 20. Without a usable
        // radius the default side stays.
        if (SUCCEEDED(mesh->GetRadius(TRUE, &radius)) && radius > 0)
            size = 2 * radius;
    }
    CMat4 world;
    world.Scaling(size, size, size);
    // The translation is written in after the scaling, so the centre itself is not scaled.
    world.m[12] = centre.x, world.m[13] = centre.y, world.m[14] = centre.z;
    ULONG color = 0;
    BestEffort(viewer_->get_ToolColor(&color));
    tagLine lines[4] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    // Lighting is off so that the square shows in the plain tool colour, and the blend adds the
    // scene behind it weighted by the inverse of that colour, so the mesh stays visible through
    // it. Blending goes off and lighting on again after the two draws.
    viewer_->SetRenderState(RS_LIGHTENABLE, 0);
    viewer_->SetRenderState(RS_ALPHABLEND, 1);
    viewer_->SetRenderState(RS_SRCBLEND, kBlendSourceColor);
    viewer_->SetRenderState(RS_DESTBLEND, kBlendInverseSourceColor);
    viewer_->RenderLines(pane, toolMesh_.Get(), lines, 4, &world, color);
    // Back faces are drawn too, as the flat square must be seen from both sides.
    viewer_->RenderMesh(pane, toolMesh_.Get(), &world, color, color, kRenderFlat, kShowBackFaces);
    viewer_->SetRenderState(RS_ALPHABLEND, 0);
    viewer_->SetRenderState(RS_LIGHTENABLE, 1);
    return S_OK;
}

HRESULT CMirrorTool::RunMirror() noexcept
{
    SHORT pane = 0, view = 0;
    GetFocusPaneAndView(&pane, &view);
    // The command runs the same code as a drag; Drag uses the flags but neither the pane nor the
    // view.
    return Drag(pane, view, GetMeshFlags());
}

HRESULT CMirrorTool::Drag(SHORT, SHORT, ULONG flags) noexcept
{
    ComPtr<IMesh> mesh;
    // Without a selected mesh the call fails and, given a host, tells the user why; an empty
    // selection further down is a quiet success.
    if (!editChar_ || FAILED(editChar_->GetSelMesh(mesh.put())) || !mesh) {
        if (editChar_)
            editChar_->DisplayHelpText(kNoMesh, 0);
        return E_FAIL;
    }
    tagVertex3d centre = Centre(mesh.Get());
    const int axis = direction_ >= 0 && direction_ <= 2 ? direction_ : 0;
    if (mirrorAll_) {
        ComPtr<ISkeleton> skeleton;
        LONG bones = 0, vertices = 0;
        if (FAILED(editChar_->GetSkeleton(skeleton.put())) || !skeleton || FAILED(skeleton->get_BoneTotal(&bones)))
            bones = 0;
        BestEffort(mesh->GetVertexCount(&vertices));
        // Without a skeleton, or with neither bones nor vertices, there is nothing to mirror.
        if (!skeleton || (bones == 0 && vertices == 0))
            return S_OK;
        const HRESULT hr = MirrorMesh(skeleton.Get(), mesh.Get(), direction_, centre);
        NotifyMeshChanged(mesh.Get(), flags);
        return hr;
    }
    LONG selected = 0;
    if (FAILED(mesh->GetSelVertexCount(&selected)) || selected == 0)
        return S_OK;
    // The undo unit must be made before the vertices change, so that it records the state to
    // return to.
    mesh->CreateMeshUndoUnitEx(GetUndoVertexFlags(), GetUndoFaceFlags(), flags, GetCaption());
    {
        // The inner block releases the lock before NotifyMeshChanged, so whoever reacts to the
        // notice does not meet a mesh still locked here.
        CMeshLock lock(mesh.Get());
        if (!lock.Locked())
            return E_FAIL;
        const float c = Axis(centre, axis);
        for (LONG v = 0; v < lock.vertexCount; ++v)
            if (lock.vertices[v].flags & kElementSelected) {
                float& value = Axis(lock.vertices[v], axis);
                // Reflects the coordinate about the plane: with c = 2, a value of 5 lies 3 beyond
                // it and becomes -1.
                value = c - (value - c);
            }
        for (LONG f = 0; f < lock.faceCount; ++f) {
            tagVornTriangle& face = lock.faces[f];
            if (!(face.flags & kElementSelected))
                continue;
            // A reflection reverses the winding, so two corners change places to keep the face's
            // front outside. The texture coordinates and normals belong to the corners and must
            // move with them.
            std::swap(face.index[0], face.index[1]);
            std::swap(face.uv[0], face.uv[1]);
            std::swap(face.normals[0], face.normals[1]);
            // Normals are directions, so they are negated along the axis and not shifted by the
            // plane's position.
            for (tagVertex3d& normal : face.normals)
                Axis(normal, axis) = -Axis(normal, axis);
        }
    }
    NotifyMeshChanged(mesh.Get(), flags);
    return S_OK;
}

void CMirrorTool::OnStartup() noexcept
{
    if (!editChar_)
        return;
    // The non-throwing new gives null when memory runs out, and each method is connected only if
    // it was made, so one can work without the other.
    meshMethod_.Attach(new (std::nothrow) CMirrorMeshMethod());
    skeletonMethod_.Attach(new (std::nothrow) CMirrorSkeletonMethod());
    if (meshMethod_)
        BestEffort(meshMethod_->Connect(editChar_.Get()));
    if (skeletonMethod_)
        BestEffort(skeletonMethod_->Connect(editChar_.Get()));
}

void CMirrorTool::OnShutdown() noexcept
{
    // Each method is disconnected before its pointer is dropped; with both pointers null
    // afterwards, a second shutdown does nothing.
    if (meshMethod_)
        BestEffort(meshMethod_->Disconnect());
    if (skeletonMethod_)
        BestEffort(skeletonMethod_->Disconnect());
    meshMethod_ = nullptr;
    skeletonMethod_ = nullptr;
}

HRESULT CreateMirrorTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CMirrorTool>(tool);
}

} // namespace kinovane
