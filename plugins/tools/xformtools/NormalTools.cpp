// Rotate and Scale Normals: the corner normals of the faces of the selected
// mesh follow the drag, recomputed from the clone taken at the press.
#include "XformTools.h"
#include "XformUndo.h"

#include "ScreenDevice.h"
#include "mesh/MeshLock.h"

#include <cmath>

namespace kinovane::xformtools {

namespace {

// Turns or scales the normals stored at each corner of a face and draws them as lines. BeginDrag
// clones the selected mesh, opens the undo transaction and locks the live arrays. Each Drag passes
// a function to ForAffectedCorners, which reads normals from the clone and writes the results to
// the live faces, so steps do not build on one another. SetCurPoint sets the angles or factors
// before a step, while Apply runs a whole edit from typed values. Render2d works with or without
// an open edit.
constexpr ULONG kBlendSourceColor = 3;
constexpr ULONG kBlendInverseSourceColor = 4;
constexpr UINT kLineList = 2;
// Must be at least 6, because one face can add three lines of two points each.
constexpr size_t kBatchPoints = 512;
constexpr wchar_t kSelectFaceHint[] = L"Please select at least one face.";

} // namespace

// Prepares the edit in a fixed order: the clone is made before any normal changes, as it is the
// source for every later step. With no selected mesh, mesh_ stays null and ForAffectedCorners does
// nothing.
template <class Dual>
void CNormalTool<Dual>::BeginDrag() noexcept
{
    this->meshClone_ = nullptr;
    this->mesh_ = nullptr;
    if (!this->editChar_ || FAILED(this->editChar_->GetSelMesh(this->mesh_.put())) || !this->mesh_) {
        this->mesh_ = nullptr;
        return;
    }
    IMesh* mesh = this->mesh_.Get();
    // A whole clone: faces are only taken together with the vertices they name.
    if (FAILED(mesh->Clone(0, this->meshClone_.put())))
        this->meshClone_ = nullptr;
    this->meshEdit_.emplace(this->editChar_.Get(), mesh, this->info_.name);
    // The model's undo does not keep corner normals: the unit records them.
    BestEffort(AddFaceNormalsUndoUnit(mesh, this->info_.name));
    // On failure the null faces_ makes ForAffectedCorners return at once and sends Render2d to its
    // own lock.
    if (FAILED(mesh->LockMesh(&this->vertices_, &this->numVertices_, &this->faces_, &this->numFaces_))) {
        this->vertices_ = nullptr;
        this->faces_ = nullptr;
        this->numVertices_ = this->numFaces_ = 0;
    }
    if (this->toolFlag_ || this->Embedded())
        return;
    // The hint depends on what the selection setting looks at: vertices for 0, faces for 1. Other
    // values give no hint.
    LONG selected = 0;
    if (this->values_.normalSelection == 0) {
        BestEffort(mesh->GetSelVertexCount(&selected));
        if (!selected)
            BestEffort(this->editChar_->DisplayHelpText(kSelectVertexHint, 0));
    } else if (this->values_.normalSelection == 1) {
        BestEffort(mesh->GetSelFaceCount(&selected));
        if (!selected)
            BestEffort(this->editChar_->DisplayHelpText(kSelectFaceHint, 0));
    }
}

// With setting 1 a selected face takes all three corners along. Otherwise each corner follows the
// flag of its own vertex, so a face may have just one normal changed. The caller must have
// vertices_ locked.
template <class Dual>
bool CNormalTool<Dual>::Affected(const tagVornTriangle* faces, LONG face, int corner) const noexcept
{
    if (this->values_.normalSelection == 1)
        return (faces[face].flags & 1) != 0;
    const LONG vertex = faces[face].index[corner];
    return vertex < this->numVertices_ && (this->vertices_[vertex].flags & 1);
}

// Applies turn to the press normal of each affected corner and stores the result in the live mesh.
// Corners that are not affected are left untouched.
template <class Dual>
template <class Turn>
void CNormalTool<Dual>::ForAffectedCorners(Turn turn) noexcept
{
    if (!this->mesh_ || !this->meshClone_ || !this->faces_)
        return;
    CMeshLock clone(this->meshClone_.Get());
    if (!clone.faces)
        return;
    // The smaller count keeps the index inside both arrays.
    const LONG faces = std::min(clone.faceCount, this->numFaces_);
    for (LONG f = 0; f < faces; ++f)
        for (int c = 0; c < 3; ++c)
            if (Affected(clone.faces, f, c))
                this->faces_[f].normals[c] = turn(clone.faces[f].normals[c]);
}

// Draws a line from the vertex along the normal for each affected corner. Having no device or no
// mesh is not an error, just nothing to draw.
template <class Dual>
STDMETHODIMP CNormalTool<Dual>::Render2d(SHORT pane, SHORT view) noexcept
{
    ComPtr<IScreenDevice> device;
    ComPtr<IMesh> mesh;
    if (!this->viewer_ || !this->editChar_ ||
        FAILED(this->viewer_->QueryInterface(__uuidof(IScreenDevice), reinterpret_cast<void**>(device.put()))) ||
        !device || FAILED(this->editChar_->GetSelMesh(mesh.put())) || !mesh)
        return S_OK;
    ULONG color = 0;
    BestEffort(this->viewer_->get_ToolColor(&color));
    BestEffort(device->Color(color));
    float scale = 1;
    if (FAILED(this->viewer_->GetFrameOfRefScale(pane, view, &scale)))
        scale = 1;
    // The line length follows the pane's scale: at a scale of 2 a normal of length one is drawn 6
    // units long, and longer normals give longer lines.
    const float length = 3 * scale;
    this->viewer_->SetRenderState(RS_ALPHABLEND, 1);
    this->viewer_->SetRenderState(RS_SRCBLEND, kBlendSourceColor);
    this->viewer_->SetRenderState(RS_DESTBLEND, kBlendInverseSourceColor);
    // Without the depth test the lines also show where the mesh would cover them.
    this->viewer_->SetRenderState(RS_ZENABLE, 0);
    {
        // The arrays of the edit while one is open, else the mesh locked for the drawing.
        const bool editing = this->mesh_ && this->faces_;
        // The lock lasts to the end of this block, so the pointers taken from it hold through the
        // last flush.
        CMeshLock own(editing ? nullptr : mesh.Get());
        const tagVornVertex* vertices = editing ? this->vertices_ : own.vertices;
        const tagVornTriangle* faces = editing ? this->faces_ : own.faces;
        const LONG vertexCount = editing ? this->numVertices_ : own.vertexCount;
        const LONG faceCount = editing ? this->numFaces_ : own.faceCount;
        tagVertex3d points[kBatchPoints];
        size_t used = 0;
        // Converts the collected points in one call and draws each pair as a line. If the
        // conversion fails the batch is dropped; used returns to zero either way, so the array can
        // be filled again.
        auto flush = [&] {
            if (!used)
                return;
            tagVertexScreen screen[kBatchPoints];
            if (SUCCEEDED(this->viewer_->WorldToScreen(pane, points, LONG(used), screen))) {
                BestEffort(device->BeginPrimitive(kLineList));
                for (size_t i = 0; i < used; ++i)
                    BestEffort(device->Vertex2(screen[i].x, screen[i].y));
                BestEffort(device->EndPrimitive());
            }
            used = 0;
        };
        for (LONG f = 0; faces && vertices && f < faceCount; ++f) {
            // Tested once per face for the most it can add: at 506 points six more fit exactly,
            // while at 508 the batch is drawn first.
            if (used + 6 > kBatchPoints)
                flush();
            for (int c = 0; c < 3; ++c) {
                const LONG v = faces[f].index[c];
                if (v >= vertexCount)
                    continue;
                // The same rule as Affected, repeated because that method reads vertices_, which
                // is null when no edit is open.
                const bool affected =
                    this->values_.normalSelection == 1 ? (faces[f].flags & 1) != 0 : (vertices[v].flags & 1) != 0;
                if (!affected)
                    continue;
                const tagVertex3d& n = faces[f].normals[c];
                points[used++] = {vertices[v].x, vertices[v].y, vertices[v].z};
                points[used++] = {vertices[v].x + length * n.x, vertices[v].y + length * n.y,
                                  vertices[v].z + length * n.z};
            }
        }
        // Draws the last batch, which is usually only partly full.
        flush();
    }
    this->viewer_->SetRenderState(RS_ZENABLE, 1);
    this->viewer_->SetRenderState(RS_ALPHABLEND, 0);
    return S_OK;
}

// ---- Rotate Normals ----

STDMETHODIMP CRotateNormals::SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    // The turn comes from the horizontal distance to the press point. It is stored before the base
    // class call, so that the call finds the new angles.
    const bool locks[3] = {values_.Locked(0), values_.Locked(1), values_.Locked(2)};
    const DragAngles drag = MapDragAngles(*this, viewer_.Get(), pane, view, x - startPt_.x, locks);
    angles_ = drag.angles;
    aboutView_ = drag.aboutView;
    return CNormalTool::SetCurPoint(button, pane, view, x, y);
}

