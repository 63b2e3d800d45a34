// Move, Rotate and Scale Mesh: the selected vertices of the selected mesh
// follow the drag, always recomputed from the clone taken at the press, so
// that only the total movement counts and dragging back restores them.
#include "XformTools.h"

#include "ScreenDevice.h"
#include "ViewDrawing.h"
#include "mesh/MeshLock.h"

#include <cmath>

namespace kinovane::xformtools {

namespace {

constexpr ULONG kBlendSourceColor = 3;
constexpr ULONG kBlendInverseSourceColor = 4;

float LengthOf(const tagVertex3d& v) noexcept
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

// Shared by the object and mesh tools. Without a view, or with one that has no 2D interface, it
// returns before any render state is touched.
void DrawPivotMarker(ICharacterView* view, SHORT pane, const tagVertex3d& pivot) noexcept
{
    ComPtr<IVornRender2D> canvas;
    if (!view || FAILED(view->QueryInterface(__uuidof(IVornRender2D), reinterpret_cast<void**>(canvas.put()))) ||
        !canvas)
        return;
    ULONG color = 0;
    BestEffort(view->get_ToolColor(&color));
    view->SetRenderState(RS_ALPHABLEND, 1);
    view->SetRenderState(RS_SRCBLEND, kBlendSourceColor);
    view->SetRenderState(RS_DESTBLEND, kBlendInverseSourceColor);
    // With the depth test off, the marker stays visible when the pivot lies inside or behind the
    // mesh.
    view->SetRenderState(RS_ZENABLE, 0);
    // WorldToScreen gets a copy, as the pivot itself is const here.
    tagVertex3d at = pivot;
    tagVertexScreen screen{};
    if (SUCCEEDED(view->WorldToScreen(pane, &at, 1, &screen))) {
        BestEffort(canvas->SetColor(color));
        // Half the width of 7 is taken off to centre the circle: a screen x of 100 gives a left
        // edge of 96, the fraction being cut off.
        BestEffort(canvas->DrawEllipse(LONG(screen.x - 3.5f), LONG(screen.y - 3.5f), 7, 7, 8));
    }
    // Depth testing and blending are put to fixed values, not to those found on entry, and this
    // also happens when the pivot could not be projected.
    view->SetRenderState(RS_ZENABLE, 1);
    view->SetRenderState(RS_ALPHABLEND, 0);
}

// Used by the object, mesh and whole-character rotations, so that equal drags give equal angles.
// The locks go into the mapping itself, angle snapping follows for each axis alone, and the sign
// comes last.
DragAngles MapDragAngles(CVisualPluginBase& tool, ICharacterView* view, SHORT pane, SHORT viewCode, float dx,
                         const bool locks[3]) noexcept
{
    DragAngles drag = AnglesOfDrag(viewCode, dx, locks);
    bool useSnap = false;
    float step = 0;
    if (tool.GetAngleSnap(&useSnap, &step))
        for (float* angle : {&drag.angles.x, &drag.angles.y, &drag.angles.z})
            *angle = SnapAngle(*angle, step);
    // Without a view the matrix stays the identity, which isn't mirrored, so the angles keep their
    // sign.
    CMat4 camera;
    if (view)
        BestEffort(view->GetViewMatrix(pane, viewCode, &camera));
    // A mirrored view turns the other way on the screen.
    if (IsMirrored(camera))
        drag.angles = CVec3(-drag.angles.x, -drag.angles.y, -drag.angles.z);
    return drag;
}

// ---- Move Mesh ----

HRESULT CMoveMesh::Drag(SHORT pane, SHORT, ULONG) noexcept
{
    // Works on a copy: locks and snapping must not alter totalDelta_, which holds the movement
    // since the press.
    tagVertex3d d = totalDelta_;
    for (int axis = 0; axis < 3; ++axis)
        if (values_.Locked(axis))
            (&d.x)[axis] = 0;
    if (mesh_ && meshClone_ && vertices_) {
        // A zero vector puts the vertices back where the press found them.
        const bool moves = LengthOf(d) > 0;
        // The clone supplies the source positions and vertices_ takes the results, so repeated
        // steps don't add up.
        CMeshLock clone(meshClone_.Get());
        if (moves && snap_ && viewer_)
            BestEffort(viewer_->SnapVertexToGrid(pane, &d.x, &d.y, &d.z));
        // The smaller count keeps the loop inside both arrays should their sizes differ.
        const LONG count = std::min(clone.vertexCount, numVertices_);
        // If the clone gives no vertices, nothing is written, and the empty result keeps the
        // single-vertex snap below from running.
        const MoveResult moved = clone.vertices ? MoveSelected(clone.vertices, vertices_, count, d) : MoveResult{};
        // A single vertex lands on the grid itself, in the axes that may move.
        if (moves && snap_ && viewer_ && moved.moved == 1) {
            // Snapping the movement alone keeps a vertex's offset from the grid: one at x 0.3
            // moved by 1 ends at 1.3. Hence this second snap of the position itself.
            tagVornVertex& v = vertices_[moved.last];
            float snapped[3] = {v.x, v.y, v.z};
            if (SUCCEEDED(viewer_->SnapVertexToGrid(pane_, &snapped[0], &snapped[1], &snapped[2])))
                for (int axis = 0; axis < 3; ++axis)
                    if (!values_.Locked(axis))
                        (&v.x)[axis] = snapped[axis];
        }
    }
    if (viewer_)
        BestEffort(viewer_->Redraw(0));
    return S_OK;
}

STDMETHODIMP CMoveMesh::Apply(LONG flags) noexcept
{
    // Typed values are exact: never snapped.
    snap_ = VARIANT_FALSE;
    return ApplyOnce([&] {
        // Typed values take the place of a dragged distance, so the locks still apply to them in
        // Drag.
        totalDelta_ = {values_.move[0], values_.move[1], values_.move[2]};
        SHORT pane = 0;
        SHORT view = 0;
        GetFocusPaneAndView(&pane, &view);
        Drag(pane, view, ULONG(flags));
    });
}

// ---- Rotate Mesh ----

STDMETHODIMP CRotateMesh::SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    const bool locks[3] = {values_.Locked(0), values_.Locked(1), values_.Locked(2)};
    const DragAngles drag = MapDragAngles(*this, viewer_.Get(), pane, view, x - startPt_.x, locks);
    // The angles are totals since the press, replaced at each pointer move, and are stored before
    // the base class handles the point.
    angles_ = drag.angles;
    aboutView_ = drag.aboutView;
    return CVertexTool::SetCurPoint(button, pane, view, x, y);
}

// Clears the angles of the previous drag, so that a step without pointer movement turns nothing.
void CRotateMesh::BeginDrag() noexcept
{
    angles_ = CVec3();
    CVertexTool::BeginDrag();
}

// Three cases: an angle turns the clone's positions into vertices_, a return to zero copies them
// back once, and with neither only the redraw happens.
HRESULT CRotateMesh::Drag(SHORT pane, SHORT view, ULONG) noexcept
{
    CVec3 a = angles_;
    if (view != kViewPerspective)
        for (int axis = 0; axis < 3; ++axis)
            if (values_.Locked(axis))
                (&a.x)[axis] = 0;
    if (mesh_ && meshClone_ && vertices_ && LengthOf(a) > 0) {
        // The identity means the world axes; a turn about the view uses the camera's axes instead.
        CMat4 frame;
        if (aboutView_ && viewer_) {
            CMat4 camera;
            BestEffort(viewer_->GetViewMatrix(pane, view, &camera));
            frame = OrthonormalView(camera);
        }
        // Kept as a member because EndDrag needs the last step's matrix for the corner normals.
        dragTransform_ = RotationAbout(pivot_, a, frame);
        applied_ = true;
        CMeshLock clone(meshClone_.Get());
        if (clone.vertices)
            TransformSelected(clone.vertices, vertices_, std::min(clone.vertexCount, numVertices_), dragTransform_);
    } else if (mesh_ && meshClone_ && vertices_ && applied_) {
        // Back at no angle: the vertices return to where the press found them.
        CMeshLock clone(meshClone_.Get());
        // The identity writes the clone's positions back unchanged. This runs only if an earlier
        // step turned the vertices, so a plain click rewrites nothing.
        if (clone.vertices)
            TransformSelected(clone.vertices, vertices_, std::min(clone.vertexCount, numVertices_), CMat4());
        // Tells EndDrag to leave the normals alone, as the vertices are back where they began.
        applied_ = false;
    }
    if (viewer_)
        BestEffort(viewer_->Redraw(0));
    return S_OK;
}

// The normals have no clone to start from: they are changed in place, so this must happen once,
// with the final matrix, and not at each step. It comes before the base class ends the drag
// because it needs faces_ and vertices_.
void CRotateMesh::EndDrag() noexcept
{
    // The corner normals of the moved corners turn with them.
    if (applied_ && faces_ && vertices_)
        TransformSelectedCorners(faces_, numFaces_, vertices_, numVertices_, dragTransform_, false);
    CVertexTool::EndDrag();
}

STDMETHODIMP CRotateMesh::Render2d(SHORT pane, SHORT) noexcept
{
    DrawPivot(pane);
    return S_OK;
}

STDMETHODIMP CRotateMesh::Apply(LONG flags) noexcept
{
    return ApplyOnce([&] {
        // BeginDrag zeroes angles_, so the typed angles are put in here, right before Drag reads
        // them.
        angles_ = CVec3(values_.angle[0], values_.angle[1], values_.angle[2]);
        SHORT pane = 0;
        if (viewer_)
            BestEffort(viewer_->GetFocusPane(&pane));
        // As seen from the front, so that the locks apply.
        Drag(pane, kViewFront, ULONG(flags));
    });
}

// ---- Scale Mesh ----

STDMETHODIMP CScaleMesh::SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    if (values_.uniform) {
        // One factor, from the horizontal movement since the press, serves the three axes.
        const float f = UniformFactor(x - startPt_.x);
        factors_ = CVec3(f, f, f);
    } else {
        factors_ = AxisFactors(ScreenDeltaToWorld(pane, view, startPt_, {x, y}));
    }
    return CVertexTool::SetCurPoint(button, pane, view, x, y);
}

