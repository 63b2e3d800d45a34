// The six mesh-key tools: Move, Rotate and Scale Mesh Key and their "All"
// forms edit the key of the selected animation at its current frame.
#include "XformTools.h"

#include "MeshAnimation.h"
#include "ToolPrompter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kinovane::xformtools {

namespace {

// Edits the vertices of one animation frame by dragging or from typed values. BeginDrag calls
// BeginEdit, which reads the mesh pose at the current frame into start_, opens the undo
// transaction and creates the key if the frame has none. Drag then computes work_ from start_ each
// time, never from the step before, so rounding does not build up, and WriteWork puts the result
// into the key. EndDrag unlocks the mesh, closes the transaction and drops the references. Apply
// sends typed values through the same three calls, so a change to one of them affects both ways of
// editing.
float LengthOf(const tagVertex3d& v) noexcept
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// With no host, or when the call leaves the variable untouched, the result is null.
HWND OwnerOf(IEditCharacter2* host) noexcept
{
    HWND window = nullptr;
    if (host)
        BestEffort(host->GetWindow(&window));
    return window;
}

} // namespace

// Asks only when the shown animation type differs from the wanted one. Any answer but Yes leaves
// the preference as it is, and so does a missing preference object.
void OfferAnimationType(IEditCharacter2* host, LONG wanted, const wchar_t* caption) noexcept
{
    static constexpr wchar_t kVertexQuestion[] = L"You are currently viewing skeletal animation. This tool will have "
                                                 L"no visible effect.\r\nWould you like to switch to vertex animation?";
    static constexpr wchar_t kSkeletalQuestion[] = L"You are currently viewing vertex animation. This tool will have "
                                                   L"no visible effect.\r\nWould you like to switch to skeletal "
                                                   L"animation?";
    if (tools::ShownAnimationType(host) == wanted)
        return;
    // The caption is the tool's name, as short as a message box caption was.
    const std::wstring shortCaption = std::wstring(caption ? caption : L"").substr(0, 63);
    // A wanted value of 1 means vertex animation; every other value gets the skeletal question.
    if (AskToolQuestion(OwnerOf(host), wanted == 1 ? kVertexQuestion : kSkeletalQuestion, shortCaption.c_str(),
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (const ComPtr<IUserObject> view = tools::PreferenceObject(host, L"./schema/preferences/view")) {
        VARIANT value;
        VariantInit(&value);
        // An integer variant owns no memory, so it needs no VariantClear afterwards.
        V_VT(&value) = VT_I4;
        V_I4(&value) = wanted;
        BestEffort(view->SetValueByName(L"AnimationType", &value));
    }
}

template <class Dual, KeyEdit kind>
STDMETHODIMP CMeshKeyTool<Dual, kind>::SetActive(LONG active) noexcept
{
    // The question comes only on activation, and its answer does not hold the tool back: the base
    // class is activated either way.
    if (active)
        OfferAnimationType(this->editChar_.Get(), 1, this->info_.name);
    return CXformTool<Dual>::SetActive(active);
}

// Decides whether a vertex takes part in the edit. The "All" forms count each one; the others need
// bit 0 of the mesh vertex's flags, so without a mesh lock they count none.
template <class Dual, KeyEdit kind>
bool CMeshKeyTool<Dual, kind>::Counted(size_t vertex) const noexcept
{
    // A key with more vertices than the mesh: those past the mesh are not selected.
    return this->info_.allVertices ||
           (LONG(vertex) < this->numVertices_ && this->vertices_ && (this->vertices_[vertex].flags & 1));
}

// Gathers what an edit needs and returns false if there is none to make. A missing animation is
// reported to the user, while a missing mesh or key list fails quietly. On each failure keys_ and
// animation_ end up null and prepared_ stays false, which Drag and EndDrag test.
template <class Dual, KeyEdit kind>
bool CMeshKeyTool<Dual, kind>::BeginEdit() noexcept
{
    prepared_ = created_ = written_ = false;
    animation_ = nullptr;
    keys_ = nullptr;
    this->mesh_ = nullptr;
    IEditCharacter2* host = this->editChar_.Get();
    if (!host)
        return false;
    if (FAILED(host->GetSelAnimation(animation_.put())) || !animation_) {
        animation_ = nullptr;
        AskToolQuestion(OwnerOf(host), L"You must select an animation first.", L"Animation Tool",
                        MB_OK | MB_ICONINFORMATION);
        return false;
    }
    ComPtr<IMesh> mesh;
    ComPtr<IMeshAnimation> animated;
    if (FAILED(host->GetSelMesh(mesh.put())) || !mesh ||
        FAILED(mesh->QueryInterface(__uuidof(IMeshAnimation), reinterpret_cast<void**>(animated.put()))) || !animated ||
        FAILED(animated->GetMeshKeyList(animation_.Get(), keys_.put())) || !keys_) {
        keys_ = nullptr;
        animation_ = nullptr;
        return false;
    }
    try {
        LONG count = 0;
        BestEffort(keys_->GetNumVertices(&count));
        // A negative count becomes an empty array. Both arrays are allocated before the mesh is
        // locked or the transaction opened, so running out of memory here leaves nothing to undo.
        start_.assign(size_t(std::max(count, 0L)), tagVertex3d{0, 0, 0});
        work_ = start_;
    } catch (const std::bad_alloc&) {
        keys_ = nullptr;
        animation_ = nullptr;
        return false;
    }
    prepared_ = true;
    BestEffort(animation_->get_CurrentFrame(&frame_));
    this->mesh_ = mesh;
    // The lock gives Counted the selection flags and is held until EndDrag. Failure does not end
    // the edit, because the "All" forms work on the key alone.
    if (FAILED(mesh->LockMesh(&this->vertices_, &this->numVertices_, &this->faces_, &this->numFaces_))) {
        this->vertices_ = nullptr;
        this->faces_ = nullptr;
        this->numVertices_ = this->numFaces_ = 0;
    }
    const LONG n = LONG(start_.size());
    // The pose is read before the key is created, so on a frame between two keys start_ holds the
    // interpolated positions.
    if (n)
        BestEffort(keys_->GetInterpolatedVertsByFrame(frame_, start_.data(), nullptr, n));
    // The key is locked before the press may create it: undoing a created
    // key removes it, redoing makes it again (without flags).
    this->meshEdit_.emplace(host, keys_.Get(), this->info_.name);
    BestEffort(this->meshEdit_->Lock(keys_.Get(), kEditKey, frame_, 0));
    // A new key is filled with start_, so creating it does not change the pose at this frame.
    // created_ makes EndDrag commit even if no vertex is moved afterwards.
    if (keys_->FrameExists(frame_) != S_OK) {
        ComPtr<IMeshKey> key;
        created_ = SUCCEEDED(keys_->CreateFrame(frame_, start_.data(), n, key.put()));
    }
    // Drag writes only the counted vertices into work_, yet WriteWork sends the whole array. The
    // others must therefore already hold their starting positions.
    work_ = start_;
    // This has to follow the reading of start_ and the mesh lock, since the average in OriginPoint
    // uses both.
    pivot_ = OriginPoint();
    return true;
}

// Picks the fixed point for turning and scaling from values_.origin: 0 is the world origin, 2 the
// point of the press, 3 the selected bone, and anything else the average of the counted vertices.
// Move takes the average whatever the setting.
template <class Dual, KeyEdit kind>
tagVertex3d CMeshKeyTool<Dual, kind>::OriginPoint() noexcept
{
    SHORT origin = this->values_.origin;
    if constexpr (kind == KeyEdit::Move)
        origin = 1;
    if (origin == 0)
        return {0, 0, 0};
    if (origin == 2)
        return this->startWorld_;
    if (origin == 3) {
        // Each step to the bone can fail, and then the world origin is used.
        ComPtr<IBone> bone;
        BYTE id = 0;
        CMat4 transform;
        if (!this->editChar_ || FAILED(this->editChar_->GetSelBone(bone.put())) || !bone || FAILED(bone->get_ID(&id)) ||
            !this->viewer_ || FAILED(this->viewer_->GetBoneTransform(id, &transform)))
            return {0, 0, 0};
        // Elements 12 to 14 hold the translation, which is the bone's position.
        return {transform.m[12], transform.m[13], transform.m[14]};
    }
    CVec3 sum;
    LONG counted = 0;
    for (size_t i = 0; i < start_.size(); ++i)
        if (Counted(i)) {
            sum.Add(start_[i]);
            ++counted;
        }
    // Two counted vertices at x = 0 and x = 4 give 2. With none counted the test avoids a division
    // by zero.
    return counted ? tagVertex3d{sum.x / counted, sum.y / counted, sum.z / counted} : tagVertex3d{0, 0, 0};
}

// Turns the press point into a world point. Without a viewer the result is the world origin.
template <class Dual, KeyEdit kind>
tagVertex3d CMeshKeyTool<Dual, kind>::PerspectiveStartPoint() noexcept
{
    ICharacterView* view = this->viewer_.Get();
    if (!view)
        return {0, 0, 0};
    CMat4 camera;
    CMat4 projection;
    CMat4 viewport;
    RECT pane{};
    BestEffort(view->GetViewMatrix(this->pane_, kViewPerspective, &camera));
    BestEffort(view->GetProjectionMatrix(this->pane_, kViewPerspective, &projection));
    BestEffort(view->GetViewportMatrix(this->pane_, &viewport));
    BestEffort(view->GetPaneRect(this->pane_, &pane));
    CMat4 offset;
    // The viewport matrix and the press point are both shifted by the pane's corner and must stay
    // in step: with the pane's left edge at 400, a press at x = 20 is looked up at 420.
    offset.Translation(float(pane.left), float(pane.top), 0);
    viewport.Multiply(offset);
    return ScreenToPlanePoint(camera, projection, viewport, this->startPt_.x + float(pane.left),
                              this->startPt_.y + float(pane.top), {0, 0, 0});
}

template <class Dual, KeyEdit kind>
void CMeshKeyTool<Dual, kind>::BeginDrag() noexcept
{
    // A press in the perspective pane starts on the plane through the
    // origin that faces the camera (typed values bring their own point).
    if (!applying_ && this->view_ == kViewPerspective)
        this->startWorld_ = this->curWorld_ = PerspectiveStartPoint();
    // Playback is stopped before BeginEdit reads the current frame, so that the frame does not run
    // on between the two.
    if (this->editChar_)
        BestEffort(this->editChar_->StopAnimation());
    // Zero angles and factors of one are the neutral values: a Drag that finds them unchanged sees
    // no turn or scale and leaves the key alone.
    angles_ = CVec3();
    factors_ = CVec3(1, 1, 1);
    this->dragScale_ = this->values_.granularity;
    if (!BeginEdit())
        return;
    // The centre of the selection, for the perspective drag scale.
    const SHORT origin = this->values_.origin;
    // OriginPoint reads the setting from values_, so it is switched to the average for one call
    // and then put back. pivot_ is not affected, as BeginEdit has already set it from the user's
    // choice.
    this->values_.origin = 1;
    centre_ = OriginPoint();
    this->values_.origin = origin;
}

// Except for Rotate, the scale falls as the selection's centre lies deeper along the view's z
// axis: a depth of 50 gives 20, a depth of 100 gives 10. It relies on centre_ from BeginDrag.
template <class Dual, KeyEdit kind>
float CMeshKeyTool<Dual, kind>::GetPerspectiveDragScale(const tagMatrix* view) noexcept
{
    if constexpr (kind == KeyEdit::Rotate)
        return CXformTool<Dual>::GetPerspectiveDragScale(view);
    CMat4 v;
    v.Assign(*view);
    const CVec3 axis = v.GetAxisZ().Normalized();
    const CVec3 fromCamera(centre_.x - v.m[12], centre_.y - v.m[13], centre_.z - v.m[14]);
    return 1000.0f / fromCamera.Dot(axis);
}

// Angles and factors are measured from the press point, so they are totals and not increments.
// They are set before the base class gets the point, so that it finds them up to date.
template <class Dual, KeyEdit kind>
STDMETHODIMP CMeshKeyTool<Dual, kind>::SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    const auto& v = this->values_;
    if constexpr (kind == KeyEdit::Rotate) {
        const bool locks[3] = {v.Locked(0), v.Locked(1), v.Locked(2)};
        const DragAngles drag = MapDragAngles(*this, this->viewer_.Get(), pane, view, x - this->startPt_.x, locks);
        angles_ = drag.angles;
        aboutView_ = drag.aboutView;
    } else if constexpr (kind == KeyEdit::Scale) {
        if (v.uniform) {
            const float f = UniformFactor(x - this->startPt_.x);
            factors_ = CVec3(f, f, f);
        } else {
            factors_ = AxisFactors(this->ScreenDeltaToWorld(pane, view, this->startPt_, {x, y}));
        }
    }
    return CXformTool<Dual>::SetCurPoint(button, pane, view, x, y);
}

// written_ records whether the key now holds a changed pose. A step that moves sets it; coming
// back to the press writes start_ once and clears it; further steps without change write nothing.
template <class Dual, KeyEdit kind>
void CMeshKeyTool<Dual, kind>::WriteWork(bool changed) noexcept
{
    if (!changed)
        work_ = start_; // back at the press: the key as the edit found it
    if ((changed || written_) && !work_.empty())
        BestEffort(keys_->SetVertices(frame_, work_.data(), nullptr, LONG(work_.size())));
    written_ = changed;
}

template <class Dual, KeyEdit kind>
HRESULT CMeshKeyTool<Dual, kind>::Drag(SHORT pane, SHORT view, ULONG) noexcept
{
    if (prepared_ && keys_) {
        const auto& v = this->values_;
        const size_t n = start_.size();
        if constexpr (kind == KeyEdit::Move) {
            // Locked axes are cleared before the length is tested, so a drag along locked axes
            // alone counts as no move.
            tagVertex3d d = this->totalDelta_;
            for (int axis = 0; axis < 3; ++axis)
                if (v.Locked(axis))
                    (&d.x)[axis] = 0;
            const bool moves = LengthOf(d) > 0;
            if (moves) {
                // The shared offset is snapped, not each vertex, so the selection keeps its shape.
                if (this->snap_ && this->viewer_)
                    BestEffort(this->viewer_->SnapVertexToGrid(pane, &d.x, &d.y, &d.z));
                // The count and the last index together identify a lone moved vertex for the snap
                // below.
                size_t moved = 0;
                size_t last = 0;
                for (size_t i = 0; i < n; ++i)
                    if (Counted(i)) {
                        work_[i] = {start_[i].x + d.x, start_[i].y + d.y, start_[i].z + d.z};
                        ++moved;
                        last = i;
                    }
                // One vertex of the selection lands on the grid in its unlocked axes.
                if (!this->info_.allVertices && this->snap_ && this->viewer_ && moved == 1) {
                    tagVertex3d snapped = work_[last];
                    if (SUCCEEDED(this->viewer_->SnapVertexToGrid(this->pane_, &snapped.x, &snapped.y, &snapped.z)))
                        for (int axis = 0; axis < 3; ++axis)
                            if (!v.Locked(axis))
                                (&work_[last].x)[axis] = (&snapped.x)[axis];
                }
            }
            WriteWork(moves);
        } else if constexpr (kind == KeyEdit::Rotate) {
            // The locks are applied here outside the perspective view only; MapDragAngles was
            // given them in SetCurPoint.
            CVec3 a = angles_;
            if (view != kViewPerspective)
                for (int axis = 0; axis < 3; ++axis)
                    if (v.Locked(axis))
                        (&a.x)[axis] = 0;
            const bool turns = LengthOf(a) > 0;
            if (turns) {
                CMat4 frame;
                if (aboutView_ && this->viewer_) {
                    CMat4 camera;
                    BestEffort(this->viewer_->GetViewMatrix(pane, view, &camera));
                    frame = OrthonormalView(camera);
                }
                const CMat4 m = RotationAbout(pivot_, a, frame);
                for (size_t i = 0; i < n; ++i)
                    if (Counted(i))
                        TransformVec3(m, start_[i], work_[i]);
            }
            WriteWork(turns);
        } else {
            CVec3 f = factors_;
            // A factor of one is neutral, so it is what a locked axis gets.
            for (int axis = 0; axis < 3; ++axis)
                if (v.Locked(axis))
                    (&f.x)[axis] = 1;
            const bool scales = f.x != 1 || f.y != 1 || f.z != 1;
            // Distances from the pivot are scaled: with the pivot at 2, a start of 5 and a factor
            // of 2, the result is 2 + 3 * 2 = 8.
            if (scales)
                for (size_t i = 0; i < n; ++i)
                    if (Counted(i))
                        work_[i] = {pivot_.x + (start_[i].x - pivot_.x) * f.x,
                                    pivot_.y + (start_[i].y - pivot_.y) * f.y,
                                    pivot_.z + (start_[i].z - pivot_.z) * f.z};
            WriteWork(scales);
        }
    }
    if (this->viewer_)
        BestEffort(this->viewer_->Redraw(0));
    return S_OK;
}

// Also has to work after a BeginEdit that failed, so each part tests what it is about to release.
template <class Dual, KeyEdit kind>
void CMeshKeyTool<Dual, kind>::EndDrag() noexcept
{
    if (this->mesh_ && (this->vertices_ || this->faces_))
        this->mesh_->UnlockMesh();
    this->vertices_ = nullptr;
    this->faces_ = nullptr;
    this->numVertices_ = this->numFaces_ = 0;
    // Cancel is chosen when no key was created and the last step ended back at the press, so such
    // a drag leaves no undo step.
    if (prepared_) {
        // A key made at the press stays, and its removal is the undo step.
        // The transaction tells the list after the mesh is unlocked: the
        // event is refused while it is locked.
        if (this->meshEdit_)
            BestEffort(created_ || written_ ? this->meshEdit_->Commit() : this->meshEdit_->Cancel());
        // The transaction is destroyed while keys_ and mesh_ are still held.
        this->meshEdit_.reset();
    }
    start_.clear();
    work_.clear();
    keys_ = nullptr;
    this->mesh_ = nullptr;
    animation_ = nullptr;
    prepared_ = created_ = written_ = false;
}

template <class Dual, KeyEdit kind>
STDMETHODIMP CMeshKeyTool<Dual, kind>::Apply(LONG flags) noexcept
{
    const auto& v = this->values_;
    if constexpr (kind == KeyEdit::Move)
        this->snap_ = VARIANT_FALSE; // typed values are exact
    else
        this->startWorld_ = {v.user[0], v.user[1], v.user[2]};
    // Keeps BeginDrag from replacing startWorld_ with a point worked out from the mouse when the
    // perspective view is current.
    applying_ = true;
    BeginDrag();
    applying_ = false;
    if (prepared_) {
        SHORT pane = 0;
        SHORT view = 0;
        this->GetFocusPaneAndView(&pane, &view);
        if constexpr (kind == KeyEdit::Move) {
            this->totalDelta_ = {v.move[0], v.move[1], v.move[2]};
        } else {
            // As seen from the front, so that the locks apply.
            view = kViewFront;
            // These are set after BeginDrag, which would otherwise reset them to neutral.
            angles_ = CVec3(v.angle[0], v.angle[1], v.angle[2]);
            factors_ = CVec3(v.scale[0], v.scale[1], v.scale[2]);
        }
        Drag(pane, view, ULONG(flags));
    }
    // Called even when nothing was prepared, so that the state is cleared on each path.
    EndDrag();
    return S_OK;
}

// The template bodies are in this source file, so each interface and kind used elsewhere must be
// instantiated here; a new pair without its line would fail to link.
template class CMeshKeyTool<IMove, KeyEdit::Move>;
template class CMeshKeyTool<IMoveAll, KeyEdit::Move>;
template class CMeshKeyTool<IRotate, KeyEdit::Rotate>;
template class CMeshKeyTool<IRotateAll, KeyEdit::Rotate>;
template class CMeshKeyTool<IScale, KeyEdit::Scale>;
template class CMeshKeyTool<IScaleAll, KeyEdit::Scale>;

} // namespace kinovane::xformtools
