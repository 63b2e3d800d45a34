/*
 * Measures how much space a character's mesh and bones take up, turns the chosen scale, rotation
 * and position into one matrix, and applies that matrix to the model itself or to the keys of an
 * animation. Measuring comes first: the matrix needs the bounds of its target for sizing and
 * placing. For the model, the caller passes in a table of bounds measured beforehand; for an
 * animation, the bounds are measured anew at each frame. Matrices act on row vectors, so a step
 * multiplied on the right happens later. HRESULTs report bad arguments, nothing to do, or lack of
 * memory, while failures on single bones, tracks or keys are mostly skipped.
 */
#include "dialogs/TransformOptions.h"

#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"
#include "commands/CharacterMirror.h"
#include "commands/SelectionPass.h"
#include "EditTransaction.h"
#include "KeyFrameListInterface.h"
#include "MeshPose.h"
#include "keyedit/KeyframeEdits.h"
#include "model/ModelClassIDs.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kinovane {

namespace {

// An axis must be larger than this to be sized; at or below it, dividing the wanted size by the
// measured one would give a huge or infinite factor.
constexpr float kFlat = 0.00001f;
constexpr float kFar = 9999999.0f;

// A running extent; empty until a point is added.
struct Extent {
    // The corners start inverted, minimum at +kFar and maximum at -kFar, so the first point
    // replaces both. This holds for coordinates inside that range.
    CVec3 minimum{kFar, kFar, kFar}, maximum{-kFar, -kFar, -kFar};
    bool any = false;

