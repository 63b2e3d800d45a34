/*
 * Turns skeletal keys into fixed-size records, carries them as bytes over the clipboard and writes
 * them back into key lists. Going out, a gather function builds records through
 * MakeKeyframeRecord, EncodeKeyframes packs them and PutClipboardBytes hands them to Windows.
 * Coming in, ReadClipboardBytes lends the block to DecodeKeyframes, which checks it, and
 * ApplyKeyRecords places the records by bone ID, kind and offset; their row and frame play no part
 * there. The two byte functions know nothing of the record layout, so the mesh keys travel through
 * them too.
 */
#include "KeyframeRecords.h"

#include "ByteCursor.h"
#include "ClipboardSession.h"
#include "EditTransaction.h"
#include "GlobalMemory.h"
#include "anim/KeyTrack.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace kinovane::animeditors {

namespace {

UINT KeyframesFormat() noexcept
{
    // Windows returns the same number whenever this name is registered again, so two program
    // instances agree on the format. The static asks once per process.
    static const UINT format = RegisterClipboardFormatW(kKeyframesFormat);
    return format;
}

} // namespace

ComPtr<IKeyFrameList> BoneKeyList(ISkeleton* skeleton, IAnimation* animation, BYTE boneID, SHORT kind,
                                  ComPtr<IUserObject>* object) noexcept
{
    ComPtr<IBone> bone;
    ComPtr<IUnknown> set, list;
    ComPtr<IAnimKeyList> keys;
    ComPtr<IKeyFrameList> frames;
    // The lookups are tested for a null result as well as for failure, since a success code alone
    // does not prove that a pointer was handed out.
    if (!skeleton || FAILED(skeleton->GetBoneByID(boneID, bone.put())) || !bone ||
        FAILED(bone->GetAnimKeyList(animation, set.put())) || !set || FAILED(set.As(&keys)) ||
        FAILED(keys->GetFrameList(kind, list.put())) || !list || FAILED(list.As(&frames)))
        return nullptr;
    // Failing to get the object does not fail the lookup, so a caller can receive a list without
    // its object.
    if (object)
        BestEffort(list.As(object));
    return frames;
}

KeyframeRecord MakeKeyframeRecord(const CTrackRow& row, IKeyFrameList* list, LONG frame, LONG baseFrame) noexcept
{
    KeyframeRecord record{};
    record.row = row.index;
    record.boneID = row.boneID;
    record.kind = row.kind;
    record.frame = frame;
    record.offset = frame - baseFrame;
    list->GetInterpolatedValuesByFrame(frame, record.values, 16);
    LONG from = frame;
    // Only S_OK means that a key is there; another success code counts as none. With keys at 4 and
    // 10, frame 7 takes the parameters of 4; with a single key at 9 it falls forward to 9. When
    // neither search finds a key, the frame stays negative and the parameters stay zero.
    if (list->FrameExists(frame) != S_OK) {
        LONG nearest = -1;
        if (FAILED(list->GetPrevFrame(frame, &nearest)) || nearest < 0)
            if (FAILED(list->GetNextFrame(frame, &nearest)))
                nearest = -1;
        from = nearest;
    }
    tagKeyParams params{};
    if (from >= 0 && SUCCEEDED(list->GetParams(from, &params)))
        record.params = params;
    return record;
}

std::vector<KeyframeRecord> GatherSelectedKeys(const KeyEditScope& scope)
{
    std::vector<KeyframeRecord> records;
    if (!scope.rows)
        return records;
    std::vector<int> rows;
    scope.rows->CollectRows(0, 0, 0, rows);
    SelectionBounds bounds;
    // The count comes before the records because its bounds supply firstFrame, which the offsets
    // are measured from. Selected keys at 12, 13 and 15 get the offsets 0, 1 and 3.
    const int count = CountSelectedKeys(*scope.rows, rows, &bounds);
    if (count == 0)
        return records;
    records.reserve(size_t(count));
    ForEachSelectedKey(
        scope, rows,
        [&](const KeyOpContext& key) {
            records.push_back(MakeKeyframeRecord((*scope.rows)[key.row], key.list, key.frame, bounds.firstFrame));
        },
        0, nullptr);
    return records;
}

