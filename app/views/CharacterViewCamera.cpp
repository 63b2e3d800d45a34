// The geometric side of the view: the pane cameras behind ICharacterView,
// conversions between pane pixels and the world, grid snapping, the camera
// moves that frame a mesh or a rectangle, and the transform bracket that
// gives tools the screen positions of a mesh.
#include "CharacterView.h"

#include "MeshPose.h"
#include "PointTransform.h"
#include "com/ComIdentity.h"

#include <algorithm>

#include <cmath>
#include <cwchar>

namespace kinovane {

namespace {

// Vectors are rows here, multiplied from the left. In the matrices ViewMatrix returns, row 3 is
// the camera's position in the world, row 2 the axis it looks along and row 0 its sideways axis;
// in a posed bone matrix, row 3 is the bone's origin.
CVec3 RowOf(const tagMatrix& m, int row) noexcept
{
    return CVec3(m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]);
}

// The vector points from b to a, so a dot product with a camera axis is positive when a lies ahead
// of b.
CVec3 Minus(const tagVertex3d& a, const tagVertex3d& b) noexcept
{
    return CVec3(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Only the first three elements of row 3 change, so the camera keeps its rotation when it is
// moved.
void SetTranslation(CMat4& m, const tagVertex3d& t) noexcept
{
    m(3, 0) = t.x, m(3, 1) = t.y, m(3, 2) = t.z;
}

// (x, y, z, 1) x M divided by w.
tagVertex3d Project(const CMat4& m, const tagVertex3d& p) noexcept
{
    // The same helper serves a world-to-pane chain and its inverse: with the inverse it takes a
    // pane pixel plus a screen depth back to the world.
    const tagVertexScreen s = DivideByW({p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
                                         p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
                                         p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2),
                                         p.x * m(0, 3) + p.y * m(1, 3) + p.z * m(2, 3) + m(3, 3)});
    return {s.x, s.y, s.z};
}

} // namespace

// ---- directions, modes and focus -----------------------------------------------------

STDMETHODIMP CCharacterView::GetViewDir(SHORT pane, SHORT* pview) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    if (!pview)
        return E_POINTER;
    *pview = target->direction;
    return S_OK;
}

STDMETHODIMP CCharacterView::SetViewDir(SHORT pane, SHORT view) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    if (!IsValidDirection(view))
        return E_INVALIDARG;
    // The direction is stored and the redraw scheduled before the notification, whose result is
    // what the caller gets. A failure code from there does not mean that the old direction was
    // kept.
    target->direction = view;
    ScheduleRedraw(target);
    return FirePropertyChanged(0, L"ViewDir");
}

STDMETHODIMP CCharacterView::GetRenderMode(SHORT pane, SHORT* pmode) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    if (!pmode)
        return E_POINTER;
    *pmode = target->renderMode;
    return S_OK;
}

STDMETHODIMP CCharacterView::SetRenderMode(SHORT pane, SHORT mode) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    target->renderMode = mode;
    ScheduleRedraw(target);
    return FirePropertyChanged(0, L"RenderMode");
}

STDMETHODIMP CCharacterView::GetPointMode(SHORT pane, SHORT* pmode) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    if (!pmode)
        return E_POINTER;
    *pmode = target->pointMode;
    return S_OK;
}

STDMETHODIMP CCharacterView::SetPointMode(SHORT pane, SHORT mode) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    target->pointMode = mode;
    ScheduleRedraw(target);
    return FirePropertyChanged(0, L"PointMode");
}

STDMETHODIMP CCharacterView::GetFocusPane(SHORT* ppane) noexcept
{
    if (!ppane)
        return E_FAIL;
    // When no pane has the focus, *ppane keeps whatever the caller put there and the result is
    // still S_OK, so callers should initialise it.
    if (CViewportPane* focused = FocusedPane())
        *ppane = focused->Number();
    return S_OK;
}

STDMETHODIMP CCharacterView::SetFocusPane(SHORT pane) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    target->SetFocus(true);
    // The single layout shows the focused pane.
    root_.Layout();
    // The redraw covers the root rather than the one pane, because the new layout can change which
    // panes are shown.
    ScheduleRedraw(&root_);
    return FirePropertyChanged(0, L"Focus");
}

// ---- matrices and scales -------------------------------------------------------------------

