/*
 * Clean-up commands for a character: dropping key lists whose animation is gone, flipping normals,
 * tidying bone weights and thinning out faces. The mesh edits share a pattern: record an undo
 * unit, change the vertex and face records in place under a lock, release the lock, then have the
 * host update the mesh. Face reduction adds passes over ever larger fans of faces, which pass
 * marks to each other and to the mesh's deletion through the flag bits of vertices and faces.
 */
#include "commands/MeshCleanup.h"

#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "mesh/MeshBuffer.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"
#include "mesh/VertexFaceMap.h"
#include "model/ModelClassIDs.h"
#include "undo/UndoGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kinovane {

namespace {

// Given to CreateMeshUndoUnitEx as its first argument by the weight clean-up, which passes 0 as
// the second; the normal flip passes 0 first and kFaceNormals second.
constexpr ULONG kVertexBlend = 2;
constexpr ULONG kFaceNormals = 8;
constexpr DWORD kSystemFlag = 16;
constexpr DWORD kRecursive = 1;

void Output(IEditCharacter* host, const wchar_t* text) noexcept
{
    if (host)
        host->OutputText(text);
}

// Every object below `parent` of the class or a class derived from it.
std::vector<ComPtr<IUserObject>> DescendantsDerivedFrom(IUnknown* parent, DWORD classId)
{
    // The objects are collected in full before the caller sees them, so it may remove them without
    // upsetting a running enumeration. A null parent or a failed query gives an empty list.
    std::vector<ComPtr<IUserObject>> found;
    ComPtr<IUserObject> object;
    ComPtr<IEnumUserObjects> items;
    LONG count = 0;
    if (!parent || FAILED(parent->QueryInterface(IID_PPV_ARGS(object.put()))) ||
        FAILED(object->GetChildrenByDerivedClassID(classId, items.put(), &count, kRecursive)) || !items)
        return found;
    for (;;) {
        ComPtr<IUserObject> item;
        ULONG fetched = 0;
        if (items->Next(1, item.put(), &fetched) != S_OK || fetched != 1)
            break;
        found.push_back(item);
    }
    return found;
}

// Removes the key lists below `parent` whose animation is gone; the number removed.
template <typename KeyList>
LONG RemoveOrphanKeyLists(IUnknown* parent, DWORD classId)
{
    LONG removed = 0;
    for (const ComPtr<IUserObject>& object : DescendantsDerivedFrom(parent, classId)) {
        ComPtr<KeyList> keys;
        ComPtr<IAnimation> animation;
        if (FAILED(object.As(&keys)))
            continue;
        // A key list without an animation answers E_FAIL with no pointer.
        BestEffort(keys->get_Animation(animation.put()));
        if (animation)
            continue;
        // The system flag is cleared first and the removal tried after that; a removal that fails
        // is not counted.
        object->SetFlags(kSystemFlag, 0);
        if (SUCCEEDED(object->RemoveSelf()))
            ++removed;
    }
    return removed;
}

std::wstring MeshName(IUnknown* mesh)
{
    ComPtr<IUserObject> object;
    // Starts out as all zeros, so a null mesh or a failed query gives an empty name. The last
    // element is set to 0 again below in case a long name fills the buffer.
    wchar_t name[64] = {};
    if (mesh && SUCCEEDED(mesh->QueryInterface(IID_PPV_ARGS(object.put()))))
        object->GetName(name, 64);
    name[63] = 0;
    return name;
}

// A vertex stores three blend values for up to four bones. A write to slot 3 is dropped, so
// callers can loop over all four slots.
void SetBlend(tagVornVertex& vertex, int slot, float value) noexcept
{
    float* blends[3] = {&vertex.blend0, &vertex.blend1, &vertex.blend2};
    if (slot >= 0 && slot < 3)
        *blends[slot] = value;
}

// ---- Reduce Face Count ----

constexpr USHORT kWasSelected = 0x4000;
// Marks a centre whose fan has been replaced in the running pass. GatherFan leaves it out of a
// neighbour's ring, which then comes up one vertex short, so fans that overlap a replaced one are
// refused.
constexpr USHORT kRemovedThisPass = 0x2000;
constexpr int kLargestFan = 31;

// Where a ring vertex was first met: a face and the corner in it. The new faces take their vertex
// index and texture coordinates from there.
struct RingCorner {
    LONG face;
    int corner;
};

CVec3 Position(const tagVornVertex& vertex) noexcept
{
    return CVec3(vertex.x, vertex.y, vertex.z);
}

tagVertex3d ToVertex(const tagVornVertex& v) noexcept
{
    return tagVertex3d{v.x, v.y, v.z};
}

CVec3 Minus(const tagVertex3d& a, const tagVertex3d& b) noexcept
{
    return CVec3(a.x - b.x, a.y - b.y, a.z - b.z);
}

// True when the ring, taken in the given order, is convex seen along the
// normal: every point lies on the inner side of each edge but the closing one.
bool ValidateFan(const tagVornVertex* vertices, const std::vector<USHORT>& ring, const std::vector<int>& order,
                 const CVec3& normal) noexcept
{
    // A ring of fewer than two points has no edge to test and passes; writing j + 1 < m keeps the
    // unsigned size from wrapping at 0.
    const size_t m = order.size();
    for (size_t j = 0; j + 1 < m; ++j) {
        const CVec3 from = Position(vertices[ring[size_t(order[j])]]);
        const CVec3 edge = Minus(Position(vertices[ring[size_t(order[j + 1])]]), from).Normalized();
        CVec3 out;
        // The normal crossed with the edge points to the left of the edge, which is the inside of
        // a counter-clockwise ring. With the normal along z and an edge along x, it points along
        // y.
        normal.Cross(edge, out);
        out.NormalizeInPlace();
        // Points on the edge itself give 0, and the small negative bound lets them pass despite
        // round-off.
        for (size_t k = 0; k < m; ++k)
            if (Minus(Position(vertices[ring[size_t(order[k])]]), from).Dot(out) < -0.000001f)
                return false;
    }
    return true;
}

// One vertex's fan as the pass examines it.
struct Fan {
    // corners runs parallel to ring. order holds positions in ring sorted by angle, and angles
    // runs parallel to order, not to ring.
    std::vector<LONG> faces;
    std::vector<USHORT> ring;
    std::vector<RingCorner> corners;
    std::vector<float> angles;
    std::vector<int> order;
};

// Gathers the faces and ring of `centre`; false when it is not a closed fan of n faces.
bool GatherFan(const CMeshLock& lock, const CVertexFaceMap& map, LONG centre, int n, Fan& fan)
{
    // A closed fan of n faces has n + 1 different vertices, the centre included, whereas an open
    // one has n + 2. For n = 4 that is 5 against 6, so counting is enough to tell them apart. The
    // vectors are cleared, not made anew, as one Fan serves the whole pass.
    fan.faces.clear();
    fan.ring.clear();
    fan.corners.clear();
    for (const CVertexFaceMap::Link* link = map.Head(centre); link; link = link->next) {
        fan.faces.push_back(link->face);
        if (LONG(fan.faces.size()) > n)
            return false;
        const tagVornTriangle& face = lock.faces[link->face];
        for (int corner = 0; corner < 3; ++corner) {
            const USHORT v = face.index[corner];
            if (std::find(fan.ring.begin(), fan.ring.end(), v) != fan.ring.end() ||
                (lock.vertices[v].flags & kRemovedThisPass))
                continue;
            fan.ring.push_back(v);
            fan.corners.push_back({link->face, corner});
        }
        if (LONG(fan.ring.size()) > n + 1)
            return false;
    }
    // Catches the shortfalls that the early exits above do not: a vertex with fewer than n faces,
    // or a ring that lacks a vertex removed in this pass.
    return LONG(fan.faces.size()) == n && LONG(fan.ring.size()) == n + 1;
}

// Compares every pair, not just neighbours, so small bends cannot add up: normals at 0, 10 and 20
// degrees fail a limit of 15 through the outer two. The materials must match as well, since the
// new faces take a single one.
bool FacesAgree(const CMeshLock& lock, const Fan& fan, float cosLimit) noexcept
{
    for (size_t a = 0; a < fan.faces.size(); ++a)
        for (size_t b = a + 1; b < fan.faces.size(); ++b) {
            const tagVornTriangle& fa = lock.faces[fan.faces[a]];
            const tagVornTriangle& fb = lock.faces[fan.faces[b]];
            if (CVec3(fa.faceNormal).Dot(fb.faceNormal) < cosLimit || fa.matID != fb.matID)
                return false;
        }
    return true;
}

// Orders the ring (centre removed) counter-clockwise about `avg`, from ring[0].
void OrderRing(const CMeshLock& lock, LONG centre, const CVec3& avg, Fan& fan)
{
    const CVec3 c = Position(lock.vertices[centre]);
    // The first ring vertex is the zero direction. side is perpendicular to it, a quarter turn
    // counter-clockwise about avg.
    const CVec3 ref = Minus(Position(lock.vertices[fan.ring[0]]), c).Normalized();
    CVec3 side;
    avg.Cross(ref, side);
    side.NormalizeInPlace();
    fan.angles.assign(1, 0.0f);
    fan.order.assign(1, 0);
    for (size_t k = 1; k < fan.ring.size(); ++k) {
        const CVec3 dir = Minus(Position(lock.vertices[fan.ring[k]]), c).Normalized();
        // Nearly parallel directions can give a dot product just beyond 1.
        const float cosine = std::clamp(dir.Dot(ref), -1.0f, 1.0f);
        // The arc cosine covers only 0 to 180 degrees. The sign against side tells the two halves
        // apart, so a vertex 90 degrees to the other side becomes 270.
        float angle = float(std::acos(cosine) * 57.29577951307855);
        if (side.Dot(dir) < 0)
            angle = 360.0f - angle;
        const auto at = std::upper_bound(fan.angles.begin(), fan.angles.end(), angle);
        // order has to be filled before angles, because inserting into angles invalidates `at`.
        // With ring[1] at 180 degrees and ring[2] at 90, order ends up as 0, 2, 1.
        fan.order.insert(fan.order.begin() + (at - fan.angles.begin()), int(k));
        fan.angles.insert(at, angle);
    }
}

// One pass over the vertices with exactly n faces; the number of faces removed.
LONG ReduceFaces(IMesh* mesh, int n, float cosLimit)
{
    // New faces wait here until the lock is gone, so the arrays and the map built from them stay
    // as they are throughout the walk.
    std::vector<tagVornTriangle> added;
    LONG removed = 0;
    {
        CMeshLock lock(mesh);
        // GatherFan uses the face indices to address vertices without a check of its own, so the
        // pass gives up here unless FacesAddress accepts them.
        if (!lock.Locked() || !FacesAddress(lock.faces, lock.faceCount, lock.vertexCount))
            return 0;
        CVertexFaceMap map;
        if (FAILED(map.Build(lock.vertexCount, lock.faces, lock.faceCount, 0)))
            return 0;
        Fan fan;
        for (LONG centre = 0; centre < lock.vertexCount; ++centre) {
            if (!GatherFan(lock, map, centre, n, fan) || !FacesAgree(lock, fan, cosLimit))
                continue;
            // The normalised sum of the face normals stands for the plane of the fan, both for
            // sorting the ring and for the convexity test.
            CVec3 avg;
            for (LONG f : fan.faces)
                avg.Add(lock.faces[f].faceNormal);
            avg.NormalizeInPlace();
            const auto self = std::find(fan.ring.begin(), fan.ring.end(), USHORT(centre));
            if (self == fan.ring.end())
                continue;
            // Up to here the ring contains the centre itself. The matching corner is erased first,
            // since the erase from ring invalidates `self`, from which the position is worked out.
            fan.corners.erase(fan.corners.begin() + (self - fan.ring.begin()));
            fan.ring.erase(self);
            OrderRing(lock, centre, avg, fan);
            if (!ValidateFan(lock.vertices, fan.ring, fan.order, avg))
                continue;
            // Selects the centre and its old faces for the DeleteSelection call at the end of the
            // pass. ReduceFaceCount has moved the user's own selection to another bit by then.
            lock.vertices[centre].flags |= kElementSelected;
            for (LONG f : fan.faces)
                lock.faces[f].flags |= kElementSelected;
            // The n faces around the centre give way to n - 2, so the gain is two whatever the
            // size: six faces become four.
            removed += 2;
            const auto corner = [&](int k) { return fan.corners[size_t(fan.order[size_t(k)])]; };
            // The material is the same across the fan, but the group and smoothing IDs are not
            // compared by FacesAgree; the new faces take them from this one face.
            const tagVornTriangle& first = lock.faces[corner(0).face];
            // Splits the ring into triangles that share its first corner. For n = 5 the corners
            // are (0, 2, 1), (0, 3, 2) and (0, 4, 3), each running against the counter-clockwise
            // order of the ring.
            for (int i = 1; i <= n - 2; ++i) {
                tagVornTriangle face;
                InitTriangleRecord(face);
                const int picks[3] = {0, i + 1, i};
                for (int k = 0; k < 3; ++k) {
                    const RingCorner from = corner(picks[k]);
                    // The vertex index and the texture coordinates are read from the same old
                    // corner, so they stay together. If the two faces at a ring vertex differ in
                    // their coordinates, those of the face met first are used.
                    face.index[k] = lock.faces[from.face].index[from.corner];
                    face.uv[k] = lock.faces[from.face].uv[from.corner];
                }
                ComputeFaceNormal(ToVertex(lock.vertices[face.index[0]]), ToVertex(lock.vertices[face.index[1]]),
                                  ToVertex(lock.vertices[face.index[2]]), face.faceNormal);
                for (tagVertex3d& normal : face.normals)
                    normal = face.faceNormal;
                face.matID = first.matID;
                face.groupID = first.groupID;
                face.smoothID = first.smoothID;
                added.push_back(face);
            }
            lock.vertices[centre].flags |= kRemovedThisPass;
        }
    }
    // The added faces hold vertex numbers from before the deletion, so they go in first; deleting
    // a vertex moves the numbers of those behind it.
    for (tagVornTriangle& face : added) {
        LONG index = 0;
        mesh->AddFace(&face, &index);
    }
    if (removed)
        mesh->DeleteSelection(0);
    return removed;
}

// Moves the selection bit to `to` from `from` on every vertex and face.
void MoveSelection(IMesh* mesh, USHORT from, USHORT to, USHORT clearVertices) noexcept
{
    CMeshLock lock(mesh);
    for (LONG v = 0; v < lock.vertexCount; ++v) {
        USHORT& flags = lock.vertices[v].flags;
        if (flags & from)
            flags = USHORT((flags & ~from) | to);
        // Applies to vertices alone, because the mark of the reduction passes is not set on faces.
        flags = USHORT(flags & ~clearVertices);
    }
    for (LONG f = 0; f < lock.faceCount; ++f) {
        USHORT& flags = lock.faces[f].flags;
        if (flags & from)
            flags = USHORT((flags & ~from) | to);
    }
}

} // namespace

