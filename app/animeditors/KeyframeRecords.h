// Skeletal keys as records: what "Keyframes" carries on the clipboard between
// animations, characters and program instances, and how records are written
// back into the key lists of a character.
#pragma once

#include "KeyEdits.h"

#include <functional>
#include <string>
#include <vector>

namespace kinovane::animeditors {

#pragma pack(push, 1)
struct KeyframeRecord {
    LONG row; // the key's row in the skeletal row table
    BYTE boneID;
    SHORT kind; // KeyKind
    LONG frame;
    LONG offset; // frame less the earliest frame of the set
    float values[16];
    tagKeyParams params;
};
#pragma pack(pop)
static_assert(sizeof(KeyframeRecord) == 103);

inline constexpr wchar_t kKeyframesFormat[] = L"Keyframes";

// The key list of a bone ID and kind (KeyKind) in the animation, with its
// object when `object` is given; null when the character lacks the bone, its
// key-list set or the list.
ComPtr<IKeyFrameList> BoneKeyList(ISkeleton* skeleton, IAnimation* animation, BYTE boneID, SHORT kind,
                                  ComPtr<IUserObject>* object = nullptr) noexcept;

// The record of the key list's value at `frame`, with the parameters of its
// key there, else of the nearest earlier key, else of the nearest later one.
KeyframeRecord MakeKeyframeRecord(const CTrackRow& row, IKeyFrameList* list, LONG frame, LONG baseFrame) noexcept;

// The selected keys of every row, frame by frame and within a frame in row
// order; offsets from the earliest of them.
std::vector<KeyframeRecord> GatherSelectedKeys(const KeyEditScope& scope);

// One record per key-list row at `frame` (offset 0): the pose there.
std::vector<KeyframeRecord> GatherPose(const KeyEditScope& scope, LONG frame);

// The clipboard's bytes of the records: a count, then the records.
std::vector<BYTE> EncodeKeyframes(const std::vector<KeyframeRecord>& records);

// Reads "Keyframes" bytes that come from outside. Refuses (false, with the
// reason) a block shorter than its count says, a count of none, and any
// record of a row outside the table, another kind, or an offset that no
// animation can hold.
bool DecodeKeyframes(const void* data, size_t size, std::vector<KeyframeRecord>& out, std::string& error);

// The bytes put on the clipboard as `format` for `window` (emptied first).
bool PutClipboardBytes(HWND window, UINT format, const std::vector<BYTE>& bytes) noexcept;
// Hands the clipboard's block of `format` to `read` with the block's own size;
// false with the reason when there is none or `read` refuses it.
using ClipboardReader = std::function<bool(const void* data, size_t size, std::string& error)>;
bool ReadClipboardBytes(HWND window, UINT format, const ClipboardReader& read, std::string& error) noexcept;

// The clipboard: the records put as "Keyframes" for `window`; the records
// read back (false and nothing read without valid "Keyframes" data).
bool CopyKeyframesToClipboard(HWND window, const std::vector<KeyframeRecord>& records) noexcept;
bool ClipboardHasKeyframes() noexcept;
bool PasteKeyframesFromClipboard(HWND window, std::vector<KeyframeRecord>& out, std::string& error) noexcept;

// Writes each record at base frame + its offset into the list of its bone ID
// and kind (records of bones or lists the character lacks are skipped) as the
// undo group `undoName`, selected, with only the written keys selected
// afterwards; the animation grows to the last written frame. False, with
// nothing changed, when a key would land beyond the longest animation.
bool ApplyKeyRecords(const KeyEditScope& scope, const std::vector<KeyframeRecord>& records, LONG baseFrame,
                     const wchar_t* undoName) noexcept;

} // namespace kinovane::animeditors
