// Move, Rotate and Scale All: the whole character. The vertices come from
// the clone taken at the press and the root bones from their matrices at the
// press, so each step replaces the last; intermediate steps record no undo
// units, and only the final one corrects the animation keys.
#include "KeyCorrection.h"
#include "ToolHelpers.h"
#include "XformTools.h"

#include "mesh/MeshLock.h"

#include <cmath>

namespace kinovane::xformtools {

// Angles or factors are replaced by totals since the press before the base class handles the
// point. Move adds nothing, as Drag reads totalDelta_.
template <class Dual, WholeEdit kind>
STDMETHODIMP CWholeTool<Dual, kind>::SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    if constexpr (kind == WholeEdit::Rotate) {
        const bool locks[3] = {this->values_.Locked(0), this->values_.Locked(1), this->values_.Locked(2)};
        const DragAngles drag = MapDragAngles(*this, this->viewer_.Get(), pane, view, x - this->startPt_.x, locks);
        angles_ = drag.angles;
        aboutView_ = drag.aboutView;
    } else if constexpr (kind == WholeEdit::Scale) {
        if (this->values_.uniform) {
            const float f = UniformFactor(x - this->startPt_.x);
            factors_ = CVec3(f, f, f);
        } else {
            factors_ = AxisFactors(this->ScreenDeltaToWorld(pane, view, this->startPt_, {x, y}));
        }
    }
    return CVertexTool<Dual>::SetCurPoint(button, pane, view, x, y);
}

// Takes the pivot and the root bones' matrices on top of what the base class prepares. The resets
// come first, so an early return leaves no roots from an earlier drag.
template <class Dual, WholeEdit kind>
void CWholeTool<Dual, kind>::BeginDrag() noexcept
{
    angles_ = CVec3();
    factors_ = CVec3(1, 1, 1);
    skeletonChanged_ = false;
    roots_.clear();
    if (kind == WholeEdit::Move)
        this->values_.origin = 1;
    // Has to run before the test of mesh_ and before the pivot is computed; a pivot set by the
    // base class is replaced below.
    CVertexTool<Dual>::BeginDrag();
    if (!this->mesh_)
        return;
    // The pivot is taken over every vertex.
    const float* user = this->values_.user;
    this->pivot_ = GetSelectionCenter(this->mesh_.Get(), this->values_.origin, {user[0], user[1], user[2]}, true);
    ComPtr<ISkeleton> skeleton;
    ComPtr<IUserObject> skeletonObject;
    // Bit 2 of the mode includes the skeleton and bit 1, tested in Drag, the vertices. Mode 3
    // therefore transforms both and mode 1 the mesh alone.
    if (!(this->Mode() & 2) || !this->editChar_ || FAILED(this->editChar_->GetSkeleton(skeleton.put())) || !skeleton ||
        FAILED(skeleton.As(&skeletonObject)))
        return;
    // Only direct children that are bones are recorded, because deeper bones follow their parents.
    // A child whose matrix can't be read is left out, so Drag never writes a matrix that was not
    // saved.
    ForEachChild(skeletonObject.Get(), [&](IUserObject* child) {
        RootPose root;
        if (SUCCEEDED(child->QueryInterface(IID_PPV_ARGS(root.bone.put()))) && root.bone &&
            SUCCEEDED(root.bone->get_LocalMatrix(&root.local)))
            roots_.push_back(std::move(root));
    });
}

