/*
 * Runs a tool from start-up to shut-down and turns mouse points into an edit. SetStartPoint
 * records the start and calls BeginDrag, SetCurPoint measures the movement and calls Drag, and
 * SetLastPoint calls Drag once more and then EndDrag. Unless a tool overrides them, BeginDrag and
 * EndDrag open and close an edit of the selected mesh, which stays locked in between with its
 * arrays in vertices_ and faces_. Shutdown and SetActive(0) finish a drag that had no release.
 * Render draws the tool's own mesh during a drag, placed by GetToolMatrix.
 */
#include "VisualPluginBase.h"
#include "com/BestEffort.h"

#include "ScreenDevice.h"
#include "ToolHelpers.h"
#include "math/Math3d.h"

#include <atomic>
#include <cmath>

namespace kinovane {

namespace {

constexpr SHORT kPerspectiveView = 6;
constexpr SHORT kPointModeNone = 0;
constexpr SHORT kPointModeLine = 1;
constexpr ULONG kShowBackFaces = 0x4;
constexpr SHORT kRenderWire = 0;
constexpr SHORT kRenderFlat = 1;
constexpr ULONG kBlendSourceAlpha = 3;
constexpr ULONG kBlendInverseSourceAlpha = 4;
constexpr DWORD kModelClassId = 45;

std::atomic<ToolIconSource> g_iconSource{nullptr};

// Normalized so that any scaling in the view matrix does not change how far a drag moves things.
CVec3 RowDirection(const CMat4& m, int row) noexcept
{
    return CVec3(m(row, 0), m(row, 1), m(row, 2)).Normalized();
}

} // namespace

void SetToolIconSource(ToolIconSource source) noexcept
{
    g_iconSource = source;
}

HICON ToolIcon(int index) noexcept
{
    // Read once, so the test and the call use the same pointer even if another thread installs a
    // new source between them.
    const ToolIconSource source = g_iconSource;
    return source ? source(index) : nullptr;
}

// The derived part is already destroyed here, so virtual calls would no longer reach the tool's
// overrides. That is why this only unlocks and does not go through EndDrag.
CVisualPluginBase::~CVisualPluginBase()
{
    // A tool released in the middle of an edit gives the mesh back.
    if (mesh_ && (vertices_ || faces_))
        mesh_->UnlockMesh();
}

void* CVisualPluginBase::FindInterface(REFIID iid) noexcept
{
    // A tool without a 2D overlay denies the newer interface, so a host can tell by the query
    // whether to call Render2d. IVisualPlugin is still answered.
    if (iid == __uuidof(IVisualPlugin2) && !AnswersRender2d())
        return nullptr;
    return CComObject::FindInterface(iid);
}

// ---- IVisualPlugin ----

STDMETHODIMP CVisualPluginBase::get_Name(BSTR* pVal) noexcept
{
    // The output is cleared even though the call is refused, so a caller that frees it regardless
    // does no harm.
    if (pVal)
        *pVal = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CVisualPluginBase::get_Version(BSTR* pVal) noexcept
{
    return CopyTextOut(L"1.0", pVal);
}

STDMETHODIMP CVisualPluginBase::get_Key(ULONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = key_;
    return S_OK;
}

STDMETHODIMP CVisualPluginBase::put_Key(ULONG newVal) noexcept
{
    key_ = newVal;
    return S_OK;
}

STDMETHODIMP CVisualPluginBase::get_Category(BSTR* pVal) noexcept
{
    return CopyTextOut(category_.c_str(), pVal);
}

STDMETHODIMP CVisualPluginBase::get_Desc(BSTR* pVal) noexcept
{
    if (pVal)
        *pVal = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CVisualPluginBase::get_flags(ULONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = flags_;
    return S_OK;
}

STDMETHODIMP CVisualPluginBase::Startup(IEditCharacter* host, ICharacterView* view) noexcept
{
    // Cleared first, so a host that does not offer IEditCharacter2 leaves no pointer from an
    // earlier start. Every use of editChar_ therefore has to allow for null.
    editChar_ = nullptr;
    if (host)
        BestEffort(host->QueryInterface(__uuidof(IEditCharacter2), reinterpret_cast<void**>(editChar_.put())));
    viewer_ = ComPtr<ICharacterView>(view);
    // Shutdown keeps the tool mesh, so a later Startup finds it and creates no second one.
    if (!toolMesh_ && host)
        host->CreateMesh(toolMesh_.put());
    // Called last, so the hook finds the view, the host and the tool mesh in place, though each of
    // them may be null.
    OnStartup();
    return S_OK;
}

STDMETHODIMP CVisualPluginBase::Shutdown() noexcept
{
    // The hook and the end of the drag both come before the pointers are released, because closing
    // the edit may still redraw the view and refresh the toolbar.
    OnShutdown();
    // A drag still running ends here: the mesh must not stay locked.
    EndRunningDrag();
    editChar_ = nullptr;
    viewer_ = nullptr;
    return S_OK;
}

STDMETHODIMP CVisualPluginBase::SetActive(LONG active) noexcept
{
    if (!active)
        EndRunningDrag();
    return S_OK;
}

void CVisualPluginBase::EndRunningDrag() noexcept
{
    // Without a running drag this does nothing, so Shutdown after SetActive(0) does not close the
    // edit twice.
    if (!dragging_)
        return;
    if (viewer_)
        viewer_->SetPointMode(pane_, kPointModeNone);
    // dragging_ is cleared only afterwards, so EndDrag still sees the drag as running.
    EndDrag();
    dragging_ = 0;
}

tagVertex3d CVisualPluginBase::ScreenToWorld(SHORT pane, const tagVertex2d& point) noexcept
{
    // The view takes a pointer it may write through, so it gets a copy and the caller's point
    // stays as it is.
    tagVertex2d screen = point;
    tagVertex3d world{0, 0, 0};
    if (viewer_)
        viewer_->ScreenToWorld(pane, &screen, 1, &world);
    return world;
}

STDMETHODIMP CVisualPluginBase::SetStartPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    pane_ = pane;
    view_ = view;
    startPt_ = curPt_ = tagVertex2d{x, y};
    totalDelta_ = stepDelta_ = tagVertex3d{0, 0, 0};
    dragging_ = -1;
    LONG snap = 0;
    // Snapping is asked once per drag and kept in snap_; with no view, or when the question fails,
    // it is off.
    if (viewer_ && SUCCEEDED(viewer_->get_SnapToGrid(&snap)))
        snap_ = snap ? VARIANT_TRUE : VARIANT_FALSE;
    else
        snap_ = VARIANT_FALSE;
    startWorld_ = ScreenToWorld(pane, startPt_);
    if (viewer_)
        viewer_->SetPointMode(pane, kPointModeLine);
    curWorld_ = startWorld_;
    // BeginDrag runs last, when the points, the zeroed deltas, snap_ and dragging_ are all set for
    // this drag.
    BeginDrag();
    return S_OK;
}

STDMETHODIMP CVisualPluginBase::SetCurPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    const tagVertex2d point{x, y};
    // The step must be measured before curPt_ is overwritten, since it runs from the previous
    // point. The total is measured anew from the start point instead of adding up steps, so
    // rounding errors do not pile up. Moving from x = 10 to 14 and then 18 gives a last step of 4
    // pixels and a total of 8.
    stepDelta_ = ScreenDeltaToWorld(pane, view, curPt_, point);
    curPt_ = point;
    totalDelta_ = ScreenDeltaToWorld(pane, view, startPt_, curPt_);
    curWorld_ = ScreenToWorld(pane, curPt_);
    // A move passes 0 and the release passes GetMeshFlags(), which is how Drag can tell them
    // apart.
    Drag(pane, view, 0);
    return S_OK;
}

STDMETHODIMP CVisualPluginBase::SetLastPoint(LONG, SHORT pane, SHORT view) noexcept
{
    // No new point comes with the release, so this Drag works with the deltas of the last move. It
    // must run before EndDrag, which unlocks the mesh.
    Drag(pane, view, GetMeshFlags());
    if (viewer_)
        viewer_->SetPointMode(pane, kPointModeNone);
    EndDrag();
    dragging_ = 0;
    return S_OK;
}

tagVertex3d CVisualPluginBase::ScreenDeltaToWorld(SHORT pane, SHORT view, const tagVertex2d& from,
                                                  const tagVertex2d& to) noexcept
{
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    CMat4 m;
    if (viewer_)
        viewer_->GetViewMatrix(pane, view, &m);
    float a = 0;
    float b = 0;
    // A dragScale_ of 0 means that the tool has no fixed scale and the viewport's is used.
    if (dragScale_ == 0) {
        float scale = 0;
        if (viewer_)
            viewer_->GetViewportScale(pane, view, &scale);
        if (view == kPerspectiveView)
            scale *= GetPerspectiveDragScale(&m);
        // A pane without a scale moves nothing rather than everything.
        if (scale == 0 || !std::isfinite(scale))
            return {0, 0, 0};
        // The viewport scale divides while the fixed scale multiplies: 4 pixels give -2 at a
        // viewport scale of 2 and also at a fixed scale of 0.5. In the perspective view the 2
        // first becomes 8, which gives -0.5.
        a = -dx / scale;
        b = -dy / scale;
    } else {
        a = -dx * dragScale_;
        b = -dy * dragScale_;
    }
    const CVec3 right = RowDirection(m, 0);
    const CVec3 up = RowDirection(m, 1);
    return {a * right.x + b * up.x, a * right.y + b * up.y, a * right.z + b * up.z};
}

float CVisualPluginBase::GetPerspectiveDragScale(const tagMatrix*) noexcept
{
    return 4.0f;
}

void CVisualPluginBase::GetFocusPaneAndView(SHORT* pane, SHORT* view) noexcept
{
    if (!viewer_ || !pane || !view)
        return;
    // The view direction belongs to a pane, so the focused pane has to be known first.
    viewer_->GetFocusPane(pane);
    viewer_->GetViewDir(*pane, view);
}

bool CVisualPluginBase::GetAngleSnap(bool* use, float* angle) noexcept
{
    ComPtr<IUserObject> ui;
    ComPtr<IUserObject> grid;
    // When the preferences cannot be reached, neither output is written and the result is the
    // caller's own *use.
    if (!use || !angle || !editChar_ || FAILED(editChar_->GetUserInterface(ui.put())) || !ui ||
        FAILED(ui->GetObjectByPath(L"./Schema/Preferences/Grid", grid.put())) || !grid)
        return use && *use;
    VARIANT value;
    VariantInit(&value);
    *use = SUCCEEDED(grid->GetValueByName(L"UseAngleSnap", &value)) &&
           SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BOOL)) && V_BOOL(&value) != VARIANT_FALSE;
    // Clearing empties the variant, so it can take the second value below.
    VariantClear(&value);
    if (*use) {
        if (SUCCEEDED(grid->GetValueByName(L"SnapAngle", &value)) &&
            SUCCEEDED(VariantChangeType(&value, &value, 0, VT_R4)))
            *angle = V_R4(&value);
        VariantClear(&value);
        // Written as a negation so that NaN turns snapping off too, as do zero and negative
        // angles. If the angle could not be read, the caller's own value is tested here.
        if (!(*angle >= 1e-6f))
            *use = false;
    }
    return *use;
}

