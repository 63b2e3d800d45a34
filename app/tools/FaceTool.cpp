/*
 * Builds a triangle from three vertices picked in a pane, with a second one for its back when
 * asked for. The host's events arrive at `onEvent`, which checks their arguments and passes a
 * press on to `Pick`; that collects vertices through `NearestVertex`, and at the third one turns
 * the triangle towards the viewer, looks for existing faces and hands the missing ones to `Build`.
 * The picks are the state shared between events: `Render` marks them, and a reset or a change of
 * the mesh drops them. `Connect` has to come first, since picking fails without a host and a view.
 */
#include "FaceTool.h"

#include "EditCharacter2.h"
#include "OleValues.h"
#include "ScreenDevice.h"
#include "ToolHelpers.h"
#include "ViewEnums.h"
#include "com/BestEffort.h"
#include "math/Math3d.h"
#include "mesh/MeshBuffer.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <vector>

namespace kinovane::tools {

namespace {

constexpr wchar_t kUndoText[] = L"Create Face";
constexpr wchar_t kGroupName[] = L"CreateFace";
// Vertices transformed to the screen at a time, which bounds the buffer whatever the size of the
// mesh.
constexpr LONG kBlock = 1024;
constexpr ULONG kBuildFlags = MESH_NOTIFY | MESH_UPDATE | MESH_NO_VERTS;
// Normals are asked for only here, in the single update after the new faces are in.
constexpr ULONG kUpdateFlags = MESH_NOTIFY | MESH_NORMALS | MESH_UPDATE | MESH_NO_VERTS;

// Compares without regard to case; an event without a name matches nothing.
bool Named(const wchar_t* name, const wchar_t* wanted) noexcept
{
    return name && _wcsicmp(name, wanted) == 0;
}

// The corners turned so that the smallest index comes first.
std::array<USHORT, 3> Rotated(const std::array<USHORT, 3>& c) noexcept
{
    // Turning keeps the winding, so equal results mean the same face seen from the same side. (7,
    // 2, 5) and (5, 7, 2) both become (2, 5, 7), while the backface (5, 2, 7) becomes (2, 7, 5)
    // and stays different.
    const size_t first = c[0] < c[1] && c[0] < c[2] ? 0 : c[1] < c[2] ? 1 : 2;
    return {c[first], c[(first + 1) % 3], c[(first + 2) % 3]};
}

bool AskBackface(HWND owner)
{
    return MessageBoxW(owner, L"Face already exists, do you want to create the backface?", L"Create Face",
                       MB_YESNO | MB_ICONQUESTION) == IDYES;
}

} // namespace

// Looks through all faces for one with the same corners in the same winding, whichever corner it
// starts at; a face wound the other way doesn't count. A mesh that can't be locked counts as not
// having the face.
bool FaceExists(IMesh* mesh, const std::array<USHORT, 3>& corners) noexcept
{
    CMeshLock lock(mesh);
    if (!lock.Locked())
        return false;
    const std::array<USHORT, 3> wanted = Rotated(corners);
    for (LONG f = 0; f < lock.faceCount; ++f) {
        const tagVornTriangle& face = lock.faces[f];
        if (Rotated({USHORT(face.index[0]), USHORT(face.index[1]), USHORT(face.index[2])}) == wanted)
            return true;
    }
    return false;
}

// The result is that of the last call, listening for mesh changes; failures to get the view or to
// listen for tool events are passed over. Each cookie has room for one registration, so a
// connected tool goes through `Disconnect` before it is connected again.
HRESULT CFaceTool::Connect(IEditCharacter* host) noexcept
{
    if (!host)
        return E_POINTER;
    host_ = ComPtr<IEditCharacter>(host);
    BestEffort(host->GetViewer(view_.put()));
    BestEffort(host->Listen(esUserInterface, this, eventProperty | eventMethodCall, 1, ltClass, L"class:FaceTool",
                            nullptr, &cookie_));
    return host->Listen(esActiveChar, this, eventRefresh, 1, ltClass, L"class:mesh", nullptr, &meshCookie_);
}

void CFaceTool::Disconnect() noexcept
{
    // The registrations are ended through the host, so this comes before it is released. Cookies
    // are set to 0, which means not listening, and a second call then does nothing.
    if (host_) {
        if (meshCookie_)
            BestEffort(host_->StopListening(meshCookie_));
        if (cookie_)
            BestEffort(host_->StopListening(cookie_));
    }
    meshCookie_ = cookie_ = 0;
    view_ = nullptr;
    host_ = nullptr;
}

// Redraws after dropping the picks, so that their marks leave the panes too.
void CFaceTool::Reset() noexcept
{
    numPicked_ = 0;
    if (view_)
        BestEffort(view_->Redraw(TRUE));
}

// Events that don't concern the tool return S_OK. A call is marked as handled only after its
// arguments have passed the checks, so a malformed one returns E_INVALIDARG with the marks
// untouched.
STDMETHODIMP CFaceTool::onEvent(tagVornEvent* event) noexcept
{
    if (!event)
        return S_OK;
    switch (event->type) {
    case eventRefresh:
        // Indices picked before the mesh changed may name other vertices now.
        numPicked_ = 0;
        return S_OK;
    case eventProperty:
        if (!Named(event->prop.Name, L"Reset"))
            return S_OK;
        // The values serve only as a type check: writing either true or false resets the tool. The
        // pointers are tested first because `V_VT` reads through them.
        if (!event->prop.newValue || !event->prop.oldValue || V_VT(event->prop.newValue) != VT_BOOL ||
            V_VT(event->prop.oldValue) != VT_BOOL) {
            if (host_)
                BestEffort(host_->OutputText(L"Unexpected datatype in FaceTool_impl::Reset event handler.\r\n"));
            return E_INVALIDARG;
        }
        Reset();
        return S_OK;
    case eventMethodCall: {
        const tagVornMethodCall& call = event->method;
        const VARIANT* p = call.paramValues;
        if (Named(call.Name, L"SetStartPoint")) {
            // Types must match exactly, since the `V_` macros read the union without converting.
            // The first argument is checked but not passed on; picking makes no use of it.
            if (call.numParams < 5 || !p || V_VT(&p[0]) != VT_I4 || V_VT(&p[1]) != VT_I2 || V_VT(&p[2]) != VT_I2 ||
                V_VT(&p[3]) != VT_R4 || V_VT(&p[4]) != VT_R4) {
                if (host_)
                    BestEffort(host_->OutputText(
                        L"Invalid parameter type in FaceTool_impl::SetStartPoint event handler.\r\n"));
                return E_INVALIDARG;
            }
            // The event's object is the tool whose settings apply to this press.
            const HRESULT hr = SetStartPoint(event->obj, V_I2(&p[1]), V_I2(&p[2]), V_R4(&p[3]), V_R4(&p[4]));
            event->preventDefault = event->handled = TRUE;
            return hr;
        }
        if (Named(call.Name, L"Render")) {
            if (call.numParams < 2 || !p || V_VT(&p[0]) != VT_I2 || V_VT(&p[1]) != VT_I2) {
                if (host_)
                    BestEffort(
                        host_->OutputText(L"Invalid parameter type in FaceTool_impl::Render event handler.\r\n"));
                return E_INVALIDARG;
            }
            const HRESULT hr = Render(V_I2(&p[0]));
            event->preventDefault = event->handled = TRUE;
            return hr;
        }
        return S_OK;
    }
    default:
        return S_OK;
    }
}

// Returns the index of the vertex nearest to (x, y) on the screen within the tolerance, or -1 if
// there is none or the mesh can't be locked or transformed. Time, skeleton and animation are
// fetched on a best-effort basis, so the search goes on with 0 or null for what the host doesn't
// give.
int CFaceTool::NearestVertex(IMesh* mesh, SHORT pane, float x, float y, float tolerance) noexcept
{
    ComPtr<ISkeleton> skeleton;
    ComPtr<IAnimation> animation;
    ULONG time = 0;
    BestEffort(view_->get_Time(&time));
    BestEffort(host_->GetSkeleton(skeleton.put()));
    BestEffort(host_->GetSelAnimation(animation.put()));
    CMeshLock lock(mesh);
    if (!lock.Locked())
        return -1;
    CMat4 identity;
    identity.Identity();
    // From a successful begin on, every path must reach `EndTransform` below. That is why the loop
    // breaks instead of returning and the allocation failure is caught here.
    if (FAILED(view_->BeginTransform(pane, mesh, &identity, skeleton.Get(), time, animation.Get())))
        return -1;
    int best = -1;
    // Starts one above the squared tolerance, 101 for a tolerance of 10, so that a vertex exactly
    // on the limit, at 100, still passes the strict comparison.
    float bestDistance = tolerance * tolerance + 1;
    try {
        std::vector<tagVertexScreen> screen(static_cast<size_t>(kBlock));
        // A mesh of 2,500 vertices is taken as 1,024, 1,024 and 452. Results are counted from the
        // block's start, hence the addition of `first`.
        for (LONG first = 0; first < lock.vertexCount; first += kBlock) {
            const LONG count = std::min(kBlock, lock.vertexCount - first);
            LONG done = 0;
            // A block that fails ends the search but keeps the best vertex of the earlier ones.
            if (FAILED(view_->TransformVertices(mesh, screen.data(), first, count, &done)))
                break;
            float distance = 0;
            // Only the entries the view reports as done are searched; the rest of the buffer may
            // still hold the previous block.
            const int found = FindNearestScreenVertex({x, y}, lock.vertices + first, screen.data(),
                                                      int(std::min(done, count)), tolerance, &distance);
            // Ties keep the lower index.
            if (found >= 0 && distance < bestDistance)
                best = int(first) + found, bestDistance = distance;
        }
    } catch (const std::bad_alloc&) {
        best = -1;
    }
    BestEffort(view_->EndTransform());
    return best;
}

// Ends the current face: shows the reason, if one is given and the host can display it, and drops
// the picks. Null resets without a word.
void CFaceTool::GiveUp(const wchar_t* help) noexcept
{
    ComPtr<IEditCharacter2> host;
    if (help && host_ && SUCCEEDED(host_.As(&host)) && host)
        BestEffort(host->DisplayHelpText(help, 0));
    Reset();
}

HRESULT CFaceTool::SetStartPoint(IUserObject* tool, SHORT pane, SHORT view, float x, float y) noexcept
{
    float tolerance = 10;
    BOOL backfaces = FALSE;
    // The defaults are assigned again on failure because a failed read may already have written to
    // the variable.
    if (!tool || FAILED(tool->GetValueFloatByName(L"Tolerance", &tolerance)))
        tolerance = 10;
    if (!tool || FAILED(tool->GetValueBoolByName(L"Backfaces", &backfaces)))
        backfaces = FALSE;
    return Pick(pane, view, x, y, tolerance, backfaces != FALSE);
}

// Takes one press. A press that hits nothing, or a face that is refused, still returns S_OK;
// failure codes come only from a missing connection or from `Build`.
HRESULT CFaceTool::Pick(SHORT pane, SHORT view, float x, float y, float tolerance, bool backfaces) noexcept
{
    if (!view_ || !host_)
        return E_FAIL;
    // A full set starts over, which keeps the store below within the three slots.
    if (numPicked_ == 3)
        numPicked_ = 0;
    ComPtr<IMesh> mesh;
    if (FAILED(host_->GetSelMesh(mesh.put())) || !mesh) {
        GiveUp(L"Select a mesh to add the face to.");
        return S_OK;
    }
    // The tolerance gets squared in the search, so a negative one has to be cut to 0 here: -10
    // would otherwise act like 10.
    const int found = NearestVertex(mesh.Get(), pane, x, y, std::max(tolerance, 0.0f));
    // A miss or a vertex that is already picked leaves the picks as they are, so the three corners
    // are always different. The upper bound is what a face's 16-bit index can hold.
    if (found >= 0 && found <= 0xFFFF &&
        std::find(picked_.begin(), picked_.begin() + numPicked_, USHORT(found)) == picked_.begin() + numPicked_)
        picked_[size_t(numPicked_++)] = USHORT(found);
    if (numPicked_ < 3) {
        BestEffort(view_->Redraw(FALSE));
        return S_OK;
    }

    // The front triple faces the pane's viewer.
    std::array<USHORT, 3> front = picked_;
    {
        CMat4 seen;
        seen.Identity();
        BestEffort(view_->GetViewMatrix(pane, view, &seen));
        // The lock lives only in this block: `FaceExists` takes its own afterwards, and `Build`
        // changes the mesh. The corners are checked against the current count before they are used
        // as indices.
        CMeshLock lock(mesh.Get());
        if (!lock.Locked() || front[0] >= lock.vertexCount || front[1] >= lock.vertexCount ||
            front[2] >= lock.vertexCount) {
            GiveUp(nullptr);
            return S_OK;
        }
        const auto at = [&](int k) {
            const tagVornVertex& v = lock.vertices[front[size_t(k)]];
            return tagVertex3d{v.x, v.y, v.z};
        };
        tagVertex3d normal{0, 0, 1};
        ComputeFaceNormal(at(0), at(1), at(2), normal);
        // The 3D view looks from its eye (the matrix's fourth row) to the
        // face. An orthographic pane looks along its third row from a place
        // that means nothing: its camera may sit level with the vertices or
        // behind them, which would turn the face away from the viewer.
        const tagVertex3d p0 = at(0);
        const tagVertex3d sight = view == view3D ? tagVertex3d{p0.x - seen.m[12], p0.y - seen.m[13], p0.z - seen.m[14]}
                                                 : tagVertex3d{seen.m[8], seen.m[9], seen.m[10]};
        // Positive means that the normal points away from the viewer. With the eye at z = 10 and
        // the face at z = 0 the sight is (0, 0, -10): a normal of (0, 0, 1) gives -10 and stays,
        // (0, 0, -1) gives 10 and has two corners swapped, which reverses the winding. A face seen
        // edge-on gives 0 and is swapped as well.
        const float facing = sight.x * normal.x + sight.y * normal.y + sight.z * normal.z;
        if (facing >= 0)
            std::swap(front[0], front[1]);
    }
    const std::array<USHORT, 3> back = {front[1], front[0], front[2]};
    const bool frontExists = FaceExists(mesh.Get(), front), backExists = FaceExists(mesh.Get(), back);
    const std::array<USHORT, 3>* makeFront = nullptr;
    const std::array<USHORT, 3>* makeBack = nullptr;
    // With backfaces on, whichever side is missing is made without asking, so a mesh that has one
    // side just gets the other.
    if (backfaces) {
        if (frontExists && backExists) {
            GiveUp(L"Front and back faces already exist.");
            return S_OK;
        }
        makeFront = frontExists ? nullptr : &front;
        makeBack = backExists ? nullptr : &back;
    } else if (!frontExists) {
        makeFront = &front;
    } else {
        // The front is there already, so only a backface could be added, and the user decides. The
        // question comes before the check for an existing backface, which is reported only after a
        // yes.
        HWND owner = nullptr;
        ComPtr<IEditCharacter2> host;
        if (SUCCEEDED(host_.As(&host)) && host)
            BestEffort(host->GetWindow(&owner));
        bool wanted = false;
        try {
            // A question set from outside replaces the message box. It may throw, and nothing may
            // leave this noexcept method, so an exception counts as a no.
            wanted = question_ ? question_(owner) : AskBackface(owner);
        } catch (...) {
            wanted = false;
        }
        if (!wanted) {
            Reset();
            return S_OK;
        }
        if (backExists) {
            GiveUp(L"Backface already exists.");
            return S_OK;
        }
        makeBack = &back;
    }
    ComPtr<IModel> model;
    BestEffort(host_->GetModel(model.put()));
    const HRESULT hr = Build(mesh.Get(), model.Get(), makeFront, makeBack);
    // The picks are used up even when building failed; the next press starts a new face.
    numPicked_ = 0;
    return hr;
}

// Adds the faces that are not null as one undo step and returns the first failure of `AddFace`.
// Groups, undo unit and deselection are best effort and don't stop the faces from being added.
HRESULT CFaceTool::Build(IMesh* mesh, IModel* model, const std::array<USHORT, 3>* front,
                         const std::array<USHORT, 3>* back) noexcept
{
    host_->BeginUndoGroup(kUndoText);
    // These values stay in the face when there is no model or the group can't be had.
    ULONG groupId = 0xFFFFFFFF, smoothId = 0xFFFFFFFF;
    if (model) {
        CBstr name(SysAllocString(kGroupName));
        ComPtr<ISmoothingGroup> smoothing;
        ComPtr<IGroup> group;
        // Looked up by name before being created, so that later faces join the same groups.
        if (FAILED(model->GetSmoothingGroupByName(name.Get(), smoothing.put())) || !smoothing)
            BestEffort(model->CreateSmoothingGroup(name.Get(), 89.0f, smoothing.put()));
        if (FAILED(model->GetGroupByName(name.Get(), group.put())) || !group)
            BestEffort(model->CreateGroup(name.Get(), group.put()));
        if (smoothing)
            BestEffort(smoothing->get_ID(&smoothId));
        if (group)
            BestEffort(group->get_ID(&groupId));
    }
    // Recorded before the selection and the faces change, since an undo unit has to hold the state
    // to go back to.
    BestEffort(mesh->CreateMeshUndoUnit(kBuildFlags, kUndoText));
    BestEffort(mesh->SelectAll(FALSE, 0));
    tagVornTriangle face{};
    // The selected flag: after the deselection above, the new faces are the only ones selected.
    face.flags = 1;
    face.matID = 0xFFFFFFFF;
    face.groupID = groupId;
    face.smoothID = smoothId;
    HRESULT hr = S_OK;
    // Once the front has failed the back is not tried.
    for (const std::array<USHORT, 3>* corners : {front, back}) {
        if (!corners || FAILED(hr))
            continue;
        for (int k = 0; k < 3; ++k)
            face.index[k] = (*corners)[size_t(k)];
        LONG index = 0;
        hr = mesh->AddFace(&face, &index);
    }
    // Reached after a failed `AddFace` too, so the group opened above never stays open. The mesh
    // is then updated once for both faces.
    host_->EndUndoGroup(TRUE);
    BestEffort(host_->UpdateMesh(mesh, kUpdateFlags));
    return hr;
}

// Marks the picked vertices in a pane. With no connection or no mesh there is nothing to mark,
// which is no error.
HRESULT CFaceTool::Render(SHORT pane) noexcept
{
    if (!view_ || !host_)
        return S_OK;
    ComPtr<IMesh> mesh;
    if (FAILED(host_->GetSelMesh(mesh.put())) || !mesh)
        return S_OK;
    ULONG colour = 0xFF00FF00;
    float size = 3;
    BestEffort(view_->get_ToolColor(&colour));
    BestEffort(view_->get_VertexSize(&size));
    CMat4 identity;
    identity.Identity();
    // Without the depth test the marks show through faces in front of them, and without lighting
    // they keep the tool's plain colour. Both states are switched back on below, whatever they
    // were before.
    BestEffort(view_->SetRenderState(RS_ZENABLE, 0));
    BestEffort(view_->SetRenderState(RS_LIGHTENABLE, 0));
    // Two larger than the view's vertex size, 5 for the default 3, so that a pick stands out from
    // ordinary vertices.
    BestEffort(view_->RenderVertices(pane, mesh.Get(), picked_.data(), numPicked_, &identity, colour, 0, size + 2.0f,
                                     USE_TRANSFORM_CACHE | SHOW_BACKFACES));
    BestEffort(view_->SetRenderState(RS_LIGHTENABLE, 1));
    BestEffort(view_->SetRenderState(RS_ZENABLE, 1));
    return S_OK;
}

} // namespace kinovane::tools
