// Move, Rotate and Scale: the selected vertices and the selected bones and
// attachments together. Each makes a vertex tool and an object tool of this
// plug-in by their identifier texts and drives them only through their
// interfaces: every mouse event goes to both, IToolControl hands both one
// centre and one granularity, and one edit transaction named after the
// combined tool holds their work.
#pragma once

#include "XformTools.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace kinovane::xformtools {

// Runs a vertex tool and an object tool as one by passing each mouse event, lock and value to both
// halves. A press finds the centre and granularity and opens the transaction before the halves see
// it; the release lets both finish, then commits if either reports a change and cancels otherwise.
// Apply takes the same path in one call with the entered values. A half that failed to start is
// absent from Halves(), so the loops pass it over. The transaction and the centre are shared
// state, valid from a press or Apply until its step ends.
template <class Dual, class MeshDual, const char* meshText, class ObjectDual, const char* objectText>
class CCombinedTool final : public CXformTool<Dual> {
public:
    using CXformTool<Dual>::CXformTool;
    // With neither flag set the tool rotates. Both are compile-time constants, and moves skip the
    // pivot calls because a translation has no centre.
    static constexpr bool kMoves = std::is_same_v<Dual, IQdMove>;
    static constexpr bool kScales = std::is_same_v<Dual, IQdScale>;

    // The locks and Uniform reach both halves as they are set.
    STDMETHODIMP put_LockX(VARIANT_BOOL v) noexcept { return PutLock(0, v); }
    STDMETHODIMP put_LockY(VARIANT_BOOL v) noexcept { return PutLock(1, v); }
    STDMETHODIMP put_LockZ(VARIANT_BOOL v) noexcept { return PutLock(2, v); }
    STDMETHODIMP put_Uniform(VARIANT_BOOL v) noexcept
    {
        // The tool's own value is stored first, so it holds even with no half running, and a half
        // that refuses the value does not fail the call.
        CXformTool<Dual>::put_Uniform(v);
        if (meshDual_)
            BestEffort(meshDual_->put_Uniform(v));
        if (objectDual_)
            BestEffort(objectDual_->put_Uniform(v));
        return S_OK;
    }
    // The object half alone keeps these.
    STDMETHODIMP get_AffectChildren(VARIANT_BOOL* v) noexcept
    {
        // Reads go where writes go. While the object half exists the base class's copy is not
        // updated and may be stale, so it serves only when that half was left out.
        return objectDual_ ? objectDual_->get_AffectChildren(v) : CXformTool<Dual>::get_AffectChildren(v);
    }
    STDMETHODIMP put_AffectChildren(VARIANT_BOOL v) noexcept
    {
        return objectDual_ ? objectDual_->put_AffectChildren(v) : CXformTool<Dual>::put_AffectChildren(v);
    }
    STDMETHODIMP get_CorrectAnimations(VARIANT_BOOL* v) noexcept
    {
        return objectDual_ ? objectDual_->get_CorrectAnimations(v) : CXformTool<Dual>::get_CorrectAnimations(v);
    }
    STDMETHODIMP put_CorrectAnimations(VARIANT_BOOL v) noexcept
    {
        return objectDual_ ? objectDual_->put_CorrectAnimations(v) : CXformTool<Dual>::put_CorrectAnimations(v);
    }

    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override
    {
        // Must come before the halves get the press: it gives them the granularity and opens the
        // transaction that their edits belong to.
        Prepare(pane, view);
        for (Half* half : Halves())
            BestEffort(half->plugin->SetStartPoint(button, pane, view, x, y));
        // Sent after the press, so the shared centre is the one in force for the drag even if a
        // half chose its own while handling the press.
        if (active_ && !kMoves)
            for (Half* half : Halves())
                BestEffort(half->control->PutPivot(centre_.x, centre_.y, centre_.z));
        return S_OK;
    }
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override
    {
        for (Half* half : Halves())
            BestEffort(half->plugin->SetCurPoint(button, pane, view, x, y));
        return S_OK;
    }
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override
    {
        // Both halves finish first, because EndStep asks them whether they changed anything and
        // then closes the transaction around their work.
        for (Half* half : Halves())
            BestEffort(half->plugin->SetLastPoint(button, pane, view));
        // A click, or a drag back to the press, leaves no empty step.
        if (active_)
            EndStep();
        active_ = false;
        return S_OK;
    }
    STDMETHODIMP Render(SHORT pane, SHORT view) noexcept override
    {
        for (Half* half : Halves())
            BestEffort(half->plugin->Render(pane, view));
        return S_OK;
    }
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override
    {
        for (Half* half : Halves())
            if (half->plugin2)
                BestEffort(half->plugin2->Render2d(pane, view));
        return S_OK;
    }
    bool AnswersRender2d() noexcept override { return true; }

