/*
 * Stores an animation track as values in slots indexed by frame, with one mark bit per slot that
 * tells keys from empty frames, and blends between the keys. The ends first_ and last_ bound the
 * bit searches, so edits must keep them, the marks and the sorted list of key frames in step.
 * Slots are made as keys reach them and parameters are stored from the first key that needs them,
 * so both can cover less than the track's frames. Rotations can sit in a compact slot without the
 * matrix's fixed numbers until a value doesn't fit, which widens the whole track. Edits get their
 * memory before they mark a key; reads find the neighbouring keys and pass them to Evaluate.
 */
#include "anim/KeyTrack.h"

#include "anim/FrameTime.h"
#include "math/Math3d.h"
#include "StreamHelpers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace kinovane {

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kUnit[3] = {1, 1, 1};
constexpr float kZero[3] = {0, 0, 0};
constexpr KeyParams kNoParams{};

template <typename T>
bool ReadField(IStream* stream, T& field) noexcept
{
    return !ReadStreamValue(stream, field).Failed();
}

} // namespace

// The array returned has as many floats as a key of this kind: 16 for a rotation, 3 otherwise.
// CreateKey relies on that when it stores the default in place of missing values.
const float* CKeyTrack::DefaultValues() const noexcept
{
    switch (kind_) {
    case KeyTrackKind::Rotation:
        return kIdentity;
    case KeyTrackKind::Scaling:
        return kUnit;
    default:
        return kZero;
    }
}

int32_t CKeyTrack::KeyCount() const noexcept
{
    int32_t count = 0;
    for (const uint64_t word : marks_)
        count += std::popcount(word);
    return count;
}

// Writes a whole key, so values needs room for 16 floats on a rotation track even when the slot is
// compact. The slot must have been made already; whether it holds a key isn't checked.
void CKeyTrack::ReadSlot(int32_t frame, float* values) const noexcept
{
    const float* slot = Slot(frame);
    if (stride_ != kCompactRotation) {
        std::memcpy(values, slot, sizeof(float) * size_t(stride_));
        return;
    }
    // Row 1 of a compact slot is its floats 3 to 5 and goes to values 4 to 6, with a 0 in value 7.
    // The last row comes from the identity.
    for (int row = 0; row < 3; ++row) {
        std::memcpy(values + 4 * row, slot + 3 * row, sizeof(float) * 3);
        values[4 * row + 3] = 0.0f;
    }
    std::memcpy(values + 12, kIdentity + 12, sizeof(float) * 4);
}

namespace {

// The numbers of a slot `stride` wide from a key's values: sizes the
// compiler knows, so that no copy is a library call.
inline void StoreSlot(float* slot, const float* values, int stride) noexcept
{
    switch (stride) {
    case 3:
        std::memcpy(slot, values, sizeof(float) * 3);
        break;
    case 16:
        std::memcpy(slot, values, sizeof(float) * 16);
        break;
    default: // the rotation part, row by row
        for (int row = 0; row < 3; ++row)
            std::memcpy(slot + 3 * row, values + 4 * row, sizeof(float) * 3);
    }
}

// The bits by which a rotation matrix's values differ from a pure
// rotation's fixed numbers (the last column 0, the last row 0 0 0 1): 0 for
// a pure rotation. Bit for bit, so that a -0 comes back as -0.
inline uint32_t NotPureRotation(const float* values) noexcept
{
    uint32_t bits[16];
    std::memcpy(bits, values, sizeof bits);
    // The bit pattern of 1.0f. The XOR gives 0 for exactly that pattern, so the OR of the terms is
    // 0 just when each fixed number matches.
    constexpr uint32_t kOne = 0x3f800000u;
    return bits[3] | bits[7] | bits[11] | bits[12] | bits[13] | bits[14] | (bits[15] ^ kOne);
}

} // namespace

// Callers check Fits first and widen if needed: a compact slot takes the nine rotation numbers and
// drops the rest without notice.
void CKeyTrack::WriteSlot(int32_t frame, const float* values) noexcept
{
    StoreSlot(Slot(frame), values, stride_);
}

