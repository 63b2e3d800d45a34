// Normals, measures and the tables derived from a mesh's records.
#include "mesh/MeshCore.h"

#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "math/FiniteValues.h"
#include "math/Math3d.h"
#include "mesh/VertexFaceMap.h"
#include "model/ModelClassIDs.h"
#include "model/ObjectArguments.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>

namespace kinovane {

namespace {

// Corner normals at one vertex closer than this (about 0.26 degrees) share an entry.
constexpr float kSameNormal = 0.99999f;
constexpr float kPi = 3.14159265358979323846f;

// The build mark of a normal table: a fingerprint of what a pose's normals
// are computed against (each face's vertices, packed by `indicesOf`, and the
// table entries of its corners), so that a rebuild of the same faces (undo,
// redo) gives the same mark and leaves poses computed against it as they
// are. Never 0.
template <typename IndicesOf>
uint64_t TableFingerprint(LONG faceCount, const tagFace* entries, LONG normalCount, IndicesOf indicesOf) noexcept
{
    // Eight bytes a step, and four faces at a time into four hashes of their
    // own joined at the end: each step waits for the one before, and one
    // hash over all the faces took twice as long. The shift brings the high
    // half's bits down, where the next steps spread them.
    constexpr uint64_t kBasis = 14695981039346656037ull;
    // With the same starting hash, two different values cannot meet in one step: multiplying by an
    // odd number and folding the high half down can both be undone. A later step can still make
    // two tables collide.
    auto mix = [](uint64_t& hash, uint64_t value) {
        hash = (hash ^ value) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 32;
    };
    uint64_t lanes[4] = {kBasis, kBasis, kBasis, kBasis};
    auto face = [&](uint64_t& lane, LONG f) {
        const LONG* corners = entries[f].index;
        mix(lane, indicesOf(f));
        // The first two entry indices share one step as the low and high half of a 64-bit value,
        // and the third takes a step of its own, so a face costs three steps.
        mix(lane, uint32_t(corners[0]) | uint64_t(uint32_t(corners[1])) << 32);
        mix(lane, uint32_t(corners[2]));
    };
    LONG f = 0;
    // With 10 faces, faces 0 to 7 go to lanes 0 to 3 in two rounds, and the loop below puts faces
    // 8 and 9 into lane 0. The split depends on the face count alone, so equal tables give equal
    // marks.
    for (; f + 4 <= faceCount; f += 4)
        for (int lane = 0; lane < 4; ++lane)
            face(lanes[lane], f + lane);
    for (; f < faceCount; ++f)
        face(lanes[0], f);
    uint64_t hash = kBasis;
    // The counts go in as well, so tables that differ only in how many faces or normals they hold
    // start their final hash differently.
    mix(hash, uint32_t(faceCount) | uint64_t(uint32_t(normalCount)) << 32);
    for (const uint64_t lane : lanes)
        mix(hash, lane);
    // 0 is kept for a table that was never built, so a hash that happens to be 0 becomes 1.
    return hash ? hash : 1;
}

// Room for `count` entries, left unwritten; empty when memory runs out.
template <typename Entry>
TableArray<Entry> AllocateTable(size_t count) noexcept
{
    constexpr size_t kLarge = 1024 * 1024;
    // A count whose byte size would wrap around is treated like a lack of memory, because the
    // wrapped product would ask for far too small a block.
    if (count > size_t(-1) / sizeof(Entry))
        return TableArray<Entry>();
    const size_t bytes = count * sizeof(Entry);
    // The array form without parentheses leaves plain entries unwritten, and the default deleter,
    // with workBytes 0, gives the block back with delete[].
    if (bytes < kLarge)
        return TableArray<Entry>(new (std::nothrow) Entry[count]);
    try {
        // The deleter carries the byte size, because FreeWorkMemory needs it and the pointer alone
        // would later be taken for a heap block.
        return TableArray<Entry>(static_cast<Entry*>(AllocateWorkMemory(bytes)), CTableRelease<Entry>{bytes});
    } catch (const std::bad_alloc&) {
        return TableArray<Entry>();
    }
}

uint64_t PackedIndices(const USHORT* index) noexcept
{
    // Each index gets 16 bits of its own, so {1, 2, 3} becomes 0x000300020001 and the corner order
    // counts. The casts widen before shifting; a shift by 32 would not fit an int.
    return index[0] | uint64_t(index[1]) << 16 | uint64_t(index[2]) << 32;
}

// Finds unique texture coordinates through a 256 x 256 grid of chains.
class CUVHash {
public:
    // May throw std::bad_alloc, which BuildUVTable catches. Each corner adds one entry at the
    // most, so reserving for all the corners means the later push_backs do not reallocate.
    bool Init(size_t corners)
    {
        heads_.assign(kCells * kCells, -1);
        entries_.reserve(corners);
        unique_.reserve(corners);
        return true;
    }
    // Gives the index of a known coordinate less than 0.0001 away, or adds this one. The first
    // match found wins, not the nearest, so the result depends on the order in which the corners
    // arrive.
    LONG FindOrAdd(float u, float v)
    {
        const int column = Cell(u), row = Cell(v);
        static constexpr int kOrder[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0},
                                             {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
        // A match can lie just across a cell border: u = 0.49999 falls into column 127 and u =
        // 0.50001 into column 128, yet they are only 0.00002 apart. A cell is about 0.0039 wide,
        // far more than the tolerance, so the direct neighbours are enough.
        for (const auto& step : kOrder) {
            const int c = column + step[0], r = row + step[1];
            if (c < 0 || r < 0 || c >= kCells || r >= kCells)
                continue;
            for (LONG e = heads_[size_t(r) * kCells + c]; e >= 0; e = entries_[size_t(e)].next) {
                const tagVertex2d& known = unique_[size_t(entries_[size_t(e)].index)];
                const float du = known.x - u, dv = known.y - v;
                // Squared distances are compared, which saves the root. A NaN coordinate fails
                // this test against everything, so each such corner gets an entry of its own.
                if (du * du + dv * dv < kTolerance)
                    return entries_[size_t(e)].index;
            }
        }
        const LONG index = LONG(unique_.size());
        unique_.push_back({u, v});
        LONG& head = heads_[size_t(row) * kCells + column];
        // The new entry points at the old head of its chain and then becomes the head, so the
        // chain runs from the latest to the earliest and ends at -1.
        entries_.push_back({index, head});
        head = LONG(entries_.size() - 1);
        return index;
    }
    std::vector<tagVertex2d>& Unique() { return unique_; }

private:
    static constexpr int kCells = 256;
    static constexpr float kTolerance = 0.0001f * 0.0001f;
    static int Cell(float value)
    {
        const float scaled = value * kCells;
        if (!(scaled > 0)) // NaN and negatives fall into the first cell
            return 0;
        // Everything from 255/256 upwards shares the last cell, so tiled coordinates such as 3.5
        // still match correctly but make its chain longer. The clamp also keeps huge values out of
        // the conversion to int.
        return scaled >= kCells - 1 ? kCells - 1 : int(scaled);
    }
    // A link of a chain: `index` points into unique_, `next` into entries_.
    struct Entry {
        LONG index;
        LONG next;
    };
    std::vector<LONG> heads_;
    std::vector<Entry> entries_;
    std::vector<tagVertex2d> unique_;
};

} // namespace

// Both new blocks are obtained before either member is replaced, which is how a failure leaves the
// old table whole. Arrays only grow here, and their old contents are not carried over.
HRESULT CMeshCore::EnsureNormalArrays(LONG n) noexcept
{
    const bool growNormals = n > 0 && normalCapacity_ < size_t(n);
    const bool growFaces = normalFaceCapacity_ < buffer_.faceCount;
    TableArray<tagVertex3d> normals;
    TableArray<tagFace> faces;
    if ((growNormals && !(normals = AllocateTable<tagVertex3d>(size_t(n)))) ||
        (growFaces && !(faces = AllocateTable<tagFace>(size_t(buffer_.faceCount)))))
        return E_OUTOFMEMORY;
    if (growNormals) {
        normals_ = std::move(normals);
        normalCapacity_ = size_t(n);
        // The new block holds nothing yet, so GetNormalInfo must not hand it out. The mark stays
        // until a build has succeeded.
        normalRebuild_ = true;
    }
    if (growFaces) {
        normalFaces_ = std::move(faces);
        normalFaceCapacity_ = buffer_.faceCount;
        normalRebuild_ = true;
    }
    return S_OK;
}

// Needs `corners` built from the present faces. It reads the normals stored in the face records
// without changing them, and leaves clearing the stale marks to its callers.
HRESULT CMeshCore::BuildNormalInfo(const CVertexCorners& corners) noexcept
{
    // The worst case is an entry for each corner, so 100 faces need room for 300 normals.
    // SharedEntry writes without checking the capacity and relies on this.
    if (HRESULT hr = EnsureNormalArrays(3 * buffer_.faceCount); FAILED(hr))
        return hr;
    const tagVornTriangle* faces = buffer_.faces.get();
    tagFace* entries = normalFaces_.get();
    LONG count = 0;
    for (LONG v = 0; v < corners.VertexCount(); ++v) {
        // Entries are shared within one vertex only: the search starts here, so equal normals at
        // two different vertices stay two entries.
        const LONG first = count;
        // A corner is coded as face * 4 + corner: 22 is face 5 (22 >> 2), corner 2 (22 & 3).
        for (const LONG *a = corners.Begin(v), *end = corners.End(v); a != end; ++a)
            entries[*a >> 2].index[*a & 3] = SharedEntry(first, count, faces[*a >> 2].normals[*a & 3]);
    }
    FinishNormalInfo(corners, count);
    return S_OK;
}

LONG CMeshCore::SharedEntry(LONG first, LONG& count, const tagVertex3d& normal) noexcept
{
    // The entries the vertex started so far are the only ones it compares,
    // and they lie just written.
    tagVertex3d* normals = normals_.get();
    // With first = 7 and count = 9, entries 7 and 8 are compared. If neither fits, the normal goes
    // to slot 9, count becomes 10 and 9 is returned.
    LONG k = first;
    // The dot product is the cosine of the angle only for normals of length 1. The negated test
    // makes a NaN normal match nothing, so it starts its own entry instead of joining another.
    while (k < count && !(static_cast<const CVec3&>(normals[k]).Dot(normal) > kSameNormal))
        ++k;
    if (k == count)
        normals[count++] = normal;
    return k;
}

void CMeshCore::FinishNormalInfo(const CVertexCorners& corners, LONG count) noexcept
{
    normalCount_ = count;
    tagFace* entries = normalFaces_.get();
    // A corner that names no vertex keeps the index it names.
    const USHORT* indices = corners.Indices();
    if (!corners.AllPlaced())
        for (LONG f = 0; f < buffer_.faceCount; ++f)
            for (int c = 0; c < 3; ++c)
                if (const USHORT index = indices[3 * f + c]; index >= corners.VertexCount())
                    entries[f].index[c] = index;
    // Taken last, because it reads three entries of every face, and those of corners without a
    // vertex are only written just above.
    normalTableBuild_ = TableFingerprint(buffer_.faceCount, entries, count,
                                         [indices](LONG f) { return PackedIndices(indices + 3 * f); });
}

// Regroups the corner normals the records already hold; it does not compute them from the
// geometry. The callers clear normalRebuild_ and normalMapStale_ once it succeeds.
HRESULT CMeshCore::RebuildNormalInfo() noexcept
{
    CVertexCorners corners;
    if (HRESULT hr = corners.Build(buffer_.vertexCount, buffer_.faces.get(), buffer_.faceCount); FAILED(hr))
        return hr;
    return BuildNormalInfo(corners);
}

// The way without smoothing groups: one normal per vertex, summed from the faces that name it, so
// every edge between faces sharing vertices looks smooth. The table index of a corner is simply
// its vertex index.
HRESULT CMeshCore::ComputeNormalsPerVertex() noexcept
{
    if (HRESULT hr = EnsureNormalArrays(buffer_.vertexCount); FAILED(hr)) {
        // Even when there is no room for the table, the face normals are brought up to date with
        // the vertices.
        buffer_.UpdateFaceNormals();
        return hr;
    }
    normalCount_ = buffer_.vertexCount;
    // The array may be fresh and unwritten or hold an older table, so the sums must start from
    // zero here.
    std::fill_n(normals_.get(), size_t(normalCount_), tagVertex3d{0, 0, 0});
    tagVornTriangle* faces = buffer_.faces.get();
    const LONG faceCount = buffer_.faceCount;
    // The face records are the bulk of the memory read: each face's normal
    // is computed and added to its corners in one pass over them.
    for (LONG f = 0; f < faceCount; ++f) {
        buffer_.UpdateFaceNormal(faces[f]);
        for (USHORT index : faces[f].index)
            if (index < normalCount_)
                static_cast<CVec3&>(normals_[index]).Add(faces[f].faceNormal);
    }
    // Only now are all the sums complete. Face normals (1, 0, 0) and (0, 0, 1) at one vertex add
    // up to (1, 0, 1) and end as about (0.707, 0, 0.707).
    for (LONG v = 0; v < normalCount_; ++v)
        static_cast<CVec3&>(normals_[size_t(v)]).NormalizeInPlace();
    for (LONG f = 0; f < faceCount; ++f)
        for (int c = 0; c < 3; ++c) {
            const USHORT index = faces[f].index[c];
            normalFaces_[size_t(f)].index[c] = index;
            // A corner whose index names no vertex gets a fixed normal, since reading the table
            // there would run past its end. Its table entry keeps the index, so whoever reads the
            // table must check entries against the normal count.
            faces[f].normals[c] = index < normalCount_ ? normals_[index] : tagVertex3d{0, 0, 1};
        }
    normalTableBuild_ = TableFingerprint(faceCount, normalFaces_.get(), normalCount_,
                                         [faces](LONG f) { return PackedIndices(faces[f].index); });
    // Cleared only on success; EnsureNormalArrays may have set normalRebuild_ a moment ago.
    normalRebuild_ = normalMapStale_ = false;
    return S_OK;
}

// Stores each threshold angle as its cosine, so the smoothing compares dot products directly and
// needs no arc cosine for each pair of corners.
HRESULT CMeshCore::GatherThresholds(IModel* model, std::vector<float>& table) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        ComPtr<IUserObject> folder;
        if (FAILED(model->GetSmoothingGroups(folder.put())) || !folder)
            return E_FAIL;
        ComPtr<IEnumUserObjects> groups;
        LONG count = 0;
        if (HRESULT hr = folder->GetChildrenByDerivedClassID(kClassSmoothingGroup, groups.put(), &count, 0); FAILED(hr))
            return hr;
        std::vector<std::pair<DWORD, float>> found;
        DWORD largest = 0;
        for (;;) {
            ComPtr<IUserObject> group;
            ULONG fetched = 0;
            if (groups->Next(1, group.put(), &fetched) != S_OK || fetched == 0)
                break;
            DWORD id = 0;
            group->GetID(&id);
            // Stays 0 degrees, a cosine of 1, when the object does not offer ISmoothingGroup.
            float threshold = 0;
            ComPtr<ISmoothingGroup> smoothing;
            if (SUCCEEDED(group.As(&smoothing)))
                BestEffort(smoothing->get_Threshold(&threshold));
            found.emplace_back(id, threshold);
            largest = std::max(largest, id);
        }
        table.assign(size_t(largest) + 2, std::cos(kPi));
        // Slot ID + 1 always exists because the table has largest + 2 slots: with IDs 3 and 7 it
        // has 9, and ID 7 lands in slot 8. A threshold of 60 degrees is stored as 0.5.
        for (const auto& [id, threshold] : found)
            table[size_t(id) + 1] = std::cos(threshold * kDegreesToRadians);
        return S_OK;
    });
}

