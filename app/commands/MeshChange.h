// The one way the editing commands change a mesh: a copy of the mesh is
// taken, the host's undo group opened, the mesh recorded, the operation run,
// and the group committed only when the mesh differs from its copy, so that
// a command that changed nothing leaves no undo step. The views are told
// of the mesh afterwards either way.
#pragma once

#include "Kinovane_h.h"

#include <functional>

namespace kinovane::commands {

// Copy flags: selection and visibility changes compare with 5, changes of
// geometry or face data with 7. They are also the update flags handed to
// the host afterwards.
inline constexpr ULONG kSelectionCopy = 5;
inline constexpr ULONG kGeometryCopy = 7;

// What the mesh undo unit records.
struct MeshRecording {
    USHORT vertexFlags = 0;
    USHORT faceFlags = 0;
    ULONG meshFlags = 0;
    bool wholeMesh = false; // the whole mesh (CreateMeshUndoUnit) instead of the chosen fields
};

inline constexpr MeshRecording WholeMesh(ULONG meshFlags) noexcept
{
    return {0, 0, meshFlags, true};
}

struct MeshChange {
    const wchar_t* name = L""; // the undo group's name and the unit's description
    ULONG copyFlags = kSelectionCopy;
    MeshRecording record;
    bool keyListCopies = false; // record the mesh's vertex animations too
};

struct MeshChangeResult {
    HRESULT operation = S_OK; // what the operation answered (E_OUTOFMEMORY when no copy could be made)
    bool changed = false;     // the group was committed
};

// Runs `operation` on `mesh` under the host's undo group. Nothing runs
// without a host and a mesh (E_INVALIDARG) or when the copy cannot be made.
// A failing operation still ends the group, committed only if it changed
// the mesh.
MeshChangeResult RunMeshChange(IEditCharacter* host, IMesh* mesh, const MeshChange& change,
                               const std::function<HRESULT()>& operation) noexcept;

// Records a copy of every vertex animation (IMeshKeyList child) of the mesh,
// so that undo gives them back together with the mesh.
void RecordKeyListCopies(IMesh* mesh) noexcept;

// Records the mesh as the recording says, under `description`.
HRESULT RecordMesh(IMesh* mesh, const MeshRecording& record, const wchar_t* description) noexcept;

// The host's undo group for the lifetime of the guard, committed as the
// owner says; a group that is opened is always closed.
class CHostUndoGroup {
public:
    CHostUndoGroup(IEditCharacter* host, const wchar_t* name) noexcept;
    ~CHostUndoGroup() { End(commit_); }
    CHostUndoGroup(const CHostUndoGroup&) = delete;
    CHostUndoGroup& operator=(const CHostUndoGroup&) = delete;

    void SetCommit(bool commit) noexcept { commit_ = commit; }
    void End(bool commit) noexcept;

private:
    IEditCharacter* host_;
    bool commit_ = true;
};

// An undo group on an object of the tree (IUserObject::BeginUndoGroup),
// committed when the guard ends.
class CObjectUndoGroup {
public:
    CObjectUndoGroup(IUserObject* object, const wchar_t* name) noexcept;
    ~CObjectUndoGroup();
    CObjectUndoGroup(const CObjectUndoGroup&) = delete;
    CObjectUndoGroup& operator=(const CObjectUndoGroup&) = delete;

private:
    IUserObject* object_;
};

} // namespace kinovane::commands
