// A joint's limits in the 3D view: while the joint's matrix is selected, its
// slide box is drawn at the bone's frame and its pitch and yaw ranges at the
// bone's aim, scaled to the view, translucent and outlined.
#include "skeleton/Joint.h"
#include "skeleton/JointGeometry.h"

#include "KeyFrameListInterface.h"
#include "classes/UserClassRoot.h"
#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "commands/BoneAim.h"
#include "math/Math3d.h"
#include "model/ModelClassIDs.h"
#include "tree/Locks.h"

#include <algorithm>
#include <atomic>

namespace kinovane {

namespace {

// Holds a builder from the start, and SetJointGeometryBuilder swaps a null for the joint's own, so
// a load does not give null. Atomic, so that a swap on one thread can meet a draw on another.
std::atomic<JointGeometryBuilder> g_builder{&BuildJointShapes};

// The renderer's states the drawing sets: depth test, blending, and the
// blend factors of source and destination.
constexpr ULONG kStateDepthTest = 1;
constexpr ULONG kStateBlend = 3;
constexpr ULONG kStateSourceBlend = 4;
constexpr ULONG kStateDestBlend = 5;
constexpr ULONG kSourceAlpha = 3;
constexpr ULONG kInverseSourceAlpha = 4;

constexpr SHORT kFlatShaded = 1;
constexpr ULONG kShapeDisplayFlags = 4;
constexpr ULONG kSlideFace = 0xff00c0df, kPitchFace = 0xffdf0000, kYawFace = 0xff0000df;
constexpr ULONG kSlideLine = 0xff00a0c0, kPitchLine = 0xffaf0000, kYawLine = 0xff0000af;
constexpr ULONG kClosingLine = 0xff00ffff;
// The shapes are half a unit across; the view's bone size sets their scale.
constexpr float kShapeScale = 5;

// A null mesh counts as empty, so one test of the count covers both a mesh that could not be made
// and a motion that left no shape.
LONG VertexCount(IMesh* mesh) noexcept
{
    LONG count = 0;
    if (mesh)
        mesh->GetVertexCount(&count);
    return count;
}

// Translation along the bone at the current frame of the selected animation.
CMat4 AnimatedOffset(IEditCharacter* host, IBone* bone) noexcept
{
    CMat4 offset;
    ComPtr<IAnimation> animation;
    ComPtr<IUnknown> list;
    ComPtr<IAnimKeyList> keys;
    ComPtr<IUnknown> found;
    ComPtr<IKeyFrameList> moves;
    // Each step needs the pointer from the one before. The first that fails ends the chain with
    // the identity, so a bone without a selected animation or translation keys is drawn unmoved.
    if (!host || FAILED(host->GetSelAnimation(animation.put())) || !animation ||
        FAILED(bone->GetAnimKeyList(animation.Get(), list.put())) || !list || FAILED(list.As(&keys)) ||
        FAILED(keys->GetTranslationList(found.put())) || !found || FAILED(found.As(&moves)))
        return offset;
    LONG frame = 1;
    BestEffort(animation->get_CurrentFrame(&frame));
    float t[3] = {0, 0, 0};
    if (SUCCEEDED(moves->GetInterpolatedValuesByFrame(frame, t, 3)))
        offset.Translation(t[0], t[1], t[2]);
    return offset;
}

} // namespace

void SetJointGeometryBuilder(JointGeometryBuilder builder) noexcept
{
    g_builder.store(builder ? builder : &BuildJointShapes);
}

void CJoint::BuildLimitMeshes() noexcept
{
    const JointGeometryBuilder builder = g_builder.load();
    if (!builder)
        return;
    bool dirty;
    {
        // The flag is only looked at here, under the lock; clearing it is left to the builder,
        // which runs after the lock is released.
        CLockGuard lock(PropertyLock());
        dirty = geometryDirty_;
    }
    // BuildJointShapes clears the flag before it looks at the meshes. Stopping here when one
    // cannot be made keeps the flag set, so the next draw tries again.
    for (size_t shape = 0; shape < kShapeCount; ++shape)
        if (!LimitMesh(shape))
            return;
    if (dirty)
        builder(*this);
}

HRESULT CJoint::Draw(const tagVornEvent* event) noexcept
{
    if (!event)
        return E_POINTER;
    return ComBoundary([&] {
        return DrawLimits(event->Render.editChar, event->Render.viewer, event->Render.pane, event->Render.viewDir);
    });
}

HRESULT CJoint::DrawLimits(IEditCharacter* host, ICharacterView* view, SHORT pane, SHORT viewDir) noexcept
{
    if (!view)
        return E_INVALIDARG;
    ComPtr<IUserObject> matrixObject;
    BOOL selected = FALSE;
    // A missing child or an unreadable "Selected" counts as not selected. This comes before
    // BuildLimitMeshes, so a joint that is not shown costs no meshes and stays dirty.
    if (FAILED(AsUserObject()->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrixObject.put())) || !matrixObject ||
        FAILED(matrixObject->GetValueBoolByName(L"Selected", &selected)) || !selected)
        return S_OK;
    BuildLimitMeshes();
    ComPtr<IUserObject> parent;
    ComPtr<IBone> bone;
    // When the parent is not a bone, the pointer stays null and the shapes are placed by the
    // transform of bone 0 alone.
    if (SUCCEEDED(AsUserObject()->GetParent(parent.put())) && parent)
        BestEffort(parent.As(&bone));
    // Starts as the identity because get_Matrix leaves its argument untouched when there is no
    // matrix child.
    tagMatrix own = CMat4();
    get_Matrix(&own);
    ULONG type = 0;
    get_JointType(&type);
    IMesh* const meshes[kShapeCount] = {LimitMesh(0), LimitMesh(1), LimitMesh(2), LimitMesh(3)};
    return DrawJointShapes({host, view, pane, viewDir}, bone.Get(), own, type, meshes, Outline(0), true);
}

