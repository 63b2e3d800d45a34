// Undo and redo give back the tree exactly: IDs, names, order and values,
// after every kind of edit a user makes, alone and in random sequences.
#include "UndoTestSupport.h"

#include "clipboard/ObjectClipboard.h"
#include "clipboard/UserObjectClipboard.h"
#include "streams/ObjectStreamFormat.h"

#include <functional>
#include <random>
#include <vector>

namespace kinovane::testing {
namespace {

// Checks undo and redo by turning an object tree into text before edits, after them, and again
// after undo and redo, and comparing the strings. The fixture ties a clipboard to the base
// fixture's top object and undo handler. The tests build their objects first, call StartHistory
// and only then edit, so that the building is not among the steps undone. Tests with several
// rounds call TearDown and SetUp themselves, which means that pointers and properties from an
// earlier round must not be used in the next.
class UndoRoundTrip : public UndoTest {
protected:
    void SetUp() override
    {
        // The base goes first because Attach is given its top object and handler.
        UndoTest::SetUp();
        ASSERT_EQ(CObjectClipboard::Create(clipboard_), S_OK);
        clipboard_->Attach(nullptr, top_.Get(), handler_.Get());
        handler_->SetStackSize(0);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the clipboard is detached and released before the base's own
        // teardown runs.
        clipboard_->Detach();
        clipboard_ = nullptr;
        UndoTest::TearDown();
    }

    // The subtree as text: ID, name and values of every object (a linked
    // object by its ID), children in order.
    static std::wstring Dump(IUserObject* object)
    {
        // An object 7 named "a" with width 3 and height 0, holding a child 8 named "b" without
        // either value, gives "7:a[3,0](8:b )". Each child is followed by a space, also the last
        // one.
        std::wstring text = std::to_wstring(IdOf(object)) + L":" + NameOf(object);
        LONG width = 0, height = 0;
        // Both values must be readable, or the whole bracket is left out.
        if (object->GetValueLongByName(L"width", &width) == S_OK &&
            object->GetValueLongByName(L"height", &height) == S_OK)
            text += L"[" + std::to_wstring(width) + L"," + std::to_wstring(height) + L"]";
        Var link;
        // A link is printed as an ID and not followed, because links can form circles or point at
        // the object itself and the recursion would not end. A null link prints nothing, so the
        // text does not tell it from a missing one.
        if (object->GetValueByName(L"link", &link) == S_OK && V_VT(&link) == VT_DISPATCH && V_DISPATCH(&link))
            text += L"->" + std::to_wstring(IdOf(V_DISPATCH(&link)));
        ComPtr<IUserObject> child;
        if (object->GetFirstChild(child.put()) != S_OK)
            return text;
        text += L"(";
        while (child) {
            text += Dump(child.Get()) + L" ";
            ComPtr<IUserObject> next;
            // Any result but S_OK ends the loop, whatever was written to the out pointer.
            if (child->GetNextSibling(next.put()) != S_OK)
                next = nullptr;
            child = next;
        }
        return text + L")";
    }

    // Every object below the folder, depth first.
    static void Collect(IUserObject* object, std::vector<ComPtr<IUserObject>>& out)
    {
        ComPtr<IUserObject> child;
        for (HRESULT hr = object->GetFirstChild(child.put()); hr == S_OK && child;) {
            // An object goes in before its descendants. The vector holds a reference to each, so
            // an edit that removes one from the tree does not leave a dangling pointer in the
            // caller's list.
            out.push_back(child);
            Collect(child.Get(), out);
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = next;
        }
    }

    int RedoAll()
    {
        int steps = 0;
        // The cap ends the loop if the handler never stops answering S_OK; it lies far above the
        // 60 actions of a random sequence.
        while (handler_->Redo(1) == S_OK && steps < 1000)
            ++steps;
        return steps;
    }

