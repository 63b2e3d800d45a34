// The enumerators of the undo and redo stacks read the live stacks.
#include "LibraryTestSupport.h"

namespace kinovane::testing {
namespace {

using UndoEnumerator = UndoTest;

TEST_F(UndoEnumerator, SeesUnitsAddedAfterItWasMade)
{
    ComPtr<IEnumOleUndoUnits> units;
    ASSERT_EQ(manager_->EnumUndoable(units.put()), S_OK);
    // Reading the empty stack leaves the position at 0, so the same enumerator picks up a and b
    // once they are added.
    EXPECT_EQ(Describe(units.Get()), L"");
    AddUnits({L"a", L"b"});
    EXPECT_EQ(Describe(units.Get()), L"a b");
    // Describe has read to the end; without the reset it would have nothing left to show after the
    // undo.
    ASSERT_EQ(units->Reset(), S_OK);
    ASSERT_EQ(manager_->UndoTo(nullptr), S_OK);
    EXPECT_EQ(Describe(units.Get()), L"a");
}

TEST_F(UndoEnumerator, NextTakesWhatIsLeftAndSaysWhenItFellShort)
{
    AddUnits({L"a", L"b", L"c"});
    ComPtr<IEnumOleUndoUnits> units;
    ASSERT_EQ(manager_->EnumUndoable(units.put()), S_OK);

    // Four slots for three units: the first call fills two, the second asks for four but finds
    // one, and the last slot stays null.
    IOleUndoUnit* taken[4] = {};
    ULONG fetched = 99;
    EXPECT_EQ(units->Next(2, taken, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(DescriptionOf(taken[0]), L"a");
    EXPECT_EQ(DescriptionOf(taken[1]), L"b");
    EXPECT_EQ(units->Next(4, taken + 2, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(DescriptionOf(taken[2]), L"c");
    for (IOleUndoUnit*& unit : taken) {
        if (unit)
            unit->Release(); // each came with a reference of its own
        unit = nullptr;
    }

    EXPECT_EQ(units->Next(1, taken, nullptr), S_FALSE);
    // A null array is an error only if units are asked for; the next call asks for 0 and succeeds.
    EXPECT_EQ(units->Next(2, nullptr, &fetched), E_POINTER);
    EXPECT_EQ(units->Next(0, nullptr, &fetched), S_OK);
    EXPECT_EQ(fetched, 0u);
}

TEST_F(UndoEnumerator, SkipDoesNotStopAtTheEnd)
{
    AddUnits({L"a", L"b", L"c"});
    ComPtr<IEnumOleUndoUnits> units;
    // Made while the redo stack is still empty. The two undos then put c and b on it, oldest
    // first, so skipping one leaves b.
    ASSERT_EQ(manager_->EnumRedoable(units.put()), S_OK);
    ASSERT_EQ(manager_->UndoTo(nullptr), S_OK);
    ASSERT_EQ(manager_->UndoTo(nullptr), S_OK);
    EXPECT_EQ(units->Skip(1), S_OK);
    EXPECT_EQ(Describe(units.Get()), L"b");
    EXPECT_EQ(units->Skip(10), S_OK);
    ComPtr<IOleUndoUnit> unit;
    ULONG fetched = 99;
    EXPECT_EQ(units->Next(1, unit.put(), &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_FALSE(unit);
    // Adding a unit to the manager clears the redo stack, which leaves the enumerator's position
    // beyond the end of a stack that has shrunk.
    AddUnits({L"d"}); // the redo stack empties: still nothing past the end
    EXPECT_EQ(units->Reset(), S_OK);
    EXPECT_EQ(Describe(units.Get()), L"");
}

TEST_F(UndoEnumerator, ACloneStartsWhereTheOriginalIsAndGoesOnAlone)
{
    AddUnits({L"a", L"b", L"c"});
    ComPtr<IEnumOleUndoUnits> units;
    ASSERT_EQ(manager_->EnumUndoable(units.put()), S_OK);
    ASSERT_EQ(units->Skip(1), S_OK);
    ComPtr<IEnumOleUndoUnits> clone;
    ASSERT_EQ(units->Clone(clone.put()), S_OK);
    EXPECT_EQ(Describe(clone.Get()), L"b c");
    // Reading the clone to its end hasn't moved the original, which still stands after a.
    EXPECT_EQ(Describe(units.Get()), L"b c");
    EXPECT_EQ(units->Clone(nullptr), E_POINTER);
}

TEST_F(UndoEnumerator, KeepsItsManagerAlive)
{
    AddUnits({L"a"});
    ComPtr<IEnumOleUndoUnits> units;
    ASSERT_EQ(manager_->EnumUndoable(units.put()), S_OK);
    // Drops the fixture's reference, so the enumerator's own is what keeps the manager and its
    // stacks alive, and with them the library loaded.
    manager_ = nullptr;
    EXPECT_EQ(CallDllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(Describe(units.Get()), L"a");
}

} // namespace
} // namespace kinovane::testing