// Builds one matrix m and applies it to both the vertices and the root bones, which keeps mesh and
// skeleton together. Non-zero flags mark the final step.
template <class Dual, WholeEdit kind>
HRESULT CWholeTool<Dual, kind>::Drag(SHORT pane, SHORT view, ULONG flags) noexcept
{
    if (!this->mesh_ || !this->meshClone_) {
        if (this->viewer_)
            BestEffort(this->viewer_->Redraw(0));
        return S_OK;
    }
    const bool final = flags != 0;
    CMat4 m;
    bool none = false;
    if constexpr (kind == WholeEdit::Move) {
        CVec3 d(this->totalDelta_);
        for (int axis = 0; axis < 3; ++axis)
            if (this->values_.Locked(axis))
                (&d.x)[axis] = 0;
        // Decided after the locks and before snapping, so a drag along locked axes alone counts as
        // no movement.
        none = !(d.LengthSquared() > 0);
        if (!none && this->snap_ && this->viewer_)
            BestEffort(this->viewer_->SnapVertexToGrid(pane, &d.x, &d.y, &d.z));
        m.Translation(d.x, d.y, d.z);
    } else if constexpr (kind == WholeEdit::Rotate) {
        // A whole turn (a drag back to the press reads 360) is no turn.
        CVec3 a(std::remainder(angles_.x, 360.0f), std::remainder(angles_.y, 360.0f),
                std::remainder(angles_.z, 360.0f));
        if (view != kViewPerspective)
            for (int axis = 0; axis < 3; ++axis)
                if (this->values_.Locked(axis))
                    (&a.x)[axis] = 0;
        // After the remainder, 370 degrees is 10 and 360 is 0, which counts as no turn.
        none = !(a.LengthSquared() > 0);
        CMat4 frame;
        if (aboutView_ && this->viewer_) {
            CMat4 camera;
            BestEffort(this->viewer_->GetViewMatrix(pane, view, &camera));
            frame = OrthonormalView(camera);
        }
        m = RotationAbout(this->pivot_, a, frame);
    } else {
        CVec3 f = factors_;
        // Unlike the rotation above, a scale respects the locks in every view.
        for (int axis = 0; axis < 3; ++axis)
            if (this->values_.Locked(axis))
                (&f.x)[axis] = 1;
        none = f.x == 1 && f.y == 1 && f.z == 1;
        m = ScalingAbout(this->pivot_, f);
    }
    // An exact identity puts the vertices back without rounding from the pivot arithmetic.
    if (none)
        m = CMat4();

    // With no change, the vertices are rewritten only if an earlier step moved them; that one pass
    // restores them from the clone.
    if ((this->Mode() & 1) && this->vertices_ && (!none || this->applied_)) {
        CMeshLock clone(this->meshClone_.Get());
        if (clone.vertices)
            TransformSelected(clone.vertices, this->vertices_, std::min(clone.vertexCount, this->numVertices_), m,
                              true);
        // EndDrag needs the last matrix for the normals, and applied_ tells it whether there is
        // anything to do.
        this->dragTransform_ = m;
        this->applied_ = !none;
    }
    if (!roots_.empty() && this->editChar_) {
        // Held back while the roots return to the press. On the final step the hold ends before
        // the new matrices are written, so the recorded change starts from the press; otherwise it
        // lasts until they are written.
        this->editChar_->PreventUndoUnits(1);
        for (RootPose& root : roots_)
            BestEffort(root.bone->put_LocalMatrix(&root.local));
        if (final)
            this->editChar_->PreventUndoUnits(0);
        if (!none) {
            const bool correct = final && this->values_.correctAnimations;
            for (const RootPose& root : roots_) {
                // m acts after the local matrix, in the skeleton's space. A root at y 10 moved by
                // 5 goes to 15, and a later step with 7 gives 17, not 22, because root.local stays
                // as it was at the press.
                CMat4 moved(root.local);
                moved.Multiply(m);
                BestEffort(root.bone->put_LocalMatrix(&moved));
                // Final step only: the correction spans the change from the press to the end, and
                // repeating it at each step would add up.
                if (correct)
                    CorrectAnimationKeys(root.bone.Get(), &root.local, &moved, TRUE, kLeaveScaling);
            }
        }
        if (!final)
            this->editChar_->PreventUndoUnits(0);
        // Settled by the final step alone; intermediate steps leave it as it was.
        if (final)
            skeletonChanged_ = !none;
    }
    if (this->viewer_)
        BestEffort(this->viewer_->Redraw(0));
    return S_OK;
}

// The normals are changed in place and so only once, after the last step. Move is left out because
// a shift doesn't change a direction.
template <class Dual, WholeEdit kind>
void CWholeTool<Dual, kind>::EndDrag() noexcept
{
    // The corner normals turn with the vertices; a scale keeps them of unit length.
    if (kind != WholeEdit::Move && this->applied_ && this->faces_ && this->vertices_)
        TransformSelectedCorners(this->faces_, this->numFaces_, this->vertices_, this->numVertices_,
                                 this->dragTransform_, kind == WholeEdit::Scale, true);
    CVertexTool<Dual>::EndDrag();
    // Lets go of the bones held since the press.
    roots_.clear();
}

// Typed values replace the dragged ones inside the callback, since BeginDrag resets angles and
// factors. Drag then treats them like a drag's totals, with the flags deciding whether the step is
// final.
template <class Dual, WholeEdit kind>
STDMETHODIMP CWholeTool<Dual, kind>::Apply(LONG flags) noexcept
{
    if constexpr (kind == WholeEdit::Move)
        // Typed values are exact: never snapped.
        this->snap_ = VARIANT_FALSE;
    return this->ApplyOnce([&] {
        SHORT pane = 0;
        SHORT view = 0;
        this->GetFocusPaneAndView(&pane, &view);
        if constexpr (kind == WholeEdit::Move) {
            this->totalDelta_ = {this->values_.move[0], this->values_.move[1], this->values_.move[2]};
        } else if constexpr (kind == WholeEdit::Rotate) {
            angles_ = CVec3(this->values_.angle[0], this->values_.angle[1], this->values_.angle[2]);
            // As seen from the front, so that the locks apply.
            view = kViewFront;
        } else {
            factors_ = CVec3(this->values_.scale[0], this->values_.scale[1], this->values_.scale[2]);
        }
        Drag(pane, view, ULONG(flags));
    });
}

// The member bodies are in this source file, so each kind must be instantiated here for other
// sources to link against it.
template class CWholeTool<IQdMoveAll, WholeEdit::Move>;
template class CWholeTool<IQdRotateAll, WholeEdit::Rotate>;
template class CWholeTool<IQdScaleAll, WholeEdit::Scale>;

} // namespace kinovane::xformtools
