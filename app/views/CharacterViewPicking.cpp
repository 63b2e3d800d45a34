// Picking in a pane: vertices, faces, bones and the axis gizmo under a point
// or inside a box, found on the screen positions of BeginTransform, so that
// they are the ones the pane shows (skinned or vertex-animated at the view's
// time).
#include "CharacterView.h"

#include "FaceClipping.h"
#include "PointTransform.h"
#include "com/EnumSnapshot.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <cmath>

namespace kinovane {

namespace {

using CEnumIndices = CEnumSnapshot<IEnumIndex, LONG>;
using CEnumFaceHits = CEnumSnapshot<IEnumHitTest, faceHitInfo>;

constexpr LONG kBoxChunk = 512;
// Hits handed to a visitor at a time: few enough that the visitor's work on
// them comes between the loads of the pick's pass over the mesh instead of
// after long stretches of it.
constexpr LONG kVisitBatch = 64;

using PickBox = CViewHitTestPart::PickBox;

PickBox NormalBox(float x, float y, float width, float height) noexcept
{
    return {std::min(x, x + width), std::min(y, y + height), std::max(x, x + width), std::max(y, y + height)};
}

// Whether segments p-q and a-b cross (within both extents).
bool SegmentsCross(float px, float py, float qx, float qy, float ax, float ay, float bx, float by) noexcept
{
    const auto side = [](float ox, float oy, float ux, float uy, float vx, float vy) {
        const float cross = (ux - ox) * (vy - oy) - (uy - oy) * (vx - ox);
        return cross > 0 ? 1 : cross < 0 ? -1 : 0;
    };
    const int d1 = side(ax, ay, bx, by, px, py), d2 = side(ax, ay, bx, by, qx, qy);
    const int d3 = side(px, py, qx, qy, ax, ay), d4 = side(px, py, qx, qy, bx, by);
    if (d1 != d2 && d3 != d4)
        return true;
    const auto within = [](float lo, float hi, float v) { return v >= std::min(lo, hi) && v <= std::max(lo, hi); };
    const auto onSegment = [&](float ox, float oy, float ux, float uy, float vx, float vy) {
        return within(ox, ux, vx) && within(oy, uy, vy);
    };
    return (d1 == 0 && onSegment(ax, ay, bx, by, px, py)) || (d2 == 0 && onSegment(ax, ay, bx, by, qx, qy)) ||
           (d3 == 0 && onSegment(px, py, qx, qy, ax, ay)) || (d4 == 0 && onSegment(px, py, qx, qy, bx, by));
}

bool TriangleTouchesBox(const tagVertexScreen& a, const tagVertexScreen& b, const tagVertexScreen& c,
                        const PickBox& box) noexcept
{
    if (box.Contains(a.x, a.y) && box.Contains(b.x, b.y) && box.Contains(c.x, c.y))
        return true;
    const float corners[4][2] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}};
    const tagVertexScreen* t[3] = {&a, &b, &c};
    for (int e = 0; e < 3; ++e) {
        const tagVertexScreen& p = *t[e];
        const tagVertexScreen& q = *t[(e + 1) % 3];
        for (int s = 0; s < 4; ++s)
            if (SegmentsCross(p.x, p.y, q.x, q.y, corners[s][0], corners[s][1], corners[(s + 1) % 4][0],
                              corners[(s + 1) % 4][1]))
                return true;
    }
    return PointInTriangle(a, b, c, box.x0, box.y0);
}

// The arguments of a path hit test: an out pointer, and a count the points can hold.
HRESULT CheckOutline(const tagVertex2d* points, LONG count, IEnumIndex** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return count < 0 || (count > 0 && !points) ? E_INVALIDARG : S_OK;
}

