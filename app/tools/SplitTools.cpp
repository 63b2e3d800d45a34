/*
 * Cuts faces of the selected mesh in two ways. In the first, a drag spans a quad kept in the tool
 * mesh, and Apply later reads the cutting plane back from it and splits the selected faces it
 * crosses. In the second, the edge under the cursor is found as it moves, the cut to come is shown
 * in the tool mesh, and a press puts one vertex into that edge. The tool mesh is thus more than a
 * picture: both cutting steps read it, so it must be built before they run.
 */
#include "SplitTools.h"
#include "ToolMeshes.h"

#include "VornHitTest.h"
#include "ScreenDevice.h"
#include "com/BestEffort.h"
#include "math/Math3d.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"
#include "mesh/topology/EdgeTable.h"

#include <cmath>
#include <new>
#include <vector>

namespace kinovane {

namespace {

// The numbers are also the IDs of the categories' names in the program's string table.
constexpr PROPCAT kSplitting = 31015;
constexpr ToolCategory kSplitCategories[] = {{kSplitting, kSplitting, true, {}}};
constexpr ToolDataType kSplitTypes[] = {{L"Split", L"Invoke"}, {L"Key", kVirtualKeyType}};
constexpr ToolIdentity kSplit{L"Split", L"Mesh",         'x', L"Split the selected faces using the chosen plane.",
                              L"Split", kDefaultToolIcon};
constexpr ToolIdentity kSplitEdge{L"Split Edges", L"Mesh",         0, L"Click to split the edges under the cursor.",
                                  L"Split Edges", kDefaultToolIcon};

constexpr SHORT kPerspectiveView = 6;
// Distance from the plane within which a corner counts as lying on it; an edge ending at such a
// corner is not cut.
constexpr float kOnPlane = 0.00001f;
constexpr LONG kCrossCursor = 32515; // IDC_CROSS

constexpr wchar_t kNoMesh[] = L"Select a mesh to split its faces.";
constexpr wchar_t kNoTriangle[] = L"Please select at least one triangle";

CVec3 Minus(const tagVertex3d& a, const tagVertex3d& b) noexcept
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

CVec3 Along(const tagVertex3d& a, const tagVertex3d& b, float t) noexcept
{
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

tagVertex3d Position(const tagVornVertex& v) noexcept
{
    return {v.x, v.y, v.z};
}

tagVornVertex VertexAt(const tagVertex3d& p) noexcept
{
    return MakeVertex(p.x, p.y, p.z);
}

tagVertex3d NormalBetween(const tagVertex3d& a, const tagVertex3d& b, float s) noexcept
{
    return Along(a, b, s).Normalized();
}

tagVertex2d UvBetween(const tagVertex2d& a, const tagVertex2d& b, float s) noexcept
{
    return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)};
}

// The pieces of a face by the edges the plane cuts (bit k: edge k from
// corner k to corner k + 1): corners 0 to 2 are the face's own, 3 + k the
// cut point on edge k. A face cut on no edge or on all three stays whole.
struct Pieces {
    int count;
    int corners[3][3];
};
// Each row keeps the face's winding. For cuts on e0 and e2 the mask is 1 + 4 = 5: corner 0 is cut
// off as {0, 3, 5}, and the four-sided rest 3, 1, 2, 5 becomes {3, 1, 2} and {2, 5, 3}. A single
// cut arises when the corner opposite that edge lies on the plane. Three cannot arise from one
// plane, since the side would have to change three times in going once round the face.
constexpr Pieces kPieces[8] = {
    {0, {}},                                // none
    {2, {{0, 3, 2}, {3, 1, 2}}},            // e0
    {2, {{0, 1, 4}, {4, 2, 0}}},            // e1
    {3, {{0, 3, 4}, {3, 1, 4}, {4, 2, 0}}}, // e0 and e1
    {2, {{0, 1, 5}, {1, 2, 5}}},            // e2
    {3, {{0, 3, 5}, {3, 1, 2}, {2, 5, 3}}}, // e0 and e2
    {3, {{0, 1, 4}, {4, 2, 5}, {5, 0, 4}}}, // e1 and e2
    {0, {}},                                // all three
};

// Both split tools edit the model's rest shape: the selected animation's
// pose is let go while they are in use.
void ForgetAnimation(IEditCharacter2* host) noexcept
{
    if (host)
        BestEffort(host->SetSelAnimation(nullptr, 0));
}

} // namespace

