// Sibling names among many children: unique names, lookups by name and path
// after creations, renames, removals, moves and undo steps, checked against
// the unique-name rule worked out from the siblings themselves.
#include "UndoTestSupport.h"

#include "tree/Naming.h"

#include <random>

namespace kinovane::testing {
namespace {

// Gives each test two empty parents under one top object and a single class for their children.
// Expected results are worked out from a walk over the siblings, apart from the name lookups under
// test.
class ManySiblings : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        node_ = DefineClass(L"Node");
        left_ = Create(top_.Get(), L"Left", node_.Get());
        right_ = Create(top_.Get(), L"Right", node_.Get());
    }

    static std::vector<ComPtr<IUserObject>> Children(IUserObject* parent)
    {
        // A snapshot in sibling order. Each child is held by a counted pointer, so a test can
        // remove or move children while it goes through the list. A result other than S_OK ends
        // the walk, an error just like the last sibling.
        std::vector<ComPtr<IUserObject>> children;
        ComPtr<IUserObject> child;
        for (HRESULT hr = parent->GetFirstChild(child.put()); hr == S_OK;) {
            children.push_back(child);
            // The next sibling gets a pointer of its own, so that the current child stays held
            // while its method runs.
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = next;
        }
        return children;
    }

    // The name the rule gives `wanted` among the children of `parent`, `except` left out.
    static std::wstring Expected(IUserObject* parent, const std::wstring& wanted, IUserObject* except = nullptr)
    {
        // The table keeps views, not copies, so all names are gathered here before the first is
        // appended: a growing vector would move its strings and leave earlier views dangling.
        std::vector<std::wstring> names;
        for (auto& c : Children(parent))
            if (c.Get() != except)
                names.push_back(NameOf(c.Get()));
        CNameTable table;
        for (const std::wstring& name : names)
            table.Append(name);
        // The name search is a binary one and needs the appended names in order.
        table.Sort();
        // A free name comes back as it was passed in, so it is cut to the stored length
        // beforehand.
        return MakeUniqueName(table, CutName(wanted));
    }

    // Every child is found by its name (in any case) and by its path, and no two share a name.
    void ExpectFoundByName(IUserObject* parent)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        std::vector<std::wstring> seen;
        for (auto& c : Children(parent)) {
            std::wstring name = NameOf(c.Get());
            ComPtr<IUserObject> found;
            ASSERT_EQ(parent->GetChildByName(name.c_str(), found.put()), S_OK) << name;
            EXPECT_EQ(IdOf(found.Get()), IdOf(c.Get())) << name;
            std::wstring upper = name;
            // Only a to z are raised, the counterpart of the folding in name comparison; any other
            // character has to match exactly.
            for (wchar_t& ch : upper)
                ch = (ch >= L'a' && ch <= L'z') ? wchar_t(ch - L'a' + L'A') : ch;
            ASSERT_EQ(parent->GetChildByName(upper.c_str(), found.put()), S_OK) << upper;
            EXPECT_EQ(IdOf(found.Get()), IdOf(c.Get())) << upper;
            BSTR path = nullptr;
            ASSERT_EQ(c->GetPath(&path), S_OK);
            ASSERT_EQ(top_->GetObjectByPath(path, found.put()), S_OK) << path;
            EXPECT_EQ(IdOf(found.Get()), IdOf(c.Get())) << path;
            SysFreeString(path);
            // The comparison folds case, so Node and NODE under one parent would fail here.
            for (const std::wstring& other : seen)
                EXPECT_FALSE(NamesEqual(other, name)) << name;
            seen.push_back(name);
        }
    }

    void RunMixedChanges(int initial, size_t floor);

    ComPtr<IUserClass> node_;
    ComPtr<IUserObject> left_, right_;
};