// ---- the edit of the selected mesh ----

void CVisualPluginBase::OpenMeshEdit() noexcept
{
    meshClone_ = nullptr;
    mesh_ = nullptr;
    if (!editChar_ || FAILED(editChar_->GetSelMesh(mesh_.put())) || !mesh_) {
        mesh_ = nullptr;
        return;
    }
    // The clone is taken before anything is edited; CloseMeshEdit compares against it to decide
    // between an undo step and none.
    if (FAILED(mesh_->Clone(GetMeshFlags(), meshClone_.put())))
        meshClone_ = nullptr;
    meshEdit_.emplace(editChar_.Get(), mesh_.Get(), GetCaption());
    // With no fields named, the edit covers the whole mesh; otherwise it is limited to the vertex
    // and face fields that the tool says it changes.
    const USHORT vertexFields = GetUndoVertexFlags(), faceFields = GetUndoFaceFlags();
    if (vertexFields == 0 && faceFields == 0)
        meshEdit_->Lock(mesh_.Get(), kEditMesh, 0, GetMeshFlags());
    else
        meshEdit_->Lock(mesh_.Get(), kEditMeshFields, EditMeshFields(vertexFields, faceFields), GetMeshFlags());
    // A failed lock leaves null arrays while the transaction stays open until CloseMeshEdit, so a
    // Drag override must check the arrays before using them.
    if (FAILED(mesh_->LockMesh(&vertices_, &numVertices_, &faces_, &numFaces_))) {
        vertices_ = nullptr;
        faces_ = nullptr;
        numVertices_ = numFaces_ = 0;
    }
}

