// The tables with which the exporters number bones, objects and shared
// vertices: bone parents by bone ID, the bones of a tree in walking order,
// object IDs to table entries, the corners that meet at each vertex, pairs
// of keys and the welded vertex values.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <vector>

namespace kinovane::kit {

// table[ID] = the parent's bone ID (0 = none) for every bone of the skeleton.
void BuildBoneParentTable(ISkeleton* skeleton, BYTE table[256]) noexcept;
// Stores parentId at the object's bone ID, then walks its bone children.
void BuildBoneParentTableRecursive(IUserObject* object, BYTE parentId, BYTE table[256]) noexcept;

// The bones below start, depth first (children that are no bones are
// skipped with their subtrees), into bones[0..255]; ids[0] = -1 and
// ids[ID] = the bone's position for each stored bone; other entries stay as
// the caller set them. Returns how many were stored: at most 256.
int CollectBones(IUserObject* start, ComPtr<IBone> bones[256], int ids[256]) noexcept;

// Object IDs to entries: entry 0 stands for no object (ID -1), entry ID + 1
// for the object of that ID.
class CObjectIdTable {
public:
    virtual ~CObjectIdTable() = default;
    // Fills one entry; the base leaves it as it is.
    virtual void OnObject(IUserObject* object, LONG id, LONG index, ULONG* entry, ULONG extra) noexcept;

    LONG maxId = -1;
    LONG size = 0;
    std::vector<ULONG> entries;
};
// The direct children of parent that derive from classId, numbered by their
// IDs: S_OK or E_OUTOFMEMORY.
HRESULT BuildObjectIdTable(CObjectIdTable& table, IUserObject* parent, DWORD classId, ULONG extra) noexcept;

// The corners of a mesh's faces by vertex: each record names a corner of a
// face and the value an exporter gave it, records of one vertex chained
// newest first.
struct CCornerRecord {
    USHORT corner = 0;
    LONG value = 0;
    const tagVornTriangle* face = nullptr;
    CCornerRecord* next = nullptr;
};

class CCornerIndex {
public:
    // Corners whose vertex is outside vertexCount are left out.
    HRESULT Build(LONG vertexCount, const tagVornTriangle* faces, LONG faceCount, LONG value) noexcept;
    void Clear() noexcept;
    // The vertex's first record, or null.
    CCornerRecord* First(LONG vertex) noexcept;

    LONG vertexCount = 0;
    std::vector<CCornerRecord> records;
    std::vector<CCornerRecord*> heads;
};

class CMeshExportBuffer {
public:
    void Clear() noexcept;
    // The value of the first record from `first` on whose corner matches the
    // texture coordinate, the normal (while normals are compared) and the
    // material; -1 when none does. With firstByNormal and material -1, the
    // first record whose normal matches.
    LONG FindCorner(const CCornerRecord* first, float u, float v, float nx, float ny, float nz,
                    ULONG materialId) const noexcept;

    CCornerIndex corners;
    bool compareNormals = true;
    bool firstByNormal = false;
};

// Triples of two keys and a value.
class CPairTable {
public:
    void Add(LONG a, LONG b, LONG value) noexcept;
    // The value of the first triple with both keys, or -1.
    LONG Find(LONG a, LONG b) const noexcept;

private:
    struct Triple {
        LONG a, b, value;
    };
    std::vector<Triple> triples_;
};

// The exporters' table of shared vertex values: unique values, the equality
// tolerance, the grid size the exporter sets and the nine neighbour cells
// searched around a value's cell.
struct CWeldGrid {
    CWeldGrid() noexcept;

    std::vector<tagVertex3d> values;
    float tolerance;
    LONG gridSize = 0;
    int neighbours[9][2];
};

} // namespace kinovane::kit
