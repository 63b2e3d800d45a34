#include "mesh/strips/TriangleStrips.h"

#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace kinovane {

namespace {

// Texture coordinates of an edge's two sides agree when their squared
// distance is below this (the single-precision value, compared in double).
constexpr double kSameUV = double(0.0001f);

// Material and smoothing-group order: no ID (-1) first, then ascending.
uint64_t GroupKey(ULONG id) noexcept
{
    return id == kNoModelID ? 0 : uint64_t(id) + 1;
}

// The working data of one build. Faces of the current group are numbered
// 0, 1, ... in group order; keys name strip vertices.
class StripBuilder {
public:
    StripBuilder(const std::atomic<LONG>& cancel, std::atomic<float>& progress) : cancel_(cancel), progress_(progress)
    {
    }

    HRESULT Build(const CMeshLock& mesh, const tagFace* normalFaces, LONG normalCount, LONG maxStripLen,
                  StripSearch search);

    std::vector<tagTriStrip> strips;
    std::vector<tagVertexTriStrip> table;
    std::unique_ptr<tagIndexTriStrip[]> indices;
    size_t indexCount = 0;

private:
    struct Edge {
        ULONG key0, key1; // smaller first
        LONG faceA = -1, faceB = -1;
        LONG nextOfKey = -1;
    };
    struct GroupFace {
        LONG meshFace;
        LONG edge[3];
    };

    const ULONG* Keys(LONG groupFace) const noexcept { return &keys_[size_t(group_[groupFace].meshFace) * 3]; }
    const tagVornTriangle& Face(LONG groupFace) const noexcept { return faces_[group_[groupFace].meshFace]; }

    void BuildAdjacency();
    LONG FindEdge(ULONG a, ULONG b) const noexcept;
    // The slot of the face whose edge joins keys a and b, or -1.
    int FindSlot(LONG groupFace, ULONG a, ULONG b) const noexcept;
    bool UVsAgree(const Edge& edge) const noexcept;
    template <bool Emit>
    LONG Grow(LONG start, int startEdge, LONG limit);
    HRESULT FindBestStrip(LONG limit, bool& found);
    HRESULT FindBestStripExhaustively(LONG limit, bool& found);
    LONG TrialLength(LONG start, int startEdge, LONG limit);

