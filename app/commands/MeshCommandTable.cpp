// Commands that differ only in their undo name, what they record and the one
// mesh operation they run: one row each.
#include "MeshChange.h"
#include "MeshCommandParts.h"
#include "MeshCommands.h"

#include "CommandIds.h"
#include "Mesh2.h"
#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "commands/BoneWalk.h"
#include "mesh/MeshLock.h"
#include "mesh/selection/SelectionFlags.h"

#include <vector>

namespace kinovane::commands {

namespace {

// What a command needs before it runs.
enum class Needs {
    // The row runs on whatever mesh FindSubject gives; if it turns out to have no effect, the
    // comparison in RunMeshChange drops the undo step.
    Nothing,
    SelectedVertex,       // at least one selected vertex
    SelectedFace,         // at least one selected face
    SelectedVertexOrFace, // at least one selected vertex or face
};

// The object a row acts with: the current object as an interface, the
// frame's selected bone, or the current object as the mesh to change.
enum class Subject { None, Group, SmoothingGroup, Material, SelectionGroup, Bone, SelectedBone, CurrentMesh };

// `subject` is the interface the row's Subject names (null for None).
using MeshOperation = HRESULT (*)(IMesh* mesh, const CommandContext& context, IUnknown* subject);

// One command as data. RunMeshTableCommand finds the row by id, lets FindSubject and
// HasWhatItNeeds decide whether it can run, and builds a MeshChange from the other fields. The
// field order matters, because the rows of kRows are filled in by position.
struct MeshRow {
    UINT id;
    const wchar_t* name;
    // The vertex and face flags go to CreateMeshUndoUnitEx and must cover what the operation
    // changes, or undo cannot give it back. A row that touches one kind of element leaves the
    // other at 0: Select All Vertices has 4 and 0, Select All Faces 0 and 16.
    USHORT vertexFlags;
    USHORT faceFlags;
    // Used for the clone, the comparison and the host update, and also as the mesh flags of the
    // undo record. A value too narrow for the operation would let a real change compare as equal,
    // and the group would then end without a commit.
    ULONG copyFlags;
    Subject subject;
    Needs needs;
    // A plain function pointer, which a lambda converts to only when it captures nothing. That
    // keeps kRows constexpr; what an operation needs therefore has to arrive through its three
    // parameters.
    MeshOperation operation;
};

constexpr ULONG kSel = kSelectionCopy;
constexpr ULONG kGeo = kGeometryCopy;
// Rows that act on vertices and faces together pass 0 instead of one of these two flags, as Select
// All does.
constexpr ULONG kSelectFaces = 8;     // SelectAll, Hide, ShowAll, InvertSelection: faces only
constexpr ULONG kSelectVertices = 16; // vertices only
// The low sixteen bits, one for each index from 0 to 15 that SelectionGroupMask can turn into a
// bit.
constexpr ULONG kAllSelectionGroups = 0xFFFF;

// The cast asks the object nothing, so it holds only for a pointer that began as an IGroup. A row
// that uses it must name Subject::Group, for which FindSubject obtains exactly that interface; the
// three casts below pair with their own subjects in the same way.
IGroup* AsGroup(IUnknown* subject) noexcept
{
    return static_cast<IGroup*>(subject);
}
ISmoothingGroup* AsSmoothing(IUnknown* subject) noexcept
{
    return static_cast<ISmoothingGroup*>(subject);
}
IMaterial* AsMaterial(IUnknown* subject) noexcept
{
    return static_cast<IMaterial*>(subject);
}
// Two subjects lead here: Bone, taken from the current object, and SelectedBone, taken from the
// host. Both store an IBone pointer, so the cast fits either.
IBone* AsBone(IUnknown* subject) noexcept
{
    return static_cast<IBone*>(subject);
}

// The value is passed on unchecked, so the modifiers in the context have to be numbered like
// eMultiSelect.
eMultiSelect Multi(LONG value) noexcept
{
    return static_cast<eMultiSelect>(value);
}

// Each child of the current object that answers `Interface`, in child order.
template <typename Interface, typename Each>
HRESULT ForEachChild(const CommandContext& context, Each each) noexcept
{
    // Collecting the children builds a container and may throw, which would end the program if it
    // left this noexcept function. The loop therefore runs inside ComBoundary, which hands back an
    // HRESULT.
    return ComBoundary([&]() -> HRESULT {
        // A failing child does not stop the loop, and the answer is that of the last child.
        // Answers of E_FAIL and then S_OK give S_OK, and so does an object without matching
        // children.
        HRESULT last = S_OK;
        for (const ComPtr<Interface>& child : ChildrenAnswering<Interface>(context.current))
            last = each(child.Get());
        return last;
    });
}

// The selection-group operations live on the mesh's second interface.
template <typename Call>
HRESULT WithMesh2(IMesh* mesh, Call call) noexcept
{
    // The interface is asked for on each use and held only for the duration of the call. Without
    // it the callable is not run, so the mesh stays as it was.
    ComPtr<IMesh2> mesh2;
    if (FAILED(mesh->QueryInterface(IID_PPV_ARGS(mesh2.put()))) || !mesh2)
        return E_NOINTERFACE;
    return call(mesh2.Get());
}

// Bit `index` of the sixteen selection-group bits (the index taken modulo 32).
ULONG SelectionGroupMask(IUnknown* subject) noexcept
{
    LONG index = 0;
    BestEffort(static_cast<ISelectionGroup*>(subject)->get_index(&index));
    // Masking the index keeps the shift below 32, beyond which it would be undefined. Index 3
    // gives 1 << 3 = 8; index 35 is reduced to 3 and gives 8 as well.
    return 1UL << (ULONG(index) & 31);
}

// The current selection group's vertex and face counts before and after an
// assignment are announced, so that its views show the new counts.
HRESULT AssignSelectionGroup(IMesh* mesh, const CommandContext& context, IUnknown* subject, LONG assign) noexcept
{
    // The row's subject is this same object seen as ISelectionGroup: the mask comes from that
    // interface, the counts and the events go through IUserObject.
    IUserObject* group = context.current;
    // Zeroed so that a count whose read fails without writing still has a defined value when it is
    // put into the event.
    LONG before[2] = {}, after[2] = {};
    static constexpr const wchar_t* kCounts[2] = {L"VertexCount", L"FaceCount"};
    // The old counts have to be read before the assignment, since afterwards the group can no
    // longer tell them.
    for (int i = 0; i < 2; ++i)
        group->GetValueLongByName(kCounts[i], &before[i]);
    const ULONG mask = SelectionGroupMask(subject);
    // The two rows that lead here differ only in `assign`: 1 puts elements into the group, 0 takes
    // them out. The result is kept until the counts have been announced and is then returned
    // unchanged.
    const HRESULT hr = WithMesh2(mesh, [&](IMesh2* m) { return m->AssignToSelectionGroup(mask, assign, 0); });
    // Both new counts are read before the first event goes out, so whatever a listener does on the
    // vertex count cannot alter the face count that is about to be reported.
    for (int i = 0; i < 2; ++i)
        group->GetValueLongByName(kCounts[i], &after[i]);
    for (int i = 0; i < 2; ++i) {
        // Setting the type and the value is enough here: a VT_I4 variant owns no memory, so it
        // needs no clearing afterwards.
        VARIANT newValue, oldValue;
        V_VT(&newValue) = VT_I4, V_I4(&newValue) = after[i];
        V_VT(&oldValue) = VT_I4, V_I4(&oldValue) = before[i];
        // Sent for both counts whatever the outcome, even when old and new are equal. The new
        // value comes before the old one in the argument list.
        group->FirePropertyChangeByName(kCounts[i], &newValue, &oldValue, FALSE);
    }
    return hr;
}

// The faces whose material is the given ID (only the selected ones when
// `selectedOnly`) lose their material.
HRESULT UnassignMaterial(IMesh* mesh, IUnknown* subject, bool selectedOnly) noexcept
{
    // The ID is fetched before the mesh is locked, so a material that cannot tell its ID leaves
    // the mesh untouched.
    ULONG id = 0;
    if (FAILED(AsMaterial(subject)->get_ID(&id)))
        return E_FAIL;
    // The lock object is destroyed on return, before RunMeshChange compares the mesh with its
    // copy.
    CMeshLock lock(mesh);
    if (!lock.Locked())
        return E_FAIL;
    for (LONG i = 0; i < lock.faceCount; ++i) {
        tagVornTriangle& face = lock.faces[i];
        // Faces of other materials keep theirs. With ID 3 and faces carrying 3, 5 and 3, the first
        // and the last get kNoModelID; if `selectedOnly` is set and just the first is selected,
        // the last keeps its 3.
        if (face.matID == id && (!selectedOnly || IsSelected(face.flags)))
            face.matID = kNoModelID;
    }
    return S_OK;
}

// Vertices used by the selected faces: without a modifier key the vertex
// selection starts empty; each corner of a selected face then gets the
// selection-click rule, once per face that uses it.
HRESULT SelectFaceVertices(IMesh* mesh, const CommandContext& context, IUnknown*) noexcept
{
    // Only vertices are cleared, because the face selection is the input of the loop below. It
    // happens before the lock is taken, so that the loop starts from the cleared flags. With a
    // modifier the existing vertex selection is the starting point instead.
    if (context.modifiers == 0)
        mesh->SelectAll(0, kSelectVertices);
    CMeshLock lock(mesh);
    if (!lock.Locked())
        return E_FAIL;
    for (LONG i = 0; i < lock.faceCount; ++i) {
        const tagVornTriangle& face = lock.faces[i];
        if (!IsSelected(face.flags))
            continue;
        // Corners are indices into the vertex array, and one at or past the vertex count is
        // skipped rather than read out of bounds. For selected faces (0, 1, 2) and (2, 1, 3),
        // vertices 1 and 2 get the rule twice, 0 and 3 once, which matters when a repeated click
        // does not give the same result as a single one.
        for (USHORT corner : face.index)
            if (LONG(corner) < lock.vertexCount)
                UpdateSelectFlag(lock.vertices[corner].flags, ULONG(context.modifiers));
    }
    return S_OK;
}

// Faces using the selected vertices: the rule once for every selected corner.
HRESULT SelectVertexFaces(IMesh* mesh, const CommandContext& context, IUnknown*) noexcept
{
    // The mirror of SelectFaceVertices: the face selection is emptied, while the vertex selection
    // has to survive because it decides which faces are picked.
    if (context.modifiers == 0)
        mesh->SelectAll(0, kSelectFaces);
    CMeshLock lock(mesh);
    if (!lock.Locked())
        return E_FAIL;
    for (LONG i = 0; i < lock.faceCount; ++i) {
        tagVornTriangle& face = lock.faces[i];
        // The test reads vertex flags and the update writes face flags, so the order of the faces
        // has no influence. A face whose corners 0 and 2 are selected gets the rule twice, one
        // with no selected corner keeps its flags. The range check comes first and protects the
        // array access after it.
        for (USHORT corner : face.index)
            if (LONG(corner) < lock.vertexCount && IsSelected(lock.vertices[corner].flags))
                UpdateSelectFlag(face.flags, ULONG(context.modifiers));
    }
    return S_OK;
}

// The bone and every bone below it, depth first in child order.
HRESULT SelectBranch(IMesh* mesh, IBone* bone, LONG select) noexcept
{
    // The multi mode lets the bones of the branch add up; with a single selection each bone would
    // replace the result of the one before. A failure here is remembered but does not keep the
    // children from being visited.
    const HRESULT hr = mesh->SelectAssigned(bone, select, selMulti);
    const HRESULT walked = ComBoundary([&] {
        // The children's own results are dropped, so a bone that fails deep in the branch does not
        // stop its siblings. The recursion goes as deep as the bone tree and ends at bones without
        // bone children.
        for (const ComPtr<IBone>& child : ChildrenAnswering<IBone>(bone))
            SelectBranch(mesh, child.Get(), select);
        return S_OK;
    });
    // A failed listing of the children takes precedence; otherwise the caller gets the answer for
    // this bone alone.
    return FAILED(walked) ? walked : hr;
}

// clang-format off
constexpr MeshRow kRows[] = {
    // Selection
    {commandids::kEditSelectAll, L"Select All", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->SelectAll(1, 0); }},
    {commandids::kEditInvertSelection, L"Invert Selection", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->InvertSelection(0); }},
    {commandids::kEditSelectNone, L"Deselect All", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->SelectAll(0, 0); }},
    {commandids::kEditSelectAllVerts, L"Select All Vertices", 4, 0, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->SelectAll(1, kSelectVertices); }},
    {commandids::kEditSelectAllFaces, L"Select All Faces", 0, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->SelectAll(1, kSelectFaces); }},
    {commandids::kEditInvertSelectedVerts, L"Invert Selected Vertices", 4, 0, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->InvertSelection(kSelectVertices); }},
    {commandids::kEditInvertSelectedFaces, L"Invert Selected Faces", 0, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->InvertSelection(kSelectFaces); }},
    {commandids::kEditDeselectAllVerts, L"Deselect All Vertices", 4, 0, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->SelectAll(0, kSelectVertices); }},
    {commandids::kEditDeselectAllFaces, L"Deselect All Faces", 0, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->SelectAll(0, kSelectFaces); }},
    {commandids::kEditSelectFaceVertices, L"Select Face Vertices", 4, 0, kSel, Subject::None, Needs::Nothing, SelectFaceVertices},
    {commandids::kEditSelectVertexFaces, L"Select Vertex Faces", 0, 16, kSel, Subject::None, Needs::Nothing, SelectVertexFaces},

    // Visibility
    {commandids::kEditHideAll, L"Hide All", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->Hide(1, 0); }},
    {commandids::kEditHideAllVerts, L"Hide All Vertices", 4, 0, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->Hide(1, kSelectVertices); }},
    {commandids::kEditHideAllFaces, L"Hide All Faces", 0, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->Hide(1, kSelectFaces); }},
    {commandids::kEditHideSelection, L"Hide Selection", 4, 16, kSel, Subject::None, Needs::SelectedVertexOrFace,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->Hide(0, 0); }},
    {commandids::kEditHideSelectedVerts, L"Hide Selected Vertices", 4, 0, kSel, Subject::None, Needs::SelectedVertex,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->Hide(0, kSelectVertices); }},
    {commandids::kEditHideSelectedFaces, L"Hide Selected Faces", 0, 16, kSel, Subject::None, Needs::SelectedFace,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->Hide(0, kSelectFaces); }},
    {commandids::kEditUnhideAll, L"Unhide All", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->ShowAll(0); }},
    {commandids::kEditUnhideAllVerts, L"Unhide All Vertices", 4, 0, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->ShowAll(kSelectVertices); }},
    {commandids::kEditUnhideAllFaces, L"Unhide All Faces", 0, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->ShowAll(kSelectFaces); }},

    // Face groups
    {commandids::kGroupSelectGroup, L"Select Group", 4, 16, kSel, Subject::Group, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown* s) { return m->SelectGroup(AsGroup(s), 1, Multi(c.modifiers)); }},
    {commandids::kGroupDeselectGroup, L"Deselect Group", 4, 16, kSel, Subject::Group, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->SelectGroup(AsGroup(s), 0, selMulti); }},
    {commandids::kGroupHideGroup, L"Hide Group", 4, 16, kSel, Subject::Group, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->ShowGroup(AsGroup(s), 0); }},
    {commandids::kGroupShowGroup, L"Show Group", 4, 16, kSel, Subject::Group, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->ShowGroup(AsGroup(s), 1); }},
    {commandids::kGroupSelectAllGroups, L"Select All Groups", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown*) {
         // The current object is the parent whose IGroup children are walked. selMulti is fixed,
         // whatever modifier is held, so that the groups add up instead of replacing each other.
         // The whole loop is one operation and gives one undo step.
         return ForEachChild<IGroup>(c, [m](IGroup* g) { return m->SelectGroup(g, 1, selMulti); }); }},
    {commandids::kGroupDeselectAllGroups, L"Deselect All Groups", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown*) {
         // The same walk with 0 as the second argument, which takes the groups' elements out of
         // the selection.
         return ForEachChild<IGroup>(c, [m](IGroup* g) { return m->SelectGroup(g, 0, selMulti); }); }},
    {commandids::kGroupShowAllGroups, L"Show All Groups", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown*) {
         // Showing has no multi mode, so the child and the 1 for visible are enough.
         return ForEachChild<IGroup>(c, [m](IGroup* g) { return m->ShowGroup(g, 1); }); }},
    {commandids::kGroupHideAllGroups, L"Hide All Groups", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown*) {
         return ForEachChild<IGroup>(c, [m](IGroup* g) { return m->ShowGroup(g, 0); }); }},
    {commandids::kGroupAssignGroup, L"Assign Group", 0, 1, kSel, Subject::Group, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->AssignToGroup(AsGroup(s), 0); }},
    {commandids::kGroupUnassignGroup, L"Unassign Group", 0, 1, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->AssignToGroup(nullptr, 0); }},

    // Smoothing groups
    {commandids::kSmoothingGroupSelectSmoothingGroup, L"Select Smoothing Group", 4, 16, kSel, Subject::SmoothingGroup, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown* s) {
         // Only the selecting row passes the held modifier on; the deselecting one below fixes
         // selMulti.
         return m->SelectSmoothingGroup(AsSmoothing(s), 1, Multi(c.modifiers)); }},
    {commandids::kSmoothingGroupDeselectSmoothingGroup, L"Deselect Smoothing Group", 4, 16, kSel, Subject::SmoothingGroup, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->SelectSmoothingGroup(AsSmoothing(s), 0, selMulti); }},
    {commandids::kSmoothingGroupHideSmoothingGroup, L"Hide Smoothing Group", 4, 16, kSel, Subject::SmoothingGroup, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->ShowSmoothingGroup(AsSmoothing(s), 0); }},
    {commandids::kSmoothingGroupShowSmoothingGroup, L"Show Smoothing Group", 4, 16, kSel, Subject::SmoothingGroup, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->ShowSmoothingGroup(AsSmoothing(s), 1); }},
    {commandids::kSmoothingGroupSelectAllSmoothingGroups, L"Select All Smoothing Groups", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown*) {
         // The template argument filters the children: those that do not answer ISmoothingGroup
         // are passed over, so a mixed parent does no harm to the walk.
         return ForEachChild<ISmoothingGroup>(c, [m](ISmoothingGroup* g) { return m->SelectSmoothingGroup(g, 1, selMulti); }); }},
    {commandids::kSmoothingGroupDeselectAllSmoothingGroups, L"Deselect All Smoothing Groups", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown*) {
         return ForEachChild<ISmoothingGroup>(c, [m](ISmoothingGroup* g) { return m->SelectSmoothingGroup(g, 0, selMulti); }); }},
    {commandids::kSmoothingGroupShowAllSmoothingGroups, L"Show All Smoothing Groups", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown*) {
         return ForEachChild<ISmoothingGroup>(c, [m](ISmoothingGroup* g) { return m->ShowSmoothingGroup(g, 1); }); }},
    {commandids::kSmoothingGroupHideAllSmoothingGroups, L"Hide All Smoothing Groups", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown*) {
         return ForEachChild<ISmoothingGroup>(c, [m](ISmoothingGroup* g) { return m->ShowSmoothingGroup(g, 0); }); }},
    {commandids::kSmoothingGroupAssignSmoothingGroup, L"Assign Smoothing Group", 0, 72, kGeo, Subject::SmoothingGroup, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->AssignToSmoothingGroup(AsSmoothing(s), 0); }},
    {commandids::kSmoothingGroupUnassignSmoothingGroup, L"Unassign Smoothing Group", 0, 72, kGeo, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->AssignToSmoothingGroup(nullptr, 0); }},

    // Materials
    {commandids::kMaterialSelectByMaterial, L"Select Faces by Material", 4, 16, kSel, Subject::Material, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown* s) { return m->SelectByMaterial(AsMaterial(s), 1, Multi(c.modifiers)); }},
    {commandids::kMaterialDeselectByMaterial, L"Deselect Faces by Material", 4, 16, kSel, Subject::Material, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->SelectByMaterial(AsMaterial(s), 0, selMulti); }},
    {commandids::kMaterialSelectUnassigned, L"Select Faces With No Material", 0, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->SelectByMaterial(nullptr, 1, selSingle); }},
    {commandids::kMaterialUnassignMaterialAll, L"Unassign Material From All Faces", 0, 2, kSel, Subject::Material, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return UnassignMaterial(m, s, false); }},
    {commandids::kMaterialUnassignMaterial, L"Unassign Material From Selection", 0, 2, kSel, Subject::Material, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return UnassignMaterial(m, s, true); }},

    // Selection groups
    {commandids::kSelectionGroupSelectSelectionGroup, L"Select Selection Group", 4, 16, kSel, Subject::SelectionGroup, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown* s) {
         // The lambda may capture by reference because WithMesh2 calls it before returning. The
         // mask is worked out inside it, so the group's index is read only when the mesh has the
         // second interface. This call takes the modifiers as a plain ULONG, without the cast to
         // eMultiSelect.
         return WithMesh2(m, [&](IMesh2* m2) { return m2->SelectSelectionGroup(SelectionGroupMask(s), 1, ULONG(c.modifiers)); }); }},
    {commandids::kSelectionGroupDeselectSelectionGroup, L"Deselect Selection Group", 4, 16, kSel, Subject::SelectionGroup, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) {
         // The fixed selMulti replaces the modifiers here, as in the other deselecting rows.
         return WithMesh2(m, [&](IMesh2* m2) { return m2->SelectSelectionGroup(SelectionGroupMask(s), 0, selMulti); }); }},
    {commandids::kSelectionGroupHideSelectionGroup, L"Hide Selection Group", 4, 16, kSel, Subject::SelectionGroup, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) {
         return WithMesh2(m, [&](IMesh2* m2) { return m2->ShowSelectionGroup(SelectionGroupMask(s), 0); }); }},
    {commandids::kSelectionGroupShowSelectionGroup, L"Show Selection Group", 4, 16, kSel, Subject::SelectionGroup, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) {
         return WithMesh2(m, [&](IMesh2* m2) { return m2->ShowSelectionGroup(SelectionGroupMask(s), 1); }); }},
    {commandids::kSelectionGroupSelectAllSelectionGroups, L"Select All Selection Groups", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown*) {
         // One call with the full mask covers the sixteen groups, so no children are walked and
         // the kind of the current object does not matter. Unlike the rows that select all face or
         // smoothing groups, this one heeds the modifiers.
         return WithMesh2(m, [&](IMesh2* m2) { return m2->SelectSelectionGroup(kAllSelectionGroups, 1, ULONG(c.modifiers)); }); }},
    {commandids::kSelectionGroupDeselectAllSelectionGroups, L"Deselect All Selection Groups", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) {
         // With a constant mask and mode the lambda needs nothing from outside, hence the empty
         // capture.
         return WithMesh2(m, [](IMesh2* m2) { return m2->SelectSelectionGroup(kAllSelectionGroups, 0, selMulti); }); }},
    {commandids::kSelectionGroupShowAllSelectionGroups, L"Show All Selection Groups", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) {
         return WithMesh2(m, [](IMesh2* m2) { return m2->ShowSelectionGroup(kAllSelectionGroups, 1); }); }},
    {commandids::kSelectionGroupHideAllSelectionGroups, L"Hide All Selection Groups", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) {
         return WithMesh2(m, [](IMesh2* m2) { return m2->ShowSelectionGroup(kAllSelectionGroups, 0); }); }},
    {commandids::kSelectionGroupAssignSelectionGroup, L"Assign Selection Group", 8, 1024, kSel, Subject::SelectionGroup, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown* s) { return AssignSelectionGroup(m, c, s, 1); }},
    {commandids::kSelectionGroupUnassignSelectionGroup, L"Unassign Selection Group", 8, 1024, kSel, Subject::SelectionGroup, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown* s) { return AssignSelectionGroup(m, c, s, 0); }},

    // The mesh under the context menu
    {commandids::kMeshSelectMesh, L"Select Mesh", 4, 16, kSel, Subject::CurrentMesh, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->SelectAll(1, 0); }},
    {commandids::kMeshDeselectMesh, L"Deselect Mesh", 4, 16, kSel, Subject::CurrentMesh, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->SelectAll(0, 0); }},
    {commandids::kMeshHideMesh, L"Hide Mesh", 4, 16, kSel, Subject::CurrentMesh, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->Hide(1, 0); }},
    {commandids::kMeshShowMesh, L"Show Mesh", 4, 16, kSel, Subject::CurrentMesh, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->ShowAll(0); }},

    // Bone assignments
    {commandids::kBoneRemoveAssignments, L"Unassign Selected Vertices", 2, 0, kSel, Subject::None, Needs::SelectedVertex,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->UnassignVertices(0); }},
    {commandids::kBoneRemoveAllAssignments, L"Unassign All Vertices", 2, 0, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->UnassignVertices(1); }},
    {commandids::kBoneSelectAllUnassigned, L"Select Unassigned Vertices", 4, 16, kSel, Subject::None, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown*) { return m->SelectUnassigned(1, selSingle); }},
    {commandids::kBoneSelectAssigned, L"Select Assigned Vertices", 4, 16, kSel, Subject::Bone, Needs::Nothing,
     [](IMesh* m, const CommandContext& c, IUnknown* s) { return m->SelectAssigned(AsBone(s), 1, Multi(c.modifiers)); }},
    {commandids::kBoneDeselectAssigned, L"Deselect Assigned Vertices", 4, 16, kSel, Subject::Bone, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->SelectAssigned(AsBone(s), 0, selMulti); }},
    {kCommandSelectAssignedVertices, L"Select Assigned Vertices", 4, 16, kSel, Subject::SelectedBone, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->SelectAssigned(AsBone(s), 1, selSingle); }},
    {commandids::kBoneSelectAssignedBranch, L"Select Vertices Assigned To Branch", 4, 0, kSel, Subject::SelectedBone, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return SelectBranch(m, AsBone(s), 1); }},
    {commandids::kBoneDeselectAssignBranch, L"Deselect Vertices Assigned To Branch", 4, 0, kSel, Subject::SelectedBone, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return SelectBranch(m, AsBone(s), 0); }},
    {commandids::kBoneUnassignBone, L"Unassign Vertices", 2, 0, kSel, Subject::Bone, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->ReassignVertices(AsBone(s), nullptr, 0.0f, 1); }},
    {commandids::kBoneUnassignBoneSel, L"Unassign Selected Vertices", 2, 0, kSel, Subject::Bone, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->ReassignVertices(AsBone(s), nullptr, 0.0f, 0); }},
    {kCommandUnassignVertices, L"Unassign Vertices", 2, 0, kSel, Subject::SelectedBone, Needs::Nothing,
     [](IMesh* m, const CommandContext&, IUnknown* s) { return m->ReassignVertices(AsBone(s), nullptr, 0.0f, 0); }},
};
// clang-format on

