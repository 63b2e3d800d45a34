/*
 * Edits the vertex keys of one mesh key list and carries them over the clipboard. Edits take their
 * frames from MeshKeyFrames, whose ascending order the shifting, scaling and offset arithmetic
 * relies on, and change the list inside a CEditTransaction. Shifting and scaling first settle an
 * amount at which the keys fit, then move them in an order that avoids collisions, and return the
 * amount really used. Records hold a variable number of vertices, so they are written field by
 * field, but they pass through the same clipboard functions as the skeletal keys.
 */
#include "MeshKeyRecords.h"

#include "ByteCursor.h"
#include "EditTransaction.h"
#include "KeyframeRecords.h"
#include "anim/KeyTrack.h"
#include "com/BestEffort.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace kinovane::animeditors {

namespace {

UINT MeshKeysFormat() noexcept
{
    // Registered once per process; another program instance registering the same name gets the
    // same number.
    static const UINT format = RegisterClipboardFormatW(kMeshKeysFormat);
    return format;
}

// Five fields of 4 bytes each. DecodeMeshKeys uses this as the least size a record can have, so it
// must change together with the fields that EncodeMeshKeys writes.
constexpr size_t kRecordHead = 20; // row, reserved, frame, offset, vertex count

// Adds the value's bytes as they lie in memory, so T must be a plain type without pointers. Its
// size sets the layout, which is why callers cast to fixed-width integers first.
template <class T>
void Append(std::vector<BYTE>& bytes, const T& value)
{
    const auto* p = reinterpret_cast<const BYTE*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

// A null list, a failed call and a negative count all give 0, so callers can use the result as a
// size without further checks.
LONG VertexCountOf(IMeshKeyList* list) noexcept
{
    LONG count = 0;
    return list && SUCCEEDED(list->GetNumVertices(&count)) && count > 0 ? count : 0;
}

// The selected bit is passed as the mask too, so the key's other flags keep their values.
void SetSelected(IMeshKeyList* list, LONG frame, bool selected) noexcept
{
    BestEffort(list->SetKeyFlags(frame, kMeshKeySelected, selected ? kMeshKeySelected : 0));
}

// Every key of the list deselected, its flags locked first when any changes.
void DeselectAll(CEditTransaction& edit, IMeshKeyList* list)
{
    // The frames are a snapshot taken before the loop, so changing flags does not disturb the
    // walk.
    for (LONG frame : MeshKeyFrames(list))
        if (IsMeshKeySelected(list, frame)) {
            BestEffort(edit.Lock(list, kEditKeyFlags));
            SetSelected(list, frame, false);
        }
}

} // namespace

std::vector<BYTE> EncodeMeshKeys(const std::vector<MeshKeyRecord>& records)
{
    std::vector<BYTE> bytes;
    Append(bytes, uint32_t(records.size()));
    for (const MeshKeyRecord& record : records) {
        Append(bytes, int32_t(record.row));
        // The reserved field; the decoder reads and drops it, so it has to stay in both places or
        // the fields after it shift by 4 bytes.
        Append(bytes, int32_t(0));
        Append(bytes, int32_t(record.frame));
        Append(bytes, int32_t(record.offset));
        Append(bytes, uint32_t(record.vertices.size()));
        for (const tagVertex3d& v : record.vertices)
            Append(bytes, v);
    }
    return bytes;
}

// Reads records one after another, since where one begins depends on the vertex counts before it.
// Unlike DecodeKeyframes it accepts a count of zero and then succeeds with no records;
// PasteMeshKeys is what turns an empty set away.
bool DecodeMeshKeys(const void* data, size_t size, std::vector<MeshKeyRecord>& out, std::string& error)
{
    out.clear();
    CByteCursor cursor(data, size);
    const uint32_t count = cursor.U32();
    if (!cursor.Ok()) {
        error = "The MeshKeys data is shorter than its count.";
        return false;
    }
    // Checked before anything is made: a count the block cannot hold is not
    // believed.
    if (cursor.Remaining() / kRecordHead < count) {
        error = "The MeshKeys data is shorter than its count of " + std::to_string(count) + " keys.";
        return false;
    }
    std::vector<MeshKeyRecord> records(count);
    for (uint32_t i = 0; i < count; ++i) {
        MeshKeyRecord& record = records[i];
        record.row = cursor.I32();
        cursor.I32();
        record.frame = cursor.I32();
        record.offset = cursor.I32();
        const uint32_t vertices = cursor.U32();
        // The vertex count is compared with the bytes left before the vector is sized, so a false
        // count cannot cause a huge allocation. Dividing avoids a product that could overflow.
        if (!cursor.Ok() || cursor.Remaining() / sizeof(tagVertex3d) < vertices) {
            error = "The MeshKeys data is shorter than the " + std::to_string(vertices) + " vertices of key " +
                    std::to_string(i + 1) + ".";
            return false;
        }
        // The offset is later added to a base frame, so it is held between 0 and kMaxTrackFrames
        // here. The vertex count is not compared with any mesh; the paste copes with records of
        // another size.
        if (record.offset < 0 || record.offset > kMaxTrackFrames || record.row < 0 || record.row >= kRowCount) {
            error = "The MeshKeys data holds a key of row " + std::to_string(record.row) + " and offset " +
                    std::to_string(record.offset) + " that no animation has.";
            return false;
        }
        record.vertices.resize(vertices);
        if (vertices)
            cursor.Bytes(record.vertices.data(), vertices * sizeof(tagVertex3d));
    }
    if (!cursor.Ok()) {
        error = "The MeshKeys data is shorter than its count.";
        return false;
    }
    // Handed over only when the whole block has been read, so a refusal leaves the output empty.
    out = std::move(records);
    return true;
}

bool CopyMeshKeysToClipboard(HWND window, const std::vector<MeshKeyRecord>& records) noexcept
{
    try {
        return PutClipboardBytes(window, MeshKeysFormat(), EncodeMeshKeys(records));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ClipboardHasMeshKeys() noexcept
{
    return IsClipboardFormatAvailable(MeshKeysFormat()) != FALSE;
}

// The lambda fills the caller's vector directly, which works because ReadClipboardBytes calls it
// before returning. If the clipboard cannot be read at all, the decoder does not run and the
// vector is left as it was.
bool PasteMeshKeysFromClipboard(HWND window, std::vector<MeshKeyRecord>& out, std::string& error) noexcept
{
    return ReadClipboardBytes(
        window, MeshKeysFormat(),
        [&](const void* data, size_t size, std::string& why) { return DecodeMeshKeys(data, size, out, why); }, error);
}

// Returns the frames of all keys in strictly ascending order, or nothing for a null list or one
// without a first frame.
std::vector<LONG> MeshKeyFrames(IMeshKeyList* list)
{
    std::vector<LONG> frames;
    LONG frame = -1;
    if (!list || FAILED(list->GetFirstFrame(&frame)))
        return frames;
    while (frame >= 0) {
        frames.push_back(frame);
        LONG next = -1;
        // A next frame that does not lie further on ends the walk. This rules out an endless loop
        // and keeps the order strict, so that front and back are the lowest and highest frames.
        if (FAILED(list->GetNextFrame(frame, &next)) || next <= frame)
            break;
        frame = next;
    }
    return frames;
}

// A null list or a failed query counts as not selected.
bool IsMeshKeySelected(IMeshKeyList* list, LONG frame) noexcept
{
    ULONG flags = 0;
    return list && SUCCEEDED(list->GetKeyFlags(frame, kMeshKeySelected, &flags)) && (flags & kMeshKeySelected);
}

// Applies to the keys from first to last, both included. With set false they are deselected
// whatever the mode; with set true they are selected, or reversed when the mode is kSelectToggle.
void SelectMeshKeyRange(const MeshKeyScope& scope, LONG first, LONG last, bool set, int mode) noexcept
{
    if (!scope.list)
        return;
    try {
        CEditTransaction edit(scope.host, scope.list, L"Select Keys");
        for (LONG frame : MeshKeyFrames(scope.list)) {
            if (frame < first || frame > last)
                continue;
            const bool was = IsMeshKeySelected(scope.list, frame);
            const bool now = !set ? false : mode == kSelectToggle ? !was : true;
            // Keys already in the wanted state are passed over, so the list is locked only if
            // something really changes.
            if (now == was)
                continue;
            BestEffort(edit.Lock(scope.list, kEditKeyFlags));
            SetSelected(scope.list, frame, now);
        }
    } catch (const std::bad_alloc&) {
    }
}

// The row is not looked up but stamped into each record as given. The vertices are read at the
// key's own frame, as many as the list holds.
std::vector<MeshKeyRecord> GatherSelectedMeshKeys(const MeshKeyScope& scope, LONG row)
{
    std::vector<MeshKeyRecord> records;
    const LONG count = VertexCountOf(scope.list);
    for (LONG frame : MeshKeyFrames(scope.list))
        if (IsMeshKeySelected(scope.list, frame)) {
            MeshKeyRecord record;
            record.row = row;
            record.frame = frame;
            record.vertices.resize(size_t(count));
            if (count)
                BestEffort(scope.list->GetInterpolatedVertexRangeByFrame(frame, record.vertices.data(), 0, count));
            records.push_back(std::move(record));
        }
    // The frames ascend, so the first record is the earliest: selected keys at 2, 4 and 6 get the
    // offsets 0, 2 and 4. With no records the loop does not run and front is not called.
    for (MeshKeyRecord& record : records)
        record.offset = record.frame - records.front().frame;
    return records;
}

void DeleteSelectedMeshKeys(const MeshKeyScope& scope) noexcept
{
    if (!scope.list)
        return;
    try {
        // Collected before anything is removed, so that an empty selection returns without opening
        // a transaction.
        std::vector<LONG> selected;
        for (LONG frame : MeshKeyFrames(scope.list))
            if (IsMeshKeySelected(scope.list, frame))
                selected.push_back(frame);
        if (selected.empty())
            return;
        CEditTransaction edit(scope.host, scope.list, L"Delete Keyframes", kUpdateFlags);
        BestEffort(edit.Lock(scope.list, kEditKeys));
        for (LONG frame : selected)
            BestEffort(scope.list->RemoveFrame(frame));
    } catch (const std::bad_alloc&) {
    }
}

// Moves all keys, the selected ones, or for Slide the selection along with what lies ahead of it.
// The wanted offset is cut down until it fits, and the return value is the offset applied, 0 when
// nothing moved.
LONG ShiftMeshKeys(const MeshKeyScope& scope, MeshKeyShift which, LONG offset) noexcept
{
    if (!scope.list || offset == 0)
        return 0;
    try {
        const std::vector<LONG> frames = MeshKeyFrames(scope.list);
        std::vector<bool> selected;
        for (LONG frame : frames)
            selected.push_back(IsMeshKeySelected(scope.list, frame));
        const auto firstSelected = std::find(selected.begin(), selected.end(), true);
        if (which != MeshKeyShift::All && firstSelected == selected.end())
            return 0;
        const size_t first = size_t(firstSelected - selected.begin());
        // Searching from the back turns into a forward index this way: with five keys of which 1
        // and 3 are selected, the distance to rend is 4 and the index 3. If nothing is selected
        // both indices are meaningless, but then only All gets this far, and it does not use them.
        const size_t last = size_t(selected.rend() - std::find(selected.rbegin(), selected.rend(), true)) - 1;
        std::vector<LONG> moving;
        std::vector<bool> movingSelected;
        std::set<LONG> staying;
        for (size_t i = 0; i < frames.size(); ++i) {
            // With keys at 2, 4 and 6 and only 4 selected, sliding right moves 4 and 6, and
            // sliding left moves 2 and 4. The keys on the far side stay where they are.
            const bool moves = which == MeshKeyShift::All        ? true
                               : which == MeshKeyShift::Selected ? bool(selected[i])
                               : offset > 0                      ? i >= first
                                                                 : i <= last;
            if (moves) {
                moving.push_back(frames[i]);
                movingSelected.push_back(selected[i]);
            } else {
                staying.insert(frames[i]);
            }
        }
        if (moving.empty())
            return 0;
        // Keys stop at frame 1, and short of a key that stays.
        offset = std::max(offset, 1 - moving.front());
        // The frames ascend, so checking the last moving key against the upper limit covers the
        // others.
        offset = std::min<LONG>(offset, kMaxTrackFrames - moving.back());
        // Only the landing frames are tested, so a moving key may jump over one that stays. With 2
        // moving and 4 staying, an offset of 3 lands on 5 and is accepted.
        auto lands = [&](LONG by) {
            return std::none_of(moving.begin(), moving.end(), [&](LONG f) { return staying.count(f + by) != 0; });
        };
        // An offset of 2 in that case would land on 4, so it shrinks to 1 and the key goes to 3.
        // Each step goes towards 0, so the loop ends.
        while (offset != 0 && !lands(offset))
            offset += offset > 0 ? -1 : 1;
        if (offset == 0)
            return 0;
        CEditTransaction edit(scope.host, scope.list, which == MeshKeyShift::Slide ? L"Slide Keys" : L"Move Keys",
                              kUpdateFlags);
        // The last moving key plus the offset is the highest frame reached, so the animation is
        // long enough before any key moves.
        GrowTo(scope.animation, moving.back() + offset);
        BestEffort(edit.Lock(scope.list, kEditKeys));
        // Keys moving right go from the last, so none lands on one not moved yet.
        for (size_t n = 0; n < moving.size(); ++n) {
            const size_t i = offset > 0 ? moving.size() - 1 - n : n;
            BestEffort(scope.list->MoveFrame(moving[i], moving[i] + offset));
            // The selection was noted before the moves and is set again at the new frame, so it
            // follows the key. Moving 4 and 6 by 2 goes 6 to 8 first, then 4 to 6.
            SetSelected(scope.list, moving[i] + offset, movingSelected[i]);
        }
        return offset;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Makes one key and leaves it as the only selected one. With fromMesh it holds the mesh's present
// vertex positions; without, CreateFrame gets a null pointer and a count of 0.
bool CreateMeshFrame(const MeshKeyScope& scope, LONG frame, bool fromMesh) noexcept
{
    if (!scope.list || frame < 1 || frame > kMaxTrackFrames)
        return false;
    try {
        std::vector<tagVertex3d> vertices;
        if (fromMesh) {
            // The lock lives only in this block: the positions are copied out and it is gone
            // before the transaction starts.
            CMeshLock lock(scope.mesh);
            for (LONG v = 0; v < lock.vertexCount; ++v)
                vertices.push_back({lock.vertices[v].x, lock.vertices[v].y, lock.vertices[v].z});
        }
        // A mesh whose vertices the list no longer matches gets no key.
        if (fromMesh && LONG(vertices.size()) != VertexCountOf(scope.list))
            return false;
        CEditTransaction edit(scope.host, scope.list, L"Create Frame", kUpdateFlags);
        DeselectAll(edit, scope.list);
        BestEffort(edit.Lock(scope.list, kEditKey, frame, kMeshKeySelected));
        ComPtr<IMeshKey> key;
        if (FAILED(scope.list->CreateFrame(frame, vertices.empty() ? nullptr : vertices.data(), LONG(vertices.size()),
                                           key.put())))
            return false;
        BestEffort(key->SetFlags(kMeshKeySelected, kMeshKeySelected));
        // The animation grows only once the key exists, so a failed creation does not lengthen it.
        GrowTo(scope.animation, frame);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {

// Where each key lands when an end of the range moves by `delta`; empty when
// the keys cannot all land on frames of their own from frame 1 on.
std::vector<LONG> ScaledFrames(const std::vector<LONG>& frames, bool rightEnd, LONG delta)
{
    // The span is a divisor below, so there must be at least two different frames; ScaleMeshKeys
    // sees to that before calling.
    const LONG first = frames.front(), last = frames.back(), span = last - first;
    const LONG anchor = rightEnd ? first : last;
    // Frames 2, 4, 6 with the right end moved by 4 have span 4 and factor 2, giving 2, 6, 10.
    // Moving the left end by 2 instead gives factor 0.5 around the anchor 6 and so 4, 5, 6.
    const float factor = float(rightEnd ? span + delta : span - delta) / float(span);
    // The cast drops the fraction, so half a frame is added away from the anchor to round to the
    // nearest. Distances are negative when the left end moves, hence the minus sign.
    const float rounding = rightEnd ? 0.5f : -0.5f;
    std::vector<LONG> targets;
    for (LONG d : frames) {
        const LONG target = anchor + LONG(rounding + factor * float(d - anchor)); // truncated toward zero
        // Requiring each target to lie beyond the one before it refuses both merged keys and a
        // range turned inside out.
        if (target < 1 || target > kMaxTrackFrames || (!targets.empty() && target <= targets.back()))
            return {};
        targets.push_back(target);
    }
    return targets;
}

} // namespace

LONG ScaleMeshKeys(const MeshKeyScope& scope, bool rightEnd, LONG delta) noexcept
{
    if (!scope.list || delta == 0)
        return 0;
    try {
        const std::vector<LONG> frames = MeshKeyFrames(scope.list);
        if (frames.size() < 2)
            return 0;
        std::vector<LONG> targets;
        // Takes the largest change, up to the one asked for, that keeps the keys apart. For frames
        // 2, 4, 6 and the right end moved by -3, both later keys would land on 3; with -2 they
        // land on 3 and 4, so -2 is used and returned.
        for (; delta != 0; delta += delta > 0 ? -1 : 1)
            if (!(targets = ScaledFrames(frames, rightEnd, delta)).empty())
                break;
        if (delta == 0 || targets == frames)
            return 0;
        CEditTransaction edit(scope.host, scope.list, L"Scale Keys", kUpdateFlags);
        GrowTo(scope.animation, targets.back());
        BestEffort(edit.Lock(scope.list, kEditKeys));
        // Keys moving away from the anchor go first from the far end, so that
        // none lands on a key that has not moved yet.
        const bool outwards =
            std::any_of(frames.begin(), frames.end(), [&, i = size_t(0)](LONG d) mutable { return targets[i++] > d; });
        // One end is fixed, so the keys that move all go the same way, and a single target above
        // its own frame is enough to settle the order.
        for (size_t n = 0; n < frames.size(); ++n) {
            const size_t i = outwards ? frames.size() - 1 - n : n;
            // The anchor and keys whose rounded target equals their own frame need no move.
            if (targets[i] != frames[i])
                BestEffort(scope.list->MoveFrame(frames[i], targets[i]));
        }
        return delta;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Writes the records at the base frame plus their offsets and leaves just the pasted keys
// selected. An empty group list means the whole mesh; otherwise only vertices used by faces of
// those groups take the pasted positions.
bool PasteMeshKeys(const MeshKeyScope& scope, const std::vector<MeshKeyRecord>& records, LONG baseFrame,
                   const std::vector<ULONG>& groups) noexcept
{
    if (!scope.list || records.empty() || baseFrame < 1)
        return false;
    try {
        LONG last = baseFrame;
        for (const MeshKeyRecord& record : records)
            last = std::max(last, baseFrame + record.offset);
        // Checked before the transaction opens, so a paste that would run too far changes nothing.
        if (last > kMaxTrackFrames)
            return false;
        const LONG count = VertexCountOf(scope.list);
        // The vertices the paste may change: all, or those of the chosen groups' faces.
        std::vector<bool> chosen;
        if (!groups.empty()) {
            // Marked by vertex, not by face: if group 8 has one face on the vertices 1, 2 and 3,
            // these are marked even where a face of another group shares them. An index beyond the
            // list's count is ignored.
            chosen.assign(size_t(count), false);
            CMeshLock lock(scope.mesh);
            for (LONG f = 0; f < lock.faceCount; ++f)
                if (std::find(groups.begin(), groups.end(), lock.faces[f].groupID) != groups.end())
                    for (USHORT index : lock.faces[f].index)
                        if (index < count)
                            chosen[index] = true;
        }
        CEditTransaction edit(scope.host, scope.list, L"Paste Keys", kUpdateFlags);
        DeselectAll(edit, scope.list);
        GrowTo(scope.animation, last);
        std::vector<tagVertex3d> vertices;
        for (const MeshKeyRecord& record : records) {
            const LONG frame = baseFrame + record.offset;
            const tagVertex3d* written = record.vertices.data();
            // A record of fewer vertices than the mesh, or a paste into some
            // groups only, leaves the other vertices where the list has them
            // at that frame; a whole record is written as it is.
            if (!groups.empty() || record.vertices.size() < size_t(count)) {
                // At least one element is kept, so the pointer passed on is valid even for a list
                // without vertices.
                vertices.resize(size_t(std::max<LONG>(count, 1)));
                if (count)
                    BestEffort(scope.list->GetInterpolatedVertexRangeByFrame(frame, vertices.data(), 0, count));
                // Vertices that a longer record has beyond the list's count are dropped; those
                // that a shorter one lacks keep the value just read.
                const size_t shared = std::min(record.vertices.size(), size_t(count));
                for (size_t i = 0; i < shared; ++i)
                    if (groups.empty() || chosen[i])
                        vertices[i] = record.vertices[i];
                written = vertices.data();
            }
            BestEffort(edit.Lock(scope.list, kEditKey, frame, kMeshKeySelected));
            ComPtr<IMeshKey> key;
            // The count is the list's own and not the record's, so surplus vertices in a whole
            // record are not passed on. The cast is there because the call takes a non-const
            // pointer.
            if (SUCCEEDED(scope.list->CreateFrame(frame, const_cast<tagVertex3d*>(written), count, key.put())))
                SetSelected(scope.list, frame, true);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace kinovane::animeditors