void CleanUghFile(IEditCharacter* host) noexcept
{
    if (!host)
        return;
    ComBoundary([&] {
        // Both removals run inside this one group. A missing skeleton or mesh leaves its count at
        // 0, and the line for it is still written.
        CUndoGroup group(host, L"Clean Ugh File");
        ComPtr<ISkeleton> skeleton;
        LONG keyLists = 0;
        if (SUCCEEDED(host->GetSkeleton(skeleton.put())) && skeleton)
            keyLists = RemoveOrphanKeyLists<IAnimKeyList>(skeleton.Get(), kClassAnimKeyList);
        wchar_t text[96];
        swprintf(text, 96, L"Clean Ugh: Removed %ld Invalid AnimKeyLists\r\n", long(keyLists));
        Output(host, text);
        ComPtr<IMesh> mesh;
        LONG meshKeyLists = 0;
        if (SUCCEEDED(host->GetSelMesh(mesh.put())) && mesh)
            meshKeyLists = RemoveOrphanKeyLists<IMeshKeyList>(mesh.Get(), kClassMeshKeyList);
        swprintf(text, 96, L"Clean Ugh: Removed %ld Invalid MeshKeyLists\r\n", long(meshKeyLists));
        Output(host, text);
        return S_OK;
    });
}

// Bits 1, 2 and 4 of the mask negate x, y and z of the corner normals: with a mask of 4, (0.6, 0,
// 0.8) becomes (0.6, 0, -0.8). The face normals and the winding are not touched.
void FlipNormals(IEditCharacter* host, IMesh* mesh, LONG axisMask) noexcept
{
    if (!mesh)
        return;
    {
        CMeshLock lock(mesh);
        if (!lock.Locked() || lock.faceCount == 0)
            return;
        // Recorded before the first change, as the undo unit has to keep the old normals.
        mesh->CreateMeshUndoUnitEx(0, kFaceNormals, kMeshNotify | kMeshNoVerts,
                                   axisMask == 7 ? L"Reverse Normals" : L"Flip Normals");
        for (LONG f = 0; f < lock.faceCount; ++f)
            for (tagVertex3d& normal : lock.faces[f].normals) {
                if (axisMask & 1)
                    normal.x = -normal.x;
                if (axisMask & 2)
                    normal.y = -normal.y;
                if (axisMask & 4)
                    normal.z = -normal.z;
            }
    }
    // Runs after the block that holds the lock. Without a host the normals are flipped all the
    // same, just not announced.
    if (host)
        host->UpdateMesh(mesh, kMeshNotify | kMeshNoVerts);
}