// The interface the row acts with, or null when the current object is not of that kind.
template <typename Interface>
ComPtr<IUnknown> SubjectAs(const CommandContext& context) noexcept
{
    // The result is typed IUnknown but still points at the requested interface, which is what
    // AsGroup and its siblings rely on when they cast back.
    const ComPtr<Interface> wanted = CurrentAs<Interface>(context);
    return wanted ? ComPtr<IUnknown>(wanted.Get()) : nullptr;
}

// Answers whether the row has what it acts with. `found` is filled for the subjects that are
// separate objects and stays null for None and CurrentMesh. `mesh` can still be null on true, so
// the caller has to test it.
bool FindSubject(Subject subject, const CommandContext& context, ComPtr<IUnknown>& found, ComPtr<IMesh>& mesh) noexcept
{
    // Set first for all subjects; CurrentMesh alone replaces it below.
    mesh = ComPtr<IMesh>(context.mesh);
    switch (subject) {
    case Subject::None:
        return true;
    case Subject::Group:
        found = SubjectAs<IGroup>(context);
        break;
    case Subject::SmoothingGroup:
        found = SubjectAs<ISmoothingGroup>(context);
        break;
    case Subject::Material:
        found = SubjectAs<IMaterial>(context);
        break;
    case Subject::SelectionGroup:
        found = SubjectAs<ISelectionGroup>(context);
        break;
    case Subject::Bone:
        found = SubjectAs<IBone>(context);
        break;
    case Subject::SelectedBone: {
        ComPtr<IBone> bone;
        // The bone comes from the host's selection, not from the current object, so these rows
        // work whatever is current. A call that succeeds without giving a bone counts as not
        // found.
        if (context.host && SUCCEEDED(context.host->GetSelBone(bone.put())) && bone)
            found = ComPtr<IUnknown>(bone.Get());
        break;
    }
    case Subject::CurrentMesh: {
        const ComPtr<IMesh> current = CurrentAs<IMesh>(context);
        if (current)
            mesh = current;
        // On false `mesh` still holds the context's mesh, which the caller must not use: the
        // command was meant for the mesh that is current, not for the one being edited.
        return current != nullptr;
    }
    }
    return found != nullptr;
}

