// EditScope.h - one edit transaction of a character, for the program, the
// plug-ins and scripts alike.
//
// A transaction is begun with a caption and is one undo step for the user,
// named by it. Before an object changes, its editor locks the part it is
// about to change: the first lock of a part records that part as it is (its
// own undo unit, made by the model), so that every change made to it inside
// the transaction is undone together. Commit keeps the step and tells each
// locked key list once that it changed; cancel puts every locked part back as
// it was and leaves no step. A refused call changes nothing.
#pragma once

#include "Kinovane_h.h"

// The part of an object that a lock names.
enum EditPart : DWORD {
    // Every key of a key list (IKeyFrameList or IMeshKeyList), exactly:
    // for keys moved, removed or created in bulk.
    kEditKeys = 1,
    // The flags word of every key of a key list (its selection).
    kEditKeyFlags = 2,
    // The key at frame `at` of a key list, about to be created, changed or
    // removed; a mesh key created again by a redo gets the key flags `flags`.
    kEditKey = 3,
    // The whole of a mesh (IMesh) as the mesh flags `flags` choose
    // (vertices, faces or both).
    kEditMesh = 4,
    // Chosen fields of every vertex and face of a mesh: `at` holds the vertex
    // fields in its high word and the face fields in its low word, `flags`
    // the mesh flags.
    kEditMeshFields = 5,
};

// Puts the vertex and face fields of a kEditMeshFields lock into its `at`.
inline constexpr LONG EditMeshFields(USHORT vertexFields, USHORT faceFields) noexcept
{
    return LONG((DWORD(vertexFields) << 16) | faceFields);
}

struct IEditScope : public IUnknown {
    // Opens the transaction: the host's undo group named `caption`, and the
    // view updates of `heldUpdates` held (none for 0) until it ends. Begin on
    // an open transaction nests: the inner one joins the outer step, and
    // only the outermost end closes it.
    virtual HRESULT STDMETHODCALLTYPE Begin(LPCWSTR caption, ULONG heldUpdates) = 0;
    // Records `part` of `object` before the transaction changes it; S_FALSE
    // when the part is already locked. Refused with E_UNEXPECTED outside a
    // transaction and with E_INVALIDARG for an object of another character
    // or a part the object does not have; a refused lock records nothing.
    virtual HRESULT STDMETHODCALLTYPE Lock(IUnknown* object, DWORD part, LONG at, DWORD flags) = 0;
    // Ends the innermost Begin. The outermost keeps the step and sends each
    // locked key list one change notification (a mesh is told by its editor,
    // which knows what of it to rebuild). S_FALSE when nothing was open.
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
    // Ends the whole transaction, nested Begins included: every locked part
    // is put back as it was recorded and no step is left; an editor that
    // changed nothing cancels so as to leave no step. The ends of the nested
    // Begins that follow answer S_FALSE.
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
};

__CRT_UUID_DECL(IEditScope, 0xaa9e2dc4, 0xefb1, 0x46d1, 0x80, 0xca, 0xec, 0x50, 0xaf, 0x6b, 0xfc, 0x2f)

// What a character's root answers: a new transaction over its tree, whose
// undo groups and held updates go to `host` (none without one).
struct IEditScopeSource : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE NewEditScope(IEditCharacter* host, IEditScope** scope) = 0;
};

__CRT_UUID_DECL(IEditScopeSource, 0x80cd3a9a, 0x16df, 0x48a8, 0xa4, 0x94, 0x21, 0x96, 0x35, 0xee, 0xbb, 0x1f)

// What the undo handler answers for a transaction that is cancelled: runs
// the units of its innermost open group backwards, recording nothing, so
// that the group's end (not committed) leaves the tree as it was when the
// group began. S_FALSE without an open group.
struct IUndoGroupRevert : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RevertOpenGroup() = 0;
};

__CRT_UUID_DECL(IUndoGroupRevert, 0xc7b485d0, 0xbf83, 0x4ae5, 0xa0, 0x42, 0x01, 0xb9, 0x5f, 0x38, 0x59, 0x54)
