// The undo group guard: whatever is recorded inside its scope is one step,
// closed on every way out, and a group that could not open never closes
// the group around it.
#include "UndoTestSupport.h"

#include "undo/UndoGroup.h"

#include <functional>

namespace kinovane::testing {
namespace {

// Two objects with a known width, so that the values tell whether a group was undone as a whole,
// in part or not at all.
class UndoGroupGuard : public UndoTest {
protected:
    void SetUp() override
    {
        UndoTest::SetUp();
        a_ = Create(folder_.Get(), L"a", node_.Get());
        b_ = Create(folder_.Get(), L"b", node_.Get());
        // Set before StartHistory, so that these values are the state an undo returns to and not
        // steps themselves.
        Set(a_.Get(), L"width", 1);
        Set(b_.Get(), L"width", 1);
        StartHistory();
    }
    // Two changes, each of which alone would be a step.
    void TwoChanges()
    {
        // Two objects, because outside a group the handler folds a run of changes of one property
        // of one object into one unit, which would look like a grouped step.
        Set(a_.Get(), L"width", 2);
        Set(b_.Get(), L"width", 3);
    }
    ComPtr<IUserObject> a_, b_;
};

// Returns early from inside the group, as a command does on an error.
HRESULT EarlyReturn(const std::function<void()>& change, IUserObject* object)
{
    // The group commits by default, so the destructor keeps the change as the step "Undo Early"
    // although the function answers an error.
    CUndoGroup group(object, L"Early");
    change();
    return E_FAIL;
}

TEST_F(UndoGroupGuard, TheChangesOfTheScopeAreOneStepOrNone)
{
    struct Case {
        const char* what;
        std::function<void()> run;
        const wchar_t* undoText; // null: no step at all
    };
    const Case cases[] = {
        {"the scope ends",
         [&] {
             CUndoGroup group(folder_.Get(), L"Edit");
             TwoChanges();
         },
         L"Undo Edit"},
        {"an early return", [&] { EarlyReturn([&] { TwoChanges(); }, folder_.Get()); }, L"Undo Early"},
        {"ended with commit before the scope ends",
         [&] {
             // Drop as the scope-end choice shows that End(TRUE) decides: the destructor's later
             // End(FALSE) does nothing.
             CUndoGroup group(folder_.Get(), L"Ended", CUndoGroup::AtScopeEnd::Drop);
             TwoChanges();
             group.End(TRUE);
         },
         L"Undo Ended"},
        {"through the handler",
         [&] {
             CUndoGroup group(handler_.Get(), L"Handler");
             TwoChanges();
         },
         L"Undo Handler"},
        {"dropped when the scope ends",
         [&] {
             CUndoGroup group(folder_.Get(), L"Dropped", CUndoGroup::AtScopeEnd::Drop);
             TwoChanges();
         },
         nullptr},
        {"ended without commit",
         [&] {
             CUndoGroup group(handler_.Get(), L"Refused");
             TwoChanges();
             // The destructor's default Commit must not bring back a group that was already
             // dropped here.
             group.End(FALSE);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(a_.Get(), L"width", 1);
        Set(b_.Get(), L"width", 1);
        StartHistory();
        c.run();
        // Checked for the dropped cases too: dropping a group discards its units but does not take
        // back the changes.
        EXPECT_EQ(Get(a_.Get(), L"width"), 2);
        EXPECT_EQ(Get(b_.Get(), L"width"), 3);
        if (!c.undoText) {
            EXPECT_EQ(handler_->Undo(1), S_FALSE) << "nothing was kept";
            continue;
        }
        EXPECT_EQ(UndoText(), c.undoText);
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Get(a_.Get(), L"width"), 1);
        EXPECT_EQ(Get(b_.Get(), L"width"), 1);
        // Had the two changes been separate steps, this second undo would still find one and
        // return S_OK.
        EXPECT_EQ(handler_->Undo(1), S_FALSE) << "one step";
    }
}

TEST_F(UndoGroupGuard, AGroupThatCouldNotOpenLeavesTheOuterGroupOpenUntilItsEnd)
{
    struct Case {
        const char* what;
        std::function<void()> inner;
    };
    const Case cases[] = {
        {"an object's group", [&] { CUndoGroup group(folder_.Get(), L"Inner"); }},
        {"a handler's group", [&] { CUndoGroup group(handler_.Get(), L"Inner", CUndoGroup::AtScopeEnd::Drop); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(a_.Get(), L"width", 1);
        Set(b_.Get(), L"width", 1);
        StartHistory();
        {
            CUndoGroup outer(folder_.Get(), L"Outer");
            ASSERT_EQ(handler_->PreventUndoUnits(TRUE), S_OK);
            // The handler holds a null entry for the inner group, and the inner end removes just
            // that entry. Without it, that end would close the outer group, and the two changes
            // below would become steps of their own.
            c.inner();
            ASSERT_EQ(handler_->PreventUndoUnits(FALSE), S_OK);
            TwoChanges();
        }
        EXPECT_EQ(UndoText(), L"Undo Outer");
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Get(a_.Get(), L"width"), 1);
        EXPECT_EQ(Get(b_.Get(), L"width"), 1);
    }
}

TEST_F(UndoGroupGuard, NoObjectOrHandlerOpensNothing)
{
    {
        // The casts choose the constructor, since a bare nullptr fits all three pointer overloads.
        CUndoGroup none(static_cast<IUserObject*>(nullptr), L"None");
        CUndoGroup noHandler(static_cast<IUndoEvents*>(nullptr), L"None");
        Set(a_.Get(), L"width", 2);
    }
    Set(b_.Get(), L"width", 3);
    EXPECT_EQ(UndoText(), L"Undo Change width");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Get(b_.Get(), L"width"), 1);
    EXPECT_EQ(Get(a_.Get(), L"width"), 2) << "the first change is a step of its own";
}

} // namespace
} // namespace kinovane::testing