    const std::atomic<LONG>& cancel_;
    std::atomic<float>& progress_;
    const tagVornTriangle* faces_ = nullptr;
    std::vector<ULONG> keys_;
    std::vector<GroupFace> group_;
    std::vector<Edge> edges_;
    std::vector<LONG> headOfKey_;
    std::vector<uint8_t> used_;
    // Trial growth marks faces with the trial's number instead of copying
    // the used flags for every trial.
    std::vector<uint32_t> trialMark_;
    uint32_t trial_ = 0;
    // The starts of the group (face * 3 + edge) in a max-heap ordered by the
    // length each gave when last tried, then by position. Using faces only
    // ever shortens a strip, so a key is never below the start's real length
    // and a start tried again that still ranks first is the best one.
    struct Candidate {
        LONG length;
        LONG position;
    };
    static bool RanksBelow(const Candidate& x, const Candidate& y) noexcept
    {
        return x.length != y.length ? x.length < y.length : x.position > y.position;
    }
    std::vector<Candidate> heap_;
    tagTriStrip* current_ = nullptr;
};

HRESULT StripBuilder::Build(const CMeshLock& mesh, const tagFace* normalFaces, LONG normalCount, LONG maxStripLen,
                            StripSearch search)
{
    const LONG faceCount = mesh.faceCount;
    faces_ = mesh.faces;
    // A table entry per normal when normals tell corners apart, else per vertex.
    const bool byNormal = normalCount >= mesh.vertexCount;
    table.assign(size_t(byNormal ? normalCount : mesh.vertexCount), tagVertexTriStrip{0, 0});
    keys_.resize(size_t(faceCount) * 3);
    for (LONG f = 0; f < faceCount; ++f)
        for (int c = 0; c < 3; ++c) {
            const LONG position = faces_[f].index[c];
            const LONG normal = normalFaces[f].index[c];
            if (position >= mesh.vertexCount || normal < 0 || normal >= normalCount)
                return E_FAIL;
            const ULONG key = ULONG(byNormal ? normal : position);
            table[key] = {position, normal};
            keys_[size_t(f) * 3 + c] = key;
        }
    strips.reserve(size_t(faceCount));
    indices.reset(new tagIndexTriStrip[size_t(faceCount) * 3]);
    headOfKey_.assign(table.size(), -1);

    std::vector<LONG> order(static_cast<size_t>(faceCount));
    for (LONG f = 0; f < faceCount; ++f)
        order[size_t(f)] = f;
    std::stable_sort(order.begin(), order.end(), [this](LONG x, LONG y) {
        const uint64_t mx = GroupKey(faces_[x].matID), my = GroupKey(faces_[y].matID);
        return mx != my ? mx < my : GroupKey(faces_[x].smoothID) < GroupKey(faces_[y].smoothID);
    });

    LONG done = 0;
    for (size_t begin = 0; begin < order.size();) {
        const tagVornTriangle& first = faces_[order[begin]];
        size_t end = begin + 1;
        while (end < order.size() && faces_[order[end]].matID == first.matID &&
               faces_[order[end]].smoothID == first.smoothID)
            ++end;
        group_.clear();
        for (size_t i = begin; i < end; ++i)
            group_.push_back({order[i], {-1, -1, -1}});
        BuildAdjacency();
        const LONG n = LONG(group_.size());
        used_.assign(size_t(n), 0);
        trialMark_.assign(size_t(n), 0);
        trial_ = 0;
        // No strip is longer than the limit and none is shorter than its
        // start face: every start begins at that bound, in position order,
        // which already is a heap.
        const LONG bound = std::max(maxStripLen, LONG(1));
        heap_.resize(size_t(n) * 3);
        for (LONG i = 0; i < n * 3; ++i)
            heap_[size_t(i)] = {bound, i};
        for (;;) {
            strips.push_back({first.matID, 0, indices.get() + indexCount});
            current_ = &strips.back();
            bool found = false;
            const HRESULT hr = search == StripSearch::Lazy ? FindBestStrip(maxStripLen, found)
                                                           : FindBestStripExhaustively(maxStripLen, found);
            if (FAILED(hr))
                return hr;
            if (!found) {
                strips.pop_back();
                break;
            }
            indexCount += size_t(current_->count);
            done += current_->count - 2;
            progress_ = float(done) / float(faceCount);
            Sleep(0);
        }
        begin = end;
    }
    return S_OK;
}

LONG StripBuilder::FindEdge(ULONG a, ULONG b) const noexcept
{
    const ULONG key0 = std::min(a, b), key1 = std::max(a, b);
    for (LONG e = headOfKey_[key0]; e >= 0; e = edges_[size_t(e)].nextOfKey)
        if (edges_[size_t(e)].key1 == key1)
            return e;
    return -1;
}

void StripBuilder::BuildAdjacency()
{
    // Only the keys of the previous group are reset, not the whole table.
    for (const Edge& edge : edges_)
        headOfKey_[edge.key0] = -1;
    edges_.clear();
    for (LONG g = 0; g < LONG(group_.size()); ++g) {
        const ULONG* key = Keys(g);
        for (int slot = 0; slot < 3; ++slot) {
            const ULONG a = key[slot], b = key[(slot + 1) % 3];
            LONG e = FindEdge(a, b);
            if (e >= 0) {
                // Only the first two faces of an edge ever join a strip.
                if (edges_[size_t(e)].faceB < 0)
                    edges_[size_t(e)].faceB = g;
            } else {
                Edge edge;
                edge.key0 = std::min(a, b), edge.key1 = std::max(a, b);
                edge.faceA = g;
                edge.nextOfKey = headOfKey_[edge.key0];
                e = LONG(edges_.size());
                edges_.push_back(edge);
                headOfKey_[edge.key0] = e;
            }
            group_[size_t(g)].edge[slot] = e;
        }
    }
}

int StripBuilder::FindSlot(LONG groupFace, ULONG a, ULONG b) const noexcept
{
    const ULONG key0 = std::min(a, b), key1 = std::max(a, b);
    for (int slot = 0; slot < 3; ++slot) {
        const Edge& edge = edges_[size_t(group_[size_t(groupFace)].edge[slot])];
        if (edge.key0 == key0 && edge.key1 == key1)
            return slot;
    }
    return -1;
}

bool StripBuilder::UVsAgree(const Edge& edge) const noexcept
{
    auto corner = [this](LONG groupFace, ULONG key) {
        const ULONG* keys = Keys(groupFace);
        return keys[0] == key ? 0 : keys[1] == key ? 1 : 2;
    };
    for (ULONG key : {edge.key0, edge.key1}) {
        const tagVertex2d& a = Face(edge.faceA).uv[corner(edge.faceA, key)];
        const tagVertex2d& b = Face(edge.faceB).uv[corner(edge.faceB, key)];
        const double du = double(a.x) - double(b.x), dv = double(a.y) - double(b.y);
        if (!(du * du + dv * dv < kSameUV))
            return false;
    }
    return true;
}

// Grows a strip from a face and its start edge as far as the limit allows.
// A trial (Emit false) marks faces for this trial only and writes nothing.
template <bool Emit>
LONG StripBuilder::Grow(LONG start, int startEdge, LONG limit)
{
    auto isUsed = [this](LONG g) { return used_[size_t(g)] || (!Emit && trialMark_[size_t(g)] == trial_); };
    auto take = [this](LONG g) {
        if (Emit)
            used_[size_t(g)] = 1;
        else
            trialMark_[size_t(g)] = trial_;
    };
    auto emit = [this](LONG g, int corner) {
        if (Emit) {
            const tagVertex2d& uv = Face(g).uv[corner];
            current_->pIndex[current_->count++] = {uv.x, uv.y, LONG(Keys(g)[corner])};
        }
    };
    if (isUsed(start))
        return 0;
    const ULONG* key = Keys(start);
    const int c1 = (startEdge + 1) % 3, c2 = (startEdge + 2) % 3;
    emit(start, startEdge);
    emit(start, c1);
    emit(start, c2);
    take(start);
    LONG faces = 1;
    ULONG before = key[c1], last = key[c2];
    LONG currentFace = start;
    int slot = FindSlot(start, before, last);
    if (slot < 0)
        return faces;
    while (faces < limit) {
        const Edge& edge = edges_[size_t(group_[size_t(currentFace)].edge[slot])];
        const LONG next = edge.faceB == currentFace ? edge.faceA : edge.faceB;
        if (next < 0 || isUsed(next) || !UVsAgree(edge))
            break;
        const ULONG* nextKey = Keys(next);
        auto onEdge = [&edge](ULONG k) { return k == edge.key0 || k == edge.key1; };
        const int corner = !onEdge(nextKey[0]) ? 0 : onEdge(nextKey[1]) ? 2 : 1;
        const ULONG added = nextKey[corner];
        const int nextSlot = FindSlot(next, last, added);
        if (nextSlot < 0)
            break;
        // Strip triangle number `faces` is (before, last, added), wound the
        // other way round when odd: a neighbour wound against its strip
        // would come out turned over, so it starts a strip of its own.
        const ULONG w0 = faces & 1 ? last : before, w1 = faces & 1 ? before : last;
        const bool sameWinding = (nextKey[0] == w0 && nextKey[1] == w1 && nextKey[2] == added) ||
                                 (nextKey[1] == w0 && nextKey[2] == w1 && nextKey[0] == added) ||
                                 (nextKey[2] == w0 && nextKey[0] == w1 && nextKey[1] == added);
        if (!sameWinding)
            break;
        emit(next, corner);
        ++faces;
        before = last;
        last = added;
        take(next);
        currentFace = next;
        slot = nextSlot;
    }
    return faces;
}

LONG StripBuilder::TrialLength(LONG start, int startEdge, LONG limit)
{
    if (++trial_ == 0) {
        std::fill(trialMark_.begin(), trialMark_.end(), 0u);
        trial_ = 1;
    }
    return Grow<false>(start, startEdge, limit);
}

// The longest strip of the unused faces, the first in position order among
// equals. Only starts that rise to the top of the heap are grown again.
HRESULT StripBuilder::FindBestStrip(LONG limit, bool& found)
{
    found = false;
    while (!heap_.empty()) {
        if (cancel_.load())
            return E_FAIL;
        std::pop_heap(heap_.begin(), heap_.end(), RanksBelow);
        Candidate candidate = heap_.back();
        heap_.pop_back();
        const LONG g = candidate.position / 3;
        const int e = int(candidate.position % 3);
        if (used_[size_t(g)])
            continue;
        candidate.length = TrialLength(g, e, limit);
        if (heap_.empty() || !RanksBelow(candidate, heap_.front())) {
            Grow<true>(g, e, limit);
            found = true;
            return S_OK;
        }
        heap_.push_back(candidate);
        std::push_heap(heap_.begin(), heap_.end(), RanksBelow);
    }
    return S_OK;
}

// The same choice by growing every start of every unused face: the
// reference that the lazy search must match.
HRESULT StripBuilder::FindBestStripExhaustively(LONG limit, bool& found)
{
    LONG bestLength = 0, bestFace = -1;
    int bestEdge = 0;
    for (LONG g = 0; g < LONG(group_.size()); ++g) {
        if (cancel_.load())
            return E_FAIL;
        if (used_[size_t(g)])
            continue;
        for (int e = 0; e < 3; ++e)
            if (const LONG length = TrialLength(g, e, limit); length > bestLength)
                bestLength = length, bestFace = g, bestEdge = e;
    }
    found = bestFace >= 0;
    if (found)
        Grow<true>(bestFace, bestEdge, limit);
    return S_OK;
}

} // namespace