    void Add(const CVec3& p) noexcept
    {
        minimum.x = p.x < minimum.x ? p.x : minimum.x, maximum.x = p.x > maximum.x ? p.x : maximum.x;
        minimum.y = p.y < minimum.y ? p.y : minimum.y, maximum.y = p.y > maximum.y ? p.y : maximum.y;
        minimum.z = p.z < minimum.z ? p.z : minimum.z, maximum.z = p.z > maximum.z ? p.z : maximum.z;
        any = true;
    }
    // Two corners are enough to take in a whole box. An empty extent has to be skipped, since its
    // inverted corners would stretch this one to kFar in both directions.
    void Add(const Extent& other) noexcept
    {
        if (other.any) {
            Add(other.minimum);
            Add(other.maximum);
        }
    }
    // An empty extent gives zeros throughout rather than the inverted start values. Corners (-1,
    // 0, 2) and (3, 4, 2) give the centre (1, 2, 2) and the size (4, 4, 0), whose Z axis then
    // counts as flat.
    TransformBounds Bounds() const noexcept
    {
        TransformBounds bounds{};
        if (!any)
            return bounds;
        bounds.minimum = minimum, bounds.maximum = maximum;
        bounds.center = CVec3{(minimum.x + maximum.x) / 2, (minimum.y + maximum.y) / 2, (minimum.z + maximum.z) / 2};
        bounds.size = CVec3{maximum.x - minimum.x, maximum.y - minimum.y, maximum.z - minimum.z};
        return bounds;
    }
};

// The extents of all vertices and of the selected ones, in one pass, each
// vertex standing where `place`(index, vertex) puts it.
template <class Place>
void MeshExtents(IMesh* mesh, Extent& all, Extent& selected, Place&& place) noexcept
{
    if (!mesh)
        return;
    // The vertex pointer is read only while this lock lives; a mesh that cannot be locked leaves
    // both extents as they were.
    CMeshLock lock(mesh);
    if (!lock.Locked())
        return;
    for (LONG v = 0; v < lock.vertexCount; ++v) {
        const tagVornVertex& vertex = lock.vertices[v];
        const CVec3 p = place(v, vertex);
        all.Add(p);
        if (vertex.flags & kElementSelected)
            selected.Add(p);
    }
}

// The mesh's vertices at the frame: skinned by the pose (type 0, built once
// for the frame and applied vertex by vertex) or at their keys (type 1);
// where the mesh has them without an animation or keys.
void MeshExtentsAtFrame(ISkeleton* skeleton, IMesh* mesh, IAnimation* animation, LONG frame, LONG animationType,
                        Extent& all, Extent& selected) noexcept
{
    const auto rest = [](LONG, const tagVornVertex& vertex) { return CVec3{vertex.x, vertex.y, vertex.z}; };
    // Type 0 needs the skeleton as well as the animation; the other type does without a skeleton.
    // A null mesh also goes this way, and MeshExtents then adds nothing.
    if (!mesh || !animation || (animationType == 0 && !skeleton))
        return MeshExtents(mesh, all, selected, rest);
    if (animationType == 0) {
        CSkinningPose pose;
        BestEffort(pose.SetFrame(skeleton, animation, frame));
        CMeshLock lock(mesh);
        if (!lock.Locked())
            return;
        // Measure works on PlaceBox, so both extents are handed over with their flags and read
        // back afterwards.
        PlaceBox boxes[2] = {{all.minimum, all.maximum, all.any}, {selected.minimum, selected.maximum, selected.any}};
        pose.Measure(lock.vertices, lock.vertexCount, kElementSelected, boxes[0], boxes[1]);
        all = {boxes[0].minimum, boxes[0].maximum, boxes[0].any};
        selected = {boxes[1].minimum, boxes[1].maximum, boxes[1].any};
        return;
    }
    // Stays empty when there are no keys, when they cannot be read or when memory runs out. The
    // lookup below then falls back to the mesh's own vertices for each index.
    std::vector<tagVertex3d> places;
    try {
        const ComPtr<IMeshKeyList> keys = MeshKeysOf(mesh, animation);
        LONG count = 0;
        if (keys && SUCCEEDED(keys->GetNumVertices(&count)) && count > 0) {
            places.resize(size_t(count));
            if (FAILED(keys->GetInterpolatedVertexRangeByFrame(frame, places.data(), 0, count)))
                places.clear();
        }
    } catch (const std::bad_alloc&) {
        // Caught here because the function is noexcept: an exception leaving it would end the
        // program. The measurement goes on with the unkeyed places.
        places.clear();
    }
    // Vertices beyond the keys stand where the mesh has them.
    MeshExtents(mesh, all, selected, [&](LONG v, const tagVornVertex& vertex) {
        return size_t(v) < places.size() ? CVec3(places[size_t(v)]) : CVec3{vertex.x, vertex.y, vertex.z};
    });
}

// The selection is a "Selected" value on the object's matrix child, not on the object itself. A
// null object, a missing child or a failed read counts as not selected.
bool MatrixSelected(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user, matrix;
    BOOL selected = FALSE;
    return object && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(user.put()))) &&
           SUCCEEDED(user->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put())) && matrix &&
           SUCCEEDED(matrix->GetValueBoolByName(L"Selected", &selected)) && selected;
}

// Whether a bone above this one is selected too.
bool SelectedAbove(IBone* bone) noexcept
{
    // Climbs parent by parent until there is none. The bone itself is not tested and must not be
    // null; a failed step ends the search as if nothing above were selected.
    ComPtr<IBone> up;
    if (FAILED(bone->GetParentBone(up.put())))
        return false;
    while (up) {
        if (MatrixSelected(up.Get()))
            return true;
        // The parent goes into a pointer of its own because `up` still holds the bone being
        // called.
        ComPtr<IBone> next;
        if (FAILED(up->GetParentBone(next.put())))
            return false;
        up = std::move(next);
    }
    return false;
}

// The bones a target changes: the skeleton's top bones, or the selected
// bones that have no selected bone above them.
std::vector<ComPtr<IBone>> TargetBones(ISkeleton* skeleton, bool selectedOnly)
{
    // Keeping only the topmost bones prevents a bone and its ancestor from both being given the
    // transform. With a bone and its child both selected, just the upper one is returned.
    std::vector<ComPtr<IBone>> bones;
    if (!skeleton)
        return bones;
    if (!selectedOnly) {
        ComPtr<IUserObject> top;
        if (FAILED(skeleton->QueryInterface(IID_PPV_ARGS(top.put()))))
            return bones;
        // Children that are not bones fail the cast and are left out.
        for (const ComPtr<IUserObject>& child : ChildrenOf(top.Get())) {
            ComPtr<IBone> bone;
            if (SUCCEEDED(child.As(&bone)))
                bones.push_back(bone);
        }
        return bones;
    }
    // The counter is an int because a BYTE would wrap from 255 to 0 and the loop would never end.
    // ID 0 is not asked for.
    for (int id = 1; id < 256; ++id) {
        ComPtr<IBone> bone;
        if (SUCCEEDED(skeleton->GetBoneByID(BYTE(id), bone.put())) && bone && MatrixSelected(bone.Get()) &&
            !SelectedAbove(bone.Get()))
            bones.push_back(bone);
    }
    return bones;
}

} // namespace

