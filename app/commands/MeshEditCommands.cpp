// The mesh commands with conditions, dialogs, reports or undo steps of their
// own: vertex and face edits, removals that report their counts, deletion
// and duplication, normals, mirroring and the tools behind dialogs.
#include "MeshChange.h"
#include "MeshCommandParts.h"

#include "CommandIds.h"
#include "EditCharacter2.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"

#include <string>

namespace kinovane::commands {

namespace {

LONG VertexCount(IMesh* mesh) noexcept
{
    // Starts at zero, so a call that fails without writing reads as an empty mesh, and commands
    // that need a vertex do not run.
    LONG count = 0;
    mesh->GetVertexCount(&count);
    return count;
}

LONG FaceCount(IMesh* mesh) noexcept
{
    LONG count = 0;
    mesh->GetFaceCount(&count);
    return count;
}

void Output(const CommandContext& context, const std::wstring& text) noexcept
{
    context.host->OutputText(text.c_str());
}

// Without a message box hook the text is dropped and the command carries on as usual.
void Message(const CommandContext& context, const wchar_t* text, const wchar_t* caption) noexcept
{
    if (context.hooks.messageBox)
        context.hooks.messageBox(text, caption, MB_OK);
}

// A command that removes vertices or faces reports how many went, also none.
struct RemovalRow {
    UINT id;
    const wchar_t* name;   // undo name
    const wchar_t* report; // the report's text before the count
    bool faces;            // counts faces, not vertices
    // Set for the rows that remove vertices; RunRemoval passes it on to the MeshChange record.
    bool keyListCopies;
    // A plain function pointer, which works because the lambdas in the table capture nothing. The
    // distance is passed to each row and ignored by those that do not weld.
    HRESULT (*operation)(IMesh*, float epsilon);
    bool weld; // asks "Weld Options" first
};

// Rows come in pairs that differ in the argument: 0 works on the selection or the visible part, 1
// on the whole mesh. A new row is picked up by RunMeshEditCommand and IsMeshEditCommand without
// further changes.
constexpr RemovalRow kRemovals[] = {
    {commandids::kVertexWeldSelection, L"Vertex Weld", L"Weld Selection: Removed ", false, true,
     [](IMesh* m, float epsilon) { return m->VertexWeld(epsilon, 0); }, true},
    {commandids::kVertexWeldAll, L"Vertex Weld All", L"Weld All: Removed ", false, true,
     [](IMesh* m, float epsilon) { return m->VertexWeld(epsilon, 1); }, true},
    {commandids::kVertexRemoveVisibleOrphans, L"Remove Orphan Vertices", L"Remove Orphan Vertices: Removed ", false,
     true, [](IMesh* m, float) { return m->VertexRemoveOrphans(0); }, false},
    {commandids::kVertexRemoveAllOrphans, L"Remove All Orphan Vertices", L"Remove All Orphan Vertices: Removed ", false,
     true, [](IMesh* m, float) { return m->VertexRemoveOrphans(1); }, false},
    {commandids::kFaceRemoveDuplicates, L"Remove Duplicate Faces", L"Remove Duplicate Faces: Removed ", true, false,
     [](IMesh* m, float) { return m->FaceRemoveDuplicates(1); }, false},
};

// Removes through RunMeshChange and takes the number for the report from the element counts before
// and after. With 8 vertices before and 5 after, Weld All reports "Weld All: Removed 3 Vertices".
void RunRemoval(const RemovalRow& row, const CommandContext& context) noexcept
{
    IMesh* mesh = context.mesh;
    // Weld Selection needs a selected vertex, Weld All a vertex, Remove
    // Duplicates a face; the orphan removals run on any mesh.
    if (row.id == commandids::kVertexWeldSelection && SelectedVertexCount(mesh) < 1)
        return;
    if ((row.id == commandids::kVertexWeldAll && VertexCount(mesh) < 1) ||
        (row.id == commandids::kFaceRemoveDuplicates && FaceCount(mesh) < 1))
        return;
    float epsilon = 0.0f;
    // A missing hook or a cancelled dialog ends the command here, before an undo step or a report
    // is made. Otherwise the hook has filled in epsilon.
    if (row.weld && !(context.hooks.askWeldDistance && context.hooks.askWeldDistance(epsilon)))
        return;
    // Must be read before the change. The row decides which count is used, and the same one is
    // read again afterwards so that the difference makes sense.
    const LONG before = row.faces ? FaceCount(mesh) : VertexCount(mesh);
    const MeshChange change{row.name, kGeometryCopy, WholeMesh(kGeometryCopy), row.keyListCopies};
    const auto operation = row.operation;
    // The lambda refers to local variables, so it may only be used during this call.
    RunMeshChange(context.host, mesh, change, [&] { return operation(mesh, epsilon); });
    const LONG after = row.faces ? FaceCount(mesh) : VertexCount(mesh);
    // Written even when nothing was removed; the report then says 0.
    Output(context, row.report + std::to_wstring(before - after) + (row.faces ? L" Faces\r\n" : L" Vertices\r\n"));
}

// Flatten and snap: at least one selected vertex, positions and normals recorded.
struct VertexRow {
    UINT id;
    const wchar_t* name;
    // Gets no distance, unlike the removal rows, because these edits work from the selected
    // vertices alone.
    HRESULT (*operation)(IMesh*);
};

// Each row shares one change record in RunMeshEditCommand, so a new edit must fit what that record
// saves for undo.
constexpr VertexRow kVertexEdits[] = {
    {commandids::kVertexFlattenX, L"Flatten X", [](IMesh* m) { return m->VertexFlattenX(0); }},
    {commandids::kVertexFlattenY, L"Flatten Y", [](IMesh* m) { return m->VertexFlattenY(0); }},
    {commandids::kVertexFlattenZ, L"Flatten Z", [](IMesh* m) { return m->VertexFlattenZ(0); }},
    {commandids::kVertexSnapTogether, L"Vertex Snap Together", [](IMesh* m) { return m->VertexSnapTogether(); }},
};

// Split Edge and Turn Edge tell the user when the selection does not fit;
// the group still ends, committed only if something changed.
void RunWithFailureMessage(const CommandContext& context, const MeshChange& change, HRESULT (*operation)(IMesh*),
                           const wchar_t* message) noexcept
{
    IMesh* mesh = context.mesh;
    // The result holds the operation's own HRESULT. The message box comes after RunMeshChange has
    // returned, so the undo group is not held open while the user reads it.
    const MeshChangeResult result = RunMeshChange(context.host, mesh, change, [&] { return operation(mesh); });
    // The message blames the selection, which would be wrong when memory ran out; that case stays
    // silent.
    if (FAILED(result.operation) && result.operation != E_OUTOFMEMORY)
        Message(context, message, change.name);
}

// Subdivide and Reverse Vertex Order record one unit without a group.
void RunSingleUnit(const CommandContext& context, const MeshRecording& record, const wchar_t* description,
                   HRESULT (*operation)(IMesh*)) noexcept
{
    // Leaving before anything is recorded avoids an undo unit for a command that has no face to
    // work on.
    if (SelectedFaceCount(context.mesh) < 1)
        return;
    // The unit has to hold the state before the operation, so recording comes first.
    RecordMesh(context.mesh, record, description);
    operation(context.mesh);
    context.host->UpdateMesh(context.mesh, kGeometryCopy);
}

// The flags pass straight to DeleteSelection and choose what goes: 0 for the whole selection, 16
// for vertices, 8 for faces. Key lists are recorded only when the caller asks for it and at least
// one vertex is selected.
void DeleteMesh(const CommandContext& context, const wchar_t* name, ULONG flags, bool keyLists) noexcept
{
    const MeshChange change{name, kGeometryCopy, WholeMesh(kGeometryCopy),
                            keyLists && SelectedVertexCount(context.mesh) >= 1};
    RunMeshChange(context.host, context.mesh, change, [&] { return context.mesh->DeleteSelection(flags); });
}

void DuplicateMesh(const CommandContext& context) noexcept
{
    IMesh* mesh = context.mesh;
    // Opened before the face group is created, so that the new group and the copied elements
    // belong to the same step.
    CHostUndoGroup group(context.host, L"Duplicate Mesh Selection");
    mesh->CreateMeshUndoUnit(kGeometryCopy, L"Duplicate");
    ComPtr<IGroup> faceGroup;
    // Copied faces go into a new face group. With only vertices selected, or without a model,
    // faceGroup stays empty and a null group is passed on.
    if (SelectedFaceCount(mesh) >= 1 && context.model) {
        BSTR name = SysAllocString(L"Duplicate");
        context.model->CreateGroup(name, faceGroup.put());
        // The string is allocated here and freed here as soon as the group has been created.
        SysFreeString(name);
    }
    mesh->DuplicateSelection(faceGroup.Get(), nullptr, 1, selSingle);
    context.host->UpdateMesh(mesh, kGeometryCopy);
}

// Wraps a mesh update in an undo group, then explains to the user why no normals can appear when
// the model has no smoothing groups.
void UpdateNormals(const CommandContext& context) noexcept
{
    {
        CHostUndoGroup group(context.host, L"Update Vertex Normals");
        context.mesh->CreateMeshUndoUnit(kSelectionCopy, L"");
        context.host->UpdateMesh(context.mesh, kGeometryCopy);
    }
    LONG smoothingGroups = 0;
    // The hint appears only when the count was read successfully and is zero; a failed read is not
    // taken as having no groups.
    if (context.model && SUCCEEDED(context.model->get_SmoothingGroupCount(&smoothingGroups)) && smoothingGroups == 0) {
        ComPtr<IEditCharacter2> host2;
        // Showing the text needs the extended host interface; on a host without it the hint is
        // left out.
        if (SUCCEEDED(context.host->QueryInterface(__uuidof(IEditCharacter2), host2.put_void())) && host2)
            host2->DisplayHelpText(L"Please assign faces to smoothing groups\r\nin order to create vertex normals.",
                                   5000);
    }
}

// Assign to Smoothing Group and Assign to Group: the object chosen in the
// list, or a new one under the typed name.
template <typename Target>
void AssignFacesTo(const CommandContext& context, DWORD classId, const wchar_t* name, USHORT faceFlags,
                   HRESULT (*create)(IModel*, BSTR, Target**), HRESULT (IMesh::*assign)(Target*, LONG)) noexcept
{
    IMesh* mesh = context.mesh;
    // Without a selected face there is nothing to assign, so the user is not asked to choose.
    if (SelectedFaceCount(mesh) < 1 || !context.hooks.chooseObject)
        return;
    ComPtr<IUserObject> chosen;
    std::wstring typed;
    // False means that no choice was made, and nothing has been recorded yet. After true, either
    // chosen holds an existing object or typed holds the name for a new one.
    if (!context.hooks.chooseObject(classId, chosen, typed))
        return;
    // Opened before a new object is made, so its creation and the assignment are undone together.
    CHostUndoGroup group(context.host, name);
    // Only face data is recorded: the vertex flags are 0, and faceFlags names the face field that
    // the assignment changes.
    mesh->CreateMeshUndoUnitEx(0, faceFlags, kGeometryCopy, name);
    ComPtr<Target> target;
    if (chosen) {
        // The chosen object is generic, so it is asked for the interface that the assign method
        // takes.
        BestEffort(chosen->QueryInterface(__uuidof(Target), target.put_void()));
    } else if (context.model) {
        // A typed name is turned into a new object by the create function of the caller; the
        // string is freed right after that call.
        BSTR typedName = SysAllocString(typed.c_str());
        create(context.model, typedName, target.put());
        SysFreeString(typedName);
    }
    (mesh->*assign)(target.Get(), 0);
    context.host->UpdateMesh(mesh, kGeometryCopy);
}

void AssignMaterial(const CommandContext& context) noexcept
{
    // Empty when the current object is not a material, in which case the command does nothing.
    const ComPtr<IMaterial> material = CurrentAs<IMaterial>(context);
    if (SelectedFaceCount(context.mesh) < 1 || !material)
        return;
    // Recorded before the assignment so that undo finds the old material IDs.
    context.mesh->CreateMeshUndoUnitEx(0, 2, 13, L"Assign Material");
    context.mesh->AssignMaterial(material.Get(), 0);
    context.host->UpdateMesh(context.mesh, kSelectionCopy);
}

// Scales one axis by -1 and then reverses the faces, with one undo unit taken before both steps.
void MirrorMesh(const CommandContext& context, const wchar_t* name, float x, float y, float z) noexcept
{
    IMesh* mesh = context.mesh;
    CHostUndoGroup group(context.host, name);
    mesh->CreateMeshUndoUnitEx(1, 940, kGeometryCopy, L"Mirror");
    CMat4 scaling = CMat4::FromScaling(x, y, z);
    mesh->TransformMesh(&scaling, 0);
    // Mirroring along one axis turns the winding of a triangle round, so a counter-clockwise face
    // would become clockwise and point inward. Reversing the vertex order makes up for that.
    mesh->FaceReverseOrder(0, 0);
    context.host->UpdateMesh(mesh, kSelectionCopy);
}

void AssignSelected(const CommandContext& context) noexcept
{
    // Direct assignment is used only when vertexWeights is 1. For other values the choice is left
    // to the hook, and nothing is changed here.
    if (context.vertexWeights != 1) {
        if (context.hooks.toggleAssignVertices)
            context.hooks.toggleAssignVertices();
        return;
    }
    ComPtr<IBone> bone;
    // Both a selected bone and a selected vertex are needed; checking them first keeps an undo
    // group from being opened for nothing.
    if (FAILED(context.host->GetSelBone(bone.put())) || !bone || SelectedVertexCount(context.mesh) < 1)
        return;
    // Vertex data is recorded and face data is not, as an assignment to a bone changes only
    // vertices.
    const MeshChange change{L"Assign Vertices", kSelectionCopy, {2, 0, kSelectionCopy, false}, false};
    RunMeshChange(context.host, context.mesh, change, [&] { return context.mesh->AssignVertices(bone.Get(), 0); });
}

void ReduceFaces(const CommandContext& context) noexcept
{
    LONG faces = 0, vertices = 0;
    // The hook does the reduction and fills in both counts. When it is missing or returns false,
    // no report is written.
    if (!context.hooks.reduceFaceCount || !context.hooks.reduceFaceCount(context.mesh, faces, vertices))
        return;
    // The fixed text takes 46 characters and a 32-bit number at most 11 with its sign, so the
    // longest line has 46 + 22 = 68 characters plus the terminator and fits.
    wchar_t text[96];
    // LONG is a long on Windows; the casts to int make the arguments match %d.
    swprintf(text, 96, L"Reduce Face Count: Removed %d faces, %d vertices\r\n", int(faces), int(vertices));
    Output(context, text);
}

// Has to list the same IDs as the switch in RunMeshEditCommand. An ID left out here would be
// reported as unknown whenever the host or the mesh is missing.
constexpr UINT kOtherEdits[] = {
    commandids::kVertexSplitEdge,        commandids::kFaceTurnEdge,
    commandids::kFaceSubdivide3,         commandids::kFaceSubdivide4,
    commandids::kFaceReverseOrder,       commandids::kFaceUpdateNormals,
    commandids::kFaceReduceFaces,        commandids::kFaceAssignToSmoothingGroup,
    commandids::kFaceAssignToGroup,      commandids::kNormalFlipNormalsX,
    commandids::kNormalFlipNormalsY,     commandids::kNormalFlipNormalsZ,
    commandids::kNormalReverseNormals,   commandids::kTransformMirrorMeshX,
    commandids::kTransformMirrorMeshY,   commandids::kTransformMirrorMeshZ,
    commandids::kEditDeleteMesh,         commandids::kEditDeleteMeshVerts,
    commandids::kEditDeleteMeshFaces,    commandids::kEditDuplicateMesh,
    commandids::kMaterialAssignMaterial, commandids::kBoneAssignSelected,
    commandids::kVertexEditVertex,       commandids::kBoneAutoAssign,
    commandids::kBoneCleanAssign,
};

// Tells by ID alone whether a command belongs here, without running it; needed when there is no
// host or mesh to run it on.
bool IsMeshEditCommand(UINT id) noexcept
{
    for (const RemovalRow& row : kRemovals)
        if (row.id == id)
            return true;
    for (const VertexRow& row : kVertexEdits)
        if (row.id == id)
            return true;
    for (UINT other : kOtherEdits)
        if (other == id)
            return true;
    return false;
}

} // namespace

// The result says whether the ID belongs to these commands, not whether the mesh changed. A
// command whose conditions are not met, or that the user cancels, still returns true.
bool RunMeshEditCommand(UINT id, const CommandContext& context) noexcept
{
    // Checked once for all commands; the functions called below use the host and the mesh without
    // testing them again.
    if (!context.host || !context.mesh) {
        // Without a host or a mesh the commands have nothing to work on.
        return IsMeshEditCommand(id);
    }
    for (const RemovalRow& row : kRemovals) {
        if (row.id == id) {
            RunRemoval(row, context);
            return true;
        }
    }
    for (const VertexRow& row : kVertexEdits) {
        if (row.id == id) {
            // Too small a selection skips the edit but still counts as handled.
            if (SelectedVertexCount(context.mesh) >= 1)
                RunMeshChange(context.host, context.mesh,
                              {row.name, kGeometryCopy, {1, 8, kGeometryCopy, false}, false},
                              [&] { return row.operation(context.mesh); });
            return true;
        }
    }
    switch (id) {
    case commandids::kVertexSplitEdge:
        if (SelectedVertexCount(context.mesh) >= 1)
            RunWithFailureMessage(
                context, {L"Split Edge", kGeometryCopy, WholeMesh(kGeometryCopy), false},
                [](IMesh* m) { return m->VertexSplitEdge(); }, L"The selected vertices do not form an edge.");
        return true;
    case commandids::kFaceTurnEdge:
        // An edge can be turned only between two faces, so any other number is ignored silently;
        // the message is for two faces that do not touch.
        if (SelectedFaceCount(context.mesh) == 2)
            RunWithFailureMessage(
                context, {L"Turn Edge", kGeometryCopy, {0, 940, kGeometryCopy, false}, false},
                [](IMesh* m) { return m->FaceTurnEdge(); }, L"The selected faces do not share an edge.");
        return true;
    case commandids::kFaceSubdivide3:
        RunSingleUnit(context, WholeMesh(kGeometryCopy), L"Subdivide 3", [](IMesh* m) { return m->FaceSubdivide3(0); });
        return true;
    case commandids::kFaceSubdivide4:
        RunSingleUnit(context, WholeMesh(kGeometryCopy), L"Subdivide 4", [](IMesh* m) { return m->FaceSubdivide4(0); });
        return true;
    case commandids::kFaceReverseOrder:
        // Reversing keeps the number of vertices and faces, so the record names particular face
        // fields instead of the whole mesh that subdividing needs.
        RunSingleUnit(context, {0, 940, kGeometryCopy, false}, L"Reverse Faces",
                      [](IMesh* m) { return m->FaceReverseOrder(2, 0); });
        return true;
    case commandids::kFaceUpdateNormals:
        UpdateNormals(context);
        return true;
    case commandids::kFaceReduceFaces:
        ReduceFaces(context);
        return true;
    case commandids::kFaceAssignToSmoothingGroup:
        // The lambda supplies the extra argument 180.0f that a smoothing group needs, which gives
        // both kinds of group the same create signature.
        AssignFacesTo<ISmoothingGroup>(
            context, 47, L"Assign To Smoothing Group", 64,
            [](IModel* model, BSTR typed, ISmoothingGroup** made) {
                return model->CreateSmoothingGroup(typed, 180.0f, made);
            },
            &IMesh::AssignToSmoothingGroup);
        return true;
    case commandids::kFaceAssignToGroup:
        AssignFacesTo<IGroup>(
            context, 61, L"Assign To Group", 1,
            [](IModel* model, BSTR typed, IGroup** made) { return model->CreateGroup(typed, made); },
            &IMesh::AssignToGroup);
        return true;
    case commandids::kNormalFlipNormalsX:
    case commandids::kNormalFlipNormalsY:
    case commandids::kNormalFlipNormalsZ:
    case commandids::kNormalReverseNormals: {
        // One bit per axis: 1, 2 and 4 for X, Y and Z, and 1 | 2 | 4 = 7 to reverse all three.
        static constexpr LONG kMasks[] = {1, 2, 4, 7};
        // The offset from the X command is the index, so the four IDs must be consecutive and in
        // this order. Flip Y, for example, has offset 1 and gets mask 2.
        CallHook(context.hooks.flipNormals, context.mesh, kMasks[id - commandids::kNormalFlipNormalsX]);
        return true;
    }
    case commandids::kTransformMirrorMeshX:
        MirrorMesh(context, L"Mirror Mesh Select X-Axis", -1, 1, 1);
        return true;
    case commandids::kTransformMirrorMeshY:
        MirrorMesh(context, L"Mirror Mesh Select Y-Axis", 1, -1, 1);
        return true;
    case commandids::kTransformMirrorMeshZ:
        MirrorMesh(context, L"Mirror Mesh Select Z-Axis", 1, 1, -1);
        return true;
    case commandids::kEditDeleteMesh:
        DeleteMesh(context, L"Delete Mesh Selection", 0, true);
        return true;
    case commandids::kEditDeleteMeshVerts:
        DeleteMesh(context, L"Delete Selected Vertices", 16, true);
        return true;
    case commandids::kEditDeleteMeshFaces:
        // No key list copies here, since this command is for faces and leaves the selected
        // vertices to the other two.
        DeleteMesh(context, L"Delete Selected Faces", 8, false);
        return true;
    case commandids::kEditDuplicateMesh:
        DuplicateMesh(context);
        return true;
    case commandids::kMaterialAssignMaterial:
        AssignMaterial(context);
        return true;
    case commandids::kBoneAssignSelected:
        AssignSelected(context);
        return true;
    case commandids::kVertexEditVertex:
        // This command and the two after it only call a hook; any undo step or update is up to
        // that hook.
        CallHook(context.hooks.editVertex);
        return true;
    case commandids::kBoneAutoAssign:
        CallHook(context.hooks.autoAssignVertices);
        return true;
    case commandids::kBoneCleanAssign:
        CallHook(context.hooks.cleanAssignments);
        return true;
    default:
        // Tells the caller that the ID is none of these and may belong to another set of commands.
        return false;
    }
}

} // namespace kinovane::commands