std::vector<KeyframeRecord> GatherPose(const KeyEditScope& scope, LONG frame)
{
    std::vector<KeyframeRecord> records;
    if (!scope.rows)
        return records;
    std::vector<int> rows;
    scope.rows->CollectRows(0, 0, 0, rows);
    // Rows without a key list give no record. The frame is passed as its own base, so a pasted
    // pose lands wholly on the target frame.
    for (int index : rows)
        if (ComPtr<IKeyFrameList> list = (*scope.rows)[index].KeyList())
            records.push_back(MakeKeyframeRecord((*scope.rows)[index], list.Get(), frame, frame));
    return records;
}

std::vector<BYTE> EncodeKeyframes(const std::vector<KeyframeRecord>& records)
{
    // Three records make 4 + 3 * 103 = 313 bytes. The struct is packed, so the records can be
    // copied as one run without padding.
    std::vector<BYTE> bytes(4 + records.size() * sizeof(KeyframeRecord));
    const uint32_t count = uint32_t(records.size());
    std::memcpy(bytes.data(), &count, 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!records.empty())
        std::memcpy(bytes.data() + 4, records.data(), records.size() * sizeof(KeyframeRecord));
    return bytes;
}

bool DecodeKeyframes(const void* data, size_t size, std::vector<KeyframeRecord>& out, std::string& error)
{
    // Cleared first and assigned only at the end, so a refusal leaves no half-read records behind.
    out.clear();
    CByteCursor cursor(data, size);
    const uint32_t count = cursor.U32();
    if (!cursor.Ok()) {
        error = "The Keyframes data is shorter than its count.";
        return false;
    }
    if (count == 0 || count > 0x7FFFFFFF) {
        error = "The Keyframes data holds no keys.";
        return false;
    }
    // The block may be larger than asked for when it was made, never smaller.
    if (cursor.Remaining() / sizeof(KeyframeRecord) < count) {
        error = "The Keyframes data is shorter than its count of " + std::to_string(count) + " keys.";
        return false;
    }
    // The division above has proved that the block holds this many records, without a product that
    // could overflow, so the allocation stays within the size of the block.
    std::vector<KeyframeRecord> records(count);
    for (KeyframeRecord& record : records) {
        record = cursor.Get<KeyframeRecord>();
        // The bone ID needs no check here: a bone that the character lacks is skipped when the
        // records are applied.
        if (record.row < 0 || record.row >= kRowCount || record.kind < kRotationKeys || record.kind > kScalingKeys ||
            record.offset < 0 || record.offset > kMaxTrackFrames) {
            error = "The Keyframes data holds a key of row " + std::to_string(record.row) + ", kind " +
                    std::to_string(record.kind) + " and offset " + std::to_string(record.offset) +
                    " that no animation has.";
            return false;
        }
    }
    if (!cursor.Ok()) {
        error = "The Keyframes data is shorter than its count.";
        return false;
    }
    out = std::move(records);
    return true;
}

bool PutClipboardBytes(HWND window, UINT format, const std::vector<BYTE>& bytes) noexcept
{
    CClipboardSession clipboard(window);
    if (!clipboard.IsOpen())
        return false;
    // Emptying also makes the window that opened the clipboard its owner, so it has to come before
    // the data is set.
    EmptyClipboard();
    HGLOBAL block = NewGlobalBlock(bytes.data(), bytes.size());
    // Once this succeeds the system owns the block and it must not be freed here; after a failure
    // it is still ours to free.
    if (block && !SetClipboardData(format, block)) {
        GlobalFree(block);
        return false;
    }
    return block != nullptr;
}

