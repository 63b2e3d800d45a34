/*
 * Tests the inverse kinematics tool on a small posed skeleton, driving it through the calls a view
 * makes: press, move, release, hovering and cursor requests. The fixture swaps in a key-state
 * reader fed from held_, so a test can hold Shift or Ctrl without a keyboard. Results are read
 * back from outside the tool: bone flags, keys at frame 5, the pose rebuilt from the animation,
 * the undo history and what the view recorded. Hooks such as the lock bar maker and the prompter
 * are put back by the tests that replace them.
 */
#include <gtest/gtest.h>

#include "BoneToolFixture.h"
#include "IkTargetMarker.h"
#include "IkTool.h"
#include "SettingsKey.h"
#include "ToolHelpers.h"
#include "ToolPrompter.h"
#include "com/TypeInfo.h"
#include "commands/TransformList.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// root (1) > arm (2) > hand (3), each two units right of its parent; leg (4)
// two units left of the root. "Walk" stands at frame 5 of 20; the hand is
// selected.
class IkTool : public BoneToolFixture {
protected:
    void SetUp() override
    {
        BoneToolFixture::SetUp();
        AddArmAndLeg(20, 5);
        host_->selectedBone = bones_[3];
        tool_.Attach(new CAnimateIKTool());
        ASSERT_EQ(tool_->Startup(host_.Get(), view_.Get()), S_OK);
        // The reader captures this fixture, so TearDown has to put the previous one back before
        // the fixture goes.
        previousKeys_ = ReplaceKeyStateReader([this](int key) { return held_.count(key) > 0; });
        // Drops the undo steps recorded while the scene was built, so a test that expects an empty
        // LastUndo() sees only what the tool did.
        handler_->Clear();
    }
    void TearDown() override
    {
        ReplaceKeyStateReader(previousKeys_);
        tool_->Shutdown();
        tool_ = nullptr;
        walk_ = nullptr;
        BoneToolFixture::TearDown();
    }

    bool Flag(BYTE id, const wchar_t* name)
    {
        BOOL on = FALSE;
        EXPECT_EQ(Object(id)->GetValueBoolByName(name, &on), S_OK);
        return on != FALSE;
    }

    // Rebuilds the whole pose from the animation at frame 5, so it shows what was really written
    // and not what the tool holds in memory.
    CVec3 Posed(BYTE id)
    {
        CTransformList list;
        EXPECT_EQ(skeleton_->BuildTransformListFrame(5, walk_.Get(), list.entries, list.used, 256), S_OK);
        return PositionOf(list[id]);
    }

    // Presses and releases with no move in between; id 0 stands for empty space. The keys stay
    // held through both calls and are let go afterwards, so that the next call starts without
    // modifiers.
    void Click(BYTE id, std::set<int> keys)
    {
        held_ = std::move(keys);
        view_->click = id ? Object(id) : nullptr;
        ASSERT_EQ(tool_->SetStartPoint(1, 3, 4, 100, 100), S_OK);
        ASSERT_EQ(tool_->SetLastPoint(1, 3, 4), S_OK);
        held_.clear();
    }

    // False also when the bone has no key list for the animation or no rotation track. The other
    // tracks are not looked at.
    bool KeyedAt5(BYTE id)
    {
        ComPtr<IUnknown> unknown;
        ComPtr<IAnimKeyList> keys;
        ComPtr<IUnknown> track;
        ComPtr<IKeyFrameList> list;
        if (FAILED(bones_[id]->GetAnimKeyList(walk_.Get(), unknown.put())) || FAILED(unknown.As(&keys)) ||
            FAILED(keys->GetRotationList(track.put())) || FAILED(track.As(&list)))
            return false;
        return list->FrameExists(5) == S_OK;
    }

    ComPtr<CAnimateIKTool> tool_;
    std::set<int> held_;
    KeyStateReader previousKeys_;
};

// A lock bar that keeps what the tool tells it, over a plain window.
struct LockBarJournal {
    // The journal lives in the test and outlasts the bar, which the tool destroys by itself, so
    // the recorded calls and alive can still be read afterwards.
    int opened = 0;
    POINT place{};
    HWND owner = nullptr;
    std::vector<IUserObject*> bones;
    bool alive = false;
};

