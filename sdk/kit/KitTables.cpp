/*
 * Builds the lookup tables used around skeletons and meshes: parent bones by id, bones in tree
 * order, objects by id, triangle corners by vertex, and values by a pair of numbers. The tree
 * functions walk children through ForEachChild, which holds a reference to the object being
 * visited. The corner index links records inside its own array into one chain per vertex, and
 * FindCorner searches such a chain for a matching corner. Running out of memory is caught where
 * tables are sized or grown, as these functions are noexcept.
 */
#include "KitTables.h"

#include "com/BestEffort.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kinovane::kit {

namespace {

// A bone whose id cannot be read counts as 0, the value that also stands for no parent in
// BuildBoneParentTable.
BYTE BoneId(IBone* bone) noexcept
{
    BYTE id = 0;
    return SUCCEEDED(bone->get_ID(&id)) ? id : 0;
}

// Calls visit for each direct child of the object.
template <class Visit>
void ForEachChild(IUserObject* object, Visit visit) noexcept
{
    ComPtr<IUserObject> child;
    if (FAILED(object->GetFirstChild(child.put())))
        return;
    while (child) {
        // The next sibling is asked for only after the visit, so a visitor must not take the child
        // out of its parent.
        visit(child.Get());
        ComPtr<IUserObject> next;
        if (FAILED(child->GetNextSibling(next.put())))
            break;
        child = next;
    }
}

// Walks depth first, so a bone is stored before the bones below it. The starting object is not
// stored, and a child that is not a bone is passed over with everything below it.
void CollectBelow(IUserObject* object, ComPtr<IBone> bones[256], std::vector<IBone*>& order, int& count) noexcept
{
    ForEachChild(object, [&](IUserObject* child) {
        ComPtr<IBone> bone;
        if (FAILED(child->QueryInterface(bone.put())) || !bone)
            return;
        // Beyond 256 bones the walk goes on counting but stores nothing. The raw pointers in order
        // stay valid because bones holds the references.
        if (count < 256) {
            bones[count] = bone;
            order.push_back(bone.Get());
        }
        ++count;
        CollectBelow(child, bones, order, count);
    });
}

float DistanceSq(const tagVertex2d& a, float u, float v) noexcept
{
    return (a.x - u) * (a.x - u) + (a.y - v) * (a.y - v);
}

} // namespace

void BuildBoneParentTable(ISkeleton* skeleton, BYTE table[256]) noexcept
{
    // Ids without a bone and bones without a parent both stay 0.
    std::memset(table, 0, 256);
    if (!skeleton)
        return;
    for (int id = 0; id < 256; ++id) {
        ComPtr<IBone> bone;
        if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone)
            continue;
        ComPtr<IBone> parent;
        if (SUCCEEDED(bone->GetParentBone(parent.put())) && parent)
            table[id] = BoneId(parent.Get());
    }
}

void BuildBoneParentTableRecursive(IUserObject* object, BYTE parentId, BYTE table[256]) noexcept
{
    if (!object)
        return;
    ComPtr<IBone> bone;
    // The recursion ends at anything that is not a bone, so bones below such an object get no
    // entry.
    if (FAILED(object->QueryInterface(bone.put())) || !bone)
        return;
    const BYTE id = BoneId(bone.Get());
    // The parent is the id handed down by the caller, not one asked from the bone.
    table[id] = parentId;
    ForEachChild(object, [&](IUserObject* child) {
        ComPtr<IBone> childBone;
        if (SUCCEEDED(child->QueryInterface(childBone.put())) && childBone)
            BuildBoneParentTableRecursive(child, id, table);
    });
}

