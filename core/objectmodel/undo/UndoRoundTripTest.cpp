// Undo and redo give back the tree exactly: IDs, names, order and values,
// after every kind of edit a user makes, alone and in random sequences.
#include "UndoTestSupport.h"

#include "clipboard/ObjectClipboard.h"
#include "clipboard/UserObjectClipboard.h"

#include <functional>
#include <random>
#include <vector>

namespace kinovane::testing {
namespace {

class UndoRoundTrip : public UndoTest {
protected:
    void SetUp() override
    {
        UndoTest::SetUp();
        ASSERT_EQ(CObjectClipboard::Create(clipboard_), S_OK);
        clipboard_->Attach(nullptr, top_.Get(), handler_.Get());
        handler_->SetStackSize(0);
    }
    void TearDown() override
    {
        clipboard_->Detach();
        clipboard_ = nullptr;
        UndoTest::TearDown();
    }

    // The subtree as text: ID, name and values of every object, children in order.
    static std::wstring Dump(IUserObject* object)
    {
        std::wstring text = std::to_wstring(IdOf(object)) + L":" + NameOf(object);
        LONG width = 0, height = 0;
        if (object->GetValueLongByName(L"width", &width) == S_OK &&
            object->GetValueLongByName(L"height", &height) == S_OK)
            text += L"[" + std::to_wstring(width) + L"," + std::to_wstring(height) + L"]";
        ComPtr<IUserObject> child;
        if (object->GetFirstChild(child.put()) != S_OK)
            return text;
        text += L"(";
        while (child) {
            text += Dump(child.Get()) + L" ";
            ComPtr<IUserObject> next;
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
        while (handler_->Redo(1) == S_OK && steps < 1000)
            ++steps;
        return steps;
    }

    ComPtr<CObjectClipboard> clipboard_;
};

TEST_F(UndoRoundTrip, RandomEditsUndoneAndRedoneGiveBackTheFirstAndTheLastTree)
{
    const wchar_t* const names[] = {L"a", L"b", L"a1", L"c"};
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u}) {
        SCOPED_TRACE(seed);
        TearDown();
        SetUp();
        std::mt19937 random(seed);
        auto pick = [&](size_t count) { return size_t(random() % count); };
        for (const wchar_t* name : names) {
            auto made = Create(folder_.Get(), name, node_.Get());
            Create(made.Get(), name, node_.Get());
        }
        StartHistory();
        const std::wstring first = Dump(folder_.Get());
        std::wstring done;
        for (int action = 0; action < 40; ++action) {
            std::vector<ComPtr<IUserObject>> objects;
            Collect(folder_.Get(), objects);
            std::vector<ComPtr<IUserObject>> places = objects;
            places.push_back(folder_);
            IUserObject* object = objects.empty() ? nullptr : objects[pick(objects.size())].Get();
            IUserObject* place = places[pick(places.size())].Get();
            const wchar_t* name = names[pick(std::size(names))];
            switch (object ? pick(7) : 0) {
            case 0: {
                ComPtr<IUserObject> made, before;
                if (pick(2))
                    place->GetFirstChild(before.put());
                EXPECT_EQ(place->CreateChild(name, node_.Get(), before.Get(), made.put()), S_OK);
                done += L"create ";
                break;
            }
            case 1:
                EXPECT_EQ(clipboard_->Delete(object), S_OK);
                done += L"delete ";
                break;
            case 2:
                EXPECT_EQ(object->RemoveSelf(), S_OK);
                done += L"removeSelf ";
                break;
            case 3:
                // Refused under the object itself; may rename among the new siblings.
                place->MoveChild(object, nullptr);
                done += L"move ";
                break;
            case 4:
                EXPECT_EQ(object->SetName(name), S_OK);
                done += L"rename ";
                break;
            case 5:
                Set(object, pick(2) ? L"width" : L"height", LONG(pick(10)));
                done += L"value ";
                break;
            case 6:
                EXPECT_EQ(clipboard_->Paste(place, object, UserObjectClipboardFormat()), S_OK);
                done += L"paste ";
                break;
            }
        }
        const std::wstring last = Dump(folder_.Get());
        UndoAll();
        EXPECT_EQ(Dump(folder_.Get()), first) << done;
        RedoAll();
        EXPECT_EQ(Dump(folder_.Get()), last) << done;
        UndoAll();
        EXPECT_EQ(Dump(folder_.Get()), first) << done << " (undone a second time)";
    }
}

TEST_F(UndoRoundTrip, EveryUserActionIsOneStep)
{
    auto link = AddProperty(node_.Get(), L"link", L"ClassRef");
    struct Case {
        const char* what;
        std::function<void(IUserObject* folder, IUserObject* a, IUserObject* b)> act;
    };
    const Case cases[] = {
        {"RemoveSelf of a referenced object", [](IUserObject*, IUserObject* a, IUserObject*) {
             EXPECT_EQ(a->RemoveSelf(), S_OK);
         }},
        {"RemoveChild of a referenced object", [](IUserObject* folder, IUserObject* a, IUserObject*) {
             EXPECT_EQ(folder->RemoveChild(a), S_OK);
         }},
        {"a move that renames", [](IUserObject*, IUserObject* a, IUserObject* b) {
             ComPtr<IUserObject> inner;
             ASSERT_EQ(b->GetFirstChild(inner.put()), S_OK); // named "a" like the moved object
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
        ASSERT_EQ(b->SetValue(link.Get(), &toA), S_OK);
        StartHistory();
        const std::wstring before = Dump(folder_.Get());
        c.act(folder_.Get(), a.Get(), b.Get());
        const std::wstring after = Dump(folder_.Get());
        ASSERT_NE(after, before);
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Dump(folder_.Get()), before) << "one step gives back the tree";
        ComPtr<IUserObject> restoredA, read;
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
        ASSERT_EQ(target->GetFirstChild(pasted.put()), S_OK);
        EXPECT_EQ(folder_->RemoveChild(pasted.Get()), E_FAIL) << "not a child of the folder";
        EXPECT_NE(target->RemoveChild(pasted.Get()), S_OK) << "outside undo the System object still protects it";
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Dump(folder_.Get()), before) << "undone after the refused removals";
    }
}

TEST_F(UndoRoundTrip, ARemovalRecordedBeforeEventsWereBlockedCanBeUndone)
{
    auto victim = Create(folder_.Get(), L"victim", node_.Get());
    Set(victim.Get(), L"width", 4);
    StartHistory();
    const std::wstring before = Dump(folder_.Get());
    ASSERT_EQ(root_->RecordEvents(TRUE), S_OK);
    ASSERT_EQ(folder_->RemoveChild(victim.Get()), S_OK);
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
    EXPECT_EQ(folder_->EndUndoGroup(TRUE), S_OK);
    ASSERT_EQ(root_->BlockEvents(FALSE), S_OK);
    EXPECT_EQ(UndoText(), L"Undo Resize");
    Set(box.Get(), L"width", 3); // a step of its own, not part of the group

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
    EXPECT_EQ(folder_->EndUndoGroup(TRUE), S_OK);
    Set(box.Get(), L"width", 5);
    EXPECT_EQ(folder_->EndUndoGroup(TRUE), S_OK);
    EXPECT_EQ(UndoText(), L"Undo Outer");
}

} // namespace
} // namespace kinovane::testing
