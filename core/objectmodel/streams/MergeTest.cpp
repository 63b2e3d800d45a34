/*
 * Merges a second root's tree into the test's root and checks which objects are matched, which are
 * copied and where the copies land. Both roots get the same classes and a "data" folder; a test
 * fills the two folders, calls Merge, and then reads child names, the Value numbers, the event log
 * and the mapping table. Value shows whose attributes an object ended up with, since source and
 * target are given different numbers where that matters. The last tests cover a merge within one
 * tree, a merge started during another, and a very deep source.
 */
#include "EventTestSupport.h"
#include "SmallStack.h"

namespace kinovane::testing {
namespace {

constexpr DWORD kLooseFlags = kFlagCopy | kFlagDelete | kFlagRename; // no Merge

// The classes a test tree uses, defined in the same way in each root.
struct MergeClasses {
    // In these tests objects of `box`, `keyed` and `guided` can be matched with existing ones,
    // while `loose` and `linked` lack the Merge flag and are copied. Changing a class's flags here
    // changes the outcome of many tests.
    ComPtr<IUserClass> box, loose, keyed, guided, linked;

    void Define(CUserClassRoot* root, IUserObject* top)
    {
        box = DefineClassIn(root, L"Box");
        loose = DefineClassIn(root, L"Loose", {}, {}, kLooseFlags);
        keyed = DefineClassIn(root, L"Keyed");
        guided = DefineClassIn(root, L"Guided");
        linked = DefineClassIn(root, L"Linked", {}, {}, kLooseFlags);
        for (IUserClass* cls : {box.Get(), loose.Get(), keyed.Get(), guided.Get(), linked.Get()})
            AddPropertyIn(top, cls, L"Value", L"Long", 0, L"0");
        // The kPropID flag makes a property a key: `keyed` is matched by a number that the tests
        // set, `guided` has only _guid.
        AddPropertyIn(top, keyed.Get(), L"Key", L"Long", kPropID, L"0");
        AddPropertyIn(top, guided.Get(), L"_guid", L"Text", kPropID);
        AddPropertyIn(top, linked.Get(), L"Ref", L"FolderRef");
    }
};

// A source root whose "data" folder is merged into the "data" folder of the
// test's root, with the same classes in both (at other IDs).
class MergeTest : public EventTest {
protected:
    // The base class has to run first, as it provides the root and top object used here. The
    // source root is initialised and started before its classes are defined, and the folders come
    // last because they need the `box` class.
    void SetUp() override
    {
        EventTest::SetUp();
        classes_.Define(rootRecord_, top_.Get());
        // sourceRecord_ is only a raw pointer to the object that sourceRoot_ holds; Define needs
        // the concrete class.
        sourceRecord_ = new CUserClassRoot();
        sourceRoot_.Attach(static_cast<IUserClassRoot*>(sourceRecord_));
        ASSERT_EQ(sourceRecord_->InitRoot(nullptr, L"Source"), S_OK);
        ASSERT_EQ(sourceRoot_->Startup(), S_OK);
        ASSERT_EQ(sourceRoot_.As(&sourceTop_), S_OK);
        sourceClasses_.Define(sourceRecord_, sourceTop_.Get());
        data_ = Create(top_.Get(), L"data", classes_.box.Get());
        sourceData_ = Create(sourceTop_.Get(), L"data", sourceClasses_.box.Get());
    }
    void TearDown() override
    {
        sourceRoot_->Shutdown();
        EventTest::TearDown();
    }

