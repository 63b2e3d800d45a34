/*
 * Computes where the vertices of a mesh lie at a time or frame of an animation, either from
 * interpolated vertex keys or from a palette of 256 bone matrices. BuildSkinning makes the palette
 * once per pose, and the vertices are then placed through it. CSkinningPose keeps one between
 * calls: SetFrame fills it, Place and Measure read it. PoseSelectedMesh chooses between keys and
 * bones by a view preference and writes the result into a target mesh while both meshes are
 * locked.
 */
#include "MeshPose.h"

#include "MeshAnimation.h"
#include "PointTransform.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "mesh/MeshBuffer.h"
#include "mesh/MeshLock.h"
#include "tree/TreeHelpers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kinovane {

// A setting that cannot be read counts as 0, with which PoseSelectedMesh poses by the skeleton;
// any other value makes it use vertex keys.
LONG ReadAnimationType(IEditCharacter* host) noexcept
{
    ComPtr<IUserObject> view;
    LONG type = 0;
    if (FAILED(GetUIObject(host, L"./schema/preferences/view", view.put())) || !view ||
        FAILED(view->GetValueLongByName(L"AnimationType", &type)))
        return 0;
    return type;
}

// Empty when the mesh or animation is null or the mesh has no IMeshAnimation. ProjectMeshVertices
// takes an empty list as the sign to use the bones.
ComPtr<IMeshKeyList> MeshKeysOf(IMesh* mesh, IAnimation* animation) noexcept
{
    ComPtr<IMeshAnimation> meshAnimation;
    ComPtr<IMeshKeyList> keys;
    if (mesh && animation && SUCCEEDED(mesh->QueryInterface(IID_PPV_ARGS(meshAnimation.put()))))
        meshAnimation->GetMeshKeyList(animation, keys.put());
    return keys;
}

float FramesPerSecond(IAnimation* animation, float fallback) noexcept
{
    float fps = 0;
    // Written as a negation so that a rate that is not a number also gives the fallback.
    if (!animation || FAILED(animation->get_FPS(&fps)) || !(fps > 0))
        return fallback;
    return fps;
}

// Projects the vertices to the screen and tells whether keys were used. Keyed positions already
// contain the movement, so they go through matrix 0 alone, while unkeyed vertices are skinned by
// their bones. keyPositions is the caller's buffer, which can keep its memory from call to call;
// it is left empty when there are no keys.
bool ProjectMeshVertices(const tagMatrix* boneScreen, const tagVornVertex* vertices, LONG count, IMeshKeyList* keys,
                         float fps, ULONG time, std::vector<tagVertex3d>& keyPositions, tagVertexScreen* out)
{
    if (!keys) {
        keyPositions.clear();
        SkinProjectVertices(boneScreen, vertices, out, count);
        return false;
    }
    keyPositions.assign(std::size_t(count), tagVertex3d{0, 0, 0});
    // Stays 0 if the number cannot be read, and then every vertex takes its place from the mesh.
    // The minimum below keeps the interpolation inside the buffer: 120 keys for 100 vertices ask
    // for 100.
    LONG keyed = 0;
    keys->GetNumVertices(&keyed);
    keyed = std::min(keyed, count);
    if (keyed > 0)
        keys->GetInterpolatedVertsByTime(time, fps, keyPositions.data(), nullptr, keyed);
    // Vertices beyond the keys stay where the mesh has them.
    for (LONG k = std::max<LONG>(keyed, 0); k < count; ++k)
        keyPositions[std::size_t(k)] = {vertices[k].x, vertices[k].y, vertices[k].z};
    ProjectPoints(boneScreen[0], keyPositions.data(), out, count);
    return true;
}

