// The parent undo unit on its own, as a unit that other parents and managers
// hold.
#include "LibraryTestSupport.h"

namespace kinovane::testing {
namespace {

// Units made by the fixture write their names to journal_.runs as they run, so one string
// comparison checks which children ran and in what order.
class ParentUndoUnit : public UndoTest {
protected:
    // The references in the list end with the call, so a later Do works on the ones the parent
    // took in Add.
    void AddChildren(IOleParentUndoUnit* parent, std::initializer_list<ComPtr<RecordingUnit>> children)
    {
        for (const auto& child : children)
            EXPECT_EQ(parent->Add(child.Get()), S_OK);
    }
};

TEST_F(ParentUndoUnit, EachRunGoesTheOtherWayThroughTheChildren)
{
    // Undo has to take changes back last to first and redo has to repeat them first to last, so
    // the parent flips its direction after each run: c b a, then a b c, then c b a again.
    auto parent = MakeParent(L"g");
    AddChildren(parent.Get(), {Unit(L"a"), Unit(L"b"), Unit(L"c")});
    EXPECT_EQ(parent->Do(nullptr), S_OK);
    EXPECT_EQ(parent->Do(nullptr), S_OK);
    EXPECT_EQ(parent->Do(nullptr), S_OK);
    EXPECT_EQ(journal_.runs, L"c b a a b c c b a");
}

TEST_F(ParentUndoUnit, AFailedChildStopsTheRunAndIsNeverRunAgain)
{
    // An unusual code, so that the check on Do shows the child's own error coming through rather
    // than a general failure.
    constexpr HRESULT kBroken = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    auto parent = MakeParent(L"g");
    // The list given to b holds the result of its run. The first run goes backwards: c succeeds, b
    // fails and a is never reached.
    AddChildren(parent.Get(), {Unit(L"a"), Unit(L"b", {kBroken}), Unit(L"c")});
    EXPECT_EQ(parent->Do(nullptr), kBroken);
    EXPECT_EQ(journal_.runs, L"c b");
    journal_.runs.clear();
    // a was marked failed without running, b failed: only c runs from now on.
    EXPECT_EQ(parent->Do(nullptr), S_OK);
    // Two runs cover both directions, so neither a nor b comes back when the order flips.
    EXPECT_EQ(parent->Do(nullptr), S_OK);
    EXPECT_EQ(journal_.runs, L"c c");
}

TEST_F(ParentUndoUnit, ChildrenReachTheManagerTheyAreRunWith)
{
    auto parent = MakeParent(L"g");
    auto child = Unit(L"a");
    // Starts null, so a child that was never run fails the last check.
    IOleUndoManager* seen = nullptr;
    child->onDo = [&seen](IOleUndoManager* manager) { seen = manager; };
    AddChildren(parent.Get(), {child});
    EXPECT_EQ(parent->Do(manager_.Get()), S_OK);
    EXPECT_EQ(seen, manager_.Get());
}

// While a child is open, the outer parent passes added units on to it. The child joins the outer
// parent's own children only when it is closed with commit.
TEST_F(ParentUndoUnit, AddsGoIntoTheOpenChildUntilItCloses)
{
    auto parent = MakeParent(L"outer");
    auto child = MakeParent(L"inner");
    EXPECT_EQ(parent->Close(nullptr, TRUE), S_FALSE); // nothing open
    ASSERT_EQ(parent->Open(child.Get()), S_OK);
    AddChildren(parent.Get(), {Unit(L"a")});
    EXPECT_EQ(parent->FindUnit(child.Get()), S_FALSE); // the open child is not part of it yet
    ASSERT_EQ(parent->Close(child.Get(), TRUE), S_OK);
    EXPECT_EQ(parent->FindUnit(child.Get()), S_OK);
    // With inner closed, b lands in outer itself, after inner. The children are then inner
    // (holding a) and b, and the backward run gives b first, then a.
    AddChildren(parent.Get(), {Unit(L"b")});
    EXPECT_EQ(parent->Do(nullptr), S_OK);
    EXPECT_EQ(journal_.runs, L"b a");
}

TEST_F(ParentUndoUnit, AChildIsKeptOnlyWhenCommittedWithUnits)
{
    struct Case {
        const char* name;
        bool addUnit;
        BOOL commit;
        HRESULT found;
    };
    // Just one of the three combinations keeps the child: an empty group would be an undo step
    // that does nothing, and an uncommitted one is dropped with its units.
    const Case cases[] = {
        {"committed with a unit", true, TRUE, S_OK},
        {"committed empty", false, TRUE, S_FALSE},
        {"not committed", true, FALSE, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = MakeParent(L"outer");
        auto child = MakeParent(L"inner");
        ASSERT_EQ(parent->Open(child.Get()), S_OK);
        // Added through outer on purpose: the open inner receives it, which is what makes inner
        // non-empty.
        if (c.addUnit)
            AddChildren(parent.Get(), {Unit(L"a")});
        // A null parent closes whichever child is open. The result is S_OK in all three cases, so
        // it doesn't tell whether the child was kept; FindUnit does.
        EXPECT_EQ(parent->Close(nullptr, c.commit), S_OK);
        EXPECT_EQ(parent->FindUnit(child.Get()), c.found);
    }
}

TEST_F(ParentUndoUnit, FindUnitSearchesNestedParents)
{
    auto parent = MakeParent(L"outer");
    auto child = MakeParent(L"inner");
    auto deep = Unit(L"deep");
    auto stranger = Unit(L"stranger");
    // inner is filled directly and then added as a finished unit, so the search is tested without
    // Open and Close.
    ASSERT_EQ(child->Add(deep.Get()), S_OK);
    AddChildren(parent.Get(), {Unit(L"a")});
    ASSERT_EQ(parent->Add(child.Get()), S_OK);
    EXPECT_EQ(parent->FindUnit(deep.Get()), S_OK);
    EXPECT_EQ(parent->FindUnit(child.Get()), S_OK);
    EXPECT_EQ(parent->FindUnit(stranger.Get()), S_FALSE);
    // Null is answered as a unit that isn't there, not as a bad pointer.
    EXPECT_EQ(parent->FindUnit(nullptr), S_FALSE);
}

TEST_F(ParentUndoUnit, DescriptionIsCopiedInAndOut)
{
    // Made without MakeParent, so that no description has been set yet.
    auto parent = Make<IQdParentUndoUnit>(CLSID_QdParentUndoUnit);
    ComPtr<IOleUndoUnit> unit;
    ASSERT_EQ(parent.As(&unit), S_OK);
    EXPECT_EQ(DescriptionOf(unit.Get()), L"(none)");

    BSTR text = SysAllocString(L"Create Mesh01");
    ASSERT_EQ(parent->put_Description(text), S_OK);
    text[0] = L'X'; // the unit keeps its own copy
    SysFreeString(text);
    EXPECT_EQ(DescriptionOf(unit.Get()), L"Create Mesh01");
    // The text handed out belongs to the caller, who frees it; the variable is reused because its
    // first string is already freed.
    ASSERT_EQ(parent->get_Description(&text), S_OK);
    EXPECT_STREQ(text, L"Create Mesh01");
    SysFreeString(text);

    // Null takes the description away again, back to the state of a new unit.
    ASSERT_EQ(parent->put_Description(nullptr), S_OK);
    EXPECT_EQ(DescriptionOf(unit.Get()), L"(none)");
    EXPECT_EQ(unit->GetDescription(nullptr), E_POINTER);
    EXPECT_EQ(parent->get_Description(nullptr), E_POINTER);
}

TEST_F(ParentUndoUnit, AnswersTheFixedPartsOfTheUnitContract)
{
    auto parent = MakeParent(L"g");
    // The outputs start with values other than the expected ones, so the checks prove that
    // GetUnitType clears them even though it returns E_NOTIMPL.
    CLSID clsid = CLSID_QdUndoMgr;
    LONG id = 7;
    EXPECT_EQ(parent->GetUnitType(&clsid, &id), E_NOTIMPL);
    EXPECT_EQ(clsid, CLSID_NULL);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(parent->OnNextAdd(), S_OK);
    DWORD state = 0xFFFF;
    EXPECT_EQ(parent->GetParentState(&state), S_OK);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(parent->GetParentState(nullptr), E_POINTER);
    EXPECT_EQ(parent->Add(nullptr), E_POINTER);
    EXPECT_EQ(parent->Open(nullptr), E_POINTER);
}

// A parent that contained itself would make Do and FindUnit recurse without end, so both ways in,
// Open and Add, refuse it.
TEST_F(ParentUndoUnit, IsNeverNestedInsideItself)
{
    auto parent = MakeParent(L"outer");
    auto child = MakeParent(L"inner");
    EXPECT_EQ(parent->Open(parent.Get()), E_INVALIDARG);
    EXPECT_EQ(parent->Add(parent.Get()), E_INVALIDARG);
    // Once inner is open, calls on outer concern inner, so passing inner again would put it inside
    // itself.
    ASSERT_EQ(parent->Open(child.Get()), S_OK);
    EXPECT_EQ(parent->Open(child.Get()), E_INVALIDARG);
    EXPECT_EQ(parent->Add(child.Get()), E_INVALIDARG);
    // The refused calls must leave the open group usable: a still goes into inner, and its single
    // run shows that inner is held once.
    AddChildren(parent.Get(), {Unit(L"a")});
    ASSERT_EQ(parent->Close(child.Get(), TRUE), S_OK);
    EXPECT_EQ(parent->Do(nullptr), S_OK);
    EXPECT_EQ(journal_.runs, L"a");
}

} // namespace
} // namespace kinovane::testing
