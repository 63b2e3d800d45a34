// The undo manager as the program drives it: units and groups go in, undo and
// redo move them between the stacks.
#include "LibraryTestSupport.h"

namespace kinovane::testing {
namespace {

using UndoManager = UndoTest;

// The stack strings read from bottom to top. UndoTo(nullptr) takes one step, so b alone moves to
// the redo stack; adding c then makes b impossible to redo.
TEST_F(UndoManager, AddPushesOntoTheUndoStackAndEmptiesTheRedoStack)
{
    AddUnits({L"a", L"b"});
    ASSERT_EQ(manager_->UndoTo(nullptr), S_OK);
    EXPECT_EQ(UndoStack(), L"a");
    EXPECT_EQ(RedoStack(), L"b");

    AddUnits({L"c"});
    EXPECT_EQ(UndoStack(), L"a c");
    EXPECT_EQ(RedoStack(), L"");
    EXPECT_EQ(journal_.live, 2); // b was released with the redo stack
}

// Only a size above zero is a limit, yet -5 reads back unchanged. With 3, adding d makes four
// entries and a goes; with 0 or -5 all four stay.
TEST_F(UndoManager, AStackSizeOfNKeepsTheNLatestUnits)
{
    struct Case {
        LONG size;
        std::initializer_list<const wchar_t*> added;
        const wchar_t* kept;
    };
    const Case cases[] = {
        {3, {L"a", L"b", L"c", L"d"}, L"b c d"},
        {0, {L"a", L"b", L"c", L"d"}, L"a b c d"},
        {-5, {L"a", L"b", L"c", L"d"}, L"a b c d"},
        {1, {L"a", L"b"}, L"b"},
        {50, {L"a", L"b"}, L"a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_EQ(manager_->DiscardFrom(nullptr), S_OK);
        ComPtr<IQdUndoMgr> settings;
        ASSERT_EQ(manager_.As(&settings), S_OK);
        ASSERT_EQ(settings->put_StackSize(c.size), S_OK);
        LONG size = 0;
        EXPECT_EQ(settings->get_StackSize(&size), S_OK);
        EXPECT_EQ(size, c.size);
        AddUnits(c.added);
        EXPECT_EQ(UndoStack(), c.kept);
    }
}

// One add may drop several units: e makes five, and the limit of 2 takes off a, b and c together.
TEST_F(UndoManager, ALoweredStackSizeTrimsAtTheNextAdd)
{
    AddUnits({L"a", L"b", L"c", L"d"});
    ComPtr<IQdUndoMgr> settings;
    ASSERT_EQ(manager_.As(&settings), S_OK);
    ASSERT_EQ(settings->put_StackSize(2), S_OK);
    EXPECT_EQ(UndoStack(), L"a b c d"); // putting the size trims nothing yet
    AddUnits({L"e"});
    EXPECT_EQ(UndoStack(), L"d e");
    EXPECT_EQ(journal_.live, 2); // the trimmed units were released
}

// From the fourth add on, each add drops one unit. The last three have the indexes 37, 38 and 39,
// which gives odd, even, odd.
TEST_F(UndoManager, AFullLimitedStackKeepsItsLatestUnitsOverManyAdds)
{
    ComPtr<IQdUndoMgr> settings;
    ASSERT_EQ(manager_.As(&settings), S_OK);
    ASSERT_EQ(settings->put_StackSize(3), S_OK);
    for (int index = 0; index < 40; ++index)
        AddUnits({index % 2 ? L"odd" : L"even"});
    EXPECT_EQ(UndoStack(), L"odd even odd");
    EXPECT_EQ(journal_.live, 3);
}

// The redo stack is emptied when a group with units is committed, not when the group opens or
// takes a unit. In the third case x goes into g and the close drops both, so r can still be
// redone.
TEST_F(UndoManager, AGroupBecomesOneStepOnlyWhenCommittedWithUnits)
{
    struct Case {
        const char* name;
        bool addUnit;
        BOOL commit;
        const wchar_t* undo;
        const wchar_t* redo;
    };
    const Case cases[] = {
        {"committed with a unit", true, TRUE, L"a g", L""},
        {"committed empty", false, TRUE, L"a", L"r"},
        {"not committed", true, FALSE, L"a", L"r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(manager_->DiscardFrom(nullptr), S_OK);
        AddUnits({L"a", L"r"});
        ASSERT_EQ(manager_->UndoTo(nullptr), S_OK); // r waits on the redo stack
        auto group = MakeParent(L"g");
        ASSERT_EQ(manager_->Open(group.Get()), S_OK);
        EXPECT_TRUE(GroupOpen());
        if (c.addUnit)
            AddUnits({L"x"});
        EXPECT_EQ(manager_->Close(group.Get(), c.commit), S_OK);
        EXPECT_FALSE(GroupOpen());
        EXPECT_EQ(UndoStack(), c.undo);
        EXPECT_EQ(RedoStack(), c.redo);
    }
}

// outer ends up holding a, inner and d, and inner holds b and c. Undo runs children last to first
// at both levels: d, then c and b, then a. Redo runs them first to last.
TEST_F(UndoManager, UnitsGoToTheInnermostOpenGroup)
{
    auto outer = MakeParent(L"outer");
    auto inner = MakeParent(L"inner");
    ASSERT_EQ(manager_->Open(outer.Get()), S_OK);
    AddUnits({L"a"});
    ASSERT_EQ(manager_->Open(inner.Get()), S_OK);
    AddUnits({L"b", L"c"});
    ASSERT_EQ(manager_->Close(inner.Get(), TRUE), S_OK);
    AddUnits({L"d"});
    ASSERT_EQ(manager_->Close(outer.Get(), TRUE), S_OK);
    EXPECT_EQ(UndoStack(), L"outer");

    EXPECT_EQ(manager_->UndoTo(nullptr), S_OK);
    EXPECT_EQ(journal_.runs, L"d c b a");
    journal_.runs.clear();
    EXPECT_EQ(manager_->RedoTo(nullptr), S_OK);
    EXPECT_EQ(journal_.runs, L"a b c d");
    journal_.runs.clear();
    EXPECT_EQ(manager_->UndoTo(nullptr), S_OK);
    EXPECT_EQ(journal_.runs, L"d c b a");
}

TEST_F(UndoManager, ANestedGroupClosedWithoutCommitIsDroppedAndTheOuterKept)
{
    auto outer = MakeParent(L"outer");
    auto inner = MakeParent(L"inner");
    ASSERT_EQ(manager_->Open(outer.Get()), S_OK);
    AddUnits({L"a"});
    ASSERT_EQ(manager_->Open(inner.Get()), S_OK);
    AddUnits({L"b"});
    ASSERT_EQ(manager_->Close(inner.Get(), FALSE), S_OK);
    // The test's reference has to go before the count, or it could keep inner and b alive. Groups
    // are not counted, so the 1 is a.
    inner = nullptr;
    EXPECT_EQ(journal_.live, 1); // b went with its group
    ASSERT_EQ(manager_->Close(outer.Get(), TRUE), S_OK);
    ASSERT_EQ(manager_->UndoTo(nullptr), S_OK);
    EXPECT_EQ(journal_.runs, L"a");
}

// Null stands for the outermost group, and the commit covers inner too: a was added to inner, and
// the undo still runs it.
TEST_F(UndoManager, ClosingTheOuterGroupClosesEveryGroupInsideIt)
{
    auto outer = MakeParent(L"outer");
    auto inner = MakeParent(L"inner");
    ASSERT_EQ(manager_->Open(outer.Get()), S_OK);
    ASSERT_EQ(manager_->Open(inner.Get()), S_OK);
    AddUnits({L"a"});
    ASSERT_EQ(manager_->Close(nullptr, TRUE), S_OK); // the outermost, with inner committed
    EXPECT_FALSE(GroupOpen());
    ASSERT_EQ(manager_->UndoTo(nullptr), S_OK);
    EXPECT_EQ(journal_.runs, L"a");
}

// S_FALSE leaves the group that is open as it was, so it can still be closed by its own pointer
// with a inside.
TEST_F(UndoManager, ClosingAGroupThatIsNotOpenChangesNothing)
{
    auto open = MakeParent(L"open");
    auto stranger = MakeParent(L"stranger");
    EXPECT_EQ(manager_->Close(stranger.Get(), TRUE), S_FALSE); // nothing open
    ASSERT_EQ(manager_->Open(open.Get()), S_OK);
    AddUnits({L"a"});
    EXPECT_EQ(manager_->Close(stranger.Get(), TRUE), S_FALSE);
    EXPECT_TRUE(GroupOpen());
    EXPECT_EQ(manager_->Close(open.Get(), TRUE), S_OK);
    EXPECT_EQ(UndoStack(), L"open");
}

// A unit in an open group is not a stack entry yet. With nothing on the stack the undo stops at
// once and does not commit the group to get something to run.
TEST_F(UndoManager, UndoOnAnEmptyStackLeavesTheOpenGroupOpen)
{
    auto group = MakeParent(L"g");
    ASSERT_EQ(manager_->Open(group.Get()), S_OK);
    AddUnits({L"a"});
    EXPECT_EQ(manager_->UndoTo(nullptr), S_FALSE);
    EXPECT_EQ(manager_->RedoTo(nullptr), S_FALSE);
    EXPECT_TRUE(GroupOpen());
    EXPECT_EQ(journal_.runs, L"");
}

// Here the stack has an entry, so the undo goes ahead: g is committed above a and, being the top,
// is the one step that runs, y before x.
TEST_F(UndoManager, UndoCommitsTheOpenGroupAndUndoesItFirst)
{
    AddUnits({L"a"});
    auto group = MakeParent(L"g");
    ASSERT_EQ(manager_->Open(group.Get()), S_OK);
    AddUnits({L"x", L"y"});
    EXPECT_EQ(manager_->UndoTo(nullptr), S_OK);
    EXPECT_FALSE(GroupOpen());
    EXPECT_EQ(journal_.runs, L"y x");
    EXPECT_EQ(UndoStack(), L"a");
    EXPECT_EQ(RedoStack(), L"g");
}

// The named unit is run too. From a b c d, UndoTo(b) runs d, c and b; RedoTo(c) then runs b and c
// off the top of the redo stack and leaves d.
TEST_F(UndoManager, UndoToAndRedoToAUnitRunEveryStepDownToIt)
{
    auto b = Unit(L"b");
    auto c = Unit(L"c");
    AddUnits({L"a"});
    ASSERT_EQ(manager_->Add(b.Get()), S_OK);
    ASSERT_EQ(manager_->Add(c.Get()), S_OK);
    AddUnits({L"d"});

    EXPECT_EQ(manager_->UndoTo(b.Get()), S_OK);
    EXPECT_EQ(journal_.runs, L"d c b");
    EXPECT_EQ(UndoStack(), L"a");
    EXPECT_EQ(RedoStack(), L"d c b"); // b on top
    journal_.runs.clear();

    EXPECT_EQ(manager_->RedoTo(c.Get()), S_OK);
    EXPECT_EQ(journal_.runs, L"b c");
    EXPECT_EQ(UndoStack(), L"a b c");
    EXPECT_EQ(RedoStack(), L"d");
}

// The unit is looked up before any step runs, so a refused call leaves the stack as it was. A unit
// inside a group is no target, even though its group is on the stack.
TEST_F(UndoManager, UndoToAUnitThatIsNotOnTheStackIsRefused)
{
    auto inside = Unit(L"inside");
    auto group = MakeParent(L"g");
    ASSERT_EQ(manager_->Open(group.Get()), S_OK);
    ASSERT_EQ(manager_->Add(inside.Get()), S_OK);
    ASSERT_EQ(manager_->Close(group.Get(), TRUE), S_OK);
    auto stranger = Unit(L"stranger");

    EXPECT_EQ(manager_->UndoTo(inside.Get()), E_INVALIDARG); // only top-level entries count
    EXPECT_EQ(manager_->UndoTo(stranger.Get()), E_INVALIDARG);
    EXPECT_EQ(manager_->RedoTo(stranger.Get()), E_INVALIDARG);
    EXPECT_EQ(journal_.runs, L"");
    EXPECT_EQ(UndoStack(), L"g");
}

// After a failure the unit is run once more to take back what it did, so broken shows twice. The
// caller gets the unit's own error if that works and E_ABORT if it fails too.
TEST_F(UndoManager, AFailedStepIsRunBackAndEmptiesBothStacks)
{
    constexpr HRESULT kBroken = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    struct Case {
        const char* name;
        // Each run of the unit returns the next result: the first is for the undo, the second for
        // the run back.
        std::vector<HRESULT> results;
        HRESULT expected;
    };
    const Case cases[] = {
        {"the run back succeeds", {kBroken, S_OK}, kBroken},
        {"the run back fails too", {kBroken, E_FAIL}, E_ABORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(manager_->DiscardFrom(nullptr), S_OK);
        journal_.runs.clear();
        AddUnits({L"a", L"r"});
        ASSERT_EQ(manager_->UndoTo(nullptr), S_OK);
        ASSERT_EQ(manager_->Add(Unit(L"broken", c.results).Get()), S_OK);
        journal_.runs.clear();

        EXPECT_EQ(manager_->UndoTo(nullptr), c.expected);
        EXPECT_EQ(journal_.runs, L"broken broken");
        EXPECT_EQ(UndoStack(), L"");
        EXPECT_EQ(RedoStack(), L"");
        EXPECT_EQ(journal_.live, 0);
    }
}

// The undo runs c, fails at b and runs c again; b itself is not run a second time. As that works,
// the caller gets b's error and not E_ABORT.
TEST_F(UndoManager, AFailedGroupRunsBackOnlyTheChildrenThatRan)
{
    constexpr HRESULT kBroken = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    auto group = MakeParent(L"g");
    ASSERT_EQ(manager_->Open(group.Get()), S_OK);
    ASSERT_EQ(manager_->Add(Unit(L"a").Get()), S_OK);
    ASSERT_EQ(manager_->Add(Unit(L"b", {kBroken}).Get()), S_OK);
    ASSERT_EQ(manager_->Add(Unit(L"c").Get()), S_OK);
    ASSERT_EQ(manager_->Close(group.Get(), TRUE), S_OK);

    EXPECT_EQ(manager_->UndoTo(nullptr), kBroken);
    EXPECT_EQ(journal_.runs, L"c b c"); // a never ran; c is brought back
    EXPECT_EQ(UndoStack(), L"");
}

// c is undone, b fails and is run back, and a is never reached. The undo of c is not taken back,
// but c leaves the redo stack with everything else.
TEST_F(UndoManager, AStepStopsAMultiStepUndoAtTheFirstFailure)
{
    auto target = Unit(L"a");
    ASSERT_EQ(manager_->Add(target.Get()), S_OK);
    ASSERT_EQ(manager_->Add(Unit(L"b", {E_FAIL, S_OK}).Get()), S_OK);
    AddUnits({L"c"});
    EXPECT_EQ(manager_->UndoTo(target.Get()), E_FAIL);
    EXPECT_EQ(journal_.runs, L"c b b");
    EXPECT_EQ(UndoStack(), L"");
    EXPECT_EQ(RedoStack(), L"");
}

// An undo that finds nothing also answers S_FALSE, so the code alone does not tell a caller
// whether a unit ran.
TEST_F(UndoManager, ASuccessCodeOfTheUnitComesBackAndTheUnitMoves)
{
    ASSERT_EQ(manager_->Add(Unit(L"a", {S_FALSE}).Get()), S_OK);
    EXPECT_EQ(manager_->UndoTo(nullptr), S_FALSE);
    EXPECT_EQ(RedoStack(), L"a");
}

// late lands above a while a is still running, so moving whatever is on top afterwards would take
// the wrong unit. a also reaches the redo stack, although an add normally empties it.
TEST_F(UndoManager, AUnitThatAddsWhileItRunsIsStillTheOneMoved)
{
    auto a = Unit(L"a");
    a->onDo = [this](IOleUndoManager* manager) { EXPECT_EQ(manager->Add(Unit(L"late").Get()), S_OK); };
    ASSERT_EQ(manager_->Add(a.Get()), S_OK);
    a = nullptr;
    EXPECT_EQ(manager_->UndoTo(nullptr), S_OK);
    EXPECT_EQ(UndoStack(), L"late");
    EXPECT_EQ(RedoStack(), L"a");
}

// The limit of 1 makes late push a off in the middle of a's own run. The manager has to hold a
// reference for that time, or the object would be destroyed under its running code. Off the stack,
// a does not move to the redo stack.
TEST_F(UndoManager, AUnitPushedOffTheStackWhileItRunsLivesToTheEndOfItsRun)
{
    ComPtr<IQdUndoMgr> settings;
    ASSERT_EQ(manager_.As(&settings), S_OK);
    ASSERT_EQ(settings->put_StackSize(1), S_OK);
    auto a = Unit(L"a");
    a->onDo = [this](IOleUndoManager* manager) {
        EXPECT_EQ(manager->Add(Unit(L"late").Get()), S_OK); // drops a, the oldest
        EXPECT_EQ(journal_.live, 2);                        // a is still alive
    };
    ASSERT_EQ(manager_->Add(a.Get()), S_OK);
    a = nullptr;
    EXPECT_EQ(manager_->UndoTo(nullptr), S_OK);
    EXPECT_EQ(UndoStack(), L"late");
    EXPECT_EQ(RedoStack(), L"");
    EXPECT_EQ(journal_.live, 1);
}

// Older means nearer the bottom of the same stack. For inside that is its group g and a, while b
// stays; for onRedo it is c, and the undo stack is not touched. Then inside is on neither stack
// and is refused, though the test still holds it.
TEST_F(UndoManager, DiscardFromDropsTheUnitOrItsGroupAndEverythingOlder)
{
    auto inside = Unit(L"inside");
    auto onRedo = Unit(L"onRedo");
    AddUnits({L"a"});
    auto group = MakeParent(L"g");
    ASSERT_EQ(manager_->Open(group.Get()), S_OK);
    ASSERT_EQ(manager_->Add(inside.Get()), S_OK);
    ASSERT_EQ(manager_->Close(group.Get(), TRUE), S_OK);
    AddUnits({L"b"});
    ASSERT_EQ(manager_->Add(onRedo.Get()), S_OK);
    AddUnits({L"c"});
    ASSERT_EQ(manager_->UndoTo(onRedo.Get()), S_OK);
    EXPECT_EQ(UndoStack(), L"a g b");
    EXPECT_EQ(RedoStack(), L"c onRedo");

    EXPECT_EQ(manager_->DiscardFrom(inside.Get()), S_OK);
    EXPECT_EQ(UndoStack(), L"b");
    EXPECT_EQ(manager_->DiscardFrom(onRedo.Get()), S_OK);
    EXPECT_EQ(RedoStack(), L"");
    EXPECT_EQ(manager_->DiscardFrom(inside.Get()), E_INVALIDARG);
    EXPECT_EQ(UndoStack(), L"b");
}

// Dropping an open group costs the older a nothing, unlike a discard from a committed group, which
// takes the entries below it too.
TEST_F(UndoManager, DiscardFromAUnitOfTheOpenGroupDropsTheGroup)
{
    auto inside = Unit(L"inside");
    AddUnits({L"a"});
    auto group = MakeParent(L"g");
    ASSERT_EQ(manager_->Open(group.Get()), S_OK);
    ASSERT_EQ(manager_->Add(inside.Get()), S_OK);
    EXPECT_EQ(manager_->DiscardFrom(inside.Get()), S_OK);
    EXPECT_FALSE(GroupOpen());
    EXPECT_EQ(UndoStack(), L"a");
}

TEST_F(UndoManager, DiscardFromNullEmptiesEverything)
{
    AddUnits({L"a", L"b"});
    ASSERT_EQ(manager_->UndoTo(nullptr), S_OK);
    auto group = MakeParent(L"g");
    ASSERT_EQ(manager_->Open(group.Get()), S_OK);
    AddUnits({L"x"});
    group = nullptr;
    EXPECT_EQ(manager_->DiscardFrom(nullptr), S_OK);
    EXPECT_FALSE(GroupOpen());
    EXPECT_EQ(UndoStack(), L"");
    EXPECT_EQ(RedoStack(), L"");
    EXPECT_EQ(journal_.live, 0);
}

TEST_F(UndoManager, LastDescriptionsAndUnitsAreThoseOfTheTops)
{
    ComPtr<IQdUndoMgr> settings;
    ASSERT_EQ(manager_.As(&settings), S_OK);
    // A start value that is not null shows that the getter writes null itself when the stack is
    // empty; it is never read as a string.
    BSTR text = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(manager_->GetLastUndoDescription(&text), S_OK);
    EXPECT_EQ(text, nullptr);
    ComPtr<IOleUndoUnit> top;
    EXPECT_EQ(settings->GetLastUndoUnit(top.put()), S_OK);
    EXPECT_FALSE(top);

    AddUnits({L"a", L"b", L"c"});
    ASSERT_EQ(manager_->UndoTo(nullptr), S_OK);
    EXPECT_EQ(manager_->GetLastUndoDescription(&text), S_OK);
    EXPECT_STREQ(text, L"b");
    SysFreeString(text);
    EXPECT_EQ(manager_->GetLastRedoDescription(&text), S_OK);
    EXPECT_STREQ(text, L"c");
    SysFreeString(text);
    ASSERT_EQ(settings->GetLastUndoUnit(top.put()), S_OK);
    EXPECT_EQ(DescriptionOf(top.Get()), L"b");
    ASSERT_EQ(settings->GetLastRedoUnit(top.put()), S_OK);
    EXPECT_EQ(DescriptionOf(top.Get()), L"c");
}

TEST_F(UndoManager, AGroupIsDescribedByItsDescription)
{
    auto group = MakeParent(L"Change Bone01");
    ASSERT_EQ(manager_->Open(group.Get()), S_OK);
    AddUnits({L"x"});
    ASSERT_EQ(manager_->Close(group.Get(), TRUE), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(manager_->GetLastUndoDescription(&text), S_OK);
    EXPECT_STREQ(text, L"Change Bone01");
    SysFreeString(text);
}

// Disabling freezes the stacks and does not empty them: a and b are back in place at the end. Add,
// Open and Close answer S_OK and do nothing, so code that records units can go on as before; even
// a null unit passes, which an enabled manager refuses.
TEST_F(UndoManager, ADisabledManagerKeepsNothingAndAnswersUnexpected)
{
    AddUnits({L"a", L"b"});
    ASSERT_EQ(manager_->UndoTo(nullptr), S_OK);
    ASSERT_EQ(manager_->Enable(FALSE), S_OK);

    auto ignored = Unit(L"ignored");
    auto group = MakeParent(L"g");
    EXPECT_EQ(manager_->Add(ignored.Get()), S_OK);
    EXPECT_EQ(manager_->Add(nullptr), S_OK);
    EXPECT_EQ(manager_->Open(group.Get()), S_OK);
    EXPECT_EQ(manager_->Close(group.Get(), TRUE), S_OK);
    ignored = nullptr;
    EXPECT_EQ(journal_.live, 2); // the manager kept no reference

    DWORD state = 0;
    EXPECT_EQ(manager_->GetOpenParentState(&state), S_OK);
    EXPECT_EQ(state, static_cast<DWORD>(UAS_BLOCKED));

    ComPtr<IEnumOleUndoUnits> units;
    BSTR text = nullptr;
    EXPECT_EQ(manager_->DiscardFrom(nullptr), E_UNEXPECTED);
    EXPECT_EQ(manager_->UndoTo(nullptr), E_UNEXPECTED);
    EXPECT_EQ(manager_->RedoTo(nullptr), E_UNEXPECTED);
    EXPECT_EQ(manager_->EnumUndoable(units.put()), E_UNEXPECTED);
    EXPECT_EQ(manager_->EnumRedoable(units.put()), E_UNEXPECTED);
    EXPECT_EQ(manager_->GetLastUndoDescription(&text), E_UNEXPECTED);
    EXPECT_EQ(manager_->GetLastRedoDescription(&text), E_UNEXPECTED);
    EXPECT_EQ(journal_.runs, L"b");

    ComPtr<IQdUndoMgr> settings;
    ASSERT_EQ(manager_.As(&settings), S_OK);
    ComPtr<IOleUndoUnit> top;
    EXPECT_EQ(settings->GetLastUndoUnit(top.put()), S_OK); // not affected by the flag
    EXPECT_EQ(DescriptionOf(top.Get()), L"a");

    ASSERT_EQ(manager_->Enable(TRUE), S_OK);
    EXPECT_EQ(UndoStack(), L"a");
    EXPECT_EQ(RedoStack(), L"b");
}

// TRUE is refused as well, though it would change nothing: the open group decides, not the value.
TEST_F(UndoManager, EnableIsRefusedWhileAGroupIsOpen)
{
    auto group = MakeParent(L"g");
    ASSERT_EQ(manager_->Open(group.Get()), S_OK);
    EXPECT_EQ(manager_->Enable(FALSE), E_UNEXPECTED);
    EXPECT_EQ(manager_->Enable(TRUE), E_UNEXPECTED);
    AddUnits({L"a"});
    EXPECT_TRUE(GroupOpen()); // still enabled: the unit went into the group
    ASSERT_EQ(manager_->Close(group.Get(), TRUE), S_OK);
    EXPECT_EQ(UndoStack(), L"g");
}

// A caller has to look at the result before the state, since S_FALSE leaves the variable with its
// old value.
TEST_F(UndoManager, OpenParentStateComesFromTheOpenGroup)
{
    DWORD state = 0xFFFF;
    EXPECT_EQ(manager_->GetOpenParentState(&state), S_FALSE);
    EXPECT_EQ(state, 0xFFFFu); // nothing written
    auto group = MakeParent(L"g");
    ASSERT_EQ(manager_->Open(group.Get()), S_OK);
    EXPECT_EQ(manager_->GetOpenParentState(&state), S_OK);
    EXPECT_EQ(state, 0u);
}

// Close, UndoTo, RedoTo and DiscardFrom are not tried here, since null has a meaning for them: the
// outermost group, the top step or everything.
TEST_F(UndoManager, MissingArgumentsAreRefused)
{
    ComPtr<IQdUndoMgr> settings;
    ASSERT_EQ(manager_.As(&settings), S_OK);
    EXPECT_EQ(manager_->Add(nullptr), E_POINTER);
    EXPECT_EQ(manager_->Open(nullptr), E_POINTER);
    EXPECT_EQ(manager_->GetOpenParentState(nullptr), E_POINTER);
    EXPECT_EQ(manager_->EnumUndoable(nullptr), E_POINTER);
    EXPECT_EQ(manager_->EnumRedoable(nullptr), E_POINTER);
    EXPECT_EQ(manager_->GetLastUndoDescription(nullptr), E_POINTER);
    EXPECT_EQ(manager_->GetLastRedoDescription(nullptr), E_POINTER);
    EXPECT_EQ(settings->get_StackSize(nullptr), E_POINTER);
    EXPECT_EQ(settings->GetLastUndoUnit(nullptr), E_POINTER);
    EXPECT_EQ(settings->GetLastRedoUnit(nullptr), E_POINTER);
    EXPECT_FALSE(GroupOpen());
}

// A group inside itself would make a circle, and walking its children would never end. outer is
// refused although inner would be the one to take it, so the check covers the whole chain of open
// groups and not just the innermost.
TEST_F(UndoManager, AGroupCannotBeOpenedOrAddedInsideItself)
{
    auto outer = MakeParent(L"outer");
    auto inner = MakeParent(L"inner");
    ASSERT_EQ(manager_->Open(outer.Get()), S_OK);
    ASSERT_EQ(manager_->Open(inner.Get()), S_OK);
    EXPECT_EQ(manager_->Open(outer.Get()), E_INVALIDARG);
    EXPECT_EQ(manager_->Open(inner.Get()), E_INVALIDARG);
    EXPECT_EQ(manager_->Add(outer.Get()), E_INVALIDARG);
    EXPECT_EQ(manager_->Add(inner.Get()), E_INVALIDARG);

    AddUnits({L"a"});
    ASSERT_EQ(manager_->Close(nullptr, TRUE), S_OK);
    ASSERT_EQ(manager_->UndoTo(nullptr), S_OK);
    EXPECT_EQ(journal_.runs, L"a");
}

} // namespace
} // namespace kinovane::testing