    ComPtr<IUserObject> Make(IUserObject* parent, const wchar_t* name, IUserClass* cls, LONG value,
                             IUserObject* before = nullptr)
    {
        ComPtr<IUserObject> made = Create(parent, name, cls, before);
        Var v(value);
        EXPECT_EQ(made->SetValueByName(L"Value", &v), S_OK);
        return made;
    }
    // Starts at -1, so that a failed read is not taken for the default value 0.
    static LONG ValueOf(IUserObject* object)
    {
        LONG value = -1;
        EXPECT_EQ(object->GetValueLongByName(L"Value", &value), S_OK);
        return value;
    }
    // The merge starts at the two top objects, so "data" is itself matched and is the first to
    // raise eventMerge in the logs below.
    ComPtr<IMappingTable> Merge()
    {
        ComPtr<IMappingTable> table;
        EXPECT_EQ(top_->MergeChildren(sourceTop_.Get(), table.put()), S_OK);
        return table;
    }
    // The path below "data" of the object a source object was merged into, and its created flag.
    static std::wstring MappedTo(IMappingTable* table, IUserObject* source)
    {
        // The suffix "+" means that the merge created the object and "=" that it was there before;
        // "none" means the table has no entry for the source object.
        ComPtr<IUserObject> mapped;
        LONG created = -1;
        if (FAILED(table->GetMappedObject(source, mapped.put(), &created)))
            return L"none";
        return NameOf(mapped.Get()) + (created ? L"+" : L"=");
    }
    // The merge events heard by the listeners of the "data" folder, as "object" names.
    void ListenForMerges(CTestListener::Action action = {})
    {
        Listen(data_.Get(), L"m", eventMerge, 3, ltInstance, nullptr, std::move(action));
    }

    MergeClasses classes_, sourceClasses_;
    CUserClassRoot* sourceRecord_ = nullptr;
    ComPtr<IUserClassRoot> sourceRoot_;
    ComPtr<IUserObject> sourceTop_, data_, sourceData_;
};

TEST_F(MergeTest, ChildrenWithoutSystemOrMergeAreCopiedToTheEndAndStayCreated)
{
    // `x` exists only in the target and has to stay in front of the copies.
    Make(data_.Get(), L"x", classes_.box.Get(), 1);
    ComPtr<IUserObject> p = Make(sourceData_.Get(), L"p", sourceClasses_.loose.Get(), 10);
    ComPtr<IUserObject> p1 = Make(p.Get(), L"p1", sourceClasses_.loose.Get(), 11);
    ComPtr<IUserObject> q = Make(sourceData_.Get(), L"q", sourceClasses_.loose.Get(), 20);
    ListenForMerges();

    ComPtr<IMappingTable> table = Merge();
    EXPECT_EQ(ChildNames(data_.Get()), L"x p q");
    ComPtr<IUserObject> copy, inner;
    ASSERT_EQ(data_->GetChildByName(L"p", copy.put()), S_OK);
    ASSERT_EQ(copy->GetChildByName(L"p1", inner.put()), S_OK);
    EXPECT_EQ(ValueOf(copy.Get()), 10);
    EXPECT_EQ(ValueOf(inner.Get()), 11);
    // The key pass visits the copies again; they stay marked as created.
    EXPECT_EQ(MappedTo(table.Get(), p.Get()), L"p+");
    EXPECT_EQ(MappedTo(table.Get(), p1.Get()), L"p1+");
    EXPECT_EQ(MappedTo(table.Get(), q.Get()), L"q+");
    EXPECT_EQ(MappedTo(table.Get(), sourceData_.Get()), L"data=");
    EXPECT_EQ(log_.Events(), L"merge(data)") << "copies take their attributes without eventMerge";
}

TEST_F(MergeTest, CopiedSubtreeIsMappedPastChildrenThatWereNotCopied)
{
    ComPtr<IUserObject> p = Make(sourceData_.Get(), L"p", sourceClasses_.loose.Get(), 1);
    // The skipped child comes first on purpose: pairing source and copied children by position
    // alone would map `n` to the copy of `k`.
    ComPtr<IUserObject> skipped = Make(p.Get(), L"n", sourceClasses_.loose.Get(), 2);
    skipped->SetFlags(kFlagNoPersist, kFlagNoPersist);
    ComPtr<IUserObject> kept = Make(p.Get(), L"k", sourceClasses_.loose.Get(), 3);

    ComPtr<IMappingTable> table = Merge();
    ComPtr<IUserObject> copy;
    ASSERT_EQ(data_->GetChildByName(L"p", copy.put()), S_OK);
    EXPECT_EQ(ChildNames(copy.Get()), L"k");
    EXPECT_EQ(MappedTo(table.Get(), kept.Get()), L"k+");
    EXPECT_EQ(MappedTo(table.Get(), skipped.Get()), L"none");
}

TEST_F(MergeTest, SystemChildIsMatchedByNameAndMergedAfterItsEvent)
{
    // The names differ in case only, and the target's spelling is the one that stays.
    ComPtr<IUserObject> settings = Make(data_.Get(), L"settings", classes_.box.Get(), 1);
    ComPtr<IUserObject> source = Make(sourceData_.Get(), L"Settings", sourceClasses_.box.Get(), 5);
    source->SetFlags(kFlagSystem, kFlagSystem);
    // The listener hears "data" first, so seen[0] belongs to the folder and seen[1] to the
    // settings object.
    std::vector<LONG> seen;
    ListenForMerges([&](tagVornEvent& event) { seen.push_back(ValueOf(event.obj)); });

    ComPtr<IMappingTable> table = Merge();
    EXPECT_EQ(ChildNames(data_.Get()), L"settings");
    EXPECT_EQ(ValueOf(settings.Get()), 5);
    EXPECT_EQ(log_.Events(), L"merge(data) merge(settings)^");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], 1) << "the listener sees the attributes before they are merged";
    EXPECT_EQ(MappedTo(table.Get(), source.Get()), L"settings=");
}

