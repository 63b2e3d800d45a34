// The undo handler with the real undo manager: what becomes a unit, how
// groups nest, and that undo and redo bring the tree back exactly.
#include "UndoTestSupport.h"

#include <vector>

namespace kinovane::testing {
namespace {

class UndoHandler : public UndoTest {};

// The handler compares a change with the last undo unit alone. A change of something else between
// two changes of `width` therefore ends the run, and the third change starts a new unit.
TEST_F(UndoHandler, ARunOfChangesOfOnePropertyOfOneObjectIsOneUnit)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    auto other = Create(folder_.Get(), L"other", node_.Get());
    struct Change {
        IUserObject* object;
        const wchar_t* property;
        LONG value;
    };
    struct Case {
        const char* what;
        std::vector<Change> changes;
        int units;
    };
    const Case cases[] = {
        {"one property three times", {{box.Get(), L"width", 1}, {box.Get(), L"width", 2}, {box.Get(), L"WIDTH", 3}}, 1},
        {"another object between", {{box.Get(), L"width", 1}, {other.Get(), L"width", 2}, {box.Get(), L"width", 3}}, 3},
        {"another property between",
         {{box.Get(), L"width", 1}, {box.Get(), L"height", 2}, {box.Get(), L"width", 3}},
         3},
    };
    for (const Case& c : cases) {
        // The resets come before StartHistory, so zero is the old value the first unit saves and
        // the resets are not counted as steps.
        for (IUserObject* object : {box.Get(), other.Get()}) {
            Set(object, L"width", 0);
            Set(object, L"height", 0);
        }
        StartHistory();
        for (const Change& change : c.changes)
            Set(change.object, change.property, change.value);
        // Holds also for the case that ends with "WIDTH": the unit is the one made for the first
        // change, and folding replaces its new value but not its description.
        EXPECT_EQ(UndoText(), L"Undo Change width") << c.what << ": the property's own name";
        EXPECT_EQ(UndoAll(), c.units) << c.what;
        for (IUserObject* object : {box.Get(), other.Get()}) {
            EXPECT_EQ(Get(object, L"width"), 0) << c.what << ": the value before the first change";
            EXPECT_EQ(Get(object, L"height"), 0) << c.what;
        }
        ASSERT_EQ(handler_->Redo(c.units), S_OK) << c.what;
        EXPECT_EQ(Get(box.Get(), L"width"), 3) << c.what << ": the value of the last change";
        EXPECT_EQ(UndoText(), L"Undo Change width") << c.what;
        EXPECT_EQ(RedoText(), L"Redo") << c.what;
    }
}

// Odd and even steps change different objects, so no change is folded into the one before it and
// 300 changes make 300 units.
TEST_F(UndoHandler, LongHistoriesUndoExactlyWhateverTheStackKeeps)
{
    auto odd = Create(folder_.Get(), L"odd", node_.Get());
    auto even = Create(folder_.Get(), L"even", node_.Get());
    struct Case {
        const char* what;
        LONG stackSize;
        LONG changes;
        int undoable;
        // With a stack of 10, changes 591 to 600 can be undone. The first of them is odd, so
        // undoing all ten leaves `odd` at 589 and `even` at 590, the values of the two changes
        // before.
        LONG oddBefore, evenBefore; // the values before the first change that can be undone
    };
    // More units than one block holds, and units dropped by the stack and made again.
    const Case cases[] = {
        {"every unit kept", 0, 300, 300, 0, 0},
        {"a short stack", 10, 600, 10, 589, 590},
    };
    for (const Case& c : cases) {
        Set(odd.Get(), L"width", 0);
        Set(even.Get(), L"width", 0);
        handler_->SetStackSize(c.stackSize);
        StartHistory();
        for (LONG i = 1; i <= c.changes; ++i)
            Set((i % 2) ? odd.Get() : even.Get(), L"width", i);
        EXPECT_EQ(UndoAll(), c.undoable) << c.what;
        EXPECT_EQ(Get(odd.Get(), L"width"), c.oddBefore) << c.what;
        EXPECT_EQ(Get(even.Get(), L"width"), c.evenBefore) << c.what;
        ASSERT_EQ(handler_->Redo(c.undoable), S_OK) << c.what;
        EXPECT_EQ(Get(odd.Get(), L"width"), c.changes - 1) << c.what;
        EXPECT_EQ(Get(even.Get(), L"width"), c.changes) << c.what;
    }
}

TEST_F(UndoHandler, DeleteUndoAndRedoBringBackTheSameIDsNamesAndValues)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    Create(folder_.Get(), L"next", node_.Get());
    auto inner = Create(box.Get(), L"inner", node_.Get());
    Set(box.Get(), L"width", 5);
    Set(inner.Get(), L"height", 7);
    // Kept as numbers, to show below that the restored objects are found under the same IDs.
    const DWORD boxID = IdOf(box.Get()), innerID = IdOf(inner.Get());
    StartHistory();
    ASSERT_EQ(folder_->RemoveChild(box.Get()), S_OK);
    EXPECT_EQ(UndoText(), L"Undo Delete box");

