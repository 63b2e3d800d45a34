// Move, Rotate and Scale: the selected vertices and the selected bones and
// attachments together. Each owns a vertex tool and an object tool of this
// plug-in, hands every mouse event to both with one centre and one
// granularity, and wraps their work in one undo group named after itself.
#pragma once

#include "XformTools.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace kinovane::xformtools {

template <class Dual, class MeshTool, const ToolInfo& meshInfo, class ObjectTool, const ToolInfo& objectInfo>
class CCombinedTool final : public CXformTool<Dual> {
public:
    using CXformTool<Dual>::CXformTool;
    static constexpr bool kMoves = std::is_same_v<Dual, IQdMove>;
    static constexpr bool kScales = std::is_same_v<Dual, IQdScale>;

    // The locks and Uniform reach both halves as they are set.
    STDMETHODIMP put_LockX(VARIANT_BOOL v) noexcept { return PutLock(0, v); }
    STDMETHODIMP put_LockY(VARIANT_BOOL v) noexcept { return PutLock(1, v); }
    STDMETHODIMP put_LockZ(VARIANT_BOOL v) noexcept { return PutLock(2, v); }
    STDMETHODIMP put_Uniform(VARIANT_BOOL v) noexcept
    {
        CXformTool<Dual>::put_Uniform(v);
        if (mesh_)
            BestEffort(mesh_->put_Uniform(v));
        if (object_)
            BestEffort(object_->put_Uniform(v));
        return S_OK;
    }
    // The object half alone keeps these.
    STDMETHODIMP get_AffectChildren(VARIANT_BOOL* v) noexcept
    {
        return object_ ? object_->get_AffectChildren(v) : CXformTool<Dual>::get_AffectChildren(v);
    }
    STDMETHODIMP put_AffectChildren(VARIANT_BOOL v) noexcept
    {
        return object_ ? object_->put_AffectChildren(v) : CXformTool<Dual>::put_AffectChildren(v);
    }
    STDMETHODIMP get_CorrectAnimations(VARIANT_BOOL* v) noexcept
    {
        return object_ ? object_->get_CorrectAnimations(v) : CXformTool<Dual>::get_CorrectAnimations(v);
    }
    STDMETHODIMP put_CorrectAnimations(VARIANT_BOOL v) noexcept
    {
        return object_ ? object_->put_CorrectAnimations(v) : CXformTool<Dual>::put_CorrectAnimations(v);
    }

    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override
    {
        Prepare(pane, view);
        if (mesh_)
            mesh_->SetStartPoint(button, pane, view, x, y);
        if (object_)
            object_->SetStartPoint(button, pane, view, x, y);
        if (active_)
            PlacePivots();
        return S_OK;
    }
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override
    {
        if (mesh_)
            mesh_->SetCurPoint(button, pane, view, x, y);
        if (object_)
            object_->SetCurPoint(button, pane, view, x, y);
        return S_OK;
    }
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override
    {
        if (mesh_)
            mesh_->SetLastPoint(button, pane, view);
        if (object_)
            object_->SetLastPoint(button, pane, view);
        // A click, or a drag back to the press, leaves no empty step.
        if (active_ && this->editChar_)
            this->editChar_->EndUndoGroup(HalvesChanged() ? 1 : 0);
        active_ = false;
        return S_OK;
    }
    STDMETHODIMP Render(SHORT pane, SHORT view) noexcept override
    {
        if (mesh_)
            mesh_->Render(pane, view);
        if (object_)
            object_->Render(pane, view);
        return S_OK;
    }
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override
    {
        if (mesh_)
            mesh_->Render2d(pane, view);
        if (object_)
            object_->Render2d(pane, view);
        return S_OK;
    }
    bool AnswersRender2d() noexcept override { return true; }

