/*
 * Deletes the selected mesh elements and the selected visible bones as one undo step, and hands
 * command IDs first to the table commands, then to the edit commands. DeleteInView clones the mesh
 * before it changes anything, deletes while two guards hold back updates and queue events, and
 * then compares the mesh with the clone to decide whether the step is committed. The bone part
 * walks the skeleton recursively.
 */
#include "MeshCommands.h"

#include "MeshChange.h"
#include "MeshCommandParts.h"

#include "com/ComPtr.h"
#include "commands/BoneWalk.h"
#include "commands/ObjectTransforms.h"

namespace kinovane::commands {

namespace {

// A bone without a "Visible" value counts as shown.
bool IsBoneVisible(IUserObject* bone) noexcept
{
    BOOL visible = TRUE;
    return FAILED(bone->GetValueBoolByName(L"Visible", &visible)) || visible;
}

LONG CountBones(IUnknown* bone)
{
    // The bone itself is the 1, so a bone with two children, one of which has a child of its own,
    // gives 1 + 1 + 2 = 4.
    LONG count = 1;
    for (const ComPtr<IBone>& child : ChildrenAnswering<IBone>(bone))
        count += CountBones(child.Get());
    return count;
}

LONG DeleteSelectedBelow(IUnknown* parent)
{
    LONG removed = 0;
    for (const ComPtr<IBone>& bone : ChildrenAnswering<IBone>(parent)) {
        ComPtr<IUserObject> object;
        if (FAILED(bone.As(&object)) || !object || !IsBoneVisible(object.Get()))
            continue;
        // An unselected bone stays, but selected ones may lie below it, so the walk goes on down;
        // a selected bone goes as a whole and needs no further walk.
        if (!IsTransformSelected(object.Get())) {
            removed += DeleteSelectedBelow(bone.Get());
            continue;
        }
        // Counted before the removal, while the bones below can still be reached from this one.
        const LONG subtree = CountBones(bone.Get());
        if (SUCCEEDED(object->RemoveSelf()))
            removed += subtree;
    }
    return removed;
}

// Events of the character's tree queued while the guard lives, replayed when
// it ends, on every way out.
class CRecordedEvents {
public:
    explicit CRecordedEvents(IEditCharacter* host) noexcept
    {
        ComPtr<ICharacter> character;
        // root_ stays set only when recording has started, so the destructor ends just what this
        // guard began.
        if (SUCCEEDED(host->GetCharacter(character.put())) && character && SUCCEEDED(character.As(&root_)) && root_ &&
            FAILED(root_->RecordEvents(TRUE)))
            root_ = nullptr;
    }
    ~CRecordedEvents()
    {
        if (root_)
            root_->RecordEvents(FALSE);
    }
    CRecordedEvents(const CRecordedEvents&) = delete;
    CRecordedEvents& operator=(const CRecordedEvents&) = delete;

private:
    ComPtr<IUserClassRoot> root_;
};

// The host's updates held back while the guard lives.
class CHeldUpdates {
public:
    CHeldUpdates(IEditCharacter* host, ULONG flags) noexcept : host_(host), flags_(flags)
    {
        if (FAILED(host_->PreventUpdates(flags_, TRUE)))
            host_ = nullptr;
    }
    ~CHeldUpdates()
    {
        if (host_)
            host_->PreventUpdates(flags_, FALSE);
    }
    CHeldUpdates(const CHeldUpdates&) = delete;
    CHeldUpdates& operator=(const CHeldUpdates&) = delete;

private:
    IEditCharacter* host_;
    ULONG flags_;
};

} // namespace

LONG DeleteSelectedBones(ISkeleton* skeleton) noexcept
{
    try {
        return skeleton ? DeleteSelectedBelow(skeleton) : 0;
    } catch (...) {
        return 0;
    }
}

LONG DeleteInView(const CommandContext& context) noexcept
{
    IMesh* mesh = context.mesh;
    if (!context.host || !mesh)
        return 0;
    ComPtr<IMesh> copy;
    if (FAILED(mesh->Clone(kGeometryCopy, copy.put())) || !copy)
        return 0;
    const LONG selectedVertices = SelectedVertexCount(mesh);
    LONG bones = 0;
    {
        CHostUndoGroup group(context.host, L"Delete Selection");
        mesh->CreateMeshUndoUnit(kGeometryCopy, L"Delete Selection");
        if (selectedVertices >= 1)
            RecordKeyListCopies(mesh);
        {
            // Destructors run in reverse order: the events are replayed first, then the updates
            // resume, and both happen before the group ends.
            CHeldUpdates held(context.host, 1);
            CRecordedEvents recorded(context.host);
            mesh->DeleteSelection(0);
            bones = DeleteSelectedBones(context.skeleton);
        }
        // Removed bones alone are enough to commit; for the mesh, any answer but S_OK from the
        // comparison counts as a change.
        group.End(bones > 0 || copy->IsMeshEqual(mesh, kGeometryCopy) != S_OK);
    }
    context.host->UpdateMesh(mesh, kGeometryCopy);
    return bones;
}

bool RunMeshCommand(UINT id, const CommandContext& context) noexcept
{
    return RunMeshTableCommand(id, context) || RunMeshEditCommand(id, context);
}

} // namespace kinovane::commands
