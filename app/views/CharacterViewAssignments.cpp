// The vertex-assignment display: for each vertex of the view's current mesh
// and each bone it is weighted to, a line from the bone's origin to the
// posed vertex and a point at the vertex, coloured along the weight ramp
// (minimum, middle, maximum weight colour). The selected bone is shown
// opaque and, when all bones are to be shown, the others blended behind it.
#include "CharacterView.h"

#include "PointTransform.h"
#include "mesh/MeshRecords.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kinovane {

namespace {

constexpr int kRampSize = 257;

// Device colours of the weights 0, 1/256, ... 1.
std::array<ULONG, kRampSize> WeightRamp(const ViewSettings& settings) noexcept
{
    std::array<ULONG, kRampSize> ramp{};
    for (int i = 0; i < kRampSize; ++i) {
        const ULONG mixed =
            i < 128 ? LerpColorBytes(settings.weightColorMin, settings.weightColorMid, float(i) / 128)
                    : LerpColorBytes(settings.weightColorMid, settings.weightColorMax, float(i - 128) / 128);
        ramp[std::size_t(i)] = DeviceColor(mixed) | 0xFF000000u;
    }
    return ramp;
}

int RampEntry(float weight) noexcept
{
    return int(std::floor(std::clamp(weight, 0.0f, 1.0f) * 256));
}

} // namespace

ComPtr<IBone> CCharacterView::SelectedBone() noexcept
{
    // Outside a frame the host is asked for its selected bone.
    ComPtr<IBone> selected = frameBone_;
    if (!selected && host_ && !drawing_)
        host_->GetSelBone(selected.put());
    return selected;
}

HRESULT CCharacterView::DrawAssignments(CViewportPane& pane, BYTE selected, const CMat4& world, ULONG displayFlags)
{
    ComPtr<IMesh> mesh = frameMesh_;
    if (!mesh && host_ && !drawing_)
        host_->GetDefaultMesh(mesh.put());
    if (!mesh)
        return E_FAIL;
    CMeshLock lock(mesh.Get());
    if (lock.vertexCount <= 0)
        return S_OK;
    const std::size_t count = std::size_t(lock.vertexCount);
    const BoneSet* bones = CachedBonesWith(world);
    const std::array<ULONG, kRampSize> ramp = WeightRamp(settings_);
    worldPoints_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const tagVornVertex& v = lock.vertices[k];
        const float blends[3] = {v.blend0, v.blend1, v.blend2};
        worldPoints_[k] = SkinPoint({v.x, v.y, v.z}, v.matrixIndex, blends, bones->skinning);
    }
    const auto origin = [&](BYTE id) {
        const tagMatrix& posed = bones->posed[id];
        tagVertex3d at{};
        TransformVec3(world, tagVertex3d{posed.m[12], posed.m[13], posed.m[14]}, at);
        return at;
    };
    const bool onlySelectedVertices = settings_.showAssignmentsVertex == 2;
    const CMat4 screen = pane.Camera().FullTransform(pane.direction, pane.Placement());
    batch_.SetDevice(static_cast<IScreenDevice*>(this));

    // One pass over the vertices for the bones `shows` accepts.
    const auto pass = [&](auto shows) {
        assignmentPoints_.clear();
        assignmentColors_.clear();
        for (std::size_t k = 0; k < count; ++k) {
            const tagVornVertex& v = lock.vertices[k];
            if ((v.flags & kElementHidden) || (onlySelectedVertices && !(v.flags & kElementSelected)))
                continue;
            tagVertexScreen at{};
            if (displayFlags & SHOW_ASSIGNMENTS2)
                ProjectPoints(screen, &worldPoints_[k], &at, 1);
            for (int slot = 0; slot < 4; ++slot) {
                const BYTE id = v.matrixIndex[slot];
                if (!shows(id))
                    continue;
                const ULONG color = ramp[std::size_t(RampEntry(GetVertexWeight(v, slot)))];
                if (displayFlags & SHOW_ASSIGNMENTS) {
                    assignmentPoints_.push_back(origin(id));
                    assignmentPoints_.push_back(worldPoints_[k]);
                    assignmentColors_.push_back(color);
                }
                if ((displayFlags & SHOW_ASSIGNMENTS2) && at.rhw > 0)
                    batch_.AddPoint(DeviceVertexAt(at, color, 0, 0));
            }
        }
        batch_.FlushPoints();
        if (!assignmentColors_.empty())
            DrawClippedLines(pane, assignmentPoints_.data(), assignmentColors_.data(), int(assignmentColors_.size()));
    };

    if (displayFlags & SHOW_ASSIGNMENTS2)
        SetPointSize(settings_.vertexSize * 1.25f);
    if (selected != 0)
        pass([&](BYTE id) { return id == selected; });
    else
        pass([](BYTE id) { return id != 0; });
    if (settings_.showAssignmentsBone == 1 && selected != 0) {
        const ULONG oldBlend = ViewState(RS_COLORBLEND), oldFactor = ViewState(RS_BLENDFACTOR);
        const float p = settings_.assignmentTransparency;
        SetViewState(RS_COLORBLEND, 1);
        SetViewState(RS_BLENDFACTOR, ColorFromFloats(p, p, p, p));
        pass([&](BYTE id) { return id != 0 && id != selected; });
        SetViewState(RS_COLORBLEND, oldBlend);
        SetViewState(RS_BLENDFACTOR, oldFactor);
    }
    return S_OK;
}

} // namespace kinovane