STDMETHODIMP CCharacterView::GetBoneTransform(BYTE boneID, tagMatrix* pmtx) noexcept
{
    // The matrix is copied from the bone set the view already holds. Nothing is posed for this
    // call, so the answer is only as recent as that set.
    if (!pmtx)
        return E_POINTER;
    *pmtx = bones_->posed[boneID];
    return S_OK;
}

// Expands to statements that declare `target` and may return from the enclosing method, so it
// belongs once at the top of a method returning HRESULT. The pane is checked before the direction:
// with both wrong, the caller sees the pane's error.
#define KV_PANE_AND_DIRECTION(pane, view)                                                                              \
    CViewportPane* target = nullptr;                                                                                   \
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))                                                          \
        return hr;                                                                                                     \
    if (!IsValidDirection(view))                                                                                       \
        return E_INVALIDARG;

STDMETHODIMP CCharacterView::GetViewMatrix(SHORT pane, SHORT view, tagMatrix* pmtx) noexcept
{
    KV_PANE_AND_DIRECTION(pane, view)
    if (!pmtx)
        return E_POINTER;
    *pmtx = target->Camera().ViewMatrix(view);
    return S_OK;
}

STDMETHODIMP CCharacterView::SetViewMatrix(SHORT pane, SHORT view, tagMatrix* pmtx) noexcept
{
    KV_PANE_AND_DIRECTION(pane, view)
    if (!pmtx)
        return E_POINTER;
    // The matrix is the camera's placement in the world, in the same form GetViewMatrix hands out.
    // Listeners are told only after the camera has taken it.
    target->Camera().SetViewMatrix(view, *pmtx, settings_.coordSystem);
    FireOnViewChanged(pane, view);
    return ScheduleRedraw(target);
}

STDMETHODIMP CCharacterView::GetProjectionMatrix(SHORT pane, SHORT view, tagMatrix* pmtx) noexcept
{
    KV_PANE_AND_DIRECTION(pane, view)
    if (!pmtx)
        return E_POINTER;
    // The projection depends on the pane's current pixel size, so a caller that keeps the matrix
    // has to fetch it again after a resize.
    const PanePlacement placement = target->Placement();
    *pmtx = target->Camera().Projection(view, placement.Width(), placement.Height());
    return S_OK;
}

STDMETHODIMP CCharacterView::GetViewportMatrix(SHORT pane, tagMatrix* pmtx) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    if (!pmtx)
        return E_POINTER;
    *pmtx = CPaneCamera::ViewportMatrix(target->Placement());
    return S_OK;
}

STDMETHODIMP CCharacterView::GetViewportScale(SHORT pane, SHORT view, float* pscale) noexcept
{
    KV_PANE_AND_DIRECTION(pane, view)
    if (!pscale)
        return E_POINTER;
    *pscale = target->Camera().Scale(view);
    return S_OK;
}

STDMETHODIMP CCharacterView::SetViewportScale(SHORT pane, SHORT view, float scale) noexcept
{
    KV_PANE_AND_DIRECTION(pane, view)
    target->Camera().SetScale(view, scale);
    return ScheduleRedraw(target);
}

STDMETHODIMP CCharacterView::ResetView(SHORT pane, SHORT view) noexcept
{
    KV_PANE_AND_DIRECTION(pane, view)
    target->Camera().ResetView(view, settings_.axisLength, settings_.coordSystem);
    return ScheduleRedraw(target);
}

STDMETHODIMP CCharacterView::ResetAllViews(SHORT pane) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    // Every direction has its own camera state, so each is reset in turn, followed by a single
    // redraw for the whole loop.
    for (int d = 0; d < kViewDirectionCount; ++d)
        target->Camera().ResetView(d, settings_.axisLength, settings_.coordSystem);
    return ScheduleRedraw(target);
}

STDMETHODIMP CCharacterView::GetFrameOfRefScale(SHORT pane, SHORT view, float* pscale) noexcept
{
    KV_PANE_AND_DIRECTION(pane, view)
    if (!pscale)
        return E_POINTER;
    *pscale = target->Camera().FrameOfRefScale(view);
    return S_OK;
}

STDMETHODIMP CCharacterView::SetFrameOfRefScale(SHORT pane, SHORT view, float scale) noexcept
{
    KV_PANE_AND_DIRECTION(pane, view)
    target->Camera().SetFrameOfRefScale(view, scale);
    return ScheduleRedraw(target);
}

