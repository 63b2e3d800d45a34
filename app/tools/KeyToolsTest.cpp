/*
 * Drives the tools that rotate, scale and move animation keys the way a mouse would, and checks
 * what they wrote. The fixture builds a small skeleton with one animation, starts each tool on its
 * host and view, and selects the arm unless a test picks other bones. A drag goes in as a start
 * point, moves and a release; the outcome is read back from the key tracks or from the posed
 * skeleton. Tests that run several cases over the same tracks mostly undo each drag, which checks
 * the undo and gives the next case the same starting keys.
 */
#include <gtest/gtest.h>

#include "BoneToolFixture.h"
#include "KeyTools.h"
#include "TestTree.h"
#include "ToolPrompter.h"
#include "commands/TransformList.h"
#include "model/ModelClassIDs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

CMat4 TurnZ(float degrees)
{
    CMat4 m;
    m.RotationZ(degrees * kDegrees);
    return m;
}

// root (1); arm (2) two units right of it with hand (3) two further; leg (4)
// two units left. "Walk" has 20 frames and stands at frame 5; the arm has
// rotation keys at frames 2, 8 and 12.
class KeyTools : public BoneToolFixture {
protected:
    // The tracks can be keyed only once the base fixture and AddArmAndLeg have run. The undo list
    // is cleared last, so that LastUndo and Undo see just the steps a test makes itself.
    void SetUp() override
    {
        BoneToolFixture::SetUp();
        AddArmAndLeg(20, 5);
        // The key at frame f turns the arm by 10 * f degrees: 20 at frame 2, 80 at frame 8, 120 at
        // frame 12. Frame 5, where the animation stands, has no key, so a key found there was made
        // by a tool.
        for (LONG frame : {2, 8, 12})
            ASSERT_EQ(Track(2, KeyKind::Rotation)->CreateFrame(frame, TurnZ(10.0f * float(frame)).m, 16), S_OK);
        SelectBones({2});
        handler_->Clear();
    }
    // Tools are shut down and released before the base fixture goes, since they were started on
    // its host and view.
    void TearDown() override
    {
        for (auto& tool : tools_)
            tool->Shutdown();
        tools_.clear();
        walk_ = nullptr;
        BoneToolFixture::TearDown();
    }

    // Goes from the bone to its keys for walk_ and on to the one track asked for. The checks are
    // EXPECT because ASSERT returns without a value, which a function that returns a pointer
    // cannot do.
    ComPtr<IKeyFrameList> Track(BYTE id, KeyKind kind)
    {
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(bones_[id]->GetAnimKeyList(walk_.Get(), unknown.put()), S_OK);
        ComPtr<IAnimKeyList> keys;
        EXPECT_EQ(unknown.As(&keys), S_OK);
        ComPtr<IUnknown> track;
        if (kind == KeyKind::Rotation)
            EXPECT_EQ(keys->GetRotationList(track.put()), S_OK);
        else if (kind == KeyKind::Translation)
            EXPECT_EQ(keys->GetTranslationList(track.put()), S_OK);
        else
            EXPECT_EQ(keys->GetScalingList(track.put()), S_OK);
        ComPtr<IKeyFrameList> list;
        EXPECT_EQ(track.As(&list), S_OK);
        return list;
    }

    // Every key of the track: frame and values.
    std::map<LONG, std::vector<float>> Keys(BYTE id, KeyKind kind)
    {
        std::map<LONG, std::vector<float>> keys;
        const ComPtr<IKeyFrameList> list = Track(id, kind);
        // A rotation key is read as a whole 4x4 matrix, 16 floats; translation and scale keys as
        // three.
        const LONG count = kind == KeyKind::Rotation ? 16 : 3;
        // The scan runs to 21, past the animation's 20 frames, so a key written just after the end
        // would also show up.
        for (LONG frame = 0; frame <= 21; ++frame)
            if (list->FrameExists(frame) == S_OK) {
                std::vector<float> values(static_cast<size_t>(count), 0.0f);
                EXPECT_EQ(list->GetValues(frame, values.data(), count), S_OK);
                keys[frame] = values;
            }
        return keys;
    }