HRESULT CMeshCore::ComputeSmoothedNormals(const std::vector<float>& thresholds) noexcept
{
    // Comes first because the sums below start from the face normals and the thresholds are tested
    // against them.
    buffer_.UpdateFaceNormals();
    CVertexCorners corners;
    if (HRESULT hr = corners.Build(buffer_.vertexCount, buffer_.faces.get(), buffer_.faceCount); FAILED(hr))
        return hr;
    // A vertex's corners with what the smoothing compares, side by side:
    // the pairs of a vertex read them there instead of from the records.
    struct Corner {
        CVec3 sum;
        CVec3 faceNormal;
        ULONG group;
    };
    WorkVector<Corner> at;
    try {
        // Sized once for the busiest vertex and reused for all the others; only the first n places
        // belong to the vertex at hand.
        at.resize(size_t(corners.MostAtOneVertex()));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The last step that can fail. No corner normal has been written up to here, so running out of
    // memory leaves those in the records as they were.
    if (HRESULT hr = EnsureNormalArrays(3 * buffer_.faceCount); FAILED(hr))
        return hr;
    // A group the model does not know smooths nothing (threshold 0: cos 0 = 1).
    auto thresholdOf = [&thresholds](ULONG group) {
        const size_t slot = size_t(group) + 1;
        return slot < thresholds.size() ? thresholds[slot] : 1.0f;
    };
    tagVornTriangle* faces = buffer_.faces.get();
    tagFace* entries = normalFaces_.get();
    LONG count = 0;
    // A smoothed corner's normal is its face normal plus, in the order of
    // the corners at its vertex, those of the other corners of its group
    // within the group's threshold of it, normalised; each vertex's corners
    // then take their table entries.
    for (LONG v = 0; v < corners.VertexCount(); ++v) {
        const LONG* list = corners.Begin(v);
        const size_t n = size_t(corners.End(v) - list);
        for (size_t i = 0; i < n; ++i) {
            const tagVornTriangle& face = faces[list[i] >> 2];
            at[i].faceNormal = at[i].sum = face.faceNormal;
            at[i].group = face.smoothID;
        }
        // Each pair is visited once and added both ways, so 6 corners take 15 tests. A corner
        // still receives the others in list order: first those before it, as `a` moves on, then
        // those after it.
        for (size_t a = 0; a < n; ++a) {
            const ULONG group = at[a].group;
            // Corners without a group keep the normal stored in the record, which is how normals
            // set by hand or by a load survive.
            if (group == kNoModelID)
                continue;
            const float limit = thresholdOf(group);
            // The test uses the untouched face normals, not the growing sums, so it does not
            // depend on what was added before. With a limit of 0.5, unit normals 45 degrees apart
            // (0.707) are joined and those 90 degrees apart (0) are not.
            for (size_t b = a + 1; b < n; ++b)
                if (at[b].group == group && limit < at[a].faceNormal.Dot(at[b].faceNormal)) {
                    at[a].sum.Add(at[b].faceNormal);
                    at[b].sum.Add(at[a].faceNormal);
                }
        }
        const LONG first = count;
        for (size_t i = 0; i < n; ++i) {
            tagVertex3d& normal = faces[list[i] >> 2].normals[list[i] & 3];
            if (at[i].group != kNoModelID) {
                at[i].sum.NormalizeInPlace();
                normal = at[i].sum;
            }
            // The record keeps the corner's exact normal, while the table entry holds that of the
            // first corner that started it; the two may differ slightly.
            entries[list[i] >> 2].index[list[i] & 3] = SharedEntry(first, count, normal);
        }
    }
    // A smoothed corner that names no vertex has its face normal alone.
    if (!corners.AllPlaced())
        for (LONG f = 0; f < buffer_.faceCount; ++f)
            for (int c = 0; c < 3; ++c)
                if (faces[f].smoothID != kNoModelID && corners.Indices()[3 * f + c] >= corners.VertexCount()) {
                    // A copy is normalised, so the face normal in the record stays as it is.
                    CVec3 normal = faces[f].faceNormal;
                    normal.NormalizeInPlace();
                    faces[f].normals[c] = normal;
                }
    FinishNormalInfo(corners, count);
    normalRebuild_ = normalMapStale_ = false;
    return S_OK;
}

// Without a model, each vertex gets one averaged normal; with one, its smoothing groups decide
// which faces blend. Both ways overwrite corner normals and rebuild the table.
STDMETHODIMP CMeshCore::CreateVertexNormals(IModel* pModel) noexcept
{
    // The thresholds come from the tree: they are read before the mesh is
    // locked, so that the tree lock is always taken before the mesh lock.
    std::vector<float> thresholds;
    ComPtr<IModel> model;
    if (HRESULT hr = CheckOptionalObjectArgument(static_cast<IMesh*>(this), pModel, model); FAILED(hr))
        return hr;
    pModel = model.Get();
    if (pModel)
        if (HRESULT hr = GatherThresholds(pModel, thresholds); FAILED(hr))
            return hr;
    // A new table of normals: what was computed against the old one follows.
    ShapeChange shape(*this);
    // Declared after `shape` and so destroyed before it: the mesh is unlocked by the time
    // OnShapeChanged runs.
    OwnLock lock(*this);
    // A caller that still holds LockMesh may be using pointers into the records or the tables,
    // which this operation would rewrite or replace.
    if (!lock.Exclusive())
        return E_FAIL;
    const HRESULT hr = pModel ? ComputeSmoothedNormals(thresholds) : ComputeNormalsPerVertex();
    // `true` says that the table is already built, so the end of `shape` does not mark it stale
    // again. After a failure nothing is announced.
    if (SUCCEEDED(hr))
        shape.Changed(true);
    return hr;
}

STDMETHODIMP CMeshCore::CreateNormalInfo() noexcept
{
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    HRESULT hr = RebuildNormalInfo();
    if (SUCCEEDED(hr)) {
        normalRebuild_ = normalMapStale_ = false;
        shape.Changed(true);
    }
    return hr;
}

STDMETHODIMP CMeshCore::GetNormalInfo(tagFace** ppFaces, LONG* pNumFaces, tagVertex3d** ppNormals,
                                      LONG* pNumNormals) noexcept
{
    OwnLock lock(*this);
    // The lock taken above counts as one, so 2 means that the caller holds one too; the section
    // lets in one thread at a time. The pointers handed out belong to the mesh, and the caller
    // must not free them.
    if (lockCount_ < 2)
        return E_FAIL;
    // A table built before the records last changed (an edit announced, the
    // records replaced by an undo step, a load or a merge) describes other
    // faces: it is built again from the faces, so that it never depends on
    // how the records came to be.
    if (!normalFaces_ || normalCapacity_ == 0 || normalCount_ <= 0 || normalRebuild_ || normalMapStale_ ||
        normalFaceCapacity_ < buffer_.faceCount) {
        if (HRESULT hr = RebuildNormalInfo(); FAILED(hr))
            return hr;
        normalRebuild_ = false;
        normalMapStale_ = false;
    }
    if (ppFaces)
        *ppFaces = normalFaces_.get();
    if (pNumFaces)
        *pNumFaces = buffer_.faceCount;
    if (ppNormals)
        *ppNormals = normals_.get();
    if (pNumNormals)
        *pNumNormals = normalCount_;
    return S_OK;
}

void CMeshCore::BuildUVTable() noexcept
{
    // Coordinates present mean a finished table, which serves every call until it is freed.
    if (!uvCoords_.empty())
        return;
    try {
        CUVHash hash;
        hash.Init(size_t(buffer_.faceCount) * 3);
        uvFaces_.assign(size_t(buffer_.faceCount), tagFace{});
        const tagVornTriangle* faces = buffer_.faces.get();
        for (LONG f = 0; f < buffer_.faceCount; ++f)
            for (int c = 0; c < 3; ++c)
                uvFaces_[size_t(f)].index[c] = hash.FindOrAdd(faces[f].uv[c].x, faces[f].uv[c].y);
        // Swapped in last, so uvCoords_ is filled only once every face has its indices. The early
        // return above relies on that.
        uvCoords_.swap(hash.Unique());
    } catch (const std::bad_alloc&) {
        FreeDerivedTables();
    }
}

STDMETHODIMP CMeshCore::GetVertexUVCoords(tagFace** ppFaces, LONG* pNumFaces, tagVertex2d** ppCoords,
                                          LONG* pNumCoords) noexcept
{
    OwnLock lock(*this);
    if (lockCount_ < 2)
        return E_FAIL;
    BuildUVTable();
    // A mesh without faces or a failed build still answers S_OK, with null pointers and zero
    // counts, so callers must look at the counts.
    const bool built = !uvCoords_.empty();
    if (ppFaces)
        *ppFaces = built ? uvFaces_.data() : nullptr;
    if (pNumFaces)
        *pNumFaces = built ? LONG(uvFaces_.size()) : 0;
    if (ppCoords)
        *ppCoords = built ? uvCoords_.data() : nullptr;
    if (pNumCoords)
        *pNumCoords = LONG(uvCoords_.size());
    return S_OK;
}

namespace {

// The colour and export-vertex tables: the mesh never fills them.
template <typename Items>
HRESULT EmptyTable(LONG lockCount, tagFace** faces, LONG* faceCount, Items** items, LONG* itemCount) noexcept
{
    // The callers pass the count with their own lock included, so these tables ask for a lock of
    // the caller's just as the filled ones do.
    if (lockCount < 2)
        return E_FAIL;
    if (faces)
        *faces = nullptr;
    if (faceCount)
        *faceCount = 0;
    if (items)
        *items = nullptr;
    if (itemCount)
        *itemCount = 0;
    return S_OK;
}

} // namespace

STDMETHODIMP CMeshCore::GetVertexDiffuse(tagFace** ppFaces, LONG* pNumFaces, ULONG** ppColors,
                                         LONG* pNumColors) noexcept
{
    OwnLock lock(*this);
    return EmptyTable(lockCount_, ppFaces, pNumFaces, ppColors, pNumColors);
}

STDMETHODIMP CMeshCore::GetVertexSpecular(tagFace** ppFaces, LONG* pNumFaces, ULONG** ppColors,
                                          LONG* pNumColors) noexcept
{
    OwnLock lock(*this);
    return EmptyTable(lockCount_, ppFaces, pNumFaces, ppColors, pNumColors);
}

STDMETHODIMP CMeshCore::GetExportVertices(tagVornVertexEx** ppVerts, LONG* pNumVerts) noexcept
{
    OwnLock lock(*this);
    return EmptyTable(lockCount_, nullptr, nullptr, ppVerts, pNumVerts);
}

bool CMeshCore::Extent(bool all, tagVertex3d& min, tagVertex3d& max) const noexcept
{
    // The box starts inside out, so the first vertex taken sets both ends, for coordinates within
    // these limits.
    CVec3 low(9999999.0f, 9999999.0f, 9999999.0f), high(-9999999.0f, -9999999.0f, -9999999.0f);
    bool any = false;
    auto take = [&](const tagVornVertex& v) {
        low.Set(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
        high.Set(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
        any = true;
    };
    const tagVornVertex* vertices = buffer_.vertices.get();
    for (LONG v = 0; v < buffer_.vertexCount; ++v)
        if (all || (vertices[v].flags & kElementSelected))
            take(vertices[v]);
    const tagVornTriangle* faces = buffer_.faces.get();
    // A selected face brings in its vertices even when they are not selected themselves. Taking a
    // vertex twice does no harm to a minimum or maximum.
    for (LONG f = 0; f < buffer_.faceCount; ++f)
        if (all || (faces[f].flags & kElementSelected))
            for (USHORT index : faces[f].index)
                if (index < buffer_.vertexCount)
                    take(vertices[index]);
    // Nothing counted, so the inside-out starting box must not reach the caller.
    if (!any)
        low = high = CVec3();
    min = low;
    max = high;
    return any;
}

STDMETHODIMP CMeshCore::GetBoundingBox(LONG bAll, tagVertex3d* pMin, tagVertex3d* pMax) noexcept
{
    if (!pMin || !pMax)
        return E_INVALIDARG;
    OwnLock lock(*this);
    Extent(bAll != 0, *pMin, *pMax);
    return S_OK;
}

// Measures from the middle of the bounding box, not from the centre of mass: vertices at x = 0, 1
// and 10 on one line give the centre 5 and the radius 5.
STDMETHODIMP CMeshCore::GetRadius(LONG bAll, float* pRadius) noexcept
{
    if (!pRadius)
        return E_INVALIDARG;
    OwnLock lock(*this);
    *pRadius = 0;
    if (buffer_.vertexCount == 0)
        return S_OK;
    tagVertex3d min, max;
    Extent(bAll != 0, min, max);
    const CVec3 centre((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
    float largest = 0;
    auto take = [&](const tagVornVertex& v) {
        const CVec3 d(v.x - centre.x, v.y - centre.y, v.z - centre.z);
        // Squared lengths are enough to find the farthest vertex, so a single root is taken at the
        // end.
        largest = std::max(largest, d.LengthSquared());
    };
    const tagVornVertex* vertices = buffer_.vertices.get();
    for (LONG v = 0; v < buffer_.vertexCount; ++v)
        if (bAll || (vertices[v].flags & kElementSelected))
            take(vertices[v]);
    const tagVornTriangle* faces = buffer_.faces.get();
    // Visits the same vertices as Extent did; otherwise the radius might not reach a vertex that
    // shaped the box.
    for (LONG f = 0; f < buffer_.faceCount; ++f)
        if (bAll || (faces[f].flags & kElementSelected))
            for (USHORT index : faces[f].index)
                if (index < buffer_.vertexCount)
                    take(vertices[index]);
    *pRadius = std::sqrt(largest);
    return S_OK;
}

// The plain mean of the vertex positions, each with the same weight whatever the size of its
// faces. Unlike the box and the radius, it ignores selected faces and counts selected vertices
// only.
STDMETHODIMP CMeshCore::GetCenterOfMass(LONG bAll, tagVertex3d* pCenter) noexcept
{
    if (!pCenter)
        return E_INVALIDARG;
    OwnLock lock(*this);
    // Summed in double, since adding many floats to a growing float total would lose their low
    // digits.
    double sum[3] = {0, 0, 0};
    LONG taken = 0;
    const tagVornVertex* vertices = buffer_.vertices.get();
    for (LONG v = 0; v < buffer_.vertexCount; ++v)
        if (bAll || (vertices[v].flags & kElementSelected)) {
            sum[0] += vertices[v].x, sum[1] += vertices[v].y, sum[2] += vertices[v].z;
            ++taken;
        }
    *pCenter =
        taken ? tagVertex3d{float(sum[0] / taken), float(sum[1] / taken), float(sum[2] / taken)} : tagVertex3d{0, 0, 0};
    return S_OK;
}

namespace {

// Tests whether each axis row still points along its own axis, to within about 0.8 degrees.
// Normalising takes the scale out of the test, and a mirrored axis fails it because its component
// is negative.
bool IsRotationFree(const CMat4& m) noexcept
{
    return CVec3(m.m[0], m.m[1], m.m[2]).Normalized().x > 0.9999f &&
           CVec3(m.m[4], m.m[5], m.m[6]).Normalized().y > 0.9999f &&
           CVec3(m.m[8], m.m[9], m.m[10]).Normalized().z > 0.9999f;
}

} // namespace

STDMETHODIMP CMeshCore::TransformMesh(tagMatrix* pMatrix, LONG bAll) noexcept
{
    // A matrix with a number that is none would leave no position a number.
    if (!pMatrix || !FiniteMatrix(*pMatrix))
        return E_INVALIDARG;
    // Exclusive() is not asked for, because no count or array changes: a caller may transform the
    // mesh while holding its own lock.
    OwnLock lock(*this);
    const CMat4 matrix(*pMatrix);
    tagVornVertex* vertices = buffer_.vertices.get();
    for (LONG v = 0; v < buffer_.vertexCount; ++v)
        if (bAll || (vertices[v].flags & kElementSelected)) {
            tagVertex3d p{vertices[v].x, vertices[v].y, vertices[v].z};
            TransformVec3(matrix, p, p);
            vertices[v].x = p.x, vertices[v].y = p.y, vertices[v].z = p.z;
        }
    CMat4 normalMatrix(matrix);
    // Normals are directions, so the translation must not move them.
    normalMatrix.m[12] = normalMatrix.m[13] = normalMatrix.m[14] = 0;
    auto transform = [&normalMatrix](tagVertex3d& normal, bool normalise) {
        TransformVec3(normalMatrix, normal, normal);
        if (normalise)
            static_cast<CVec3&>(normal).NormalizeInPlace();
    };
    tagVornTriangle* faces = buffer_.faces.get();
    if (bAll) {
        if (IsRotationFree(normalMatrix))
            return S_OK;
        const CVec3 scale = normalMatrix.GetScale();
        // A matrix that keeps lengths leaves unit normals at length 1, so the normalising is
        // skipped for every corner.
        const bool unit =
            std::fabs(scale.x - 1) < 0.00001f && std::fabs(scale.y - 1) < 0.00001f && std::fabs(scale.z - 1) < 0.00001f;
        for (LONG f = 0; f < buffer_.faceCount; ++f)
            for (tagVertex3d& normal : faces[f].normals)
                transform(normal, !unit);
        return S_OK;
    }
    for (LONG f = 0; f < buffer_.faceCount; ++f)
        for (int c = 0; c < 3; ++c) {
            // With a selection, each corner follows its own vertex, so a face on the border of the
            // selection has some normals turned and the others left alone.
            const USHORT index = faces[f].index[c];
            if (index < buffer_.vertexCount && (vertices[index].flags & kElementSelected))
                transform(faces[f].normals[c], true);
        }
    return S_OK;
}

} // namespace kinovane