class CJournalLockBar final : public CIkLockBar {
public:
    explicit CJournalLockBar(LockBarJournal& journal) : journal_(journal) {}
    ~CJournalLockBar() override
    {
        if (window_)
            DestroyWindow(window_);
        journal_.alive = false;
    }
    HRESULT Open(IEditCharacter*, HWND owner, POINT place) noexcept override
    {
        ++journal_.opened;
        journal_.place = place;
        journal_.owner = owner;
        journal_.alive = true;
        // The owner is only noted in the journal and not given to the window. A real window is
        // needed because the test moves it and expects the tool to store the place it was moved
        // to.
        window_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, place.x, place.y, 129, 40, nullptr,
                                  nullptr, nullptr, nullptr);
        return window_ ? S_OK : E_FAIL;
    }
    void SetBone(IUserObject* bone) noexcept override { journal_.bones.push_back(bone); }
    HWND Window() const noexcept override { return window_; }

private:
    LockBarJournal& journal_;
    HWND window_ = nullptr;
};

TEST_F(IkTool, TheLockBarOpensWhereItWasLeftFollowsTheHoveredBoneAndKeepsItsPlace)
{
    LockBarJournal journal;
    const IkLockBarMaker previous =
        SetIkLockBarMaker([&journal] { return std::make_unique<CJournalLockBar>(journal); });
    {
        const CSettingsKey key("IK");
        ASSERT_TRUE(WriteDword(key.Handle(), "ToolbarX", 37));
        ASSERT_TRUE(WriteDword(key.Handle(), "ToolbarY", 52));
    }
    ASSERT_EQ(tool_->SetActive(1), S_OK);
    ASSERT_EQ(tool_->SetActive(1), S_OK) << "an open bar is not opened again";
    EXPECT_EQ(journal.opened, 1);
    EXPECT_EQ(journal.place.x, 37);
    EXPECT_EQ(journal.place.y, 52);

    view_->click = Object(2);
    ASSERT_EQ(tool_->OnMouseMove(3, 4, 100, 100), S_OK);
    view_->click = nullptr;
    ASSERT_EQ(tool_->OnMouseMove(3, 4, 150, 150), S_OK);
    EXPECT_EQ(journal.bones, (std::vector<IUserObject*>{Object(2).Get(), nullptr}));

    ASSERT_NE(tool_->LockBar(), nullptr);
    // Moves the window only: the flags keep its size, order and activation. 61 and 73 differ from
    // the stored 37 and 52, so the values read later cannot be the old ones.
    SetWindowPos(tool_->LockBar()->Window(), nullptr, 61, 73, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(tool_->SetActive(0), S_OK);
    EXPECT_FALSE(journal.alive) << "inactive, the bar is closed";
    EXPECT_EQ(tool_->LockBar(), nullptr);
    {
        const CSettingsKey key("IK");
        EXPECT_EQ(ReadDword(key.Handle(), "ToolbarX"), std::optional<DWORD>(61));
        EXPECT_EQ(ReadDword(key.Handle(), "ToolbarY"), std::optional<DWORD>(73));
    }
    ASSERT_EQ(tool_->SetActive(1), S_OK);
    EXPECT_EQ(journal.opened, 2);
    EXPECT_EQ(journal.place.x, 61) << "opened where it was left";
    tool_->Shutdown();
    EXPECT_FALSE(journal.alive) << "shut down, the bar goes";
    // The maker captures the local journal, so it has to be replaced before the test returns. The
    // tool is then started again because TearDown shuts it down once more.
    SetIkLockBarMaker(previous);
    tool_->Startup(host_.Get(), view_.Get());
}

TEST_F(IkTool, WithoutALockBarMakerItWorksWithoutABar)
{
    const IkLockBarMaker previous = SetIkLockBarMaker(nullptr);
    ASSERT_EQ(tool_->SetActive(1), S_OK);
    EXPECT_EQ(tool_->LockBar(), nullptr);
    ASSERT_EQ(tool_->OnMouseMove(3, 4, 100, 100), S_OK);
    ASSERT_EQ(tool_->SetActive(0), S_OK);
    SetIkLockBarMaker(previous);
}

TEST_F(IkTool, BecomingActiveOverVertexAnimationAsksUnderItsOwnCaption)
{
    const ComPtr<IUserObject> view = AddViewPreferences(1);
    std::vector<std::wstring> asked;
    // Answers yes in place of a message box and keeps each caption. The single expected entry also
    // shows that deactivating does not ask.
    const ToolPromptFunction previous = SetToolPrompter([&](HWND, const wchar_t*, const wchar_t* caption, UINT) {
        asked.emplace_back(caption);
        return IDYES;
    });
    ASSERT_EQ(tool_->SetActive(1), S_OK);
    ASSERT_EQ(tool_->SetActive(0), S_OK);
    SetToolPrompter(previous);
    EXPECT_EQ(asked, std::vector<std::wstring>{L"Inverse Kinematics"});
    LONG type = -1;
    EXPECT_EQ(view->GetValueLongByName(L"AnimationType", &type), S_OK);
    EXPECT_EQ(type, 0);
}

TEST_F(IkTool, ADragDrawsTheTargetSphereAndItsShadowAndRestoresTheViewsStates)
{
    ASSERT_EQ(BuildIkTargetMarker(), S_OK);
    IMesh* marker = IkTargetMarker();
    ASSERT_NE(marker, nullptr);
    ASSERT_EQ(BuildIkTargetMarker(), S_OK);
    EXPECT_EQ(IkTargetMarker(), marker) << "built once";
    // Each value differs from the one the sphere or the shadow is drawn with, so a state left
    // behind would show: state 1 is 7 here and 0 while the sphere is drawn.
    const std::map<ULONG, ULONG> before{{1, 7}, {3, 0}, {4, 0}, {5, 0}, {8, 1}};
    view_->renderStates = before;

    ASSERT_EQ(tool_->Render(3, 4), S_OK);
    EXPECT_TRUE(view_->meshes.empty()) << "no drag, no target";

    struct Case {
        float frameScale;
        float scale;
    };
    // The marker is three times the view's frame scale, so 2 gives 6. A frame scale of zero or
    // less counts as 0.00001, which keeps the marker's scale positive.
    for (const Case& c : {Case{2, 6}, Case{0, 3 * 0.00001f}, Case{-1, 3 * 0.00001f}}) {
        view_->frameScale = c.frameScale;
        view_->meshes.clear();
        view_->click = Object(3);
        ASSERT_EQ(tool_->SetStartPoint(1, 3, 4, 100, 100), S_OK);
        const CVec3 start = Posed(3);
        ASSERT_EQ(tool_->Render(3, 4), S_OK);
        ASSERT_EQ(tool_->SetLastPoint(1, 3, 4), S_OK);
        // Takes the drag back so that the next case starts from the same pose.
        handler_->Undo(1);
        ASSERT_EQ(view_->meshes.size(), 2u) << "frame scale " << c.frameScale;
        const auto& sphere = view_->meshes[0];
        const auto& shadow = view_->meshes[1];
        EXPECT_EQ(sphere.mesh, marker);
        EXPECT_EQ(sphere.color, view_->toolColor);
        EXPECT_NEAR(sphere.world.m[0], c.scale, 1e-9f);
        EXPECT_NEAR(sphere.world.m[5], c.scale, 1e-9f);
        EXPECT_NEAR(sphere.world.m[12], start.x, 1e-4f) << "at the target";
        EXPECT_NEAR(sphere.world.m[13], start.y, 1e-4f);
        EXPECT_EQ((std::map<ULONG, ULONG>{{1, sphere.states.at(1)},
                                          {3, sphere.states.at(3)},
                                          {4, sphere.states.at(4)},
                                          {5, sphere.states.at(5)}}),
                  (std::map<ULONG, ULONG>{{1, 0}, {3, 1}, {4, 3}, {5, 4}}));
        EXPECT_EQ(shadow.color, 0xFFD0D0D0u);
        // m[5] scales y and m[13] moves along it, so with both zero every point of the shadow lies
        // at y = 0.
        EXPECT_EQ(shadow.world.m[5], 0.0f) << "flattened";
        EXPECT_EQ(shadow.world.m[13], 0.0f) << "onto the ground";
        EXPECT_EQ(shadow.states.at(8), 0u);
        EXPECT_EQ(view_->renderStates, before) << "the view's states come back";
    }
    ReleaseIkTargetMarker();
    EXPECT_EQ(IkTargetMarker(), nullptr);
}

TEST_F(IkTool, ShiftOrCtrlOverABoneShowsTheCursorOfTheFlagAClickToggles)
{
    const HMODULE module = GetModuleHandleW(nullptr);
    struct Case {
        std::set<int> keys;
        bool overBone;
        WORD cursor; // 0: not handled
    };
    // With both keys held the Ctrl cursor wins, and a key held over empty space is left unhandled.
    for (const Case& c : {Case{{}, true, 0}, Case{{VK_SHIFT}, true, 402}, Case{{VK_CONTROL}, true, 104},
                          Case{{VK_SHIFT, VK_CONTROL}, true, 104}, Case{{VK_SHIFT}, false, 0}}) {
        held_ = c.keys;
        view_->click = c.overBone ? Object(2) : nullptr;
        // Clears the cursor left by the case before, so that only one set by this call can match.
        SetCursor(nullptr);
        LONG handled = -1;
        ASSERT_EQ(tool_->OnSetCursor(3, 4, 100, 100, &handled), S_OK);
        EXPECT_EQ(handled, c.cursor ? 1 : 0) << "cursor " << c.cursor;
        if (c.cursor) {
            // LoadCursorW hands back the same shared handle for a resource already loaded, so the
            // handles can be compared.
            const HCURSOR expected = LoadCursorW(module, MAKEINTRESOURCEW(c.cursor));
            ASSERT_NE(expected, nullptr) << "cursor " << c.cursor << " is in the resources";
            EXPECT_EQ(GetCursor(), expected) << "cursor " << c.cursor;
        }
    }
    held_.clear();
}

TEST_F(IkTool, FlagClicksToggleAndStartNoDrag)
{
    struct Case {
        std::set<int> keys;
        bool locked, anchor;
    };
    const Case cases[] = {
        {{VK_SHIFT}, true, false},
        {{VK_CONTROL}, false, true},
        {{VK_SHIFT, VK_CONTROL}, true, true},
    };
    // Each case clicks twice with the same keys, and the second click leaves both flags off for
    // the next case. Bone 2 is clicked while bone 3 stays selected; an unmoved hand shows that no
    // pull began.
    for (const Case& c : cases) {
        const CVec3 hand = Posed(3);
        Click(2, c.keys);
        EXPECT_EQ(Flag(2, L"Locked"), c.locked);
        EXPECT_EQ(Flag(2, L"IsAnchor"), c.anchor);
        EXPECT_FALSE(tool_->Dragging());
        EXPECT_NE(LastUndo(), L"Inverse Kinematics") << "no pull";
        EXPECT_FALSE(KeyedAt5(2));
        EXPECT_NEAR(Posed(3).x, hand.x, 1e-5f);
        Click(2, c.keys);
        EXPECT_FALSE(Flag(2, L"Locked")) << "a second click toggles back";
        EXPECT_FALSE(Flag(2, L"IsAnchor"));
    }
}

TEST_F(IkTool, ASecondAnchorClearsTheFirst)
{
    // Bone 4 lies on another branch than bone 2, so the rule of one anchor is tested over the
    // whole skeleton and not just along a chain.
    Click(2, {VK_CONTROL});
    Click(4, {VK_CONTROL});
    EXPECT_FALSE(Flag(2, L"IsAnchor"));
    EXPECT_TRUE(Flag(4, L"IsAnchor"));
    // The new anchor and the one it cleared are one step.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(Flag(2, L"IsAnchor")) << "one Undo gives the first anchor back";
    EXPECT_FALSE(Flag(4, L"IsAnchor"));
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_FALSE(Flag(2, L"IsAnchor")) << "Redo clears it again";
    EXPECT_TRUE(Flag(4, L"IsAnchor"));
    // Bone 1 was not clicked: the notice alone has to clear the flag on bone 4.
    ASSERT_EQ(tool_->OnAnchorChanged(Object(1).Get()), S_OK);
    EXPECT_FALSE(Flag(4, L"IsAnchor")) << "any bone made an anchor clears the others";
}

TEST_F(IkTool, SettingsAreClamped)
{
    struct Case {
        LONG put, want;
    };
    // The range is 0 to 100: 500 comes back as 100, -3 as 0, and 40 is kept.
    for (const Case& c : {Case{500, 100}, Case{-3, 0}, Case{40, 40}}) {
        ASSERT_EQ(tool_->put_MaxIterations(c.put), S_OK);
        LONG got = -1;
        ASSERT_EQ(tool_->get_MaxIterations(&got), S_OK);
        EXPECT_EQ(got, c.want);
    }
    struct Angle {
        float put, want;
    };
    // By name through the dispatch interface, as the tool wrapper's values come in.
    IDispatch* dispatch = static_cast<IQdAnimateIK*>(tool_.Get());
    // The angle is held within 1 to 360, so 0 is raised to 1 and 720 is cut to 360.
    for (const Angle& c : {Angle{0, 1}, Angle{720, 360}, Angle{30, 30}}) {
        VARIANT value;
        value.vt = VT_R4;
        value.fltVal = c.put;
        ASSERT_EQ(PutPropertyByDispatch(dispatch, L"DampingAngle", value), S_OK);
        EXPECT_EQ(tool_->DampingAngle(), c.want);
    }
    VARIANT on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    ASSERT_EQ(PutPropertyByDispatch(dispatch, L"Damping", on), S_OK);
    EXPECT_TRUE(tool_->Damping());
}

TEST_F(IkTool, ADragPullsTheSelectedHandAndUndoesInOneStep)
{
    const CVec3 before = Posed(3);
    view_->click = nullptr; // empty space still pulls the selected bone
    ASSERT_EQ(tool_->SetStartPoint(1, 3, 4, 100, 100), S_OK);
    EXPECT_TRUE(tool_->Dragging());
    // Two moves before the release check that several updates still end up as one undo step.
    ASSERT_EQ(tool_->SetCurPoint(1, 3, 4, 100, 80), S_OK);
    ASSERT_EQ(tool_->SetCurPoint(1, 3, 4, 100, 60), S_OK);
    ASSERT_EQ(tool_->SetLastPoint(1, 3, 4), S_OK);
    const CVec3 after = Posed(3);
    // fabs leaves the direction open, and half a unit is far above any rounding error.
    EXPECT_GT(std::fabs(after.y - before.y), 0.5f) << "the hand follows the mouse up or down";
    EXPECT_NEAR(Posed(1).x, 0, 1e-4f) << "the root stays";
    EXPECT_TRUE(KeyedAt5(2));
    EXPECT_TRUE(KeyedAt5(3));
    EXPECT_EQ(LastUndo(), L"Inverse Kinematics");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_NEAR(Posed(3).y, before.y, 1e-5f);
    EXPECT_FALSE(KeyedAt5(2));
}

TEST_F(IkTool, WithoutBoneOrAnimationItTellsAndKeysNothing)
{
    struct Case {
        bool bone, animation;
        const wchar_t* text;
    };
    const Case cases[] = {
        {false, true, L"Please select a bone."},
        {true, false, L"Please select an animation."},
    };
    // One of the two is missing in each case. The full press, move and release must still succeed,
    // tell the user why nothing happens and record no undo step.
    for (const Case& c : cases) {
        host_->selectedBone = c.bone ? bones_[3] : nullptr;
        host_->selectedAnimation = c.animation ? walk_ : nullptr;
        host_->helpTexts.clear();
        view_->click = nullptr;
        ASSERT_EQ(tool_->SetStartPoint(1, 3, 4, 100, 100), S_OK);
        EXPECT_FALSE(tool_->Dragging());
        ASSERT_EQ(tool_->SetCurPoint(1, 3, 4, 100, 60), S_OK);
        ASSERT_EQ(tool_->SetLastPoint(1, 3, 4), S_OK);
        ASSERT_FALSE(host_->helpTexts.empty());
        EXPECT_EQ(host_->helpTexts.back().first, c.text);
        EXPECT_EQ(LastUndo(), L"");
    }
}

TEST_F(IkTool, MoveToWhereTheBoneIsKeysTheChainAndMovesNothing)
{
    const CVec3 hand = Posed(3);
    // In coordinate space 1 the values name a place in the world, so the hand's own position is a
    // target with no distance to cover. The chain is keyed all the same, up to the root.
    ASSERT_EQ(tool_->put_CoordSpace(1), S_OK);
    ASSERT_EQ(tool_->put_x(hand.x), S_OK);
    ASSERT_EQ(tool_->put_y(hand.y), S_OK);
    ASSERT_EQ(tool_->put_z(hand.z), S_OK);
    ASSERT_EQ(tool_->put_move(VARIANT_TRUE), S_OK);
    EXPECT_NEAR(Posed(3).x, hand.x, 1e-4f);
    EXPECT_NEAR(Posed(3).y, hand.y, 1e-4f);
    EXPECT_TRUE(KeyedAt5(2));
    EXPECT_TRUE(KeyedAt5(1));
}

} // namespace
} // namespace kinovane::testing