// The hits' indices, ordered by their keys when `ordered` (nearest first); a
// box or an outline reports what it holds in index order, unsorted, as a
// selection of thousands takes no order from it.
template <typename Key>
HRESULT IndexEnumerator(std::vector<std::pair<LONG, Key>>& hits, bool ordered, IUnknown* owner,
                        IEnumIndex** out) noexcept
{
    if (ordered)
        std::sort(hits.begin(), hits.end(), [](const auto& l, const auto& r) { return l.second < r.second; });
    std::vector<LONG> indices;
    try {
        indices.resize(hits.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < hits.size(); ++i)
        indices[i] = hits[i].first;
    return CEnumIndices::Adopt(std::move(indices), owner, out);
}

// What a vertex pick finds, kept with the keys for a list.
class KeyedVertexHits {
public:
    explicit KeyedVertexHits(std::vector<std::pair<LONG, float>>& hits) noexcept : hits_(hits) {}
    // Room for every vertex at once: a box over a large mesh takes tens of
    // thousands, which growing the list step by step copies again. Without
    // the room the list still grows; the open transform must not be left
    // behind by a throw here.
    void Reserve(LONG count) noexcept
    {
        try {
            hits_.reserve(std::size_t(count));
        } catch (const std::bad_alloc&) {
        }
    }
    void Take(LONG index, float key) { hits_.push_back({index, key}); }
    void Done() noexcept {}

private:
    std::vector<std::pair<LONG, float>>& hits_;
};

// What a vertex pick finds when no order is asked for (a box, an outline):
// the indices alone, in a list that the enumerator then keeps as it is.
class ListedVertexHits {
public:
    explicit ListedVertexHits(std::vector<LONG>& hits) noexcept : hits_(hits) {}
    // Room for every vertex at once, as KeyedVertexHits makes it.
    void Reserve(LONG count) noexcept
    {
        try {
            hits_.reserve(std::size_t(count));
        } catch (const std::bad_alloc&) {
        }
    }
    void Take(LONG index, float) { hits_.push_back(index); }
    void Done() noexcept {}

private:
    std::vector<LONG>& hits_;
};

// What a vertex pick finds, handed to a visitor in batches while the pick
// runs: the batch is still in the cache when the visitor changes the
// vertices, where a list would be walked again after the pick.
class VisitedVertexHits {
public:
    explicit VisitedVertexHits(IVornHitVisitor& visitor) noexcept : visitor_(visitor) {}
    void Reserve(LONG) noexcept {}
    void Take(LONG index, float) noexcept
    {
        batch_[batched_++] = index;
        if (batched_ == kVisitBatch)
            Done();
    }
    void Done() noexcept
    {
        if (batched_)
            visitor_.OnHits(batch_, ULONG(batched_));
        batched_ = 0;
    }

private:
    IVornHitVisitor& visitor_;
    LONG batch_[kVisitBatch];
    LONG batched_ = 0;
};

} // namespace

// ---- the part --------------------------------------------------------------------------------------

HRESULT CViewHitTestPart::Scene(PickScene& scene) noexcept
{
    ComPtr<ICharacter> character;
    if (!owner_.host_ || FAILED(owner_.host_->GetCharacter(character.put())) || !character)
        return E_FAIL;
    scene.character = character;
    character->GetSkeleton(scene.skeleton.put());
    character->GetDefaultMesh(scene.mesh.put());
    owner_.host_->GetSelAnimation(scene.animation.put());
    return S_OK;
}

int CViewHitTestPart::FrontWinding() const noexcept
{
    return owner_.settings_.coordSystem == 1 ? 2 : 1;
}

ScreenSpace CViewHitTestPart::PaneSpace(SHORT pane) noexcept
{
    return ScreenSpace(CPaneCamera::ViewportMatrix(owner_.Pane(pane).Placement()));
}

// ---- vertices --------------------------------------------------------------------------------------