    ComPtr<CObjectClipboard> clipboard_;
};

// Edits as a user makes them, by hand, through the clipboard and by drag
// and drop, with links between the objects, System objects among them, undo
// and redo of a few steps in between, groups and recorded events.
TEST_F(UndoRoundTrip, RandomEditsUndoneAndRedoneGiveBackTheFirstAndTheLastTree)
{
    // Few names for many objects, two of them differing only in case, so that creates, moves and
    // renames often meet a name already in use.
    const wchar_t* const names[] = {L"a", L"b", L"a1", L"c", L"A"};
    const int actions = 60;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        // The test framework has already run SetUp once, so each seed first takes that state down.
        // The last SetUp here is paired with the framework's own TearDown.
        TearDown();
        SetUp();
        auto link = AddProperty(node_.Get(), L"link", L"ClassRef");
        std::mt19937 random(seed);
        // The count must not be 0, as the remainder would then be undefined; this is why the picks
        // from the object list below are guarded by empty().
        auto pick = [&](size_t count) { return size_t(random() % count); };
        // Gives five objects in the folder, each with a child of the same name, and about half of
        // those children are System objects.
        for (const wchar_t* name : names) {
            auto made = Create(folder_.Get(), name, node_.Get());
            auto inner = Create(made.Get(), name, node_.Get());
            if (pick(2)) {
                ASSERT_EQ(inner->SetFlags(kFlagSystem, kFlagSystem), S_OK);
            }
        }
        StartHistory();
        const std::wstring first = Dump(folder_.Get());
        // Names the actions tried, refused ones included, for the failure message.
        std::wstring done;
        for (int action = 0; action < actions; ++action) {
            std::vector<ComPtr<IUserObject>> objects;
            // Gathered anew for every action: edits add and remove objects, and an undone removal
            // brings an object back as a new instance, so an older list would point at objects no
            // longer in the tree.
            Collect(folder_.Get(), objects);
            std::vector<ComPtr<IUserObject>> places = objects;
            // With the folder itself added, the list of places is never empty, even when every
            // object has been deleted.
            places.push_back(folder_);
            IUserObject* object = objects.empty() ? nullptr : objects[pick(objects.size())].Get();
            // May be the same object as the one above, so links to itself and copies of its own
            // attributes occur too.
            IUserObject* other = objects.empty() ? nullptr : objects[pick(objects.size())].Get();
            IUserObject* place = places[pick(places.size())].Get();
            ComPtr<IUserObject> before;
            if (pick(2))
                place->GetFirstChild(before.put());
            const wchar_t* name = names[pick(std::size(names))];
            // Refusals (a move under the object itself, a System object's
            // removal or rename) are part of the sequence: they must record
            // nothing.
            switch (object ? pick(15) : 0) {
            // Also the way out of an empty tree: it is the one action that needs no existing
            // object.
            case 0: {
                ComPtr<IUserObject> made;
                EXPECT_EQ(place->CreateChild(name, node_.Get(), before.Get(), made.put()), S_OK);
                done += L"create ";
                break;
            }
            case 1:
                // S_OK is expected for whichever object was picked, a System object included,
                // while the direct calls below are free to refuse and go unchecked.
                EXPECT_EQ(clipboard_->Delete(object), S_OK);
                done += L"delete ";
                break;
            case 2:
                object->RemoveSelf();
                done += L"removeSelf ";
                break;
            case 3:
                place->MoveChild(object, before.Get());
                done += L"move ";
                break;
            case 4:
                clipboard_->Move(place, object, before.Get());
                done += L"clipboardMove ";
                break;
            case 5:
                // S_OK is expected even when the place is the dragged object or lies below it.
                EXPECT_EQ(clipboard_->Drop(place, object, nullptr, 0, 0, DROPEFFECT_MOVE), S_OK);
                done += L"dropMove ";
                break;
            case 6:
                object->SetName(name);
                done += L"rename ";
                break;
            case 7:
                Set(object, pick(2) ? L"width" : L"height", LONG(pick(10)));
                done += L"value ";
                break;
            case 8: {
                Var to(other);
                EXPECT_EQ(object->SetValue(link.Get(), &to), S_OK);
                done += L"link ";
                break;
            }
            case 9:
                EXPECT_EQ(clipboard_->Paste(place, object, UserObjectClipboardFormat()), S_OK);
                done += L"paste ";
                break;
            case 10: {
                ComPtr<IUserObject> made;
                EXPECT_EQ(place->CopyChild(name, object, before.Get(), 0xFFFFFFFF, made.put()), S_OK);
                done += L"copyChild ";
                break;
            }
            case 11:
                EXPECT_EQ(object->CopyAttributes(other, kCopyAttributes), S_OK);
                done += L"copyAttributes ";
                break;
            case 12: {
                ComPtr<IUserObject> made;
                // The group calls are asserted, not just expected: a group left open would take in
                // the actions that follow. The rename inside may be refused, and the group must
                // still close.
                ASSERT_EQ(folder_->BeginUndoGroup(L"Pair"), S_OK);
                Set(object, L"height", LONG(pick(10)));
                EXPECT_EQ(place->CreateChild(name, node_.Get(), nullptr, made.put()), S_OK);
                object->SetName(name);
                ASSERT_EQ(folder_->EndUndoGroup(TRUE), S_OK);
                done += L"group ";
                break;
            }
            case 13:
                ASSERT_EQ(root_->RecordEvents(TRUE), S_OK);
                Set(object, L"width", 3);
                // When both picks are the same object, it is changed and then removed within one
                // recording.
                other->RemoveSelf();
                ASSERT_EQ(root_->RecordEvents(FALSE), S_OK);
                done += L"recorded ";
                break;
            case 14:
                // Never the last action: redo must lead back to the last tree.
                if (action < actions - 1) {
                    // Goes back one to three steps and half the time forward by one, so that later
                    // edits are recorded from the middle of the history.
                    handler_->Undo(LONG(pick(3)) + 1);
                    if (pick(2))
                        handler_->Redo(1);
                    done += L"undo ";
                }
                break;
            }
        }
        const std::wstring last = Dump(folder_.Get());
        UndoAll();
        EXPECT_EQ(Dump(folder_.Get()), first) << done;
        RedoAll();
        EXPECT_EQ(Dump(folder_.Get()), last) << done;
        // Undoing again tests what the units took up during redo, since each Do keeps the state it
        // replaced and the first undo used only what was recorded.
        UndoAll();
        EXPECT_EQ(Dump(folder_.Get()), first) << done << " (undone a second time)";
    }
}

TEST_F(UndoRoundTrip, EveryUserActionIsOneStep)
{
    // Gives the variable its type; the loop assigns a new property in each round before it is
    // used.
    auto link = AddProperty(node_.Get(), L"link", L"ClassRef");
    struct Case {
        const char* what;
        std::function<void(IUserObject* folder, IUserObject* a, IUserObject* b)> act;
    };
    const Case cases[] = {
        {"RemoveSelf of a referenced object",
         [](IUserObject*, IUserObject* a, IUserObject*) { EXPECT_EQ(a->RemoveSelf(), S_OK); }},
        {"RemoveChild of a referenced object",
         [](IUserObject* folder, IUserObject* a, IUserObject*) { EXPECT_EQ(folder->RemoveChild(a), S_OK); }},
        {"a move that renames",
         [](IUserObject*, IUserObject* a, IUserObject* b) {
             ComPtr<IUserObject> inner;
             ASSERT_EQ(b->GetFirstChild(inner.put()), S_OK); // named "a" like the moved object
             // The target already holds a child "a", so the moved object must get another name.
             // Move and rename together have to be taken back by one Undo(1).
             EXPECT_EQ(b->MoveChild(a, inner.Get()), S_OK);
             EXPECT_NE(NameOf(a), L"a");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        link = AddProperty(node_.Get(), L"link", L"ClassRef");
        auto a = Create(folder_.Get(), L"a", node_.Get());
        auto b = Create(folder_.Get(), L"b", node_.Get());
        Create(b.Get(), L"a", node_.Get());
        Var toA(a.Get());
        // The link makes the removals touch two objects: the removed one and the one referring to
        // it.
        ASSERT_EQ(b->SetValue(link.Get(), &toA), S_OK);
        StartHistory();
        const std::wstring before = Dump(folder_.Get());
        c.act(folder_.Get(), a.Get(), b.Get());
        const std::wstring after = Dump(folder_.Get());
        // An action that changed nothing would make the comparisons after undo pass without
        // proving anything.
        ASSERT_NE(after, before);
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Dump(folder_.Get()), before) << "one step gives back the tree";
        ComPtr<IUserObject> restoredA, read;
        // After an undone removal the pointer held here may be the old instance, so the present
        // object is looked up by ID. The link must lead to that very instance.
        ASSERT_EQ(top_->GetObjectByID(IdOf(a.Get()), restoredA.put()), S_OK);
        ASSERT_EQ(b->GetValueObjectRef(link.Get(), read.put()), S_OK);
        EXPECT_EQ(read.Get(), restoredA.Get()) << "the reference comes back with the object";
        EXPECT_EQ(handler_->Undo(1), S_FALSE) << "nothing else was recorded";
        ASSERT_EQ(handler_->Redo(1), S_OK);
        EXPECT_EQ(Dump(folder_.Get()), after);
    }
}

TEST_F(UndoRoundTrip, APastedSubtreeHoldingASystemObjectIsTakenAwayByUndo)
{
    struct Case {
        const char* how;
        std::function<HRESULT(CObjectClipboard*, IUserObject* target, IUserObject* source)> copy;
    };
    const Case cases[] = {
        {"pasted", [](CObjectClipboard* clipboard, IUserObject* target,
                      IUserObject* source) { return clipboard->Paste(target, source, UserObjectClipboardFormat()); }},
        {"dropped as a copy", [](CObjectClipboard* clipboard, IUserObject* target,
                                 IUserObject* source) { return clipboard->Drop(target, source, nullptr, 0, 0, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TearDown();
        SetUp();
        auto source = Create(folder_.Get(), L"source", node_.Get());
        auto locked = Create(source.Get(), L"locked", node_.Get());
        // The flag is on the child and not on the source itself, so the copied subtree holds a
        // protected object below its top.
        ASSERT_EQ(locked->SetFlags(kFlagSystem, kFlagSystem), S_OK);
        auto target = Create(folder_.Get(), L"target", node_.Get());
        StartHistory();
        const std::wstring before = Dump(folder_.Get());
        ASSERT_EQ(c.copy(clipboard_.Get(), target.Get(), source.Get()), S_OK);
        ASSERT_EQ(ChildNames(target.Get()), L"source");
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Dump(folder_.Get()), before);
        ASSERT_EQ(handler_->Redo(1), S_OK);
        EXPECT_EQ(ChildNames(target.Get()), L"source");
        ComPtr<IUserObject> pasted;
        // Fetched only after the redo, which builds the pasted subtree again as new instances.
        ASSERT_EQ(target->GetFirstChild(pasted.put()), S_OK);
        EXPECT_EQ(folder_->RemoveChild(pasted.Get()), E_FAIL) << "not a child of the folder";
        EXPECT_NE(target->RemoveChild(pasted.Get()), S_OK) << "outside undo the System object still protects it";
        // The refused removals must have recorded nothing, or this single step would not take away
        // the paste.
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Dump(folder_.Get()), before) << "undone after the refused removals";
    }
}

TEST_F(UndoRoundTrip, ARemovalRecordedBeforeEventsWereBlockedCanBeUndone)
{
    auto victim = Create(folder_.Get(), L"victim", node_.Get());
    // A value other than the default lets the dump show that the removal's undo restores values
    // too.
    Set(victim.Get(), L"width", 4);
    StartHistory();
    const std::wstring before = Dump(folder_.Get());
    ASSERT_EQ(root_->RecordEvents(TRUE), S_OK);
    ASSERT_EQ(folder_->RemoveChild(victim.Get()), S_OK);
    // The block begins after the removal and is still on when the recording ends. The step must
    // reach the handler all the same, and the blocked end must not lose it.
    ASSERT_EQ(root_->BlockEvents(TRUE), S_OK);
    ASSERT_EQ(root_->RecordEvents(FALSE), S_OK);
    ASSERT_EQ(root_->BlockEvents(FALSE), S_OK);
    EXPECT_EQ(ChildNames(folder_.Get()), L"");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Dump(folder_.Get()), before);
}

TEST_F(UndoRoundTrip, AGroupEndedWhileEventsAreBlockedIsClosed)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    StartHistory();
    ASSERT_EQ(folder_->BeginUndoGroup(L"Resize"), S_OK);
    Set(box.Get(), L"width", 1);
    Set(box.Get(), L"height", 2);
    ASSERT_EQ(root_->BlockEvents(TRUE), S_OK);
    // Unlike a begin, an end is accepted while events are blocked; otherwise the later width
    // change would fall into the group.
    EXPECT_EQ(folder_->EndUndoGroup(TRUE), S_OK);
    ASSERT_EQ(root_->BlockEvents(FALSE), S_OK);
    EXPECT_EQ(UndoText(), L"Undo Resize");
    Set(box.Get(), L"width", 3); // a step of its own, not part of the group

    // Takes width from 3 back to 1 and leaves height at 2. The next undo takes back the group as a
    // whole, to 0 and 0.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Get(box.Get(), L"width"), 1);
    EXPECT_EQ(Get(box.Get(), L"height"), 2);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Get(box.Get(), L"width"), 0);
    EXPECT_EQ(Get(box.Get(), L"height"), 0);

    // A group begun while blocked opens nothing, and its end closes nothing else.
    ASSERT_EQ(folder_->BeginUndoGroup(L"Outer"), S_OK);
    ASSERT_EQ(root_->BlockEvents(TRUE), S_OK);
    EXPECT_EQ(folder_->BeginUndoGroup(L"Hidden"), E_FAIL);
    ASSERT_EQ(root_->BlockEvents(FALSE), S_OK);
    // Pairs with the refused "Hidden" group and must leave "Outer" open.
    EXPECT_EQ(folder_->EndUndoGroup(TRUE), S_OK);
    Set(box.Get(), L"width", 5);
    EXPECT_EQ(folder_->EndUndoGroup(TRUE), S_OK);
    // Had the first end closed "Outer", the width change would be a step of its own on top and the
    // text would not name the group.
    EXPECT_EQ(UndoText(), L"Undo Outer");
}

} // namespace
} // namespace kinovane::testing
