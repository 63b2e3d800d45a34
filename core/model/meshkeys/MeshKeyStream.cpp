// The mesh key list's own data in object streams (little-endian): NumFrames,
// first key, last key, then each key along the next links: flags, frame,
// next, vertex count and positions, normal count and normals.
#include "meshkeys/MeshKeyList.h"

#include "tree/Locks.h"
#include "StreamBytes.h"
#include "StreamWrite.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kinovane {

namespace {

// A mesh holds at most 65,536 vertices and three normal entries per face of
// at most 4M faces.
constexpr uint32_t kMaxKeyVertices = 65536;
constexpr uint32_t kMaxKeyNormals = 3u << 22;
// Entries read per step, so that memory grows only as bytes arrive.
constexpr size_t kChunk = 4096;

// An empty vector is written as its zero count alone, since its data pointer may be null.
HRESULT WriteVectors(IStream* stream, const std::vector<tagVertex3d>& values) noexcept
{
    if (HRESULT hr = WriteValue<int32_t>(stream, int32_t(values.size())); FAILED(hr))
        return hr;
    if (values.empty())
        return S_OK;
    return WriteExact(stream, values.data(), values.size() * sizeof(tagVertex3d));
}

HRESULT ReadI32(IStream* stream, int32_t& value) noexcept
{
    return datatypes::ReadExact(stream, &value, sizeof value);
}

// A count below zero or above `limit` fails before anything is allocated. On a short stream `out`
// is left partly filled, so callers drop it on failure.
HRESULT ReadVectors(IStream* stream, uint32_t limit, std::vector<tagVertex3d>& out)
{
    int32_t count = 0;
    if (HRESULT hr = ReadI32(stream, count); FAILED(hr))
        return hr;
    if (count < 0 || uint32_t(count) > limit)
        return E_FAIL;
    out.clear();
    // A count of 10,000 is read as 4096, 4096 and 1808 entries. A stream that claims millions but
    // ends early fails at the first step it cannot fill.
    for (size_t done = 0; done < size_t(count);) {
        const size_t step = std::min(kChunk, size_t(count) - done);
        out.resize(done + step);
        if (HRESULT hr = datatypes::ReadExact(stream, out.data() + done, step * sizeof(tagVertex3d)); FAILED(hr))
            return hr;
        done += step;
    }
    return S_OK;
}

// One key as plain values, so that the stream can be parsed without making key objects or holding
// the tree lock.
struct ReadKey {
    ULONG flags = 0;
    int32_t frame = 0, next = 0;
    std::vector<tagVertex3d> vertices, normals;
};

} // namespace

HRESULT CMeshKeyList::SaveExtraData(IStream* stream) noexcept
{
    if (!stream)
        return E_POINTER;
    CTreeLockGuard lock;
    // UpdateNormals runs on every key before the first byte goes out, under the same lock that
    // covers the writing.
    for (int32_t f = first_; f >= 0; f = slots_[size_t(f)]->next)
        slots_[size_t(f)]->UpdateNormals();
    // The slots are indexed by frame, one more than the frame count: 11 slots are written as 10,
    // and an empty table as -1.
    HRESULT hr = WriteValue<int32_t>(stream, int32_t(slots_.size()) - 1);
    if (SUCCEEDED(hr))
        hr = WriteValue<int32_t>(stream, first_);
    if (SUCCEEDED(hr))
        hr = WriteValue<int32_t>(stream, last_);
    for (int32_t f = first_; SUCCEEDED(hr) && f >= 0; f = slots_[size_t(f)]->next) {
        CMeshKey* key = slots_[size_t(f)].Get();
        hr = WriteValue<int32_t>(stream, int32_t(key->flags));
        if (SUCCEEDED(hr))
            hr = WriteValue<int32_t>(stream, f);
        if (SUCCEEDED(hr))
            hr = WriteValue<int32_t>(stream, key->next);
        if (SUCCEEDED(hr))
            hr = WriteVectors(stream, key->Vertices());
        if (SUCCEEDED(hr))
            hr = WriteVectors(stream, key->Normals());
    }
    return hr;
}

// Works in three stages: read and check the whole stream, build the keys and the slot table, then
// replace the list's contents under the lock. A bad stream or a failed allocation in the first two
// returns with the present keys still in place.
HRESULT CMeshKeyList::LoadExtraData(IStream* stream, DWORD /*version*/) noexcept
{
    if (!stream)
        return E_POINTER;
    try {
        int32_t numFrames = 0, first = 0, last = 0;
        if (FAILED(ReadI32(stream, numFrames)) || FAILED(ReadI32(stream, first)) || FAILED(ReadI32(stream, last)))
            return E_FAIL;
        // -1: a list that never had frames.
        if (numFrames < -1 || numFrames > kMaxMeshKeyFrames)
            return E_FAIL;
        const auto isFrame = [&](int32_t f) { return f >= 1 && f <= numFrames; };
        // Both ends are missing or both are frames from 1 to numFrames; with numFrames at 0 or -1
        // only an empty chain passes.
        if ((first == kNoKey) != (last == kNoKey) || (first != kNoKey && (!isFrame(first) || !isFrame(last))))
            return E_FAIL;
        std::vector<ReadKey> keys;
        for (int32_t expected = first; expected != kNoKey;) {
            ReadKey key;
            int32_t flags = 0;
            if (FAILED(ReadI32(stream, flags)) || FAILED(ReadI32(stream, key.frame)) ||
                FAILED(ReadI32(stream, key.next)))
                return E_FAIL;
            key.flags = ULONG(flags);
            // Frames ascend along the chain, which therefore ends.
            if (key.frame != expected || (key.next != kNoKey && (!isFrame(key.next) || key.next <= key.frame)))
                return E_FAIL;
            if (FAILED(ReadVectors(stream, kMaxKeyVertices, key.vertices)) ||
                FAILED(ReadVectors(stream, kMaxKeyNormals, key.normals)))
                return E_FAIL;
            // If key 3 names 7 as its next, only frame 7 is accepted after it; if key 7 then ends
            // the chain, `last` must be 7.
            expected = key.next;
            if (expected == kNoKey && key.frame != last)
                return E_FAIL;
            keys.push_back(std::move(key));
        }
        std::vector<ComPtr<CMeshKey>> made;
        made.reserve(keys.size());
        for (ReadKey& read : keys) {
            ComPtr<CMeshKey> key;
            key.Attach(new CMeshKey(owner_.Get()));
            key->flags = read.flags;
            key->Vertices() = std::move(read.vertices);
            key->Normals() = std::move(read.normals);
            key->frame = read.frame;
            made.push_back(std::move(key));
        }
        // Frame numFrames needs its own slot, hence the + 1; -1 gives an empty table. Slot 0 stays
        // empty, since accepted frames begin at 1.
        std::vector<ComPtr<CMeshKey>> slots(size_t(numFrames + 1));

        CTreeLockGuard lock;
        ClearFrames(false);
        slots_ = std::move(slots);
        int32_t prev = kNoKey;
        // Each key starts as the tail, and its successor fills in its `next` through the slot
        // table, so a key must be in its slot before the following round.
        for (ComPtr<CMeshKey>& key : made) {
            key->prev = prev;
            key->next = kNoKey;
            if (prev >= 0)
                slots_[size_t(prev)]->next = key->frame;
            prev = key->frame;
            slots_[size_t(key->frame)] = std::move(key);
        }
        first_ = first;
        last_ = last;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace kinovane