    // Compares element by element with an absolute tolerance of 0.0001; tracks with different
    // value counts never match.
    static bool Near(const std::vector<float>& a, const std::vector<float>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::fabs(a[i] - b[i]) > 1e-4f)
                return false;
        return true;
    }

    // The pose of the whole skeleton at a frame, with keys interpolated. Tests index it by bone
    // id: [2] is the arm, [3] the hand.
    CTransformList Posed(LONG frame)
    {
        CTransformList list;
        EXPECT_EQ(skeleton_->BuildTransformListFrame(frame, walk_.Get(), list.entries, list.used, 256), S_OK);
        return list;
    }

    // Starts a tool and returns it. Attach takes over the reference the new object is born with;
    // tools_ holds a second one, so the tool outlives the caller's pointer and TearDown can still
    // shut it down.
    template <typename Tool, typename... Args>
    ComPtr<Tool> Make(Args... args)
    {
        ComPtr<Tool> tool;
        tool.Attach(new Tool(args...));
        EXPECT_EQ(tool->Startup(host_.Get(), view_.Get()), S_OK);
        tools_.push_back(ComPtr<CVisualPluginBase>(tool.Get()));
        return tool;
    }

    // A full drag with a stop halfway. The stop matters: rotation is half a degree a pixel, so a
    // tool that added each call's whole distance to the previous result would turn 10 + 20 = 30
    // degrees over 40 pixels instead of 20.
    static void Drag(IVisualPlugin* tool, SHORT view, float dx, float dy = 0)
    {
        ASSERT_EQ(tool->SetStartPoint(1, 3, view, 200, 200), S_OK);
        ASSERT_EQ(tool->SetCurPoint(1, 3, view, 200 + dx / 2, 200 + dy / 2), S_OK);
        ASSERT_EQ(tool->SetCurPoint(1, 3, view, 200 + dx, 200 + dy), S_OK);
        ASSERT_EQ(tool->SetLastPoint(1, 3, view), S_OK);
    }

    std::vector<ComPtr<CVisualPluginBase>> tools_;
};

// Half a degree a pixel makes 40 pixels 20 degrees, and angles are reported from 0 up to 360, so a
// turn of -20 reads 340. The view picks the one axis that turns, and the other two must stay at 0.
// The angles are read before the release, while the drag is still going on.
TEST_F(KeyTools, RotateKeyDragAnglesByView)
{
    struct Case {
        SHORT view;
        float dx;
        int axis;
        float angle;
    };
    const Case cases[] = {
        {4, 40, 2, 340}, // Front, right
        {4, -40, 2, 20}, // Front, left
        {5, 40, 2, 20},  // Back
        {0, 40, 1, 340}, // Top
        {3, 40, 0, 20},  // Right
    };
    for (const Case& c : cases) {
        auto tool = Make<CRotateKeyTool>(KeySpace::World);
        ASSERT_EQ(tool->SetStartPoint(1, 3, c.view, 200, 200), S_OK);
        ASSERT_EQ(tool->SetCurPoint(1, 3, c.view, 200 + c.dx, 200), S_OK);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(tool->CurrentAngles()[size_t(axis)], axis == c.axis ? c.angle : 0.0f)
                << "view " << c.view << " dx " << c.dx << " axis " << axis;
        ASSERT_EQ(tool->SetLastPoint(1, 3, c.view), S_OK);
        handler_->Undo(1);
    }
}