int CollectBones(IUserObject* start, ComPtr<IBone> bones[256], int ids[256]) noexcept
{
    int count = 0;
    std::vector<IBone*> order;
    try {
        // CollectBelow pushes at most 256 entries, so with this reserve push_back need not
        // allocate inside noexcept code.
        order.reserve(256);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (start)
        CollectBelow(start, bones, order, count);
    // Only entry 0 is preset, and a bone with id 0 replaces it. Entries for other ids that no bone
    // has keep what the caller put there.
    ids[0] = -1;
    for (std::size_t i = 0; i < order.size(); ++i)
        ids[BoneId(order[i])] = int(i);
    // The walk may count past 256, but no more than that were stored.
    return std::min(count, 256);
}

void CObjectIdTable::OnObject(IUserObject*, LONG, LONG, ULONG*, ULONG) noexcept {}

// Works in two passes because the table's size depends on the largest id: the first gathers the
// matching children and that id, the second reports each child with its entry.
HRESULT BuildObjectIdTable(CObjectIdTable& table, IUserObject* parent, DWORD classId, ULONG extra) noexcept
{
    std::vector<ComPtr<IUserObject>> matching;
    LONG maxId = 0;
    try {
        if (parent)
            ForEachChild(parent, [&](IUserObject* child) {
                // Compared with S_OK itself, as another success code such as S_FALSE would pass
                // SUCCEEDED.
                if (child->DerivesFromID(classId) != S_OK)
                    return;
                DWORD id = 0;
                BestEffort(child->GetID(&id));
                maxId = std::max(maxId, LONG(id));
                matching.emplace_back(child);
            });
        // Entry 0 belongs to no object and id i lies at i + 1. With ids 0 and 3 there are 5
        // entries, and id 3 uses entry 4.
        table.entries.assign(std::size_t(maxId) + 2, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    table.maxId = maxId;
    table.size = maxId + 2;
    // The call for entry 0 comes before any child, with id and index -1.
    table.OnObject(nullptr, -1, -1, &table.entries[0], extra);
    LONG index = 0;
    for (const ComPtr<IUserObject>& child : matching) {
        DWORD id = 0;
        BestEffort(child->GetID(&id));
        table.OnObject(child.Get(), LONG(id), index++, &table.entries[std::size_t(id) + 1], extra);
    }
    return S_OK;
}

HRESULT CCornerIndex::Build(LONG count, const tagVornTriangle* faces, LONG faceCount, LONG value) noexcept
{
    Clear();
    try {
        heads.assign(std::size_t(std::max(count, 0L)), nullptr);
        // Sized once before linking: heads and next point into this array, so growing it later
        // would leave them dangling.
        records.assign(std::size_t(std::max(faceCount, 0L)) * 3, CCornerRecord{});
    } catch (const std::bad_alloc&) {
        Clear();
        return E_OUTOFMEMORY;
    }
    vertexCount = count;
    for (LONG f = 0; f < faceCount; ++f)
        for (USHORT corner = 0; corner < 3; ++corner) {
            const USHORT vertex = faces[f].index[corner];
            // A corner that names a vertex outside the range is left unlinked, and its record
            // stays empty.
            if (vertex >= count)
                continue;
            CCornerRecord& record = records[std::size_t(f) * 3 + corner];
            // The record keeps a pointer to the face, so the faces must outlive the index.
            record = {corner, value, &faces[f], heads[vertex]};
            // Each record goes in at the front of its chain. If faces 0 and 1 share a vertex,
            // First gives the corner of face 1 and its next the one of face 0.
            heads[vertex] = &record;
        }
    return S_OK;
}

void CCornerIndex::Clear() noexcept
{
    records.clear();
    heads.clear();
    vertexCount = 0;
}

CCornerRecord* CCornerIndex::First(LONG vertex) noexcept
{
    return vertex >= 0 && vertex < LONG(heads.size()) ? heads[std::size_t(vertex)] : nullptr;
}

void CMeshExportBuffer::Clear() noexcept
{
    corners.Clear();
}

LONG CMeshExportBuffer::FindCorner(const CCornerRecord* first, float u, float v, float nx, float ny, float nz,
                                   ULONG materialId) const noexcept
{
    auto normalMatches = [&](const CCornerRecord& r) {
        const tagVertex3d& n = r.face->normals[r.corner];
        // For unit normals 0.9999 allows an angle of about 0.8 degrees.
        return !compareNormals || n.x * nx + n.y * ny + n.z * nz >= 0.9999f;
    };
    // In this mode neither texture coordinates nor material count, and the first corner with a
    // fitting normal wins.
    if (firstByNormal && materialId == ULONG(-1)) {
        for (const CCornerRecord* r = first; r; r = r->next)
            if (normalMatches(*r))
                return r->value;
        return -1;
    }
    for (const CCornerRecord* r = first; r; r = r->next)
        if (DistanceSq(r->face->uv[r->corner], u, v) < 1e-6f && normalMatches(*r) && r->face->matID == materialId)
            return r->value;
    return -1;
}

void CPairTable::Add(LONG a, LONG b, LONG value) noexcept
{
    try {
        triples_.push_back({a, b, value});
    } catch (const std::bad_alloc&) {
        // Without room the triple is not kept, as the table promises.
    }
}

LONG CPairTable::Find(LONG a, LONG b) const noexcept
{
    // The pair is ordered, so (1, 2) does not find (2, 1). Add does not look for duplicates, and
    // the earliest triple wins.
    for (const Triple& t : triples_)
        if (t.a == a && t.b == b)
            return t.value;
    return -1;
}

CWeldGrid::CWeldGrid() noexcept : tolerance(9.999999e-9f)
{
    // The 3 x 3 block of cell offsets around a cell, row by row, with the cell itself in the
    // middle at index 4.
    const int offsets[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    std::memcpy(neighbours, offsets, sizeof neighbours);
}

} // namespace kinovane::kit
