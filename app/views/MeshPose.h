// The host's selected mesh posed at a time of an animation, written into a
// caller's mesh, so that a plug-in can read posed geometry without drawing
// it: skinned by the skeleton, or taken from the mesh keys when the view
// preference "AnimationType" asks for vertex animation.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <memory>
#include <vector>

namespace kinovane {

// S_OK; E_FAIL (nothing changed) when the host has no skeleton or no mesh is
// selected; E_INVALIDARG for a null host or target. A target with other
// counts than the source becomes a copy of it first, without bone
// assignments and with matID, groupID and smoothID -1. Positions and normals
// always start from the source's, so that two calls give the same pose.
HRESULT PoseSelectedMesh(IEditCharacter* host, ULONG time, IAnimation* animation, IMesh* target) noexcept;

// The places of `count` vertices skinned by the skeleton's pose at `frame`
// of the animation, as PoseSelectedMesh skins a mesh: what is measured on a
// posed mesh needs no copy of it. E_INVALIDARG without a skeleton, or
// without vertices or room for them when there are some.
HRESULT SkinPositionsAtFrame(ISkeleton* skeleton, IAnimation* animation, LONG frame, const tagVornVertex* vertices,
                             LONG count, tagVertex3d* out) noexcept;

struct SkinningMatrices;

// A running box of places, from where its caller starts it: a place lower
// than the minimum or higher than the maximum on an axis moves that side.
struct PlaceBox {
    tagVertex3d minimum, maximum;
    bool any = false;
};

// The skinning of a skeleton's pose at one frame, as SkinPositionsAtFrame
// skins: built once a frame, then asked vertex by vertex, so that what is
// measured on a posed mesh needs neither a copy of it nor a buffer of its
// places.
class CSkinningPose {
public:
    CSkinningPose();
    ~CSkinningPose();
    CSkinningPose(const CSkinningPose&) = delete;
    CSkinningPose& operator=(const CSkinningPose&) = delete;

    // Poses at `frame` of the animation: E_INVALIDARG without a skeleton,
    // E_OUTOFMEMORY; the vertices then stand where the mesh has them.
    HRESULT SetFrame(ISkeleton* skeleton, IAnimation* animation, LONG frame) noexcept;
    // Where the vertex stands in the pose.
    tagVertex3d Place(const tagVornVertex& vertex) const noexcept;
    // Grows `all` by the place of every vertex in the pose, and `marked` by
    // those whose flags have a bit of `mask`: the places Place gives, without
    // a call or a buffer per vertex.
    void Measure(const tagVornVertex* vertices, LONG count, ULONG mask, PlaceBox& all, PlaceBox& marked) const noexcept;

private:
    std::unique_ptr<SkinningMatrices> matrices_;
};

// The view preference "AnimationType" (0 skeletal, 1 vertex); 0 when the
// preference object or the value is missing.
LONG ReadAnimationType(IEditCharacter* host) noexcept;

// The key list of the mesh for the animation; null when either is missing
// or the mesh has no keys for it.
ComPtr<IMeshKeyList> MeshKeysOf(IMesh* mesh, IAnimation* animation) noexcept;
// The animation's frames a second; `fallback` when it has no positive rate.
float FramesPerSecond(IAnimation* animation, float fallback) noexcept;

// The screen vertices of a mesh, the one projection of drawing, picking and
// tools. With `keys`, the key positions at `time` (frames at `fps`; the
// vertices beyond the keys where the mesh has them) go into `keyPositions`
// and through the matrix of bone ID 0 alone; without, each vertex is skinned
// by `boneScreen` (by bone ID) and `keyPositions` is emptied. Answers whether
// the keys were used.
bool ProjectMeshVertices(const tagMatrix* boneScreen, const tagVornVertex* vertices, LONG count, IMeshKeyList* keys,
                         float fps, ULONG time, std::vector<tagVertex3d>& keyPositions, tagVertexScreen* out);

} // namespace kinovane