    STDMETHODIMP Apply(LONG flags) noexcept override
    {
        if (!this->editChar_)
            return S_OK;
        const float* entered = kMoves ? this->values_.move : kScales ? this->values_.scale : this->values_.angle;
        float v[3];
        for (int axis = 0; axis < 3; ++axis)
            v[axis] = this->values_.Locked(axis) ? (kScales ? 1.0f : 0.0f) : entered[axis];
        if (!kMoves) {
            ComPtr<IMesh> mesh;
            if (FAILED(this->editChar_->GetSelMesh(mesh.put())) || !mesh)
                return S_OK;
            centre_ = CentreOf(mesh.Get());
        }
        for (ToolValues* half : Halves()) {
            float* target = kMoves ? half->move : kScales ? half->scale : half->angle;
            std::copy(v, v + 3, target);
        }
        if (!kMoves) {
            if (mesh_)
                mesh_->FixPivot(&centre_);
            if (object_)
                object_->SetPivot(&centre_);
        }
        this->editChar_->BeginUndoGroup(this->info_.name);
        if (mesh_)
            mesh_->Apply(flags);
        if (object_)
            object_->Apply(flags);
        this->editChar_->EndUndoGroup(HalvesChanged() ? 1 : 0);
        if (mesh_)
            mesh_->FixPivot(nullptr);
        if (object_)
            object_->SetPivot(nullptr);
        return S_OK;
    }

protected:
    ULONG GetMeshFlags() noexcept override { return kVertexToolFlags; }
    void OnStartup() noexcept override
    {
        mesh_.Attach(new (std::nothrow) MeshTool(meshInfo));
        object_.Attach(new (std::nothrow) ObjectTool(objectInfo));
        // Inside this tool neither half asks for a selection of its own kind.
        if (mesh_ && SUCCEEDED(mesh_->Startup(this->editChar_.Get(), this->viewer_.Get())))
            mesh_->SetEmbedded();
        else
            mesh_ = nullptr;
        if (object_ && SUCCEEDED(object_->Startup(this->editChar_.Get(), this->viewer_.Get())))
            object_->SetQuiet(true);
        else
            object_ = nullptr;
    }
    void OnShutdown() noexcept override
    {
        if (mesh_)
            mesh_->Shutdown();
        if (object_)
            object_->Shutdown();
        mesh_ = nullptr;
        object_ = nullptr;
    }

private:
    std::vector<ToolValues*> Halves() noexcept
    {
        std::vector<ToolValues*> halves;
        if (mesh_)
            halves.push_back(&mesh_->Values());
        if (object_)
            halves.push_back(&object_->Values());
        return halves;
    }
    bool HalvesChanged() const noexcept { return (mesh_ && mesh_->ChangedAtEnd()) || (object_ && object_->Changed()); }
    HRESULT PutLock(int axis, VARIANT_BOOL v) noexcept
    {
        this->values_.lock[axis] = v ? VARIANT_TRUE : VARIANT_FALSE;
        for (ToolValues* half : Halves())
            half->lock[axis] = this->values_.lock[axis];
        return S_OK;
    }
    tagVertex3d CentreOf(IMesh* mesh) noexcept
    {
        if (kMoves) {
            tagVertex3d c{0, 0, 0};
            BestEffort(mesh->GetCenterOfMass(0, &c));
            return c;
        }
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
        if (g == 0 && this->viewer_) {
            float s = 0;
            BestEffort(this->viewer_->GetViewportScale(pane, view, &s));
            if (view == kViewPerspective && !std::is_same_v<Dual, IQdRotate>) {
                tagVertex3d c{0, 0, 0};
                BestEffort(mesh->GetCenterOfMass(0, &c));
                CMat4 m;
                BestEffort(this->viewer_->GetViewMatrix(pane, view, &m));
                const CVec3 axis = m.GetAxisZ().Normalized();
                s *= 1000.0f / CVec3(c.x - m.m[12], c.y - m.m[13], c.z - m.m[14]).Dot(axis);
            }
            g = s != 0 && std::isfinite(s) ? 1.0f / s : 0.0f;
        }
        for (ToolValues* half : Halves())
            half->granularity = g;
        this->editChar_->BeginUndoGroup(this->info_.name);
    }
    void PlacePivots() noexcept
    {
        if (kMoves)
            return;
        if (mesh_)
            mesh_->PlacePivot(centre_);
        if (object_)
            object_->PlacePivot(centre_);
    }

    ComPtr<MeshTool> mesh_;
    ComPtr<ObjectTool> object_;
    tagVertex3d centre_{0, 0, 0};
    bool active_ = false;
};

} // namespace kinovane::xformtools