// ---- Split ----

CSplitTool::CSplitTool() noexcept : CComInterfaces(kSplit)
{
    categories_ = kSplitCategories;
    dataTypes_ = kSplitTypes;
    // The tool's own point handlers replace the drag machine: the quad shows
    // from the first press on.
    dragging_ = 1;
}

STDMETHODIMP CSplitTool::SetActive(LONG active) noexcept
{
    if (active)
        ForgetAnimation(editChar_.Get());
    return S_OK;
}

STDMETHODIMP CSplitTool::SetStartPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    LONG snap = 0;
    snapAtPress_ = viewer_ && SUCCEEDED(viewer_->get_SnapToGrid(&snap)) && snap;
    ForgetAnimation(editChar_.Get());
    startPt_ = curPt_ = {x, y};
    // With both ends equal the quad has no width yet; the fallback normal in Drag covers an Apply
    // at this stage.
    a_ = b_ = ScreenToWorld(pane, startPt_);
    BuildQuad(pane, view);
    return S_OK;
}

STDMETHODIMP CSplitTool::SetCurPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    curPt_ = {x, y};
    b_ = ScreenToWorld(pane, curPt_);
    BuildQuad(pane, view);
    return S_OK;
}

// Builds a parallelogram with a and b as two corners and the other two mirrored through pivot, so
// its plane holds a, b and pivot. Outside the perspective view, pivot lies 100 units along the
// view's depth from their midpoint: a (0, 0, 0), b (10, 0, 0) and depth (0, 0, 1) give pivot (5,
// 0, 100), opposite(a) (10, 0, 200) and opposite(b) (0, 0, 200). In the perspective view it is the
// view matrix's translation.
void CSplitTool::BuildQuad(SHORT pane, SHORT view) noexcept
{
    if (!toolMesh_)
        return;
    CMat4 m;
    if (viewer_)
        viewer_->GetViewMatrix(pane, view, &m);
    tagVertex3d a = a_, b = b_;
    // Snapping works on copies: a_ and b_ keep the unrounded points, so each rebuild starts from
    // where the cursor really was.
    if (snapAtPress_ && viewer_) {
        viewer_->SnapVertexToGrid(pane, &a.x, &a.y, &a.z);
        viewer_->SnapVertexToGrid(pane, &b.x, &b.y, &b.z);
    }
    CVec3 pivot(m.m[12], m.m[13], m.m[14]);
    if (view != kPerspectiveView) {
        const CVec3 depth = CVec3(m.m[8], m.m[9], m.m[10]).Normalized();
        pivot = Along(a, b, 0.5f);
        pivot.x += 100 * depth.x, pivot.y += 100 * depth.y, pivot.z += 100 * depth.z;
    }
    const auto opposite = [&](const tagVertex3d& p) {
        return tagVertex3d{2 * pivot.x - p.x, 2 * pivot.y - p.y, 2 * pivot.z - p.z};
    };
    // The order matters to Drag, which takes its plane from vertices 0, 1 and 2; the two faces
    // share the diagonal from opposite(a) to a.
    SetToolMesh(toolMesh_.Get(), {opposite(a), b, a, opposite(b)}, {{1, 0, 2}, {0, 3, 2}});
    BestEffort(toolMesh_->CreateVertexNormals(nullptr));
    if (viewer_)
        viewer_->Redraw(FALSE);
}

STDMETHODIMP CSplitTool::Apply(LONG flags) noexcept
{
    SHORT pane = 0, view = 0;
    GetFocusPaneAndView(&pane, &view);
    return Drag(pane, view, ULONG(flags));
}