TransformBoundsTable MeasureBoundsAtFrame(ISkeleton* skeleton, IMesh* mesh, IAnimation* animation, LONG frame,
                                          LONG animationType) noexcept
{
    // One extent for each target, indexed by the target's value. The mesh and bone parts are
    // filled first, and the combined ones are joined from them at the end.
    Extent parts[kTargetCount];
    MeshExtentsAtFrame(skeleton, mesh, animation, frame, animationType, parts[kTargetMesh],
                       parts[kTargetMeshSelection]);
    if (skeleton) {
        // Both lists are indexed by bone ID, so 256 entries cover the full range of a BYTE.
        std::vector<tagMatrix> list(256);
        std::vector<ULONG> present(256);
        // Bones follow the animation only for type 0. With no animation, or with mesh keys, they
        // are measured at their local transforms.
        const HRESULT built =
            animation && animationType == 0
                ? skeleton->BuildTransformListFrame(frame, animation, list.data(), present.data(), 256)
                : skeleton->BuildLocalTransformList(list.data(), present.data(), 256);
        if (SUCCEEDED(built))
            for (int id = 1; id < 256; ++id) {
                if (!present[size_t(id)])
                    continue;
                const tagMatrix& m = list[size_t(id)];
                // Elements 12 to 14 hold the translation. A bone therefore counts as a single
                // point, and a lone selected bone has bounds of size zero.
                const CVec3 place{m.m[12], m.m[13], m.m[14]};
                parts[kTargetBones].Add(place);
                ComPtr<IBone> bone;
                if (SUCCEEDED(skeleton->GetBoneByID(BYTE(id), bone.put())) && bone && MatrixSelected(bone.Get()))
                    parts[kTargetBoneSelection].Add(place);
            }
    }
    // Must follow both measurements. A part without points adds nothing, so a character without
    // bones has the same bounds here as its mesh.
    parts[kTargetMeshAndBones].Add(parts[kTargetMesh]);
    parts[kTargetMeshAndBones].Add(parts[kTargetBones]);
    parts[kTargetAllSelected].Add(parts[kTargetMeshSelection]);
    parts[kTargetAllSelected].Add(parts[kTargetBoneSelection]);
    TransformBoundsTable table{};
    for (int i = 0; i < kTargetCount; ++i)
        table[size_t(i)] = parts[i].Bounds();
    return table;
}

TransformBoundsTable MeasureBounds(ISkeleton* skeleton, IMesh* mesh) noexcept
{
    // Without an animation, the frame and the type have no effect: vertices stand where the mesh
    // has them and bones at their local transforms.
    return MeasureBoundsAtFrame(skeleton, mesh, nullptr, 1, 0);
}

