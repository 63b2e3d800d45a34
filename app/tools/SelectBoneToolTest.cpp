/*
 * Tests bone selection on a four-bone skeleton whose joints project to fixed pixels: root at (100,
 * 100), arm at (120, 100), hand at (120, 80) and leg at (80, 100). Each test runs its whole table
 * on one tool and one skeleton, so a case first sets the flags, visibility or keys it depends on.
 * Gestures are checked from two sides, what the host was told and which "Selected" flags the tool
 * changed itself, because the host's own change comes back separately through OnSelectionChanged.
 */
#include <gtest/gtest.h>

#include "BoneToolFixture.h"
#include "SelectBoneTool.h"
#include "TestTree.h"
#include "ToolHelpers.h"
#include "model/ModelClassIDs.h"

#include <map>
#include <set>
#include <string>

namespace kinovane::testing {
namespace {

// root (1) at the origin; arm (2) two units right of it and hand (3) two
// units above the arm; leg (4) two units left of the root.
class SelectBone : public BoneToolFixture {
protected:
    void SetUp() override
    {
        BoneToolFixture::SetUp();
        ComPtr<IUserClass> boneClass;
        ASSERT_EQ(top_->GetClassByID(kClassBone, boneClass.put()), S_OK);
        AddPropertyIn(top_.Get(), boneClass.Get(), L"Visible", L"Bool", 0, L"True");
        // The last two numbers are offsets from the parent, at 10 pixels a unit with screen y
        // running down: the hand adds (0, 2) to the arm's (2, 0) and so lands at pixel (120, 80).
        AddBone(L"root", 1, 0, 0, 0);
        AddBone(L"arm", 2, 1, 2, 0);
        AddBone(L"hand", 3, 2, 0, 2);
        AddBone(L"leg", 4, 1, -2, 0);
        tool_.Attach(new CSelectBoneTool());
        ASSERT_EQ(tool_->Startup(host_.Get(), view_.Get()), S_OK);
        handler_->Clear();
        previousKeys_ = ReplaceKeyStateReader([this](int key) { return held_.count(key) > 0; });
    }
    void TearDown() override
    {
        // The installed reader captures this fixture, so it has to be replaced before the fixture
        // goes away.
        ReplaceKeyStateReader(previousKeys_);
        tool_->Shutdown();
        tool_ = nullptr;
        BoneToolFixture::TearDown();
    }

    // The selected bones' IDs, as text in ID order.
    std::string Selected()
    {
        std::string text;
        for (const auto& [id, bone] : bones_) {
            BOOL on = FALSE;
            EXPECT_EQ(SelectionFlag(id)->GetValueBoolByName(L"Selected", &on), S_OK);
            if (on)
                text += std::to_string(id);
        }
        return text;
    }

    void Preselect(const std::string& ids)
    {
        // Every bone is written, so flags not listed are cleared. The digit is built from the ID,
        // which works for IDs 1 to 9 only.
        for (const auto& [id, bone] : bones_)
            SetBool(SelectionFlag(id).Get(), L"Selected", ids.find(char('0' + id)) != std::string::npos);
    }

    void Gesture(float x0, float y0, float x1, float y1)
    {
        // A click is a gesture whose two points are equal. Pane 3 is also the one Picked asks
        // about.
        ASSERT_EQ(tool_->SetStartPoint(1, 3, 4, x0, y0), S_OK);
        ASSERT_EQ(tool_->SetCurPoint(1, 3, 4, x1, y1), S_OK);
        ASSERT_EQ(tool_->SetLastPoint(1, 3, 4), S_OK);
    }

    BYTE Picked(float x, float y)
    {
        tagVertex2d point{x, y};
        ComPtr<IBone> bone;
        EXPECT_EQ(tool_->HitTest(&point, 3, bone.put()), S_OK);
        // 0 stands for no bone, which is why the skeleton's IDs start at 1.
        BYTE id = 0;
        if (bone)
            bone->get_ID(&id);
        return id;
    }

