#include "mesh/strips/TriangleStrips.h"

#include "mesh/strips/WalkChains.h"

#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"

#include <algorithm>
#include <cstdint>
#include <functional>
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

// The starts of a group, most promising first: a bucket queue by a bound on
// the length of the strip each gives, then by position, smaller first. The
// bound a start goes back with is always below the one it came out with, so
// the queue only ever moves down through its buckets: a bucket is put in
// position order once, when the queue reaches it, and a step no longer
// climbs a heap of every start of the group (which, at 300,000 starts, cost
// 2.6 times a step over 3,000 and 40% of the build). A start that goes back
// to the bucket being taken waits in a small heap of its own beside it.
class StartQueue {
public:
    struct Candidate {
        LONG length;
        LONG position;
    };
    // Empty, for bounds up to `most`.
    void Reset(LONG most)
    {
        buckets_.assign(size_t(most) + 1, {});
        unsorted_.assign(size_t(most) + 1, 0);
        current_ = most;
        head_ = 0;
        taking_ = false;
        late_.clear();
    }
    // A start with its bound: at most the bucket being taken, if any.
    void Push(Candidate candidate)
    {
        if (taking_ && candidate.length == current_) {
            late_.push_back(candidate.position);
            std::push_heap(late_.begin(), late_.end(), std::greater<LONG>());
            return;
        }
        std::vector<LONG>& bucket = buckets_[size_t(candidate.length)];
        if (!bucket.empty() && bucket.back() > candidate.position)
            unsorted_[size_t(candidate.length)] = 1;
        bucket.push_back(candidate.position);
    }
    // The first start, or false when there is none.
    bool Top(Candidate& top)
    {
        if (current_ < 0)
            return false;
        for (;;) {
            if (taking_) {
                const std::vector<LONG>& bucket = buckets_[size_t(current_)];
                const bool inBucket = head_ < bucket.size();
                if (inBucket || !late_.empty()) {
                    top = {current_, inBucket && (late_.empty() || bucket[head_] < late_.front()) ? bucket[head_]
                                                                                                  : late_.front()};
                    return true;
                }
                std::vector<LONG>().swap(buckets_[size_t(current_)]);
                if (current_-- == 0)
                    return false;
            }
            taking_ = true;
            head_ = 0;
            std::vector<LONG>& bucket = buckets_[size_t(current_)];
            if (unsorted_[size_t(current_)])
                std::sort(bucket.begin(), bucket.end());
        }
    }
    // Takes the first start out; Top must have found it.
    void Pop()
    {
        const std::vector<LONG>& bucket = buckets_[size_t(current_)];
        if (head_ < bucket.size() && (late_.empty() || bucket[head_] < late_.front())) {
            ++head_;
            return;
        }
        std::pop_heap(late_.begin(), late_.end(), std::greater<LONG>());
        late_.pop_back();
    }

private:
    std::vector<std::vector<LONG>> buckets_;
    std::vector<uint8_t> unsorted_;
    LONG current_ = 0;
    size_t head_ = 0;
    bool taking_ = false;
    std::vector<LONG> late_;
};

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

    // Where a growing strip stands: the face it added last, the slot of that
    // face's edge it leaves by, its last two strip vertices and its number
    // of faces. Which face comes next depends on the faces used so far only
    // through whether that face is free: the rest of the walk is fixed.
    struct Walk {
        LONG face;
        int slot;
        ULONG before, last;
        LONG faces;
    };
    // The walk after a strip's first face; false when it cannot go on.
    bool StartWalk(LONG start, int startEdge, Walk& walk) const noexcept;
    // The walk one face further, with the corner of that face that the
    // strip adds; false where no strip could go on, used faces aside.
    bool Step(const Walk& walk, Walk& next, int& corner) const noexcept;
    // The walk one face back: the one whose Step gives this walk, if any.
    bool StepBack(const Walk& walk, Walk& previous) const noexcept;
    // A walk as a number: its face, slot and the parity of its face count.
    // Where the face's three strip vertices differ those fix the rest: the
    // walk leaves an odd-numbered face along the face's winding and an
    // even-numbered one against it. IsWalkID checks that a walk is so.
    static uint32_t WalkID(const Walk& walk) noexcept
    {
        return (uint32_t(walk.face) * 3 + uint32_t(walk.slot)) * 2 + uint32_t(walk.faces & 1);
    }
    Walk WalkOfID(uint32_t id) const noexcept;
    bool IsWalkID(const Walk& walk) const noexcept;
    // Fills the queue with every start of the group, each bounded by the
    // longest strip it could give, and measures the walks of the starts.
    void SeedQueue(LONG limit);
    // The start's key, or less where its walk now runs into used faces.
    LONG QuickBound(LONG position, LONG key) const noexcept;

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
    // The starts of the group (face * 3 + edge), each with a bound on the
    // length of the strip it gives: first the length of its walk, then what
    // its walk has left free, then the length it gave when last tried.
    // Using faces only ever shortens a strip, so a bound is never below the
    // start's real length and a start tried again that still ranks first is
    // the best one.
    using Candidate = StartQueue::Candidate;
    StartQueue queue_;
    // The walks of the group's strips by walk ID, when the group's faces
    // allow walk IDs.
    WalkChains walks_;
    bool walking_ = false;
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
        if (search == StripSearch::Lazy)
            SeedQueue(maxStripLen);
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