// Builds the matrix in the order scale, rotate, position; mirrors are left to the caller. An
// option that is switched off contributes an identity step.
CMat4 TransformOptionsMatrix(const TransformChoice& choice, const TransformBounds& bounds) noexcept
{
    const float size[3] = {bounds.size.x, bounds.size.y, bounds.size.z};
    float factor[3] = {1, 1, 1};
    if (choice.scale) {
        const float value[3] = {choice.scaleValue.x, choice.scaleValue.y, choice.scaleValue.z};
        if (choice.scaleOption == ScaleOption::Size) {
            // A flat axis cannot be sized: it keeps its scale, and stays out
            // of the uniform factor.
            float smallest = 0;
            bool any = false;
            // Size (2, 4, 0) with wanted values (4, 2, 5) gives the factors 2, 0.5 and 1. Uniform
            // scaling takes the smallest measured factor, 0.5, for all three, so that no sized
            // axis exceeds its wanted value. The first factor is taken as it is, because the
            // starting 0 would win against any positive one.
            for (int axis = 0; axis < 3; ++axis)
                if (size[axis] > kFlat) {
                    factor[axis] = value[axis] / size[axis];
                    smallest = any ? std::fmin(smallest, factor[axis]) : factor[axis];
                    any = true;
                }
            if (choice.uniform)
                factor[0] = factor[1] = factor[2] = any ? smallest : 1.0f;
        } else {
            // The values are the factors themselves here; `uniform` is not consulted, so they may
            // differ by axis.
            factor[0] = value[0], factor[1] = value[1], factor[2] = value[2];
        }
    }
    const CVec3 angles = choice.rotate ? choice.rotation : CVec3{0, 0, 0};
    const CVec3& s = choice.scaleOrigin;
    const CVec3& r = choice.rotationOrigin;
    CMat4 m, step;
    // Moves the scale origin to zero, scales, goes from there straight to the rotation origin,
    // turns, and moves back. With factor 2, scale origin x = 1 and no rotation, a point at x = 3
    // goes to 2, then 4, and ends at 5. Without scaling and rotation the three translations cancel
    // out.
    m.Translation(-s.x, -s.y, -s.z);
    m.Multiply(CMat4::FromScaling(factor[0], factor[1], factor[2]));
    step.Translation(s.x - r.x, s.y - r.y, s.z - r.z);
    m.Multiply(step);
    step.RotationXYZDegrees(angles.x, angles.y, angles.z);
    m.Multiply(step);
    step.Translation(r.x, r.y, r.z);
    m.Multiply(step);
    if (choice.position) {
        // The target's centre where scaling and turning take it: "Stand At"
        // and "Center" place that point, so that a scaled character still
        // stands at the given X and Z (its lowest point at Y).
        const CVec3& p = choice.positionValue;
        CVec3 c{};
        // Has to run before the position step is appended, since `c` is the centre after scaling
        // and turning alone.
        TransformVec3(m, bounds.center, c);
        CVec3 t{0, 0, 0};
        switch (choice.positionOption) {
        case PositionOption::StandAt:
            // X and Z place the centre, while Y subtracts the scaled distance from the centre down
            // to the minimum. Without rotation, and scaling by 2 about 0, a centre at 3 and a
            // minimum at 1 give c.y = 6 and a lowest point of 6 - 4 = 2, so standing at 0 moves
            // the target by -2.
            t = CVec3{p.x - c.x, p.y - (c.y + (bounds.minimum.y - bounds.center.y) * factor[1]), p.z - c.z};
            break;
        case PositionOption::Center:
            t = CVec3{p.x - c.x, p.y - c.y, p.z - c.z};
            break;
        case PositionOption::Offset:
            t = p;
            break;
        }
        step.Translation(t.x, t.y, t.z);
        m.Multiply(step);
    }
    return m;
}

