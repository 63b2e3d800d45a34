/*
 * Turns one mouse gesture into hiding, showing or toggling vertices or faces of the selected mesh.
 * The press fixes the pane, the start point and the mode from the held keys, moves only update the
 * current point, and the release does all the work. CHideToolBase runs that release: it opens an
 * undo group, picks by click or box through the derived tool's hit methods, and hands the indices
 * found to the tool's Apply while the mesh is locked. Vertex and face pointers are held in members
 * only during that lock. A gesture counts as a change only if some flag really differs afterwards,
 * and that decides on undo, change event and redraw.
 */
#include "HideTools.h"
#include "com/BestEffort.h"

#include "ToolHelpers.h"
#include "VornHitTest.h"
#include "undo/UndoUnits.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <type_traits>

namespace kinovane {

namespace {

constexpr ULONG kShowVertices = 0x2;
constexpr SHORT kPointModeNone = 0;
constexpr SHORT kPointModeRect = 2;
// A move smaller than this on both axes is still a click.
constexpr float kBoxThreshold = 0.00001f;
// The numbers are also the IDs of the categories' names in the program's string table.
constexpr ToolCategory kHideVertexCategories[] = {{31026, 31026, true, {}}};
constexpr ToolCategory kHideFaceCategories[] = {{31025, 31025, true, {}}};

// Hands what a pick visits to the gesture's apply step.
template <typename Apply>
class CApplyEachVisit final : public IVornHitVisitor {
public:
    explicit CApplyEachVisit(Apply& apply) noexcept : apply_(apply) {}
    void STDMETHODCALLTYPE OnHits(const LONG* indices, ULONG count) noexcept override { apply_(indices, count); }

private:
    Apply& apply_;
};

} // namespace

// The name given here also labels the undo group and its undo step, and noMesh is the help text of
// a release with no mesh selected.
CHideToolBase::CHideToolBase(const wchar_t* name, const wchar_t* description, const wchar_t* noMesh, char key,
                             int icon) noexcept
    : name_(name), description_(description), noMesh_(noMesh), icon_(icon)
{
    // VkKeyScanA puts the shift state in the high byte; the mask keeps only the virtual key code.
    key_ = ULONG(VkKeyScanA(key) & 0xFF);
    category_ = L"Hide";
}

STDMETHODIMP CHideToolBase::get_Name(BSTR* pVal) noexcept
{
    return CopyTextOut(name_, pVal);
}

STDMETHODIMP CHideToolBase::get_Desc(BSTR* pVal) noexcept
{
    return CopyTextOut(description_, pVal);
}

STDMETHODIMP CHideToolBase::GetIcon(HICON* icon) noexcept
{
    if (!icon)
        return E_POINTER;
    *icon = ToolIcon(icon_);
    return S_OK;
}

// Each bit tested below stands for the key at that place in the array, so the two must be changed
// together. Control wins over Shift and Shift over Alt: Control with Alt held gives 1 + 4 = 5 and
// toggles.
int CHideToolBase::SampleMode() noexcept
{
    const int keys[] = {VK_CONTROL, VK_SHIFT, VK_MENU};
    const ULONG held = HeldKeys(keys, std::size(keys));
    if (held & 1)
        return modeToggle;
    if (held & 2)
        return modeHideShift;
    if (held & 4)
        return modeShow;
    return modeHide;
}

STDMETHODIMP CHideToolBase::SetStartPoint(LONG, SHORT pane, SHORT, float x, float y) noexcept
{
    pane_ = pane;
    press_ = current_ = tagVertex2d{x, y};
    if (viewer_)
        viewer_->SetPointMode(pane, kPointModeRect);
    // Read once at the press, so letting go of a key during the drag does not change what the
    // release applies.
    mode_ = SampleMode();
    return S_OK;
}

STDMETHODIMP CHideToolBase::SetCurPoint(LONG, SHORT, SHORT, float x, float y) noexcept
{
    current_ = tagVertex2d{x, y};
    return S_OK;
}

STDMETHODIMP CHideToolBase::SetLastPoint(LONG, SHORT pane, SHORT) noexcept
{
    // One axis is enough: a drag from (10, 10) to (10, 14) is a box of width 0 and height 4.
    const bool box =
        std::fabs(current_.x - press_.x) >= kBoxThreshold || std::fabs(current_.y - press_.y) >= kBoxThreshold;
    ComPtr<IUserObject> meshObject;
    if (!editChar_ || FAILED(editChar_->GetSelMesh(mesh_.put())) || !mesh_ ||
        FAILED(mesh_->QueryInterface(IID_PPV_ARGS(meshObject.put())))) {
        // Nothing to hide in: the user learns why, and no undo step is left.
        mesh_ = nullptr;
        if (viewer_)
            viewer_->SetPointMode(pane, kPointModeNone);
        if (editChar_)
            editChar_->DisplayHelpText(noMesh_, 0);
        return S_OK;
    }
    // From here to EndUndoGroup there must be no early return, or the group would stay open.
    meshObject->BeginUndoGroup(name_);
    // There are two ways to undo: noting the bits turned and recording them at the end, or a mesh
    // undo unit made now, before anything changes. The second also serves when the notes cannot be
    // prepared.
    noting_ = NotesVertexTurns() && PrepareTurnNotes();
    if (!noting_)
        mesh_->CreateMeshUndoUnitEx(GetUndoVertexFlags(), GetUndoFaceFlags(), GetMeshFlags(), name_);
    ComPtr<IVornHitTest> hits;
    if (viewer_)
        BestEffort(viewer_->QueryInterface(IID_PPV_ARGS(hits.put())));
    ULONG flags = backFaces_ ? htBackfaces : 0;
    // Toggling must reach hidden elements as well, or it could never bring them back.
    if (mode_ == modeToggle)
        flags |= htIncludeHidden;

    bool changed = false;
    // Locks the mesh around one run of picks and passes the callback that applies the mode. The
    // members are cleared after the unlock because the pointers are no longer valid then. If the
    // lock fails nothing is applied and changed stays as it was.
    const auto applyEach = [&](auto&& indices) {
        if (FAILED(mesh_->LockMesh(&vertices_, &numVertices_, &faces_, &numFaces_)))
            return;
        indices([&](const LONG* list, ULONG count) { changed |= Apply(list, count, mode_); });
        mesh_->UnlockMesh();
        vertices_ = nullptr;
        faces_ = nullptr;
        numVertices_ = numFaces_ = 0;
    };
    if (!box) {
        if (viewer_)
            viewer_->SetPointMode(pane, kPointModeNone);
        LONG index = -1;
        if (hits && HitClick(hits.Get(), flags, &index) == S_OK && index >= 0)
            applyEach([&](auto&& apply) { apply(&index, 1); });
    } else {
        // Where the view hands over what it finds while it picks, the mode is
        // applied then, on vertices still in the cache: the mesh is walked
        // once instead of picked and walked again.
        HRESULT visited = E_NOTIMPL;
        // Stays E_NOTIMPL if the view has no visiting interface or the lock fails, and only that
        // value leads to the enumerator below. Any other result, even a failure, must not, since
        // elements already visited would be toggled back.
        ComPtr<IVornHitVisit> visits;
        if (viewer_)
            BestEffort(viewer_->QueryInterface(IID_PPV_ARGS(visits.put())));
        if (visits)
            applyEach([&](auto&& apply) {
                CApplyEachVisit<std::remove_reference_t<decltype(apply)>> visitor(apply);
                visited = VisitBox(visits.Get(), flags, &visitor);
            });
        ComPtr<IEnumIndex> found;
        if (visited == E_NOTIMPL && hits && SUCCEEDED(HitBox(hits.Get(), flags, found.put())) && found)
            applyEach([&](auto&& apply) {
                // In batches: a box over a large mesh finds tens of thousands.
                LONG batch[1024];
                HRESULT hr = S_OK;
                ULONG fetched = 0;
                // For 2500 indices the batches are 1024, 1024 and 452, and the short one ends the
                // loop. S_FALSE also counts as success, so the last batch is applied before the
                // loop stops.
                do {
                    fetched = 0;
                    hr = found->Next(ULONG(std::size(batch)), batch, &fetched);
                    if (SUCCEEDED(hr))
                        apply(batch, std::min<ULONG>(fetched, ULONG(std::size(batch))));
                } while (hr == S_OK && fetched == std::size(batch));
            });
        if (viewer_)
            viewer_->SetPointMode(pane, kPointModeNone);
    }
    // A gesture that changed nothing (a click on empty space, a box around
    // nothing, or around elements already so) leaves no undo step.
    if (changed && noting_)
        RecordNotedTurns(meshObject.Get());
    noting_ = false;
    // Sent after the unlock and before the undo group closes.
    if (changed)
        mesh_->FireChangeEvent();
    meshObject->EndUndoGroup(changed ? TRUE : FALSE);
    if (changed && viewer_)
        viewer_->Redraw(1);
    mesh_ = nullptr;
    return S_OK;
}

namespace {

// Checks at compile time that no mode turns a bit outside kKeptFlags, which undo could not
// restore. The exclusive or leaves just the turned bits, and the four patterns try each bit both
// clear and set.
constexpr bool TurnsOnlyNotedBits() noexcept
{
    for (int mode :
         {CHideToolBase::modeHide, CHideToolBase::modeHideShift, CHideToolBase::modeShow, CHideToolBase::modeToggle})
        for (USHORT flags : {USHORT(0), USHORT(0xFFFF), USHORT(0x5555), USHORT(0xAAAA)})
            if ((CHideToolBase::ApplyMode(flags, mode) ^ flags) & ~CVertexFlagsUndoUnit::kKeptFlags)
                return false;
    return true;
}

} // namespace

// Sets up zeroed notes for the mesh's current vertex count. False, on a failed count or lack of
// memory, makes SetLastPoint use a mesh undo unit instead.
bool CHideToolBase::PrepareTurnNotes() noexcept
{
    static_assert(kTurnedFlags == CVertexFlagsUndoUnit::kKeptFlags);
    static_assert(TurnsOnlyNotedBits(), "a mode turns a bit the notes do not keep");
    notedVertices_ = 0;
    if (!mesh_ || FAILED(mesh_->GetVertexCount(&notedVertices_)) || notedVertices_ < 0)
        return false;
    try {
        turned_.assign(CVertexFlagsUndoUnit::BytesFor(notedVertices_), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Hands the notes over to an undo unit, which is added only once its Init has succeeded. It must
// run inside the open undo group.
void CHideToolBase::RecordNotedTurns(IUserObject* meshObject) noexcept
{
    ComPtr<IUserClassRoot> root;
    ComPtr<IUndoEvents> undo;
    ComPtr<CVertexFlagsUndoUnit> unit;
    if (SUCCEEDED(meshObject->GetRoot(root.put())) && root && SUCCEEDED(root->GetUndoEventHandler(undo.put())) && undo)
        unit.Attach(new (std::nothrow) CVertexFlagsUndoUnit());
    if (unit &&
        SUCCEEDED(unit->Init(name_, editChar_.Get(), meshObject, notedVertices_, std::move(turned_), GetMeshFlags())))
        BestEffort(undo->addUndoUnit(unit.Get()));
    // Emptied whether or not a unit took the notes.
    turned_ = {};
}

// ---- Hide Vertex ----

CHideVertexTool::CHideVertexTool() noexcept
    : CBuiltinTool(L"Hide Vertex", L"Click vertices in the character viewer to hide them.",
                   L"Select a mesh to hide its vertices.", 'c', 13)
{
    categories_ = kHideVertexCategories;
}

STDMETHODIMP CHideVertexTool::SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    if (viewer_)
        viewer_->SetDisplayFlags(pane, kShowVertices, kShowVertices);
    return CHideToolBase::SetStartPoint(button, pane, view, x, y);
}

HRESULT CHideVertexTool::HitClick(IVornHitTest* hits, ULONG flags, LONG* index) noexcept
{
    return hits->HitTestSingleVertex(pane_, current_.x, current_.y, tolerance_, flags, index);
}

HRESULT CHideVertexTool::HitBox(IVornHitTest* hits, ULONG flags, IEnumIndex** found) noexcept
{
    // Width and height keep their sign: a drag from (50, 40) to (20, 60) passes -30 and 20.
    return hits->HitTestVertexBox(pane_, press_.x, press_.y, current_.x - press_.x, current_.y - press_.y, flags,
                                  found);
}

HRESULT CHideVertexTool::VisitBox(IVornHitVisit* hits, ULONG flags, IVornHitVisitor* visitor) noexcept
{
    return hits->VisitVertexBox(pane_, press_.x, press_.y, current_.x - press_.x, current_.y - press_.y, flags,
                                visitor);
}

// The mode applied to the flags of the listed vertices, chosen once for the
// whole list rather than once a vertex; each turn noted as it is made when
// the gesture notes its turns.
template <int Mode, bool Noting>
bool CHideVertexTool::ApplyToVertices(const LONG* indices, ULONG count) noexcept
{
    // Held in locals: the notes' byte stores could otherwise alias the members.
    tagVornVertex* const vertices = vertices_;
    const ULONG vertexCount = ULONG(numVertices_);
    CTurnNoter notes(Noting ? TurnNotes() : nullptr);
    USHORT changes = 0;
    for (ULONG i = 0; i < count; ++i) {
        // As an unsigned number -1 becomes the largest value, so the one comparison below drops
        // negative indices too.
        const ULONG index = ULONG(indices[i]);
        if (index >= vertexCount)
            continue;
        const USHORT before = vertices[index].flags;
        const USHORT after = CHideToolBase::ApplyMode(before, Mode);
        if constexpr (Noting)
            notes.Note(index, before, after);
        // Gathers every bit turned in the list; it stays 0 if all vertices were already as wanted.
        changes |= USHORT(before ^ after);
        vertices[index].flags = after;
    }
    return changes != 0;
}

template <bool Noting>
bool CHideVertexTool::ApplyNoting(const LONG* indices, ULONG count, int mode) noexcept
{
    // The mode becomes a template argument here, outside the loop. modeHideShift falls to the
    // default and acts on vertices as modeHide does.
    switch (mode) {
    case modeShow:
        return ApplyToVertices<modeShow, Noting>(indices, count);
    case modeToggle:
        return ApplyToVertices<modeToggle, Noting>(indices, count);
    default:
        return ApplyToVertices<modeHide, Noting>(indices, count);
    }
}

bool CHideVertexTool::Apply(const LONG* indices, ULONG count, int mode) noexcept
{
    return NotingTurns() ? ApplyNoting<true>(indices, count, mode) : ApplyNoting<false>(indices, count, mode);
}

// ---- Hide Face ----

CHideFaceTool::CHideFaceTool() noexcept
    : CBuiltinTool(L"Hide Face", L"Click faces in the character viewer to hide them.",
                   L"Select a mesh to hide its faces.", 'd', 14)
{
    categories_ = kHideFaceCategories;
}

STDMETHODIMP CHideFaceTool::SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    // Forgets which vertices the last gesture toggled, so that this one can turn them again.
    toggled_.clear();
    return CHideToolBase::SetStartPoint(button, pane, view, x, y);
}

HRESULT CHideFaceTool::HitClick(IVornHitTest* hits, ULONG flags, LONG* index) noexcept
{
    // The hit test also returns the place hit on the face, which is not used here.
    tagVertex3d point{0, 0, 0};
    tagVertex2d uv{0, 0};
    return hits->HitTestSingleFace(pane_, current_.x, current_.y, flags, index, &point, &uv);
}

HRESULT CHideFaceTool::HitBox(IVornHitTest* hits, ULONG flags, IEnumIndex** found) noexcept
{
    return hits->HitTestFaceBox(pane_, press_.x, press_.y, current_.x - press_.x, current_.y - press_.y, flags, found);
}

bool CHideFaceTool::Apply(const LONG* indices, ULONG count, int mode) noexcept
{
    bool changed = false;
    // Every face must be visited, so the results are joined without short-circuiting.
    for (ULONG i = 0; i < count; ++i)
        changed |= ApplyToFace(indices[i], mode);
    return changed;
}

// Applies the mode to the face and, if hideVertices_ is set, to its corners. The result is true if
// the face or any corner changed.
bool CHideFaceTool::ApplyToFace(LONG index, int mode) noexcept
{
    if (index < 0 || index >= numFaces_)
        return false;
    tagVornTriangle& face = faces_[index];
    const USHORT before = face.flags;
    face.flags = ApplyMode(before, mode);
    bool changed = face.flags != before;
    if (!hideVertices_)
        return changed;
    try {
        // Sized at the first face after the press and then kept across all batches of the gesture.
        // Without memory for it the corners are left alone, but the face's own change stands.
        if (toggled_.size() != size_t(numVertices_))
            toggled_.assign(size_t(numVertices_), false);
    } catch (const std::bad_alloc&) {
        return changed;
    }
    for (USHORT vertex : face.index)
        if (vertex < numVertices_) {
            // Neighbouring faces share corners. Toggling faces (0, 1, 2) and (1, 3, 2) would turn
            // 1 and 2 twice, back to where they began; the mark lets each turn once.
            if (mode == modeToggle && toggled_[vertex])
                continue;
            toggled_[vertex] = true;
            const USHORT was = vertices_[vertex].flags;
            vertices_[vertex].flags = ApplyMode(was, mode);
            changed |= vertices_[vertex].flags != was;
        }
    return changed;
}

HRESULT CreateHideVertexTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CHideVertexTool>(tool);
}

HRESULT CreateHideFaceTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CHideFaceTool>(tool);
}

} // namespace kinovane