template <typename Found>
HRESULT CViewHitTestPart::CollectVertices(SHORT pane, const VertexTest& test, ULONG flags, Found& found) noexcept
{
    PickScene scene;
    if (FAILED(Scene(scene)))
        return E_FAIL;
    if (!scene.mesh)
        return S_OK;
    return ComBoundary([&]() -> HRESULT {
        CMeshLock lock(scene.mesh.Get());
        const USHORT hidden = (flags & htIncludeHidden) ? 0 : kElementHidden;
        // What the walk over the faces learns of each vertex: taken, or used
        // by a face. Kept here, not in the vertices' flags, so that the faces
        // are walked once and nothing is left to clear in the mesh; made
        // before the transform opens, which a throw must not leave open.
        constexpr BYTE kTaken = 1, kOfAFace = 2;
        std::vector<BYTE> marks;
        if (!(flags & htBackfaces))
            marks.assign(std::size_t(std::max<LONG>(lock.vertexCount, 0)), 0);
        tagMatrix identity = CMat4();
        if (FAILED(owner_.BeginTransform(pane, scene.mesh.Get(), &identity, scene.skeleton.Get(), owner_.time_,
                                         scene.animation.Get())))
            return S_OK;
        const std::vector<tagVertexScreen>& screen = owner_.transform_.vertices;
        const LONG count = std::min<LONG>(lock.vertexCount, LONG(screen.size()));
        found.Reserve(count);
        // Tests one vertex; true when it counts as taken. Each vertex is
        // tested once, before anything it was handed to changes it.
        const auto take = [&](LONG v) {
            const tagVornVertex& vertex = lock.vertices[v];
            if (vertex.flags & hidden)
                return false;
            float key = 0;
            if (!test.Passes(screen[std::size_t(v)], key))
                return test.marksWhenTested;
            found.Take(v, key);
            return true;
        };
        if (flags & htBackfaces) {
            for (LONG v = 0; v < count; ++v)
                if (screen[std::size_t(v)].rhw >= 0)
                    take(v);
        } else {
            const ScreenSpace space = PaneSpace(pane);
            const int front = FrontWinding();
            for (LONG f = 0; f < lock.faceCount; ++f) {
                const tagVornTriangle& face = lock.faces[f];
                const USHORT corners[3] = {face.index[0], face.index[1], face.index[2]};
                for (USHORT v : corners)
                    if (v < count)
                        marks[v] |= kOfAFace;
                if (corners[0] >= count || corners[1] >= count || corners[2] >= count)
                    continue;
                const tagClippedFace clipped =
                    ClipTriangleNear(screen[corners[0]], screen[corners[1]], screen[corners[2]], space);
                if (clipped.count < 3 ||
                    ScreenWinding(clipped.vertex[0], clipped.vertex[1], clipped.vertex[2]) != front)
                    continue;
                for (USHORT v : corners)
                    if (!(marks[v] & kTaken) && take(v))
                        marks[v] |= kTaken;
            }
            // The vertices of no face.
            for (LONG v = 0; v < count; ++v)
                if (!(marks[std::size_t(v)] & kOfAFace) && screen[std::size_t(v)].rhw >= 0)
                    take(v);
        }
        found.Done();
        owner_.EndTransform();
        return S_OK;
    });
}

STDMETHODIMP CViewHitTestPart::HitTestVertex(SHORT pane, float x, float y, float tolerance, ULONG flags,
                                             IEnumIndex** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::vector<std::pair<LONG, float>> hits;
    const VertexTest test{false, x, y, tolerance * tolerance, {}, true};
    KeyedVertexHits found(hits);
    if (HRESULT hr = CollectVertices(pane, test, flags, found); FAILED(hr))
        return hr;
    return IndexEnumerator(hits, true, owner_.Identity(), out);
}

STDMETHODIMP CViewHitTestPart::HitTestVertexBox(SHORT pane, float x, float y, float width, float height, ULONG flags,
                                                IEnumIndex** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::vector<LONG> hits;
    const VertexTest test{true, 0, 0, 0, NormalBox(x, y, width, height), false};
    ListedVertexHits found(hits);
    if (HRESULT hr = CollectVertices(pane, test, flags, found); FAILED(hr))
        return hr;
    return CEnumIndices::Adopt(std::move(hits), owner_.Identity(), out);
}

HRESULT CViewHitTestPart::VisitVertexBox(SHORT pane, float x, float y, float width, float height, ULONG flags,
                                         IVornHitVisitor* visitor) noexcept
{
    if (!visitor)
        return E_POINTER;
    VisitedVertexHits found(*visitor);
    const VertexTest test{true, 0, 0, 0, NormalBox(x, y, width, height), false};
    return CollectVertices(pane, test, flags, found);
}

