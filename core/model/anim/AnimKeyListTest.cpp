/*
 * Exercises key lists through their COM interfaces on the tree that the base fixture sets up.
 * SetUp makes one animation and one list bound to it; MakeList adds further lists, and
 * TwoTranslationKeys gives a list a known path along x. The tests by frame and by time evaluate
 * that path and compare it with values worked out by hand. Others cover what replaces a track that
 * gives no value, the order in which the three parts combine, and what a copied list takes along.
 */
#include <gtest/gtest.h>

#include "ModelTree.h"
#include "KeyFrameListInterface.h"
#include "anim/AnimTree.h"
#include "classes/BuiltinClassIDs.h"
#include "math/Math3d.h"

namespace kinovane::testing {
namespace {

// A key list of its own with an animation of 20 frames at 20 frames a second.
class AnimKeyLists : public ModelTree {
protected:
    void SetUp() override
    {
        ModelTree::SetUp();
        // The key list's animation, served and stored as the character schema declares it.
        ComPtr<IUserClass> keyListClass;
        ASSERT_EQ(top_->GetClassByID(kClassAnimKeyList, keyListClass.put()), S_OK);
        AddPropertyIn(top_.Get(), keyListClass.Get(), L"Animation", L"InstanceRef",
                      kPropEmulated | kPropReadOnly | kPropID);
        ComPtr<IUserObject> animationObject;
        ASSERT_EQ(top_->CreateChildByID(L"Walk", kClassAnimation, nullptr, animationObject.put()), S_OK);
        ASSERT_EQ(animationObject.As(&animation_), S_OK);
        list_ = MakeList(L"Keys");
        ASSERT_TRUE(list_);
    }
    void TearDown() override
    {
        // The fixture's own references go before the base class takes the tree down.
        list_ = nullptr;
        animation_ = nullptr;
        ModelTree::TearDown();
    }

    // Without an animation the list gets no frame count either, so the caller sets one before
    // adding keys.
    ComPtr<IAnimKeyList> MakeList(const wchar_t* name, bool withAnimation = true)
    {
        ComPtr<IUserObject> object;
        EXPECT_EQ(top_->CreateChildByID(name, kClassAnimKeyList, nullptr, object.put()), S_OK);
        ComPtr<IAnimKeyList> list;
        EXPECT_EQ(object.As(&list), S_OK);
        if (list && withAnimation) {
            EXPECT_EQ(list->putref_Animation(animation_.Get()), S_OK);
            // The list was constructed before it had an animation, so its tracks did not take over
            // a length; this call supplies it.
            EXPECT_EQ(list->SetNumFrames(20), S_OK);
        }
        return list;
    }

    // The type follows GetFrameList: 0 rotation, 1 translation, 2 scaling. A track that cannot be
    // had comes back as null.
    static ComPtr<IKeyFrameList> Track(IAnimKeyList* list, LONG type)
    {
        ComPtr<IUnknown> found;
        ComPtr<IKeyFrameList> track;
        if (SUCCEEDED(list->GetFrameList(type, found.put())))
            found.As(&track);
        return track;
    }

    // Translation keys (2, 0, 0) at frame 5 and (4, 0, 0) at frame 10.
    void TwoTranslationKeys(IAnimKeyList* list)
    {
        ComPtr<IKeyFrameList> move = Track(list, 1);
        ASSERT_TRUE(move);
        const float a[3] = {2, 0, 0}, b[3] = {4, 0, 0};
        ASSERT_EQ(move->SetValues(5, a, 3), S_OK);
        ASSERT_EQ(move->SetValues(10, b, 3), S_OK);
    }

    static void ExpectTranslationOnly(const tagMatrix& m, float x, const std::wstring& label)
    {
        // These are the three upper rows. i % 5 == 0 picks elements 0, 5 and 10, the ones on the
        // diagonal, so everything but the translation must match the identity.
        for (int i = 0; i < 12; ++i)
            EXPECT_FLOAT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << label << " element " << i;
        EXPECT_NEAR(m.m[12], x, 1e-5f) << label;
        EXPECT_EQ(m.m[13], 0.0f) << label;
        EXPECT_EQ(m.m[14], 0.0f) << label;
    }