// Runs the chosen steps in a fixed order: combine, limit the total, remove by range. Each step
// works on the weights the one before has left in w, so merged weights are judged by their sum. A
// null array or a count of 0 gives zero counts.
AssignmentCleanupCounts CleanVertexAssignments(tagVornVertex* vertices, LONG count,
                                               const AssignmentCleanup& options) noexcept
{
    AssignmentCleanupCounts counts;
    const LONG flags = options.flags;
    for (LONG index = 0; index < count && vertices; ++index) {
        tagVornVertex& vertex = vertices[index];
        BYTE* b = vertex.matrixIndex;
        float w[4];
        for (int i = 0; i < 3; ++i)
            w[i] = b[i] ? GetVertexWeight(vertex, i) : 0.0f;
        // The fourth weight counts only when its slot has a bone and the permitted total lies
        // between 0 and 1; otherwise it is taken as 0.
        w[3] = b[3] && options.maxTotal >= 0 && options.maxTotal <= 1 ? GetVertexWeight(vertex, 3) : 0.0f;
        if (flags & kCombineDuplicates)
            for (int i = 0; i < 4; ++i)
                for (int j = i + 1; j < 4 && b[i]; ++j) {
                    if (b[j] != b[i])
                        continue;
                    // The later slot is merged into the earlier: 0.3 and 0.2 for the same bone
                    // become 0.5 in the first slot, and the second is freed with bone index 0.
                    // Free slots are passed over by the b[i] test, or they would count as
                    // duplicates of each other.
                    w[i] += w[j];
                    SetBlend(vertex, i, w[i]);
                    b[j] = 0;
                    SetBlend(vertex, j, 0);
                    w[j] = 0;
                    ++counts.combined;
                }
        if (flags & kValidateTotals) {
            const float sum = w[0] + w[1] + w[2] + w[3];
            if (sum > options.maxTotal) {
                // Weights of 0.6, 0.4 and 0.25 add up to 1.25; with a limit of 1 the factor is 0.8
                // and they become 0.48, 0.32 and 0.2. Totals below the limit are not raised.
                const float r = options.maxTotal / sum;
                for (int i = 0; i < 3; ++i) {
                    SetBlend(vertex, i, r * w[i]);
                    w[i] = GetVertexWeight(vertex, i);
                }
                ++counts.adjusted;
            }
        }
        if (flags & kRemoveInRange)
            for (int i = 0; i < 4; ++i) {
                if (!b[i])
                    continue;
                // Each bound needs its own flag besides kRemoveInRange, and meeting either one is
                // enough. A weight equal to a bound stays. The remaining weights are not scaled up
                // to fill the gap.
                const bool more = (flags & kRemoveMoreThan) && w[i] > options.moreThan;
                const bool less = (flags & kRemoveLessThan) && w[i] < options.lessThan;
                if (!more && !less)
                    continue;
                b[i] = 0;
                SetBlend(vertex, i, 0);
                ++counts.removed;
            }
    }
    return counts;
}

