/*
 * Binds mesh vertices to the bones of a rig by geometry alone, writing one bone with full weight
 * into slot 0 of each vertex it handles. AutoAssignToRig first collects what can fail, the
 * vertex-to-face map and the list of vertices, then clears those vertices and runs the passes over
 * them. The passes share their state through slot 0 itself, where bone id 0 means unassigned, so
 * their order matters: visibility claims what it can, the nearest-bone pass fills the rest, and
 * the cone pass moves vertices up to parent bones.
 */
#include "mesh/selection/AutoAssign.h"

#include "com/ComObject.h"
#include "math/RayPlane.h"
#include "mesh/VertexFaceMap.h"
#include "mesh/selection/SelectionFlags.h"

#include <cfloat>
#include <cmath>

namespace kinovane {

namespace {

// NaN fails both comparisons and gives 0, so the crossing test treats such a point as lying on the
// plane.
int Sign(float value) noexcept
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

CVec3 Minus(const tagVertex3d& a, const tagVertex3d& b) noexcept
{
    return CVec3(a.x - b.x, a.y - b.y, a.z - b.z);
}

CVec3 PositionOf(const tagVornVertex& v) noexcept
{
    return CVec3(v.x, v.y, v.z);
}

// An end on the plane is no crossing. This keeps a vertex, rounding aside, from counting as hidden
// behind the faces it belongs to.
bool SegmentCrossesFace(const CVec3& a, const CVec3& b, const CVec3& p0, const CVec3& p1, const CVec3& p2,
                        const CVec3& n) noexcept
{
    const int sideA = Sign(Minus(a, p0).Dot(n));
    const int sideB = Sign(Minus(b, p0).Dot(n));
    if (sideA == 0 || sideB == 0 || sideA == sideB)
        return false;
    tagVertex3d hit = a;
    // The ends lie strictly on opposite sides, so the line cannot be parallel to the plane and the
    // hit falls between them.
    IntersectRayPlane(a, Minus(b, a), p0, n, hit);
    auto inside = [&](const CVec3& from, const CVec3& to) {
        CVec3 cross;
        Minus(hit, from).Cross(Minus(to, from), cross);
        // Zero counts as inside, so a segment through an edge shared by two faces is not missed by
        // both. The operand order of the cross product goes with the direction of the face
        // normals; changing only one of them turns inside into outside.
        return cross.Dot(n) >= 0;
    };
    return inside(p0, p1) && inside(p1, p2) && inside(p2, p0);
}

void AssignSlot0(tagVornVertex& v, BYTE bone) noexcept
{
    v.matrixIndex[0] = bone;
    v.blend0 = 1.0f;
}

// Holds references only, so buffer, rig, list and map must outlive it. It expects the listed
// vertices to have been cleared beforehand.
class CAutoAssigner {
public:
    CAutoAssigner(CMeshBuffer& buffer, const CBoneRig& rig, const std::vector<LONG>& listed,
                  const CVertexFaceMap& faceMap, float cosine) noexcept
        : buffer_(buffer), rig_(rig), listed_(listed), faceMap_(faceMap), cosine_(cosine)
    {
    }

    // Vertices inside the cone of a bone with one child whose faces all face away from the bone.
    void VisibilityPass() noexcept
    {
        for (const CBoneRig::Bone& bone : rig_.bones) {
            // With exactly one child the bone's direction is unambiguous. Children are indexes
            // into bones, while Position takes a bone's id.
            if (bone.children.size() != 1)
                continue;
            const CVec3& p = rig_.Position(bone.id);
            const CVec3 axis = Minus(rig_.Position(rig_.bones[size_t(bone.children[0])].id), p).Normalized();
            for (LONG index : listed_) {
                tagVornVertex& v = buffer_.vertices[size_t(index)];
                const CVec3 toVertex = Minus(PositionOf(v), p);
                const CVec3 d = toVertex.Normalized();
                if (d.Dot(axis) < cosine_ || !FacesAwayFrom(index, d))
                    continue;
                // Among several bones that see the vertex the closest wins; on a tie the earlier
                // one stays, because the comparison is strict.
                if (v.matrixIndex[0] == 0 ||
                    toVertex.LengthSquared() < Minus(PositionOf(v), rig_.Position(v.matrixIndex[0])).LengthSquared())
                    AssignSlot0(v, bone.id);
            }
        }
    }

    void NearestPass(bool checkCrossings) noexcept
    {
        for (LONG index : listed_) {
            tagVornVertex& v = buffer_.vertices[size_t(index)];
            const CVec3 position = PositionOf(v);
            // The test for 0 comes first, so no position is looked up for an unassigned vertex.
            // With checkCrossings a bone whose line to the vertex passes through the mesh is given
            // up as well, but the search below goes by distance alone and may choose it again.
            const bool needsBone =
                v.matrixIndex[0] == 0 ||
                (checkCrossings && SegmentCrossesMesh(buffer_, rig_.Position(v.matrixIndex[0]), position));
            if (!needsBone)
                continue;
            float nearest = FLT_MAX;
            for (const CBoneRig::Bone& bone : rig_.bones) {
                const float d2 = Minus(position, rig_.Position(bone.id)).LengthSquared();
                if (d2 < nearest) {
                    nearest = d2;
                    AssignSlot0(v, bone.id);
                }
            }
        }
    }