    ComPtr<CSelectBoneTool> tool_;
    std::set<int> held_;
    KeyStateReader previousKeys_;
};

TEST_F(SelectBone, ClicksAndRectangles)
{
    struct Case {
        const char* what;
        int key; // 0, VK_SHIFT or VK_CONTROL
        float x0, y0, x1, y1;
        BYTE click;         // the bone under a click
        const char* before; // selected before
        BYTE hidden;        // a bone made invisible
        BYTE hostBone;      // what the host is told
        ULONG hostMode;
        const char* after; // selected afterwards, before the host's own change
    };
    // The plain rectangle from (75, 95) to (125, 105) holds leg, root and arm but not the hand:
    // the old flag on 3 is cleared, 2 and 4 are flagged and 1 is left to the host. With Ctrl and
    // "23" before, 2 goes off, 4 comes on and 3, outside, stays, giving "34".
    const Case cases[] = {
        {"a click on empty space clears", 0, 50, 50, 50, 50, 0, "23", 0, 0, selSingle, ""},
        {"a Shift click on empty space keeps the selection", VK_SHIFT, 50, 50, 50, 50, 0, "23", 0, 0, selMulti, "23"},
        {"a click on a bone hands it to the host", 0, 120, 100, 120, 100, 2, "", 0, 2, selSingle, ""},
        {"an empty rectangle deselects every bone", 0, 10, 10, 30, 30, 0, "234", 0, 0, selMulti, ""},
        {"a rectangle selects all inside but the first, which goes to the host", 0, 75, 95, 125, 105, 0, "3", 0, 1,
         selMulti, "24"},
        {"edges count as inside", VK_SHIFT, 120, 80, 130, 90, 0, "", 0, 3, selMulti, ""},
        {"a Ctrl rectangle toggles", VK_CONTROL, 75, 95, 125, 105, 0, "23", 0, 1, selMultiToggle, "34"},
        {"a hidden bone hides its subtree", VK_SHIFT, 75, 75, 125, 105, 0, "", 2, 1, selMulti, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Preselect(c.before);
        // A hidden value of 0 matches no ID, so such a case also makes visible again what the
        // previous one hid.
        for (const auto& [id, bone] : bones_)
            SetBool(Object(id).Get(), L"Visible", id != c.hidden);
        held_.clear();
        if (c.key)
            held_.insert(c.key);
        // For a click the bone comes from the view's own pick, set here, and not from the pixel
        // coordinates.
        view_->click = c.click ? Object(c.click) : nullptr;
        host_->boneSelections.clear();
        Gesture(c.x0, c.y0, c.x1, c.y1);
        // Even an empty gesture reports once, with a null bone. This has to be an ASSERT because
        // element 0 is read next.
        ASSERT_EQ(host_->boneSelections.size(), 1u);
        BYTE told = 0;
        if (host_->boneSelections[0].first)
            host_->boneSelections[0].first->get_ID(&told);
        EXPECT_EQ(told, c.hostBone);
        EXPECT_EQ(host_->boneSelections[0].second, c.hostMode);
        EXPECT_EQ(Selected(), c.after);
        EXPECT_EQ(view_->pointMode, 0) << "the rectangle is put away";
    }
}

TEST_F(SelectBone, HitTestTakesTheNearestVisibleJoint)
{
    struct Case {
        const char* what;
        float x, y;
        BYTE hidden;
        BYTE want;
    };
    // Point (110, 100) is 10 pixels from both root and arm, and the root is visited first. Point
    // (111, 111) is over 14 from either. At (120, 85) the hand is 5 away, but its hidden parent
    // takes it out.
    const Case cases[] = {
        {"on a joint", 121, 99, 0, 2},
        {"equal distances keep the first in depth order", 110, 100, 0, 1},
        {"farther than 10 pixels picks nothing", 111, 111, 0, 0},
        {"exactly 10 pixels away still picks", 130, 80, 0, 3},
        {"a hidden bone hides its subtree", 120, 85, 2, 0},
        {"a hidden top bone hides the whole skeleton", 110, 100, 1, 0},
    };
    for (const Case& c : cases) {
        for (const auto& [id, bone] : bones_)
            SetBool(Object(id).Get(), L"Visible", id != c.hidden);
        EXPECT_EQ(Picked(c.x, c.y), c.want) << c.what;
    }
}

TEST_F(SelectBone, TheFlagsFollowTheHostsSelection)
{
    struct Case {
        const char* before;
        BYTE source;
        ULONG mode;
        const char* after;
    };
    const Case cases[] = {
        {"124", 3, selSingle, "3"},
        {"12", 3, selMulti, "123"},
        {"12", 2, selMultiToggle, "1"},
        {"1", 2, selMultiToggle, "12"},
    };
    for (const Case& c : cases) {
        Preselect(c.before);
        // Preselect writes the same flags, so anything it recorded is dropped before the undo
        // check.
        handler_->Clear();
        ASSERT_EQ(tool_->OnSelectionChanged(Object(c.source).Get(), c.mode), S_OK);
        EXPECT_EQ(Selected(), c.after) << "from " << c.before << " bone " << int(c.source) << " mode " << c.mode;
        EXPECT_TRUE(LastUndo().empty()) << "selection flags leave no undo step";
    }
}

} // namespace
} // namespace kinovane::testing