STDMETHODIMP CViewHitVisitPart::VisitVertexBox(SHORT pane, float x, float y, float width, float height, ULONG flags,
                                               IVornHitVisitor* visitor) noexcept
{
    return owner_.hitTest_.VisitVertexBox(pane, x, y, width, height, flags, visitor);
}

STDMETHODIMP CViewHitTestPart::HitTestSingleVertex(SHORT pane, float x, float y, float tolerance, ULONG flags,
                                                   LONG* index) noexcept
{
    if (!index)
        return E_POINTER;
    *index = -1;
    ComPtr<IEnumIndex> hits;
    if (HRESULT hr = HitTestVertex(pane, x, y, tolerance, flags, hits.put()); FAILED(hr))
        return hr;
    return hits->Next(1, index, nullptr);
}

bool CViewHitTestPart::VertexTest::Passes(const tagVertexScreen& s, float& key) const noexcept
{
    if (outline) {
        key = s.z;
        return outline->Contains(s.x, s.y);
    }
    if (inBox) {
        key = s.z;
        return box.Contains(s.x, s.y);
    }
    const float dx = s.x - x, dy = s.y - y;
    key = dx * dx + dy * dy;
    return key <= toleranceSquared;
}

// ---- faces -----------------------------------------------------------------------------------------

HRESULT CViewHitTestPart::CollectFaceHits(SHORT pane, float x, float y, ULONG flags,
                                          std::vector<faceHitInfo>& hits) noexcept
{
    PickScene scene;
    if (FAILED(Scene(scene)))
        return E_FAIL;
    if (!scene.mesh)
        return S_OK;
    return ComBoundary([&]() -> HRESULT {
        CMeshLock lock(scene.mesh.Get());
        // Model-space skinning of the hit point: the posed bones without the view.
        std::unique_ptr<BoneSet> bones;
        if (scene.skeleton && scene.animation) {
            bones = std::make_unique<BoneSet>();
            BuildBones(*bones, scene.skeleton.Get(), owner_.time_, scene.animation.Get(), CMat4());
        }
        tagMatrix identity = CMat4();
        if (HRESULT hr = owner_.BeginTransform(pane, scene.mesh.Get(), &identity, scene.skeleton.Get(), owner_.time_,
                                               scene.animation.Get());
            FAILED(hr))
            return hr;
        CollectFacesAt(pane, lock, x, y, (flags & htIncludeHidden) != 0, (flags & htBackfaces) != 0,
                       bones ? bones->skinning : nullptr, hits);
        owner_.EndTransform();
        return S_OK;
    });
}

void CViewHitTestPart::CollectFacesAt(SHORT pane, const CMeshLock& lock, float x, float y, bool includeHidden,
                                      bool backFaces, const tagMatrix* bones, std::vector<faceHitInfo>& hits)
{
    const std::vector<tagVertexScreen>& screen = owner_.transform_.vertices;
    const LONG count = std::min<LONG>(lock.vertexCount, LONG(screen.size()));
    const ScreenSpace space = PaneSpace(pane);
    const int front = FrontWinding();
    for (LONG f = 0; f < lock.faceCount; ++f) {
        const tagVornTriangle& face = lock.faces[f];
        if ((!includeHidden && (face.flags & kElementHidden)) || face.index[0] >= count || face.index[1] >= count ||
            face.index[2] >= count)
            continue;
        const tagClippedFace clipped =
            ClipTriangleNear(screen[face.index[0]], screen[face.index[1]], screen[face.index[2]], space);
        if (clipped.count < 3)
            continue;
        if (!backFaces && ScreenWinding(clipped.vertex[0], clipped.vertex[1], clipped.vertex[2]) != front)
            continue;
        for (int fan = 0; fan + 2 < clipped.count; ++fan) {
            if (!PointInTriangle(clipped.vertex[0], clipped.vertex[fan + 1], clipped.vertex[fan + 2], x, y))
                continue;
            faceHitInfo hit{};
            if (SUCCEEDED(PrepareTexturedFace(x, y, lock.vertices, face, f, fan, screen.data(), space, bones, hit)))
                hits.push_back(hit);
        }
    }
}