namespace {

// The pose of a mesh by its vertex keys; without keys nothing is written.
void PoseByMeshKeys(IMesh* source, ULONG time, IAnimation* animation, CMeshLock& target)
{
    ComPtr<IMeshAnimation> meshAnimation;
    ComPtr<IMeshKeyList> keys;
    if (!animation || FAILED(source->QueryInterface(IID_PPV_ARGS(meshAnimation.put()))) ||
        FAILED(meshAnimation->GetMeshKeyList(animation, keys.put())) || !keys)
        return;
    LONG count = 0;
    float fps = 0;
    BestEffort(animation->get_FPS(&fps));
    if (FAILED(keys->GetNumVertices(&count)) || count <= 0)
        return;
    // Sized by the key list, which may be longer than the mesh. The target is touched only after
    // the interpolation has succeeded, so a failure leaves it unchanged.
    std::vector<tagVertex3d> positions(std::size_t(count), tagVertex3d{0, 0, 0});
    if (FAILED(keys->GetInterpolatedVertsByTime(time, fps, positions.data(), nullptr, count)))
        return;
    // A key list shorter than the mesh moves the vertices it has.
    const LONG moved = std::min(count, target.vertexCount);
    for (LONG k = 0; k < moved; ++k) {
        tagVornVertex& v = target.vertices[k];
        v.x = positions[std::size_t(k)].x, v.y = positions[std::size_t(k)].y, v.z = positions[std::size_t(k)].z;
    }
}

} // namespace

// An index into either array is a bone's number in the transform lists, which are asked for 256
// entries.
struct SkinningMatrices {
    tagMatrix positions[256]; // inverse(rest) x posed
    tagMatrix normals[256];   // the same orthonormalised
};

namespace {

// The palette of the pose that `buildPosed` writes (a posed transform list
// of 256 entries, over the marks of the bones present): each bone's rest
// transform undone, then its posed one.
template <class BuildPosed>
std::unique_ptr<SkinningMatrices> BuildSkinning(ISkeleton* skeleton, BuildPosed&& buildPosed)
{
    auto matrices = std::make_unique<SkinningMatrices>();
    std::vector<tagMatrix> rest(256, tagMatrix(CMat4()));
    std::vector<ULONG> present(256, 0);
    // Identity to begin with, so that the normals entry of a bone that is not present changes
    // nothing.
    for (int i = 0; i < 256; ++i)
        matrices->positions[i] = matrices->normals[i] = CMat4();
    // Comes first because it also marks the bones present, and only their rest transforms are
    // inverted.
    skeleton->BuildLocalTransformList(rest.data(), present.data(), 256);
    for (std::size_t i = 0; i < 256; ++i)
        if (present[i]) {
            CMat4 inverse(rest[i]);
            inverse.Invert(inverse.Determinant());
            rest[i] = inverse;
        }
    // The posed transforms are written straight into positions, and the loop below replaces each
    // with its product. The call receives the same marks, so that loop goes by what they say
    // afterwards.
    buildPosed(matrices->positions, present.data());
    for (std::size_t i = 0; i < 256; ++i)
        if (present[i]) {
            CMat4 skinning(rest[i]);
            // The inverse takes a vertex into the bone's own space and the posed transform brings
            // it out again. For a bone moved from x = 10 to x = 15, a vertex at 12 becomes 2 and
            // then 17.
            skinning.Multiply(matrices->positions[i]);
            matrices->positions[i] = skinning;
            // After the position matrix is stored, since this changes the same variable; normals
            // are to be turned but not scaled.
            skinning.Orthonormalize();
            matrices->normals[i] = skinning;
        }
    return matrices;
}

tagVertex3d SkinnedPosition(const tagVornVertex& from, const SkinningMatrices& matrices) noexcept
{
    const float blends[3] = {from.blend0, from.blend1, from.blend2};
    return SkinPoint({from.x, from.y, from.z}, from.matrixIndex, blends, matrices.positions);
}

// Reads the unposed vertices from the source and writes to the target, so posing the same target
// again does not add up. The target's counts must not exceed the source's, as both loops index the
// source by them; PoseSelectedMesh sees to that.
void PoseBySkeleton(ISkeleton* skeleton, ULONG time, IAnimation* animation, const CMeshLock& source, CMeshLock& target)
{
    const std::unique_ptr<SkinningMatrices> matrices = BuildSkinning(skeleton, [&](tagMatrix* posed, ULONG* present) {
        skeleton->BuildTransformListTime(time, animation, posed, present, 256);
    });
    for (LONG k = 0; k < target.vertexCount; ++k) {
        const tagVertex3d p = SkinnedPosition(source.vertices[k], *matrices);
        tagVornVertex& to = target.vertices[k];
        to.x = p.x, to.y = p.y, to.z = p.z;
    }
    for (LONG f = 0; f < target.faceCount; ++f) {
        tagVornTriangle& face = target.faces[f];
        bool inRange = true;
        for (int c = 0; c < 3; ++c) {
            // Checked against both meshes, because the bone weights come from the source and the
            // posed positions from the target. A corner out of range is passed over and the others
            // still get their normals.
            if (face.index[c] >= source.vertexCount || face.index[c] >= target.vertexCount) {
                inRange = false;
                continue;
            }
            const tagVornVertex& from = source.vertices[face.index[c]];
            const float blends[3] = {from.blend0, from.blend1, from.blend2};
            face.normals[c] = SkinPoint(source.faces[f].normals[c], from.matrixIndex, blends, matrices->normals);
        }
        if (!inRange)
            continue;
        const tagVornVertex* v = target.vertices;
        // Taken from the posed corners, which can hang on different bones, so no single matrix
        // would turn the old face normal correctly. The vertex loop above must therefore have
        // finished.
        ComputeFaceNormal({v[face.index[0]].x, v[face.index[0]].y, v[face.index[0]].z},
                          {v[face.index[1]].x, v[face.index[1]].y, v[face.index[1]].z},
                          {v[face.index[2]].x, v[face.index[2]].y, v[face.index[2]].z}, face.faceNormal);
    }
}

} // namespace

