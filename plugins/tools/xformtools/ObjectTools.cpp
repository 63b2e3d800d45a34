// Move, Rotate, Rotate Local and Scale Object: the selected bones and
// attachments of the skeleton follow the drag. Every step starts again from
// the matrices the press found, with undo units held back, so that only the
// release (or a typed application) records units and corrects animation keys.
#include "KeyCorrection.h"
#include "ToolHelpers.h"
#include "XformTools.h"

#include <cmath>

namespace kinovane::xformtools {

namespace {

// MatrixChildOf and IsTransformSelected search for the same child class, so the selection flag is
// read from the child whose matrix is edited.
constexpr DWORD kClassMatrix = 56;
// Floor for the scale factors in Drag. A factor of 0 or -2 becomes 0.0001, so a scale can neither
// flatten an axis, which would leave a matrix without an inverse, nor mirror it.
constexpr float kSmallestFactor = 0.0001f;

// Comes back null for a null object, for one without a matrix child and for a child that lacks
// IMatrix4x4, so callers test the result before use.
ComPtr<IMatrix4x4> MatrixChildOf(IUserObject* object) noexcept
{
    ComPtr<IUserObject> child;
    ComPtr<IMatrix4x4> matrix;
    if (object && SUCCEEDED(object->GetFirstChildByDerivedClassID(kClassMatrix, child.put())) && child)
        child.As(&matrix);
    return matrix;
}

// The translation sits in elements 12 to 14, the fourth row, so points multiply from the left and
// a local matrix goes before its parent's.
CVec3 Translation(const tagMatrix& m) noexcept
{
    return CVec3(m.m[12], m.m[13], m.m[14]);
}

// Order matters: the effect of a comes first, then that of b. Local to world is therefore
// Times(local, parentWorld).
CMat4 Times(const tagMatrix& a, const tagMatrix& b) noexcept
{
    CMat4 m(a);
    m.Multiply(b);
    return m;
}

float LengthOf(const CVec3& v) noexcept
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

// The flag is a property of the matrix child, not of the object itself. An object without that
// child, or whose property can't be read, counts as unselected.
bool IsTransformSelected(IUserObject* object) noexcept
{
    ComPtr<IUserObject> child;
    if (!object || FAILED(object->GetFirstChildByDerivedClassID(kClassMatrix, child.put())) || !child)
        return false;
    BOOL selected = FALSE;
    return SUCCEEDED(child->GetValueBoolByName(L"Selected", &selected)) && selected;
}

// On a missing matrix child the output is left untouched. Gather relies on this: its record then
// keeps the matrix it was constructed with.
HRESULT GetObjectMatrix(IUserObject* object, CMat4& local) noexcept
{
    const ComPtr<IMatrix4x4> matrix = MatrixChildOf(object);
    if (!matrix)
        return E_FAIL;
    return matrix->GetMatrix(&local);
}

// Writes the local matrix and, when asked, corrects the animation keys by the change from old to
// new. The result is that of the write alone.
HRESULT SetObjectMatrix(IUserObject* object, const CMat4& local, bool correct) noexcept
{
    const ComPtr<IMatrix4x4> matrix = MatrixChildOf(object);
    if (!matrix)
        return E_FAIL;
    // The old matrix has to be read before the write, since the key correction needs both ends of
    // the change.
    CMat4 old;
    matrix->GetMatrix(&old);
    CMat4 put = local;
    const HRESULT hr = matrix->SetMatrix(&put);
    ComPtr<IBone> bone;
    // Attachments have no IBone and skip the correction, as does an object whose matrix could not
    // be written.
    if (correct && SUCCEEDED(hr) && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(bone.put()))) && bone)
        CorrectAnimationKeys(bone.Get(), &old, &local, TRUE, kLeaveScaling);
    return hr;
}

