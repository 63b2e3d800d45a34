/*
 * Mirrors a skeleton, or a mesh together with its skeleton, across an axis plane. The world
 * matrices of all bones are captured before anything changes, and MirrorBone derives each new
 * local matrix from that snapshot, so bones already rewritten do not disturb those still to come.
 * For selected bones a second list holds the mirrored world matrices that the topmost selected
 * bones must reach. Animation keys are mirrored along with the bone that owns them, and edits run
 * inside an undo group with updates held back.
 */
#include "commands/CharacterMirror.h"

#include "KeyFrameListInterface.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "commands/BoneWalk.h"
#include "math/TransformCoords.h"
#include "model/ModelClassIDs.h"
#include "undo/UndoGroup.h"

namespace kinovane {

namespace {

constexpr DWORD kPreventBoneUpdates = 9;
constexpr DWORD kCopyAttributes = 1;

CVec3 Scaled(const CVec3& v, const tagVertex3d& by) noexcept
{
    return {v.x * by.x, v.y * by.y, v.z * by.z};
}

// The Euler angles of a rotation seen in the mirror. Reflecting one axis
// keeps the turn about that axis and reverses the other two: each angle is
// multiplied by its mirror component and by the sign of the whole mirror,
// so that (1, 1, 1) leaves the rotation as it is.
CVec3 MirrorAngles(const CVec3& e, const tagVertex3d& mirror) noexcept
{
    // For the mirror (-1, 1, 1) the sign is -1, so angles (10, 20, 30) become (10, -20, -30).
    const float sign = mirror.x * mirror.y * mirror.z;
    return {e.x * mirror.x * sign, e.y * mirror.y * sign, e.z * mirror.z * sign};
}

// The mirrored Euler angles (order 0) of the rotation part of `matrix`
// without its scale `scale`.
CVec3 MirroredAngles(const CMat4& matrix, const CVec3& scale, const tagVertex3d& mirror) noexcept
{
    // The inverse scale goes in front because these matrices are built as scale, then rotation,
    // then translation. Without this step the scale would distort the angles.
    CMat4 rotation = CMat4::FromScaling(scale.x, scale.y, scale.z).GetInverse();
    rotation.Multiply(matrix);
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
    return MirrorAngles(rotation.GetEulerAngles(0), mirror);
}

// Null when the key list hands out no such track or the track is no key frame list; MirrorTrack
// accepts null.
ComPtr<IKeyFrameList> TrackOf(IAnimKeyList* keys, bool rotation) noexcept
{
    ComPtr<IUnknown> track;
    ComPtr<IKeyFrameList> list;
    if (SUCCEEDED(rotation ? keys->GetRotationList(track.put()) : keys->GetTranslationList(track.put())) && track)
        track.As(&list);
    return list;
}

// Rewrites every key of the track through `mirrorKey`, as one copy undo step
// of the track.
template <LONG Count, typename MirrorKey>
void MirrorTrack(IKeyFrameList* track, MirrorKey mirrorKey) noexcept
{
    LONG frame = -1;
    if (!track || FAILED(track->GetFirstFrame(&frame)) || frame == -1)
        return;
    // The copy has to be taken before the first SetValues, or undo would keep keys that are
    // already mirrored. An empty track has returned by now and adds no undo step.
    ComPtr<IUserObject> object;
    if (SUCCEEDED(track->QueryInterface(IID_PPV_ARGS(object.put()))))
        object->AddCopyUndoUnit(kCopyAttributes, L"");
    while (frame != -1) {
        float values[Count] = {};
        if (SUCCEEDED(track->GetValues(frame, values, Count))) {
            mirrorKey(values);
            track->SetValues(frame, values, Count);
        }
        // Frames must strictly increase; a repeated or earlier frame ends the loop instead of
        // mirroring the same keys again.
        LONG next = -1;
        if (FAILED(track->GetNextFrame(frame, &next)) || next <= frame)
            break;
        frame = next;
    }
    // Fired once after the last key, not for each key.
    track->FireChangeEvent();
}

void MirrorKeyLists(IBone* bone, const tagVertex3d& mirror) noexcept
{
    std::vector<ComPtr<IAnimKeyList>> lists;
    try {
        lists = ChildrenAnswering<IAnimKeyList>(bone);
    } catch (const std::bad_alloc&) {
        // Without memory for the list, the keys of this bone stay as they are.
        return;
    }
    for (const ComPtr<IAnimKeyList>& keys : lists) {
        // The temporary pointer from TrackOf lives until the end of the whole call, so the raw
        // pointer stays valid while the keys are rewritten.
        MirrorTrack<16>(TrackOf(keys.Get(), true).Get(), [&mirror](float* values) {
            CMat4 rotation;
            std::copy_n(values, 16, rotation.m);
            rotation.SetRotationVec(MirrorAngles(rotation.GetEulerAngles(0), mirror));
            std::copy_n(rotation.m, 16, values);
        });
        // Translation keys are offsets applied before the bone's local matrix, so they are
        // reflected through the origin and no centre enters.
        MirrorTrack<3>(TrackOf(keys.Get(), false).Get(), [&mirror](float* values) {
            values[0] *= mirror.x, values[1] *= mirror.y, values[2] *= mirror.z;
        });
    }
}

std::vector<ComPtr<IBone>> TopBones(ISkeleton* skeleton)
{
    return ChildrenAnswering<IBone>(skeleton);
}

// Bones of the selected-bones mode: the first selected bone on every path
// from the skeleton down, with its parent bone.
void CollectFirstSelected(IBone* parent, const std::vector<ComPtr<IBone>>& bones,
                          std::vector<std::pair<ComPtr<IBone>, ComPtr<IBone>>>& out);

// The flag is read from the bone's matrix child, not from the bone itself. A bone without that
// child, or whose flag can't be read, counts as not selected.
bool IsBoneSelected(IBone* bone) noexcept
{
    ComPtr<IUserObject> object, matrix;
    BOOL selected = FALSE;
    return SUCCEEDED(bone->QueryInterface(IID_PPV_ARGS(object.put()))) &&
           SUCCEEDED(object->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put())) && matrix &&
           SUCCEEDED(matrix->GetValueBoolByName(L"Selected", &selected)) && selected;
}

void CollectFirstSelected(IBone* parent, const std::vector<ComPtr<IBone>>& bones,
                          std::vector<std::pair<ComPtr<IBone>, ComPtr<IBone>>>& out)
{
    for (const ComPtr<IBone>& bone : bones) {
        // The search stops at a selected bone because MirrorBone carries on through its whole
        // subtree. Listing a selected bone further down as well would mirror it twice.
        if (IsBoneSelected(bone.Get()))
            out.emplace_back(bone, ComPtr<IBone>(parent));
        else
            CollectFirstSelected(bone.Get(), ChildrenAnswering<IBone>(bone.Get()), out);
    }
}

// Null for a null object or one without the interface, so callers test the result only.
ComPtr<IUserObject> UserObjectOf(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    if (object)
        BestEffort(object->QueryInterface(IID_PPV_ARGS(user.put())));
    return user;
}

void MirrorMeshKeys(IMesh* mesh, const CMat4& transform) noexcept
{
    std::vector<ComPtr<IMeshKeyList>> lists;
    try {
        lists = ChildrenAnswering<IMeshKeyList>(mesh);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (const ComPtr<IMeshKeyList>& list : lists) {
        // One undo copy for each key list, taken before any of its vertices change.
        if (ComPtr<IUserObject> object = UserObjectOf(list.Get()))
            object->AddCopyUndoUnit(kCopyAttributes, L"");
        LONG frame = -1;
        if (FAILED(list->GetFirstFrame(&frame)))
            continue;
        while (frame != -1) {
            ComPtr<IMeshKey> key;
            if (SUCCEEDED(list->GetKeyValue(frame, key.put())) && key) {
                tagVertex3d* vertices = nullptr;
                tagVertex3d* normals = nullptr;
                LONG vertexCount = 0, normalCount = 0;
                // The arrays may be used only between a successful LockValues and its
                // UnlockValues. Either array may be null and is then skipped.
                if (SUCCEEDED(key->LockValues(&vertices, &vertexCount, &normals, &normalCount))) {
                    for (LONG i = 0; vertices && i < vertexCount; ++i)
                        TransformCoords(transform, vertices[i]);
                    // As points, like the vertices: with the centre at the
                    // origin this equals mirroring them as directions.
                    for (LONG i = 0; normals && i < normalCount; ++i)
                        TransformCoords(transform, normals[i]);
                    key->UnlockValues();
                }
            }
            // The same guard as for the bone tracks: a frame that does not advance ends this list,
            // and the next list follows.
            LONG next = -1;
            if (FAILED(list->GetNextFrame(frame, &next)) || next <= frame)
                break;
            frame = next;
        }
    }
}

} // namespace

// Components of -1 mark the flipped axis. An unknown direction gives (1, 1, 1), with which the
// angles and positions keep their values.
CVec3 MirrorVector(LONG direction) noexcept
{
    switch (direction) {
    case kMirrorXPlane:
        return {-1, 1, 1};
    case kMirrorYPlane:
        return {1, -1, 1};
    case kMirrorZPlane:
        return {1, 1, -1};
    default:
        return {1, 1, 1};
    }
}

void MirrorMatrix(CMat4& matrix, const tagVertex3d& mirror, const tagVertex3d& centre) noexcept
{
    // Scale, translation and angles are all taken from the old matrix before it is replaced in the
    // last line.
    const CVec3 scale = matrix.GetScale();
    const CVec3 t = TranslationOf(matrix);
    const CVec3 angles = MirroredAngles(matrix, scale, mirror);
    CMat4 result = CMat4::FromScaling(scale.x, scale.y, scale.z);
    CMat4 rotation;
    rotation.RotationXYZ(angles.x, angles.y, angles.z);
    result.Multiply(rotation);
    // With centre.x 1 and t.x 4, a flipped axis gives 1 + 3 * -1 = -2; an axis that isn't flipped
    // gives back 4.
    result.m[12] = centre.x + (t.x - centre.x) * mirror.x;
    result.m[13] = centre.y + (t.y - centre.y) * mirror.y;
    result.m[14] = centre.z + (t.z - centre.z) * mirror.z;
    matrix = result;
}

// Fills the list with mirrored world matrices, parents before children. Each one is the mirrored
// key, if there is an animation, times the mirrored local matrix times the parent's mirrored world
// matrix.
void MirroredRestTransforms(IBone* bone, IAnimation* animation, LONG frame, const tagVertex3d& mirror,
                            const tagMatrix& parentWorld, CTransformList& list) noexcept
{
    const CMat4 local = LocalMatrixOf(bone);
    const CVec3 scale = local.GetScale();
    const CVec3 angles = MirroredAngles(local, scale, mirror);
    CMat4 mirrored = CMat4::FromScaling(scale.x, scale.y, scale.z);
    CMat4 rotation;
    rotation.RotationXYZ(angles.x, angles.y, angles.z);
    mirrored.Multiply(rotation);
    // Reflected through the origin, since the translation is relative to the parent; the caller's
    // centre plays no part in this list.
    const CVec3 t = Scaled(TranslationOf(local), mirror);
    mirrored.m[12] = t.x, mirrored.m[13] = t.y, mirrored.m[14] = t.z;

    // Stays the identity without an animation or without keys for this bone, and then the entry
    // holds the mirrored rest pose.
    CMat4 key;
    ComPtr<IUnknown> found;
    ComPtr<IAnimKeyList> keys;
    if (animation && SUCCEEDED(bone->GetAnimKeyList(animation, found.put())) && found && SUCCEEDED(found.As(&keys))) {
        float values[16];
        if (ComPtr<IKeyFrameList> track = TrackOf(keys.Get(), true);
            track && SUCCEEDED(track->GetInterpolatedValuesByFrame(frame, values, 16))) {
            CMat4 q;
            std::copy_n(values, 16, q.m);
            CMat4 turn;
            // The rotation is multiplied in before the translation below, so the key's move is not
            // turned by the key's own rotation.
            turn.SetRotationVec(MirrorAngles(q.GetEulerAngles(0), mirror));
            key.Multiply(turn);
        }
        if (ComPtr<IKeyFrameList> track = TrackOf(keys.Get(), false);
            track && SUCCEEDED(track->GetInterpolatedValuesByFrame(frame, values, 3))) {
            CMat4 move;
            move.Translation(values[0] * mirror.x, values[1] * mirror.y, values[2] * mirror.z);
            key.Multiply(move);
        }
    }
    key.Multiply(mirrored);
    key.Multiply(parentWorld);
    const BYTE id = BoneIdOf(bone);
    list[id] = key;
    list.used[id] = 1;
    try {
        // The children receive a reference to this bone's entry as their parent matrix, so a bone
        // below must not have the same ID, or it would overwrite the matrix while it is in use.
        for (const ComPtr<IBone>& child : ChildrenAnswering<IBone>(bone))
            MirroredRestTransforms(child.Get(), animation, frame, mirror, list[id], list);
    } catch (const std::bad_alloc&) {
    }
}

// Writes the mirrored local matrix and keys of one bone and then of all bones below it. Both lists
// are read only, and IDs index them, with 0 standing for no parent.
void MirrorBone(IBone* bone, IBone* parent, const tagVertex3d& mirror, const tagVertex3d& centre,
                const CTransformList& world, const CTransformList& mirrored, bool first) noexcept
{
    const BYTE id = BoneIdOf(bone);
    const BYTE parentId = parent ? BoneIdOf(parent) : 0;
    // A first bone takes its mirrored world matrix and is expressed relative to its parent, which
    // stays where it was. With the parent at x 2 and the bone at x 5, the mirrored place is -5 and
    // the new local offset is -7.
    CMat4 local = first ? mirrored[id] : world[id];
    local.Multiply(world[parentId].GetInverse());
    // The other bones start from their old local matrix, recovered from the snapshot, and are
    // mirrored relative to a parent that was mirrored before them. An offset of 3 from the parent
    // becomes -3.
    if (!first)
        MirrorMatrix(local, mirror, centre);
    MirrorKeyLists(bone, mirror);
    BestEffort(bone->put_LocalMatrix(&local));
    try {
        // The centre becomes the origin below the top, because it has already been accounted for
        // in the parent and would shift every child again.
        for (const ComPtr<IBone>& child : ChildrenAnswering<IBone>(bone))
            MirrorBone(child.Get(), bone, mirror, CVec3(), world, mirrored, false);
    } catch (const std::bad_alloc&) {
    }
}

// Mirrors either all bones from the top down or the topmost selected ones with their subtrees.
// Returns E_INVALIDARG without a usable skeleton, E_OUTOFMEMORY when a list can't be allocated, or
// the error of building the transform list.
HRESULT MirrorSkeleton(ISkeleton* skeleton, LONG direction, bool ownCentre, const tagVertex3d& centre,
                       bool allBones) noexcept
{
    ComPtr<IUserObject> object = UserObjectOf(skeleton);
    if (!object)
        return E_INVALIDARG;
    const CVec3 mirror = MirrorVector(direction);
    try {
        const std::vector<ComPtr<IBone>> top = TopBones(skeleton);
        std::vector<std::pair<ComPtr<IBone>, ComPtr<IBone>>> selected;
        if (!allBones)
            CollectFirstSelected(nullptr, top, selected);
        // Both lists are complete before the undo group opens, so a failure while building them
        // returns with the skeleton unchanged.
        auto mirroredRest = std::make_unique<CTransformList>();
        for (const ComPtr<IBone>& bone : top)
            MirroredRestTransforms(bone.Get(), nullptr, 0, mirror, CMat4(), *mirroredRest);
        auto rest = std::make_unique<CTransformList>();
        if (HRESULT hr = skeleton->BuildLocalTransformList(rest->entries, rest->used, CTransformList::kSize);
            FAILED(hr))
            return hr;

        CUndoGroup group(object.Get(), L"Mirror Skeleton");
        object->PreventUpdates(kPreventBoneUpdates, TRUE);
        if (allBones) {
            // With first false the mirrored list is never read, so the rest list simply fills both
            // places.
            for (const ComPtr<IBone>& bone : top)
                MirrorBone(bone.Get(), nullptr, mirror, centre, *rest, *rest, false);
        } else {
            for (const auto& [bone, parent] : selected) {
                // The first call places the bone by its mirror image through
                // the origin; the centre worked out here does not reach it.
                const CVec3 ownPlace = TranslationOf(LocalMatrixOf(bone.Get()));
                MirrorBone(bone.Get(), parent.Get(), mirror, ownCentre ? ownPlace : CVec3(centre), *rest, *mirroredRest,
                           true);
            }
        }
        object->PreventUpdates(kPreventBoneUpdates, FALSE);
        group.End(TRUE);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Mirrors the mesh, its key lists and all bones across the same plane and centre, so that skin and
// skeleton still fit together afterwards.
HRESULT MirrorMesh(ISkeleton* skeleton, IMesh* mesh, LONG direction, const tagVertex3d& centre) noexcept
{
    ComPtr<IUserObject> object = UserObjectOf(skeleton);
    if (!object || !mesh)
        return E_INVALIDARG;
    const CVec3 mirror = MirrorVector(direction);
    try {
        auto rest = std::make_unique<CTransformList>();
        if (HRESULT hr = skeleton->BuildLocalTransformList(rest->entries, rest->used, CTransformList::kSize);
            FAILED(hr))
            return hr;
        const std::vector<ComPtr<IBone>> top = TopBones(skeleton);
        // Moves the centre to the origin, flips, and moves back. With centre.x 2, a point at x 5
        // goes to 3, then -3, then -1, the same result MirrorMatrix gives for a top bone.
        CMat4 transform, step;
        transform.Translation(-centre.x, -centre.y, -centre.z);
        step.Scaling(mirror.x, mirror.y, mirror.z);
        transform.Multiply(step);
        step.Translation(centre.x, centre.y, centre.z);
        transform.Multiply(step);

        CUndoGroup group(object.Get(), L"Mirror All");
        // Has to come before TransformMesh and FaceReverseOrder, so that undo gets the mesh as it
        // was.
        mesh->CreateMeshUndoUnitEx(1, 940, 7, L"Mirror All");
        MirrorMeshKeys(mesh, transform);
        // Held over both the mesh and the bones, so updates do not run while only one of them is
        // mirrored.
        object->PreventUpdates(kPreventBoneUpdates, TRUE);
        mesh->TransformMesh(&transform, TRUE);
        // A mirror turns the winding of every face.
        mesh->FaceReverseOrder(0, TRUE);
        for (const ComPtr<IBone>& bone : top)
            MirrorBone(bone.Get(), nullptr, mirror, centre, *rest, *rest, false);
        object->PreventUpdates(kPreventBoneUpdates, FALSE);
        group.End(TRUE);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The vertex normals are rebuilt only when the mesh has a model among its parents; the change
    // event is fired either way.
    ComPtr<IUserObject> meshObject = UserObjectOf(mesh), modelObject;
    ComPtr<IModel> model;
    if (meshObject && SUCCEEDED(meshObject->GetParentByClassID(kClassModel, modelObject.put())) && modelObject &&
        SUCCEEDED(modelObject.As(&model)))
        mesh->CreateVertexNormals(model.Get());
    mesh->FireChangeEvent();
    return S_OK;
}

} // namespace kinovane