// Snapping goes to the nearest multiple of 15, not downwards: 44 pixels are 22 degrees and give
// 15, 46 pixels are 23 degrees and give 30, and 10 pixels are 5 degrees and give 0.
TEST_F(KeyTools, AngleSnappingRoundsToTheNearestStep)
{
    // The grid preferences the tools read: "./Schema/Preferences/Grid".
    const ComPtr<IUserClass> folder = DefineClassIn(record_, L"PreferenceFolder");
    const ComPtr<IUserClass> gridClass = DefineClassIn(record_, L"GridPreferences");
    AddPropertyIn(top_.Get(), gridClass.Get(), L"UseAngleSnap", L"Bool");
    AddPropertyIn(top_.Get(), gridClass.Get(), L"SnapAngle", L"Float");
    ComPtr<IUserObject> schema, preferences, grid;
    ASSERT_EQ(top_->GetObjectByPath(L"./Schema", schema.put()), S_OK);
    ASSERT_EQ(schema->CreateChild(L"Preferences", folder.Get(), nullptr, preferences.put()), S_OK);
    ASSERT_EQ(preferences->CreateChild(L"Grid", gridClass.Get(), nullptr, grid.put()), S_OK);
    SetBool(grid.Get(), L"UseAngleSnap", true);
    VARIANT step;
    step.vt = VT_R4;
    step.fltVal = 15;
    ASSERT_EQ(grid->SetValueByName(L"SnapAngle", &step), S_OK);
    // The preferences are in place and the host points at their tree before a tool is made.
    host_->userInterface = top_;
    struct Case {
        float dx; // the Right pane turns X by half a degree a pixel
        float angle;
    };
    for (const Case& c : {Case{44, 15}, Case{46, 30}, Case{10, 0}}) {
        auto tool = Make<CRotateKeyTool>(KeySpace::World);
        ASSERT_EQ(tool->SetStartPoint(1, 3, 3, 200, 200), S_OK);
        ASSERT_EQ(tool->SetCurPoint(1, 3, 3, 200 + c.dx, 200), S_OK);
        EXPECT_FLOAT_EQ(tool->CurrentAngles()[0], c.angle) << "a raw angle of " << c.dx / 2;
        ASSERT_EQ(tool->SetLastPoint(1, 3, 3), S_OK);
    }
}

// Only AnimationType 1 brings up the question. Yes sets the type to 0, No leaves it at 1, and
// types 0 and 2 pass through unasked and unchanged.
TEST_F(KeyTools, BecomingActiveOverVertexAnimationOffersSkeletalAnimation)
{
    struct Case {
        LONG type;
        int answer;
        bool asked;
        LONG after;
    };
    const ComPtr<IUserObject> view = AddViewPreferences(0);
    for (const Case& c :
         {Case{1, IDYES, true, 0}, Case{1, IDNO, true, 1}, Case{0, IDYES, false, 0}, Case{2, IDYES, false, 2}}) {
        VARIANT type;
        type.vt = VT_I4;
        type.lVal = c.type;
        ASSERT_EQ(view->SetValueByName(L"AnimationType", &type), S_OK);
        // Collects one caption for each prompt, so the comparison below also proves that the
        // question came exactly once, or not at all.
        std::vector<std::wstring> asked;
        const ToolPromptFunction previous = SetToolPrompter([&](HWND, const wchar_t* text, const wchar_t* caption,
                                                                UINT buttons) {
            EXPECT_EQ(buttons & MB_TYPEMASK, UINT(MB_YESNO));
            EXPECT_NE(std::wstring(text).find(L"Would you like to switch to skeletal animation?"), std::wstring::npos);
            asked.emplace_back(caption);
            return c.answer;
        });
        auto tool = Make<CRotateKeyTool>(KeySpace::World);
        EXPECT_EQ(tool->SetActive(1), S_OK);
        EXPECT_EQ(tool->SetActive(0), S_OK) << "becoming inactive asks nothing";
        // The prompter refers to this iteration's locals, so the previous one goes back before
        // they end.
        SetToolPrompter(previous);
        EXPECT_EQ(asked, c.asked ? std::vector<std::wstring>{L"Keyframe Rotation"} : std::vector<std::wstring>{})
            << "AnimationType " << c.type;
        // Starts at -1, a value no case expects, so a failed read cannot pass for a result.
        LONG after = -1;
        EXPECT_EQ(view->GetValueLongByName(L"AnimationType", &after), S_OK);
        EXPECT_EQ(after, c.after) << "AnimationType " << c.type << " answered " << c.answer;
    }
}