// Climbs to the topmost parent by recursion and multiplies the local matrices on the way back. A
// node without a matrix passes its parent's world on unchanged, and a null object gives the
// identity. Without rotations, a local position (0, 5, 0) under a parent at (10, 0, 0) gives (10,
// 5, 0).
CMat4 GetWorldMatrix(IUserObject* object) noexcept
{
    CMat4 world;
    ComPtr<IUserObject> parent;
    if (object && SUCCEEDED(object->GetParent(parent.put())) && parent)
        world = GetWorldMatrix(parent.Get());
    CMat4 local;
    if (SUCCEEDED(GetObjectMatrix(object, local)))
        world = Times(local, world);
    return world;
}

// Children follow their parent by default, so Gather records none of them. Key correction starts
// switched on for the two rotations only, and origin 3 makes the primary bone the pivot in
// BeginDrag.
template <class Dual, ObjectEdit kind>
CObjectTool<Dual, kind>::CObjectTool(const ToolInfo& info) noexcept : CXformTool<Dual>(info)
{
    this->values_.affectChildren = VARIANT_TRUE;
    const bool rotates = kind == ObjectEdit::Rotate || kind == ObjectEdit::RotateLocal;
    this->values_.correctAnimations = rotates ? VARIANT_TRUE : VARIANT_FALSE;
    if (kind == ObjectEdit::Rotate || kind == ObjectEdit::Scale)
        this->values_.origin = 3;
}

// Turns the pointer position into angles or factors measured from the press, not from the previous
// point. They are stored before the base class takes over, so whatever it runs finds them current.
// Move needs nothing here, as Drag reads totalDelta_.
template <class Dual, ObjectEdit kind>
STDMETHODIMP CObjectTool<Dual, kind>::SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    if constexpr (kind == ObjectEdit::Rotate || kind == ObjectEdit::RotateLocal) {
        const bool locks[3] = {this->values_.Locked(0), this->values_.Locked(1), this->values_.Locked(2)};
        const DragAngles drag = MapDragAngles(*this, this->viewer_.Get(), pane, view, x - this->startPt_.x, locks);
        angles_ = drag.angles;
        aboutView_ = drag.aboutView;
    } else if constexpr (kind == ObjectEdit::Scale) {
        // Uniform scaling looks at the horizontal movement only and gives one factor to the three
        // axes; otherwise the movement is taken to world space first and yields a factor for each
        // axis.
        if (this->values_.uniform) {
            const float f = UniformFactor(x - this->startPt_.x);
            factors_ = CVec3(f, f, f);
        } else {
            factors_ = AxisFactors(this->ScreenDeltaToWorld(pane, view, this->startPt_, {x, y}));
        }
    }
    return CXformTool<Dual>::SetCurPoint(button, pane, view, x, y);
}

// Walks the tree and stops at a selected node, so no record ever lies beneath another. With a
// parent and its child both selected, a turn of 30 degrees reaches the child once, through the
// parent, and not twice.
template <class Dual, ObjectEdit kind>
void CObjectTool<Dual, kind>::Gather(IUserObject* node, CVec3& centreSum) noexcept
{
    if (!IsTransformSelected(node)) {
        ForEachChild(node, [&](IUserObject* child) { Gather(child, centreSum); });
        return;
    }
    ObjectRecord record;
    record.object = ComPtr<IUserObject>(node);
    GetObjectMatrix(node, record.local);
    const CMat4 world = GetWorldMatrix(node);
    // As world = local * parent, the inverse of local times world gives the parent's world matrix
    // without another climb.
    record.parent = Times(record.local.GetInverse(), world);
    // The second matrix depends on the tool: the parent's world matrix for Move, the object's own
    // world matrix for the others. NewLocal reads it accordingly, so the two must change together.
    if constexpr (kind == ObjectEdit::Move) {
        ComPtr<IUserObject> parent;
        if (SUCCEEDED(node->GetParent(parent.put())) && parent)
            record.second = GetWorldMatrix(parent.Get());
    } else {
        record.second = world;
    }
    // Only direct children need keeping, as deeper nodes hang on them. Both matrices are stored:
    // the local one for Restore, the world one for Place.
    if (!this->values_.affectChildren)
        ForEachChild(node, [&](IUserObject* child) {
            ObjectRecord::Child kept;
            if (FAILED(GetObjectMatrix(child, kept.local)))
                return;
            kept.object = ComPtr<IUserObject>(child);
            kept.world = GetWorldMatrix(child);
            record.children.push_back(std::move(kept));
        });
    // One position is added for each record, so BeginDrag can divide the sum by records_.size().
    if (this->values_.origin == 1)
        centreSum.Add(Translation(world));
    records_.push_back(std::move(record));
}