// Defined here, where SkinningMatrices is a complete type that matrices_ can delete.
CSkinningPose::CSkinningPose() = default;
CSkinningPose::~CSkinningPose() = default;

HRESULT CSkinningPose::SetFrame(ISkeleton* skeleton, IAnimation* animation, LONG frame) noexcept
{
    if (!skeleton)
        return E_INVALIDARG;
    try {
        matrices_ = BuildSkinning(skeleton, [&](tagMatrix* posed, ULONG* present) {
            skeleton->BuildTransformListFrame(frame, animation, posed, present, 256);
        });
        return S_OK;
    } catch (const std::bad_alloc&) {
        // The earlier frame's palette is dropped too, so that Place does not go on answering with
        // an old pose.
        matrices_.reset();
        return E_OUTOFMEMORY;
    }
}

tagVertex3d CSkinningPose::Place(const tagVornVertex& vertex) const noexcept
{
    // Before a successful SetFrame the vertex stays where the mesh has it.
    return matrices_ ? SkinnedPosition(vertex, *matrices_) : tagVertex3d{vertex.x, vertex.y, vertex.z};
}

namespace {

// A PlaceBox in vector lanes, so that x, y and z are compared at once; the fourth lane is never
// stored back. Grow does not look at any, so the box passed in must already hold bounds that the
// first place can replace.
struct LaneBox {
    Lanes minimum, maximum;
    bool any;

    explicit LaneBox(const PlaceBox& box) noexcept
        : minimum{box.minimum.x, box.minimum.y, box.minimum.z, 0}, maximum{box.maximum.x, box.maximum.y, box.maximum.z,
                                                                           0},
          any(box.any)
    {
    }
    // As a place lower than the minimum moves it, and one higher than the maximum.
    void Grow(const Lanes& p) noexcept
    {
        // Chosen lane by lane: a minimum of (2, 5, 4) and a place of (1, 9, 3) give (1, 5, 3). A
        // coordinate that is not a number compares false and leaves the bound alone.
        minimum = p < minimum ? p : minimum;
        maximum = p > maximum ? p : maximum;
        any = true;
    }
    void Store(PlaceBox& box) const noexcept
    {
        box.minimum = {minimum[0], minimum[1], minimum[2]};
        box.maximum = {maximum[0], maximum[1], maximum[2]};
        box.any = any;
    }
};

} // namespace

