#include <gtest/gtest.h>

#include "KeyFrameListInterface.h"
#include "ModelTree.h"
#include "anim/AnimTree.h"
#include "classes/BuiltinClassIDs.h"

namespace kinovane::testing {
namespace {

// Two bones (IDs 1 and 2) and a third one apart, an animation with their key
// lists, and a link between the first two.
class AnimationLinks : public ModelTree {
protected:
    void SetUp() override
    {
        ModelTree::SetUp();
        const struct {
            DWORD classID;
            const wchar_t* name;
            const wchar_t* type;
            DWORD flags;
        } declared[] = {{kClassBone, L"ID", L"Long", 0},
                        {kClassAnimKeyList, L"Animation", L"InstanceRef", kPropEmulated},
                        {kClassAnimation, L"CurrentFrame", L"Long", kPropEmulated},
                        {kClassAnimationLink, L"ControlBone", L"InstanceRef", kPropEmulated},
                        {kClassAnimationLink, L"LinkedBone", L"InstanceRef", kPropEmulated},
                        {kClassAnimationLink, L"Options", L"Long", kPropEmulated},
                        {kClassAnimationLink, L"Enabled", L"Bool", kPropEmulated}};
        for (const auto& p : declared) {
            ComPtr<IUserClass> cls;
            ASSERT_EQ(top_->GetClassByID(p.classID, cls.put()), S_OK);
            AddPropertyIn(top_.Get(), cls.Get(), p.name, p.type, p.flags);
        }
        ComPtr<IUserObject> skeleton, folder, animationObject, linkObject;
        ASSERT_EQ(top_->CreateChildByID(L"Skeleton", kClassSkeleton, nullptr, skeleton.put()), S_OK);
        control_ = AddBone(skeleton.Get(), L"Control", 1);
        linked_ = AddBone(skeleton.Get(), L"Linked", 2);
        apart_ = AddBone(skeleton.Get(), L"Apart", 3);
        ASSERT_EQ(top_->CreateChildByID(L"Animations", kClassAnimationFolder, nullptr, folder.put()), S_OK);
        ASSERT_EQ(folder->CreateChildByID(L"Walk", kClassAnimation, nullptr, animationObject.put()), S_OK);
        ASSERT_EQ(animationObject.As(&animation_), S_OK);
        ASSERT_EQ(animation_->put_CurrentFrame(4), S_OK);
        ASSERT_EQ(top_->CreateChildByID(L"Link", kClassAnimationLink, nullptr, linkObject.put()), S_OK);
        ASSERT_EQ(linkObject.As(&link_), S_OK);
        // Plain bones stand in for native ones: the link only queries what it is given.
        ASSERT_EQ(link_->putref_ControlBone(reinterpret_cast<IBone*>(control_.Get())), S_OK);
        ASSERT_EQ(link_->putref_LinkedBone(reinterpret_cast<IBone*>(linked_.Get())), S_OK);
    }
    void TearDown() override
    {
        if (link_) {
            ComPtr<IUserObject> linkObject;
            link_.As(&linkObject);
            top_->RemoveChild(linkObject.Get());
        }
        link_ = nullptr;
        animation_ = nullptr;
        control_ = linked_ = apart_ = nullptr;
        ModelTree::TearDown();
    }

    ComPtr<IUserObject> AddBone(IUserObject* parent, const wchar_t* name, LONG id)
    {
        ComPtr<IUserObject> bone;
        EXPECT_EQ(parent->CreateChildByID(name, kClassBone, nullptr, bone.put()), S_OK);
        VARIANT value;
        V_VT(&value) = VT_I4;
        V_I4(&value) = id;
        EXPECT_EQ(bone->SetValueByName(L"ID", &value), S_OK);
        return bone;
    }

    // 0 rotation, 1 translation, 2 scaling.
    ComPtr<IKeyFrameList> Track(IUserObject* bone, LONG type)
    {
        ComPtr<IAnimKeyList> keys = FindBoneKeyList(bone, animation_.Get());
        ComPtr<IUnknown> found;
        ComPtr<IKeyFrameList> track;
        if (keys && SUCCEEDED(keys->GetFrameList(type, found.put())))
            found.As(&track);
        return track;
    }