bool ReadClipboardBytes(HWND window, UINT format, const ClipboardReader& read, std::string& error) noexcept
{
    try {
        CClipboardSession clipboard(window);
        if (!clipboard.IsOpen()) {
            error = "The clipboard is in use.";
            return false;
        }
        // The handle remains the clipboard's property, so it is locked and read but not freed.
        HANDLE block = GetClipboardData(format);
        if (!block) {
            error = "The clipboard holds no keys.";
            return false;
        }
        // Read within the block's own size (GlobalSize), whatever its count says.
        const CGlobalLock bytes(block);
        if (!bytes.Data()) {
            error = "The clipboard's keys cannot be read.";
            return false;
        }
        // The reader runs while the block is locked and must copy what it wants to keep.
        return read(bytes.Data(), bytes.Size(), error);
    } catch (const std::bad_alloc&) {
        error = "Not enough memory for the clipboard's keys.";
        return false;
    }
}

bool CopyKeyframesToClipboard(HWND window, const std::vector<KeyframeRecord>& records) noexcept
{
    try {
        return PutClipboardBytes(window, KeyframesFormat(), EncodeKeyframes(records));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ClipboardHasKeyframes() noexcept
{
    return IsClipboardFormatAvailable(KeyframesFormat()) != FALSE;
}

bool PasteKeyframesFromClipboard(HWND window, std::vector<KeyframeRecord>& out, std::string& error) noexcept
{
    return ReadClipboardBytes(
        window, KeyframesFormat(),
        [&](const void* data, size_t size, std::string& why) { return DecodeKeyframes(data, size, out, why); }, error);
}

bool ApplyKeyRecords(const KeyEditScope& scope, const std::vector<KeyframeRecord>& records, LONG baseFrame,
                     const wchar_t* undoName) noexcept
{
    if (!scope.animation || !scope.skeleton || records.empty() || baseFrame < 0)
        return false;
    try {
        struct Target {
            ComPtr<IKeyFrameList> list;
            ComPtr<IUserObject> object;
        };
        std::map<int, Target> lists; // by bone ID and kind
        LONG last = 0;
        for (const KeyframeRecord& record : records) {
            // Kinds run from 0 to 2, so the number is unique for each pair: bone 1 with kind 2
            // gives 5.
            const int key = record.boneID * 3 + record.kind;
            // A list is looked up once, and a failed lookup is stored as null, so later records of
            // that bone and kind are skipped without another search.
            if (lists.count(key) == 0) {
                Target target;
                target.list = BoneKeyList(scope.skeleton, scope.animation, record.boneID, record.kind, &target.object);
                lists[key] = std::move(target);
            }
            // Skipped records neither lengthen the animation nor count against the limit.
            if (lists[key].list)
                last = std::max<LONG>(last, baseFrame + record.offset);
        }
        if (last > kMaxTrackFrames)
            return false;
        // The transaction opens only after the limit check, so a refused paste leaves keys and
        // selection alone. Deselecting comes before the writing, or the new keys would lose their
        // selection as well.
        CEditTransaction edit(scope.host, scope.animation, undoName, kUpdateFlags);
        DeselectAllKeys(scope);
        if (last > NumFramesOf(scope.animation))
            BestEffort(scope.animation->put_NumFrames(last)); // checked against the limit above
        for (auto& [key, target] : lists)
            if (target.list)
                edit.Lock(target.list.Get(), kEditKeys);
        for (const KeyframeRecord& record : records) {
            const Target& target = lists[record.boneID * 3 + record.kind];
            if (!target.list)
                continue;
            // The record is const, so the selected flag goes into a copy of its parameters; keys
            // gathered unselected, as in a pose, come out selected too.
            tagKeyParams params = record.params;
            params.flags |= kKeySelected;
            target.list->CreateFrameEx(baseFrame + record.offset, &params, record.values, 16);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace kinovane::animeditors
