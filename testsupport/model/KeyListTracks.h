// The three tracks of a bone's key list as tests read and write them: a new
// key list for an animation of its own, a track by kind, a key set by
// values, and every key of a list at once.
#pragma once

#include "KeyFrameListInterface.h"
#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "model/ModelClassIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace kinovane::testing {

enum KeyTrack { kScale = 0, kRotate = 1, kMove = 2 };

// Scaling, rotation and translation keys of one key list: frame -> values.
struct ListKeys {
    std::map<LONG, std::vector<float>> tracks[3];
    bool operator==(const ListKeys& o) const
    {
        return tracks[0] == o.tracks[0] && tracks[1] == o.tracks[1] && tracks[2] == o.tracks[2];
    }
};

// Equal keys at equal frames, values within rounding.
inline bool Near(const ListKeys& a, const ListKeys& b, float tolerance = 1e-5f)
{
    for (int kind = 0; kind < 3; ++kind) {
        if (a.tracks[kind].size() != b.tracks[kind].size())
            return false;
        for (const auto& [frame, values] : a.tracks[kind]) {
            auto other = b.tracks[kind].find(frame);
            if (other == b.tracks[kind].end() || other->second.size() != values.size())
                return false;
            for (size_t i = 0; i < values.size(); ++i)
                if (std::fabs(values[i] - other->second[i]) > tolerance)
                    return false;
        }
    }
    return true;
}

// A key list of `bone` for a new animation `animationName` (made in `top`,
// kept in `animations`), 20 frames long.
inline ComPtr<IAnimKeyList> MakeKeyList(IUserObject* top, IUserObject* bone, const wchar_t* animationName,
                                        std::vector<ComPtr<IAnimation>>& animations)
{
    ComPtr<IUserObject> animationObject;
    EXPECT_EQ(top->CreateChildByID(animationName, kClassAnimation, nullptr, animationObject.put()), S_OK);
    ComPtr<IAnimation> animation;
    EXPECT_EQ(animationObject.As(&animation), S_OK);
    animations.push_back(animation);
    ComPtr<IUserObject> object;
    EXPECT_EQ(bone->CreateChildByID(L"", kClassAnimKeyList, nullptr, object.put()), S_OK);
    ComPtr<IAnimKeyList> list;
    EXPECT_EQ(object.As(&list), S_OK);
    EXPECT_EQ(list->putref_Animation(animation.Get()), S_OK);
    EXPECT_EQ(list->SetNumFrames(20), S_OK);
    return list;
}

inline ComPtr<IKeyFrameList> TrackOf(IAnimKeyList* list, KeyTrack kind)
{
    static const LONG types[] = {2, 0, 1};
    ComPtr<IUnknown> found;
    ComPtr<IKeyFrameList> track;
    if (SUCCEEDED(list->GetFrameList(types[kind], found.put())))
        found.As(&track);
    return track;
}

inline void SetKey(IAnimKeyList* list, KeyTrack kind, LONG frame, std::vector<float> values)
{
    ASSERT_EQ(TrackOf(list, kind)->SetValues(frame, values.data(), LONG(values.size())), S_OK);
}

inline ListKeys Snapshot(IAnimKeyList* list)
{
    ListKeys keys;
    for (KeyTrack kind : {kScale, kRotate, kMove}) {
        ComPtr<IKeyFrameList> track = TrackOf(list, kind);
        LONG frame = -1;
        track->GetFirstFrame(&frame);
        for (int guard = 0; frame > 0 && guard < 100; ++guard) {
            std::vector<float> values(kind == kRotate ? 16 : 3);
            track->GetValues(frame, values.data(), LONG(values.size()));
            keys.tracks[kind][frame] = values;
            LONG next = -1;
            if (track->GetNextFrame(frame, &next) != S_OK || next <= frame)
                break;
            frame = next;
        }
    }
    return keys;
}

} // namespace kinovane::testing