void CVisualPluginBase::CloseMeshEdit() noexcept
{
    if (mesh_) {
        // OpenMeshEdit resets all four after a failed lock, so any one that is set means that the
        // lock is held.
        if (vertices_ || faces_ || numVertices_ || numFaces_)
            mesh_->UnlockMesh();
        vertices_ = nullptr;
        faces_ = nullptr;
        numVertices_ = numFaces_ = 0;
        // An edit that changed nothing leaves no step.
        const bool changed = IsMeshChanged();
        // The answer is worked out once, after the unlock and before the transaction ends, and
        // also decides on the notification. That comes last, because it may rebuild normals.
        if (meshEdit_) {
            if (changed)
                meshEdit_->Commit();
            else
                meshEdit_->Cancel();
        }
        if (changed)
            NotifyMeshChanged(mesh_.Get(), GetMeshFlags());
    }
    meshEdit_.reset();
    meshClone_ = nullptr;
    mesh_ = nullptr;
    vertices_ = nullptr;
    faces_ = nullptr;
    numVertices_ = numFaces_ = 0;
}

// Only S_OK counts as equal. A comparison that fails is taken as a change, so the edit is kept and
// not cancelled.
bool CVisualPluginBase::IsMeshChanged() noexcept
{
    // Without a clone to compare against, the edit counts as a change.
    return !meshClone_ || !mesh_ || mesh_->IsMeshEqual(meshClone_.Get(), GetMeshFlags()) != S_OK;
}

