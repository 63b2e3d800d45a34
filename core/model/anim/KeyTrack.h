// One animation track of one bone: the rotation, scaling or translation of
// the bone over the frames of an animation. Frames run from 1 to NumFrames;
// each frame index 0 to NumFrames may own a slot, and one bit a frame marks
// the slots that hold keys (the next key is the next marked bit, found a
// word of 64 frames at a time). Slots are made as keys reach them, up to
// the highest key's frame, in memory set aside for all of them with the
// first key: an importer sizes every track of every bone to the animation,
// most of them never get a key, and one that gets a key every frame writes
// each slot's memory once. A rotation slot keeps the nine numbers of the
// rotation part while every key of the track is a pure rotation (the rest
// of its matrix exactly 0 and 1, as every matrix made from angles is), all
// sixteen once some key is not: a long take's rotation tracks are most of
// an animation's memory. Between keys, rotations are slerped and
// scalings and translations lerped; before the first key and after the last
// the nearest key holds. Plain data: callers serialise access (the tree lock).
#pragma once

#include <objidl.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kinovane {

// Stored, copied and saved with every key; interpolation ignores them.
struct KeyParams {
    ULONG flags = 0;
    float tension = 0, continuity = 0, bias = 0, easeto = 0, easefrom = 0;
};
static_assert(sizeof(KeyParams) == 24);

enum class KeyTrackKind { Rotation, Scaling, Translation };

// The version of the track's stream payload, and the object stream version
// from which the key parameters follow the keys.
inline constexpr int32_t kKeyTrackPayloadVersion = 3;
inline constexpr DWORD kKeyParamsStreamVersion = 0x10001;
// More frames than any animation holds; a stream that claims more is damaged.
inline constexpr int32_t kMaxTrackFrames = 1 << 20;

// The rotation between two row-major 4 x 4 rotation matrices, slerped
// through their quaternions (a pure rotation: translations are dropped).
void SlerpRotationMatrices(const float a[16], const float b[16], float t, float out[16]) noexcept;

class CKeyTrack {
public:
    explicit CKeyTrack(KeyTrackKind kind) noexcept : kind_(kind) {}

    KeyTrackKind Kind() const noexcept { return kind_; }
    // 16 (a row-major 4 x 4 rotation matrix) or 3 (x, y, z).
    int NumValues() const noexcept { return kind_ == KeyTrackKind::Rotation ? 16 : 3; }
    const float* DefaultValues() const noexcept;
    // -1 before the first SetNumFrames.
    int32_t NumFrames() const noexcept { return frames_; }
    int32_t FirstKey() const noexcept { return first_; }
    int32_t LastKey() const noexcept { return last_; }
    bool IsFrame(int32_t frame) const noexcept { return frame >= 1 && frame <= NumFrames(); }
    bool IsKey(int32_t frame) const noexcept
    {
        return IsFrame(frame) && size_t(frame) < SlotCount() && Marked(size_t(frame));
    }
    int32_t KeyCount() const noexcept;

    // n <= 0 counts as 1. Shrinking removes the keys beyond the new end;
    // E_OUTOFMEMORY leaves the track as it was.
    HRESULT SetNumFrames(int32_t n) noexcept;
    // Every slot back to the default, no keys; the frame count stays.
    void Clear() noexcept;