TEST_F(MergeTest, KeyPropertiesMatchTheFirstEqualObjectOfTheSameClass)
{
    // Keys are 3, 7 and 7 for a, b and c, and the source has 7. The match must be b, the first
    // with that key: it takes the value 70 but not the source's name, and c stays at 0.
    Make(data_.Get(), L"a", classes_.keyed.Get(), 0)->SetValueByName(L"Key", &Var(3));
    ComPtr<IUserObject> b = Make(data_.Get(), L"b", classes_.keyed.Get(), 0);
    ComPtr<IUserObject> c = Make(data_.Get(), L"c", classes_.keyed.Get(), 0);
    for (IUserObject* seven : {b.Get(), c.Get()})
        seven->SetValueByName(L"Key", &Var(7));
    ComPtr<IUserObject> source = Make(sourceData_.Get(), L"other name", sourceClasses_.keyed.Get(), 70);
    source->SetValueByName(L"Key", &Var(7));

    ComPtr<IMappingTable> table = Merge();
    EXPECT_EQ(ChildNames(data_.Get()), L"a b c");
    EXPECT_EQ(ValueOf(b.Get()), 70);
    EXPECT_EQ(ValueOf(c.Get()), 0);
    EXPECT_EQ(MappedTo(table.Get(), source.Get()), L"b=");
}

TEST_F(MergeTest, GuidAsOnlyKeyMatchesTheFirstObjectOfTheClass)
{
    // `z` comes first but is of another class, so it must be passed over. The test sets no _guid
    // and uses different names, which leaves the class as the only thing the expected match shares
    // by the test's own doing.
    Make(data_.Get(), L"z", classes_.box.Get(), 0);
    ComPtr<IUserObject> first = Make(data_.Get(), L"first", classes_.guided.Get(), 0);
    Make(data_.Get(), L"second", classes_.guided.Get(), 0);
    ComPtr<IUserObject> source = Make(sourceData_.Get(), L"g", sourceClasses_.guided.Get(), 9);

    ComPtr<IMappingTable> table = Merge();
    EXPECT_EQ(ChildNames(data_.Get()), L"z first second");
    EXPECT_EQ(ValueOf(first.Get()), 9);
    EXPECT_EQ(MappedTo(table.Get(), source.Get()), L"first=");
}

TEST_F(MergeTest, CopiesKeepTheSourceOrderAmongMatchedObjects)
{
    // The source order is a, m, b and only `m` has a counterpart. The copy of `a` therefore goes
    // right before the existing `m` and that of `b` after it, while `z`, unknown to the source,
    // keeps its place: z a m b.
    Make(data_.Get(), L"z", classes_.box.Get(), 0);
    Make(data_.Get(), L"m", classes_.box.Get(), 0);
    Make(sourceData_.Get(), L"a", sourceClasses_.loose.Get(), 1);
    Make(sourceData_.Get(), L"m", sourceClasses_.box.Get(), 2);
    Make(sourceData_.Get(), L"b", sourceClasses_.loose.Get(), 3);

    Merge();
    EXPECT_EQ(ChildNames(data_.Get()), L"z a m b");
}