void CVisualPluginBase::NotifyMeshChanged(IMesh* mesh, ULONG flags) noexcept
{
    // Normals are built with the model above the mesh in the object tree; a mesh without one skips
    // this step. Normals and normal info come before the change event, so listeners find them up
    // to date.
    if (mesh && (flags & MESH_NORMALS)) {
        ComPtr<IUserObject> object;
        ComPtr<IUserObject> parent;
        ComPtr<IModel> model;
        if (SUCCEEDED(mesh->QueryInterface(IID_PPV_ARGS(object.put()))) && object &&
            SUCCEEDED(object->GetParentByClassID(kModelClassId, parent.put())) && parent &&
            SUCCEEDED(parent->QueryInterface(IID_PPV_ARGS(model.put()))))
            mesh->CreateVertexNormals(model.Get());
    }
    if (mesh && (flags & MESH_NORMAL_INFO))
        mesh->CreateNormalInfo();
    if (mesh && (flags & MESH_NOTIFY))
        mesh->FireChangeEvent();
    // Needs no mesh, so a call with null can still refresh the view and the toolbar.
    if (flags & MESH_UPDATE) {
        if (viewer_)
            viewer_->Redraw(1);
        if (editChar_)
            editChar_->RefreshToolbar();
    }
}

// ---- drawing ----

void CVisualPluginBase::GetToolTransform(tagVertex3d* scale, tagVertex3d* position, tagVertex3d* pivot,
                                         tagVertex3d* rotation) noexcept
{
    *scale = {1, 1, 1};
    *position = *pivot = *rotation = {0, 0, 0};
}

