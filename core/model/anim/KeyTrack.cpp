#include "anim/KeyTrack.h"

#include "anim/FrameTime.h"
#include "math/Math3d.h"
#include "StreamHelpers.h"

#include <algorithm>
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
    for (int32_t k = first_; k >= 0; k = next_[size_t(k)])
        ++count;
    return count;
}

void CKeyTrack::ReadSlot(int32_t frame, float* values) const noexcept
{
    const float* slot = Slot(frame);
    if (stride_ != kCompactRotation) {
        std::memcpy(values, slot, sizeof(float) * size_t(stride_));
        return;
    }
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
    constexpr uint32_t kOne = 0x3f800000u;
    return bits[3] | bits[7] | bits[11] | bits[12] | bits[13] | bits[14] | (bits[15] ^ kOne);
}

} // namespace

void CKeyTrack::WriteSlot(int32_t frame, const float* values) noexcept
{
    StoreSlot(Slot(frame), values, stride_);
}

bool CKeyTrack::Fits(const float* values) const noexcept
{
    return stride_ != kCompactRotation || NotPureRotation(values) == 0;
}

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
    const size_t slots = std::min(size_t(frames_) + 1, std::max(size_t(frame) + 1, made + 256));
    if (!ExtendSlots(slots))
        return false;
    ClearSlots(made, slots);
    return true;
}

bool CKeyTrack::ExtendSlots(size_t slots) noexcept
{
    const size_t all = size_t(frames_) + 1;
    try {
        // The memory of every slot, set aside untouched: its pages are
        // written first by the keys that fill them.
        values_.reserve(all * size_t(stride_));
        next_.reserve(all);
        if (linkedBack_)
            prev_.reserve(all);
        values_.resize(slots * size_t(stride_));
        if (linkedBack_)
            prev_.resize(slots);
        next_.resize(slots);
    } catch (const std::bad_alloc&) {
        values_.resize(std::min(values_.size(), SlotCount() * size_t(stride_)));
        if (linkedBack_)
            prev_.resize(SlotCount());
        return false;
    }
    return true;
}

void CKeyTrack::ClearSlots(size_t from, size_t to) noexcept
{
    std::fill(values_.begin() + ptrdiff_t(from * size_t(stride_)), values_.begin() + ptrdiff_t(to * size_t(stride_)),
              0.0f);
    if (linkedBack_)
        std::fill(prev_.begin() + ptrdiff_t(from), prev_.begin() + ptrdiff_t(to), -1);
    std::fill(next_.begin() + ptrdiff_t(from), next_.begin() + ptrdiff_t(to), kNoKey);
}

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
    for (int32_t frame = n + 1; frame <= old && size_t(frame) < SlotCount(); ++frame)
        RemoveKey(frame);
    if (SlotCount() > slots) {
        values_.resize(slots * size_t(stride_));
        next_.resize(slots);
        if (linkedBack_)
            prev_.resize(slots);
    }
    if (!params_.empty())
        params_.resize(slots);
    frames_ = n;
    return S_OK;
}

void CKeyTrack::Clear() noexcept
{
    // The memory set aside for the slots stays for the next keys.
    values_.clear(), prev_.clear(), next_.clear();
    params_.clear();
    first_ = last_ = -1;
    KeysChanged();
}

HRESULT CKeyTrack::GetValues(int32_t frame, float* values, int numValues) const noexcept
{
    if (!values || numValues < NumValues() || !IsKey(frame))
        return E_INVALIDARG;
    ReadSlot(frame, values);
    return S_OK;
}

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

bool CKeyTrack::FreshKeyFrames() const noexcept
{
    if (keyFramesFresh_)
        return true;
    try {
        keyFrames_.clear();
        for (int32_t k = first_; k >= 0; k = next_[size_t(k)])
            keyFrames_.push_back(k);
    } catch (const std::bad_alloc&) {
        return false;
    }
    keyFramesFresh_ = true;
    return true;
}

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