void CleanAssignments(IEditCharacter* host, IModel* model, const AssignmentCleanup& options) noexcept
{
    ComPtr<IUserObject> folder;
    if (!model || options.flags == 0 || FAILED(model->GetMeshes(folder.put())) || !folder)
        return;
    ComBoundary([&] {
        std::vector<ComPtr<IMesh>> meshes;
        ComPtr<IUserObject> child;
        folder->GetFirstChild(child.put());
        while (child) {
            ComPtr<IMesh> mesh;
            if (SUCCEEDED(child.As(&mesh)))
                meshes.push_back(mesh);
            // The sibling goes into a pointer of its own because child is still the object being
            // asked. An empty pointer after the last child ends the loop.
            ComPtr<IUserObject> next;
            child->GetNextSibling(next.put());
            child = next;
        }
        for (const ComPtr<IMesh>& mesh : meshes) {
            const std::wstring name = MeshName(mesh.Get());
            // The copy is taken before anything changes, so that the
            // comparison afterwards tells whether the group is worth keeping.
            ComPtr<IMesh> copy;
            // Without a copy there is nothing to compare with, so the mesh is skipped before any
            // change.
            if (FAILED(mesh->Clone(kMeshNotify | kMeshUpdate, copy.put())) || !copy)
                continue;
            AssignmentCleanupCounts counts;
            {
                // Opened once per mesh, so each changed mesh is a separate undo step.
                CUndoGroup group(host, L"Clean Assignments");
                mesh->CreateMeshUndoUnitEx(kVertexBlend, 0, kMeshNotify | kMeshUpdate, L"Clean Assignments");
                {
                    CMeshLock lock(mesh.Get());
                    counts = CleanVertexAssignments(lock.vertices, lock.vertexCount, options);
                }
                // S_OK means that mesh and copy are equal, in which case End receives false. The
                // lock has been released by the inner block before this comparison.
                group.End(mesh->IsMeshEqual(copy.Get(), kMeshNotify | kMeshUpdate) != S_OK);
            }
            if (host)
                host->UpdateMesh(mesh.Get(), kMeshNotify | kMeshUpdate);
            // MeshName returns at most 63 characters, so the longest of the three messages fits.
            wchar_t text[160];
            if (options.flags & kCombineDuplicates) {
                swprintf(text, 160, L"%ls: Combined %ld duplicated bone influences", name.c_str(),
                         long(counts.combined));
                Output(host, text);
            }
            if (options.flags & kValidateTotals) {
                swprintf(text, 160, L"%ls: Adjusted %ld weight totals", name.c_str(), long(counts.adjusted));
                Output(host, text);
            }
            if (options.flags & kRemoveInRange) {
                swprintf(text, 160, L"%ls: Removed %ld assignments in weight range", name.c_str(),
                         long(counts.removed));
                Output(host, text);
            }
        }
        return S_OK;
    });
}