bool CVisualPluginBase::GetToolMatrix(tagMatrix* matrix) noexcept
{
    tagVertex3d scale, position, pivot, rotation;
    GetToolTransform(&scale, &position, &pivot, &rotation);
    CMat4 m;
    // The order pivot, rotation, scale, position matters, since matrix products do not commute;
    // swapping two steps would put the tool mesh elsewhere.
    m.Translation(pivot.x, pivot.y, pivot.z);
    CMat4 step;
    step.RotationXYZDegrees(rotation.x, rotation.y, rotation.z);
    m.Multiply(step);
    step.Scaling(scale.x, scale.y, scale.z);
    m.Multiply(step);
    step.Translation(position.x, position.y, position.z);
    m.Multiply(step);
    *matrix = m;
    // A zero scale on any axis would flatten the mesh, and Render then draws nothing.
    return scale.x != 0 && scale.y != 0 && scale.z != 0;
}

STDMETHODIMP CVisualPluginBase::Render(SHORT pane, SHORT) noexcept
{
    CMat4 m;
    if (!toolMesh_ || !viewer_ || !IsDragging() || !GetToolMatrix(&m))
        return S_OK;
    const ULONG flags = ShowToolBackFaces() ? kShowBackFaces : 0;
    // Preset to 0 because the getters may fail and their results are ignored.
    ULONG toolColor = 0, backColor = 0, wireColor = 0;
    BestEffort(viewer_->get_ToolColor(&toolColor));
    BestEffort(viewer_->get_ToolBackFaceColor(&backColor));
    BestEffort(viewer_->get_WireFrameColor(&wireColor));
    viewer_->SetRenderState(RS_ALPHABLEND, 1);
    viewer_->SetRenderState(RS_SRCBLEND, kBlendSourceAlpha);
    viewer_->SetRenderState(RS_DESTBLEND, kBlendInverseSourceAlpha);
    viewer_->RenderMesh(pane, toolMesh_.Get(), &m, toolColor, backColor, kRenderFlat, flags);
    viewer_->SetRenderState(RS_ALPHABLEND, 0);
    // Depth testing is off for the wires and vertices, so they show even behind other geometry. It
    // is switched on again at the end, since the view goes on drawing with these states.
    viewer_->SetRenderState(RS_ZENABLE, 0);
    viewer_->RenderMesh(pane, toolMesh_.Get(), &m, wireColor, wireColor, kRenderWire, flags);
    if (ShowToolVertices()) {
        LONG count = 0;
        toolMesh_->GetVertexCount(&count);
        viewer_->SetRenderState(RS_LIGHTENABLE, 0);
        viewer_->RenderVertices(pane, toolMesh_.Get(), nullptr, count, &m, toolColor, 0, 4.0f, 4);
        viewer_->SetRenderState(RS_LIGHTENABLE, 1);
    }
    viewer_->SetRenderState(RS_ZENABLE, 1);
    return S_OK;
}

STDMETHODIMP CVisualPluginBase::GetIcon(HICON* icon) noexcept
{
    if (!icon)
        return E_POINTER;
    *icon = ToolIcon(kDefaultToolIcon);
    return S_OK;
}

// ---- ITreeItem ----

STDMETHODIMP CVisualPluginBase::CopyName(BSTR* pName) noexcept
{
    return get_Name(pName);
}

STDMETHODIMP CVisualPluginBase::IsExpanded(LONG* pExpanded) noexcept
{
    // A caller that ignores the error code still reads a defined value.
    if (pExpanded)
        *pExpanded = 1;
    return E_NOTIMPL;
}

STDMETHODIMP CVisualPluginBase::IsVisible(LONG* pVisible) noexcept
{
    if (!pVisible)
        return E_POINTER;
    *pVisible = 1;
    return S_OK;
}

STDMETHODIMP CVisualPluginBase::CanRename(LONG* pCanRename) noexcept
{
    if (!pCanRename)
        return E_POINTER;
    *pCanRename = 0;
    return S_OK;
}

STDMETHODIMP CVisualPluginBase::GetChildCount(LONG, LONG* pCount) noexcept
{
    if (pCount)
        *pCount = 0;
    return E_NOTIMPL;
}

} // namespace kinovane