    ComPtr<IAnimation> animation_;
    ComPtr<IAnimKeyList> list_;
};

TEST_F(AnimKeyLists, ANewListHasItsThreeTracksAndFindsThemByType)
{
    const struct {
        LONG type;
        DWORD classID;
    } cases[] = {{0, kClassRotateKeyList}, {1, kClassTranslateKeyList}, {2, kClassScaleKeyList}};
    for (const auto& c : cases) {
        ComPtr<IUnknown> found;
        ASSERT_EQ(list_->GetFrameList(c.type, found.put()), S_OK) << c.type;
        ComPtr<IUserObject> object;
        ASSERT_EQ(found.As(&object), S_OK);
        EXPECT_EQ(object->IsInstanceOfID(c.classID), S_OK) << c.type;
    }
    for (LONG type : {-1, 3}) {
        // The pointer starts as a non-null dummy that is never dereferenced, so finding null
        // afterwards proves that the failing call wrote it.
        IUnknown* found = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(list_->GetFrameList(type, &found), E_INVALIDARG);
        EXPECT_EQ(found, nullptr);
    }
    ComPtr<IUnknown> rotation, byType;
    ASSERT_EQ(list_->GetRotationList(rotation.put()), S_OK);
    ASSERT_EQ(list_->GetFrameList(0, byType.put()), S_OK);
    EXPECT_TRUE(SameComObject(rotation.Get(), byType.Get()));
}

TEST_F(AnimKeyLists, TheAnimationReferenceRefusesNull)
{
    ComPtr<IAnimKeyList> loose = MakeList(L"Loose", false);
    ComPtr<IAnimation> got;
    EXPECT_EQ(loose->get_Animation(got.put()), E_FAIL);
    EXPECT_FALSE(got);
    EXPECT_EQ(loose->putref_Animation(nullptr), E_INVALIDARG);
    ASSERT_EQ(list_->get_Animation(got.put()), S_OK);
    EXPECT_TRUE(SameComObject(got.Get(), animation_.Get()));
}

TEST_F(AnimKeyLists, KeysWithoutKeysGiveTheIdentity)
{
    tagMatrix m;
    // Frames 0 and 21 lie outside the 20 frames, and below 100000 ms is far past their end at 20
    // frames a second. Empty tracks must give the same result there as inside.
    for (LONG frame : {0, 1, 10, 20, 21}) {
        ASSERT_EQ(list_->GetTransformByFrame(frame, &m), S_OK);
        ExpectTranslationOnly(m, 0, L"frame " + std::to_wstring(frame));
    }
    for (ULONG time : {0u, 500u, 100000u}) {
        ASSERT_EQ(list_->GetTransformByTime(time, &m), S_OK);
        ExpectTranslationOnly(m, 0, L"time " + std::to_wstring(time));
    }
}

TEST_F(AnimKeyLists, ByFrameTheEndsHoldAndFramesOutsideTheAnimationGiveTheIdentity)
{
    TwoTranslationKeys(list_.Get());
    // Frame 7 is two fifths of the way from key 5 to key 10, so x is 2 + 2 x 2/5 = 2.8. Frames 1
    // to 4 take the first key's value and frames up to 20 the last one's. Frames 0, 21 and -3 are
    // refused by the track, which leaves the default 0.
    const struct {
        LONG frame;
        float x;
    } cases[] = {{0, 0}, {1, 2}, {4, 2}, {5, 2}, {7, 2.8f}, {10, 4}, {20, 4}, {21, 0}, {-3, 0}};
    for (const auto& c : cases) {
        tagMatrix m;
        ASSERT_EQ(list_->GetTransformByFrame(c.frame, &m), S_OK);
        ExpectTranslationOnly(m, c.x, L"frame " + std::to_wstring(c.frame));
    }
}

TEST_F(AnimKeyLists, ByTimeTheFrameOfTheTimeAndTheKeysTimesGiveTheWeight)
{
    TwoTranslationKeys(list_.Get());
    // 20 frames a second: frame f stands at f x 50 ms; times before frame 1
    // count as frame 1 and times past the end hold the last key.
    const struct {
        ULONG time;
        float x;
    } cases[] = {{0, 2},        {49, 2},  {250, 2},  {275, 2.2f}, {300, 2.4f},
                 {499, 3.992f}, {500, 4}, {1000, 4}, {99999, 4},  {0xFFFFFFFFu, 4}};
    // The keys stand at 250 ms and 500 ms, so 275 ms has the weight 25/250 = 0.1 and x is 2 + 2 x
    // 0.1 = 2.2; 499 ms gives 2 + 2 x 249/250 = 3.992. The last row is the largest ULONG, which
    // must hold the last key and not wrap around to an early frame.
    for (const auto& c : cases) {
        tagMatrix m;
        ASSERT_EQ(list_->GetTransformByTime(c.time, &m), S_OK);
        ExpectTranslationOnly(m, c.x, L"time " + std::to_wstring(c.time));
    }
    // The frame rate comes from the animation: at 10 frames a second frame 5 is at 500 ms.
    ASSERT_EQ(animation_->put_FPS(10.0f), S_OK);
    tagMatrix m;
    // The keys now stand at 500 ms and 1000 ms; 750 ms is halfway between them, so x is 2 + 2 x
    // 1/2 = 3.
    ASSERT_EQ(list_->GetTransformByTime(750, &m), S_OK);
    ExpectTranslationOnly(m, 3, L"750 ms at 10 fps");
}

TEST_F(AnimKeyLists, WithoutAnAnimationOnlyTheFrameEvaluates)
{
    ComPtr<IAnimKeyList> loose = MakeList(L"Loose", false);
    ASSERT_EQ(loose->SetNumFrames(20), S_OK);
    TwoTranslationKeys(loose.Get());
    tagMatrix m;
    ASSERT_EQ(loose->GetTransformByTime(250, &m), S_OK);
    ExpectTranslationOnly(m, 0, L"by time");
    // The keys and the frame count belong to the tracks, so frame 7 gives the same 2.8 as in a
    // list with an animation.
    ASSERT_EQ(loose->GetTransformByFrame(7, &m), S_OK);
    ExpectTranslationOnly(m, 2.8f, L"by frame");
}

TEST_F(AnimKeyLists, ADisabledTrackGivesItsDefault)
{
    TwoTranslationKeys(list_.Get());
    ComPtr<IKeyFrameListEnable> enable;
    ASSERT_EQ(Track(list_.Get(), 1).As(&enable), S_OK);
    ASSERT_EQ(enable->put_Enabled(VARIANT_FALSE), S_OK);
    // Frame 7 and 350 ms are the same moment at 20 frames a second. With the track enabled both
    // would give 2.8, so a 0 can only come from the default.
    tagMatrix m;
    ASSERT_EQ(list_->GetTransformByFrame(7, &m), S_OK);
    ExpectTranslationOnly(m, 0, L"by frame");
    ASSERT_EQ(list_->GetTransformByTime(350, &m), S_OK);
    ExpectTranslationOnly(m, 0, L"by time");
}

TEST_F(AnimKeyLists, TheKeyTransformScalesThenRotatesThenTranslates)
{
    CMat4 quarterTurn;
    quarterTurn.RotationZ(3.14159265f / 2);
    const float scale[3] = {2, 1, 1}, move[3] = {1, 0, 0};
    // Each track has a single key, at frame 3, which is 150 ms at 20 frames a second. Both
    // evaluations below therefore read exactly these values, with no blending.
    ASSERT_EQ(Track(list_.Get(), 0)->SetValues(3, quarterTurn.m, 16), S_OK);
    ASSERT_EQ(Track(list_.Get(), 2)->SetValues(3, scale, 3), S_OK);
    ASSERT_EQ(Track(list_.Get(), 1)->SetValues(3, move, 3), S_OK);
    tagMatrix byFrame, byTime;
    ASSERT_EQ(list_->GetTransformByFrame(3, &byFrame), S_OK);
    ASSERT_EQ(list_->GetTransformByTime(150, &byTime), S_OK);
    // (1, 0, 0) is stretched to (2, 0, 0), turned to (0, 2, 0), moved to (1, 2, 0).
    for (const tagMatrix* m : {&byFrame, &byTime}) {
        tagVertex3d p{1, 0, 0}, q{};
        // Scaling after the turn would leave the point at (1, 1, 0), so the expected y of 2 fixes
        // the order.
        TransformVec3(*m, p, q);
        EXPECT_NEAR(q.x, 1, 1e-5f);
        EXPECT_NEAR(q.y, 2, 1e-5f);
        EXPECT_NEAR(q.z, 0, 1e-5f);
    }
}

TEST_F(AnimKeyLists, SetNumFramesReachesEveryTrack)
{
    ASSERT_EQ(list_->SetNumFrames(7), S_OK);
    for (LONG type = 0; type < 3; ++type) {
        // SetUp left the tracks at 20 frames, and starting from 0 makes a call that writes nothing
        // fail the check too.
        LONG frames = 0;
        Track(list_.Get(), type)->GetNumFrames(&frames);
        EXPECT_EQ(frames, 7) << type;
    }
}

TEST_F(AnimKeyLists, ACopiedListCarriesTheKeysOfItsTracks)
{
    TwoTranslationKeys(list_.Get());
    // The three tracks get keys at different frames and with different values, so a track that is
    // lost or mixed up in the copy changes the transform.
    const float scale[3] = {1, 3, 1};
    ASSERT_EQ(Track(list_.Get(), 2)->SetValues(12, scale, 3), S_OK);
    CMat4 turn;
    turn.RotationXYZ(0.3f, -0.2f, 1.1f);
    ASSERT_EQ(Track(list_.Get(), 0)->SetValues(8, turn.m, 16), S_OK);

    ComPtr<IUserObject> object, copy;
    ASSERT_EQ(list_.As(&object), S_OK);
    ASSERT_EQ(top_->CopyChild(L"Copy", object.Get(), nullptr, 3, copy.put()), S_OK);
    ComPtr<IAnimKeyList> copied;
    ASSERT_EQ(copy.As(&copied), S_OK);
    ComPtr<IAnimation> owner;
    ASSERT_EQ(copied->get_Animation(owner.put()), S_OK);
    // Only the list is copied; its reference still leads to the same animation object.
    EXPECT_TRUE(SameComObject(owner.Get(), animation_.Get()));
    LONG children = 0;
    copy->GetChildCount(&children, 0);
    // Three and not six: the copied tracks are found during construction, so no second set is made
    // beside them.
    EXPECT_EQ(children, 3);
    // Comparing each frame of the animation covers the stretches between keys as well as the keys
    // themselves.
    for (LONG frame = 1; frame <= 20; ++frame) {
        tagMatrix a, b;
        ASSERT_EQ(list_->GetTransformByFrame(frame, &a), S_OK);
        ASSERT_EQ(copied->GetTransformByFrame(frame, &b), S_OK);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << "frame " << frame << " element " << i;
    }
}

} // namespace
} // namespace kinovane::testing