TEST_F(MergeTest, PreventedMergeKeepsTheAttributesButMergesTheChildren)
{
    ComPtr<IUserObject> box = Make(data_.Get(), L"box", classes_.box.Get(), 1);
    ComPtr<IUserObject> source = Make(sourceData_.Get(), L"box", sourceClasses_.box.Get(), 5);
    ComPtr<IUserObject> child = Make(source.Get(), L"inside", sourceClasses_.loose.Get(), 6);
    ListenForMerges([&](tagVornEvent& event) {
        // The folder's own merge event reaches this listener too, so the name check limits the
        // prevention to the box.
        if (NameOf(event.obj) == L"box")
            event.preventDefault = 1;
    });

    ComPtr<IMappingTable> table = Merge();
    EXPECT_EQ(ValueOf(box.Get()), 1);
    EXPECT_EQ(ChildNames(box.Get()), L"inside");
    // A prevented merge still counts as a match: the source box is mapped to the existing one, and
    // its child is copied below it.
    EXPECT_EQ(MappedTo(table.Get(), source.Get()), L"box=");
    EXPECT_EQ(MappedTo(table.Get(), child.Get()), L"inside+");
}

TEST_F(MergeTest, ReferencesOfTheSourceFollowTheMapping)
{
    ComPtr<IUserObject> target = Make(data_.Get(), L"target", classes_.box.Get(), 0);
    ComPtr<IUserObject> sourceTarget = Make(sourceData_.Get(), L"target", sourceClasses_.box.Get(), 0);
    ComPtr<IUserObject> link = Make(sourceData_.Get(), L"link", sourceClasses_.linked.Get(), 0);
    // The reference points into the source tree. Since `sourceTarget` is matched with `target`,
    // the copied link has to name `target`, or it would keep pointing into the other root.
    ASSERT_EQ(link->SetValueByName(L"Ref", &Var(sourceTarget.Get())), S_OK);

    Merge();
    ComPtr<IUserObject> copy, referenced;
    ASSERT_EQ(data_->GetChildByName(L"link", copy.put()), S_OK);
    ASSERT_EQ(copy->GetValueObjectRefByName(L"Ref", referenced.put()), S_OK);
    EXPECT_EQ(referenced.Get(), target.Get());
}

// Objects of the same tree merged back (a copy of a part): the table holds only
// the merged objects, and everything else they name is still this tree's.
TEST_F(MergeTest, AMergeWithinTheTreeKeepsWhatTheSourceNamesOutsideItself)
{
    ComPtr<IUserObject> elsewhere = Make(top_.Get(), L"elsewhere", classes_.box.Get(), 0);
    ComPtr<IUserObject> b = Make(data_.Get(), L"b", classes_.keyed.Get(), 0);
    b->SetValueByName(L"Key", &Var(7));
    // The clip lies under the same top object as "data", so source and target share one root. Its
    // link names `elsewhere`, which is not part of the clip and so gets no mapping; the copy must
    // still refer to that very object.
    ComPtr<IUserObject> clip = Create(top_.Get(), L"clip", classes_.box.Get());
    ComPtr<IUserObject> link = Make(clip.Get(), L"link", classes_.linked.Get(), 4);
    ASSERT_EQ(link->SetValueByName(L"Ref", &Var(elsewhere.Get())), S_OK);
    Make(clip.Get(), L"keyed copy", classes_.keyed.Get(), 70)->SetValueByName(L"Key", &Var(7));

    ComPtr<IMappingTable> table;
    // Called on the folder with the clip as source, so the clip's children are merged directly
    // into "data" and the clip itself does not appear there.
    ASSERT_EQ(data_->MergeChildren(clip.Get(), table.put()), S_OK);
    EXPECT_EQ(ChildNames(data_.Get()), L"b link");
    EXPECT_EQ(ValueOf(b.Get()), 70) << "matched by its key within the tree";
    ComPtr<IUserObject> copy, referenced;
    ASSERT_EQ(data_->GetChildByName(L"link", copy.put()), S_OK);
    EXPECT_EQ(ValueOf(copy.Get()), 4);
    ASSERT_EQ(copy->GetValueObjectRefByName(L"Ref", referenced.put()), S_OK);
    EXPECT_EQ(referenced.Get(), elsewhere.Get());
}