HRESULT DrawJointShapes(const JointShapeView& target, IBone* bone, const tagMatrix& jointMatrix, ULONG jointType,
                        IMesh* const meshes[CJoint::kShapeCount], const JointOutline outlines[CJoint::kShapeCount],
                        bool withSlide) noexcept
{
    ICharacterView* view = target.view;
    if (!view)
        return E_INVALIDARG;
    const SHORT pane = target.pane;
    using Shape = CJoint::Shape;
    constexpr Shape kSlideShape = CJoint::kSlideShape, kPitchShape = CJoint::kPitchShape, kYawShape = CJoint::kYawShape;

    // A: the bone's frame; T: its animated offset; D: its aim at its children.
    CMat4 frame, offset, aim;
    // Stays 0 for a bone without a parent bone, and 0 is then the ID asked of the view.
    BYTE parentID = 0;
    if (bone) {
        tagMatrix local = CMat4();
        BestEffort(bone->get_LocalMatrix(&local));
        frame = jointMatrix;
        frame.Multiply(local);
        ComPtr<IBone> parentBone;
        if (SUCCEEDED(bone->GetParentBone(parentBone.put())) && parentBone)
            BestEffort(parentBone->get_ID(&parentID));
        CVec3 direction;
        BoneMatrixFromDirection(bone, CMat4(), direction, aim);
        offset = AnimatedOffset(target.host, bone);
    }

    // P: the bone's frame in the posed parent, without its scale.
    tagMatrix parentWorld = CMat4();
    view->GetBoneTransform(parentID, &parentWorld);
    CMat4 placed = frame;
    placed.Multiply(parentWorld);
    // Undoing the scale from the right also shrinks the translation, so the position is saved
    // first and put back after. A bone 4 along Z in a parent doubled and moved 10 along X lies at
    // (10, 0, 8); the inverse scale alone would move it to (5, 0, 4).
    const float position[3] = {placed.m[12], placed.m[13], placed.m[14]};
    const CVec3 scale = placed.GetScale();
    placed.Multiply(CMat4::FromScaling(scale.x, scale.y, scale.z).GetInverse());
    placed.m[12] = position[0], placed.m[13] = position[1], placed.m[14] = position[2];

    // W = S x T x D x P, S the view's size of a shape.
    float frameScale = 1, boneSize = 1;
    // Both factors start at 1, the fallback if a read fails without writing. With a frame scale of
    // 0.5 and a bone size of 2 the size is 0.5 x 2 x 5 = 5, so a fan of radius 0.5 reaches 2.5
    // units.
    view->GetFrameOfRefScale(pane, target.viewDir, &frameScale);
    BestEffort(view->get_BoneSize(&boneSize));
    const float size = frameScale * boneSize * kShapeScale;
    CMat4 world = CMat4::FromScaling(size, size, size);
    world.Multiply(offset);
    world.Multiply(aim);
    world.Multiply(placed);

    // Without the depth test the shapes show through the character's body, and what is drawn later
    // covers what was drawn earlier.
    view->SetRenderState(kStateDepthTest, 0);
    view->SetRenderState(kStateBlend, 1);
    view->SetRenderState(kStateSourceBlend, kSourceAlpha);
    view->SetRenderState(kStateDestBlend, kInverseSourceAlpha);
    // The slide box takes the unscaled frame because its sides are real slide distances; the
    // ranges show angles, so their size is free to follow the view. The roll shape is built but
    // has no row here.
    const struct {
        Shape shape;
        CMat4* world;
        ULONG face, line;
    } shapes[] = {{kSlideShape, &placed, kSlideFace, kSlideLine},
                  {kPitchShape, &world, kPitchFace, kPitchLine},
                  {kYawShape, &world, kYawFace, kYawLine}};
    for (const auto& s : shapes)
        if (IMesh* mesh = meshes[s.shape]; VertexCount(mesh) > 0 && (withSlide || s.shape != kSlideShape))
            view->RenderMesh(pane, mesh, s.world, s.face, s.face, kFlatShaded, kShapeDisplayFlags);
    // Blending ends before the outlines, so the lines are drawn solid over the translucent faces.
    view->SetRenderState(kStateBlend, 0);
    // The count is held to 0..128, the room in the outline, since a builder set from outside may
    // have written it. Null outlines skip this pass and leave the faces.
    for (const auto& s : shapes)
        if (IMesh* mesh = meshes[s.shape]; outlines && VertexCount(mesh) > 0 && (withSlide || s.shape != kSlideShape))
            view->RenderLines(pane, mesh, const_cast<tagLine*>(outlines[s.shape].lines),
                              std::clamp(outlines[s.shape].count, LONG(0), JointOutline::kCapacity), s.world, s.line);

    // A single turning motion shows as an open fan: close its arc.
    const ULONG turns = jointType & (kJointPitch | kJointYaw | kJointRoll);
    // Exactly one turning bit must be set; slides do not matter. A fan of 90 degrees has 10
    // vertices, the origin first and the arc's end last, so the closing line is 0-9.
    if (turns == kJointPitch || turns == kJointYaw || turns == kJointRoll)
        for (Shape shape : {kPitchShape, kYawShape})
            if (const LONG count = VertexCount(meshes[shape]); count > 0) {
                tagLine closing{0, count - 1};
                view->RenderLines(pane, meshes[shape], &closing, 1, &world, kClosingLine);
            }
    view->SetRenderState(kStateDepthTest, 1);
    return S_OK;
}

} // namespace kinovane