bool StripBuilder::StartWalk(LONG start, int startEdge, Walk& walk) const noexcept
{
    const ULONG* key = Keys(start);
    walk.face = start;
    walk.before = key[(startEdge + 1) % 3];
    walk.last = key[(startEdge + 2) % 3];
    walk.faces = 1;
    walk.slot = FindSlot(start, walk.before, walk.last);
    return walk.slot >= 0;
}

bool StripBuilder::Step(const Walk& walk, Walk& next, int& corner) const noexcept
{
    const Edge& edge = edges_[size_t(group_[size_t(walk.face)].edge[walk.slot])];
    const LONG face = edge.faceB == walk.face ? edge.faceA : edge.faceB;
    if (face < 0 || !UVsAgree(edge))
        return false;
    const ULONG* nextKey = Keys(face);
    auto onEdge = [&edge](ULONG k) { return k == edge.key0 || k == edge.key1; };
    corner = !onEdge(nextKey[0]) ? 0 : onEdge(nextKey[1]) ? 2 : 1;
    const ULONG added = nextKey[corner];
    const int nextSlot = FindSlot(face, walk.last, added);
    if (nextSlot < 0)
        return false;
    // Strip triangle number `faces` is (before, last, added), wound the
    // other way round when odd: a neighbour wound against its strip would
    // come out turned over, so it starts a strip of its own.
    const ULONG w0 = walk.faces & 1 ? walk.last : walk.before, w1 = walk.faces & 1 ? walk.before : walk.last;
    const bool sameWinding = (nextKey[0] == w0 && nextKey[1] == w1 && nextKey[2] == added) ||
                             (nextKey[1] == w0 && nextKey[2] == w1 && nextKey[0] == added) ||
                             (nextKey[2] == w0 && nextKey[0] == w1 && nextKey[1] == added);
    if (!sameWinding)
        return false;
    next = {face, nextSlot, walk.last, added, walk.faces + 1};
    return true;
}

bool StripBuilder::StepBack(const Walk& walk, Walk& previous) const noexcept
{
    // The face before came in over the edge between the strip's vertex
    // before last and the face's third vertex, the one neither last.
    const ULONG* key = Keys(walk.face);
    const int third = key[0] != walk.before && key[0] != walk.last   ? 0
                      : key[1] != walk.before && key[1] != walk.last ? 1
                                                                     : 2;
    const int slot = FindSlot(walk.face, walk.before, key[third]);
    if (slot < 0)
        return false;
    const Edge& edge = edges_[size_t(group_[size_t(walk.face)].edge[slot])];
    const LONG face = edge.faceA == walk.face ? edge.faceB : edge.faceB == walk.face ? edge.faceA : -1;
    if (face < 0)
        return false;
    const int previousSlot = FindSlot(face, key[third], walk.before);
    if (previousSlot < 0)
        return false;
    previous = {face, previousSlot, key[third], walk.before, (walk.faces + 1) & 1};
    Walk again;
    int corner = 0;
    return IsWalkID(previous) && Step(previous, again, corner) && WalkID(again) == WalkID(walk);
}

StripBuilder::Walk StripBuilder::WalkOfID(uint32_t id) const noexcept
{
    Walk walk;
    walk.face = LONG(id / 6);
    walk.slot = int(id / 2 % 3);
    walk.faces = LONG(id % 2);
    const ULONG* key = Keys(walk.face);
    const ULONG along = key[walk.slot], then = key[(walk.slot + 1) % 3];
    walk.before = walk.faces ? along : then;
    walk.last = walk.faces ? then : along;
    return walk;
}

bool StripBuilder::IsWalkID(const Walk& walk) const noexcept
{
    const Walk same = WalkOfID(WalkID(walk));
    return same.before == walk.before && same.last == walk.last;
}