// Copies the mesh's data out, works out the new vertices and faces in two vectors, and hands both
// back in one SetData. The result is S_FALSE when the plane crosses no edge of a selected face,
// and E_FAIL without a quad, a mesh or a selected face; in these cases the mesh is not changed and
// no undo unit is made.
HRESULT CSplitTool::Drag(SHORT, SHORT, ULONG flags) noexcept
{
    CVec3 point, normal;
    {
        CMeshLock quad(toolMesh_.Get());
        if (!quad.Locked() || quad.vertexCount < 3)
            return E_FAIL;
        point = Position(quad.vertices[0]);
        // Which way the normal points does not matter: flipping it changes the sign of both
        // distances, and neither the crossing test nor dl / (dl - dh) changes with that.
        Minus(Position(quad.vertices[2]), point).Cross(Minus(Position(quad.vertices[1]), point), normal);
    }
    normal = normal.LengthSquared() > 0 ? normal.Normalized() : CVec3(0, 0, 1);
    ComPtr<IMesh> mesh;
    if (!editChar_ || FAILED(editChar_->GetSelMesh(mesh.put())) || !mesh) {
        if (editChar_)
            editChar_->DisplayHelpText(kNoMesh, 0);
        return E_FAIL;
    }
    return ComBoundary([&]() -> HRESULT {
        std::vector<tagVornVertex> vertices;
        std::vector<tagVornTriangle> faces;
        {
            CMeshLock lock(mesh.Get());
            if (!lock.Locked())
                return E_FAIL;
            LONG selected = 0;
            for (LONG f = 0; f < lock.faceCount; ++f)
                selected += (lock.faces[f].flags & kElementSelected) ? 1 : 0;
            if (selected == 0) {
                editChar_->DisplayHelpText(kNoTriangle, 0);
                return E_FAIL;
            }
            CEdgeTable edges;
            if (HRESULT hr =
                    edges.Build(lock.faces, lock.faceCount, lock.vertexCount, kElementSelected, kElementSelected);
                FAILED(hr))
                return hr;
            vertices.reserve(size_t(lock.vertexCount) + size_t(edges.EdgeCount()));
            vertices.assign(lock.vertices, lock.vertices + lock.vertexCount);
            // The normal has length 1, so this is a signed distance and kOnPlane a true length.
            const auto distance = [&](USHORT v) { return Minus(Position(lock.vertices[v]), point).Dot(normal); };

            // Each crossed edge gets one new vertex, however many selected faces share it.
            std::vector<float> cutAt(size_t(edges.EdgeCount()), 0);
            LONG cuts = 0;
            // Each edge hangs in the list of its lower-numbered vertex only, so this walk meets it
            // once.
            for (LONG v = 0; v < lock.vertexCount; ++v)
                for (LONG e = edges.FirstEdgeOf(USHORT(v)); e >= 0; e = edges[e].nextOfLow) {
                    CEdgeTable::Edge& edge = edges[e];
                    const float dl = distance(edge.low), dh = distance(edge.high);
                    if (!((dl > kOnPlane && dh < -kOnPlane) || (dl < -kOnPlane && dh > kOnPlane)))
                        continue;
                    // Fraction of the way from the low to the high vertex: distances 2 and -6 give
                    // 2 / 8 = 0.25. The ends lie on opposite sides here, so the divisor is not
                    // zero.
                    const float t = dl / (dl - dh);
                    cutAt[size_t(e)] = t;
                    // Taken before push_back, so it is the index the new vertex will have: the
                    // first cut of a 100-vertex mesh gets 100.
                    edge.newVertex = LONG(vertices.size());
                    vertices.push_back(
                        VertexAt(Along(Position(lock.vertices[edge.low]), Position(lock.vertices[edge.high]), t)));
                    ++cuts;
                }
            if (cuts == 0)
                return S_FALSE;
            // Face indices are 16-bit, and the cast to USHORT below would wrap if there were too
            // many vertices.
            if (RefuseVertexOverflow(editChar_.Get(), lock.vertexCount, cuts))
                return E_FAIL;

            // Every unselected face first, as it was; then the pieces of each selected one.
            faces.reserve(size_t(lock.faceCount) + 2 * size_t(selected));
            for (LONG f = 0; f < lock.faceCount; ++f)
                if (!(lock.faces[f].flags & kElementSelected))
                    faces.push_back(lock.faces[f]);
            for (size_t place = 0; place < edges.FacePlaces(); ++place) {
                const tagVornTriangle& face = lock.faces[edges.FaceAt(place)];
                int cutEdges = 0;
                for (int k = 0; k < 3; ++k)
                    if (edges[edges.EdgeOf(place, k)].newVertex >= 0)
                        cutEdges |= 1 << k;
                const Pieces& pieces = kPieces[cutEdges];
                if (pieces.count == 0) {
                    faces.push_back(face);
                    continue;
                }
                for (int p = 0; p < pieces.count; ++p) {
                    // Starting from a copy carries over the face's flags, so the pieces stay
                    // selected.
                    tagVornTriangle piece = face;
                    for (int corner = 0; corner < 3; ++corner) {
                        const int from = pieces.corners[p][corner];
                        if (from < 3) {
                            piece.index[corner] = face.index[from];
                            piece.uv[corner] = face.uv[from];
                            piece.normals[corner] = face.normals[from];
                            continue;
                        }
                        const int k = from - 3, a = k, b = (k + 1) % 3;
                        const LONG e = edges.EdgeOf(place, k);
                        // cutAt runs from low to high, but a face may run along the edge the other
                        // way. With low 4, high 9 and a cut at 0.25, the face going from 9 to 4
                        // needs 0.75. The new vertex is shared, while each face blends its own
                        // texture coordinates and normals.
                        const float s = face.index[a] == edges[e].low ? cutAt[size_t(e)] : 1 - cutAt[size_t(e)];
                        piece.index[corner] = USHORT(edges[e].newVertex);
                        piece.uv[corner] = UvBetween(face.uv[a], face.uv[b], s);
                        piece.normals[corner] = NormalBetween(face.normals[a], face.normals[b], s);
                    }
                    faces.push_back(piece);
                }
            }
            // A selected face whose indices run past the vertices was left
            // out of the table: it is kept as it was.
            for (LONG f = 0; f < lock.faceCount; ++f)
                if ((lock.faces[f].flags & kElementSelected) && !FacesAddress(&lock.faces[f], 1, lock.vertexCount))
                    faces.push_back(lock.faces[f]);
        }
        mesh->CreateMeshUndoUnit(flags, GetCaption());
        if (HRESULT hr = mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0);
            FAILED(hr))
            return hr;
        NotifyMeshChanged(mesh.Get(), flags);
        return S_OK;
    });
}