// Extends both boxes from what they hold, so a mesh can be measured in several calls. Every vertex
// counts for the first box, those with a flag of the mask for the second as well; a mask of 0
// leaves the second unchanged.
void CSkinningPose::Measure(const tagVornVertex* vertices, LONG count, ULONG mask, PlaceBox& all,
                            PlaceBox& marked) const noexcept
{
    LaneBox allLanes(all), markedLanes(marked);
    const tagMatrix* bones = matrices_ ? matrices_->positions : nullptr;
    for (LONG k = 0; k < count; ++k) {
        const tagVornVertex& v = vertices[k];
        Lanes sum = {v.x, v.y, v.z, 1};
        if (bones) {
            const float blends[3] = {v.blend0, v.blend1, v.blend2};
            sum = SkinPointLanes(v.x, v.y, v.z, v.matrixIndex, blends, bones);
        }
        allLanes.Grow(sum);
        if (v.flags & mask)
            markedLanes.Grow(sum);
    }
    allLanes.Store(all);
    markedLanes.Store(marked);
}

HRESULT SkinPositionsAtFrame(ISkeleton* skeleton, IAnimation* animation, LONG frame, const tagVornVertex* vertices,
                             LONG count, tagVertex3d* out) noexcept
{
    // Null arrays are allowed when there are no vertices to place.
    if (!skeleton || (count > 0 && (!vertices || !out)))
        return E_INVALIDARG;
    CSkinningPose pose;
    if (const HRESULT hr = pose.SetFrame(skeleton, animation, frame); FAILED(hr))
        return hr;
    for (LONG k = 0; k < count; ++k)
        out[k] = pose.Place(vertices[k]);
    return S_OK;
}

HRESULT PoseSelectedMesh(IEditCharacter* host, ULONG time, IAnimation* animation, IMesh* target) noexcept
{
    if (!host || !target)
        return E_INVALIDARG;
    try {
        const LONG animationType = ReadAnimationType(host);
        ComPtr<ISkeleton> skeleton;
        ComPtr<IMesh> source;
        // The skeleton is required even if the pose will come from vertex keys.
        if (FAILED(host->GetSkeleton(skeleton.put())) || !skeleton || FAILED(host->GetSelMesh(source.put())) || !source)
            return E_FAIL;
        // Held by pointer so that the locks can be given up and taken again below.
        auto sourceLock = std::make_unique<CMeshLock>(source.Get());
        auto targetLock = std::make_unique<CMeshLock>(target);
        if (!sourceLock->Locked() || !targetLock->Locked())
            return E_FAIL;
        bool replaced = false;
        if (sourceLock->vertexCount != targetLock->vertexCount || sourceLock->faceCount != targetLock->faceCount) {
            // Both locks go before SetMesh replaces the target's contents, since their pointers
            // and counts belong to the old arrays. New ones are taken afterwards and checked
            // again.
            targetLock.reset();
            sourceLock.reset();
            if (FAILED(target->SetMesh(source.Get(), 0)))
                return E_FAIL;
            replaced = true;
            sourceLock = std::make_unique<CMeshLock>(source.Get());
            targetLock = std::make_unique<CMeshLock>(target);
            if (!sourceLock->Locked() || !targetLock->Locked())
                return E_FAIL;
        }
        if (animationType != 0) {
            // Moves vertices only: the normals stay as they are, and without keys so do the
            // positions.
            PoseByMeshKeys(source.Get(), time, animation, *targetLock);
        } else {
            // The same counts were checked; a copy that came out otherwise is posed as far as both go.
            targetLock->vertexCount = std::min(targetLock->vertexCount, sourceLock->vertexCount);
            targetLock->faceCount = std::min(targetLock->faceCount, sourceLock->faceCount);
            PoseBySkeleton(skeleton.Get(), time, animation, *sourceLock, *targetLock);
        }
        // Needed only for a fresh copy, because posing writes positions and normals and never
        // brings these fields back. The copy is already posed, so it loses its bone weights and
        // indices.
        if (replaced) {
            for (LONG k = 0; k < targetLock->vertexCount; ++k) {
                tagVornVertex& v = targetLock->vertices[k];
                v.blend0 = v.blend1 = v.blend2 = 0;
                std::fill(std::begin(v.matrixIndex), std::end(v.matrixIndex), BYTE(0));
            }
            for (LONG f = 0; f < targetLock->faceCount; ++f) {
                tagVornTriangle& face = targetLock->faces[f];
                // As a material ID this value names none, so CMaterialFaceLists puts such faces in
                // the list without a material.
                face.matID = face.groupID = face.smoothID = ULONG(-1);
            }
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace kinovane