    // A rotation or scale about a centre handed in keeps it in both halves.
    STDMETHODIMP FixPivot() noexcept override
    {
        if (!kMoves)
            for (Half* half : Halves())
                BestEffort(half->control->FixPivot());
        return CXformTool<Dual>::FixPivot();
    }
    STDMETHODIMP ReleasePivot() noexcept override
    {
        if (!kMoves)
            for (Half* half : Halves())
                BestEffort(half->control->ReleasePivot());
        return CXformTool<Dual>::ReleasePivot();
    }

    STDMETHODIMP Apply(LONG flags) noexcept override
    {
        if (!this->editChar_)
            return S_OK;
        const float* entered = ControlledValues();
        // A locked axis gets the value that does nothing: 1 for a scale, 0 for a move or turn. A
        // scale of 2, 3, 4 with Y locked goes out as 2, 1, 4.
        float v[3];
        for (int axis = 0; axis < 3; ++axis)
            v[axis] = this->values_.Locked(axis) ? (kScales ? 1.0f : 0.0f) : entered[axis];
        // Rotation and scale stop here without a selected mesh, whereas a move goes on. The centre
        // is taken once, before either half works; taken again after the vertices had changed, it
        // could differ for the second half.
        if (!kMoves) {
            ComPtr<IMesh> mesh;
            if (FAILED(this->editChar_->GetSelMesh(mesh.put())) || !mesh)
                return S_OK;
            centre_ = CentreOf(mesh.Get());
        }
        for (Half* half : Halves()) {
            BestEffort(half->control->PutValues(v[0], v[1], v[2]));
            if (!kMoves) {
                BestEffort(half->control->PutPivot(centre_.x, centre_.y, centre_.z));
                // Fixed so that each half keeps the centre just given when it applies; the release
                // at the end frees both for later use.
                BestEffort(half->control->FixPivot());
            }
        }
        step_.emplace(this->editChar_.Get(), nullptr, this->info_.name);
        for (Half* half : Halves()) {
            // A half that does not offer IToolApply is passed over, and the other still applies.
            ComPtr<IToolApply> apply;
            if (SUCCEEDED(half->plugin->QueryInterface(IID_PPV_ARGS(apply.put()))) && apply)
                BestEffort(apply->Apply(flags));
        }
        EndStep();
        if (!kMoves)
            for (Half* half : Halves())
                BestEffort(half->control->ReleasePivot());
        return S_OK;
    }

protected:
    ULONG GetMeshFlags() noexcept override { return kVertexToolFlags; }
    float* ControlledValues() noexcept override
    {
        return kMoves ? this->values_.move : kScales ? this->values_.scale : this->values_.angle;
    }
    void OnStartup() noexcept override
    {
        // A half that cannot be made or lacks an interface is left out; the other still works.
        StartHalf(meshText, mesh_, meshDual_);
        StartHalf(objectText, object_, objectDual_);
    }
    void OnShutdown() noexcept override
    {
        // The halves shut down while their pointers are still held. The dual pointers refer to the
        // same objects, so they have to be cleared as well for the halves to be destroyed.
        for (Half* half : Halves())
            BestEffort(half->plugin->Shutdown());
        mesh_ = {};
        object_ = {};
        meshDual_ = nullptr;
        objectDual_ = nullptr;
    }

private:
    // Three interfaces of one object. The fourth, whose type differs between the halves, is kept
    // beside it in meshDual_ or objectDual_.
    struct Half {
        ComPtr<IVisualPlugin> plugin;
        ComPtr<IVisualPlugin2> plugin2; // none for a half without a 2D overlay
        ComPtr<IToolControl> control;
    };