    // Children before their parents, so that a vertex can climb more than one level.
    void ConePass() noexcept
    {
        for (size_t i = 0; i < rig_.bones.size(); ++i)
            if (rig_.bones[i].parent < 0)
                ReassignOutsideCone(int(i));
    }

private:
    bool FacesAwayFrom(LONG vertex, const CVec3& d) const noexcept
    {
        // A vertex without faces passes, and so does a face exactly edge-on to d.
        for (const CVertexFaceMap::Link* link = faceMap_.Head(vertex); link; link = link->next)
            if (d.Dot(buffer_.faces[size_t(link->face)].faceNormal) < 0)
                return false;
        return true;
    }

    void ReassignOutsideCone(int index) noexcept
    {
        const CBoneRig::Bone& bone = rig_.bones[size_t(index)];
        // The children hand their rejected vertices to this bone before its own test below, which
        // may pass them on to its parent.
        for (int child : bone.children)
            ReassignOutsideCone(child);
        if (bone.parent < 0)
            return;
        const BYTE parentId = rig_.bones[size_t(bone.parent)].id;
        const CVec3& p = rig_.Position(bone.id);
        // A leaf has no child to point at, so its axis continues the direction from its parent.
        // With several children the first one sets the axis.
        const CVec3 axis = bone.children.empty()
                               ? Minus(p, rig_.Position(parentId)).Normalized()
                               : Minus(rig_.Position(rig_.bones[size_t(bone.children[0])].id), p).Normalized();
        for (LONG vertex : listed_) {
            tagVornVertex& v = buffer_.vertices[size_t(vertex)];
            // Only the index changes; the full weight in blend0 stays valid for the parent.
            if (v.matrixIndex[0] == bone.id && Minus(PositionOf(v), p).Normalized().Dot(axis) < cosine_)
                v.matrixIndex[0] = parentId;
        }
    }

    CMeshBuffer& buffer_;
    const CBoneRig& rig_;
    const std::vector<LONG>& listed_;
    const CVertexFaceMap& faceMap_;
    const float cosine_;
};

} // namespace

bool SegmentCrossesMesh(const CMeshBuffer& buffer, const CVec3& a, const CVec3& b) noexcept
{
    for (LONG f = 0; f < buffer.faceCount; ++f) {
        const tagVornTriangle& face = buffer.faces[size_t(f)];
        // Must come before the indexes are used to read vertices; a face that fails it cannot
        // block a segment.
        if (!FacesAddress(&face, 1, buffer.vertexCount))
            continue;
        if (SegmentCrossesFace(a, b, PositionOf(buffer.vertices[face.index[0]]),
                               PositionOf(buffer.vertices[face.index[1]]), PositionOf(buffer.vertices[face.index[2]]),
                               face.faceNormal))
            return true;
    }
    return false;
}

// The angle is in degrees and measured from a bone's axis, so 60 accepts directions whose dot
// product with the axis is at least 0.5. A whichVerts other than 0, 1 or 2 lists nothing, and an
// algorithm other than 1 or 2 runs the nearest-bone pass alone.
HRESULT AutoAssignToRig(CMeshBuffer& buffer, const CBoneRig& rig, LONG whichVerts, LONG algorithm, float angle) noexcept
{
    const float cosine = std::cos(angle * kDegreesToRadians);
    CVertexFaceMap faceMap;
    std::vector<LONG> listed;
    // Everything that can fail comes before the first change.
    HRESULT hr = ComBoundary([&] {
        if (HRESULT built = faceMap.Build(buffer.vertexCount, buffer.faces.get(), buffer.faceCount, 0); FAILED(built))
            return built;
        listed.reserve(size_t(buffer.vertexCount));
        for (LONG i = 0; i < buffer.vertexCount; ++i) {
            const tagVornVertex& v = buffer.vertices[size_t(i)];
            const bool unassigned =
                v.matrixIndex[0] == 0 && v.matrixIndex[1] == 0 && v.matrixIndex[2] == 0 && v.matrixIndex[3] == 0;
            if (whichVerts == 0 || (whichVerts == 1 && unassigned) || (whichVerts == 2 && IsSelected(v.flags)))
                listed.push_back(i);
        }
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    // Must follow the listing, which reads the old indexes to find unassigned vertices. If the rig
    // has no bones, the listed vertices stay cleared.
    for (LONG index : listed) {
        tagVornVertex& v = buffer.vertices[size_t(index)];
        v.matrixIndex[0] = v.matrixIndex[1] = v.matrixIndex[2] = v.matrixIndex[3] = 0;
        v.blend0 = v.blend1 = v.blend2 = 0.0f;
    }
    CAutoAssigner assigner(buffer, rig, listed, faceMap, cosine);
    if (algorithm == 1)
        assigner.VisibilityPass();
    assigner.NearestPass(algorithm == 1);
    if (algorithm == 2)
        assigner.ConePass();
    return S_OK;
}

} // namespace kinovane