STDMETHODIMP CViewHitTestPart::HitTestSingleFace(SHORT pane, float x, float y, ULONG flags, LONG* index,
                                                 tagVertex3d* hitCoords, tagVertex2d* texCoords) noexcept
{
    if (index)
        *index = -1;
    if (hitCoords)
        *hitCoords = {0, 0, 0};
    if (texCoords)
        *texCoords = {0, 0};
    std::vector<faceHitInfo> hits;
    if (HRESULT hr = CollectFaceHits(pane, x, y, flags, hits); FAILED(hr))
        return hr;
    if (hits.empty())
        return E_FAIL;
    const faceHitInfo& nearest =
        *std::min_element(hits.begin(), hits.end(), [](const auto& l, const auto& r) { return l.z < r.z; });
    if (index)
        *index = nearest.index;
    if (hitCoords)
        *hitCoords = nearest.pos;
    if (texCoords)
        *texCoords = nearest.uv;
    return S_OK;
}

STDMETHODIMP CViewHitTestPart::HitTestFace(SHORT pane, float x, float y, ULONG flags, IEnumIndex** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::vector<faceHitInfo> hits;
    if (HRESULT hr = CollectFaceHits(pane, x, y, flags, hits); FAILED(hr))
        return hr;
    std::vector<std::pair<LONG, float>> keyed;
    for (const faceHitInfo& hit : hits)
        keyed.push_back({hit.index, hit.z});
    return IndexEnumerator(keyed, true, owner_.Identity(), out);
}

STDMETHODIMP CViewHitTestPart::HitTestFaceEx(SHORT pane, float x, float y, ULONG flags, IEnumHitTest** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::vector<faceHitInfo> hits;
    if (HRESULT hr = CollectFaceHits(pane, x, y, flags, hits); FAILED(hr))
        return hr;
    std::sort(hits.begin(), hits.end(), [](const auto& l, const auto& r) { return l.z < r.z; });
    return CEnumFaceHits::Create(hits.data(), hits.size(), owner_.Identity(), out);
}

HRESULT CViewHitTestPart::CollectShownFaces(SHORT pane, ULONG flags, bool (*passes)(const tagClippedFace&, const void*),
                                            const void* context, IEnumIndex** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    PickScene scene;
    if (FAILED(Scene(scene)))
        return E_FAIL;
    std::vector<std::pair<LONG, float>> hits;
    if (scene.mesh) {
        const HRESULT hr = ComBoundary([&]() -> HRESULT {
            CMeshLock lock(scene.mesh.Get());
            tagMatrix identity = CMat4();
            if (HRESULT begun = owner_.BeginTransform(pane, scene.mesh.Get(), &identity, scene.skeleton.Get(),
                                                      owner_.time_, scene.animation.Get());
                FAILED(begun))
                return begun;
            const int front = FrontWinding();
            std::vector<tagClippedFace> chunk(static_cast<std::size_t>(kBoxChunk));
            for (LONG first = 0; first < lock.faceCount; first += kBoxChunk) {
                LONG done = 0;
                if (FAILED(owner_.TransformFaces(scene.mesh.Get(), chunk.data(), first,
                                                 std::min(kBoxChunk, lock.faceCount - first), &done)))
                    break;
                for (LONG i = 0; i < done; ++i) {
                    const LONG f = first + i;
                    const tagClippedFace& clipped = chunk[std::size_t(i)];
                    // A face with fewer than three corners left has an index out of range or
                    // lies behind the eye.
                    if (clipped.count < 3)
                        continue;
                    if (!(flags & htIncludeHidden) && (lock.faces[f].flags & kElementHidden))
                        continue;
                    if (!(flags & htBackfaces) &&
                        ScreenWinding(clipped.vertex[0], clipped.vertex[1], clipped.vertex[2]) != front)
                        continue;
                    if (!passes(clipped, context))
                        continue;
                    float depth = 0;
                    for (int c = 0; c < clipped.count; ++c)
                        depth += clipped.vertex[c].z / float(clipped.count);
                    hits.push_back({f, depth});
                }
            }
            owner_.EndTransform();
            return S_OK;
        });
        if (FAILED(hr))
            return hr;
    }
    return IndexEnumerator(hits, false, owner_.Identity(), out);
}

