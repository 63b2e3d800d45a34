/*
 * Puts a key on frame 1 and on the last frame of the tracks of a skeleton. It walks the bones by
 * ID, then their key lists, then the three tracks of each list. What is absent or cannot be read
 * is passed over; a key that cannot be created ends the walk with its error.
 */
#include "commands/EndKeys.h"

#include "KeyFrameListInterface.h"
#include "commands/BoneWalk.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

namespace kinovane {

namespace {

// Size of the value buffer, enough for a 4x4 matrix; a track with more values per key is skipped.
constexpr LONG kMaxKeyValues = 16;
constexpr int kLastBoneId = 255;

HRESULT AddTrackEndKeys(IUnknown* trackObject) noexcept
{
    ComPtr<IKeyFrameList> track;
    LONG frames = 0, values = 0;
    if (!trackObject || FAILED(trackObject->QueryInterface(IID_PPV_ARGS(track.put()))) ||
        FAILED(track->GetNumFrames(&frames)) || FAILED(track->GetNumValues(&values)) || values <= 0 ||
        values > kMaxKeyValues || frames < 1)
        return S_OK;
    // In a one-frame track both rounds name frame 1, and the second finds the key just made.
    for (const LONG frame : {LONG(1), frames}) {
        if (track->FrameExists(frame) == S_OK)
            continue;
        float value[kMaxKeyValues] = {};
        if (FAILED(track->GetInterpolatedValuesByFrame(frame, value, values)))
            continue;
        if (const HRESULT hr = track->CreateFrame(frame, value, values); FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

HRESULT AddEndKeys(ICharacter* character) noexcept
{
    ComPtr<ISkeleton> skeleton;
    if (!character || FAILED(character->GetSkeleton(skeleton.put())) || !skeleton)
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        // Counts in an int: a BYTE would wrap from 255 to 0 and the loop would not end.
        for (int id = 1; id <= kLastBoneId; ++id) {
            ComPtr<IBone> bone;
            if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone)
                continue;
            for (const ComPtr<IAnimKeyList>& keys : ChildrenAnswering<IAnimKeyList>(bone.Get())) {
                using Getter = HRESULT (STDMETHODCALLTYPE IAnimKeyList::*)(IUnknown**);
                for (const Getter get : {&IAnimKeyList::GetRotationList, &IAnimKeyList::GetScalingList,
                                         &IAnimKeyList::GetTranslationList}) {
                    ComPtr<IUnknown> track;
                    if (FAILED((keys.Get()->*get)(track.put())))
                        continue;
                    if (const HRESULT hr = AddTrackEndKeys(track.Get()); FAILED(hr))
                        return hr;
                }
            }
        }
        return S_OK;
    });
}

} // namespace kinovane