    // The second round undoes a deletion made by redo, of an object that was itself restored.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(handler_->Undo(1), S_OK) << round;
        EXPECT_EQ(ChildNames(folder_.Get()), L"box next") << round << ": before the same next sibling";
        ComPtr<IUserObject> restored, restoredInner, parent;
        ASSERT_EQ(top_->GetObjectByID(boxID, restored.put()), S_OK) << round;
        ASSERT_EQ(top_->GetObjectByID(innerID, restoredInner.put()), S_OK) << round;
        ASSERT_EQ(restoredInner->GetParent(parent.put()), S_OK);
        EXPECT_EQ(parent.Get(), restored.Get()) << round;
        EXPECT_EQ(NameOf(restoredInner.Get()), L"inner") << round;
        EXPECT_EQ(Get(restored.Get(), L"width"), 5) << round;
        EXPECT_EQ(Get(restoredInner.Get(), L"height"), 7) << round;

        ASSERT_EQ(handler_->Redo(1), S_OK) << round;
        EXPECT_EQ(ChildNames(folder_.Get()), L"next") << round;
        ComPtr<IUserObject> gone;
        EXPECT_EQ(top_->GetObjectByID(boxID, gone.put()), E_FAIL) << round;
    }
}

TEST_F(UndoHandler, ACreationAndAChangeInOneGroupGoAndComeBackTogether)
{
    StartHistory();
    ASSERT_EQ(folder_->BeginUndoGroup(L"Add box"), S_OK);
    auto box = Create(folder_.Get(), L"box", node_.Get());
    Set(box.Get(), L"width", 4);
    ASSERT_EQ(folder_->EndUndoGroup(TRUE), S_OK);
    const DWORD boxID = IdOf(box.Get());
    // The test's own reference goes, so that it does not keep the object alive through the undo.
    box = nullptr;

    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(ChildNames(folder_.Get()), L"");
    // Redo creates the box first and then sets its width. The change unit has to find the box that
    // exists now, under the ID checked below.
    ASSERT_EQ(handler_->Redo(1), S_OK);
    ComPtr<IUserObject> again;
    ASSERT_EQ(top_->GetObjectByID(boxID, again.put()), S_OK);
    EXPECT_EQ(NameOf(again.Get()), L"box");
    EXPECT_EQ(Get(again.Get(), L"width"), 4) << "the change reaches the re-created object";
}

// A unit can outlive the object it was recorded for: after a removal and its undo a restored
// object stands in that place. The units therefore have to look the object up when they run.
TEST_F(UndoHandler, UnitsFindARestoredObjectByItsID)
{
    auto link = AddProperty(node_.Get(), L"link", L"ClassRef");
    auto from = Create(folder_.Get(), L"from", node_.Get());
    auto to = Create(folder_.Get(), L"to", node_.Get());
    auto box = Create(from.Get(), L"box", node_.Get());
    auto target = Create(folder_.Get(), L"target", node_.Get());
    StartHistory();
    Var toTarget(target.Get());
    ASSERT_EQ(box->SetValue(link.Get(), &toTarget), S_OK);
    ASSERT_EQ(to->MoveChild(box.Get(), nullptr), S_OK);
    ASSERT_EQ(folder_->RemoveChild(target.Get()), S_OK);
    ASSERT_EQ(to->RemoveChild(box.Get()), S_OK);

    // In reverse order: the box comes back under `to`, the target returns, the box moves to
    // `from`, and last its link is cleared.
    UndoAll();
    EXPECT_EQ(ChildNames(from.Get()), L"box") << "the move unit moved the restored box";
    ComPtr<IUserObject> restoredBox, restoredTarget, read;
    ASSERT_EQ(from->GetFirstChild(restoredBox.put()), S_OK);
    ASSERT_EQ(restoredBox->GetValueObjectRef(link.Get(), read.put()), S_OK);
    EXPECT_EQ(read, nullptr);
    // Redo starts with the oldest unit, the link. The target is by now a restored object, not
    // necessarily the one passed to SetValue.
    ASSERT_EQ(handler_->Redo(1), S_OK);
    ASSERT_EQ(folder_->GetChildByName(L"target", restoredTarget.put()), S_OK);
    ASSERT_EQ(restoredBox->GetValueObjectRef(link.Get(), read.put()), S_OK);
    EXPECT_EQ(read.Get(), restoredTarget.Get()) << "the reference resolves to the restored target";
}