TEST_F(ManySiblings, EqualNamesAmongHundredsTakeTheLowestFreeNumber)
{
    for (int i = 0; i < 300; ++i)
        Create(left_.Get(), L"Node", node_.Get());
    // From here on the child at index i holds the name with number i, index 0 the bare one. The
    // list also keeps removed children alive.
    auto children = Children(left_.Get());
    ASSERT_EQ(children.size(), 300u);
    EXPECT_EQ(NameOf(children[0].Get()), L"Node");
    EXPECT_EQ(NameOf(children[1].Get()), L"Node1");
    EXPECT_EQ(NameOf(children[299].Get()), L"Node299");

    // Freed numbers are taken again, lowest first, in any case of the name.
    ASSERT_EQ(left_->RemoveChild(children[57].Get()), S_OK);
    ASSERT_EQ(left_->RemoveChild(children[12].Get()), S_OK);
    EXPECT_EQ(NameOf(Create(left_.Get(), L"NODE", node_.Get()).Get()), L"NODE12");
    // The asked number is no starting point: node99 is taken, its base node is too, and counting
    // from 1 finds 57 as the first gap.
    EXPECT_EQ(NameOf(Create(left_.Get(), L"node99", node_.Get()).Get()), L"node57");
    EXPECT_EQ(NameOf(Create(left_.Get(), L"Node", node_.Get()).Get()), L"Node300");
    // The name itself, once its holder has left, comes before any number.
    ASSERT_EQ(left_->RemoveChild(children[0].Get()), S_OK);
    // Child 0 held the bare name. With it gone the wanted name is free and no number is tried; the
    // next request finds every number up to 300 taken.
    EXPECT_EQ(NameOf(Create(left_.Get(), L"Node", node_.Get()).Get()), L"Node");
    EXPECT_EQ(NameOf(Create(left_.Get(), L"Node", node_.Get()).Get()), L"Node301");

    // A rename keeps a number that only the renamed object holds.
    ASSERT_EQ(children[5]->SetName(L"Node"), S_OK);
    EXPECT_EQ(NameOf(children[5].Get()), L"Node5");
    ASSERT_EQ(children[6]->SetName(L"Other"), S_OK);
    // With its own name left out, both 6 and 7 are free for this child, and the lower one wins.
    ASSERT_EQ(children[7]->SetName(L"Node"), S_OK);
    EXPECT_EQ(NameOf(children[7].Get()), L"Node6") << "the number the first rename gave up";
    ExpectFoundByName(left_.Get());
}

// Creations, renames, removals and moves at random under two parents that
// keep at least `floor` children: below sixteen the siblings are scanned,
// from there on they are indexed.
TEST_F(ManySiblings, MixedChangesFollowTheRuleAndKeepLookupsRight)
{
    const struct {
        int initial;
        // Limits removals only; a move takes its child whatever the count.
        size_t floor;
    } sizes[] = {{150, 100}, {4, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.initial);
        RunMixedChanges(size.initial, size.floor);
    }
}

void ManySiblings::RunMixedChanges(int initial, size_t floor)
{
    // With 12 appended this is exactly 63 characters, with 9 it is 62. Numbers of three digits no
    // longer fit behind 61 characters, so the base has to shrink to 60 for them.
    const std::wstring longBase(61, L'L');
    const std::wstring names[] = {L"Node", L"node",  L"Node7", L"Node007",       L"Part12",
                                  L"x",    L"Bone1", longBase, longBase + L"12", longBase + L"9"};
    // A fixed seed makes each run take the same steps, so the step number in a failure message can
    // be reached again.
    std::mt19937 random(7);
    // The count must not be zero, as it is a divisor; callers check for empty lists first.
    auto pick = [&](size_t count) { return size_t(random() % count); };
    for (int i = 0; i < initial; ++i) {
        Create(left_.Get(), names[pick(std::size(names))].c_str(), node_.Get());
        Create(right_.Get(), names[pick(std::size(names))].c_str(), node_.Get());
    }
    for (int step = 0; step < 600; ++step) {
        IUserObject* parent = pick(2) ? left_.Get() : right_.Get();
        IUserObject* other = parent == left_.Get() ? right_.Get() : left_.Get();
        auto children = Children(parent);
        const std::wstring& wanted = names[pick(std::size(names))];
        // Moves may empty a parent: it then only gains children.
        switch (children.empty() ? 0 : pick(4)) {
        case 0: {
            // Worked out before the creation, because afterwards the new child's own name would
            // count as taken.
            const std::wstring expected = Expected(parent, wanted);
            EXPECT_EQ(NameOf(Create(parent, wanted.c_str(), node_.Get()).Get()), expected) << step;
            break;
        }
        case 1: {
            IUserObject* renamed = children[pick(children.size())].Get();
            // The renamed child is left out, so its present name is free to it: Node7 renamed to
            // node7 becomes node7, not a numbered name.
            const std::wstring expected = Expected(parent, wanted, renamed);
            ASSERT_EQ(renamed->SetName(wanted.c_str()), S_OK);
            EXPECT_EQ(NameOf(renamed), expected) << step;
            break;
        }
        case 2:
            // Strictly more than the floor, so that the count after the removal is still at least
            // the floor.
            if (children.size() > floor) {
                ASSERT_EQ(parent->RemoveChild(children[pick(children.size())].Get()), S_OK);
            }
            break;
        case 3: {
            IUserObject* moved = children[pick(children.size())].Get();
            // A moved child asks for its present name among its new siblings. Where Node and Node3
            // are already there, an arriving Node3 becomes Node1: the search goes back to the base
            // and counts from 1.
            const std::wstring expected = Expected(other, NameOf(moved));
            auto targets = Children(other);
            // An empty target has no sibling to go before, so null is passed.
            IUserObject* before = targets.empty() ? nullptr : targets[pick(targets.size())].Get();
            ASSERT_EQ(other->MoveChild(moved, before), S_OK);
            EXPECT_EQ(NameOf(moved), expected) << step;
            break;
        }
        }
    }
    ExpectFoundByName(left_.Get());
    ExpectFoundByName(right_.Get());
}

