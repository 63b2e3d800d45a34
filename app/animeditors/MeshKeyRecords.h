// Mesh keys as records: what "MeshKeys" carries on the clipboard, and the
// edits of the mesh-key view on the keys of one mesh-key list: selecting,
// deleting, moving, copying and pasting them, each as one undo step.
#pragma once

#include "KeyEdits.h"

#include <string>
#include <vector>

namespace kinovane::animeditors {

inline constexpr wchar_t kMeshKeysFormat[] = L"MeshKeys";
inline constexpr ULONG kMeshKeySelected = 1; // bit of a mesh key's flags

// One copied mesh key: the row it came from, its frame, its frame less the
// earliest copied frame, and the position of every vertex.
struct MeshKeyRecord {
    LONG row = 0;
    LONG frame = 0;
    LONG offset = 0;
    std::vector<tagVertex3d> vertices;
};

// The clipboard's bytes: a count, then per record the row, a reserved 0, the
// frame, the offset, the vertex count and the vertices.
std::vector<BYTE> EncodeMeshKeys(const std::vector<MeshKeyRecord>& records);
// Reads "MeshKeys" bytes that come from outside, within `size` (the block's
// GlobalSize): refuses (false, with the reason, nothing read) a count or a
// vertex count that the block cannot hold, and an offset no animation has.
// A count of 0 reads as no records.
bool DecodeMeshKeys(const void* data, size_t size, std::vector<MeshKeyRecord>& out, std::string& error);

bool CopyMeshKeysToClipboard(HWND window, const std::vector<MeshKeyRecord>& records) noexcept;
bool ClipboardHasMeshKeys() noexcept;
bool PasteMeshKeysFromClipboard(HWND window, std::vector<MeshKeyRecord>& out, std::string& error) noexcept;

// What the mesh-key edits work on: the current mesh and its key list of the
// animation.
struct MeshKeyScope {
    IEditCharacter* host = nullptr;
    IAnimation* animation = nullptr;
    IMesh* mesh = nullptr;
    IMeshKeyList* list = nullptr;
};

std::vector<LONG> MeshKeyFrames(IMeshKeyList* list);
bool IsMeshKeySelected(IMeshKeyList* list, LONG frame) noexcept;

// Keys from the first at or after `first` up to `last`: set, cleared, or
// toggled in mode kSelectToggle; undo group "Select Keys".
void SelectMeshKeyRange(const MeshKeyScope& scope, LONG first, LONG last, bool set, int mode) noexcept;

// The selected keys as records of `row`, offsets from the earliest of them.
std::vector<MeshKeyRecord> GatherSelectedMeshKeys(const MeshKeyScope& scope, LONG row);

// Removes the selected keys: undo group "Delete Keyframes".
void DeleteSelectedMeshKeys(const MeshKeyScope& scope) noexcept;

// Which keys a shift by some frames moves: the selected ones ("Move Keys");
// a slide ("Slide Keys"): to the right the first selected key and all after
// it, to the left the last selected key and all before it; or every key of
// the list ("Move Keys", a mesh row's range dragged).
enum class MeshKeyShift { Selected, Slide, All };

// Moves the keys `which` picks by `offset` frames: keys stop at frame 1 and
// never land on a key that stays, so no key is lost; each keeps its
// selection; the animation grows to the last key. Answers the offset applied
// (0: nothing).
LONG ShiftMeshKeys(const MeshKeyScope& scope, MeshKeyShift which, LONG offset) noexcept;
inline LONG MoveSelectedMeshKeys(const MeshKeyScope& scope, LONG offset) noexcept
{
    return ShiftMeshKeys(scope, MeshKeyShift::Selected, offset);
}

// A key at `frame` ("Create Frame"), then the only selected one: with the
// current positions of the mesh's vertices (`fromMesh`), or else the blend of
// its neighbours (an existing key there keeps its positions). False, with
// nothing changed, without a list or outside the list's frames.
bool CreateMeshFrame(const MeshKeyScope& scope, LONG frame, bool fromMesh) noexcept;

// Rescales all keys of the list by dragging an end of their range by
// `delta` frames ("Scale Keys"): the right end keeps the first key in place,
// the left end the last. A range of one key, or a drag that leaves the span as
// it is, moves nothing; a drag that would put two keys on one frame or a key
// before frame 1 stops short of it. Answers the delta applied.
LONG ScaleMeshKeys(const MeshKeyScope& scope, bool rightEnd, LONG delta) noexcept;

// Writes the records at `baseFrame` + their offsets ("Paste Keys"), the
// written keys selected and no other. With `groups` (face group IDs) only
// the vertices of those groups' faces take the record's positions; the others
// keep the list's pose at that frame. The animation grows to the last key.
// False, with nothing changed, without a list or records.
bool PasteMeshKeys(const MeshKeyScope& scope, const std::vector<MeshKeyRecord>& records, LONG baseFrame,
                   const std::vector<ULONG>& groups) noexcept;

} // namespace kinovane::animeditors