// Changes the mesh and the bones of the target inside one undo group. Returns S_FALSE when the
// choice asks for nothing, and S_OK even if single bones or mesh steps failed. `bounds` should
// describe the model as it stands before the call.
HRESULT ApplyTransformToModel(IUserObject* character, ISkeleton* skeleton, IMesh* mesh, TransformTarget target,
                              const TransformChoice& choice, const TransformBoundsTable& bounds) noexcept
{
    // Checked first because the target is used as an index into `bounds`.
    if (target < 0 || target >= kTargetCount)
        return E_INVALIDARG;
    const bool anyMirror = choice.mirror[0] || choice.mirror[1] || choice.mirror[2];
    if (!choice.rotate && !choice.position && !choice.scale && !anyMirror)
        return S_FALSE;
    const bool meshTarget = target == kTargetMeshAndBones || target == kTargetMesh || target == kTargetAllSelected ||
                            target == kTargetMeshSelection;
    const bool boneTarget = target == kTargetMeshAndBones || target == kTargetBones || target == kTargetAllSelected ||
                            target == kTargetBoneSelection;
    // Depends on the order of the enum: the selection targets must be numbered from
    // kTargetAllSelected upwards and the whole ones below it.
    const bool selectedOnly = target >= kTargetAllSelected;
    CMat4 m = TransformOptionsMatrix(choice, bounds[size_t(target)]);
    try {
        if (character)
            BestEffort(character->BeginUndoGroup(L"Transform Character"));
        // Has to come before TransformMesh, while the mesh still has its old vertices.
        if (meshTarget && mesh)
            BestEffort(mesh->CreateMeshUndoUnitEx(1, 0xFFFF, 5, L""));
        if (boneTarget)
            for (const ComPtr<IBone>& bone : TargetBones(skeleton, selectedOnly)) {
                // The old matrix is kept because the key correction below needs both the old and
                // the new one. A bone whose matrix cannot be read or set is skipped together with
                // its keys.
                tagMatrix before = CMat4();
                if (FAILED(bone->get_LocalMatrix(&before)))
                    continue;
                CMat4 after(before);
                after.Multiply(m);
                if (FAILED(bone->put_LocalMatrix(&after)))
                    continue;
                ComPtr<IUserObject> object;
                if (choice.correctAnimations && SUCCEEDED(bone.As(&object)))
                    BestEffort(UpdateAnimationKeys(object.Get(), &before, &after, TRUE, kKeepScalingKeys));
            }
        bool flip = false;
        // Runs after the bone loop, which needs `m` without mirrors: bones are mirrored through
        // MirrorSkeleton, the mesh through the matrix.
        for (int axis = 0; axis < 3; ++axis) {
            if (!choice.mirror[size_t(axis)])
                continue;
            if (boneTarget && skeleton)
                BestEffort(MirrorSkeleton(skeleton, axis, false, CVec3{0, 0, 0}, true));
            // Appended last, so it reflects through the origin after the positioning: with the X
            // mirror, a vertex placed at (2, 1, 0) ends at (-2, 1, 0).
            m.Multiply(
                CMat4::FromScaling(axis == 0 ? -1.0f : 1.0f, axis == 1 ? -1.0f : 1.0f, axis == 2 ? -1.0f : 1.0f));
            flip = !flip;
        }
        if (meshTarget && mesh) {
            // The same flag goes to the transform and to the face reversal, so both are asked to
            // cover the same part of the mesh.
            const LONG all = selectedOnly ? 0 : 1;
            BestEffort(mesh->TransformMesh(&m, all));
            // An odd number of mirrors turns the faces inside out; two turn them back.
            if (flip)
                BestEffort(mesh->FaceReverseOrder(0, all));
            if (anyMirror) {
                // The normals are rebuilt with the model that the mesh belongs to, found by
                // climbing from the mesh object. A mesh without such a parent skips this step.
                ComPtr<IUserObject> meshObject, model;
                ComPtr<IModel> modelObject;
                if (SUCCEEDED(mesh->QueryInterface(IID_PPV_ARGS(meshObject.put()))) &&
                    SUCCEEDED(meshObject->GetParentByClassID(kClassModel, model.put())) && model &&
                    SUCCEEDED(model.As(&modelObject)))
                    BestEffort(mesh->CreateVertexNormals(modelObject.Get()));
            }
        }
        if (character)
            BestEffort(character->EndUndoGroup(TRUE));
        // Fired after the undo group is closed, so listeners are told once the whole edit is
        // complete.
        if (meshTarget && mesh)
            BestEffort(mesh->FireChangeEvent());
        return S_OK;
    } catch (const std::bad_alloc&) {
        // The group opened above must be closed on this path too, or later edits would land in it.
        if (character)
            BestEffort(character->EndUndoGroup(TRUE));
        return E_OUTOFMEMORY;
    }
}