    HRESULT GetValues(int32_t frame, float* values, int numValues) const noexcept;
    // Creates the key (zero parameters) or overwrites its values.
    HRESULT SetValues(int32_t frame, const float* values, int numValues) noexcept;
    // Creates or overwrites a key; null or short values give the default,
    // null parameters zero ones. `created` tells which happened.
    HRESULT CreateKey(int32_t frame, const KeyParams* params, const float* values, int numValues,
                      bool* created = nullptr) noexcept;
    // How many of `frames`, from the front, ascend above LastKey() within the
    // frames: the keys AppendKeys takes.
    size_t AppendableKeys(const LONG* frames, size_t count) const noexcept;
    // Creates keys after the last key as CreateKey creates each with full
    // values and default parameters, in one go: key i at frames[i] (the
    // first `count` of them appendable) with the NumValues() numbers at
    // values + i x stride. E_OUTOFMEMORY makes none of them.
    HRESULT AppendKeys(const LONG* frames, const float* values, size_t count, size_t stride) noexcept;
    HRESULT RemoveKey(int32_t frame) noexcept;
    HRESULT CopyKey(int32_t source, int32_t dest) noexcept;
    HRESULT MoveKey(int32_t frame, int32_t dest) noexcept;
    HRESULT GetParams(int32_t frame, KeyParams* out) const noexcept;
    HRESULT SetParams(int32_t frame, const KeyParams& params) noexcept;
    // The key's neighbour, or the nearest key below or above a frame that is
    // no key; -1 when there is none (E_INVALIDARG out of range).
    HRESULT PrevKey(int32_t frame, int32_t* out) const noexcept;
    HRESULT NextKey(int32_t frame, int32_t* out) const noexcept;

    // Mirrors the keys of frames lo..hi; negative or out-of-range ends do
    // nothing (S_OK).
    HRESULT Reverse(int32_t frame0, int32_t frame1) noexcept;
    // Moves every key k to trunc(k x scale), from the last key down; a moved
    // key replaces the key at its destination. A key whose new frame lies
    // beyond the end stays where it is. E_INVALIDARG when scale < 1.
    HRESULT Scale(float scale) noexcept;

    HRESULT ValueAtFrame(int32_t frame, float* values, int numValues) const noexcept;
    // Time in milliseconds: frame = trunc(Time x fps / 1000), at least 1; the
    // weight between keys follows the keys' times (frame x 1000 / fps).
    HRESULT ValueAtTime(ULONG timeMs, float framesPerSec, float* values, int numValues) const noexcept;
    // ValueAtTime for a time whose frame (FrameOfTime) and frame length in
    // milliseconds the caller has worked out once for many tracks; `values`
    // holds NumValues() numbers.
    void ValueAtTimeOfFrame(int32_t frame, float timeMs, float msPerFrame, float* values) const noexcept;

    // The stream payload: header, keys along their links, parameters.
    HRESULT Save(IStream* stream) const noexcept;
    // Replaces the track with the payload. A wrong version, a frame count
    // beyond kMaxTrackFrames, a key outside the frames, links that do not
    // ascend or do not end at the stated last key, or a short stream give
    // E_FAIL and leave the track as it was.
    HRESULT Load(IStream* stream, DWORD streamVersion) noexcept;

private:
    // The numbers a rotation slot keeps while every key is a pure rotation.
    static constexpr int kCompactRotation = 9;