// Takes the snapshot that later steps start from. Angles and factors go back to neutral here, so
// values meant for this drag have to be set after the call, as Apply does.
template <class Dual, ObjectEdit kind>
void CObjectTool<Dual, kind>::BeginDrag() noexcept
{
    changed_ = false;
    angles_ = CVec3();
    factors_ = CVec3(1, 1, 1);
    records_.clear();
    records_.reserve(256);
    this->dragScale_ = this->values_.granularity;
    if (!this->editChar_)
        return;
    // Comes before Gather, so that the records hold the matrices as they stand after this call.
    BestEffort(this->editChar_->SetSelAnimation(nullptr, 0));
    this->editChar_->BeginUndoGroup(this->info_.name);
    // From here on Drag acts and EndDrag must close the undo group, even if no object turns out to
    // be selected.
    open_ = true;
    CVec3 centreSum;
    ComPtr<ISkeleton> skeleton;
    ComPtr<IUserObject> skeletonObject;
    if (SUCCEEDED(this->editChar_->GetSkeleton(skeleton.put())) && skeleton && SUCCEEDED(skeleton.As(&skeletonObject)))
        Gather(skeletonObject.Get(), centreSum);
    // Move and Rotate Local need no pivot: NewLocal uses pivot_ only for these two kinds. Without
    // a selected bone, primary stays the identity and origin 3 means the world origin.
    if constexpr (kind == ObjectEdit::Rotate || kind == ObjectEdit::Scale) {
        CMat4 primary;
        ComPtr<IBone> bone;
        ComPtr<IUserObject> boneObject;
        if (SUCCEEDED(this->editChar_->GetSelBone(bone.put())) && bone && SUCCEEDED(bone.As(&boneObject)))
            primary = GetWorldMatrix(boneObject.Get());
        CVec3 centre;
        switch (this->values_.origin) {
        case 1:
            centre = centreSum;
            // The mean of the recorded positions: two objects at x 0 and x 10 give 5. The test
            // avoids a division by zero when nothing is selected.
            if (!records_.empty())
                centre = CVec3(centre.x / float(records_.size()), centre.y / float(records_.size()),
                               centre.z / float(records_.size()));
            break;
        case 2:
            // The world point of the press, or the typed user point that Apply put in its place.
            centre = CVec3(this->startWorld_.x, this->startWorld_.y, this->startWorld_.z);
            break;
        case 3:
            centre = Translation(primary);
            break;
        default:
            break;
        }
        // A pivot that was given explicitly wins over the computed centre.
        if (!this->pivotGiven_)
            pivot_ = {centre.x, centre.y, centre.z};
    }
    if (records_.empty() && !this->Embedded())
        BestEffort(this->editChar_->DisplayHelpText(kSelectBoneHint, 0));
}

// Puts back local matrices, so the order of records and children doesn't matter. The kept children
// are included because Place rewrites them too. Keys are never corrected here.
template <class Dual, ObjectEdit kind>
void CObjectTool<Dual, kind>::Restore() noexcept
{
    for (const ObjectRecord& record : records_) {
        SetObjectMatrix(record.object.Get(), record.local, false);
        for (const ObjectRecord::Child& child : record.children)
            SetObjectMatrix(child.object.Get(), child.local, false);
    }
}

