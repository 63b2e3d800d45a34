// Walks over a character's object tree that the format writers share.
#pragma once

#include "FormatHandlers.h"
#include "FormatReading.h"
#include "KeyFrameListInterface.h"
#include "KeyFrameListRuns.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

namespace kinovane::kit {

// The object's own name in the ANSI code page, at most `field` - 1
// characters; empty for an object without one.
inline std::string ObjectName(IUnknown* object, std::size_t field)
{
    const ComPtr<IUserObject> user = Ask<IUserObject>(object);
    std::vector<wchar_t> name(field + 1, L'\0');
    if (user)
        user->GetName(name.data(), LONG(field));
    name[field - 1] = 0;
    return WideToAnsi(static_cast<const wchar_t*>(name.data()));
}

// A bone's key lists for an animation; null when it has none.
inline ComPtr<IAnimKeyList> KeyListsOf(IBone* bone, IAnimation* animation) noexcept
{
    ComPtr<IUnknown> found;
    if (!bone || !animation || FAILED(bone->GetAnimKeyList(animation, found.put())))
        return {};
    return Ask<IAnimKeyList>(found.Get());
}

using KeyListGetter = HRESULT (STDMETHODCALLTYPE IAnimKeyList::*)(IUnknown**);

// One of the lists (&IAnimKeyList::GetRotationList, GetTranslationList or
// GetScalingList); null when it is missing.
inline ComPtr<IKeyFrameList> KeyFramesOf(IAnimKeyList* keys, KeyListGetter get) noexcept
{
    ComPtr<IUnknown> unknown;
    if (!keys || FAILED((keys->*get)(unknown.put())))
        return {};
    return Ask<IKeyFrameList>(unknown.Get());
}

// Calls visit(frame) for each frame that has a key, first to last. A list
// that does not move on (a next frame not after the last) ends there
// rather than looping.
template <class Visit>
void EachFrame(IKeyFrameList* list, Visit&& visit)
{
    LONG frame = -1;
    if (!list || FAILED(list->GetFirstFrame(&frame)))
        return;
    while (frame != -1) {
        visit(frame);
        LONG next = -1;
        if (FAILED(list->GetNextFrame(frame, &next)) || (next != -1 && next <= frame))
            break;
        frame = next;
    }
}

// Holds a key list's frame lock for a scope: a run of keys written in it
// takes the tree lock once, not once a key, and reaches listeners as one
// change when the last lock goes (no change notice of its own: flags 0).
class CFrameRun {
public:
    explicit CFrameRun(IKeyFrameList* keys) noexcept : keys_(keys && SUCCEEDED(keys->LockFrames(0)) ? keys : nullptr) {}
    ~CFrameRun()
    {
        if (keys_)
            keys_->UnlockFrames();
    }
    CFrameRun(const CFrameRun&) = delete;
    CFrameRun& operator=(const CFrameRun&) = delete;

private:
    IKeyFrameList* keys_;
};

// Creates `count` keys: key i at frames[i] with the `numValues` floats from
// values + i x numValues. An importer's keys go to the list in one call
// (IKeyFrameListRuns); a list without it takes them one by one under its
// frame lock. The first error, after every key was tried.
inline HRESULT CreateFrames(IKeyFrameList* list, const LONG* frames, const float* values, std::size_t count,
                            LONG numValues) noexcept
{
    if (!list)
        return E_POINTER;
    if (const ComPtr<IKeyFrameListRuns> runs = Ask<IKeyFrameListRuns>(list))
        return runs->CreateFrames(LONG(count), frames, values, numValues);
    const CFrameRun run(list);
    HRESULT first = S_OK;
    for (std::size_t i = 0; i < count; ++i) {
        const HRESULT hr = list->CreateFrame(frames[i], values + i * std::size_t(numValues), numValues);
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    }
    return first;
}

} // namespace kinovane::kit