void CRotateNormals::BeginDrag() noexcept
{
    // Clears the angles of an earlier drag, so the new one starts without a turn.
    angles_ = CVec3();
    CNormalTool::BeginDrag();
}

// Makes its pass even at zero angles, since an earlier step may have left turned normals that have
// to be overwritten.
HRESULT CRotateNormals::Drag(SHORT pane, SHORT view, ULONG) noexcept
{
    CVec3 a = angles_;
    if (view != kViewPerspective)
        for (int axis = 0; axis < 3; ++axis)
            if (values_.Locked(axis))
                (&a.x)[axis] = 0;
    CMat4 frame;
    if (aboutView_ && viewer_) {
        CMat4 camera;
        BestEffort(viewer_->GetViewMatrix(pane, view, &camera));
        frame = OrthonormalView(camera);
    }
    // At no angle the normals are those of the press.
    const CMat4 turn = DirectionPart(RotationAbout({0, 0, 0}, a, frame));
    ForAffectedCorners([&](const tagVertex3d& n) {
        CVec3 turned;
        TransformVec3(turn, n, turned);
        return turned;
    });
    if (viewer_)
        BestEffort(viewer_->Redraw(0));
    return S_OK;
}

STDMETHODIMP CRotateNormals::Apply(LONG flags) noexcept
{
    BeginDrag();
    if (mesh_) {
        // Set after BeginDrag, which clears the angles.
        angles_ = CVec3(values_.angle[0], values_.angle[1], values_.angle[2]);
        SHORT pane = 0;
        if (viewer_)
            BestEffort(viewer_->GetFocusPane(&pane));
        // Passing the front view makes Drag apply the axis locks, which it skips for the
        // perspective view.
        Drag(pane, kViewFront, ULONG(flags));
    }
    EndDrag();
    return S_OK;
}