// The object has to be written first, because the inverse below is taken from its new world
// matrix. If a parent moves from x 0 to x 5, a child at world x 8 gets local x 3 instead of 8 and
// stays where it was.
template <class Dual, ObjectEdit kind>
void CObjectTool<Dual, kind>::Place(const ObjectRecord& record, const CMat4& local, bool correct) noexcept
{
    SetObjectMatrix(record.object.Get(), local, correct);
    if (record.children.empty())
        return;
    // The children keep their world matrices under the parent's new one.
    const CMat4 inverse = GetWorldMatrix(record.object.Get()).GetInverse();
    for (const ObjectRecord::Child& child : record.children)
        SetObjectMatrix(child.object.Get(), Times(child.world, inverse), correct);
}

// Computes the new local matrix from the record alone, never from the object's present state, so
// steps don't add up. v holds a world movement, angles in degrees or factors, depending on the
// tool.
template <class Dual, ObjectEdit kind>
CMat4 CObjectTool<Dual, kind>::NewLocal(const ObjectRecord& record, SHORT pane, const CMat4& frame,
                                        const CVec3& v) noexcept
{
    if constexpr (kind == ObjectEdit::Move) {
        // The world vector in the parent's axes.
        const CMat4 r = DirectionPart(record.second.GetInverse());
        CMat4 local = record.local;
        // Only the translation row changes, so orientation and scale stay. Under a parent whose X
        // axis points along world Y, a world movement of (0, 1, 0) becomes (1, 0, 0) here.
        local.m[12] += v.x * r.m[0] + v.y * r.m[4] + v.z * r.m[8];
        local.m[13] += v.x * r.m[1] + v.y * r.m[5] + v.z * r.m[9];
        local.m[14] += v.x * r.m[2] + v.y * r.m[6] + v.z * r.m[10];
        // Limited to one record, since snapping several objects one by one would change the
        // distances between them.
        if (this->snap_ && this->viewer_ && records_.size() == 1 && singleSnap_) {
            // A single object lands on the grid itself, in the axes that may move.
            CMat4 world = Times(local, record.second);
            float snapped[3] = {world.m[12], world.m[13], world.m[14]};
            if (SUCCEEDED(this->viewer_->SnapVertexToGrid(pane, &snapped[0], &snapped[1], &snapped[2])))
                for (int axis = 0; axis < 3; ++axis)
                    if (!this->values_.Locked(axis))
                        world.m[12 + axis] = snapped[axis];
            local = Times(world, record.second.GetInverse());
        }
        return local;
    } else if constexpr (kind == ObjectEdit::Rotate) {
        // The rotation acts on the world matrix, and the parent's inverse then brings the result
        // back to local space.
        return Times(Times(record.second, RotationAbout(pivot_, {v.x, v.y, v.z}, frame)), record.parent.GetInverse());
    } else if constexpr (kind == ObjectEdit::Scale) {
        // Distances from the pivot are scaled along with the object. With the pivot at x 4 and
        // factor 2, an object at x 10 goes to 4 + 6 * 2 = 16; under an unrotated parent at x 1 its
        // local x is 15.
        return Times(Times(record.second, ScalingAbout(pivot_, {v.x, v.y, v.z})), record.parent.GetInverse());
    } else {
        CMat4 turn;
        turn.RotationXYZDegrees(v.x, v.y, v.z);
        // The turn comes before the local matrix, so it goes about the object's own axes and
        // leaves its position alone.
        return Times(turn, record.local);
    }
}