STDMETHODIMP CViewHitTestPart::HitTestFaceBox(SHORT pane, float x, float y, float width, float height, ULONG flags,
                                              IEnumIndex** out) noexcept
{
    const PickBox box = NormalBox(x, y, width, height);
    const auto touches = [](const tagClippedFace& clipped, const void* context) {
        const PickBox& box = *static_cast<const PickBox*>(context);
        for (int fan = 0; fan + 2 < clipped.count; ++fan)
            if (TriangleTouchesBox(clipped.vertex[0], clipped.vertex[fan + 1], clipped.vertex[fan + 2], box))
                return true;
        return false;
    };
    return CollectShownFaces(pane, flags, touches, &box, out);
}

// ---- outlines --------------------------------------------------------------------------------------

CViewHitTestPart::PickOutline::PickOutline(const tagVertex2d* points, LONG count) noexcept
    : points_(points), count_(points && count >= 3 ? count : 0)
{
    if (count_ == 0)
        return;
    bounds_ = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (LONG i = 1; i < count_; ++i) {
        bounds_.x0 = std::min(bounds_.x0, points[i].x);
        bounds_.y0 = std::min(bounds_.y0, points[i].y);
        bounds_.x1 = std::max(bounds_.x1, points[i].x);
        bounds_.y1 = std::max(bounds_.y1, points[i].y);
    }
}

bool CViewHitTestPart::PickOutline::Contains(float x, float y) const noexcept
{
    if (count_ == 0 || !bounds_.Contains(x, y))
        return false;
    // Even-odd: count the edges that cross the horizontal ray to the right of
    // the point; an edge holds its lower end and not its upper one, so a ray
    // through a corner counts it once.
    bool inside = false;
    for (LONG i = 0, j = count_ - 1; i < count_; j = i++) {
        const tagVertex2d& a = points_[i];
        const tagVertex2d& b = points_[j];
        if ((a.y > y) == (b.y > y))
            continue;
        const float crossX = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x < crossX)
            inside = !inside;
    }
    return inside;
}

STDMETHODIMP CViewHitTestPart::HitTestVertexPath(SHORT pane, tagVertex2d* points, LONG numPoints, ULONG flags,
                                                 IEnumIndex** out) noexcept
{
    if (HRESULT hr = CheckOutline(points, numPoints, out); FAILED(hr))
        return hr;
    const PickOutline outline(points, numPoints);
    std::vector<LONG> hits;
    VertexTest test{false, 0, 0, 0, {}, false};
    test.outline = &outline;
    ListedVertexHits found(hits);
    if (HRESULT hr = CollectVertices(pane, test, flags, found); FAILED(hr))
        return hr;
    return CEnumIndices::Adopt(std::move(hits), owner_.Identity(), out);
}

STDMETHODIMP CViewHitTestPart::HitTestFacePath(SHORT pane, tagVertex2d* points, LONG numPoints, ULONG flags,
                                               IEnumIndex** out) noexcept
{
    if (HRESULT hr = CheckOutline(points, numPoints, out); FAILED(hr))
        return hr;
    const PickOutline outline(points, numPoints);
    // A face is taken when the middle of its shown corners lies inside: a
    // face only grazed by the outline stays out, and one that the outline
    // surrounds is in even when the outline cuts a corner.
    const auto enclosed = [](const tagClippedFace& clipped, const void* context) {
        float x = 0, y = 0;
        for (int c = 0; c < clipped.count; ++c)
            x += clipped.vertex[c].x, y += clipped.vertex[c].y;
        return static_cast<const PickOutline*>(context)->Contains(x / float(clipped.count), y / float(clipped.count));
    };
    return CollectShownFaces(pane, flags, enclosed, &outline, out);
}