    // Builds the half in locals and stores it only once Startup has succeeded. A stored plugin
    // therefore comes with a control and a dual interface, which lets the loops over Halves() use
    // control without a null test.
    template <class HalfDual>
    void StartHalf(const char* text, Half& half, ComPtr<HalfDual>& dual) noexcept
    {
        Half made;
        ComPtr<HalfDual> madeDual;
        if (FAILED(CreateXformToolByName(text, made.plugin.put())) || !made.plugin ||
            FAILED(made.plugin->QueryInterface(IID_PPV_ARGS(made.control.put()))) || !made.control ||
            FAILED(made.plugin->QueryInterface(IID_PPV_ARGS(madeDual.put()))) || !madeDual)
            return;
        // Optional, unlike the interfaces above: without it the half still runs, and Render2d
        // skips it.
        BestEffort(made.plugin->QueryInterface(IID_PPV_ARGS(made.plugin2.put())));
        if (FAILED(made.plugin->Startup(this->editChar_.Get(), this->viewer_.Get())))
            return;
        // Inside this tool neither half asks for a selection of its own kind.
        BestEffort(made.control->PutControlFlags(kToolEmbedded, kToolEmbedded));
        half = std::move(made);
        dual = std::move(madeDual);
    }
    // Lists the halves that started, vertex half first, which is also the order in which they
    // receive every event.
    std::vector<Half*> Halves() noexcept
    {
        std::vector<Half*> halves;
        if (mesh_.plugin)
            halves.push_back(&mesh_);
        if (object_.plugin)
            halves.push_back(&object_);
        return halves;
    }
    bool HalvesChanged() noexcept
    {
        for (Half* half : Halves()) {
            ULONG changed = 0;
            // A half that cannot answer counts as unchanged.
            if (SUCCEEDED(half->control->GetControlFlags(kToolChanged, &changed)) && changed)
                return true;
        }
        return false;
    }
    HRESULT PutLock(int axis, VARIANT_BOOL v) noexcept
    {
        // Any nonzero value is stored as VARIANT_TRUE, so a caller's 1 becomes -1 before the
        // halves receive it.
        this->values_.lock[axis] = v ? VARIANT_TRUE : VARIANT_FALSE;
        PutLockOf(meshDual_.Get(), axis, this->values_.lock[axis]);
        PutLockOf(objectDual_.Get(), axis, this->values_.lock[axis]);
        return S_OK;
    }
    template <class HalfDual>
    static void PutLockOf(HalfDual* dual, int axis, VARIANT_BOOL v) noexcept
    {
        if (!dual)
            return;
        BestEffort(axis == 0 ? dual->put_LockX(v) : axis == 1 ? dual->put_LockY(v) : dual->put_LockZ(v));
    }
    tagVertex3d CentreOf(IMesh* mesh) noexcept
    {
        if (kMoves) {
            tagVertex3d c{0, 0, 0};
            BestEffort(mesh->GetCenterOfMass(0, &c));
            return c;
        }
        // Origin 3 centres on the selected bone, at the translation its transform holds in
        // elements 12 to 14. With no bone, no view or a failed call the centre falls back to the
        // world origin.
        if (this->values_.origin == 3) {
            ComPtr<IBone> bone;
            BYTE id = 0;
            CMat4 transform;
            if (FAILED(this->editChar_->GetSelBone(bone.put())) || !bone || FAILED(bone->get_ID(&id)) ||
                !this->viewer_ || FAILED(this->viewer_->GetBoneTransform(id, &transform)))
                return {0, 0, 0};
            return {transform.m[12], transform.m[13], transform.m[14]};
        }
        const float* user = this->values_.user;
        return GetSelectionCenter(mesh, this->values_.origin, {user[0], user[1], user[2]}, false);
    }
    // A press with a selected mesh: one centre and one granularity for both
    // halves, and the undo group that holds their work.
    void Prepare(SHORT pane, SHORT view) noexcept
    {
        // Cleared before the early returns, so a press without a character or selected mesh opens
        // no step and its release ends none.
        active_ = false;
        if (!this->editChar_)
            return;
        BestEffort(this->editChar_->SetSelAnimation(nullptr, 0));
        ComPtr<IMesh> mesh;
        if (FAILED(this->editChar_->GetSelMesh(mesh.put())) || !mesh)
            return;
        active_ = true;
        centre_ = CentreOf(mesh.Get());
        float g = this->values_.granularity;
        // A granularity of 0 means that it is derived from the view's scale; any other value is
        // used as entered.
        if (g == 0 && this->viewer_) {
            float s = 0;
            BestEffort(this->viewer_->GetViewportScale(pane, view, &s));
            if (view == kViewPerspective && !std::is_same_v<Dual, IQdRotate>) {
                tagVertex3d c{0, 0, 0};
                BestEffort(mesh->GetCenterOfMass(0, &c));
                CMat4 m;
                BestEffort(this->viewer_->GetViewMatrix(pane, view, &m));
                const CVec3 axis = m.GetAxisZ().Normalized();
                // In perspective the scale depends on depth, measured along the view axis from the
                // matrix's translation to the centre of mass. A scale of 2 at depth 500 becomes 4
                // and gives 0.25; at depth 2000 it becomes 1 and gives 1. Rotation needs no such
                // correction.
                s *= 1000.0f / CVec3(c.x - m.m[12], c.y - m.m[13], c.z - m.m[14]).Dot(axis);
            }
            // A zero, infinite or NaN scale gives 0. A depth of zero ends up here too, since
            // dividing by it leaves no finite scale.
            g = s != 0 && std::isfinite(s) ? 1.0f / s : 0.0f;
        }
        for (Half* half : Halves())
            BestEffort(half->control->PutScalar(g));
        step_.emplace(this->editChar_.Get(), nullptr, this->info_.name);
    }
    // Ends the step that holds both halves' work, kept when either changed.
    void EndStep() noexcept
    {
        // One answer decides for both halves, so their edits are kept or dropped together. The
        // reset below makes a second call harmless.
        if (step_)
            BestEffort(HalvesChanged() ? step_->Commit() : step_->Cancel());
        step_.reset();
    }

    Half mesh_;
    Half object_;
    ComPtr<MeshDual> meshDual_;
    ComPtr<ObjectDual> objectDual_;
    tagVertex3d centre_{0, 0, 0};
    // True from a press that found a selected mesh until its release; Apply leaves it alone.
    bool active_ = false;
    std::optional<CEditTransaction> step_;
};

} // namespace kinovane::xformtools