namespace {

using TrackGetter = HRESULT (STDMETHODCALLTYPE IAnimKeyList::*)(IUnknown**);

// A new key of one bone at one frame: what is written once every frame was read.
struct BoneKey {
    // Holds a reference, so the key list stays alive from the reading pass to the writing pass.
    ComPtr<IAnimKeyList> keys;
    LONG frame = 0;
    CMat4 key;
};

// The scaling, the rotation (16 values, no translation) and the translation
// of a key transform that may carry scale.
void WriteKey(CEditTransaction& edit, const BoneKey& entry) noexcept
{
    // The key is taken as S x R x T. Multiplying by the inverse of S on the left leaves R x T and
    // does not touch the translation row: a key with scale 2 and translation 4 is written with
    // translation 4.
    const CVec3 scale = entry.key.GetScale();
    CMat4 unscaled = CMat4::FromScaling(scale.x, scale.y, scale.z);
    // A scale of zero on some axis has no inverse, so this bone gets no key at this frame.
    if (unscaled.Determinant() == 0.0f)
        return;
    unscaled = unscaled.GetInverse();
    unscaled.Multiply(entry.key);
    const CVec3 translation{unscaled.m[12], unscaled.m[13], unscaled.m[14]};
    CMat4 rotation = unscaled;
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
    // Removes what the division by the scale leaves over, such as shear, so that the rotation
    // track gets a pure rotation.
    rotation.Orthonormalize();
    const struct {
        TrackGetter get;
        const float* values;
        LONG count;
    } tracks[] = {{&IAnimKeyList::GetRotationList, rotation.m, 16},
                  {&IAnimKeyList::GetScalingList, &scale.x, 3},
                  {&IAnimKeyList::GetTranslationList, &translation.x, 3}};
    // The three tracks are handled independently: a missing one is passed over and the others are
    // still written. Passing &scale.x with a count of 3 relies on x, y and z lying next to each
    // other.
    for (const auto& track : tracks) {
        ComPtr<IUnknown> found;
        ComPtr<IKeyFrameList> list;
        if (FAILED((entry.keys.Get()->*track.get)(found.put())) || !found || FAILED(found.As(&list)))
            continue;
        BestEffort(edit.Lock(list.Get(), kEditKey, entry.frame));
        BestEffort(list->SetValues(entry.frame, track.values, track.count));
    }
}

// A mesh key's new vertices at one frame.
struct MeshKeyPlaces {
    LONG frame = 0;
    std::vector<tagVertex3d> places;
};

} // namespace