// Keeps a command that needs a selection from cloning the mesh and opening an undo group for
// nothing.
bool HasWhatItNeeds(Needs needs, IMesh* mesh) noexcept
{
    switch (needs) {
    case Needs::Nothing:
        return true;
    case Needs::SelectedVertex:
        // The count is 0 when there is no mesh, so the need is then unmet.
        return SelectedVertexCount(mesh) >= 1;
    case Needs::SelectedFace:
        return SelectedFaceCount(mesh) >= 1;
    case Needs::SelectedVertexOrFace:
        // One selected element of either kind is enough; the faces are counted only when no vertex
        // is selected.
        return SelectedVertexCount(mesh) >= 1 || SelectedFaceCount(mesh) >= 1;
    }
    // Reached only by a value outside the enumerators; such a row does not run.
    return false;
}

// "Select All Meshes" and its siblings: one group around a nested change of
// every mesh of the folder, each committed only when that mesh changed.
HRESULT RunOnAllMeshes(const CommandContext& context, const wchar_t* name, HRESULT (*operation)(IMesh*)) noexcept
{
    // S_FALSE says that there was nothing to do, which is not a failure.
    if (!context.host || !context.current)
        return S_FALSE;
    // The list is complete before the undo group opens, so a failure while building it returns
    // with no group begun. The held references keep the meshes alive during the loop.
    std::vector<ComPtr<IMesh>> meshes;
    if (const HRESULT hr = ComBoundary([&] {
            meshes = ChildrenAnswering<IMesh>(context.current);
            return S_OK;
        });
        FAILED(hr))
        return hr;
    // Declared before the loop, so it closes after the last nested group. SetCommit is not called,
    // so its destructor ends it with the default, a commit.
    CHostUndoGroup group(context.host, name);
    // The same for each mesh: vertex flags 4 and face flags 16, as in the rows that select or hide
    // both kinds, with the selection copy flags serving as mesh flags too.
    const MeshChange nested{L"", kSelectionCopy, {4, 16, kSelectionCopy, false}, false};
    // The results are not looked at, so a mesh that fails does not keep the next ones from their
    // turn. The lambda's references stay valid because RunMeshChange runs it before it returns.
    for (const ComPtr<IMesh>& mesh : meshes)
        RunMeshChange(context.host, mesh.Get(), nested, [&] { return operation(mesh.Get()); });
    return S_OK;
}