bool CKeyTrack::Fits(const float* values) const noexcept
{
    return stride_ != kCompactRotation || NotPureRotation(values) == 0;
}

// Turns compact slots into full matrices for the whole track, since a single stride serves all
// slots. The new array is filled aside and swapped in, so a failed allocation leaves the track as
// it was. The stride changes last because ReadSlot still needs the old one to read the old slots.
bool CKeyTrack::Widen() noexcept
{
    try {
        SlotVector<float> values;
        values.reserve(std::max(SlotCount(), size_t(frames_) + 1) * 16);
        values.resize(SlotCount() * 16);
        for (size_t s = 0; s < SlotCount(); ++s)
            ReadSlot(int32_t(s), values.data() + s * 16);
        values_.swap(values);
    } catch (const std::bad_alloc&) {
        return false;
    }
    stride_ = 16;
    return true;
}

bool CKeyTrack::GrowSlots(int32_t frame) noexcept
{
    // A run of slots at a time: keys written frame by frame then grow the
    // slots a few times per page rather than once a key.
    const size_t made = SlotCount();
    // Frames run from 0 to frames_, hence one slot more than frames. With 1000 frames and no slots
    // yet, frame 10 makes 256 slots; frame 900 after that makes 901, since 256 + 256 wouldn't
    // reach it.
    const size_t slots = std::min(size_t(frames_) + 1, std::max(size_t(frame) + 1, made + 256));
    if (!ExtendSlots(slots))
        return false;
    ClearSlots(made, slots);
    return true;
}

// Leaves the floats of the new slots for the caller to write: GrowSlots zeroes them, AppendKeys
// fills them with keys and zeroes the gaps.
bool CKeyTrack::ExtendSlots(size_t slots) noexcept
{
    const size_t all = size_t(frames_) + 1;
    try {
        // The memory of every slot, set aside untouched: its pages are
        // written first by the keys that fill them.
        values_.reserve(all * size_t(stride_));
        marks_.reserve(MarkWords(all));
        // New words come clear: the new slots hold no keys.
        marks_.resize(MarkWords(slots));
        values_.resize(slots * size_t(stride_));
    } catch (const std::bad_alloc&) {
        // One array may have grown before the other failed, so both go back to the size slots_
        // stands for. The min keeps these resizes from growing, which could throw again inside a
        // noexcept function.
        values_.resize(std::min(values_.size(), SlotCount() * size_t(stride_)));
        marks_.resize(std::min(marks_.size(), MarkWords(SlotCount())));
        return false;
    }
    slots_ = slots;
    return true;
}

// The range is counted in slots and excludes the slot at to.
void CKeyTrack::ClearSlots(size_t from, size_t to) noexcept
{
    std::fill(values_.begin() + ptrdiff_t(from * size_t(stride_)), values_.begin() + ptrdiff_t(to * size_t(stride_)),
              0.0f);
}

