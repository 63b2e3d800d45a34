/*
 * Exercises animations, their key lists and tracks, and their events through the COM interfaces of
 * a small model tree. The fixture declares properties, then creates a skeleton and an animation
 * folder, and the tests add bones and animations below these. Creating an animation gives the
 * bones under the skeleton a key list, and a track is fetched from a list by its type, so a test
 * adds its bones before the animation whose lists it wants. Tests that look at undo call StartUndo
 * first and step back through handler_.
 */
#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "ModelTree.h"
#include "KeyFrameListInterface.h"
#include "anim/AnimTree.h"
#include "classes/BuiltinClassIDs.h"

#include <cmath>
#include <functional>
#include <vector>

namespace kinovane::testing {
namespace {

// A character with a skeleton of plain bones whose bone IDs are stored "ID"
// values, an animation folder and the model's default mesh.
class Animations : public ModelTree {
protected:
    // The base SetUp has to run first because top_ comes from it. The properties are declared
    // before an object of their classes is created.
    void SetUp() override
    {
        ModelTree::SetUp();
        ComPtr<IUserClass> bone;
        ASSERT_EQ(top_->GetClassByID(kClassBone, bone.put()), S_OK);
        AddPropertyIn(top_.Get(), bone.Get(), L"ID", L"Long");
        // The served properties as the character schema declares them.
        const struct {
            DWORD classID;
            const wchar_t* name;
            const wchar_t* type;
        } served[] = {{kClassAnimation, L"FPS", L"Float"},
                      {kClassAnimation, L"NumFrames", L"Long"},
                      {kClassAnimation, L"Duration", L"Float"},
                      {kClassAnimation, L"Looping", L"Bool"},
                      {kClassAnimation, L"CurrentTime", L"Dword"},
                      {kClassAnimation, L"CurrentFrame", L"Long"},
                      {kClassEvent, L"Frame", L"Long"},
                      {kClassEvent, L"Parameter", L"Text"},
                      {kClassAnimKeyList, L"Animation", L"InstanceRef"}};
        for (const auto& p : served) {
            ComPtr<IUserClass> cls;
            ASSERT_EQ(top_->GetClassByID(p.classID, cls.put()), S_OK);
            // The flag sets these properties apart from the bone's ID above, which is added
            // without it and keeps what AddBone writes.
            AddPropertyIn(top_.Get(), cls.Get(), p.name, p.type, kPropEmulated);
        }
        ASSERT_EQ(top_->CreateChildByID(L"Skeleton", kClassSkeleton, nullptr, skeleton_.put()), S_OK);
        ASSERT_EQ(top_->CreateChildByID(L"Animations", kClassAnimationFolder, nullptr, folder_.put()), S_OK);
    }
    // The fixture drops its own references before the base class takes the tree down.
    void TearDown() override
    {
        skeleton_ = nullptr;
        folder_ = nullptr;
        ModelTree::TearDown();
    }

    // Failures are reported with EXPECT because ASSERT needs a function that returns void. The ID
    // written here is the number that GetAnimKeyList later looks up.
    ComPtr<IUserObject> AddBone(IUserObject* parent, const wchar_t* name, LONG id)
    {
        ComPtr<IUserObject> bone;
        EXPECT_EQ(parent->CreateChildByID(name, kClassBone, nullptr, bone.put()), S_OK);
        Var value(id);
        EXPECT_EQ(bone->SetValueByName(L"ID", &value.v), S_OK);
        return bone;
    }

    // The folder hands back a generic object, so IAnimation is queried from it. Tests that need
    // the IUserObject again query back the same way.
    ComPtr<IAnimation> AddAnimation(const wchar_t* name)
    {
        ComPtr<IUserObject> object;
        EXPECT_EQ(folder_->CreateChildByID(name, kClassAnimation, nullptr, object.put()), S_OK);
        ComPtr<IAnimation> animation;
        EXPECT_EQ(object.As(&animation), S_OK);
        return animation;
    }