// ---- what is not offered -------------------------------------------------------------------------

STDMETHODIMP CViewHitTestPart::HitTestSingleEdge(SHORT, float, float, float, ULONG, LONG* index) noexcept
{
    if (index)
        *index = -1;
    return E_NOTIMPL;
}

STDMETHODIMP CViewHitTestPart::HitTestEdge(SHORT, float, float, float, ULONG, IEnumIndex** out) noexcept
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CViewHitTestPart::HitTestEdgeBox(SHORT, float, float, float, float, ULONG, IEnumIndex** out) noexcept
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CViewHitTestPart::HitTestEdgePath(SHORT, tagVertex2d*, LONG, ULONG, IEnumIndex** out) noexcept
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CViewHitTestPart::HitTestObject(SHORT, float, float, IUserClass*, ULONG, IEnumUserObjects** out) noexcept
{
    if (out)
        *out = nullptr;
    return S_OK;
}

STDMETHODIMP CViewHitTestPart::HitTestObjectBox(SHORT, float, float, float, float, IUserClass*, ULONG,
                                                IEnumUserObjects** out) noexcept
{
    if (out)
        *out = nullptr;
    return S_OK;
}

STDMETHODIMP CViewHitTestPart::HitTestObjectPath(SHORT, tagVertex2d*, LONG, IUserClass*, ULONG,
                                                 IEnumUserObjects** out) noexcept
{
    if (out)
        *out = nullptr;
    return S_OK;
}

// ---- bones -------------------------------------------------------------------------------------------

STDMETHODIMP CViewHitTestPart::HitTestSingleObject(SHORT pane, float x, float y, IUserClass*, ULONG,
                                                   IUserObject** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    PickScene scene;
    if (FAILED(Scene(scene)))
        return E_FAIL;
    if (!IsValidPane(pane))
        return E_INVALIDARG;
    if (!scene.skeleton)
        return E_FAIL;
    return ComBoundary([&]() -> HRESULT {
        std::vector<tagMatrix> posed(256, tagMatrix(CMat4()));
        std::vector<ULONG> present(256, 0);
        if (FAILED(scene.skeleton->BuildTransformListTime(owner_.time_, scene.animation.Get(), posed.data(),
                                                          present.data(), 256)))
            return E_FAIL;
        std::vector<tagVertex3d> origins(256);
        for (std::size_t i = 0; i < 256; ++i)
            origins[i] = {posed[i].m[12], posed[i].m[13], posed[i].m[14]};
        std::vector<tagVertexScreen> projected(256);
        owner_.WorldToScreen(pane, origins.data(), 256, projected.data());
        const float reach = 5 * owner_.settings_.boneSize;
        float best = reach * reach;
        ComPtr<IBone> found;
        bool any = false;
        for (int id = 0; id < 256; ++id) {
            ComPtr<IBone> bone;
            if (FAILED(scene.skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone)
                continue;
            ComPtr<IUserObject> object;
            BOOL visible = TRUE;
            if (SUCCEEDED(bone->QueryInterface(IID_PPV_ARGS(object.put()))) &&
                SUCCEEDED(object->GetValueBoolByName(L"Visible", &visible)) && !visible)
                continue;
            const tagVertexScreen& s = projected[std::size_t(id)];
            if (!(s.rhw > 0))
                continue;
            const float d = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
            if (d <= best && (!any || d < best)) {
                best = d;
                found = bone;
                any = true;
            }
        }
        if (!found)
            return E_FAIL;
        return found->QueryInterface(IID_PPV_ARGS(out));
    });
}

} // namespace kinovane