TEST_F(UndoHandler, ACopyUnitExchangesTheSavedAttributesWithThePresentOnes)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    Set(box.Get(), L"width", 1);
    StartHistory();
    ASSERT_EQ(box->AddCopyUndoUnit(kCopyAttributes, nullptr), S_OK);
    EXPECT_EQ(UndoText(), L"Undo Copy box");
    // Prevented, so that the copy unit is the sole record of the old width; otherwise the undo
    // below would run a property unit instead.
    handler_->PreventUndoUnits(TRUE);
    Set(box.Get(), L"width", 5);
    handler_->PreventUndoUnits(FALSE);
    Log().Clear();

    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Get(box.Get(), L"width"), 1);
    // The undo put back 1 and kept 5 in the unit, so running it again exchanges the two once more.
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_EQ(Get(box.Get(), L"width"), 5);
    EXPECT_NE(Log().Lines().find(L"updateMesh(4)"), std::wstring::npos) << "the views are refreshed";
}

TEST_F(UndoHandler, AChangeInsideAGroupIsNotFoldedIntoTheUnitBeforeIt)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    StartHistory();
    Set(box.Get(), L"width", 1);
    ASSERT_EQ(box->BeginUndoGroup(L"Resize"), S_OK);
    // These stay two units, as folding is skipped while a group is open. Folding here would change
    // the new value of the earlier unit to 3, and undoing that unit would go back to 0 instead of
    // 1.
    Set(box.Get(), L"width", 2);
    Set(box.Get(), L"width", 3);
    ASSERT_EQ(box->EndUndoGroup(TRUE), S_OK);
    EXPECT_EQ(UndoText(), L"Undo Resize");

    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Get(box.Get(), L"width"), 1) << "the group is one step, undone as a whole";
    EXPECT_EQ(UndoText(), L"Undo Change width");
    EXPECT_EQ(RedoText(), L"Redo Resize");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Get(box.Get(), L"width"), 0);
    ASSERT_EQ(handler_->Redo(2), S_OK);
    EXPECT_EQ(Get(box.Get(), L"width"), 3);
}

TEST_F(UndoHandler, NestedGroupsAreOneStepAndADroppedInnerGroupIsNotUndone)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    auto other = Create(folder_.Get(), L"other", node_.Get());
    StartHistory();
    ASSERT_EQ(box->BeginUndoGroup(L"Outer"), S_OK);
    Set(box.Get(), L"width", 1);
    ASSERT_EQ(box->BeginUndoGroup(L"Inner"), S_OK);
    Set(box.Get(), L"height", 2);
    ASSERT_EQ(box->EndUndoGroup(TRUE), S_OK);
    ASSERT_EQ(box->BeginUndoGroup(L"Dropped"), S_OK);
    Set(other.Get(), L"width", 3);
    ASSERT_EQ(box->EndUndoGroup(FALSE), S_OK);
    // The handler tells the host of a recorded change or a group's end when no group is open, so
    // three changes and two inner ends stay silent.
    EXPECT_EQ(Log().Lines(), L"") << "nothing is announced while a group is open";
    ASSERT_EQ(box->EndUndoGroup(TRUE), S_OK);
    EXPECT_EQ(Log().Lines(), L"changed(0)") << "the outermost group's close is announced once";
    EXPECT_EQ(UndoText(), L"Undo Outer");

    // The step holds no unit for `other`, so neither this undo nor the redo below touches its
    // width.
    EXPECT_EQ(UndoAll(), 1);
    EXPECT_EQ(Get(box.Get(), L"width"), 0);
    EXPECT_EQ(Get(box.Get(), L"height"), 0);
    EXPECT_EQ(Get(other.Get(), L"width"), 3) << "the dropped group's change stays";
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_EQ(Get(box.Get(), L"width"), 1);
    EXPECT_EQ(Get(box.Get(), L"height"), 2);
}