// ---- Split Edges ----

CSplitEdgeTool::CSplitEdgeTool() noexcept : CBuiltinTool(kSplitEdge)
{
    categories_ = kSplitCategories;
    dragging_ = 1;
}

STDMETHODIMP CSplitEdgeTool::SetActive(LONG active) noexcept
{
    if (active)
        ForgetAnimation(editChar_.Get());
    return S_OK;
}

// Records the edge under the cursor in face_, corner0_, corner1_, t_ and distance_ for
// BuildHighlight and Drag. The hit test picks the face, then the cursor is measured in pixels
// against its three projected edges; the nearest one under tolerance_ wins.
bool CSplitEdgeTool::FindEdge(SHORT pane, float x, float y) noexcept
{
    // Cleared first, so each early return means no edge; the other fields may then be out of date
    // and count only while face_ is 0 or more.
    face_ = -1;
    ComPtr<IMesh> mesh;
    ComPtr<IVornHitTest> hits;
    if (!editChar_ || !viewer_ || FAILED(editChar_->GetSelMesh(mesh.put())) || !mesh ||
        FAILED(viewer_->QueryInterface(IID_PPV_ARGS(hits.put()))) || !hits)
        return false;
    LONG face = -1;
    tagVertex3d hitPoint{0, 0, 0};
    tagVertex2d uv{0, 0};
    if (hits->HitTestSingleFace(pane, x, y, 0, &face, &hitPoint, &uv) != S_OK || face < 0)
        return false;
    tagVertex3d corners[3];
    {
        CMeshLock lock(mesh.Get());
        if (!lock.Locked() || face >= lock.faceCount || !FacesAddress(&lock.faces[face], 1, lock.vertexCount))
            return false;
        for (int k = 0; k < 3; ++k)
            corners[k] = Position(lock.vertices[lock.faces[face].index[k]]);
    }
    tagVertexScreen screen[3] = {};
    if (FAILED(viewer_->WorldToScreen(pane, corners, 3, screen)))
        return false;
    float best = tolerance_;
    for (int k = 0; k < 3; ++k) {
        const tagVertexScreen &s0 = screen[k], &s1 = screen[(k + 1) % 3];
        const float ex = s1.x - s0.x, ey = s1.y - s0.y;
        const float cx = x - s0.x, cy = y - s0.y;
        const float lengthSq = ex * ex + ey * ey;
        // Beyond either end the cursor is not over this edge, however near its line.
        if (lengthSq <= 0 || cx * ex + cy * ey < 0 || (x - s1.x) * -ex + (y - s1.y) * -ey < 0)
            continue;
        const float length = std::sqrt(lengthSq);
        const float distance = std::fabs(cx * -ey + cy * ex) / length;
        if (distance < best) {
            best = distance;
            face_ = face;
            corner0_ = k;
            corner1_ = (k + 1) % 3;
            t_ = std::fabs(cx * ex + cy * ey) / lengthSq;
            distance_ = distance;
        }
    }
    return face_ >= 0;
}