STDMETHODIMP CCharacterView::SetFrameOfRefScaleAll(SHORT pane, float scale) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    for (int d = 0; d < kViewDirectionCount; ++d)
        target->Camera().SetFrameOfRefScale(d, scale);
    return ScheduleRedraw(target);
}

STDMETHODIMP CCharacterView::GetZClipPlanes(SHORT pane, SHORT view, float* pnearClip, float* pfarClip) noexcept
{
    KV_PANE_AND_DIRECTION(pane, view)
    if (!pnearClip || !pfarClip)
        return E_POINTER;
    *pnearClip = target->Camera().NearClip(view);
    *pfarClip = target->Camera().FarClip(view);
    return S_OK;
}

STDMETHODIMP CCharacterView::SetZClipPlanes(SHORT pane, SHORT view, float nearClip, float farClip) noexcept
{
    KV_PANE_AND_DIRECTION(pane, view)
    target->Camera().SetClipPlanes(view, nearClip, farClip);
    return ScheduleRedraw(target);
}

#undef KV_PANE_AND_DIRECTION

// ---- conversions ------------------------------------------------------------------------------

STDMETHODIMP CCharacterView::ScreenToWorld(SHORT pane, tagVertex2d* pscreenVerts, LONG numVerts,
                                           tagVertex3d* pworldVerts) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    // An empty request succeeds before the arrays are looked at, so null pointers are accepted
    // together with a count of zero.
    if (numVerts <= 0)
        return S_OK;
    if (!pscreenVerts || !pworldVerts)
        return E_POINTER;
    // A pixel has no depth of its own, so ScreenToPlane supplies the world point for the pane's
    // current direction. The placement is read once so that the whole array is converted against
    // the same rectangle.
    const PanePlacement placement = target->Placement();
    for (LONG i = 0; i < numVerts; ++i)
        pworldVerts[i] =
            target->Camera().ScreenToPlane(target->direction, pscreenVerts[i].x, pscreenVerts[i].y, placement);
    return S_OK;
}

STDMETHODIMP CCharacterView::WorldToScreen(SHORT pane, tagVertex3d* pworldVerts, LONG numVerts,
                                           tagVertexScreen* pscreenVerts) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    if (numVerts <= 0)
        return S_OK;
    if (!pworldVerts || !pscreenVerts)
        return E_POINTER;
    // The chain is built once for the pane's current direction and placement, then applied to the
    // whole array.
    const CMat4 chain = target->Camera().WorldToPane(target->direction, target->Placement());
    ProjectPoints(chain, pworldVerts, pscreenVerts, numVerts);
    return S_OK;
}

// ---- snapping ----------------------------------------------------------------------------------

STDMETHODIMP CCharacterView::SnapVertexToGrid(SHORT pane, float* px, float* py, float* pz) noexcept
{
    if (!IsValidPane(pane))
        return E_FAIL;
    if (!px || !py || !pz)
        return E_POINTER;
    // The direction decides which two coordinates the pane can show; the third is depth and stays
    // untouched. In a front pane x and y may snap while z passes through, in a top pane x and z,
    // and the 3D view allows all three. The per-axis settings must agree as well.
    const SHORT d = panes_[std::size_t(pane)]->direction;
    const bool x = d == viewTop || d == viewBottom || d == viewFront || d == viewBack || d == view3D;
    const bool y = d == viewLeft || d == viewRight || d == viewFront || d == viewBack || d == view3D;
    const bool z = d == viewTop || d == viewBottom || d == viewLeft || d == viewRight || d == view3D;
    const float g = settings_.gridSpacing;
    if (x && settings_.snapXToGrid)
        *px = SnapToStep(*px, g);
    if (y && settings_.snapYToGrid)
        *py = SnapToStep(*py, g);
    if (z && settings_.snapZToGrid)
        *pz = SnapToStep(*pz, g);
    return S_OK;
}

STDMETHODIMP CCharacterView::SnapVertexToGridEx(float* px, float* py, float* pz, ULONG snapToGridFlags) noexcept
{
    if (!px || !py || !pz)
        return E_POINTER;
    // Here the caller's flags alone choose the axes, regardless of pane direction and the snap
    // settings; only the grid spacing still comes from the settings.
    const float g = settings_.gridSpacing;
    if (snapToGridFlags & GRID_X)
        *px = SnapToStep(*px, g);
    if (snapToGridFlags & GRID_Y)
        *py = SnapToStep(*py, g);
    if (snapToGridFlags & GRID_Z)
        *pz = SnapToStep(*pz, g);
    return S_OK;
}

