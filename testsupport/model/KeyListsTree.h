// A character with a skeletal key track and a mesh key list, and undo
// recorded: the track "Move" (translation keys over 10 frames) under the top
// object, and the key list of the default mesh (three vertices, one face) for
// an animation of 10 frames.
#pragma once

#include "KeyFrameListInterface.h"
#include "MeshAnimation.h"
#include "ModelTree.h"
#include "StandInAnimation.h"

#include <string>
#include <vector>

namespace kinovane::testing {

class KeyListsTree : public ModelTree {
protected:
    void SetUp() override
    {
        ModelTree::SetUp();
        ASSERT_EQ(top_->CreateChildByID(L"Move", kClassTranslateKeyList, nullptr, trackObject_.put()), S_OK);
        ASSERT_EQ(trackObject_.As(&track_), S_OK);
        ASSERT_EQ(track_->SetNumFrames(10), S_OK);
        Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 2, 1)});
        ComPtr<IMeshAnimation> animation;
        ASSERT_EQ(mesh_.As(&animation), S_OK);
        walk_.Attach(new CStandInAnimation(10));
        ASSERT_EQ(animation->CreateMeshKeyList(walk_->AsAnimation(), meshKeys_.put()), S_OK);
        StartUndo();
    }
    void TearDown() override
    {
        meshKeys_ = nullptr;
        track_ = nullptr;
        trackObject_ = nullptr;
        ModelTree::TearDown();
    }

    // Three vertices at x.
    static std::vector<tagVertex3d> Pose(float x) { return {{x, 0, 0}, {x, 1, 0}, {x, 2, 0}}; }
    // "frame:x:flags" of every track key.
    std::string TrackState()
    {
        std::string out;
        LONG f = -1;
        for (track_->GetFirstFrame(&f); f >= 0; track_->GetNextFrame(f, &f)) {
            float v[3] = {};
            tagKeyParams params{};
            track_->GetValues(f, v, 3);
            track_->GetParams(f, &params);
            out += (out.empty() ? "" : " ") + std::to_string(f) + ":" + std::to_string(int(v[0])) + ":" +
                   std::to_string(params.flags);
        }
        return out;
    }

    ComPtr<IUserObject> trackObject_;
    ComPtr<IKeyFrameList> track_;
    ComPtr<CStandInAnimation> walk_;
    ComPtr<IMeshKeyList> meshKeys_;
};

} // namespace kinovane::testing