// Fills the tool mesh with a fixed layout that Render and Drag rely on: 0 and 3 are the cut point,
// 1 and 2 the edge's ends, 4 the corner opposite, and with a neighbour 5 is the cut point again
// and 6 the neighbour's far corner. So 0 vertices mean nothing to show, 5 one face and 7 two.
void CSplitEdgeTool::BuildHighlight() noexcept
{
    if (!toolMesh_)
        return;
    dragging_ = 0;
    std::vector<tagVornVertex> shown;
    ComPtr<IMesh> mesh;
    if (face_ >= 0 && editChar_ && SUCCEEDED(editChar_->GetSelMesh(mesh.put())) && mesh) {
        try {
            CMeshLock lock(mesh.Get());
            if (lock.Locked() && face_ < lock.faceCount) {
                const tagVornTriangle& face = lock.faces[face_];
                const USHORT a = face.index[corner0_], b = face.index[corner1_];
                // Corner numbers add up to 3, so the third is what remains: corners 1 and 2 leave
                // 0.
                const USHORT opposite = face.index[3 - corner0_ - corner1_];
                const tagVertex3d p = Along(Position(lock.vertices[a]), Position(lock.vertices[b]), t_);
                shown = {VertexAt(p), lock.vertices[a], lock.vertices[b], VertexAt(p), lock.vertices[opposite]};
                // The neighbour joins in only within a quarter of the tolerance: with 20, less
                // than 5 pixels from the edge.
                if (adjacent_ && distance_ < tolerance_ * 0.25f)
                    for (LONG f = 0; f < lock.faceCount; ++f) {
                        const USHORT* i = lock.faces[f].index;
                        const bool hasA = i[0] == a || i[1] == a || i[2] == a;
                        const bool hasB = i[0] == b || i[1] == b || i[2] == b;
                        if (f == face_ || !hasA || !hasB)
                            continue;
                        for (int k = 0; k < 3; ++k)
                            if (i[k] != a && i[k] != b && i[k] < lock.vertexCount) {
                                shown.push_back(VertexAt(p));
                                shown.push_back(lock.vertices[i[k]]);
                                break;
                            }
                        break;
                    }
                for (tagVornVertex& v : shown)
                    v = VertexAt(Position(v));
            }
        } catch (const std::bad_alloc&) {
            shown.clear();
        }
    }
    BestEffort(toolMesh_->SetData(shown.data(), LONG(shown.size()), nullptr, 0, 0));
    if (!shown.empty()) {
        BestEffort(toolMesh_->CreateVertexNormals(nullptr));
        dragging_ = 1;
    }
}

STDMETHODIMP CSplitEdgeTool::OnSetCursor(SHORT pane, SHORT, float x, float y, LONG* handled) noexcept
{
    // Kept because FindEdge overwrites face_: when the cursor has just left an edge, the highlight
    // is rebuilt once to empty it, and later moves over nothing cost no redraw.
    const LONG before = face_;
    if (FindEdge(pane, x, y)) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(kCrossCursor)));
        if (handled)
            *handled = 1;
        BuildHighlight();
        if (viewer_)
            viewer_->Redraw(TRUE);
        return S_OK;
    }
    if (before >= 0) {
        BuildHighlight();
        if (viewer_)
            viewer_->Redraw(TRUE);
    }
    return E_FAIL;
}

STDMETHODIMP CSplitEdgeTool::SetStartPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    ForgetAnimation(editChar_.Get());
    if (FindEdge(pane, x, y)) {
        // Must come before Drag, which tells from the highlight's vertex count whether to split
        // past the hovered face.
        BuildHighlight();
        Drag(pane, view, GetMeshFlags());
    }
    return S_OK;
}

STDMETHODIMP CSplitEdgeTool::Render(SHORT pane, SHORT) noexcept
{
    CMat4 m;
    LONG count = 0;
    if (!toolMesh_ || !viewer_ || !IsDragging() || FAILED(toolMesh_->GetVertexCount(&count)) || count < 3 ||
        !GetToolMatrix(&m))
        return S_OK;
    ULONG wireColor = 0;
    BestEffort(viewer_->get_WireFrameColor(&wireColor));
    // Line ends are indices into the highlight's layout: 5 vertices give (5 - 1) / 2 = 2 lines,
    // the edge and the cut, and 7 give 3.
    tagLine lines[3] = {{1, 2}, {3, 4}, {5, 6}};
    // Without the depth test the lines show through the mesh; it is switched on again for what is
    // drawn next.
    viewer_->SetRenderState(RS_ZENABLE, 0);
    viewer_->RenderLines(pane, toolMesh_.Get(), lines, (count - 1) / 2, &m, wireColor);
    viewer_->SetRenderState(RS_ZENABLE, 1);
    return S_OK;
}