// ---- camera moves -------------------------------------------------------------------------------

HRESULT CCharacterView::FrameRectOf(CViewportPane& pane, SHORT direction, float x0, float y0, float x1, float y1,
                                    const tagVertex3d* plane) noexcept
{
    // The rectangle is in pane pixels of the view as it stands now. Everything derived from it
    // must therefore be computed before the camera is changed at the end.
    const float width = x1 - x0, height = y1 - y0;
    // Only a rectangle too small both ways is refused. With one side exactly zero, the division
    // below gives infinity for that side and the other one decides the fit. Writing the test as a
    // negated comparison also refuses NaN.
    if (!(width > 0.001f) && !(height > 0.001f))
        return E_FAIL;
    const PanePlacement placement = pane.Placement();
    const float sx = float(placement.Width()) / width, sy = float(placement.Height()) / height;
    // The smaller ratio keeps the whole rectangle in the pane. In an 800 by 600 pane a 200 by 100
    // rectangle gives 4 and 6, so the magnification is 4.
    const float fit = std::min(sx, sy);
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    CPaneCamera& camera = pane.Camera();
    CMat4 view = camera.ViewMatrix(direction);
    const CVec3 t = RowOf(view, 3);
    const CVec3 axis = RowOf(view, 2).Normalized();
    float scale = camera.Scale(direction);
    if (direction == view3D) {
        if (!plane)
            return E_INVALIDARG;
        // Depth of the given point along the viewing axis. The point's sideways offset does not
        // matter: p0 is the spot straight ahead of the camera at that depth.
        const float distance = Minus(*plane, t).Dot(axis);
        const tagVertex3d p0{t.x + distance * axis.x, t.y + distance * axis.y, t.z + distance * axis.z};
        const CMat4 chain = camera.WorldToPane(direction, placement);
        const tagVertex3d p0Screen = Project(chain, p0);
        // The rectangle's centre is taken back to the world at the screen depth of p0, so p and p0
        // lie on the same plane and their difference is the sideways move that centres the
        // rectangle.
        const tagVertex3d p = Project(chain.GetInverse(), tagVertex3d{cx, cy, p0Screen.z});
        // Dividing the distance by the magnification enlarges the plane by that factor. At
        // distance 100 and fit 4 the camera moves forward 75 and stops 25 away. A fit below 1
        // gives a negative value and backs the camera off.
        const float forward = distance - distance / fit;
        SetTranslation(view, {t.x + (p.x - p0.x) + forward * axis.x, t.y + (p.y - p0.y) + forward * axis.y,
                              t.z + (p.z - p0.z) + forward * axis.z});
        scale = 1.0f;
    } else if (IsOrthographic(direction)) {
        const tagVertex3d centre = camera.ScreenToPlane(direction, cx, cy, placement);
        // The camera keeps its place along its own axis.
        const float depth = t.Dot(axis);
        // The centre is shifted along the axis until its depth equals the camera's old one. With
        // axis (0, 0, 1), camera at (0, 0, -100) and centre (5, 3, 0), the camera ends at (5, 3,
        // -100).
        const float centreDepth = CVec3(centre).Dot(axis);
        SetTranslation(view, {centre.x + (depth - centreDepth) * axis.x, centre.y + (depth - centreDepth) * axis.y,
                              centre.z + (depth - centreDepth) * axis.z});
        // Moving along the axis does not change sizes in an orthographic view, so the
        // magnification goes into the scale: 2 with a fit of 4 becomes 8.
        scale *= fit;
    }
    camera.SetViewMatrix(direction, view, settings_.coordSystem);
    FireOnViewChanged(pane.Number(), direction);
    camera.SetScale(direction, scale);
    ScheduleRedraw(&pane);
    return S_OK;
}

STDMETHODIMP CCharacterView::FrameRect(SHORT pane, float x0, float y0, float x1, float y1, tagVertex3d* pplane) noexcept
{
    if (!IsValidPane(pane))
        return E_FAIL;
    CViewportPane& target = *panes_[std::size_t(pane)];
    // The plane point matters only when the pane shows the 3D view, where a null one yields
    // E_INVALIDARG; the other directions ignore it.
    return FrameRectOf(target, target.direction, x0, y0, x1, y1, pplane);
}

