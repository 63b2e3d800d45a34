/*
 * Exercises the link on a small model with three bones, one animation standing at frame 4 and a
 * link that starts as Copy. A test typically writes a key on one bone's track and fires the
 * track's change event, which runs the link before the call returns, then reads the other bone's
 * track. Some tests call Run directly to check its result codes. Grab and LookAt are checked
 * through the posed matrix, the key transform times the local matrix.
 */
#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "KeyFrameListInterface.h"
#include "ModelTree.h"
#include "anim/AnimTree.h"
#include "classes/BuiltinClassIDs.h"
#include "math/Math3d.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kinovane::testing {
namespace {

// Two bones (IDs 1 and 2) and a third one apart, an animation with their key
// lists, and a link between the first two.
class AnimationLinks : public ModelTree {
protected:
    void SetUp() override
    {
        ModelTree::SetUp();
        // Bone IDs are set by property name, and a link whose bone is deleted empties its own
        // property by name, so the classes need these properties declared before any object is
        // used.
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
        // The link falls back to frame 1 when it cannot read the current frame, so a key that
        // turns up at 4 shows that the frame was really read.
        ASSERT_EQ(animation_->put_CurrentFrame(4), S_OK);
        ASSERT_EQ(top_->CreateChildByID(L"Link", kClassAnimationLink, nullptr, linkObject.put()), S_OK);
        ASSERT_EQ(linkObject.As(&link_), S_OK);
        ComPtr<IBone> control, linked;
        ASSERT_EQ(control_.As(&control), S_OK);
        ASSERT_EQ(linked_.As(&linked), S_OK);
        ASSERT_EQ(link_->putref_ControlBone(control.Get()), S_OK);
        // Only with the second bone set does the link begin to listen; after the first it still
        // lacks one and connects to nothing.
        ASSERT_EQ(link_->putref_LinkedBone(linked.Get()), S_OK);
    }
    void TearDown() override
    {
        // The link leaves the tree first, while the bones it listens to are still there.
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
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns one.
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
        // These are the numbers GetFrameList takes. The link's own kind has 1 and 2 the other way
        // round, scaling before translation. A bone without a key list gives null.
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
        // The key is written straight to the track and no undo unit is added here, so the undo
        // tests see only what the link records.
        ASSERT_EQ(track->SetValues(frame, values, 3), S_OK);
        ASSERT_EQ(track->FireChangeEvent(), S_OK);
    }

    // Gives "-" when the frame has no key, which keeps a missing key apart from one whose x is 0.
    // The fraction is cut off, so the tests use whole numbers.
    std::string KeyX(IUserObject* bone, LONG frame)
    {
        float v[3] = {};
        if (Track(bone, 1)->GetValues(frame, v, 3) != S_OK)
            return "-";
        return std::to_string(int(v[0]));
    }

    static void SetLocal(IUserObject* bone, const tagMatrix& local)
    {
        ComPtr<IBone> native;
        ASSERT_EQ(bone->QueryInterface(IID_PPV_ARGS(native.put())), S_OK);
        // put_LocalMatrix takes a pointer to a matrix it may change, hence the copy.
        tagMatrix m = local;
        ASSERT_EQ(native->put_LocalMatrix(&m), S_OK);
    }

    // Writes a key of any kind on the bone at the current frame and announces it.
    void WriteKey(IUserObject* bone, LONG type, const float* values, LONG count)
    {
        ComPtr<IKeyFrameList> track = Track(bone, type);
        ASSERT_TRUE(track);
        // 4 is the animation's current frame, the one at which the link reads the source and
        // writes the target.
        ASSERT_EQ(track->SetValues(4, const_cast<float*>(values), count), S_OK);
        ASSERT_EQ(track->FireChangeEvent(), S_OK);
    }

    // The bone's key transform at the current frame times its local matrix:
    // its world matrix for a bone directly under the skeleton.
    CMat4 PosedTopBone(IUserObject* bone)
    {
        CMat4 key;
        ComPtr<IAnimKeyList> keys = FindBoneKeyList(bone, animation_.Get());
        EXPECT_TRUE(keys);
        // EXPECT_TRUE records the failure but goes on, so the pointer is tested again before use.
        if (keys)
            keys->GetTransformByFrame(4, &key);
        tagMatrix local = CMat4();
        ComPtr<IBone> native;
        if (SUCCEEDED(bone->QueryInterface(IID_PPV_ARGS(native.put()))))
            native->get_LocalMatrix(&local);
        key.Multiply(local);
        return key;
    }