// Smaller than MeshRow because these commands share their flags and need neither a subject nor a
// selection; RunOnAllMeshes supplies the rest.
struct AllMeshesRow {
    UINT id;
    const wchar_t* name;
    HRESULT (*operation)(IMesh*);
};

// Searched before kRows, so an id listed in both tables would run from here.
constexpr AllMeshesRow kAllMeshes[] = {
    {commandids::kMeshSelectAllMeshes, L"Select All Meshes", [](IMesh* m) { return m->SelectAll(1, 0); }},
    {commandids::kMeshDeselectAllMeshes, L"Deselect All Meshes", [](IMesh* m) { return m->SelectAll(0, 0); }},
    {commandids::kMeshShowAllMeshes, L"Show All Meshes", [](IMesh* m) { return m->ShowAll(0); }},
    {commandids::kMeshHideAllMeshes, L"Hide All Meshes", [](IMesh* m) { return m->Hide(1, 0); }},
};

} // namespace

// Gives 0 without a mesh, and also when the query fails without writing, so callers can test for
// at least 1 with no check of their own.
LONG SelectedVertexCount(IMesh* mesh) noexcept
{
    LONG count = 0;
    if (mesh)
        mesh->GetSelVertexCount(&count);
    return count;
}

// The face counterpart, with the same 0 for a missing mesh.
LONG SelectedFaceCount(IMesh* mesh) noexcept
{
    LONG count = 0;
    if (mesh)
        mesh->GetSelFaceCount(&count);
    return count;
}