STDMETHODIMP CCharacterView::EnsureVisible(SHORT pane) noexcept
{
    if (!IsValidPane(pane) || !host_)
        return E_FAIL;
    CViewportPane& target = *panes_[std::size_t(pane)];
    if (!target.IsVisible())
        return E_FAIL;
    ComPtr<IMesh> mesh;
    ComPtr<ISkeleton> skeleton;
    if (FAILED(host_->GetSelMesh(mesh.put())) || !mesh || FAILED(host_->GetSkeleton(skeleton.put())) || !skeleton)
        return E_FAIL;
    // The body allocates and can throw while the method is noexcept, so it runs inside
    // ComBoundary.
    return ComBoundary([&] {
        // The box starts inside out. If GetBoundingBox leaves it alone, every extent is negative
        // and the bone fallback below takes over.
        tagVertex3d low{9999999, 9999999, 9999999}, high{-9999999, -9999999, -9999999};
        mesh->GetBoundingBox(TRUE, &low, &high);
        ComPtr<IAnimation> animation;
        host_->GetSelAnimation(animation.put());
        std::vector<tagMatrix> posed(256, tagMatrix(CMat4()));
        std::array<ULONG, 256> present{};
        skeleton->BuildTransformListTime(time_, animation.Get(), posed.data(), present.data(), 256);
        // Falls back only when no axis has any extent; a mesh that is flat in one direction keeps
        // its own box. The replacement box spans the origins of the bones present, with id 0 left
        // out.
        if (!(high.x - low.x > 0) && !(high.y - low.y > 0) && !(high.z - low.z > 0)) {
            low = {9999999, 9999999, 9999999};
            high = {-9999999, -9999999, -9999999};
            for (int id = 1; id < 256; ++id)
                if (present[std::size_t(id)]) {
                    const tagVertex3d o = RowOf(posed[std::size_t(id)], 3);
                    low = {std::min(low.x, o.x), std::min(low.y, o.y), std::min(low.z, o.z)};
                    high = {std::max(high.x, o.x), std::max(high.y, o.y), std::max(high.z, o.z)};
                }
        }
        // With neither a box nor a bone, the opposite start values cancel and the centre is the
        // world origin.
        const CVec3 centre((low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2);
        float radius = 0;
        mesh->GetRadius(TRUE, &radius);
        // Without a usable mesh radius, the distance from the centre to the farthest bone origin
        // stands in for it.
        if (!(radius > 0))
            for (int id = 1; id < 256; ++id)
                if (present[std::size_t(id)])
                    radius =
                        std::max(radius, std::sqrt(Minus(RowOf(posed[std::size_t(id)], 3), centre).LengthSquared()));
        // All directions of the pane are framed, not just the one shown, so switching direction
        // later finds the model in view.
        for (SHORT d = 0; d < kViewDirectionCount; ++d) {
            CPaneCamera& camera = target.Camera();
            CMat4 view = camera.ViewMatrix(d);
            const CVec3 t = RowOf(view, 3);
            const CVec3 axis = RowOf(view, 2).Normalized();
            // A centre beside or behind the camera has no usable projection and would give
            // FrameRectOf a distance of zero or less. The camera is put 100 units back along its
            // own axis, so the centre lies straight ahead.
            if (!(Minus(centre, t).Dot(axis) > 0)) {
                SetTranslation(view, {centre.x - 100 * axis.x, centre.y - 100 * axis.y, centre.z - 100 * axis.z});
                camera.SetViewMatrix(d, view, settings_.coordSystem);
                FireOnViewChanged(pane, d);
            }
            // Built after the possible move above, because the chain has to describe the camera as
            // it now stands.
            const CMat4 chain = camera.WorldToPane(d, target.Placement());
            // The sideways axis is perpendicular to the viewing axis, so the edge point has the
            // same depth as the centre and their distance in pixels is the radius as seen on
            // screen.
            const CVec3 across = RowOf(camera.ViewMatrix(d), 0).Normalized();
            const tagVertex3d c = Project(chain, centre);
            const tagVertex3d edge = Project(
                chain, {centre.x + radius * across.x, centre.y + radius * across.y, centre.z + radius * across.z});
            // The factor leaves a margin of five percent: a radius of 100 pixels asks for a square
            // of 210. The result of FrameRectOf is not examined, so one direction that cannot be
            // framed, such as one with zero radius, does not stop the rest.
            const float r = 1.05f * std::hypot(edge.x - c.x, edge.y - c.y);
            FrameRectOf(target, d, c.x - r, c.y - r, c.x + r, c.y + r, &centre);
        }
        return S_OK;
    });
}

// ---- the transform bracket -------------------------------------------------------------------------

HRESULT CCharacterView::TransformMeshToScreen(IMesh* mesh, ULONG time, IAnimation* animation) noexcept
{
    // Expects transform_.boneScreen to be filled already, which BeginTransform does just before
    // the call. Once the lock succeeds, errors are collected in hr instead of returned, so that
    // every path reaches UnlockMesh.
    tagVornVertex* vertices = nullptr;
    tagVornTriangle* faces = nullptr;
    LONG vertexCount = 0, faceCount = 0;
    if (FAILED(mesh->LockMesh(&vertices, &vertexCount, &faces, &faceCount)))
        return E_FAIL;
    HRESULT hr = S_OK;
    if (vertexCount <= 0 || !vertices) {
        hr = E_FAIL;
    } else {
        try {
            // Where the panes draw the mesh: its keys under vertex animation.
            const ComPtr<IMeshKeyList> keys =
                AnimationType() != 0 ? MeshKeysOf(mesh, animation) : ComPtr<IMeshKeyList>();
            // The size set here is the vertex count for the whole bracket; TransformVertices and
            // TransformFaces check their ranges against it.
            transform_.vertices.resize(std::size_t(vertexCount));
            ProjectMeshVertices(transform_.boneScreen.data(), vertices, vertexCount, keys.Get(),
                                FramesPerSecond(animation, 20), time, transform_.keyPositions,
                                transform_.vertices.data());
        } catch (const std::bad_alloc&) {
            // Caught here rather than further out, because the mesh must still be unlocked and the
            // method is noexcept.
            hr = E_OUTOFMEMORY;
        }
    }
    mesh->UnlockMesh();
    return hr;
}

STDMETHODIMP CCharacterView::BeginTransform(SHORT pane, IMesh* pmesh, tagMatrix* pmtxWorld, ISkeleton* pskel,
                                            ULONG Time, IAnimation* pAnim) noexcept
{
    // A pane of -1 means that no bracket is open. Brackets do not nest: a second call is refused
    // until EndTransform.
    if (transform_.pane != -1)
        return E_UNEXPECTED;
    CViewportPane* target = nullptr;
    if (!pmesh || FAILED(PaneArgument(pane, &target)))
        return E_INVALIDARG;
    return ComBoundary([&] {
        CMat4 chain = pmtxWorld ? CMat4(*pmtxWorld) : CMat4();
        // Factors are appended on the right, so a point goes through the world matrix first and
        // then through the camera to pane pixels. A null world matrix counts as identity.
        chain.Multiply(target->Camera().WorldToPane(target->direction, target->Placement()));
        if (transform_.boneScreen.empty())
            transform_.boneScreen.assign(256, chain);
        std::vector<tagMatrix> reference(256, tagMatrix(CMat4())), animated(256, tagMatrix(CMat4()));
        std::array<ULONG, 256> present{};
        if (pskel && pAnim && SUCCEEDED(pskel->BuildLocalTransformList(reference.data(), present.data(), 256)) &&
            SUCCEEDED(pskel->BuildTransformListTime(Time, pAnim, animated.data(), present.data(), 256))) {
            // Entry 0 is computed whether or not the skeleton reports it. Both its matrices start
            // as identity, so unless the skeleton writes them it comes out as the plain chain.
            present[0] = 1;
            for (std::size_t id = 0; id < 256; ++id)
                if (present[id]) {
                    // The inverse reference takes a vertex into the bone's own space, and the
                    // animated matrix puts it where the bone is now. For a bone moved from x = 10
                    // to x = 15, a vertex at 12 becomes 2 and then 17, before the chain projects
                    // it.
                    CMat4 screen = CMat4(reference[id]).GetInverse();
                    screen.Multiply(animated[id]);
                    screen.Multiply(chain);
                    transform_.boneScreen[id] = screen;
                }
        } else {
            // Without a skeleton, an animation or a successful pose, every bone gets the same
            // chain, so bones leave the mesh undeformed.
            for (tagMatrix& screen : transform_.boneScreen)
                screen = chain;
        }
        if (HRESULT hr = TransformMeshToScreen(pmesh, Time, pAnim); FAILED(hr))
            return hr;
        // The pane is recorded only after the projection has succeeded. A failure therefore leaves
        // the bracket closed, and BeginTransform can be called again without EndTransform.
        transform_.pane = pane;
        transform_.time = Time;
        transform_.mesh = ComPtr<IMesh>(pmesh);
        return S_OK;
    });
}

STDMETHODIMP CCharacterView::EndTransform() noexcept
{
    // The vertex and bone buffers are kept for the next bracket to reuse; resetting the pane is
    // what closes this one. Calling it with no bracket open also returns S_OK.
    transform_.mesh = nullptr;
    transform_.pane = -1;
    return S_OK;
}

STDMETHODIMP CCharacterView::TransformVertices(IMesh* pmesh, tagVertexScreen* pscreenVerts, LONG startVertex,
                                               LONG numVerts, LONG* pnumDone) noexcept
{
    // Cleared before the other checks, so a refused call reports zero vertices wherever there is a
    // count to write.
    if (pnumDone)
        *pnumDone = 0;
    // The mesh has to be the same COM object that BeginTransform was given, since the stored
    // positions belong to it alone.
    if (numVerts <= 0 || !pnumDone || !pscreenVerts || transform_.pane == -1 ||
        !SameComObject(pmesh, transform_.mesh.Get()))
        return E_INVALIDARG;
    const LONG count = LONG(transform_.vertices.size());
    if (startVertex < 0 || startVertex >= count)
        return E_INVALIDARG;
    // The request is cut to what is left: of 100 vertices, asking for 20 from 90 yields 10. A
    // caller can walk the mesh in blocks by advancing startVertex by *pnumDone, stopping at the
    // end because a start equal to the count is an error.
    const LONG copied = std::min(numVerts, count - startVertex);
    std::copy_n(transform_.vertices.data() + startVertex, copied, pscreenVerts);
    *pnumDone = copied;
    return S_OK;
}

STDMETHODIMP CCharacterView::TransformFaces(IMesh* pmesh, tagClippedFace* pfaces, LONG startFace, LONG numFaces,
                                            LONG* pnumDone) noexcept
{
    if (pnumDone)
        *pnumDone = 0;
    if (numFaces <= 0 || !pnumDone || !pfaces || transform_.pane == -1 || !SameComObject(pmesh, transform_.mesh.Get()))
        return E_INVALIDARG;
    return ComBoundary([&] {
        // The face indices are read from the mesh under a fresh lock, while the corner positions
        // are those captured by BeginTransform.
        CMeshLock lock(pmesh);
        if (startFace < 0 || startFace >= lock.faceCount)
            return E_INVALIDARG;
        const LONG count = std::min(numFaces, lock.faceCount - startFace);
        // The clipper needs the viewport of the pane the bracket was opened on, as the stored
        // vertices are in that pane's pixels.
        const ScreenSpace space(CPaneCamera::ViewportMatrix(Pane(transform_.pane).Placement()));
        const std::size_t vertices = transform_.vertices.size();
        for (LONG i = 0; i < count; ++i) {
            const tagVornTriangle& face = lock.faces[startFace + i];
            // A face that refers to a vertex outside the captured array stays a cleared record. It
            // still takes its place and is counted, so pfaces[i] always belongs to face startFace
            // + i.
            pfaces[i] = tagClippedFace{};
            if (face.index[0] < vertices && face.index[1] < vertices && face.index[2] < vertices)
                pfaces[i] = ClipTriangleNear(transform_.vertices[face.index[0]], transform_.vertices[face.index[1]],
                                             transform_.vertices[face.index[2]], space);
        }
        *pnumDone = count;
        return S_OK;
    });
}

STDMETHODIMP CCharacterView::GetDataType(BSTR bstrProp, BSTR* pbstrType) noexcept
{
    if (!pbstrType)
        return E_POINTER;
    *pbstrType = nullptr;
    // The comparison ignores case. Any other name, or a null one, gives S_OK with a null string,
    // so callers must test the string and not just the result. The returned BSTR is the caller's
    // to free.
    if (bstrProp && _wcsicmp(bstrProp, L"SelectionTransparency") == 0)
        *pbstrType = SysAllocString(L"Percent");
    return S_OK;
}

} // namespace kinovane