TEST_F(KeyTools, RotateKeyTurnsTheBoneInTheWorldAndKeysTheFrame)
{
    const CVec3 arm = PositionOf(Posed(5)[2]);
    auto tool = Make<CRotateKeyTool>(KeySpace::World);
    Drag(tool.Get(), 4, 40); // Z 340: 20 degrees clockwise
    EXPECT_EQ(Track(2, KeyKind::Rotation)->FrameExists(5), S_OK);
    const CVec3 hand = PositionOf(Posed(5)[3]);
    const CVec3 at5 = PositionOf(Posed(5)[2]);
    EXPECT_NEAR(at5.x, arm.x, 1e-4f) << "the arm turns in place";
    // At frame 5 the arm's key lies between 20 and 80 degrees; turned by
    // -20 the hand stands at the interpolated angle minus 20.
    const float angle = std::atan2(hand.y - at5.y, hand.x - at5.x) / kDegrees;
    // The original angle is measured after the undo instead of being computed, so the test does
    // not depend on how keys are interpolated. Using at5 for both angles is sound because the
    // arm's place does not change. With the original between 20 and 80 degrees, neither angle
    // comes near the jump of atan2 at 180.
    handler_->Undo(1);
    const CVec3 undone = PositionOf(Posed(5)[3]);
    const float original = std::atan2(undone.y - at5.y, undone.x - at5.x) / kDegrees;
    EXPECT_NEAR(angle, original - 20, 1e-2f);
    EXPECT_NE(Track(2, KeyKind::Rotation)->FrameExists(5), S_OK) << "undo removes the created key";
    EXPECT_EQ(LastUndo(), L"");
}

TEST_F(KeyTools, ApplyToChangesTheNamedKeyedFramesAndUndoRestoresEveryOne)
{
    struct Case {
        const char* what;
        LONG applyTo;
        bool outsideLoop;
        const char* changed; // frames whose key changed, "5" a created key
    };
    const Case cases[] = {
        {"Current Frame", 0, false, "5"},
        {"Current + Frames Before", 1, false, "2 5"},
        {"Current + Frames After", 2, false, "5 8 12"},
        {"Animation Loop with the frame outside it", 3, true, "12"},
        {"All Frames", 4, false, "2 5 8 12"},
    };
    ComPtr<IUserObject> walk;
    ASSERT_EQ(walk_.As(&walk), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT value;
        value.vt = VT_I4;
        // Outside the loop means a loop that starts at 10 with a range of 5: the key at 12 lies in
        // it, while the keys at 2 and 8 and the current frame 5 do not. Hence only 12 changes, and
        // no key is created at 5.
        value.lVal = c.outsideLoop ? 10 : 1;
        ASSERT_EQ(walk->SetValueByName(L"LoopStart", &value), S_OK);
        value.lVal = c.outsideLoop ? 5 : -1;
        ASSERT_EQ(walk->SetValueByName(L"LoopRange", &value), S_OK);
        // Drops whatever the property changes above may have recorded, so that Undo(1) below takes
        // back the drag.
        handler_->Clear();
        const auto before = Keys(2, KeyKind::Rotation);
        auto tool = Make<CRotateKeyTool>(KeySpace::Local);
        ASSERT_EQ(tool->put_ApplyTo(c.applyTo), S_OK);
        Drag(tool.Get(), 4, 40);
        const auto after = Keys(2, KeyKind::Rotation);
        std::string changed;
        // The map is ordered by frame, so the text lists the frames in ascending order. A frame
        // without an earlier key counts as changed.
        for (const auto& [frame, values] : after)
            if (!before.count(frame) || !Near(before.at(frame), values))
                changed += (changed.empty() ? "" : " ") + std::to_string(frame);
        EXPECT_EQ(changed, c.changed);
        for (const auto& [frame, values] : before)
            EXPECT_TRUE(after.count(frame)) << "frame " << frame << " keeps its key";
        // Each later frame turned from its own key: Z 340 in the bone's frame.
        if (c.applyTo == 2) {
            // The key at frame 8 stood at 80 degrees and must now stand at 60. Turning on from the
            // key made at frame 5 would give another angle.
            CMat4 want = TurnZ(-20);
            want.Multiply(TurnZ(80));
            EXPECT_TRUE(Near(after.at(8), std::vector<float>(want.m, want.m + 16)));
        }
        if (c.outsideLoop) {
            ASSERT_FALSE(host_->helpTexts.empty());
            EXPECT_EQ(host_->helpTexts.back().first,
                      L"The current frame is not in the animation loop range.\r\nChanges will not be visible.");
        }
        EXPECT_EQ(LastUndo(), L"Keyframe Rotation") << "the drag is one committed step";
        ASSERT_EQ(handler_->Undo(1), S_OK);
        const auto undone = Keys(2, KeyKind::Rotation);
        // Equal sizes together with the lookup below rule out a leftover key as well as a missing
        // one.
        EXPECT_EQ(undone.size(), before.size());
        for (const auto& [frame, values] : before)
            EXPECT_TRUE(undone.count(frame) && Near(undone.at(frame), values)) << "frame " << frame;
    }
}