// Works in two passes, first computing the new keys and then writing them in one transaction.
// Skeletal animations get a key on their top bones at each frame of the range, while mesh
// animations change only at frames that already have one.
HRESULT ApplyTransformToAnimation(IUserObject* character, ISkeleton* skeleton, IMesh* mesh, IAnimation* animation,
                                  LONG animationType, TransformTarget target, FrameRange frames,
                                  const TransformChoice& choice) noexcept
{
    if (!animation)
        return E_INVALIDARG;
    const bool skeletal = animationType == 0;
    // A skeletal animation accepts the bones target alone; the other type accepts the mesh or its
    // selected vertices.
    if (skeletal ? target != kTargetBones : target != kTargetMesh && target != kTargetMeshSelection)
        return E_INVALIDARG;
    // Mirrors are not applied to animations, so a choice with nothing but mirrors also ends here.
    if (!choice.rotate && !choice.position && !choice.scale)
        return S_FALSE;
    // Frames count from 1 and `last` is included. A current frame below 1 is raised to 1.
    LONG first = 1, last = 1;
    if (frames == FrameRange::All) {
        if (FAILED(animation->get_NumFrames(&last)))
            return E_FAIL;
    } else {
        if (FAILED(animation->get_CurrentFrame(&first)))
            return E_FAIL;
        first = std::max<LONG>(first, 1);
        last = first;
    }
    // Bones are sized and placed by the mesh they carry, not by their own points, so skeletal
    // animations use the bounds of the whole skinned mesh.
    const TransformTarget record = target == kTargetMeshSelection ? kTargetMeshSelection : kTargetMesh;
    try {
        // Every pose is read before a key is written: a new key changes the
        // frames around it that have none.
        std::vector<BoneKey> boneKeys;
        std::vector<MeshKeyPlaces> meshKeys;
        ComPtr<IMeshKeyList> keyList;
        if (!skeletal)
            keyList = MeshKeysOf(mesh, animation);
        if (!skeletal && !keyList)
            return S_OK;
        // The selection is copied so that the lock can end with this block, before
        // MeasureBoundsAtFrame takes its own on the same mesh.
        std::vector<bool> moves;
        if (!skeletal) {
            CMeshLock lock(mesh);
            if (!lock.Locked())
                return E_FAIL;
            for (LONG v = 0; v < lock.vertexCount; ++v)
                moves.push_back(target == kTargetMesh || (lock.vertices[v].flags & kElementSelected) != 0);
        }
        const std::vector<ComPtr<IBone>> bones = skeletal ? TargetBones(skeleton, false) : std::vector<ComPtr<IBone>>();
        for (LONG frame = first; frame <= last; ++frame) {
            // Measured per frame, so a wanted size or standing place is met from each frame's own
            // pose; one matrix for the whole range would fit a single pose only.
            const TransformBoundsTable bounds = MeasureBoundsAtFrame(skeleton, mesh, animation, frame, animationType);
            const CMat4 m = TransformOptionsMatrix(choice, bounds[size_t(record)]);
            if (skeletal) {
                for (const ComPtr<IBone>& bone : bones) {
                    ComPtr<IUnknown> found;
                    BoneKey entry;
                    tagMatrix local = CMat4();
                    if (FAILED(bone->GetAnimKeyList(animation, found.put())) || !found ||
                        FAILED(found.As(&entry.keys)) || FAILED(bone->get_LocalMatrix(&local)))
                        continue;
                    // Solving for the new key gives K' = K x L x M x L^-1. With translations K = 1
                    // and L = 5 and M scaling by 2, the posed 6 becomes 12 and K' is 7, since 7 +
                    // 5 = 12. A local matrix without an inverse leaves the bone out.
                    CMat4 inverse(local);
                    if (inverse.Determinant() == 0.0f)
                        continue;
                    inverse = inverse.GetInverse();
                    // The posed bone is K x L; K' x L = K x L x M.
                    if (FAILED(entry.keys->GetTransformByFrame(frame, &entry.key)))
                        continue;
                    entry.key.Multiply(local);
                    entry.key.Multiply(m);
                    entry.key.Multiply(inverse);
                    entry.frame = frame;
                    boneKeys.push_back(std::move(entry));
                }
            } else if (keyList->FrameExists(frame) == S_OK) {
                LONG count = 0;
                if (FAILED(keyList->GetNumVertices(&count)) || count <= 0)
                    continue;
                MeshKeyPlaces entry;
                entry.frame = frame;
                entry.places.resize(size_t(count));
                if (FAILED(keyList->GetInterpolatedVertexRangeByFrame(frame, entry.places.data(), 0, count)))
                    continue;
                // Keys may hold more vertices than the mesh; those beyond it, and unselected ones,
                // keep the places just read.
                for (size_t v = 0; v < entry.places.size(); ++v)
                    if (v < moves.size() && moves[v]) {
                        CVec3 moved;
                        TransformVec3(m, CVec3(entry.places[v]), moved);
                        entry.places[v] = tagVertex3d{moved.x, moved.y, moved.z};
                    }
                meshKeys.push_back(std::move(entry));
            }
        }
        // The transaction tells each list it locked once, at its end.
        CEditTransaction edit(nullptr, character, L"Transform Character");
        // Each list is locked for its frame before its values are set, and Commit follows once all
        // the keys are written.
        for (const BoneKey& entry : boneKeys)
            WriteKey(edit, entry);
        for (MeshKeyPlaces& entry : meshKeys) {
            BestEffort(edit.Lock(keyList.Get(), kEditKey, entry.frame));
            BestEffort(keyList->SetVertexRange(entry.frame, entry.places.data(), 0, LONG(entry.places.size())));
        }
        edit.Commit();
        return S_OK;
    } catch (const std::bad_alloc&) {
        // The key vectors are filled before the first write, so running out of memory while
        // collecting them leaves the animation's keys unchanged.
        return E_OUTOFMEMORY;
    }
}

} // namespace kinovane