HRESULT ReduceFaceCount(IEditCharacter* host, IMesh* mesh, float angleDegrees, LONG* removedFaces,
                        LONG* removedVertices) noexcept
{
    // The results are set to 0 before the arguments are checked, so a refused call leaves them
    // defined.
    if (removedFaces)
        *removedFaces = 0;
    if (removedVertices)
        *removedVertices = 0;
    if (!host || !mesh)
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        LONG total = 0;
        {
            CUndoGroup group(host, L"Reduce Face Count");
            mesh->CreateMeshUndoUnit(kMeshNotify | kMeshUpdate, L"");
            // The passes delete whatever carries kElementSelected. The user's selection is parked
            // under another bit for that time, or it would be deleted along with the fans, and it
            // is put back afterwards.
            MoveSelection(mesh, kElementSelected, kWasSelected, 0);
            // The limit is compared with dot products of normals, so a larger angle means a
            // smaller limit: 60 degrees gives 0.5.
            const float cosLimit = float(std::cos(angleDegrees * 0.017453292519944444));
            // Every pass locks the mesh and builds its map anew, since the one before may have
            // changed the faces. Each size is tried once, in rising order, so a vertex that drops
            // to a smaller size later on is not looked at again.
            for (int n = 3; n <= kLargestFan; ++n)
                total += ReduceFaces(mesh, n, cosLimit);
            MoveSelection(mesh, kWasSelected, kElementSelected, kRemovedThisPass);
            host->UpdateMesh(mesh, kMeshNotify | kMeshNormals | kMeshUpdate);
        }
        if (removedFaces)
            *removedFaces = total;
        // Every removed centre vertex saves exactly two faces, so half the face count is the
        // number of vertices.
        if (removedVertices)
            *removedVertices = total / 2;
        return S_OK;
    });
}

} // namespace kinovane