// True means that the id belongs to one of the two tables, not that the command ran or succeeded;
// false means that neither has it. Failures of the operation are not reported to the caller.
bool RunMeshTableCommand(UINT id, const CommandContext& context) noexcept
{
    for (const AllMeshesRow& row : kAllMeshes) {
        if (row.id == id) {
            RunOnAllMeshes(context, row.name, row.operation);
            return true;
        }
    }
    for (const MeshRow& row : kRows) {
        if (row.id != id)
            continue;
        ComPtr<IUnknown> subject;
        ComPtr<IMesh> mesh;
        // The order matters: FindSubject fills `mesh`, which is then tested for null before its
        // selection is counted. When a condition fails the id still counts as handled, and neither
        // a copy nor an undo group has been made.
        if (!FindSubject(row.subject, context, subject, mesh) || !mesh || !HasWhatItNeeds(row.needs, mesh.Get()))
            return true;
        // The row's copy flags appear twice, as the flags of the change and as the mesh flags of
        // the record. Assign Smoothing Group becomes copy flags 7 with the record {0, 72, 7,
        // false}. The two false values choose recording by fields rather than the whole mesh, and
        // leave vertex animations out.
        const MeshChange change{row.name, row.copyFlags, {row.vertexFlags, row.faceFlags, row.copyFlags, false}, false};
        const MeshOperation operation = row.operation;
        // `subject` keeps its reference until the operation is over, which the raw pointer handed
        // in depends on. A missing host is not tested here: RunMeshChange then runs nothing, and
        // the id is still reported as handled.
        RunMeshChange(context.host, mesh.Get(), change, [&] { return operation(mesh.Get(), context, subject.Get()); });
        return true;
    }
    return false;
}

} // namespace kinovane::commands