    size_t SlotCount() const noexcept { return slots_; }
    // The words of key bits that cover `slots` slots.
    static size_t MarkWords(size_t slots) noexcept { return (slots + 63) / 64; }
    bool Marked(size_t frame) const noexcept { return (marks_[frame / 64] >> (frame % 64) & 1) != 0; }
    void Mark(size_t frame) noexcept { marks_[frame / 64] |= uint64_t(1) << (frame % 64); }
    void Unmark(size_t frame) noexcept { marks_[frame / 64] &= ~(uint64_t(1) << (frame % 64)); }
    float* Slot(int32_t frame) noexcept { return values_.data() + size_t(frame) * size_t(stride_); }
    const float* Slot(int32_t frame) const noexcept { return values_.data() + size_t(frame) * size_t(stride_); }
    // A slot's NumValues() numbers, and the values written into a slot whose
    // track can keep them (Fits).
    void ReadSlot(int32_t frame, float* values) const noexcept;
    void WriteSlot(int32_t frame, const float* values) noexcept;
    // Whether the slots keep every number of these values; Widen makes them
    // keep all sixteen of a rotation (false when there is no memory).
    bool Fits(const float* values) const noexcept;
    bool Widen() noexcept;
    // Makes the slots up to the frame's, without keys; false when there is
    // no memory for them.
    bool SlotsUpTo(int32_t frame) noexcept { return size_t(frame) < SlotCount() || GrowSlots(frame); }
    bool GrowSlots(int32_t frame) noexcept;
    // Makes `slots` slots (more than there are), without keys, and leaves
    // the new ones' values unwritten, for the caller to write every one;
    // false when there is no memory for them. ClearSlots gives slots the
    // default values.
    bool ExtendSlots(size_t slots) noexcept;
    void ClearSlots(size_t from, size_t to) noexcept;
    // The parameters of a slot. They are stored only once some key has
    // parameters that are not all zero: most tracks never have any.
    KeyParams ParamsAt(int32_t frame) const noexcept { return params_.empty() ? KeyParams{} : params_[size_t(frame)]; }
    // False when there is no memory for the parameters.
    bool StoreParams(int32_t frame, const KeyParams& params) noexcept;
    // The first key strictly above frame, -1 when none.
    int32_t KeyAbove(int32_t frame) const noexcept;
    // From the key bits: the first key at or above a frame (0 or more) and
    // the last key below one, -1 where there is none; the key after a key.
    int32_t KeyAtOrAbove(int32_t frame) const noexcept;
    int32_t KeyBelow(int32_t frame) const noexcept;
    int32_t KeyAfter(int32_t key) const noexcept { return key >= last_ ? -1 : KeyAtOrAbove(key + 1); }
    // The last key at or below frame and the first key above it, -1 where
    // there is none.
    struct KeyPair {
        int32_t prev;
        int32_t next;
    };
    KeyPair KeysAround(int32_t frame) const noexcept;
    // The keys' frames in ascending order for a binary search, made again
    // after the keys change; false when there is no memory for them.
    bool FreshKeyFrames() const noexcept;
    // Single keys keep the sorted frames up to date; a change of many keys
    // forgets them.
    void NoteKeyAdded(int32_t frame) noexcept;
    void NoteKeyRemoved(int32_t frame) noexcept;
    void KeysChanged() noexcept { keyFramesFresh_ = false; }
    void Blend(int32_t from, int32_t to, float t, float* out) const noexcept;
    HRESULT Evaluate(int32_t prev, int32_t next, float t, float* values) const noexcept;
    HRESULT LoadKeys(IStream* stream, DWORD streamVersion) noexcept;

    // Slots are made unwritten: a run of keys writes each slot's memory
    // once, where a vector would first fill it.
    template <typename T>
    struct Unfilled : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = Unfilled<U>;
        };
        Unfilled() noexcept = default;
        template <typename U>
        Unfilled(const Unfilled<U>&) noexcept
        {
        }
        template <typename U>
        void construct(U* at) noexcept
        {
            ::new (static_cast<void*>(at)) U;
        }
        template <typename U, typename... Args>
        void construct(U* at, Args&&... args)
        {
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
        }
    };
    template <typename T>
    using SlotVector = std::vector<T, Unfilled<T>>;

    KeyTrackKind kind_;
    int stride_ = kind_ == KeyTrackKind::Rotation ? kCompactRotation : 3; // numbers a slot keeps
    SlotVector<float> values_;
    size_t slots_ = 0;
    // One bit a slot, set where the slot holds a key (bits past the slots
    // are clear): where a link to the next key took 4 bytes a slot, a
    // tenth of a rotation slot's memory and a quarter of a translation's.
    std::vector<uint64_t> marks_;
    std::vector<KeyParams> params_;
    int32_t first_ = -1, last_ = -1;
    int32_t frames_ = -1;
    mutable std::vector<int32_t> keyFrames_;
    mutable bool keyFramesFresh_ = false;
};

} // namespace kinovane