TEST_F(MergeTest, MergeWhileOneRunsOnTheRootIsRefused)
{
    Make(data_.Get(), L"box", classes_.box.Get(), 1);
    Make(sourceData_.Get(), L"box", sourceClasses_.box.Get(), 5);
    std::vector<HRESULT> nested;
    // Starts a second merge from inside the first one's event. It must be refused with E_FAIL and
    // leave its table empty, while the outer merge, checked in Merge, still succeeds.
    ListenForMerges([&](tagVornEvent&) {
        ComPtr<IMappingTable> table;
        nested.push_back(top_->MergeChildren(sourceTop_.Get(), table.put()));
        EXPECT_FALSE(table);
    });
    Merge();
    // Without this check the loop below would pass even if the listener had never been called.
    ASSERT_FALSE(nested.empty());
    for (HRESULT hr : nested)
        EXPECT_EQ(hr, E_FAIL);
    ComPtr<IMappingTable> table;
    // No merge is running any more, so this error comes from the null source and not from the
    // refusal above.
    EXPECT_EQ(top_->MergeChildren(nullptr, table.put()), E_INVALIDARG);
}

// A source nested far deeper than a stack would hold a call per level for
// is merged in whole on a small stack, and merged again into what the first
// merge made: every pass walks the source without recursion.
TEST_F(MergeTest, AVeryDeepChainIsCopiedInAndMatchedAgain)
{
    // The chain has 100000 boxes below "data" and a keyed leaf under the last one. It is built
    // with a loop on the normal stack; only the merges run on the small one.
    constexpr int kDepth = 100000;
    ComPtr<IUserObject> at = sourceData_;
    for (int level = 0; level < kDepth; ++level)
        at = Create(at.Get(), L"box", sourceClasses_.box.Get());
    ComPtr<IUserObject> leaf = Make(at.Get(), L"leaf", sourceClasses_.keyed.Get(), 1);
    ComPtr<IMappingTable> first, second;
    // The results are kept and asserted outside, because an ASSERT within the lambda would leave
    // only the lambda and let the test go on.
    HRESULT merged = E_FAIL, again = E_FAIL;
    OnSmallStack(kSmallStackBytes, [&] {
        merged = top_->MergeChildren(sourceTop_.Get(), first.put());
        // Changed between the merges, so that a 2 in the target can only have come from the second
        // one.
        Var changed(2L);
        EXPECT_EQ(leaf->SetValueByName(L"Value", &changed), S_OK);
        again = top_->MergeChildren(sourceTop_.Get(), second.put());
    });
    ASSERT_EQ(merged, S_OK);
    ASSERT_EQ(again, S_OK);
    EXPECT_EQ(MappedTo(first.Get(), leaf.Get()), L"leaf+");
    EXPECT_EQ(MappedTo(second.Get(), leaf.Get()), L"leaf=") << "the second merge finds the copy";

    int levels = 0;
    ComPtr<IUserObject> copy = data_;
    // Goes down one child at a time from "data" and requires that no level has a second child,
    // which is what a failed match in the second merge would leave behind. It ends at the leaf,
    // after 100000 boxes and the leaf itself, hence kDepth + 1.
    for (ComPtr<IUserObject> below; copy->GetFirstChild(below.put()) == S_OK && below; copy = below) {
        ComPtr<IUserObject> beside;
        ASSERT_NE(below->GetNextSibling(beside.put()), S_OK) << "nothing was copied twice, level " << levels;
        ++levels;
    }
    EXPECT_EQ(levels, kDepth + 1);
    EXPECT_EQ(NameOf(copy.Get()), L"leaf");
    EXPECT_EQ(ValueOf(copy.Get()), 2) << "the second merge brought the changed value";
}

} // namespace
} // namespace kinovane::testing