    // A null list, a failed lookup and an object without IKeyFrameList all give null, so one
    // ASSERT_TRUE on the result covers the three cases.
    static ComPtr<IKeyFrameList> TrackOf(IAnimKeyList* list, LONG type)
    {
        ComPtr<IUnknown> found;
        ComPtr<IKeyFrameList> track;
        if (list && SUCCEEDED(list->GetFrameList(type, found.put())))
            found.As(&track);
        return track;
    }

    static LONG KeyListCount(IUserObject* bone)
    {
        // Starting at -1 keeps a call that writes nothing from passing for a bone with no lists.
        LONG count = -1;
        bone->GetChildCountByDerivedClassID(kClassAnimKeyList, &count, 0);
        return count;
    }

    ComPtr<IUserObject> skeleton_;
    ComPtr<IUserObject> folder_;
};

// The defaults agree with each other: 20 frames at 20 frames per second last 1.0 second. Each
// variable starts at a value other than the expected one, so a getter that writes nothing fails
// its comparison.
TEST_F(Animations, ANewAnimationStartsAtItsDefaults)
{
    ComPtr<IAnimation> animation = AddAnimation(L"Walk");
    ASSERT_TRUE(animation);
    float fps = 0, duration = 0;
    LONG frames = 0, frame = 0;
    ULONG time = 99;
    VARIANT_BOOL looping = VARIANT_TRUE;
    EXPECT_EQ(animation->get_FPS(&fps), S_OK);
    EXPECT_EQ(animation->get_NumFrames(&frames), S_OK);
    EXPECT_EQ(animation->get_Duration(&duration), S_OK);
    EXPECT_EQ(animation->get_CurrentFrame(&frame), S_OK);
    EXPECT_EQ(animation->get_CurrentTime(&time), S_OK);
    EXPECT_EQ(animation->get_Looping(&looping), S_OK);
    EXPECT_EQ(fps, 20.0f);
    EXPECT_EQ(frames, 20);
    EXPECT_EQ(duration, 1.0f);
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(looping, VARIANT_FALSE);
}

// Values that are too small are corrected and answered with S_OK, while a NaN rate and a count
// above the track limit return E_INVALIDARG and leave the old value.
TEST_F(Animations, RatesBelowOneAndCountsOfNoFramesAreRaisedToOne)
{
    ComPtr<IUserObject> hip = AddBone(skeleton_.Get(), L"Hip", 1);
    ComPtr<IAnimation> animation = AddAnimation(L"Walk");
    ASSERT_EQ(animation->put_FPS(0.5f), S_OK);
    float fps = 0;
    animation->get_FPS(&fps);
    EXPECT_EQ(fps, 1.0f);
    // NaN compares false with every number, so a plain test for "below one" would let it through.
    EXPECT_EQ(animation->put_FPS(std::nanf("")), E_INVALIDARG);
    animation->get_FPS(&fps);
    EXPECT_EQ(fps, 1.0f);

    ComPtr<IAnimKeyList> list;
    ASSERT_EQ(animation->GetAnimKeyList(1, list.put()), S_OK);
    ComPtr<IKeyFrameList> move = TrackOf(list.Get(), 1);
    ASSERT_TRUE(move);
    const float key[3] = {1, 2, 3};
    StartUndo();
    // The last value is the smallest 32-bit LONG, written as a subtraction because 0x80000000 does
    // not fit in a signed LONG.
    for (LONG frames : {0L, -1L, -0x7FFFFFFFL - 1}) {
        // From the second round on, the undo has already brought back 12 frames and both keys, so
        // these calls must also succeed when they add nothing new.
        ASSERT_EQ(animation->put_NumFrames(12), S_OK);
        ASSERT_EQ(move->CreateFrame(1, key, 3), S_OK);
        ASSERT_EQ(move->CreateFrame(9, key, 3), S_OK);
        // Clearing the history leaves the setup above out of it, so the Undo(1) below applies to
        // the put_NumFrames call.
        handler_->Clear();
        EXPECT_EQ(animation->put_NumFrames(frames), S_OK) << frames;
        LONG stored = 0, trackFrames = 0;
        animation->get_NumFrames(&stored);
        move->GetNumFrames(&trackFrames);
        EXPECT_EQ(stored, 1) << frames;
        EXPECT_EQ(trackFrames, 1) << frames;
        EXPECT_EQ(move->FrameExists(1), S_OK) << frames;
        // The keys beyond the one frame come back with one undo.
        ASSERT_EQ(handler_->Undo(1), S_OK) << frames;
        animation->get_NumFrames(&stored);
        EXPECT_EQ(stored, 12) << frames;
        EXPECT_EQ(move->FrameExists(9), S_OK) << frames;
    }
    // More frames than a track holds are refused, and the count stays.
    EXPECT_EQ(animation->put_NumFrames(0x7FFFFFFF), E_INVALIDARG);
    LONG frames = 0;
    animation->get_NumFrames(&frames);
    EXPECT_EQ(frames, 12);
}

// At the default 20 frames per second a frame lasts 50 ms, and frame 20 falls on the full duration
// of 1000 ms. Each setter limits its own value and derives the other from it.
TEST_F(Animations, TheTimeSetsTheFrameAndTheFrameSetsTheTime)
{
    ComPtr<IAnimation> animation = AddAnimation(L"Walk");
    // 725 ms is 14.5 frames and is cut to 14. 10 ms is a fifth of a frame and gives frame 1,
    // though the stored time stays 10. Times with the top bit set, such as 0x80000000, are stored
    // as 0, not as the 1000 that 5000 gives.
    const struct {
        ULONG time;
        ULONG storedTime;
        LONG frame;
    } byTime[] = {{725, 725, 14}, {5000, 1000, 20}, {10, 10, 1}, {0, 0, 1}, {0x80000000u, 0, 1}, {0xFFFFFFFFu, 0, 1}};
    for (const auto& c : byTime) {
        ASSERT_EQ(animation->put_CurrentTime(c.time), S_OK);
        ULONG time = 1;
        LONG frame = 0;
        animation->get_CurrentTime(&time);
        animation->get_CurrentFrame(&frame);
        EXPECT_EQ(time, c.storedTime) << c.time;
        EXPECT_EQ(frame, c.frame) << c.time;
    }
    // Frame 7 gives 7 x 1000 / 20 = 350 ms. A frame out of range is limited before the time is
    // worked out: 99 becomes 20 and 1000 ms, -3 becomes 1 and 50 ms.
    const struct {
        LONG frame;
        LONG storedFrame;
        ULONG time;
    } byFrame[] = {{7, 7, 350}, {99, 20, 1000}, {-3, 1, 50}, {20, 20, 1000}};
    for (const auto& c : byFrame) {
        ASSERT_EQ(animation->put_CurrentFrame(c.frame), S_OK);
        ULONG time = 1;
        LONG frame = 0;
        animation->get_CurrentTime(&time);
        animation->get_CurrentFrame(&frame);
        EXPECT_EQ(frame, c.storedFrame) << c.frame;
        EXPECT_EQ(time, c.time) << c.frame;
    }
}

// At 20 frames per second a time of 0 stays 0, as the test above shows. At 1 frame per second the
// same call stores 1, so a caller cannot count on reading back 0.
TEST_F(Animations, AtOneFramePerSecondTheTimeIsAtLeastOneMillisecond)
{
    ComPtr<IAnimation> animation = AddAnimation(L"Slow");
    ASSERT_EQ(animation->put_FPS(1.0f), S_OK);
    ASSERT_EQ(animation->put_CurrentTime(0), S_OK);
    ULONG time = 0;
    animation->get_CurrentTime(&time);
    EXPECT_EQ(time, 1u);
}

// Follows the key lists through creation, a second animation, removal and undo. Leg hangs below
// Hip, so the lists must also reach bones that are not direct children of the skeleton.
TEST_F(Animations, CreatingAnAnimationGivesEveryBoneAKeyListAndRemovingItTakesThemAway)
{
    ComPtr<IUserObject> hip = AddBone(skeleton_.Get(), L"Hip", 1);
    ComPtr<IUserObject> leg = AddBone(hip.Get(), L"Leg", 2);
    ComPtr<IUserObject> arm = AddBone(skeleton_.Get(), L"Arm", 3);
    StartUndo();
    ComPtr<IAnimation> animation = AddAnimation(L"Walk");
    ASSERT_TRUE(animation);
    for (const auto& [bone, id] : {std::pair{hip, 1}, {leg, 2}, {arm, 3}}) {
        EXPECT_EQ(KeyListCount(bone.Get()), 1) << id;
        ComPtr<IAnimKeyList> list;
        ASSERT_EQ(animation->GetAnimKeyList(id, list.put()), S_OK) << id;
        // The lookup by bone ID and the search by bone and animation must arrive at the same
        // object.
        EXPECT_TRUE(SameComObject(list.Get(), FindBoneKeyList(bone.Get(), animation.Get()).Get()));
        for (LONG type = 0; type < 3; ++type) {
            ComPtr<IKeyFrameList> track = TrackOf(list.Get(), type);
            ASSERT_TRUE(track) << type;
            LONG frames = 0;
            track->GetNumFrames(&frames);
            EXPECT_EQ(frames, 20);
        }
    }
    // No bone has the ID 4, so the lookup fails and leaves the pointer empty.
    ComPtr<IAnimKeyList> none;
    EXPECT_EQ(animation->GetAnimKeyList(4, none.put()), E_FAIL);
    EXPECT_FALSE(none);

    // A second animation gets its own lists beside the first's.
    ComPtr<IAnimation> run = AddAnimation(L"Run");
    EXPECT_EQ(KeyListCount(leg.Get()), 2);

    ComPtr<IUserObject> walkObject;
    ASSERT_EQ(animation.As(&walkObject), S_OK);
    DWORD walkID = 0;
    ASSERT_EQ(walkObject->GetID(&walkID), S_OK);
    // A deletion command groups the removal with what its hooks record.
    ASSERT_EQ(top_->BeginUndoGroup(L"Delete"), S_OK);
    ASSERT_EQ(folder_->RemoveChild(walkObject.Get()), S_OK);
    ASSERT_EQ(top_->EndUndoGroup(TRUE), S_OK);
    // Each bone goes from two lists to one: the list for Walk leaves with its animation and the
    // one for Run stays.
    for (const ComPtr<IUserObject>& bone : {hip, leg, arm})
        EXPECT_EQ(KeyListCount(bone.Get()), 1);
    EXPECT_TRUE(FindBoneKeyList(leg.Get(), run.Get()));

    ASSERT_EQ(handler_->Undo(1), S_OK);
    // The single undo covers the whole group, so the animation and its lists on all three bones
    // return together.
    for (const ComPtr<IUserObject>& bone : {hip, leg, arm})
        EXPECT_EQ(KeyListCount(bone.Get()), 2);
    ComPtr<IUserObject> restoredObject;
    ASSERT_EQ(folder_->GetChildByName(L"Walk", restoredObject.put()), S_OK);
    ComPtr<IAnimation> restored;
    ASSERT_EQ(restoredObject.As(&restored), S_OK);
    // What comes back is a new object under the old ID: holders that find
    // the animation by its ID (undo steps, lookups by ID) find it again.
    DWORD restoredID = 0;
    ASSERT_EQ(restoredObject->GetID(&restoredID), S_OK);
    EXPECT_EQ(restoredID, walkID);
    ComPtr<IUserObject> byID;
    ASSERT_EQ(top_->GetObjectByID(walkID, byID.put()), S_OK);
    EXPECT_TRUE(SameComObject(byID.Get(), restoredObject.Get()));
    // The restored animation has to lead to the lists that hang under the bones now, so both ways
    // of finding them are compared again.
    for (const auto& [bone, id] : {std::pair{hip, 1}, {leg, 2}, {arm, 3}}) {
        ComPtr<IAnimKeyList> back;
        EXPECT_EQ(restored->GetAnimKeyList(id, back.put()), S_OK) << id;
        EXPECT_TRUE(SameComObject(back.Get(), FindBoneKeyList(bone.Get(), restored.Get()).Get())) << id;
    }
}

// Each step changes the skeleton, adds an animation and compares its lists with the bones expected
// after that change. The steps build on each other: the branch removed last takes along the Hand
// added in the second step.
TEST_F(Animations, AnAnimationMadeAfterTheBonesChangeGivesListsToTheBonesAsTheyAreNow)
{
    ComPtr<IUserObject> hip = AddBone(skeleton_.Get(), L"Hip", 1);
    ComPtr<IUserObject> leg = AddBone(hip.Get(), L"Leg", 2);
    ComPtr<IUserObject> arm = AddBone(skeleton_.Get(), L"Arm", 3);
    ComPtr<IUserObject> hand, spare;
    // This animation exists before the bones change, so anything remembered about the bones from
    // its creation would be out of date for the later ones.
    AddAnimation(L"First");
    struct Expected {
        IUserObject* bone;
        LONG id; // 0: the bone is gone and gets no list; -1: a list, whatever its ID
    };
    const struct {
        const char* change;
        std::function<void()> make;
        // The expectations are a function because hand and spare stay null until their steps have
        // run. A list built with the table would hold those null pointers.
        std::function<std::vector<Expected>()> bones;
    } steps[] = {
        {"nothing changed", [] {},
         [&] {
             return std::vector<Expected>{{hip.Get(), 1}, {leg.Get(), 2}, {arm.Get(), 3}};
         }},
        {"a bone added below a bone",
         [&] {
             ComPtr<IBone> parent, made;
             ASSERT_EQ(arm.As(&parent), S_OK);
             BSTR name = SysAllocString(L"Hand");
             // The ID 4 is passed to CreateBone itself, so Hand needs no separate write of its ID
             // property as in AddBone.
             ASSERT_EQ(parent->CreateBone(name, 4, nullptr, made.put()), S_OK);
             SysFreeString(name);
             ASSERT_EQ(made.As(&hand), S_OK);
         },
         [&] {
             return std::vector<Expected>{{hip.Get(), 1}, {leg.Get(), 2}, {arm.Get(), 3}, {hand.Get(), 4}};
         }},
        {"a bone moved in from outside the skeleton",
         [&] {
             // Spare starts under the top object, outside the skeleton, and is given no ID here.
             // Its expectation is therefore -1, which checks for a list without looking it up by
             // number.
             ASSERT_EQ(top_->CreateChildByID(L"Spare", kClassBone, nullptr, spare.put()), S_OK);
             ASSERT_EQ(hip->MoveChild(spare.Get(), nullptr), S_OK);
         },
         [&] {
             return std::vector<Expected>{
                 {hip.Get(), 1}, {leg.Get(), 2}, {arm.Get(), 3}, {hand.Get(), 4}, {spare.Get(), -1}};
         }},
        {"a bone removed", [&] { ASSERT_EQ(hip->RemoveChild(leg.Get()), S_OK); },
         [&] {
             // The leg pointer still holds the removed bone, so it can be searched and must show
             // no list for the new animation.
             return std::vector<Expected>{{hip.Get(), 1}, {leg.Get(), 0}, {arm.Get(), 3}, {hand.Get(), 4}};
         }},
        {"a branch removed", [&] { ASSERT_EQ(skeleton_->RemoveChild(arm.Get()), S_OK); },
         [&] {
             return std::vector<Expected>{{hip.Get(), 1}, {arm.Get(), 0}, {hand.Get(), 0}};
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        // Each round adds another animation called Next, so the folder has to accept a repeated
        // name.
        ComPtr<IAnimation> animation = AddAnimation(L"Next");
        for (const Expected& expected : step.bones()) {
            ComPtr<IAnimKeyList> own = FindBoneKeyList(expected.bone, animation.Get());
            if (expected.id == 0) {
                EXPECT_FALSE(own);
                continue;
            }
            ASSERT_TRUE(own) << expected.id;
            if (expected.id < 0)
                continue;
            ComPtr<IAnimKeyList> byID;
            ASSERT_EQ(animation->GetAnimKeyList(expected.id, byID.put()), S_OK) << expected.id;
            EXPECT_TRUE(SameComObject(byID.Get(), own.Get())) << expected.id;
        }
    }
}

// The animation itself is still created when the skeleton is gone. A lookup in it then fails
// because no bone was there to receive a list.
TEST_F(Animations, AnAnimationWithoutASkeletonMakesNoKeyLists)
{
    ASSERT_EQ(top_->RemoveChild(skeleton_.Get()), S_OK);
    ComPtr<IAnimation> animation = AddAnimation(L"Idle");
    ComPtr<IAnimKeyList> list;
    EXPECT_EQ(animation->GetAnimKeyList(0, list.put()), E_FAIL);
}

// Two bones with three tracks each make six tracks, each with keys at 5, 15 and 25. Going from 30
// frames to 10 leaves each track the key at 5, and one undo has to bring back the count and the
// twelve dropped keys together.
TEST_F(Animations, ChangingNumFramesReachesEveryTrackAndOneUndoRestoresTheKeys)
{
    ComPtr<IUserObject> hip = AddBone(skeleton_.Get(), L"Hip", 1);
    ComPtr<IUserObject> leg = AddBone(hip.Get(), L"Leg", 2);
    ComPtr<IAnimation> animation = AddAnimation(L"Walk");
    // The count is raised before keys are made because frame 25 lies beyond the default 20 frames.
    ASSERT_EQ(animation->put_NumFrames(30), S_OK);
    std::vector<ComPtr<IKeyFrameList>> tracks;
    for (LONG id : {1, 2}) {
        ComPtr<IAnimKeyList> list;
        ASSERT_EQ(animation->GetAnimKeyList(id, list.put()), S_OK);
        for (LONG type = 0; type < 3; ++type)
            tracks.push_back(TrackOf(list.Get(), type));
    }
    ASSERT_EQ(tracks.size(), 6u);
    // One identity matrix goes to the tracks of all three types, so CreateFrame has to accept a
    // count of 16 for each of them.
    const float values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const ComPtr<IKeyFrameList>& track : tracks) {
        ASSERT_TRUE(track);
        LONG frames = 0;
        track->GetNumFrames(&frames);
        EXPECT_EQ(frames, 30);
        for (LONG frame : {5, 15, 25})
            ASSERT_EQ(track->CreateFrame(frame, values, 16), S_OK);
    }

    StartUndo();
    ASSERT_EQ(animation->put_NumFrames(10), S_OK);
    for (const ComPtr<IKeyFrameList>& track : tracks) {
        LONG frames = 0, keys = 0, last = 0;
        track->GetNumFrames(&frames);
        track->GetLength(&keys);
        track->GetLastFrame(&last);
        EXPECT_EQ(frames, 10);
        EXPECT_EQ(keys, 1);
        EXPECT_EQ(last, 5);
    }
    float duration = 0;
    animation->get_Duration(&duration);
    // 10 frames at the default 20 per second last half a second, so the duration follows the new
    // count.
    EXPECT_FLOAT_EQ(duration, 0.5f);

    ASSERT_EQ(handler_->Undo(1), S_OK);
    LONG frames = 0;
    animation->get_NumFrames(&frames);
    EXPECT_EQ(frames, 30);
    for (const ComPtr<IKeyFrameList>& track : tracks) {
        LONG count = 0, keys = 0, last = 0;
        track->GetNumFrames(&count);
        track->GetLength(&keys);
        track->GetLastFrame(&last);
        EXPECT_EQ(count, 30);
        EXPECT_EQ(keys, 3);
        EXPECT_EQ(last, 25);
    }
}

// Writing FALSE to a fresh animation changes nothing, yet it is heard once and leaves an undo
// step. The playback position behaves differently: its change is heard but not recorded.
TEST_F(Animations, LoopingRaisesItsChangeEvenWhenTheValueStays)
{
    ComPtr<IAnimation> animation = AddAnimation(L"Walk");
    StartUndo();
    EventLog log;
    ComPtr<CTestListener> listener;
    // Attach takes over the reference the new object starts with instead of adding one. The log is
    // declared first, so it is destroyed after this pointer.
    listener.Attach(new CTestListener(log, L"L"));
    ComPtr<IUserObject> object;
    ASSERT_EQ(animation.As(&object), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(object->Listen(listener.Get(), eventProperty, SOURCE_PHASE, ltInstance, nullptr, &cookie), S_OK);
    ASSERT_EQ(animation->put_Looping(VARIANT_FALSE), S_OK);
    EXPECT_EQ(log.heard.size(), 1u);
    // The text is not compared; getting a description at all shows that a step was recorded.
    BSTR text = nullptr;
    EXPECT_EQ(handler_->GetLastUndoDescription(&text), S_OK);
    SysFreeString(text);
    // 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), and it has to read back as
    // VARIANT_TRUE.
    ASSERT_EQ(animation->put_Looping(2), S_OK);
    VARIANT_BOOL looping = 0;
    animation->get_Looping(&looping);
    EXPECT_EQ(looping, VARIANT_TRUE);

    // Moving the playback position records no undo step.
    while (handler_->Undo(1) == S_OK) {
    }
    // The undo steps may have raised changes of their own, so the log is emptied before the next
    // count.
    log.Clear();
    ASSERT_EQ(animation->put_CurrentFrame(4), S_OK);
    EXPECT_EQ(log.heard.size(), 1u);
    // The loop above ran the history empty, so S_FALSE shows that moving the frame added nothing
    // to it.
    EXPECT_EQ(handler_->Undo(1), S_FALSE);
    object->StopListening(cookie);
}

// A new event takes its name and parameter from CreateEvent and starts at frame 0. Its two setters
// differ: put_Frame stays silent when the stored frame does not change, while put_Parameter raises
// its change for the same text too.
TEST_F(Animations, EventsCarryAFrameAndAParameter)
{
    ComPtr<IAnimation> animation = AddAnimation(L"Walk");
    ComPtr<IEvent> event;
    BSTR name = SysAllocString(L"Step");
    BSTR param = SysAllocString(L"sound=step.wav");
    ASSERT_EQ(animation->CreateEvent(name, param, event.put()), S_OK);
    ASSERT_TRUE(event);
    BSTR got = nullptr;
    ASSERT_EQ(event->get_Parameter(&got), S_OK);
    EXPECT_STREQ(got, L"sound=step.wav");
    SysFreeString(got);
    ASSERT_EQ(event->get_Name(&got), S_OK);
    EXPECT_STREQ(got, L"Step");
    SysFreeString(got);
    LONG frame = -1, count = 0;
    event->get_Frame(&frame);
    EXPECT_EQ(frame, 0);
    animation->get_EventCount(&count);
    EXPECT_EQ(count, 1);

    StartUndo();
    EventLog log;
    ComPtr<CTestListener> listener;
    listener.Attach(new CTestListener(log, L"L"));
    ComPtr<IUserObject> object;
    ASSERT_EQ(event.As(&object), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(object->Listen(listener.Get(), eventProperty, SOURCE_PHASE, ltInstance, nullptr, &cookie), S_OK);
    // The heard column is a running total. -5 is stored as 0, which the event already has, so
    // nothing is heard. The first 12 counts one, its repeat none, and the last -5 moves 12 back to
    // 0 and makes two.
    const struct {
        LONG put;
        LONG stored;
        size_t heard;
    } frames[] = {{-5, 0, 0}, {12, 12, 1}, {12, 12, 1}, {-5, 0, 2}};
    for (const auto& c : frames) {
        ASSERT_EQ(event->put_Frame(c.put), S_OK);
        event->get_Frame(&frame);
        EXPECT_EQ(frame, c.stored) << c.put;
        EXPECT_EQ(log.heard.size(), c.heard) << c.put;
    }
    // The same text again still raises its change and records an undo step.
    while (handler_->Undo(1) == S_OK) {
    }
    log.Clear();
    // param still holds the text the event was created with, which is why it is freed only after
    // this call.
    ASSERT_EQ(event->put_Parameter(param), S_OK);
    EXPECT_EQ(log.heard.size(), 1u);
    EXPECT_EQ(handler_->Undo(1), S_OK);
    object->StopListening(cookie);
    SysFreeString(name);
    SysFreeString(param);
}

} // namespace
} // namespace kinovane::testing