// One step of the drag; non-zero flags mark the final one. It works out v, puts the press's
// matrices back and applies v to them. Locks and snapping act on v, so they too start afresh at
// each step.
template <class Dual, ObjectEdit kind>
HRESULT CObjectTool<Dual, kind>::Drag(SHORT pane, SHORT view, ULONG flags) noexcept
{
    if (!open_ || !this->editChar_)
        return S_OK;
    const bool final = flags != 0;
    CVec3 v;
    bool none = false;
    if constexpr (kind == ObjectEdit::Move) {
        v = CVec3(this->totalDelta_.x, this->totalDelta_.y, this->totalDelta_.z);
        for (int axis = 0; axis < 3; ++axis)
            if (this->values_.Locked(axis))
                (&v.x)[axis] = 0;
        // Tested after the locks, so a drag along locked axes alone counts as no movement. Written
        // as a negation, it treats NaN as no movement as well.
        none = !(LengthOf(v) > 0);
        if (!none && this->snap_ && this->viewer_)
            BestEffort(this->viewer_->SnapVertexToGrid(pane, &v.x, &v.y, &v.z));
    } else if constexpr (kind == ObjectEdit::Scale) {
        for (float* f : {&factors_.x, &factors_.y, &factors_.z})
            if (!(*f >= kSmallestFactor))
                *f = kSmallestFactor;
        v = factors_;
        // The locks apply here only outside the perspective view, which is why Apply passes
        // kViewFront.
        if (view != kViewPerspective)
            for (int axis = 0; axis < 3; ++axis)
                if (this->values_.Locked(axis))
                    (&v.x)[axis] = 1;
        none = v.x == 1 && v.y == 1 && v.z == 1;
    } else {
        // A whole turn (a drag back to the press reads 360) is no turn.
        v = CVec3(std::remainder(angles_.x, 360.0f), std::remainder(angles_.y, 360.0f),
                  std::remainder(angles_.z, 360.0f));
        if (view != kViewPerspective)
            for (int axis = 0; axis < 3; ++axis)
                if (this->values_.Locked(axis))
                    (&v.x)[axis] = 0;
        // The remainder lies between -180 and 180: 370 becomes 10 and 270 becomes -90, which is
        // the same pose.
        none = !(LengthOf(v) > 0);
    }
    // Has to return before undo units are held back, or the hold would never be lifted.
    if (records_.empty())
        return S_OK;

    // Each path below must lift this hold exactly once: the one without change, the final step and
    // the intermediate step.
    this->editChar_->PreventUndoUnits(1);
    // Each step starts from the press's matrices; dragging back to the start
    // puts everything back where it was.
    Restore();
    if (none) {
        this->editChar_->PreventUndoUnits(0);
        if (final)
            changed_ = false;
    } else {
        // On the final step the hold ends after Restore and before Place, so the recorded change
        // runs straight from the press to the result.
        if (final)
            this->editChar_->PreventUndoUnits(0);
        // Left as the identity, the frame means the world axes; only a turn about the view in
        // perspective replaces it.
        CMat4 frame;
        if (kind == ObjectEdit::Rotate && view == kViewPerspective && aboutView_ && this->viewer_) {
            CMat4 camera;
            BestEffort(this->viewer_->GetViewMatrix(pane, kViewPerspective, &camera));
            frame = OrthonormalView(camera);
        }
        // Correcting on each step would shift the keys again and again, so only the final step
        // does it.
        const bool correct = final && this->values_.correctAnimations;
        for (const ObjectRecord& record : records_)
            Place(record, NewLocal(record, pane, frame, v), correct);
        if (!final)
            this->editChar_->PreventUndoUnits(0);
        if (final)
            changed_ = true;
    }
    if (kind != ObjectEdit::Move && this->viewer_)
        BestEffort(this->viewer_->Redraw(0));
    return S_OK;
}

// changed_ becomes true only in a final step that altered something. Clearing the records also
// lets go of the objects held since the press.
template <class Dual, ObjectEdit kind>
void CObjectTool<Dual, kind>::EndDrag() noexcept
{
    // A click, or a drag that ended where it began, leaves no undo step.
    if (open_ && this->editChar_)
        this->editChar_->EndUndoGroup(changed_ ? 1 : 0);
    records_.clear();
    open_ = false;
}