bool CKeyTrack::BackLinks() const noexcept
{
    if (linkedBack_)
        return true;
    try {
        prev_.reserve(size_t(frames_) + 1);
        prev_.assign(SlotCount(), -1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t k = first_, before = -1; k >= 0; before = k, k = next_[size_t(k)])
        prev_[size_t(k)] = before;
    linkedBack_ = true;
    return true;
}

int32_t CKeyTrack::KeyBefore(int32_t key) const noexcept
{
    if (BackLinks())
        return prev_[size_t(key)];
    // Without memory for the links back the slots below are searched.
    for (int32_t f = key - 1; f >= 1; --f)
        if (next_[size_t(f)] != kNoKey)
            return f;
    return -1;
}

int32_t CKeyTrack::KeyAbove(int32_t frame) const noexcept
{
    if (first_ < 0 || frame >= last_)
        return -1;
    if (frame < first_)
        return first_;
    if (FreshKeyFrames())
        return *std::upper_bound(keyFrames_.begin(), keyFrames_.end(), frame);
    // Without memory for the sorted frames the links are walked.
    int32_t k = first_;
    while (k >= 0 && k <= frame)
        k = next_[size_t(k)];
    return k;
}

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
        return {above[-1], *above};
    }
    const int32_t next = KeyAbove(frame);
    return {KeyBefore(next), next};
}

HRESULT CKeyTrack::CreateKey(int32_t frame, const KeyParams* params, const float* values, int numValues,
                             bool* created) noexcept
{
    if (!IsFrame(frame))
        return E_INVALIDARG;
    const bool full = values && numValues >= NumValues();
    const float* own = full ? values : DefaultValues();
    if (!SlotsUpTo(frame) || (!Fits(own) && !Widen()))
        return E_OUTOFMEMORY;
    if (frame > last_ && params_.empty() && (!params || std::memcmp(params, &kNoParams, sizeof kNoParams) == 0)) {
        // After the last key, as an importer writes a take frame by frame:
        // no key to find, no parameters to store.
        if (linkedBack_)
            prev_[size_t(frame)] = last_;
        next_[size_t(frame)] = -1;
        (last_ >= 0 ? next_[size_t(last_)] : first_) = frame;
        last_ = frame;
        NoteKeyAdded(frame);
        WriteSlot(frame, own);
        if (created)
            *created = true;
        return S_OK;
    }
    if (!StoreParams(frame, params ? *params : KeyParams{}))
        return E_OUTOFMEMORY;
    const bool isNew = !IsKey(frame);
    if (isNew) {
        const int32_t next = KeyAbove(frame);
        const int32_t prev = next >= 0 ? KeyBefore(next) : last_;
        next_[size_t(frame)] = next;
        (prev >= 0 ? next_[size_t(prev)] : first_) = frame;
        if (next < 0)
            last_ = frame;
        if (linkedBack_) {
            prev_[size_t(frame)] = prev;
            if (next >= 0)
                prev_[size_t(next)] = frame;
        }
        NoteKeyAdded(frame);
    }
    WriteSlot(frame, own);
    if (created)
        *created = isNew;
    return S_OK;
}

size_t CKeyTrack::AppendableKeys(const LONG* frames, size_t count) const noexcept
{
    LONG above = std::max(last_, 0);
    size_t n = 0;
    while (n < count && frames[n] > above && frames[n] <= frames_)
        above = frames[n++];
    return n;
}

HRESULT CKeyTrack::AppendKeys(const LONG* frames, const float* values, size_t count, size_t stride) noexcept
{
    if (count == 0)
        return S_OK;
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
            keyFrames_.insert(keyFrames_.end(), frames, frames + count);
        } catch (const std::bad_alloc&) {
            keyFramesFresh_ = false;
        }
    }
    if (!params_.empty())
        for (size_t i = 0; i < count; ++i)
            params_[size_t(frames[i])] = KeyParams{};
    // Each key links to the next of the run, the first after the old last.
    (last_ >= 0 ? next_[size_t(last_)] : first_) = frames[0];
    float* const slots = values_.data();
    int32_t* const prev = linkedBack_ ? prev_.data() : nullptr;
    int32_t* const next = next_.data();
    const int width = stride_;
    int32_t last = last_;
    size_t unwritten = made;
    for (size_t i = 0; i < count; ++i) {
        const int32_t frame = frames[i];
        if (size_t(frame) >= unwritten) {
            if (size_t(frame) > unwritten)
                ClearSlots(unwritten, size_t(frame));
            unwritten = size_t(frame) + 1;
        }
        if (prev)
            prev[frame] = last;
        next[frame] = i + 1 < count ? frames[i + 1] : -1;
        StoreSlot(slots + size_t(frame) * size_t(width), values + i * stride, width);
        last = frame;
    }
    last_ = last;
    return S_OK;
}