TEST_F(UndoHandler, MoveUndoAndRedoReturnToTheSamePlaces)
{
    auto from = Create(folder_.Get(), L"from", node_.Get());
    auto to = Create(folder_.Get(), L"to", node_.Get());
    auto x = Create(from.Get(), L"x", node_.Get());
    Create(from.Get(), L"y", node_.Get());
    auto b = Create(to.Get(), L"b", node_.Get());
    StartHistory();
    // The unit needs the old next sibling `y` besides the old parent: with the parent alone, an
    // undo that appends would give "y x" instead of "x y".
    ASSERT_EQ(to->MoveChild(x.Get(), b.Get()), S_OK);
    EXPECT_EQ(UndoText(), L"Undo Move x");

    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(ChildNames(from.Get()), L"x y");
    EXPECT_EQ(ChildNames(to.Get()), L"b");
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_EQ(ChildNames(from.Get()), L"y");
    EXPECT_EQ(ChildNames(to.Get()), L"x b");
    EXPECT_EQ(UndoText(), L"Undo Move x") << "the moves of undo and redo record nothing";
}

// A rename is recorded as a change of the property `name`, so the same folding applies: the unit
// goes from "box" to "chest", and "crate" is skipped both ways.
TEST_F(UndoHandler, RenameUndoAndRedo)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    StartHistory();
    ASSERT_EQ(box->SetName(L"crate"), S_OK);
    ASSERT_EQ(box->SetName(L"chest"), S_OK);
    EXPECT_EQ(UndoText(), L"Undo Change name");

    EXPECT_EQ(UndoAll(), 1) << "renames in a row are one unit";
    EXPECT_EQ(NameOf(box.Get()), L"box");
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_EQ(NameOf(box.Get()), L"chest");
}

// Both cases bring x back to a parent that has gained another x. An ordinary move makes the name
// unique, while an undo step has to restore the saved name even if it collides.
TEST_F(UndoHandler, InsertingDuringAnUndoStepKeepsCollidingNames)
{
    struct Case {
        const char* what;
        bool undo;
        const wchar_t* names;
    };
    const Case cases[] = {
        {"undo of the move", true, L"x x"},
        {"a move of its own", false, L"x x1"},
    };
    for (const Case& c : cases) {
        auto from = Create(folder_.Get(), L"from", node_.Get());
        auto to = Create(folder_.Get(), L"to", node_.Get());
        auto x = Create(from.Get(), L"x", node_.Get());
        StartHistory();
        ASSERT_EQ(to->MoveChild(x.Get(), nullptr), S_OK);
        // Without a unit for the second x, the move is still the top step, and Undo(1) reaches it.
        handler_->PreventUndoUnits(TRUE);
        Create(from.Get(), L"x", node_.Get(), nullptr);
        handler_->PreventUndoUnits(FALSE);
        if (c.undo)
            ASSERT_EQ(handler_->Undo(1), S_OK) << c.what;
        else
            ASSERT_EQ(from->MoveChild(x.Get(), nullptr), S_OK) << c.what;
        EXPECT_EQ(ChildNames(from.Get()), c.names) << c.what;
        ASSERT_EQ(folder_->RemoveAll(), S_OK);
    }
}

TEST_F(UndoHandler, AFailingStepEndsUndoAndTheHistoryAndRestoresTheCounts)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    auto other = Create(folder_.Get(), L"other", node_.Get());
    StartHistory();
    Set(other.Get(), L"width", 1);
    Set(box.Get(), L"width", 2);
    // With recording off, the removal leaves no trace in the history: the box's width unit now
    // names an object that no earlier step can restore.
    handler_->PreventUndoUnits(TRUE);
    ASSERT_EQ(box->RemoveSelf(), S_OK) << "gone without a unit that could bring it back";
    handler_->PreventUndoUnits(FALSE);
    Log().Clear();

    // The top unit fails because its box is gone, and the loop breaks after one of the two steps.
    EXPECT_TRUE(FAILED(handler_->Undo(2)));
    EXPECT_EQ(Get(other.Get(), L"width"), 1) << "no step after the failing one";
    // The failed step empties both stacks, so the unit of `other`, which could still have run, is
    // gone as well.
    EXPECT_EQ(UndoText(), L"Undo");
    EXPECT_EQ(RedoText(), L"Redo");
    // Counts left raised would keep recording off, and the root would take later changes for part
    // of a step.
    EXPECT_EQ(handler_->IsExecutingUndoUnit(), S_FALSE);
    EXPECT_EQ(handler_->IsUndoEnabled(), S_OK);
    // One hold of the views covers both requested steps. It is lifted after the failure too, and
    // the host is still told.
    EXPECT_EQ(Log().Lines(), L"callback(6.1) callback(6.0) changed(1)");
}