    // Writes a translation key on the bone and announces it, as the key editors do.
    void MoveKey(IUserObject* bone, LONG frame, float x)
    {
        const float values[3] = {x, 0, 0};
        ComPtr<IKeyFrameList> track = Track(bone, 1);
        ASSERT_TRUE(track);
        ASSERT_EQ(track->SetValues(frame, values, 3), S_OK);
        ASSERT_EQ(track->FireChangeEvent(), S_OK);
    }

    std::string KeyX(IUserObject* bone, LONG frame)
    {
        float v[3] = {};
        if (Track(bone, 1)->GetValues(frame, v, 3) != S_OK)
            return "-";
        return std::to_string(int(v[0]));
    }

    ComPtr<IUserObject> control_, linked_, apart_;
    ComPtr<IAnimation> animation_;
    ComPtr<IAnimationLink> link_;
};

TEST_F(AnimationLinks, ACopyLinkCopiesKeyChangesBothWaysAtTheCurrentFrame)
{
    const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(Track(control_.Get(), 0)->SetValues(4, turn, 16), S_OK);
    ASSERT_EQ(Track(control_.Get(), 0)->FireChangeEvent(), S_OK);
    float got[16] = {};
    ASSERT_EQ(Track(linked_.Get(), 0)->GetValues(4, got, 16), S_OK);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(got[i], turn[i]) << i;
    EXPECT_EQ(KeyX(linked_.Get(), 4), "-");

    MoveKey(linked_.Get(), 4, 7);
    EXPECT_EQ(KeyX(control_.Get(), 4), "7");
    // Another bone's keys reach nobody.
    MoveKey(apart_.Get(), 4, 9);
    EXPECT_EQ(KeyX(control_.Get(), 4), "7");
    EXPECT_EQ(KeyX(linked_.Get(), 4), "7");
}

TEST_F(AnimationLinks, ADisabledLinkDoesNotListenButRunsWhenAsked)
{
    ASSERT_EQ(link_->put_Enabled(VARIANT_FALSE), S_OK);
    MoveKey(control_.Get(), 6, 5);
    EXPECT_EQ(KeyX(linked_.Get(), 6), "-");
    ComPtr<IAnimKeyList> keys = FindBoneKeyList(control_.Get(), animation_.Get());
    ASSERT_EQ(link_->Run(6, animation_.Get(), keys.Get(), Track(control_.Get(), 1).Get()), S_OK);
    EXPECT_EQ(KeyX(linked_.Get(), 6), "5");
}

TEST_F(AnimationLinks, TheCopiedKeyIsOneUndoStep)
{
    StartUndo();
    MoveKey(control_.Get(), 4, 3);
    EXPECT_EQ(KeyX(linked_.Get(), 4), "3");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(KeyX(linked_.Get(), 4), "-");
    EXPECT_EQ(KeyX(control_.Get(), 4), "3");
}

TEST_F(AnimationLinks, OptionsRecordNoUndoStepButEnabledDoes)
{
    StartUndo();
    ASSERT_EQ(link_->put_Options(1), S_OK);
    EXPECT_EQ(handler_->Undo(1), S_FALSE);
    ASSERT_EQ(link_->put_Options(0), S_OK);
    ASSERT_EQ(link_->put_Enabled(VARIANT_FALSE), S_OK);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    VARIANT_BOOL enabled = 0;
    link_->get_Enabled(&enabled);
    EXPECT_EQ(enabled, VARIANT_TRUE);
}

TEST_F(AnimationLinks, RunRefusesWhatItCannotLink)
{
    ComPtr<IAnimKeyList> controlKeys = FindBoneKeyList(control_.Get(), animation_.Get());
    ComPtr<IAnimKeyList> apartKeys = FindBoneKeyList(apart_.Get(), animation_.Get());
    ComPtr<IKeyFrameList> move = Track(control_.Get(), 1);
    EXPECT_EQ(link_->Run(4, nullptr, controlKeys.Get(), move.Get()), E_FAIL);
    EXPECT_EQ(link_->Run(4, animation_.Get(), nullptr, move.Get()), E_FAIL);
    EXPECT_EQ(link_->Run(4, animation_.Get(), controlKeys.Get(), nullptr), E_FAIL);
    EXPECT_EQ(link_->Run(4, animation_.Get(), apartKeys.Get(), Track(apart_.Get(), 1).Get()), E_FAIL);
    ASSERT_EQ(link_->put_Options(7), S_OK);
    EXPECT_EQ(link_->Run(4, animation_.Get(), controlKeys.Get(), move.Get()), E_FAIL);
}

} // namespace
} // namespace kinovane::testing
