#include "ExtrudeTool.h"

#include "MeshRecordExchange.h"
#include "com/BestEffort.h"
#include "math/Math3d.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"
#include "mesh/VertexFaceMap.h"
#include "mesh/topology/EdgeTable.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kinovane {

namespace {

// The numbers are also the IDs of the categories' names in the program's string table.
constexpr PROPCAT kExtrusion = 31006;
constexpr ToolCategory kExtrudeCategories[] = {{kConstraintsCategory, kConstraintsCategory, false, kAxisLockMembers},
                                               {kExtrusion, kExtrusion, true, {}}};
constexpr ToolDataType kExtrudeTypes[] = {{L"Extrude", L"Invoke"}, {L"Key", kVirtualKeyType}};
constexpr ToolIdentity kExtrude{L"Extrude", L"Mesh",         'e', L"Click and drag to extrude the selected faces.",
                                L"Extrude", kDefaultToolIcon};

constexpr wchar_t kNoMesh[] = L"Select a mesh to extrude its faces.";
constexpr wchar_t kNoFaces[] = L"Please select at least one face.";

bool Selected(const tagVornTriangle& face) noexcept
{
    return (face.flags & kElementSelected) != 0;
}

// The corner k of the face at which the edge a-b starts in the face's own
// winding (its other end is corner k + 1 mod 3), or -1.
int EdgeCorner(const tagVornTriangle& face, USHORT a, USHORT b) noexcept
{
    for (int k = 0; k < 3; ++k) {
        const USHORT p = face.index[k], q = face.index[(k + 1) % 3];
        if ((p == a && q == b) || (p == b && q == a))
            return k;
    }
    return -1;
}

tagVornTriangle SideFace(const tagVornTriangle& like, USHORT a, USHORT b, USHORT c) noexcept
{
    tagVornTriangle face;
    InitTriangleRecord(face);
    face.index[0] = a, face.index[1] = b, face.index[2] = c;
    face.groupID = like.groupID;
    face.smoothID = like.smoothID;
    return face;
}

} // namespace

CExtrudeTool::CExtrudeTool() noexcept : CComInterfaces(kExtrude)
{
    categories_ = kExtrudeCategories;
    dataTypes_ = kExtrudeTypes;
}

STDMETHODIMP CExtrudeTool::SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    applied_ = {0, 0, 0};
    return CVisualPluginBase::SetStartPoint(button, pane, view, x, y);
}

float CExtrudeTool::GetPerspectiveDragScale(const tagMatrix* viewMatrix) noexcept
{
    if (!viewMatrix)
        return CVisualPluginBase::GetPerspectiveDragScale(viewMatrix);
    const CMat4 m(*viewMatrix);
    const CVec3 z = CVec3(m.m[8], m.m[9], m.m[10]).Normalized();
    const CVec3 d(center_.x - m.m[12], center_.y - m.m[13], center_.z - m.m[14]);
    const float depth = d.x * z.x + d.y * z.y + d.z * z.z;
    // A selection at or behind the eye would give an infinite or reversed drag.
    if (!(std::fabs(depth) > 1e-4f))
        return CVisualPluginBase::GetPerspectiveDragScale(viewMatrix);
    return 1000.0f / depth;
}

void CExtrudeTool::BeginDrag() noexcept
{
    moveList_.clear();
    moved_ = false;
    mesh_ = nullptr;
    meshClone_ = nullptr;
    if (!editChar_ || FAILED(editChar_->GetSelMesh(mesh_.put())) || !mesh_) {
        // Nothing to extrude: no group is opened, so no undo step is left.
        mesh_ = nullptr;
        if (editChar_)
            editChar_->DisplayHelpText(kNoMesh, 0);
        return;
    }
    BestEffort(mesh_->GetCenterOfMass(FALSE, &center_));
    // The clone is made as the undo step would copy the mesh (with the
    // mesh's room), so that the step can keep it instead of a second copy.
    ComPtr<IMeshRecordExchange> exchange;
    const HRESULT cloned = SUCCEEDED(mesh_.As(&exchange)) ? exchange->CopyForExchange(GetMeshFlags(), meshClone_.put())
                                                          : mesh_->Clone(GetMeshFlags(), meshClone_.put());
    if (FAILED(cloned) || !meshClone_) {
        meshClone_ = nullptr;
        mesh_ = nullptr;
        return;
    }
    editChar_->BeginUndoGroup(GetCaption());
    groupOpen_ = true;
    if (!AddExtrusion())
        moveList_.clear();
    else if (moveList_.empty())
        editChar_->DisplayHelpText(kNoFaces, 0);
}