namespace kinovane {

// ---- the view's own picking operations -----------------------------------------------------------

STDMETHODIMP CCharacterView::HitTestMesh(SHORT pane, tagVertex2d* pscreenCoords, LONG includeHidden, IMesh* pmesh,
                                         tagMatrix* pmtxWorld, ISkeleton* pskel, ULONG Time, IAnimation* pAnim,
                                         LONG* pfaceIndex, tagVertex3d* phitCoords, tagVertex2d* ptexCoords) noexcept
{
    if (pfaceIndex)
        *pfaceIndex = -1;
    if (!pscreenCoords || !pmesh)
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        CMeshLock lock(pmesh);
        std::unique_ptr<BoneSet> bones;
        if (pskel && pAnim) {
            bones = std::make_unique<BoneSet>();
            BuildBones(*bones, pskel, Time, pAnim, CMat4());
        }
        if (HRESULT hr = BeginTransform(pane, pmesh, pmtxWorld, pskel, Time, pAnim); FAILED(hr))
            return hr;
        std::vector<faceHitInfo> hits;
        hitTest_.CollectFacesAt(pane, lock, pscreenCoords->x, pscreenCoords->y, includeHidden != 0, false,
                                bones ? bones->skinning : nullptr, hits);
        EndTransform();
        const faceHitInfo* nearest = nullptr;
        float depth = 1e9f;
        for (const faceHitInfo& hit : hits)
            if (hit.z < depth) {
                depth = hit.z;
                nearest = &hit;
            }
        if (!nearest)
            return E_FAIL;
        if (pfaceIndex)
            *pfaceIndex = nearest->index;
        if (phitCoords)
            *phitCoords = nearest->pos;
        if (ptexCoords)
            *ptexCoords = nearest->uv;
        return S_OK;
    });
}

STDMETHODIMP CCharacterView::HitTestAxis(SHORT pane, tagVertex2d* pscreenCoords, tagMatrix* pmtxWorld, float scale,
                                         ULONG axisFlags, ULONG* pHitFlags) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    if (!pHitFlags || !pscreenCoords)
        return E_POINTER;
    *pHitFlags = 0;
    const PanePlacement placement = target->Placement();
    const float px = pscreenCoords->x + float(placement.pane.left), py = pscreenCoords->y + float(placement.pane.top);
    const float s = scale, c = 0.8f * scale;
    tagVertex3d points[13] = {{0, 0, 0}, {s, 0, 0}, {0, s, 0}, {0, 0, s}, {s, s, 0}, {s, 0, s}, {0, s, s},
                              {c, s, 0}, {s, c, 0}, {c, 0, s}, {s, 0, c}, {0, c, s}, {0, s, c}};
    CMat4 chain = pmtxWorld ? CMat4(*pmtxWorld) : CMat4();
    chain.Multiply(target->Camera().FullTransform(target->direction, placement));
    tagVertexScreen screen[13];
    ProjectPoints(chain, points, screen, 13);
    CMat4 viewport = CPaneCamera::ViewportMatrix(placement);
    CMat4 offset;
    offset.Translation(float(placement.pane.left), float(placement.pane.top), 0);
    viewport.Multiply(offset);
    const ScreenSpace space(viewport);
    struct Segment {
        ULONG flag;
        int from, to;
    };
    static constexpr Segment kSegments[] = {{AXIS_YZ, 6, 12}, {AXIS_YZ, 6, 11}, {AXIS_XZ, 5, 10},
                                            {AXIS_XZ, 5, 9},  {AXIS_XY, 4, 8},  {AXIS_XY, 4, 7},
                                            {AXIS_Z, 0, 3},   {AXIS_Y, 0, 2},   {AXIS_X, 0, 1}};
    for (const Segment& segment : kSegments) {
        if (!(axisFlags & segment.flag))
            continue;
        tagVertexScreen a = screen[segment.from], b = screen[segment.to];
        if (ClipSegmentDepth(a, b, space) == 0)
            continue;
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length <= 1)
            continue;
        const float along = ((px - a.x) * dx + (py - a.y) * dy) / length;
        const float across = std::fabs((px - a.x) * dy - (py - a.y) * dx) / length;
        if (across < 15 && along >= 0 && along <= length) {
            *pHitFlags |= segment.flag;
            break;
        }
    }
    return S_OK;
}

} // namespace kinovane