TEST_F(UndoHandler, DuringAStepTheRootSeesItAndNothingIsRecorded)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    StartHistory();
    Set(box.Get(), L"width", 1);
    std::vector<HRESULT> seen;
    // The listener runs inside the step, when the undone width raises its property event, and asks
    // the handler as a root would.
    Listen(box.Get(), L"box", eventProperty, SOURCE_PHASE, ltInstance, nullptr, [&](tagVornEvent&) {
        seen.push_back(handler_->IsExecutingUndoUnit());
        seen.push_back(handler_->IsUndoEnabled());
    });
    ASSERT_EQ(handler_->Undo(1), S_OK);
    // Two entries: the event came once, while a step was running and recording was off.
    EXPECT_EQ(seen, (std::vector<HRESULT>{S_OK, S_FALSE}));
    EXPECT_EQ(UndoText(), L"Undo");
    EXPECT_EQ(RedoText(), L"Redo Change width");
}

TEST_F(UndoHandler, RequestsThatRecordNothing)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    auto run = AddProperty(node_.Get(), L"run", L"Invoke");
    DWORD runID = IdOf(run.Get());
    Var one(LONG(1)), zero(LONG(0));

    // A second root, whose child is a valid object of another tree: the handler compares the
    // object's root with its own.
    ComPtr<CUserClassRoot> foreignRecord;
    foreignRecord.Attach(new CUserClassRoot());
    ASSERT_EQ(foreignRecord->InitRoot(nullptr, L"Other"), S_OK);
    ASSERT_EQ(foreignRecord->Startup(), S_OK);
    ComPtr<IUserObject> foreign;
    ASSERT_EQ(foreignRecord->AsUserObject()->GetFirstChild(foreign.put()), S_OK);

    StartHistory();
    struct Case {
        const char* what;
        std::function<HRESULT()> request;
        HRESULT result;
    };
    // Property changes and moves that cannot become a unit still answer S_OK, so the caller cannot
    // tell from the result that nothing was recorded. Creations, removals and copies check the
    // tree first and answer E_INVALIDARG.
    const Case cases[] = {
        {"an Invoke property",
         [&] { return handler_->undoProperty(box.Get(), run.Get(), LONG(runID), L"run", &one, &zero, nullptr); }, S_OK},
        {"no property ID",
         [&] { return handler_->undoProperty(box.Get(), nullptr, 0, L"width", &one, &zero, nullptr); }, S_OK},
        {"no property name",
         [&] { return handler_->undoProperty(box.Get(), nullptr, 5, nullptr, &one, &zero, nullptr); }, S_OK},
        {"no old value",
         [&] { return handler_->undoProperty(box.Get(), nullptr, 5, L"width", &one, nullptr, nullptr); }, S_OK},
        {"a creation in another tree", [&] { return handler_->undoCreate(top_.Get(), foreign.Get(), nullptr); },
         E_INVALIDARG},
        {"a removal in another tree", [&] { return handler_->undoRemove(top_.Get(), foreign.Get(), nullptr); },
         E_INVALIDARG},
        {"a copy in another tree", [&] { return handler_->undoCopy(foreign.Get(), 3, nullptr, nullptr); },
         E_INVALIDARG},
        {"a copy of nothing", [&] { return handler_->undoCopy(nullptr, 3, nullptr, nullptr); }, E_INVALIDARG},
        {"a move without its old parent",
         [&] { return handler_->undoMove(box.Get(), nullptr, nullptr, folder_.Get(), nullptr, nullptr); }, S_OK},
        {"a unit of nobody", [&] { return handler_->addUndoUnit(nullptr); }, E_FAIL},
        {"the end of no group", [&] { return handler_->undoGroupEnd(TRUE); }, S_FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.request(), c.result) << c.what;
    EXPECT_EQ(UndoText(), L"Undo");
    foreignRecord->Shutdown();
}

