/*
 * Checks undo and redo of single key edits on a translation track, and that each edit stays with
 * its track. The fixture hangs a ten-frame track below the tree's top object. A test announces an
 * edit through AddKeyUndoUnit, carries it out on the list, then steps the undo handler back and
 * forth and reads the key again. One test also removes the whole track and expects its unit to
 * work once the track is back.
 */
#include <gtest/gtest.h>

#include "KeyFrameListInterface.h"
#include "ModelTree.h"
#include "anim/KeyUndoUnit.h"

namespace kinovane::testing {
namespace {

class KeyUndoUnits : public ModelTree {
protected:
    void SetUp() override
    {
        ModelTree::SetUp();
        ASSERT_EQ(top_->CreateChildByID(L"Move", kClassTranslateKeyList, nullptr, object_.put()), S_OK);
        ASSERT_EQ(object_.As(&list_), S_OK);
        ASSERT_EQ(list_->SetNumFrames(10), S_OK);
        StartUndo();
    }
    void TearDown() override
    {
        // Both pointers refer into the tree, so they are released before the base class takes the
        // tree down.
        list_ = nullptr;
        object_ = nullptr;
        ModelTree::TearDown();
    }

    // "x" of the key at the frame, or "-" when there is none.
    std::string KeyAt(LONG frame)
    {
        float v[3] = {};
        if (list_->GetValues(frame, v, 3) != S_OK)
            return "-";
        return std::to_string(int(v[0]));
    }

    // Records the unit, then makes the edit it announces.
    void Edit(LONG frame, float x, KeyUndoMode mode)
    {
        const float values[3] = {x, 0, 0};
        // The unit comes before the edit because the call passes only the new values: the old key
        // can be read only while it is still in the list.
        ASSERT_EQ(AddKeyUndoUnit(object_.Get(), list_.Get(), frame, values, nullptr, mode, L"Key"), S_OK);
        if (mode == KeyUndoMode::Remove)
            ASSERT_EQ(list_->RemoveFrame(frame), S_OK);
        else
            ASSERT_EQ(list_->SetValues(frame, values, 3), S_OK);
    }

    ComPtr<IUserObject> object_;
    ComPtr<IKeyFrameList> list_;
};

TEST_F(KeyUndoUnits, UndoAndRedoSwapTheRecordedKey)
{
    const float old[3] = {5, 0, 0};
    const tagKeyParams params{7, 1, 2, 3, 4, 5};
    ASSERT_EQ(list_->CreateFrameEx(4, &params, old, 3), S_OK);

    const struct {
        const char* name;
        LONG frame;
        KeyUndoMode mode;
        float x;
        const char* after;
        const char* undone;
    } cases[] = {
        {"a new key", 2, KeyUndoMode::Create, 9, "9", "-"},
        {"a creation over a key", 4, KeyUndoMode::Create, 9, "9", "5"},
        {"a change", 4, KeyUndoMode::Change, 8, "8", "5"},
        {"a removal", 4, KeyUndoMode::Remove, 0, "-", "5"},
    };
    // Each round ends undone, so the next one starts again with value 5 at frame 4 and nothing at
    // frame 2.
    for (const auto& c : cases) {
        Edit(c.frame, c.x, c.mode);
        EXPECT_EQ(KeyAt(c.frame), c.after) << c.name;
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.name;
        EXPECT_EQ(KeyAt(c.frame), c.undone) << c.name;
        tagKeyParams got{};
        // Frame 4 held a key before each edit, so undo must bring back its parameters as well as
        // its values.
        if (c.frame == 4) {
            ASSERT_EQ(list_->GetParams(4, &got), S_OK) << c.name;
            EXPECT_EQ(got.flags, 7u) << c.name;
            EXPECT_EQ(got.easefrom, 5.0f) << c.name;
        }
        ASSERT_EQ(handler_->Redo(1), S_OK) << c.name;
        EXPECT_EQ(KeyAt(c.frame), c.after) << c.name;
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.name;
    }
}

TEST_F(KeyUndoUnits, AUnitFindsItsTrackAgainAfterTheTrackCameBack)
{
    Edit(3, 6, KeyUndoMode::Create);
    ASSERT_EQ(top_->RemoveChild(object_.Get()), S_OK);
    // The newest step is the removal of the track, so this undo restores the track and the next
    // one takes out the key.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    ComPtr<IUserObject> back;
    ASSERT_EQ(top_->GetChildByName(L"Move", back.put()), S_OK);
    ComPtr<IKeyFrameList> track;
    ASSERT_EQ(back.As(&track), S_OK);
    EXPECT_EQ(track->FrameExists(3), S_OK);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(track->FrameExists(3), S_FALSE);
}

TEST_F(KeyUndoUnits, NothingIsRecordedWithoutATrackOrAnUndoStack)
{
    EXPECT_NE(AddKeyUndoUnit(object_.Get(), nullptr, 3, nullptr, nullptr, KeyUndoMode::Create, L""), S_OK);
    EXPECT_NE(AddKeyUndoUnit(nullptr, list_.Get(), 3, nullptr, nullptr, KeyUndoMode::Create, L""), S_OK);
    handler_->Clear();
    root_->SetUndoEventHandler(nullptr);
    EXPECT_NE(AddKeyUndoUnit(object_.Get(), list_.Get(), 3, nullptr, nullptr, KeyUndoMode::Create, L""), S_OK);
    // The handler is put back so that teardown finds the tree as the fixture set it up.
    root_->SetUndoEventHandler(handler_.Get());
}

} // namespace
} // namespace kinovane::testing