// An empty params_ means that each frame has the default parameters, so storing defaults then
// costs nothing. The first other value allocates an entry for each frame, and from then on
// defaults are written like the rest.
bool CKeyTrack::StoreParams(int32_t frame, const KeyParams& params) noexcept
{
    if (params_.empty()) {
        if (std::memcmp(&params, &kNoParams, sizeof params) == 0)
            return true;
        try {
            params_.assign(size_t(frames_) + 1, KeyParams{});
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    params_[size_t(frame)] = params;
    return true;
}

// Frames run from 0 to n inclusive, so shrinking to n keeps a key at n. Counts below 1 become 1.
// When growing, frames_ changes after the allocation, so a failure leaves the old count.
HRESULT CKeyTrack::SetNumFrames(int32_t n) noexcept
{
    n = std::max(n, 1);
    const int32_t old = NumFrames();
    const size_t slots = size_t(n) + 1;
    if (n > old) {
        // Slots beyond the old end are made as keys reach them; only the
        // parameters, once stored, cover every frame.
        try {
            if (!params_.empty())
                params_.resize(slots);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        frames_ = n;
        return S_OK;
    }
    // RemoveKey moves last_ down to the previous key, or to -1 when none is left, which ends the
    // loop. This has to come before the marks are cut, because its search still reads the bits of
    // the keys being removed.
    while (last_ > n)
        RemoveKey(last_);
    if (SlotCount() > slots) {
        // The keys beyond the new end are gone, so are their bits.
        values_.resize(slots * size_t(stride_));
        marks_.resize(MarkWords(slots));
        slots_ = slots;
    }
    if (!params_.empty())
        params_.resize(slots);
    frames_ = n;
    return S_OK;
}

// The frame count and the slot width stay: a widened rotation track is still wide when it is
// empty.
void CKeyTrack::Clear() noexcept
{
    // The memory set aside for the slots stays for the next keys.
    values_.clear(), marks_.clear();
    slots_ = 0;
    params_.clear();
    first_ = last_ = -1;
    KeysChanged();
}

// Reads stored keys and doesn't interpolate: a frame without a key is refused. ValueAtFrame
// answers for those.
HRESULT CKeyTrack::GetValues(int32_t frame, float* values, int numValues) const noexcept
{
    if (!values || numValues < NumValues() || !IsKey(frame))
        return E_INVALIDARG;
    ReadSlot(frame, values);
    return S_OK;
}

// Too few values are an error here, where CreateKey would store the default. On an existing key
// the parameters stay as they are; a new key gets default ones.
HRESULT CKeyTrack::SetValues(int32_t frame, const float* values, int numValues) noexcept
{
    if (!IsFrame(frame) || !values || numValues < NumValues())
        return E_INVALIDARG;
    if (!IsKey(frame))
        return CreateKey(frame, nullptr, values, numValues);
    if (!Fits(values) && !Widen())
        return E_OUTOFMEMORY;
    WriteSlot(frame, values);
    return S_OK;
}

// Rebuilds the sorted list of key frames by walking the keys, if it is out of date. It does so
// although const, because lookups call it. On false the list can't be used and the caller has to
// search the marks.
bool CKeyTrack::FreshKeyFrames() const noexcept
{
    if (keyFramesFresh_)
        return true;
    try {
        keyFrames_.clear();
        for (int32_t k = first_; k >= 0; k = KeyAfter(k))
            keyFrames_.push_back(k);
    } catch (const std::bad_alloc&) {
        return false;
    }
    keyFramesFresh_ = true;
    return true;
}

// Expects a frame that wasn't a key, or the list would hold it twice. An out-of-date list is left
// alone. If the insertion runs out of memory, the list is marked out of date instead of failing
// the edit, since the marks already hold the key.
void CKeyTrack::NoteKeyAdded(int32_t frame) noexcept
{
    if (!keyFramesFresh_)
        return;
    try {
        keyFrames_.insert(std::upper_bound(keyFrames_.begin(), keyFrames_.end(), frame), frame);
    } catch (const std::bad_alloc&) {
        keyFramesFresh_ = false;
    }
}

void CKeyTrack::NoteKeyRemoved(int32_t frame) noexcept
{
    if (!keyFramesFresh_)
        return;
    const auto at = std::lower_bound(keyFrames_.begin(), keyFrames_.end(), frame);
    if (at != keyFrames_.end() && *at == frame)
        keyFrames_.erase(at);
}

int32_t CKeyTrack::KeyAtOrAbove(int32_t frame) const noexcept
{
    if (frame > last_)
        return -1;
    if (frame <= first_)
        return first_;
    // The last key's bit ends the search.
    size_t word = size_t(frame) / 64;
    // For frame 70 this takes word 1 and clears its low 6 bits, those of frames 64 to 69. A bit
    // found at position 3 of word 2 would then be frame 2 * 64 + 3 = 131.
    uint64_t bits = marks_[word] & (~uint64_t(0) << (frame % 64));
    while (bits == 0)
        bits = marks_[++word];
    return int32_t(word * 64 + size_t(std::countr_zero(bits)));
}

// Searches strictly below the frame, so passing frame + 1 finds the key at or before it, as
// KeysAround does.
int32_t CKeyTrack::KeyBelow(int32_t frame) const noexcept
{
    if (first_ < 0 || frame <= first_)
        return -1;
    if (frame > last_)
        return last_;
    // The first key's bit ends the search.
    const size_t at = size_t(frame) - 1;
    size_t word = at / 64;
    // For frame 70 the search starts at 69: word 1, shifted right by 63 - 5 = 58, which keeps bits
    // 0 to 5, the frames 64 to 69. The highest bit set is the nearest key.
    uint64_t bits = marks_[word] & (~uint64_t(0) >> (63 - at % 64));
    while (bits == 0)
        bits = marks_[--word];
    return int32_t(word * 64 + 63 - size_t(std::countl_zero(bits)));
}

int32_t CKeyTrack::KeyAbove(int32_t frame) const noexcept
{
    if (first_ < 0 || frame >= last_)
        return -1;
    if (frame < first_)
        return first_;
    // The frame is below last_ here, so upper_bound finds an element and the dereference is valid.
    if (keyFramesFresh_)
        return *std::upper_bound(keyFrames_.begin(), keyFrames_.end(), frame);
    return KeyAtOrAbove(frame + 1);
}

// The first of the pair is the key at or before the frame, the second the next one after it, and
// -1 stands for none. With keys at 3 and 11, frame 7 gives {3, 11}, frame 11 gives {11, -1} and
// frame 1 gives {-1, 3}. An empty track gives {-1, -1}, as last_ is -1 then.
CKeyTrack::KeyPair CKeyTrack::KeysAround(int32_t frame) const noexcept
{
    if (first_ < 0 || frame >= last_)
        return {last_, -1};
    if (frame < first_)
        return {-1, first_};
    // Both neighbours from the sorted frames: the links indexed by frame lie
    // elsewhere in memory, and posing reads every track of every bone.
    if (FreshKeyFrames()) {
        const auto above = std::upper_bound(keyFrames_.begin(), keyFrames_.end(), frame);
        // The frame lies from first_ up to but not including last_, so there is an element on both
        // sides of this position.
        return {above[-1], *above};
    }
    return {KeyBelow(frame + 1), KeyAtOrAbove(frame + 1)};
}

// Over an existing key this replaces the values and also the parameters, which go back to the
// defaults when params is null. Null or too few values store the default key and still succeed.
// The created flag is written on success alone.
HRESULT CKeyTrack::CreateKey(int32_t frame, const KeyParams* params, const float* values, int numValues,
                             bool* created) noexcept
{
    if (!IsFrame(frame))
        return E_INVALIDARG;
    const bool full = values && numValues >= NumValues();
    const float* own = full ? values : DefaultValues();
    // What can fail comes before a key is marked, so running out of memory never leaves a marked
    // key without its values.
    if (!SlotsUpTo(frame) || (!Fits(own) && !Widen()))
        return E_OUTOFMEMORY;
    if (frame > last_ && params_.empty() && (!params || std::memcmp(params, &kNoParams, sizeof kNoParams) == 0)) {
        // After the last key, as an importer writes a take frame by frame:
        // no key to find, no parameters to store.
        Mark(size_t(frame));
        if (first_ < 0)
            first_ = frame;
        last_ = frame;
        NoteKeyAdded(frame);
        WriteSlot(frame, own);
        if (created)
            *created = true;
        return S_OK;
    }
    if (!StoreParams(frame, params ? *params : KeyParams{}))
        return E_OUTOFMEMORY;
    // Read before Mark, which would make each frame look like an existing key.
    const bool isNew = !IsKey(frame);
    if (isNew) {
        Mark(size_t(frame));
        if (first_ < 0 || frame < first_)
            first_ = frame;
        if (frame > last_)
            last_ = frame;
        NoteKeyAdded(frame);
    }
    WriteSlot(frame, own);
    if (created)
        *created = isNew;
    return S_OK;
}

// Counts the leading frames that AppendKeys can take: each beyond the one before, the first beyond
// the last key, none past the end. With the last key at 6, the frames 7, 8, 8, 9 give 2, because
// the second 8 doesn't rise. Frame 0 is never counted, even on an empty track.
size_t CKeyTrack::AppendableKeys(const LONG* frames, size_t count) const noexcept
{
    LONG above = std::max(last_, 0);
    size_t n = 0;
    while (n < count && frames[n] > above && frames[n] <= frames_)
        above = frames[n++];
    return n;
}

// Checks neither frames nor values: the frames must be ones AppendableKeys accepted, and each
// key's values start stride floats after the previous ones, with at least a full key in each. A
// failure returns before any key is marked.
HRESULT CKeyTrack::AppendKeys(const LONG* frames, const float* values, size_t count, size_t stride) noexcept
{
    if (count == 0)
        return S_OK;
    // One value that doesn't fit widens the track for the whole run, so the differences of all the
    // keys are gathered before anything is stored.
    uint32_t notPure = 0;
    if (stride_ == kCompactRotation)
        for (size_t i = 0; i < count; ++i)
            notPure |= NotPureRotation(values + i * stride);
    // Widened first: the slots made below stay unwritten until the keys
    // and the frames between them are written.
    const size_t made = SlotCount(), needed = size_t(frames[count - 1]) + 1;
    if ((notPure != 0 && !Widen()) || (needed > made && !ExtendSlots(needed)))
        return E_OUTOFMEMORY;
    if (keyFramesFresh_) {
        try {
            // The frames ascend and lie beyond the last key, so adding them at the end keeps the
            // list sorted.
            keyFrames_.insert(keyFrames_.end(), frames, frames + count);
        } catch (const std::bad_alloc&) {
            keyFramesFresh_ = false;
        }
    }
    // A key removed earlier leaves its parameters in place, so the new keys' entries are reset.
    if (!params_.empty())
        for (size_t i = 0; i < count; ++i)
            params_[size_t(frames[i])] = KeyParams{};
    if (first_ < 0)
        first_ = frames[0];
    // The slot's width known to the compiler, so that each store is a few
    // moves.
    const auto store = [&]<int kWidth>() {
        float* const slots = values_.data();
        // The first slot whose floats haven't been written. With 4 slots made and keys at 2, 5 and
        // 8, the key at 5 first clears slot 4 and the key at 8 clears 6 and 7, so each new slot is
        // written once.
        size_t unwritten = made;
        for (size_t i = 0; i < count; ++i) {
            const size_t frame = size_t(frames[i]);
            if (frame >= unwritten) {
                if (frame > unwritten)
                    ClearSlots(unwritten, frame);
                unwritten = frame + 1;
            }
            Mark(frame);
            StoreSlot(slots + frame * kWidth, values + i * stride, kWidth);
        }
    };
    if (stride_ == 3)
        store.operator()<3>();
    else if (stride_ == kCompactRotation)
        store.operator()<kCompactRotation>();
    else
        store.operator()<16>();
    last_ = frames[count - 1];
    return S_OK;
}

// The neighbours are looked up while the key is still marked, since the searches count on the bits
// at first_ and last_ to stop them. Removing the one key of a track sets both ends to -1.
HRESULT CKeyTrack::RemoveKey(int32_t frame) noexcept
{
    if (!IsKey(frame))
        return E_INVALIDARG;
    const int32_t prev = KeyBelow(frame), next = KeyAfter(frame);
    Unmark(size_t(frame));
    if (prev < 0)
        first_ = next;
    if (next < 0)
        last_ = prev;
    NoteKeyRemoved(frame);
    // The parameters and values stay, as a removed key leaves them.
    return S_OK;
}

HRESULT CKeyTrack::CopyKey(int32_t source, int32_t dest) noexcept
{
    if (source == dest)
        return S_OK;
    if (!IsFrame(dest) || !IsKey(source))
        return E_INVALIDARG;
    // Parameters and values are copied out first, because CreateKey may reallocate both arrays
    // while it makes the destination. A key already at dest is overwritten.
    const KeyParams params = ParamsAt(source);
    float values[16];
    ReadSlot(source, values);
    return CreateKey(dest, &params, values, NumValues());
}

// The source is removed after the copy has succeeded, so a refused destination loses no key.
HRESULT CKeyTrack::MoveKey(int32_t frame, int32_t dest) noexcept
{
    if (frame == dest)
        return S_OK;
    HRESULT hr = CopyKey(frame, dest);
    if (SUCCEEDED(hr))
        hr = RemoveKey(frame);
    return hr;
}

HRESULT CKeyTrack::GetParams(int32_t frame, KeyParams* out) const noexcept
{
    if (!out || !IsKey(frame))
        return E_INVALIDARG;
    *out = ParamsAt(frame);
    return S_OK;
}

HRESULT CKeyTrack::SetParams(int32_t frame, const KeyParams& params) noexcept
{
    if (!IsKey(frame))
        return E_INVALIDARG;
    return StoreParams(frame, params) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKeyTrack::PrevKey(int32_t frame, int32_t* out) const noexcept
{
    *out = -1;
    if (!IsFrame(frame))
        return E_INVALIDARG;
    *out = KeyBelow(frame);
    return S_OK;
}

HRESULT CKeyTrack::NextKey(int32_t frame, int32_t* out) const noexcept
{
    *out = -1;
    if (!IsFrame(frame))
        return E_INVALIDARG;
    *out = KeyAbove(frame);
    return S_OK;
}

// Swaps keys in pairs from the ends inwards: for 2 to 6 the pairs are 2 and 6, 3 and 5, then 4
// with itself. The ends may come in either order. A range outside the track, or a track without
// keys, changes nothing and still returns S_OK.
HRESULT CKeyTrack::Reverse(int32_t frame0, int32_t frame1) noexcept
{
    const int32_t lo = std::min(frame0, frame1), hi = std::max(frame0, frame1);
    if (lo < 0 || !IsFrame(lo) || !IsFrame(hi) || first_ < 0)
        return S_OK;
    for (int32_t i = lo, j = hi; i <= (lo + hi) / 2; ++i, --j) {
        const bool jKey = IsKey(j);
        KeyParams params = ParamsAt(j);
        float values[16];
        if (jKey) {
            ReadSlot(j, values);
            // The key at j is lifted out before the one at i moves in. If i has none, j stays
            // empty, and in the middle, where i equals j, the key is simply put back.
            RemoveKey(j);
        }
        if (IsKey(i))
            MoveKey(i, j);
        if (jKey)
            CreateKey(i, &params, values, NumValues());
    }
    return S_OK;
}

HRESULT CKeyTrack::Scale(float scale) noexcept
{
    // Written as a negation so that NaN is refused too.
    if (!(scale >= 1))
        return E_INVALIDARG;
    if (scale == 1)
        return S_OK;
    // From the last key down, since keys move to higher frames: going up with keys at 2 and 4 and
    // a scale of 2, the first would overwrite the second before it moved.
    for (int32_t k = last_; k >= 0;) {
        const int32_t prev = KeyBelow(k);
        const double target = double(k) * double(scale);
        // Compared as a double, before the conversion to an integer could overflow. A key whose
        // target lies past the end stays where it is; otherwise the fraction is cut off, so 7 *
        // 1.5 = 10.5 lands on 10.
        if (target <= double(NumFrames()))
            MoveKey(k, int32_t(target));
        k = prev;
    }
    return S_OK;
}

// The blend goes through quaternions. Both inputs are copied before out is written, so out may be
// the same array as either of them.
void SlerpRotationMatrices(const float a[16], const float b[16], float t, float out[16]) noexcept
{
    tagMatrix ma, mb;
    std::memcpy(ma.m, a, sizeof ma.m);
    std::memcpy(mb.m, b, sizeof mb.m);
    CQuat qa, qb, q;
    qa.FromMatrix(ma);
    qb.FromMatrix(mb);
    QuatSlerp(q, qa, qb, t);
    CMat4 result;
    q.ToMatrix(result);
    std::memcpy(out, result.m, sizeof result.m);
}

void CKeyTrack::Blend(int32_t from, int32_t to, float t, float* out) const noexcept
{
    if (kind_ != KeyTrackKind::Rotation) {
        const float* a = Slot(from);
        const float* b = Slot(to);
        for (int i = 0; i < 3; ++i)
            out[i] = a[i] + t * (b[i] - a[i]);
        return;
    }
    // At t = 0 the stored matrix is returned as it is, without the round trip through a
    // quaternion.
    if (t == 0) {
        ReadSlot(from, out);
        return;
    }
    float a[16], b[16];
    ReadSlot(from, a);
    ReadSlot(to, b);
    SlerpRotationMatrices(a, b, t, out);
}

// A negative frame means no key on that side. With one key the value is held, so frames before the
// first key and after the last one repeat it; with none the default of the kind is given.
HRESULT CKeyTrack::Evaluate(int32_t prev, int32_t next, float t, float* values) const noexcept
{
    const size_t bytes = sizeof(float) * size_t(NumValues());
    if (prev >= 0 && next >= 0)
        Blend(prev, next, t, values);
    else if (prev >= 0 || next >= 0)
        ReadSlot(prev >= 0 ? prev : next, values);
    else
        std::memcpy(values, DefaultValues(), bytes);
    return S_OK;
}

HRESULT CKeyTrack::ValueAtFrame(int32_t frame, float* values, int numValues) const noexcept
{
    if (!values || !IsFrame(frame) || numValues < NumValues())
        return E_INVALIDARG;
    if (IsKey(frame))
        return Evaluate(frame, -1, 0, values);
    const auto [prev, next] = KeysAround(frame);
    // With keys at 3 and 11, frame 7 gives 4 / 8 = 0.5. With a key on one side alone t isn't used.
    const float t = prev >= 0 && next >= 0 ? float(frame - prev) / float(next - prev) : 0.0f;
    return Evaluate(prev, next, t, values);
}

HRESULT CKeyTrack::ValueAtTime(ULONG timeMs, float framesPerSec, float* values, int numValues) const noexcept
{
    if (!values || numValues < NumValues())
        return E_INVALIDARG;
    ValueAtTimeOfFrame(FrameOfTime(timeMs, framesPerSec, kMaxTrackFrames), float(timeMs), 1000.0f / framesPerSec,
                       values);
    return S_OK;
}

// Blends by milliseconds, so the value also moves within a frame. With keys at 3 and 11 and 40 ms
// a frame, the keys stand at 120 and 440 ms, and 200 ms gives 80 / 320 = 0.25. Nothing caps t at
// 1, so frame has to be the one timeMs falls in.
void CKeyTrack::ValueAtTimeOfFrame(int32_t frame, float timeMs, float msPerFrame, float* values) const noexcept
{
    const auto [prev, next] = KeysAround(frame);
    float t = 0;
    if (prev >= 0 && next >= 0) {
        const float tPrev = float(prev) * msPerFrame, tNext = float(next) * msPerFrame;
        // The condition keeps t at 0 for a time not after the previous key and prevents a division
        // by zero when both keys fall on the same time.
        if (timeMs > tPrev && tNext > tPrev)
            t = (timeMs - tPrev) / (tNext - tPrev);
    }
    Evaluate(prev, next, t, values);
}

// Writes four header fields, then each key as its own frame, the next key's frame and three
// floats, and after the keys their parameters in the same order. LoadKeys reads exactly this
// order. A track without keys writes -1 for both ends and nothing after the header. The first
// failed write ends the loops and is returned.
HRESULT CKeyTrack::Save(IStream* stream) const noexcept
{
    if (!stream)
        return E_POINTER;
    HRESULT hr = WriteValue(stream, NumFrames());
    if (SUCCEEDED(hr))
        hr = WriteValue(stream, first_);
    if (SUCCEEDED(hr))
        hr = WriteValue(stream, last_);
    if (SUCCEEDED(hr))
        hr = WriteValue(stream, kKeyTrackPayloadVersion);
    for (int32_t k = first_; SUCCEEDED(hr) && k >= 0; k = KeyAfter(k)) {
        float xyz[3];
        // A rotation is stored as three Euler angles, which LoadKeys turns back into a matrix, so
        // numbers outside the rotation part aren't kept.
        if (kind_ == KeyTrackKind::Rotation) {
            CMat4 m;
            ReadSlot(k, m.m);
            const CVec3 angles = m.GetEulerAngles(0);
            xyz[0] = angles.x, xyz[1] = angles.y, xyz[2] = angles.z;
        } else {
            std::memcpy(xyz, Slot(k), sizeof xyz);
        }
        hr = WriteValue(stream, k);
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, KeyAfter(k));
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, xyz);
    }
    for (int32_t k = first_; SUCCEEDED(hr) && k >= 0; k = KeyAfter(k))
        hr = WriteValue(stream, ParamsAt(k));
    return hr;
}

HRESULT CKeyTrack::Load(IStream* stream, DWORD streamVersion) noexcept
{
    if (!stream)
        return E_POINTER;
    // Read into a scratch track: a payload refused halfway leaves this one
    // as it was.
    CKeyTrack loaded(kind_);
    const HRESULT hr = loaded.LoadKeys(stream, streamVersion);
    if (SUCCEEDED(hr))
        *this = std::move(loaded);
    return hr;
}

// Meant for a new, empty track, as Load passes it: a failure can leave slots marked while first_
// and last_ aren't set yet.
HRESULT CKeyTrack::LoadKeys(IStream* stream, DWORD streamVersion) noexcept
{
    int32_t numFrames = 0, first = 0, last = 0, version = 0;
    if (!ReadField(stream, numFrames) || !ReadField(stream, first) || !ReadField(stream, last) ||
        !ReadField(stream, version))
        return E_FAIL;
    // The upper bound is checked before SetNumFrames takes the count; a zero or negative count
    // becomes 1 there.
    if (version != kKeyTrackPayloadVersion || numFrames > kMaxTrackFrames)
        return E_FAIL;
    if (HRESULT hr = SetNumFrames(numFrames); FAILED(hr))
        return hr;
    // Either no keys at all, or both ends within the frames.
    if ((first < 0) != (last < 0) || (first >= 0 && (!IsFrame(first) || !IsFrame(last) || first > last)))
        return E_FAIL;
    // Follows the links: with keys at 0, 4 and 9 the pairs read are (0, 4), (4, 9) and (9, -1).
    // The negative link ends the loop and is accepted just at the frame the header named as last.
    int32_t expected = first;
    while (expected >= 0) {
        int32_t own = 0, next = 0;
        float xyz[3];
        if (!ReadField(stream, own) || !ReadField(stream, next) || !ReadField(stream, xyz))
            return E_FAIL;
        // Each key sits where its predecessor pointed, and the links ascend
        // within the frames, so a damaged chain can neither loop nor escape.
        if (own != expected || (next >= 0 && (next <= own || next > last)) || (next < 0 && own != last))
            return E_FAIL;
        float values[16];
        if (kind_ == KeyTrackKind::Rotation) {
            CMat4 m;
            m.RotationXYZ(xyz[0], xyz[1], xyz[2]);
            std::memcpy(values, m.m, sizeof m.m);
        } else {
            std::memcpy(values, xyz, sizeof xyz);
        }
        if (!SlotsUpTo(own) || (!Fits(values) && !Widen()))
            return E_OUTOFMEMORY;
        WriteSlot(own, values);
        Mark(size_t(own));
        expected = next;
    }
    // The ends are set once the chain has been read in full, and before the parameter loop, which
    // walks the keys from first_.
    first_ = first;
    last_ = last;
    KeysChanged();
    // Streams before this version carry no parameters, so their keys keep the defaults.
    if (streamVersion < kKeyParamsStreamVersion)
        return S_OK;
    for (int32_t k = first_; k >= 0; k = KeyAfter(k)) {
        KeyParams params;
        if (!ReadField(stream, params))
            return E_FAIL;
        if (!StoreParams(k, params))
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace kinovane