// Splits the remembered edge in two locked passes with a resize between them: the first picks the
// faces and computes the new vertex, the second writes. Nothing from the first lock is kept as a
// pointer, since the resize may move the arrays.
HRESULT CSplitEdgeTool::Drag(SHORT, SHORT, ULONG flags) noexcept
{
    ComPtr<IMesh> mesh;
    if (face_ < 0 || !editChar_ || FAILED(editChar_->GetSelMesh(mesh.put())) || !mesh)
        return S_OK;
    LONG shown = 0;
    if (toolMesh_)
        BestEffort(toolMesh_->GetVertexCount(&shown));
    const bool acrossEdge = shown == 7;
    return ComBoundary([&]() -> HRESULT {
        LONG vertexCount = 0, faceCount = 0;
        tagVornVertex added{};
        USHORT a = 0, b = 0;
        // Every face on the edge when the neighbour is shown (however many
        // there are where the surface is not a manifold), else the hovered one.
        std::vector<LONG> split;
        {
            CMeshLock lock(mesh.Get());
            if (!lock.Locked() || face_ >= lock.faceCount)
                return E_FAIL;
            vertexCount = lock.vertexCount, faceCount = lock.faceCount;
            const tagVornTriangle& hovered = lock.faces[face_];
            a = hovered.index[corner0_], b = hovered.index[corner1_];
            if (a >= vertexCount || b >= vertexCount)
                return E_FAIL;
            added = VertexAt(Along(Position(lock.vertices[a]), Position(lock.vertices[b]), t_));
            for (LONG f = 0; f < faceCount; ++f) {
                const USHORT* i = lock.faces[f].index;
                const bool onEdge = (i[0] == a || i[1] == a || i[2] == a) && (i[0] == b || i[1] == b || i[2] == b);
                if (f == face_ || (acrossEdge && onEdge))
                    split.push_back(f);
            }
        }
        if (RefuseVertexOverflow(editChar_.Get(), vertexCount, 1))
            return E_FAIL;
        if (HRESULT hr = mesh->ReallocData(vertexCount + 1, faceCount + LONG(split.size()), TRUE); FAILED(hr))
            return hr;
        mesh->CreateMeshUndoUnit(flags, GetCaption());
        LONG written = faceCount;
        {
            CMeshLock lock(mesh.Get());
            if (!lock.Locked())
                return E_FAIL;
            const USHORT n = USHORT(vertexCount);
            lock.vertices[n] = added;
            for (LONG f : split) {
                tagVornTriangle& face = lock.faces[f];
                int x = -1;
                for (int k = 0; k < 3; ++k) {
                    const USHORT p = face.index[k], q = face.index[(k + 1) % 3];
                    if ((p == a && q == b) || (p == b && q == a))
                        x = k;
                }
                if (x < 0)
                    continue; // a and b on the face, but not as an edge
                const int y = (x + 1) % 3;
                const tagVertex2d uv = UvBetween(face.uv[x], face.uv[y], 0.5f);
                const tagVertex3d normal = NormalBetween(face.normals[x], face.normals[y], 0.5f);
                tagVornTriangle& copy = lock.faces[written++];
                // Copied before either is changed: face keeps corner x and the copy keeps corner
                // y. With face (4, 9, 7), edge 4 to 9 and n = 100, they become (4, 100, 7) and
                // (100, 9, 7), in the same winding.
                copy = face;
                face.index[y] = n, face.uv[y] = uv, face.normals[y] = normal;
                copy.index[x] = n, copy.uv[x] = uv, copy.normals[x] = normal;
            }
        }
        BestEffort(mesh->SetVertexCount(vertexCount + 1));
        // written may be less than the room reserved, since a face skipped above adds no copy.
        BestEffort(mesh->SetFaceCount(written));
        NotifyMeshChanged(mesh.Get(), flags);
        return S_OK;
    });
}

HRESULT CreateSplitTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CSplitTool>(tool);
}

HRESULT CreateSplitEdgeTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CSplitEdgeTool>(tool);
}

} // namespace kinovane