HRESULT CTriangleStrips::Create(CTriangleStrips** out) noexcept
{
    *out = new (std::nothrow) CTriangleStrips();
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CTriangleStrips::GetStrips(tagTriStrip** ppStrips, LONG* pnumStrips, tagVertexTriStrip** ppVerts,
                                        LONG* pnumVerts) noexcept
{
    if (ppStrips)
        *ppStrips = strips_.get();
    if (pnumStrips)
        *pnumStrips = stripCount_;
    if (ppVerts)
        *ppVerts = stripVertices_.get();
    if (pnumVerts)
        *pnumVerts = stripVertexCount_;
    return S_OK;
}

float STDMETHODCALLTYPE CTriangleStrips::GetProgress(int*) noexcept
{
    return progress_.load();
}

void STDMETHODCALLTYPE CTriangleStrips::Run(int* result) noexcept
{
    if (!result)
        return;
    auto* arguments = reinterpret_cast<StripTaskArguments*>(result);
    arguments->result = int(Build(arguments->mesh, arguments->maxStripLen));
}

void STDMETHODCALLTYPE CTriangleStrips::Cancel(int*) noexcept
{
    cancel_ = 1;
}

HRESULT CTriangleStrips::Build(IMesh* mesh, LONG maxStripLen, StripSearch search) noexcept
{
    if (!mesh)
        return E_INVALIDARG;
    stripCount_ = stripVertexCount_ = indexCount_ = 0;
    strips_.reset();
    stripVertices_.reset();
    indices_.reset();
    CMeshLock lock(mesh);
    if (!lock.Locked())
        return E_FAIL;
    return ComBoundary([&]() -> HRESULT {
        StripBuilder builder(cancel_, progress_);
        if (lock.faceCount > 0) {
            tagFace* normalFaces = nullptr;
            LONG normalFaceCount = 0, normalCount = 0;
            if (HRESULT hr = mesh->GetNormalInfo(&normalFaces, &normalFaceCount, nullptr, &normalCount); FAILED(hr))
                return hr;
            if (!normalFaces || normalFaceCount < lock.faceCount)
                return E_FAIL;
            if (HRESULT hr = builder.Build(lock, normalFaces, normalCount, maxStripLen, search); FAILED(hr))
                return hr;
        }
        // Only a whole build is kept.
        auto strips = std::make_unique<tagTriStrip[]>(builder.strips.size());
        std::copy(builder.strips.begin(), builder.strips.end(), strips.get());
        auto table = std::make_unique<tagVertexTriStrip[]>(builder.table.size());
        std::copy(builder.table.begin(), builder.table.end(), table.get());
        strips_ = std::move(strips);
        stripVertices_ = std::move(table);
        indices_ = std::move(builder.indices);
        stripCount_ = LONG(builder.strips.size());
        stripVertexCount_ = LONG(builder.table.size());
        indexCount_ = LONG(builder.indexCount);
        progress_ = 1.0f;
        return S_OK;
    });
}

} // namespace kinovane