TEST_F(ManySiblings, LookupsCompareTheWholeNameAsGiven)
{
    // The child below is asked for with 65 characters and stored with the first 63, which is this
    // string.
    const std::wstring long63(63, L'a');
    // The names end in x, so they are all different and none needs a number; n17 is then only the
    // beginning of a stored name.
    for (int i = 0; i < 40; ++i)
        Create(left_.Get(), (L"n" + std::to_wstring(i) + L"x").c_str(), node_.Get());
    auto longChild = Create(left_.Get(), (long63 + L"bc").c_str(), node_.Get());
    EXPECT_EQ(NameOf(longChild.Get()), long63);
    struct Case {
        std::wstring asked;
        HRESULT byName;
        HRESULT byPath;
    } cases[] = {
        {L"n17x", S_OK, S_OK},
        {L"N17X", S_OK, S_OK},
        {L"n17", E_FAIL, E_FAIL},
        {L"n17xy", E_FAIL, E_FAIL},
        {long63, S_OK, S_OK},
        // A name is asked for whole; a path component is cut to 63 first.
        {long63 + L"bc", E_FAIL, S_OK},
    };
    for (const Case& c : cases) {
        ComPtr<IUserObject> found;
        EXPECT_EQ(left_->GetChildByName(c.asked.c_str(), found.put()), c.byName) << c.asked;
        EXPECT_EQ(left_->GetObjectByPath(c.asked.c_str(), found.put()), c.byPath) << c.asked;
    }
}

class ManySiblingsUndo : public UndoTest {};

TEST_F(ManySiblingsUndo, UndoneRemovalsAndRenamesAreFoundByTheirNames)
{
    for (int i = 0; i < 40; ++i)
        Create(folder_.Get(), L"Node", node_.Get());
    ComPtr<IUserObject> node7, node3;
    ASSERT_EQ(folder_->GetChildByName(L"Node7", node7.put()), S_OK);
    ASSERT_EQ(folder_->GetChildByName(L"Node3", node3.put()), S_OK);
    // Read before the removal, to show that undo brings back the object under the same ID and not
    // merely the same name.
    const DWORD id7 = IdOf(node7.Get());
    // Started after the forty creations, so that the removal and the rename are the two steps
    // undone below, the later one first.
    StartHistory();

    ASSERT_EQ(folder_->RemoveChild(node7.Get()), S_OK);
    ASSERT_EQ(node3->SetName(L"Thing"), S_OK);
    ComPtr<IUserObject> found;
    EXPECT_EQ(folder_->GetChildByName(L"Node7", found.put()), E_FAIL);
    EXPECT_EQ(folder_->GetChildByName(L"Node3", found.put()), E_FAIL);

    ASSERT_EQ(handler_->Undo(1), S_OK);
    ASSERT_EQ(folder_->GetChildByName(L"Node3", found.put()), S_OK);
    EXPECT_EQ(IdOf(found.Get()), IdOf(node3.Get()));
    EXPECT_EQ(folder_->GetChildByName(L"Thing", found.put()), E_FAIL);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    ASSERT_EQ(folder_->GetChildByName(L"Node7", found.put()), S_OK);
    EXPECT_EQ(IdOf(found.Get()), id7);

    // Node to Node39 are all in place again, so 40 is the first free number. Had an undo left a
    // name out of the taken ones, the result would be Node3 or Node7.
    EXPECT_EQ(NameOf(Create(folder_.Get(), L"Node", node_.Get()).Get()), L"Node40")
        << "the restored names count as taken";
    // Undoing and redoing the creation must make the new child's name findable again as well.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_EQ(folder_->GetChildByName(L"Node40", found.put()), S_OK);
}

} // namespace
} // namespace kinovane::testing