// ---- Scale Normals ----

STDMETHODIMP CScaleNormals::SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    // One factor serves all three axes, so dragging changes a normal's length evenly.
    const float f = UniformFactor(x - startPt_.x);
    factors_ = CVec3(f, f, f);
    return CNormalTool::SetCurPoint(button, pane, view, x, y);
}

void CScaleNormals::BeginDrag() noexcept
{
    factors_ = CVec3(1, 1, 1);
    CNormalTool::BeginDrag();
}

// Either sets a length or scales the press normals, depending on kSetLength. With a magnitude of
// 2, the normal (0, 3, 4) becomes (0, 0.6, 0.8) and then (0, 1.2, 1.6), before ClampNormalLength
// has its say.
HRESULT CScaleNormals::Drag(SHORT, SHORT, ULONG flags) noexcept
{
    if (flags & kSetLength) {
        const float length = values_.magnitude;
        ForAffectedCorners([&](const tagVertex3d& n) {
            const CVec3 unit = CVec3(n).Normalized();
            return ClampNormalLength(CVec3(unit.x * length, unit.y * length, unit.z * length));
        });
    } else if (factors_.x == 1 && factors_.y == 1 && factors_.z == 1) {
        // No scale: the normals of the press, exactly.
        ForAffectedCorners([](const tagVertex3d& n) { return n; });
    } else {
        // Scaled normals go through ClampNormalLength; the unscaled branch above skips it, so
        // returning to the press gives back the stored values unaltered.
        const CMat4 scale = CMat4::FromScaling(factors_.x, factors_.y, factors_.z);
        ForAffectedCorners([&](const tagVertex3d& n) {
            CVec3 scaled;
            TransformVec3(scale, n, scaled);
            return ClampNormalLength(scaled);
        });
    }
    if (viewer_)
        BestEffort(viewer_->Redraw(0));
    return S_OK;
}

STDMETHODIMP CScaleNormals::Apply(LONG flags) noexcept
{
    BeginDrag();
    if (mesh_) {
        factors_ = CVec3(values_.magnitude, 0, 0);
        SHORT pane = 0;
        SHORT view = 0;
        GetFocusPaneAndView(&pane, &view);
        // The added flag makes Drag use values_.magnitude as the new length, not as a factor.
        Drag(pane, view, ULONG(flags) | kSetLength);
    }
    EndDrag();
    return S_OK;
}

// The template bodies are in this source file, so both interfaces are instantiated here for code
// elsewhere to link against.
template class CNormalTool<IQdRotateNormals>;
template class CNormalTool<IQdScaleNormals>;

} // namespace kinovane::xformtools