HRESULT CKeyTrack::RemoveKey(int32_t frame) noexcept
{
    if (!IsKey(frame))
        return E_INVALIDARG;
    const int32_t prev = KeyBefore(frame), next = next_[size_t(frame)];
    (prev >= 0 ? next_[size_t(prev)] : first_) = next;
    if (next < 0)
        last_ = prev;
    else if (linkedBack_)
        prev_[size_t(next)] = prev;
    NoteKeyRemoved(frame);
    // The parameters stay, as a removed key leaves them.
    if (linkedBack_)
        prev_[size_t(frame)] = -1;
    next_[size_t(frame)] = kNoKey;
    return S_OK;
}

HRESULT CKeyTrack::CopyKey(int32_t source, int32_t dest) noexcept
{
    if (source == dest)
        return S_OK;
    if (!IsFrame(dest) || !IsKey(source))
        return E_INVALIDARG;
    const KeyParams params = ParamsAt(source);
    float values[16];
    ReadSlot(source, values);
    return CreateKey(dest, &params, values, NumValues());
}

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
    if (IsKey(frame)) {
        *out = KeyBefore(frame);
        return S_OK;
    }
    if (first_ < 0)
        return S_OK;
    for (int32_t f = std::min(frame - 1, int32_t(SlotCount()) - 1); f >= 1; --f)
        if (next_[size_t(f)] != kNoKey) {
            *out = f;
            break;
        }
    return S_OK;
}

HRESULT CKeyTrack::NextKey(int32_t frame, int32_t* out) const noexcept
{
    *out = -1;
    if (!IsFrame(frame))
        return E_INVALIDARG;
    *out = IsKey(frame) ? next_[size_t(frame)] : KeyAbove(frame);
    return S_OK;
}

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
    if (!(scale >= 1))
        return E_INVALIDARG;
    if (scale == 1)
        return S_OK;
    for (int32_t k = last_; k >= 0;) {
        const int32_t prev = KeyBefore(k);
        const double target = double(k) * double(scale);
        if (target <= double(NumFrames()))
            MoveKey(k, int32_t(target));
        k = prev;
    }
    return S_OK;
}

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
    if (t == 0) {
        ReadSlot(from, out);
        return;
    }
    float a[16], b[16];
    ReadSlot(from, a);
    ReadSlot(to, b);
    SlerpRotationMatrices(a, b, t, out);
}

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

void CKeyTrack::ValueAtTimeOfFrame(int32_t frame, float timeMs, float msPerFrame, float* values) const noexcept
{
    const auto [prev, next] = KeysAround(frame);
    float t = 0;
    if (prev >= 0 && next >= 0) {
        const float tPrev = float(prev) * msPerFrame, tNext = float(next) * msPerFrame;
        if (timeMs > tPrev && tNext > tPrev)
            t = (timeMs - tPrev) / (tNext - tPrev);
    }
    Evaluate(prev, next, t, values);
}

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
    for (int32_t k = first_; SUCCEEDED(hr) && k >= 0; k = next_[size_t(k)]) {
        float xyz[3];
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
            hr = WriteValue(stream, next_[size_t(k)]);
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, xyz);
    }
    for (int32_t k = first_; SUCCEEDED(hr) && k >= 0; k = next_[size_t(k)])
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

HRESULT CKeyTrack::LoadKeys(IStream* stream, DWORD streamVersion) noexcept
{
    int32_t numFrames = 0, first = 0, last = 0, version = 0;
    if (!ReadField(stream, numFrames) || !ReadField(stream, first) || !ReadField(stream, last) ||
        !ReadField(stream, version))
        return E_FAIL;
    if (version != kKeyTrackPayloadVersion || numFrames > kMaxTrackFrames)
        return E_FAIL;
    if (HRESULT hr = SetNumFrames(numFrames); FAILED(hr))
        return hr;
    // Either no keys at all, or both ends within the frames.
    if ((first < 0) != (last < 0) || (first >= 0 && (!IsFrame(first) || !IsFrame(last) || first > last)))
        return E_FAIL;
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
        next_[size_t(own)] = next;
        expected = next;
    }
    first_ = first;
    last_ = last;
    KeysChanged();
    if (streamVersion < kKeyParamsStreamVersion)
        return S_OK;
    for (int32_t k = first_; k >= 0; k = next_[size_t(k)]) {
        KeyParams params;
        if (!ReadField(stream, params))
            return E_FAIL;
        if (!StoreParams(k, params))
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace kinovane