bool CExtrudeTool::AddExtrusion() noexcept
{
    try {
        CMeshLock before(meshClone_.Get());
        if (!before.Locked())
            return false;
        const LONG vertexCount = before.vertexCount, faceCount = before.faceCount;
        const tagVornTriangle* oldFaces = before.faces;
        CEdgeTable edges;
        CVertexFaceMap corners;
        if (FAILED(edges.Build(oldFaces, faceCount, vertexCount, 0, 0)) ||
            FAILED(corners.Build(vertexCount, oldFaces, faceCount, 0)))
            return false;

        // The vertices to copy (those of the selected faces in the table),
        // the vertices to move where they are (the other vertices of a
        // selected face that the table left out) and the border of the
        // selection (edges with exactly one selected face). One pass over the
        // faces in order finds them: the edges and faces of the whole mesh,
        // gone through one by one, are far more memory than its selection.
        std::vector<bool> marked(size_t(vertexCount), false), stray(size_t(vertexCount), false);
        LONG markedCount = 0;
        std::vector<unsigned char> selectedOn(size_t(edges.EdgeCount()), 0); // up to 2
        std::vector<LONG> border;
        for (LONG f = 0, place = 0; f < faceCount; ++f) {
            const bool taken = size_t(place) < edges.FacePlaces() && edges.FaceAt(size_t(place)) == f;
            const LONG at = taken ? place++ : -1;
            const tagVornTriangle& face = oldFaces[f];
            if (!Selected(face))
                continue;
            if (!taken) {
                for (USHORT index : face.index)
                    if (index < vertexCount)
                        stray[index] = true;
                continue;
            }
            for (USHORT index : face.index)
                if (!marked[index]) {
                    marked[index] = true;
                    ++markedCount;
                }
            for (int k = 0; k < 3; ++k) {
                const LONG e = edges.EdgeOf(size_t(at), k);
                if (selectedOn[size_t(e)] < 2 && ++selectedOn[size_t(e)] == 1)
                    border.push_back(e);
            }
        }
        // In table order: by smaller vertex, and from the newest edge of each
        // vertex to the oldest, as the vertices' edge lists run.
        std::erase_if(border, [&](LONG e) { return selectedOn[size_t(e)] != 1; });
        std::sort(border.begin(), border.end(),
                  [&](LONG a, LONG b) { return edges[a].low != edges[b].low ? edges[a].low < edges[b].low : a > b; });
        if (markedCount == 0)
            return true; // nothing selected: the caller says so
        if (RefuseVertexOverflow(editChar_.Get(), vertexCount, markedCount))
            return false;

        // The step keeps the clone, the mesh as it is, instead of copying
        // the mesh once more; the clone is only read from here on. The
        // arrays then grow in place where their blocks have room.
        ComPtr<IMeshRecordExchange> exchange;
        if (SUCCEEDED(mesh_.As(&exchange)))
            exchange->CreateMeshUndoUnitKeeping(meshClone_.Get(), GetMeshFlags(), GetCaption());
        else
            mesh_->CreateMeshUndoUnit(GetMeshFlags(), GetCaption());
        if (FAILED(mesh_->ReallocData(vertexCount + markedCount, faceCount + 2 * LONG(border.size()), TRUE)))
            return false;
        CMeshLock after(mesh_.Get());
        if (!after.Locked())
            return false;
        tagVornVertex* vertices = after.vertices;
        tagVornTriangle* faces = after.faces;

        // Each vertex of the selection gets its copy, used by the selected faces alone.
        LONG added = 0;
        moveList_.reserve(size_t(markedCount));
        for (LONG v = 0; v < vertexCount; ++v) {
            if (!marked[size_t(v)]) {
                if (stray[size_t(v)])
                    moveList_.push_back(USHORT(v));
                continue;
            }
            const USHORT copy = USHORT(vertexCount + added++);
            vertices[copy] = vertices[v];
            for (const CVertexFaceMap::Link* link = corners.Head(v); link; link = link->next)
                if (Selected(oldFaces[link->face]))
                    faces[link->face].index[link->corner] = copy;
            moveList_.push_back(copy);
        }

        // The side faces: a quad between each border edge and its copy, wound
        // like the faces around it.
        LONG written = faceCount;
        for (LONG e : border) {
            const CEdgeTable::Edge& edge = edges[e];
            LONG k = -1, l = -1;
            for (const CFaceLink* link = edge.firstFace; link; link = link->next) {
                const LONG face = edges.FaceAt(size_t(link->place));
                (Selected(oldFaces[face]) ? k : l) = face;
            }
            const tagVornTriangle& inner = oldFaces[k];
            const tagVornTriangle& moved = faces[k];
            const int k0 = EdgeCorner(inner, edge.low, edge.high), k1 = (k0 + 1) % 3;
            if (k0 < 0)
                continue;
            if (l >= 0) {
                const tagVornTriangle& outer = oldFaces[l];
                const int l0 = EdgeCorner(outer, edge.low, edge.high), l1 = (l0 + 1) % 3;
                if (l0 < 0)
                    continue;
                faces[written++] = SideFace(inner, moved.index[k0], outer.index[l0], moved.index[k1]);
                faces[written++] = SideFace(inner, outer.index[l0], moved.index[k0], outer.index[l1]);
            } else {
                faces[written++] = SideFace(inner, moved.index[k0], inner.index[k1], moved.index[k1]);
                faces[written++] = SideFace(inner, inner.index[k0], inner.index[k1], moved.index[k0]);
            }
        }
        after.Unlock();
        BestEffort(mesh_->SetVertexCount(vertexCount + added));
        BestEffort(mesh_->SetFaceCount(written));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

HRESULT CExtrudeTool::Drag(SHORT pane, SHORT, ULONG flags) noexcept
{
    if (!mesh_ || moveList_.empty())
        return E_FAIL;
    // The copies follow the total drag (on the grid, its snapped total): the
    // release repeats the last point, and must not move them again.
    tagVertex3d target = totalDelta_;
    if (snap_ && viewer_)
        BestEffort(viewer_->SnapVertexToGrid(pane, &target.x, &target.y, &target.z));
    stepDelta_ = {target.x - applied_.x, target.y - applied_.y, target.z - applied_.z};
    float* step[3] = {&stepDelta_.x, &stepDelta_.y, &stepDelta_.z};
    for (int axis = 0; axis < 3; ++axis)
        if (locks_[size_t(axis)])
            *step[axis] = 0;
    applied_.x += stepDelta_.x, applied_.y += stepDelta_.y, applied_.z += stepDelta_.z;
    if (stepDelta_.x != 0 || stepDelta_.y != 0 || stepDelta_.z != 0) {
        moved_ = true;
        CMeshLock lock(mesh_.Get());
        if (lock.vertices)
            for (USHORT v : moveList_)
                if (v < lock.vertexCount) {
                    lock.vertices[v].x += stepDelta_.x;
                    lock.vertices[v].y += stepDelta_.y;
                    lock.vertices[v].z += stepDelta_.z;
                }
    }
    NotifyMeshChanged(mesh_.Get(), flags | MESH_UPDATE);
    return S_OK;
}

void CExtrudeTool::EndDrag() noexcept
{
    if (groupOpen_ && editChar_) {
        // A click, or a drag that the locks or the grid kept in place, would
        // leave the copies on top of their originals and flat side faces
        // between them: the mesh is given back as it was, and no undo step
        // is left.
        if (!moved_ && mesh_ && meshClone_ && IsMeshChanged()) {
            // The clone's normals are the mesh's own: they are not made again.
            BestEffort(mesh_->SetMesh(meshClone_.Get(), 0));
            NotifyMeshChanged(mesh_.Get(), MESH_NOTIFY | MESH_UPDATE);
        }
        const bool changed = IsMeshChanged();
        editChar_->EndUndoGroup(changed ? TRUE : FALSE);
    }
    groupOpen_ = false;
    meshClone_ = nullptr;
    mesh_ = nullptr;
    moveList_.clear();
}

HRESULT CExtrudeTool::ExtrudeBy(const tagVertex3d& amount, LONG flags) noexcept
{
    snap_ = VARIANT_FALSE;
    BeginDrag();
    totalDelta_ = amount;
    applied_ = {0, 0, 0};
    SHORT pane = 0, view = 0;
    GetFocusPaneAndView(&pane, &view);
    // Without a mesh nothing ran: a caller is not told otherwise.
    const HRESULT result = mesh_ ? S_OK : E_FAIL;
    if (mesh_ && !moveList_.empty())
        Drag(pane, view, ULONG(flags));
    EndDrag();
    return result;
}

STDMETHODIMP CExtrudeTool::Apply(LONG flags) noexcept
{
    return ExtrudeBy({amount_[0], amount_[1], amount_[2]}, flags);
}

HRESULT CExtrudeTool::OnExtrudeCall(const tagVornMethodCall& call) noexcept
{
    if (call.numParams != 4 || !call.paramValues)
        return E_FAIL;
    const VARIANT& target = call.paramValues[0];
    if (V_VT(&target) != VT_DISPATCH || !V_DISPATCH(&target))
        return S_OK;
    tagVertex3d amount{0, 0, 0};
    float* out[3] = {&amount.x, &amount.y, &amount.z};
    for (int i = 0; i < 3; ++i) {
        VARIANT value;
        VariantInit(&value);
        if (FAILED(VariantChangeType(&value, &call.paramValues[i + 1], 0, VT_R4)))
            return E_FAIL;
        *out[i] = V_R4(&value);
    }
    return ExtrudeBy(amount, LONG(GetMeshFlags()));
}

void CExtrudeTool::OnStartup() noexcept
{
    listening_.Start(
        editChar_.Get(),
        [this](tagVornEvent* event) -> HRESULT {
            return event->type == eventMethodCall ? OnExtrudeCall(event->method) : S_OK;
        },
        esUserInterface, eventMethodCall, SOURCE_PHASE, ltClass, L"class:globalfolder", L"class:globalfolder/extrude");
}

void CExtrudeTool::OnShutdown() noexcept
{
    listening_.Stop();
}

HRESULT CreateExtrudeTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CExtrudeTool>(tool);
}

} // namespace kinovane