// Runs a whole drag at once, from BeginDrag through Drag to EndDrag. The flags go on to Drag, so
// they must be non-zero for the result to be recorded.
template <class Dual, ObjectEdit kind>
STDMETHODIMP CObjectTool<Dual, kind>::Apply(LONG flags) noexcept
{
    const float* entered = kind == ObjectEdit::Move    ? this->values_.move
                           : kind == ObjectEdit::Scale ? this->values_.scale
                                                       : this->values_.angle;
    SHORT pane = 0;
    SHORT view = kViewFront;
    if constexpr (kind == ObjectEdit::Move) {
        // Typed values are exact: never snapped.
        this->snap_ = VARIANT_FALSE;
        this->GetFocusPaneAndView(&pane, &view);
    } else {
        if (this->viewer_)
            BestEffort(this->viewer_->GetFocusPane(&pane));
        // Set before BeginDrag, which takes the pivot from startWorld_ when origin is 2.
        this->startWorld_ = {this->values_.user[0], this->values_.user[1], this->values_.user[2]};
    }
    BeginDrag();
    if (open_) {
        if constexpr (kind == ObjectEdit::Move) {
            this->totalDelta_ = {entered[0], entered[1], entered[2]};
            ComPtr<IBone> bone;
            ComPtr<IUserObject> boneObject;
            // "World Space": the typed values are where the primary bone goes.
            if (this->values_.coordSpace == 1 && SUCCEEDED(this->editChar_->GetSelBone(bone.put())) && bone &&
                SUCCEEDED(bone.As(&boneObject))) {
                const CVec3 at = Translation(GetWorldMatrix(boneObject.Get()));
                // Turns a target into a movement: with the primary bone at x 3, a typed 10 gives
                // 7, and all the recorded objects move by that 7. Without a primary bone the typed
                // values stay a movement.
                this->totalDelta_.x -= at.x, this->totalDelta_.y -= at.y, this->totalDelta_.z -= at.z;
            }
        } else if constexpr (kind == ObjectEdit::Scale) {
            factors_ = CVec3(entered[0], entered[1], entered[2]);
        } else {
            // Drag reduces these to within half a turn, so a typed 360 changes nothing.
            angles_ = CVec3(entered[0], entered[1], entered[2]);
        }
        Drag(pane, view, ULONG(flags));
    }
    EndDrag();
    return S_OK;
}

template <class Dual, ObjectEdit kind>
STDMETHODIMP CObjectTool<Dual, kind>::Render2d(SHORT pane, SHORT) noexcept
{
    if (open_)
        DrawPivotMarker(this->viewer_.Get(), pane, pivot_);
    return S_OK;
}

template <class Dual, ObjectEdit kind>
float CObjectTool<Dual, kind>::GetPerspectiveDragScale(const tagMatrix* view) noexcept
{
    // A rotation uses a fixed scale. The test for empty records also keeps the division by n below
    // from dividing by zero.
    if (kind == ObjectEdit::Rotate || kind == ObjectEdit::RotateLocal || records_.empty() || !view)
        return 3.0f;
    CVec3 centre;
    for (const ObjectRecord& record : records_)
        centre.Add(Translation(record.second));
    const float n = float(records_.size());
    centre = CVec3(centre.x / n, centre.y / n, centre.z / n);
    CMat4 v;
    v.Assign(*view);
    const CVec3 axis = v.GetAxisZ().Normalized();
    const CVec3 fromCamera(centre.x - v.m[12], centre.y - v.m[13], centre.z - v.m[14]);
    // The scale falls with the depth along the view axis: 500 units give 2, 1000 give 1.
    return 1000.0f / fromCamera.Dot(axis);
}

// The member bodies live in this source file, so each tool has to be instantiated here, or other
// sources that use it won't link. A new kind needs its line too.
template class CObjectTool<IMoveObject, ObjectEdit::Move>;
template class CObjectTool<IRotateObject, ObjectEdit::Rotate>;
template class CObjectTool<IRotateObjectLocal, ObjectEdit::RotateLocal>;
template class CObjectTool<IScaleObject, ObjectEdit::Scale>;

} // namespace kinovane::xformtools