// Rotate Key in world space turns the keys of the other frames in one pass of
// its own; with AffectChildren off the same turn goes frame by frame. Both
// write the arm the same keys, under a parent keyed to turn from frame to
// frame and an arm that is also scaled and moved by keys.
TEST_F(KeyTools, WorldTurnsOfTheOtherFramesAgreeWithTheFrameByFramePass)
{
    const float scale[3] = {1.0f, 2.0f, 0.5f}, offset[3] = {0.5f, 0.0f, 1.0f};
    // The root is keyed to different angles at frames 2 and 12, so one turn in the world means a
    // different turn in the arm's own frame from key to key.
    ASSERT_EQ(Track(1, KeyKind::Rotation)->CreateFrame(2, TurnZ(30).m, 16), S_OK);
    ASSERT_EQ(Track(1, KeyKind::Rotation)->CreateFrame(12, TurnZ(-45).m, 16), S_OK);
    ASSERT_EQ(Track(2, KeyKind::Scale)->CreateFrame(8, scale, 3), S_OK);
    ASSERT_EQ(Track(2, KeyKind::Translation)->CreateFrame(12, offset, 3), S_OK);
    CMat4 tilted;
    tilted.RotationXYZDegrees(20, 35, 0);
    view_->viewMatrix = tilted;
    struct Case {
        const char* what;
        SHORT view;
        float dx;
    };
    // In the front pane the drag turns about Z, as the root's keys do, so the order of those turns
    // makes no difference. The top pane turns about Y and the tilted view about an axis of its
    // own; there a mistake in handling the parent's rotation would show.
    const Case cases[] = {{"Front", 4, 40}, {"Top", 0, -30}, {"Perspective, about the view's axis", 6, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<LONG, std::vector<float>> turned[2];
        for (VARIANT_BOOL affectChildren : {VARIANT_TRUE, VARIANT_FALSE}) {
            handler_->Clear();
            auto tool = Make<CRotateKeyTool>(KeySpace::World);
            ASSERT_EQ(tool->put_ApplyTo(4), S_OK);
            ASSERT_EQ(tool->put_AffectChildren(affectChildren), S_OK);
            const auto before = Keys(2, KeyKind::Rotation);
            Drag(tool.Get(), c.view, c.dx);
            // Slot 0 holds the pass with AffectChildren on, slot 1 the frame-by-frame one. The
            // undo that follows lets both start from the same keys.
            turned[affectChildren ? 0 : 1] = Keys(2, KeyKind::Rotation);
            ASSERT_EQ(handler_->Undo(1), S_OK);
            const auto undone = Keys(2, KeyKind::Rotation);
            ASSERT_EQ(undone.size(), before.size());
            for (const auto& [frame, values] : before)
                ASSERT_TRUE(undone.count(frame) && Near(undone.at(frame), values)) << "frame " << frame;
        }
        ASSERT_EQ(turned[0].size(), turned[1].size());
        for (const auto& [frame, values] : turned[1]) {
            ASSERT_TRUE(turned[0].count(frame)) << "frame " << frame;
            EXPECT_TRUE(Near(turned[0].at(frame), values)) << "frame " << frame;
        }
        // By now the track is back to its original keys. Without this check, two passes that both
        // did nothing would agree and pass.
        EXPECT_FALSE(Near(turned[0].at(8), Keys(2, KeyKind::Rotation).at(8))) << "frame 8 turned";
    }
}

// An arm selected together with its hand needs a single entry, because the hand already follows
// the arm. The leg hangs from the root, so arm and leg need one each.
TEST_F(KeyTools, ChildrenAndNestedSelections)
{
    struct Case {
        const char* what;
        std::initializer_list<BYTE> selected;
        VARIANT_BOOL affectChildren;
        size_t entries;
        bool handStays;
    };
    const Case cases[] = {
        {"children follow by default", {2}, VARIANT_TRUE, 1, false},
        {"AffectChildren off keeps the child's world pose", {2}, VARIANT_FALSE, 1, true},
        {"a bone with its selected child gets one entry", {2, 3}, VARIANT_TRUE, 1, false},
        {"two separate bones get two", {2, 4}, VARIANT_TRUE, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelectBones(c.selected);
        const tagMatrix handBefore = Posed(5)[3];
        auto tool = Make<CRotateKeyTool>(KeySpace::World);
        ASSERT_EQ(tool->put_AffectChildren(c.affectChildren), S_OK);
        // The calls are spelled out instead of using Drag because the entries are counted once the
        // drag has begun.
        ASSERT_EQ(tool->SetStartPoint(1, 3, 4, 200, 200), S_OK);
        EXPECT_EQ(tool->EntryCount(), c.entries);
        ASSERT_EQ(tool->SetCurPoint(1, 3, 4, 260, 200), S_OK);
        ASSERT_EQ(tool->SetLastPoint(1, 3, 4), S_OK);
        const tagMatrix handAfter = Posed(5)[3];
        // The largest change in any matrix element, so the hand must keep its rotation as well as
        // its place. 60 pixels are 30 degrees, which carries a hand two units out by about one
        // unit, far above the 0.001 limit.
        float moved = 0;
        for (int i = 0; i < 16; ++i)
            moved = std::max(moved, std::fabs(handAfter.m[i] - handBefore.m[i]));
        EXPECT_EQ(moved < 1e-3f, c.handStays) << "moved " << moved;
        ASSERT_EQ(handler_->Undo(1), S_OK);
    }
}

// The factor is 1 + dx / 1000: 500 pixels give 1.5, and -2000 would give -1, which is held at
// 0.0001. The drag starts at 3000 so that even the long one to the left ends at a positive
// coordinate, 1000.
TEST_F(KeyTools, ScaleKeyFactors)
{
    struct Case {
        const char* what;
        float dx;
        VARIANT_BOOL lockY;
        float x, y;
    };
    const Case cases[] = {
        {"a factor below zero is written 0.0001", -2000, VARIANT_FALSE, 0.0001f, 0.0001f},
        {"500 pixels right is one and a half", 500, VARIANT_FALSE, 1.5f, 1.5f},
        {"LockY keeps the Y scale", 500, VARIANT_TRUE, 1.5f, 1.0f},
    };
    for (const Case& c : cases) {
        auto tool = Make<CScaleKeyTool>();
        ASSERT_EQ(tool->put_Uniform(VARIANT_TRUE), S_OK);
        ASSERT_EQ(tool->put_LockY(c.lockY), S_OK);
        ASSERT_EQ(tool->SetStartPoint(1, 3, 4, 3000, 200), S_OK);
        ASSERT_EQ(tool->SetCurPoint(1, 3, 4, 3000 + c.dx, 200), S_OK);
        ASSERT_EQ(tool->SetLastPoint(1, 3, 4), S_OK);
        float values[3] = {};
        ASSERT_EQ(Track(2, KeyKind::Scale)->GetValues(5, values, 3), S_OK) << c.what;
        EXPECT_NEAR(values[0], c.x, 1e-6f) << c.what;
        EXPECT_NEAR(values[1], c.y, 1e-6f) << c.what;
        ASSERT_EQ(handler_->Undo(1), S_OK);
    }
    // All factors 1 change nothing but still key the frame.
    auto tool = Make<CScaleKeyTool>();
    ASSERT_EQ(tool->Move(1, 1, 1, 0), S_OK);
    EXPECT_EQ(Track(2, KeyKind::Scale)->FrameExists(5), S_OK);
}

TEST_F(KeyTools, TranslateKeyMovesInTheWorldAndStaysFiniteAtAnyDepth)
{
    struct Case {
        const char* what;
        SHORT view;
        float cameraZ; // the camera's place along Z in the perspective pane
    };
    const Case cases[] = {
        {"front pane", 4, 0},
        {"perspective, bone in front", 6, -10},
        {"perspective, bone at the camera's depth", 6, 0},
        {"perspective, bone behind the camera", 6, 10},
    };
    float frontMove = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Places the bone in front of the camera, at its depth or behind it. At depth zero a
        // division by the distance would give an infinite move, which the isfinite check catches.
        view_->viewMatrix.Translation(0, 0, -c.cameraZ);
        const CVec3 before = PositionOf(Posed(5)[2]);
        auto tool = Make<CTranslateKeyTool>(KeySpace::World);
        Drag(tool.Get(), c.view, 50);
        const CVec3 after = PositionOf(Posed(5)[2]);
        const float move = after.x - before.x;
        EXPECT_TRUE(std::isfinite(after.x) && std::isfinite(after.y) && std::isfinite(after.z));
        // The front pane has to be the first case: its move sets the direction the perspective
        // cases are compared with. A product of zero passes, so a perspective drag may move
        // nothing but may not go backwards.
        if (c.view == 4)
            frontMove = move;
        else
            EXPECT_GE(move * frontMove, 0.0f) << "not reversed";
        EXPECT_NEAR(after.y, before.y, 1e-5f);
        ASSERT_EQ(handler_->Undo(1), S_OK);
    }
    EXPECT_NE(frontMove, 0.0f);

    // "World Space" to where the bone already is keys the frame and moves nothing.
    auto tool = Make<CTranslateKeyTool>(KeySpace::World);
    const CVec3 arm = PositionOf(Posed(5)[2]);
    ASSERT_EQ(tool->put_CoordSpace(1), S_OK);
    // In this coordinate space Move takes a position to go to, not a distance.
    ASSERT_EQ(tool->Move(arm.x, arm.y, arm.z, 0), S_OK);
    EXPECT_EQ(Track(2, KeyKind::Translation)->FrameExists(5), S_OK);
    const CVec3 still = PositionOf(Posed(5)[2]);
    EXPECT_NEAR(still.x, arm.x, 1e-4f);
    // Starts at 5 so that the 0 below must come from the getter; a negative granularity is stored
    // as 0.
    float granularity = 5;
    ASSERT_EQ(tool->put_Granularity(-2), S_OK);
    ASSERT_EQ(tool->get_Granularity(&granularity), S_OK);
    EXPECT_EQ(granularity, 0.0f);
}

// The calls of the drag still return S_OK when there is nothing to work on. The user learns of it
// through the help text, and no undo step is left behind.
TEST_F(KeyTools, WithoutAnimationOrBoneTheyTellAndCommitNothing)
{
    struct Case {
        bool animation;
        bool bone;
        const wchar_t* text;
    };
    const Case cases[] = {
        {false, true, L"Please select an animation."},
        {true, false, L"Please select at least one bone."},
    };
    for (const Case& c : cases) {
        host_->selectedAnimation = c.animation ? walk_ : nullptr;
        SelectBones(c.bone ? std::initializer_list<BYTE>{2} : std::initializer_list<BYTE>{});
        handler_->Clear();
        host_->helpTexts.clear();
        auto tool = Make<CRotateKeyTool>(KeySpace::World);
        Drag(tool.Get(), 4, 40);
        ASSERT_FALSE(host_->helpTexts.empty());
        EXPECT_EQ(host_->helpTexts.back().first, c.text);
        EXPECT_EQ(LastUndo(), L"");
    }
}

} // namespace
} // namespace kinovane::testing