    bool HasKey(IUserObject* bone, LONG type)
    {
        // Sixteen floats hold the largest kind, rotation; translation and scaling fill only three.
        float v[16];
        return Track(bone, type)->GetValues(4, v, type == 0 ? 16 : 3) == S_OK;
    }

    ComPtr<IUserObject> control_, linked_, apart_;
    ComPtr<IAnimation> animation_;
    ComPtr<IAnimationLink> link_;
};

TEST_F(AnimationLinks, ACopyLinkCopiesKeyChangesBothWaysAtTheCurrentFrame)
{
    // A quarter turn about Z: the first row sends the X axis to Y. Its entries are 0, 1 and -1, so
    // the copy can be compared exactly.
    const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(Track(control_.Get(), 0)->SetValues(4, turn, 16), S_OK);
    ASSERT_EQ(Track(control_.Get(), 0)->FireChangeEvent(), S_OK);
    float got[16] = {};
    ASSERT_EQ(Track(linked_.Get(), 0)->GetValues(4, got, 16), S_OK);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(got[i], turn[i]) << i;
    // Only the kind of track that changed is copied, so a rotation key leaves the linked bone
    // without a translation key.
    EXPECT_EQ(KeyX(linked_.Get(), 4), "-");

    // The linked bone now plays the source, and the control bone receives the key.
    MoveKey(linked_.Get(), 4, 7);
    EXPECT_EQ(KeyX(control_.Get(), 4), "7");
    // Another bone's keys reach nobody.
    MoveKey(apart_.Get(), 4, 9);
    EXPECT_EQ(KeyX(control_.Get(), 4), "7");
    EXPECT_EQ(KeyX(linked_.Get(), 4), "7");
}

// The keys a link writes are announced like those of a key editor, so that
// views redraw and links further along follow; the link's own announcements
// do not start it again.
TEST_F(AnimationLinks, TheKeysALinkWritesAreAnnouncedOnce)
{
    ComPtr<IUserObject> skeleton;
    ASSERT_EQ(control_->GetParent(skeleton.put()), S_OK);
    EventLog log;
    // Names the bone whose track announced a change, as a view would see it.
    ComPtr<CTestListener> view;
    // Attach takes over the reference the new listener starts with, so it is not counted twice.
    view.Attach(new CTestListener(log, L"view", [&log](tagVornEvent& event) {
        ComPtr<IUserObject> keys, bone;
        // The event's object is the track; its parent is the key list and the parent of that the
        // bone.
        if (event.obj && SUCCEEDED(event.obj->GetParent(keys.put())) && keys &&
            SUCCEEDED(keys->GetParent(bone.put())) && bone)
            log.Note(NameOf(bone.Get()));
    }));
    DWORD cookie = 0;
    // Listening at the skeleton brings the view the events of every bone below it.
    ASSERT_EQ(skeleton->Listen(view.Get(), eventRefresh, BUBBLE_PHASE, ltInstance, nullptr, &cookie), S_OK);

    const struct {
        LONG option;
        std::wstring announced;
    } cases[] = {
        {0, L"Control Linked"},
        {1, L"Control Linked"},
        // Grab writes rotation, translation and scaling of the linked bone.
        {2, L"Control Linked Linked Linked"},
        {3, L"Control Linked"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(link_->put_Options(c.option), S_OK);
        // The log is emptied after the option is set, so only announcements of the key change are
        // counted.
        log.Clear();
        MoveKey(control_.Get(), 4, 3);
        // Which of the two announcements arrives first depends on where
        // the link listens; the count is what matters.
        std::vector<std::wstring> bones;
        // Lines with a colon are left out; what remains are the bare bone names noted above.
        for (const std::wstring& line : log.lines)
            if (line.find(L':') == std::wstring::npos)
                bones.push_back(line);
        std::sort(bones.begin(), bones.end());
        std::wstring announced;
        for (const std::wstring& bone : bones)
            announced += (announced.empty() ? L"" : L" ") + bone;
        // For Grab one move gives four names: Control for the edited key and Linked once for each
        // of its three tracks. Had the link answered its own events, there would be more.
        EXPECT_EQ(announced, c.announced) << "option " << c.option;
    }

    // A second link carries the first one's write on to a third bone.
    ASSERT_EQ(link_->put_Options(0), S_OK);
    ComPtr<IUserObject> secondObject;
    ComPtr<IAnimationLink> second;
    ASSERT_EQ(top_->CreateChildByID(L"Second", kClassAnimationLink, nullptr, secondObject.put()), S_OK);
    ASSERT_EQ(secondObject.As(&second), S_OK);
    ComPtr<IBone> linked, apart;
    ASSERT_EQ(linked_.As(&linked), S_OK);
    ASSERT_EQ(apart_.As(&apart), S_OK);
    ASSERT_EQ(second->putref_ControlBone(linked.Get()), S_OK);
    ASSERT_EQ(second->putref_LinkedBone(apart.Get()), S_OK);
    // The first link writes 8 to the linked bone and announces it. The second link hears that, and
    // as its own running flag is clear, it writes 8 to the third bone.
    MoveKey(control_.Get(), 4, 8);
    EXPECT_EQ(KeyX(linked_.Get(), 4), "8");
    EXPECT_EQ(KeyX(apart_.Get(), 4), "8");
    // TearDown removes only the first link, so the second one is removed here.
    top_->RemoveChild(secondObject.Get());
    skeleton->StopListening(cookie);
}

TEST_F(AnimationLinks, ADisabledLinkDoesNotListenButRunsWhenAsked)
{
    // Connect returns early for a disabled link, leaving it without subscriptions.
    ASSERT_EQ(link_->put_Enabled(VARIANT_FALSE), S_OK);
    MoveKey(control_.Get(), 6, 5);
    EXPECT_EQ(KeyX(linked_.Get(), 6), "-");
    ComPtr<IAnimKeyList> keys = FindBoneKeyList(control_.Get(), animation_.Get());
    // Run takes the frame from its argument, here 6, not the animation's current frame 4, and does
    // not look at the enabled flag.
    ASSERT_EQ(link_->Run(6, animation_.Get(), keys.Get(), Track(control_.Get(), 1).Get()), S_OK);
    EXPECT_EQ(KeyX(linked_.Get(), 6), "5");
}

TEST_F(AnimationLinks, TheCopiedKeyIsOneUndoStep)
{
    // Undo starts after SetUp, so building the model leaves no steps to undo.
    StartUndo();
    MoveKey(control_.Get(), 4, 3);
    EXPECT_EQ(KeyX(linked_.Get(), 4), "3");
    // The control key was written without an undo unit and the linked key with one. A single undo
    // therefore removes the linked key, while the control bone keeps its 3.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(KeyX(linked_.Get(), 4), "-");
    EXPECT_EQ(KeyX(control_.Get(), 4), "3");
}

TEST_F(AnimationLinks, OptionsRecordNoUndoStepButEnabledDoes)
{
    StartUndo();
    ASSERT_EQ(link_->put_Options(1), S_OK);
    // S_FALSE says there was nothing to undo.
    EXPECT_EQ(handler_->Undo(1), S_FALSE);
    ASSERT_EQ(link_->put_Options(0), S_OK);
    ASSERT_EQ(link_->put_Enabled(VARIANT_FALSE), S_OK);
    // Setting the option back to 0 left no step either, so this undo reaches the change of
    // Enabled.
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
    // Each of the three objects is left out in turn; Run refuses before it looks at any track.
    EXPECT_EQ(link_->Run(4, nullptr, controlKeys.Get(), move.Get()), E_FAIL);
    EXPECT_EQ(link_->Run(4, animation_.Get(), nullptr, move.Get()), E_FAIL);
    EXPECT_EQ(link_->Run(4, animation_.Get(), controlKeys.Get(), nullptr), E_FAIL);
    // The third bone is neither end of the link, so CopyKey finds no target for its key.
    EXPECT_EQ(link_->Run(4, animation_.Get(), apartKeys.Get(), Track(apart_.Get(), 1).Get()), E_FAIL);
    // Storing an unknown option succeeds; only running the link with it fails.
    ASSERT_EQ(link_->put_Options(7), S_OK);
    EXPECT_EQ(link_->Run(4, animation_.Get(), controlKeys.Get(), move.Get()), E_FAIL);
}

CMat4 Translated(float x, float y, float z)
{
    CMat4 m;
    m.Translation(x, y, z);
    return m;
}

// The tolerance allows for float rounding in inverses, products and the passage through Euler
// angles.
void ExpectNear(const tagMatrix& got, const tagMatrix& want, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-4f) << what << " element " << i;
}

// Control and linked bone stand mirrored across the X plane; in the second
// row the linked bone is also turned half about Y, so its Z axis is the one
// that points against the mirrored control's.
TEST_F(AnimationLinks, AMirrorLinkMirrorsTranslationsAndRotations)
{
    CMat4 turned;
    turned.RotationY(3.14159265f);
    // The move is appended after the turn, so the bone stays at x = 2. In the other order the half
    // turn would carry it to x = -2.
    turned.Multiply(Translated(2, 0, 0));
    // The source keys are (1,2,3) and (0.3, 0.2, -0.4). In the first row the signs are (1,-1,-1),
    // as X opposes X. In the second they are (-1,-1,1): translation becomes (1,2,-3) and rotation
    // (-0.3, -0.2, -0.4).
    const struct {
        const char* name;
        tagMatrix linkedLocal;
        float moved[3];
        float rotated[3];
    } cases[] = {
        {"mirror image", Translated(2, 0, 0), {-1, 2, 3}, {0.3f, -0.2f, 0.4f}},
        {"turned about Y", turned, {1, 2, -3}, {-0.3f, -0.2f, -0.4f}},
    };
    SetLocal(control_.Get(), Translated(-2, 0, 0));
    ASSERT_EQ(link_->put_Options(1), S_OK);
    for (const auto& c : cases) {
        // The link works out the signs from the bones' world matrices at each key, so the new
        // local matrix takes effect without connecting again.
        SetLocal(linked_.Get(), c.linkedLocal);
        const float move[3] = {1, 2, 3}, scale[3] = {1, 2, 3};
        CMat4 turn;
        turn.RotationXYZ(0.3f, 0.2f, -0.4f);
        WriteKey(control_.Get(), 1, move, 3);
        WriteKey(control_.Get(), 0, turn.m, 16);
        WriteKey(control_.Get(), 2, scale, 3);

        float moved[3] = {}, scaled[3] = {};
        CMat4 rotated;
        ASSERT_EQ(Track(linked_.Get(), 1)->GetValues(4, moved, 3), S_OK) << c.name;
        ASSERT_EQ(Track(linked_.Get(), 0)->GetValues(4, rotated.m, 16), S_OK) << c.name;
        ASSERT_EQ(Track(linked_.Get(), 2)->GetValues(4, scaled, 3), S_OK) << c.name;
        CMat4 expected;
        expected.RotationXYZ(c.rotated[0], c.rotated[1], c.rotated[2]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(moved[i], c.moved[i], 1e-5f) << c.name << " translation " << i;
            // Scaling passes through a Mirror link untouched, so it is compared exactly.
            EXPECT_EQ(scaled[i], scale[i]) << c.name << " scaling " << i;
        }
        ExpectNear(rotated, expected, std::string(c.name) + " rotation");
    }
}

TEST_F(AnimationLinks, AGrabLinkKeepsTheOffsetItMeasuredWhenItConnected)
{
    // This has to come before the option is set, because the offset is measured at that moment and
    // not again when keys change.
    SetLocal(linked_.Get(), Translated(0, 10, 0));
    // Connecting measures the linked bone 10 above the controller.
    ASSERT_EQ(link_->put_Options(2), S_OK);
    const CMat4 offset = Translated(0, 10, 0);

    const float move[3] = {5, 0, 0};
    WriteKey(control_.Get(), 1, move, 3);
    // The expected pose is built the way the link builds it: the offset first, then the
    // controller's world matrix.
    CMat4 wanted = offset;
    wanted.Multiply(PosedTopBone(control_.Get()));
    ExpectNear(PosedTopBone(linked_.Get()), wanted, "after a move");
    // The controller moved only along X, so the linked bone must stay 10 above it.
    EXPECT_NEAR(PosedTopBone(linked_.Get()).m[13], 10, 1e-5f);

    CMat4 turn;
    turn.RotationZ(1.0f);
    // Turning the controller swings the linked bone around it at a distance of 10. The link must
    // therefore write a new translation for the linked bone although only a rotation changed here.
    WriteKey(control_.Get(), 0, turn.m, 16);
    wanted = offset;
    wanted.Multiply(PosedTopBone(control_.Get()));
    ExpectNear(PosedTopBone(linked_.Get()), wanted, "after a turn");
}

TEST_F(AnimationLinks, ALookAtLinkTurnsTheLinkedBonesZAxisToTheController)
{
    SetLocal(control_.Get(), Translated(0, 0, 10));
    ASSERT_EQ(link_->put_Options(3), S_OK);
    // Key and local matrix add up to (0+10, 0, 10-10), which puts the controller at (10,0,0) while
    // the linked bone sits at the origin.
    const float move[3] = {10, 0, -10};
    WriteKey(control_.Get(), 1, move, 3);
    const CMat4 linked = PosedTopBone(linked_.Get());
    // Elements 8 to 10 are the Z axis row, which must now point along world X.
    EXPECT_NEAR(linked.m[8], 1, 1e-5f);
    EXPECT_NEAR(linked.m[9], 0, 1e-5f);
    EXPECT_NEAR(linked.m[10], 0, 1e-5f);
    EXPECT_TRUE(HasKey(linked_.Get(), 0));
    // LookAt turns the bone but does not move or scale it, so these two tracks stay empty.
    EXPECT_FALSE(HasKey(linked_.Get(), 1));
    EXPECT_FALSE(HasKey(linked_.Get(), 2));
}

TEST_F(AnimationLinks, GrabAndLookAtRefuseAControllerBelowTheLinkedBone)
{
    // The new bone is a child of the linked bone, so any key on the linked bone would move the
    // controller as well.
    ComPtr<IUserObject> below = AddBone(linked_.Get(), L"Below", 4);
    ComPtr<IBone> belowBone;
    ASSERT_EQ(below.As(&belowBone), S_OK);
    ASSERT_EQ(link_->putref_ControlBone(belowBone.Get()), S_OK);
    ComPtr<IAnimKeyList> keys = FindBoneKeyList(below.Get(), animation_.Get());
    ASSERT_TRUE(keys);
    for (LONG option : {2, 3}) {
        ASSERT_EQ(link_->put_Options(option), S_OK);
        // The changed bone is the controller, so the key counts as related; the refusal comes from
        // the controller lying below the linked bone.
        EXPECT_EQ(link_->Run(4, animation_.Get(), keys.Get(), Track(below.Get(), 1).Get()), E_FAIL) << option;
        ComPtr<IAnimKeyList> apartKeys = FindBoneKeyList(apart_.Get(), animation_.Get());
        // The third bone is no ancestor of either linked bone, so its key is turned away as
        // unrelated.
        EXPECT_EQ(link_->Run(4, animation_.Get(), apartKeys.Get(), Track(apart_.Get(), 1).Get()), E_FAIL) << option;
    }
    // The refusals come before any write, so the linked bone has no rotation key.
    EXPECT_FALSE(HasKey(linked_.Get(), 0));
}

TEST_F(AnimationLinks, DeletingALinkedBoneClearsTheLinkAndUndoLinksItAgain)
{
    StartUndo();
    ComPtr<IUserObject> skeleton;
    ASSERT_EQ(control_->GetParent(skeleton.put()), S_OK);
    // Removing the bone makes the link empty its ControlBone property; the other bone stays
    // linked.
    ASSERT_EQ(skeleton->RemoveChild(control_.Get()), S_OK);
    ComPtr<IBone> bone;
    EXPECT_EQ(link_->get_ControlBone(bone.put()), E_FAIL);
    ASSERT_EQ(link_->get_LinkedBone(bone.put()), S_OK);

    // One undo brings back both the bone and the link's reference to it.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    ASSERT_EQ(link_->get_ControlBone(bone.put()), S_OK);
    ComPtr<IUserObject> restored;
    // The bone is looked up by name again, so the comparison shows that the link holds the object
    // now standing in the tree.
    ASSERT_EQ(skeleton->GetChildByName(L"Control", restored.put()), S_OK);
    EXPECT_TRUE(SameComObject(bone.Get(), restored.Get()));
}

} // namespace
} // namespace kinovane::testing