void StripBuilder::SeedQueue(LONG limit)
{
    // No strip is longer than the limit nor than the walk from its start.
    // A start's walk may later run into used faces, so a key is an upper
    // bound, which is all the lazy search needs.
    const LONG n = LONG(group_.size());
    // Nor than the group: bounds above it would only be empty buckets.
    const LONG most = std::min(std::max(limit, LONG(1)), std::max(n, LONG(1)));
    walking_ = most > 1 && size_t(n) * 6 < size_t(WalkChains::kNone);
    for (LONG g = 0; g < n && walking_; ++g) {
        const ULONG* key = Keys(g);
        walking_ = key[0] != key[1] && key[1] != key[2] && key[2] != key[0];
    }
    walks_.Reset(walking_ ? size_t(n) * 6 : 0);
    std::vector<LONG> bounds(size_t(n) * 3);
    auto next = [this](uint32_t id) {
        Walk after;
        int corner = 0;
        if (!Step(WalkOfID(id), after, corner))
            return WalkChains::kNone;
        // Cannot fail with three different strip vertices a face; should it
        // ever, the group goes without walks rather than with wrong ones.
        if (!IsWalkID(after))
            walking_ = false;
        return WalkID(after);
    };
    auto previous = [this](uint32_t id) {
        Walk before;
        return StepBack(WalkOfID(id), before) ? WalkID(before) : WalkChains::kNone;
    };
    for (LONG g = 0; g < n; ++g)
        for (int e = 0; e < 3; ++e) {
            const LONG position = g * 3 + e;
            LONG bound = most;
            Walk walk;
            if (walking_ && StartWalk(g, e, walk) && IsWalkID(walk))
                bound = LONG(std::min(uint32_t(most), walks_.Measure(WalkID(walk), next, previous)));
            bounds[size_t(position)] = bound;
        }
    if (walking_) {
        walks_.Close();
    } else {
        walks_.Reset(0);
        std::fill(bounds.begin(), bounds.end(), most);
    }
    queue_.Reset(bounds.empty() ? 0 : *std::max_element(bounds.begin(), bounds.end()));
    for (LONG position = 0; position < n * 3; ++position)
        queue_.Push({bounds[size_t(position)], position});
}

LONG StripBuilder::QuickBound(LONG position, LONG key) const noexcept
{
    if (!walking_)
        return key;
    // The walk after a start's first face leaves by the edge after the
    // start edge, along the face's winding.
    const LONG g = position / 3;
    const int slot = (position % 3 + 1) % 3;
    return LONG(walks_.FreeLength(WalkID({g, slot, 0, 0, 1}), uint32_t(key)));
}

// Grows a strip from a face and its start edge as far as the limit allows.
// A trial (Emit false) marks faces for this trial only and writes nothing.
template <bool Emit>
LONG StripBuilder::Grow(LONG start, int startEdge, LONG limit)
{
    auto isUsed = [this](LONG g) { return used_[size_t(g)] || (!Emit && trialMark_[size_t(g)] == trial_); };
    auto take = [this](LONG g) {
        if (Emit) {
            used_[size_t(g)] = 1;
            for (uint32_t k = 0; k < 6; ++k)
                walks_.MarkUsed(uint32_t(g) * 6 + k);
        } else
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
    emit(start, startEdge);
    emit(start, (startEdge + 1) % 3);
    emit(start, (startEdge + 2) % 3);
    take(start);
    Walk walk;
    if (!StartWalk(start, startEdge, walk))
        return walk.faces;
    while (walk.faces < limit) {
        Walk next;
        int corner = 0;
        if (!Step(walk, next, corner) || isUsed(next.face))
            break;
        emit(next.face, corner);
        take(next.face);
        walk = next;
    }
    return walk.faces;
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
// equals. Only starts that rise to the top of the queue are grown again.
HRESULT StripBuilder::FindBestStrip(LONG limit, bool& found)
{
    found = false;
    Candidate candidate;
    while (queue_.Top(candidate)) {
        if (cancel_.load())
            return E_FAIL;
        queue_.Pop();
        const LONG g = candidate.position / 3;
        const int e = int(candidate.position % 3);
        if (used_[size_t(g)])
            continue;
        // A bound that the used faces cut goes back as the new bound; only a
        // start that keeps the top place is grown, to catch what the bound
        // cannot see (a strip running into itself).
        if (const LONG quick = QuickBound(candidate.position, candidate.length); quick < candidate.length) {
            candidate.length = quick;
            queue_.Push(candidate);
            continue;
        }
        candidate.length = TrialLength(g, e, limit);
        Candidate next;
        if (!queue_.Top(next) || candidate.length > next.length ||
            (candidate.length == next.length && candidate.position < next.position)) {
            Grow<true>(g, e, limit);
            found = true;
            return S_OK;
        }
        queue_.Push(candidate);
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