TEST_F(UndoHandler, PreventedUndoRecordsNothingButStillForwardsUpdatePrevention)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    StartHistory();
    // The count goes 1, 2, 1, and recording needs 0.
    ASSERT_EQ(handler_->PreventUndoUnits(TRUE), S_OK);
    ASSERT_EQ(handler_->PreventUndoUnits(TRUE), S_OK);
    ASSERT_EQ(handler_->PreventUndoUnits(FALSE), S_OK);
    EXPECT_EQ(handler_->IsUndoEnabled(), S_FALSE) << "prevention nests";
    Set(box.Get(), L"width", 1);
    EXPECT_EQ(handler_->undoGroupBegin(L"Nothing"), E_FAIL);
    ComPtr<IOleUndoUnit> made;
    made.Attach(new CTestUndoUnit(L"made"));
    EXPECT_EQ(handler_->addUndoUnit(made.Get()), E_FAIL);
    ComPtr<IOleUndoUnit> unit;
    // No unit is handed back, but the request still goes to the host's callback, so the views are
    // held.
    EXPECT_EQ(handler_->undoUpdates(6, TRUE, unit.put()), S_OK);
    EXPECT_EQ(unit, nullptr);
    // There is no changed entry either: a change that is not recorded is not announced.
    EXPECT_EQ(Log().Lines(), L"callback(6.1)");
    ASSERT_EQ(handler_->PreventUndoUnits(FALSE), S_OK);
    EXPECT_EQ(UndoText(), L"Undo");
}

TEST_F(UndoHandler, AnUpdatesUnitDoesTheOppositeOfTheLastPrevention)
{
    ComPtr<IOleUndoUnit> unit;
    // Given an out pointer, the handler hands the unit back instead of adding it, as for a root
    // that queues its steps.
    ASSERT_EQ(handler_->undoUpdates(6, TRUE, unit.put()), S_OK);
    ASSERT_NE(unit, nullptr);
    Log().Clear();
    // Run twice, as undo and then redo would: the unit turns its flag round after the first run.
    // Its calls go to the host object, not to the callback that undoUpdates itself uses.
    ASSERT_EQ(unit->Do(nullptr), S_OK);
    ASSERT_EQ(unit->Do(nullptr), S_OK);
    EXPECT_EQ(Log().Lines(), L"host(6.0) host(6.1)");
}

TEST_F(UndoHandler, AnObjectReferenceIsKeptByIDAndNullOnceItsObjectIsGone)
{
    auto link = AddProperty(node_.Get(), L"link", L"ClassRef");
    auto box = Create(folder_.Get(), L"box", node_.Get());
    auto first = Create(folder_.Get(), L"first", node_.Get());
    auto second = Create(folder_.Get(), L"second", node_.Get());
    Var toFirst(first.Get()), toSecond(second.Get());
    ASSERT_EQ(box->SetValue(link.Get(), &toFirst), S_OK);
    StartHistory();
    ASSERT_EQ(box->SetValue(link.Get(), &toSecond), S_OK);
    ComPtr<IUserObject> read;

    ASSERT_EQ(handler_->Undo(1), S_OK);
    ASSERT_EQ(box->GetValueObjectRef(link.Get(), read.put()), S_OK);
    EXPECT_EQ(read.Get(), first.Get());
    ASSERT_EQ(handler_->Redo(1), S_OK);
    ASSERT_EQ(box->GetValueObjectRef(link.Get(), read.put()), S_OK);
    EXPECT_EQ(read.Get(), second.Get());

    // Removed without a unit, so the ID that the property unit holds for its old value leads
    // nowhere at the next undo.
    handler_->PreventUndoUnits(TRUE);
    ASSERT_EQ(first->RemoveSelf(), S_OK);
    handler_->PreventUndoUnits(FALSE);
    // A lost reference value does not fail the step, unlike a unit whose own object is gone: the
    // property reads null instead.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    ASSERT_EQ(box->GetValueObjectRef(link.Get(), read.put()), S_OK);
    EXPECT_EQ(read, nullptr);
}

TEST_F(UndoHandler, UndoAndRedoTextsFollowTheStacks)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    StartHistory();
    EXPECT_EQ(UndoText(), L"Undo");
    EXPECT_EQ(RedoText(), L"Redo");
    Set(box.Get(), L"height", 4);
    EXPECT_EQ(UndoText(), L"Undo Change height");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(RedoText(), L"Redo Change height");
    wchar_t small[8];
    handler_->GetRedoText(small, 8);
    EXPECT_STREQ(small, L"Redo Ch") << "cut to the caller's buffer";
    // Clear empties the redo stack too, where the undone change was still waiting.
    handler_->Clear();
    EXPECT_EQ(RedoText(), L"Redo");
}

} // namespace
} // namespace kinovane::testing