// A factor of 1 is neutral, where the rotation resets to 0.
void CScaleMesh::BeginDrag() noexcept
{
    factors_ = CVec3(1, 1, 1);
    CVertexTool::BeginDrag();
}

HRESULT CScaleMesh::Drag(SHORT, SHORT, ULONG) noexcept
{
    CVec3 f = factors_;
    // A locked axis gets the neutral factor 1, in any view, so the locks hold for typed factors as
    // well.
    for (int axis = 0; axis < 3; ++axis)
        if (values_.Locked(axis))
            (&f.x)[axis] = 1;
    // applied_ lets one more step through when the factors return to 1. After a step at 2, a step
    // at 1 rewrites the vertices from the clone and clears applied_; further steps at 1 do
    // nothing.
    if (mesh_ && meshClone_ && vertices_ && (f.x != 1 || f.y != 1 || f.z != 1 || applied_)) {
        dragTransform_ = ScalingAbout(pivot_, f);
        applied_ = f.x != 1 || f.y != 1 || f.z != 1;
        CMeshLock clone(meshClone_.Get());
        if (clone.vertices)
            ScaleSelected(clone.vertices, vertices_, std::min(clone.vertexCount, numVertices_), pivot_, f);
    }
    if (viewer_)
        BestEffort(viewer_->Redraw(0));
    return S_OK;
}

// Done once at the end for the same reason as in the rotation. The final argument is true here,
// since a scale changes the length of a normal and a turn doesn't.
void CScaleMesh::EndDrag() noexcept
{
    if (applied_ && faces_ && vertices_)
        TransformSelectedCorners(faces_, numFaces_, vertices_, numVertices_, dragTransform_, true);
    CVertexTool::EndDrag();
}

STDMETHODIMP CScaleMesh::Render2d(SHORT pane, SHORT) noexcept
{
    DrawPivot(pane);
    return S_OK;
}

STDMETHODIMP CScaleMesh::Apply(LONG flags) noexcept
{
    return ApplyOnce([&] {
        // Set inside the callback, because BeginDrag puts the factors back to 1.
        factors_ = CVec3(values_.scale[0], values_.scale[1], values_.scale[2]);
        SHORT pane = 0;
        SHORT view = 0;
        GetFocusPaneAndView(&pane, &view);
        Drag(pane, view, ULONG(flags));
    });
}

// One instantiation of the shared base for each of the three mesh interfaces.
template class CVertexTool<IQdMoveMesh>;
template class CVertexTool<IQdRotateMesh>;
template class CVertexTool<IQdScaleMesh>;

} // namespace kinovane::xformtools
