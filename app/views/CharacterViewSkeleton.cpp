// The skeleton in a pane: each joint a small disc in screen space, each bone
// linked to its parent's joint by a line, coloured by selection: the host's
// selected bone in the primary colour and a little larger, its subtree and
// the bones marked "Selected" in the selected colour.
#include "CharacterView.h"

#include "GridLines.h"
#include "PointTransform.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

namespace kinovane {

namespace {

// The unit octagon of a joint and its six fan triangles.
constexpr float kOctagon[8][2] = {{1, 0},  {0.70710678f, 0.70710678f},   {0, 1},  {-0.70710678f, 0.70710678f},
                                  {-1, 0}, {-0.70710678f, -0.70710678f}, {0, -1}, {0.70710678f, -0.70710678f}};
constexpr int kFan[6][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 7}};

// The link lines of one drawing: flushed early when full, so that no
// skeleton writes past them.
constexpr std::size_t kLinePoints = 2048;

bool BoolValue(IUnknown* object, const wchar_t* name, bool fallback) noexcept
{
    ComPtr<IUserObject> user;
    BOOL value = FALSE;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))) ||
        FAILED(user->GetValueBoolByName(name, &value)))
        return fallback;
    return value != FALSE;
}

struct SkeletonPainter {
    CCharacterView& view;
    CViewportPane& pane;
    CRenderBatch& batch;
    const BoneSet& bones;
    CMat4 world;
    CMat4 transform;
    float sign;
    float jointSize;
    ULONG primary, selected;
    IBone* hostBone;
    std::vector<tagVertex3d>& points;
    std::vector<ULONG>& colors;

    tagVertex3d Joint(BYTE id) const { return {bones.posed[id].m[12], bones.posed[id].m[13], bones.posed[id].m[14]}; }

    void FlushLines()
    {
        batch.FlushTriangles(); // the lines share the batch
        if (!colors.empty())
            view.DrawClippedLines(pane, points.data(), colors.data(), int(colors.size()));
        points.clear();
        colors.clear();
    }

    void Disc(const tagVertex3d& joint, ULONG color, float size)
    {
        tagVertexScreen at{};
        ProjectPoints(transform, &joint, &at, 1);
        if (!(at.rhw > 0))
            return;
        for (const auto& triangle : kFan) {
            tagDeviceVertex corners[3];
            for (int c = 0; c < 3; ++c) {
                const float* v = kOctagon[triangle[c]];
                corners[c] = {at.x + sign * size * v[0], at.y + size * v[1], 0.5f, 1.0f, color, 0, 0};
            }
            batch.AddTriangle(corners[0], corners[1], corners[2]);
        }
    }

    void Draw(IBone* bone, IBone* parent, ULONG lineColor)
    {
        BYTE id = 0;
        BestEffort(bone->get_ID(&id));
        if (parent) {
            BYTE parentId = 0;
            BestEffort(parent->get_ID(&parentId));
            const tagVertex3d a = Joint(id), b = Joint(parentId);
            const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
            if (dx * dx + dy * dy + dz * dz > 0) {
                if (points.size() + 2 > kLinePoints)
                    FlushLines();
                // Links go through the world matrix as the discs do.
                tagVertex3d from{}, to{};
                TransformVec3(world, a, from);
                TransformVec3(world, b, to);
                points.push_back(from);
                points.push_back(to);
                colors.push_back(lineColor);
            }
        }
        if (!BoolValue(bone, L"Visible", true))
            return;
        ULONG discColor = BoolValue(bone, L"Selected", false) ? selected : lineColor;
        ULONG childColor = lineColor;
        float size = jointSize;
        if (hostBone && SameComObject(bone, hostBone)) {
            discColor = primary;
            childColor = selected;
            size = jointSize + 2;
        }
        ForEachChildBone(bone, [&](IBone* child) { Draw(child, bone, childColor); });
        Disc(Joint(id), discColor, size);
    }

    template <typename Visit>
    static void ForEachChildBone(IUnknown* parent, Visit&& visit)
    {
        ComPtr<IUserObject> object, child;
        if (FAILED(parent->QueryInterface(IID_PPV_ARGS(object.put()))))
            return;
        for (HRESULT hr = object->GetFirstChild(child.put()); SUCCEEDED(hr) && child;) {
            ComPtr<IBone> bone;
            if (SUCCEEDED(child->QueryInterface(IID_PPV_ARGS(bone.put()))))
                visit(bone.Get());
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = next;
        }
    }
};

} // namespace

HRESULT CCharacterView::RenderSkeleton(SHORT pane, ISkeleton* skeleton, const tagMatrix& world,
                                       const BoneSet& bones) noexcept
{
    CViewportPane* target = nullptr;
    if (FAILED(PaneArgument(pane, &target)))
        return E_INVALIDARG;
    if (!skeleton)
        return S_OK;
    return ComBoundary([&] {
        skeletonPoints_.clear();
        skeletonColors_.clear();
        // The joints are already posed in world space; the world matrix of
        // the call comes before the pane's transform.
        CMat4 transform(world);
        transform.Multiply(target->Camera().FullTransform(target->direction, target->Placement()));
        batch_.SetDevice(static_cast<IScreenDevice*>(this));
        SkeletonPainter painter{*this,
                                *target,
                                batch_,
                                bones,
                                CMat4(world),
                                transform,
                                settings_.coordSystem == 1 ? -1.0f : 1.0f,
                                settings_.boneSize,
                                DeviceColor(settings_.selectedBoneColorPrimary),
                                DeviceColor(settings_.selectedBoneColor),
                                frameBone_.Get(),
                                skeletonPoints_,
                                skeletonColors_};
        ComPtr<IBone> selected = SelectedBone();
        painter.hostBone = selected.Get();
        const ULONG normal = DeviceColor(settings_.boneColor);
        SkeletonPainter::ForEachChildBone(skeleton, [&](IBone* bone) { painter.Draw(bone, nullptr, normal); });
        batch_.FlushTriangles();
        painter.FlushLines();
        return S_OK;
    });
}

} // namespace kinovane
