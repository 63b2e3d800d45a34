// The object tree through IUserObject as callers use it: identity, naming,
// flags, creation, navigation, moving, removal, containment and derivation.
#include "TestTree.h"

#include <thread>

namespace kinovane::testing {
namespace {

// Gives the tests a small starting tree: the classes Node and Bone, with Bone derived from Node,
// and an object Folder of class Node under the top. Exact-class and derived-class operations can
// be told apart with these two classes, and most tests work below Folder so that the top's own
// children do not disturb their expected lists.
class ObjectTree : public TreeTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because defining classes and creating Folder need the
        // tree and its top object.
        TreeTest::SetUp();
        node_ = DefineClass(L"Node");
        bone_ = DefineClass(L"Bone", {node_.Get()});
        folder_ = Create(top_.Get(), L"Folder", node_.Get());
    }
    ComPtr<IUserClass> node_, bone_;
    ComPtr<IUserObject> folder_;
};

TEST_F(ObjectTree, FreshRootHasFixedBuiltinIDs)
{
    EXPECT_EQ(IdOf(top_.Get()), 256u);
    EXPECT_EQ(top_->IsRoot(), S_OK);
    EXPECT_EQ(folder_->IsRoot(), S_FALSE);

    ComPtr<IUserObject> classClass, instance;
    // Class has ID 1 and Instance has ID 0, so zero is a valid object ID here and cannot serve as
    // a "not found" value.
    ASSERT_EQ(top_->GetObjectByID(1, classClass.put()), S_OK);
    EXPECT_EQ(NameOf(classClass.Get()), L"Class");
    ComPtr<IUserClass> metaOfClass;
    ASSERT_EQ(classClass->GetClass(metaOfClass.put()), S_OK);
    EXPECT_EQ(IdOf(metaOfClass.Get()), 1u) << "the class Class is an instance of itself";
    ASSERT_EQ(top_->GetObjectByID(0, instance.put()), S_OK);
    EXPECT_EQ(NameOf(instance.Get()), L"Instance");

    ComPtr<IUserClass> cls;
    EXPECT_EQ(top_->GetClassByID(1, cls.put()), S_OK);
    ComPtr<IUserObject> none;
    // An unknown ID fails with E_FAIL and leaves the result null. An ID that exists but belongs to
    // something other than a class gives E_NOINTERFACE from GetClassByID, so callers can tell the
    // two apart.
    EXPECT_EQ(top_->GetObjectByID(99999, none.put()), E_FAIL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(top_->GetClassByID(256, cls.put()), E_NOINTERFACE) << "the root is not a class";

    ComPtr<IUserObject> schema;
    ASSERT_EQ(root_->GetSchema(schema.put()), S_OK);
    EXPECT_EQ(NameOf(schema.Get()), L"Schema");
    DWORD flags = 0;
    schema->GetFlags(0xFFFFFFFF, &flags);
    // 0x330 is System, Merge, StopRender and Expanded. It contains neither Delete (0x4) nor Rename
    // (0x8), so the expected value is 0x330 itself.
    EXPECT_EQ(flags, 0x330u & ~DWORD(0xC)) << "System hides Delete and Rename";
}

TEST_F(ObjectTree, FreedIDsAreReusedLastFreedFirst)
{
    auto a = Create(folder_.Get(), L"a", node_.Get());
    auto b = Create(folder_.Get(), L"b", node_.Get());
    const DWORD idA = IdOf(a.Get()), idB = IdOf(b.Get());
    EXPECT_EQ(idB, idA + 1);
    // Freed IDs behave like a stack. With a at n and b at n+1, removing a and then b makes c take
    // n+1 and d take n; e then finds no freed ID and gets n+2. The IDs are free on removal,
    // although a and b are still referenced here.
    ASSERT_EQ(folder_->RemoveChild(a.Get()), S_OK);
    ASSERT_EQ(folder_->RemoveChild(b.Get()), S_OK);
    EXPECT_EQ(IdOf(Create(folder_.Get(), L"c", node_.Get()).Get()), idB);
    EXPECT_EQ(IdOf(Create(folder_.Get(), L"d", node_.Get()).Get()), idA);
    EXPECT_EQ(IdOf(Create(folder_.Get(), L"e", node_.Get()).Get()), idB + 1);
}

TEST_F(ObjectTree, RemovingASubtreeFreesTheParentIDLast)
{
    auto parent = Create(folder_.Get(), L"p", node_.Get());
    Create(parent.Get(), L"c1", node_.Get());
    Create(parent.Get(), L"c2", node_.Get());
    const DWORD parentID = IdOf(parent.Get());
    // Since the last freed ID is handed out first, getting the parent's ID back for the next
    // object shows that c1 and c2 gave up theirs before the parent did.
    ASSERT_EQ(folder_->RemoveChild(parent.Get()), S_OK);
    EXPECT_EQ(IdOf(Create(folder_.Get(), L"x", node_.Get()).Get()), parentID);
}

TEST_F(ObjectTree, SiblingNamesAreMadeUnique)
{
    auto first = Create(folder_.Get(), L"Bone", bone_.Get());
    auto second = Create(folder_.Get(), L"Bone", bone_.Get());
    auto third = Create(folder_.Get(), L"Other", bone_.Get());
    EXPECT_EQ(NameOf(second.Get()), L"Bone1");

    struct Case {
        const wchar_t* wanted;
        const wchar_t* stored;
    };
    // The cases run in order on the same object, so each starts from the name the one before it
    // left. For BONE1 the stem BONE and then BONE1 are taken, which leads to BONE2. By the third
    // case the object is called Bone12, so bone2 is free again.
    const Case cases[] = {
        {L"BONE1", L"BONE2"},   // taken without regard to case, and so is its base
        {L"Bone12", L"Bone12"}, // free: kept as it is
        {L"bone", L"bone2"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(third->SetName(c.wanted), S_OK);
        EXPECT_EQ(NameOf(third.Get()), c.stored) << c.wanted;
    }
    EXPECT_EQ(ChildNames(folder_.Get()), L"Bone Bone1 bone2");
}

TEST_F(ObjectTree, UnnamedChildTakesItsClassName)
{
    // A null name and an empty one are treated alike: both ask for the class name, and the sibling
    // rule then numbers the second child.
    auto made = Create(folder_.Get(), nullptr, bone_.Get());
    auto again = Create(folder_.Get(), L"", bone_.Get());
    EXPECT_EQ(NameOf(made.Get()), L"Bone");
    EXPECT_EQ(NameOf(again.Get()), L"Bone1");
}

TEST_F(ObjectTree, UnnamedChildrenPastTheNameIndexAreNumberedAfterTheirClass)
{
    // Past sixteen children the parent finds names through an index rather
    // than a scan: an unnamed child still asks for its class's name there.
    std::wstring expected = L"Bone";
    ASSERT_TRUE(Create(folder_.Get(), nullptr, bone_.Get()));
    // One child exists before the loop and 39 are made in it, giving Bone and then Bone1 to
    // Bone39. Odd steps pass null and even steps an empty string, so both forms go through the
    // index as well as the scan.
    for (int i = 1; i < 40; ++i) {
        ASSERT_TRUE(Create(folder_.Get(), i % 2 ? nullptr : L"", bone_.Get()));
        expected += L" Bone" + std::to_wstring(i);
    }
    EXPECT_EQ(ChildNames(folder_.Get()), expected);
}

TEST_F(ObjectTree, LongNamesAreCutTo63Characters)
{
    const std::wstring seventy(70, L'n');
    auto child = Create(folder_.Get(), L"x", node_.Get());
    ASSERT_EQ(child->SetName(seventy.c_str()), S_OK);
    EXPECT_EQ(NameOf(child.Get()), seventy.substr(0, 63));

    ComPtr<IUserObject> found;
    // Only the stored name is cut; the name searched for is not. A caller that looks up the 70
    // characters it passed to SetName therefore finds nothing and has to use the first 63.
    EXPECT_EQ(folder_->GetChildByName(seventy.c_str(), found.put()), E_FAIL);
    EXPECT_EQ(folder_->GetChildByName(seventy.substr(0, 63).c_str(), found.put()), S_OK);
    EXPECT_EQ(found.Get(), child.Get());
    EXPECT_EQ(folder_->GetChildByName(L"", found.put()), E_FAIL);

    // An object without a parent takes the name cut, without the sibling rule.
    ASSERT_EQ(top_->SetName(seventy.c_str()), S_OK);
    EXPECT_EQ(NameOf(top_.Get()), seventy.substr(0, 63));

    wchar_t small[4];
    // The size counts the terminator: four places hold three characters, and a short buffer cuts
    // the name without an error. A size of zero has no room even for the terminator and is
    // refused.
    ASSERT_EQ(child->GetName(small, 4), S_OK);
    EXPECT_STREQ(small, L"nnn");
    EXPECT_EQ(child->GetName(small, 0), E_INVALIDARG);
}

TEST_F(ObjectTree, RenameRefusals)
{
    auto child = Create(folder_.Get(), L"Keep", node_.Get());
    EXPECT_EQ(child->SetName(L""), E_INVALIDARG);
    EXPECT_EQ(child->SetName(nullptr), E_INVALIDARG);
    // From here on the refusal comes from the object's state, not the argument, hence a different
    // error code for a name that would otherwise be accepted.
    child->SetFlags(kFlagSystem, kFlagSystem);
    EXPECT_EQ(child->SetName(L"Other"), E_ACCESSDENIED);
    EXPECT_EQ(NameOf(child.Get()), L"Keep");
}

TEST_F(ObjectTree, FlagsReadAndWrite)
{
    auto child = Create(folder_.Get(), L"f", node_.Get());
    // 0x1E is Copy, Delete, Rename and System. Because System is among them, Delete and Rename do
    // not read back: 0x1E without 0xC is 0x12.
    child->SetFlags(0xFFFFFFFF, 0x1E);
    DWORD flags = 0;
    child->GetFlags(0xFFFFFFFF, &flags);
    EXPECT_EQ(flags, 0x12u);
    child->SetFlags(0xFFFFFFFF, 0);
    // The mask selects which old bits are cleared, but it does not filter the new ones. Starting
    // from 0, mask 0x1 with value 0x3 ends as 0x3, so callers must keep the value inside the mask
    // themselves.
    child->SetFlags(0x1, 0x3);
    child->GetFlags(0xFFFFFFFF, &flags);
    EXPECT_EQ(flags, 0x3u) << "bits outside the mask are set as well";
}

TEST_F(ObjectTree, NewInstancesTakeTheCreateFlagsOfTheirClass)
{
    auto plain = DefineClass(L"Plain");
    // The two empty lists are the base classes and the creatable classes; the last argument
    // replaces the default create flags, so Copy, Delete, Rename and Merge are not added to it.
    auto hidden = DefineClass(L"Hidden", {}, {}, kFlagHidden | kFlagSystem);
    DWORD flags = 0;
    Create(folder_.Get(), L"p", plain.Get())->GetFlags(0xFFFFFFFF, &flags);
    EXPECT_EQ(flags, kDefaultCreateFlags);
    Create(folder_.Get(), L"h", hidden.Get())->GetFlags(0xFFFFFFFF, &flags);
    EXPECT_EQ(flags, kFlagHidden | kFlagSystem);

    ComPtr<IUserObject> item;
    ASSERT_EQ(folder_->GetChildByName(L"h", item.put()), S_OK);
    ComPtr<ITreeItem> tree;
    ASSERT_EQ(item.As(&tree), S_OK);
    // Both start at 1 so that the zeros expected below prove the calls wrote them. Hidden makes
    // the item invisible, and an object with System cannot be renamed.
    LONG visible = 1, rename = 1;
    tree->IsVisible(&visible);
    tree->CanRename(&rename);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(rename, 0);
}

TEST_F(ObjectTree, CreationArgumentsAreChecked)
{
    ComPtr<IUserObject> made;
    // A missing class argument is E_INVALIDARG, while a well-formed name or ID that matches no
    // class is E_FAIL.
    EXPECT_EQ(folder_->CreateChild(L"x", nullptr, nullptr, made.put()), E_INVALIDARG);
    EXPECT_EQ(folder_->CreateChildByName(L"x", nullptr, nullptr, made.put()), E_INVALIDARG);
    EXPECT_EQ(folder_->CreateChildByName(L"x", L"NoSuchClass", nullptr, made.put()), E_FAIL);
    EXPECT_EQ(folder_->CreateChildByID(L"x", 99999, nullptr, made.put()), E_FAIL);

    // A class that no root registered is not a class of this tree.
    ComPtr<IUserClass> stray;
    stray.Attach(new CUserClass());
    EXPECT_EQ(folder_->CreateChild(L"x", stray.Get(), nullptr, made.put()), E_INVALIDARG);
    EXPECT_EQ(folder_->IsInstanceOf(stray.Get()), S_FALSE);

    // Class names are found without regard to case, so "bone" finds Bone.
    ASSERT_EQ(folder_->CreateChildByName(L"byName", L"bone", nullptr, made.put()), S_OK);
    EXPECT_EQ(folder_->CreateChildByID(L"byID", IdOf(node_.Get()), nullptr, made.put()), S_OK);
    EXPECT_EQ(made->IsInstanceOf(node_.Get()), S_OK);
}

TEST_F(ObjectTree, InsertBeforeAndAppend)
{
    auto a = Create(folder_.Get(), L"a", node_.Get());
    auto c = Create(folder_.Get(), L"c", node_.Get());
    // The last argument names the sibling to insert in front of. From "a c" this gives "a b c",
    // and the next call puts first ahead of a.
    Create(folder_.Get(), L"b", node_.Get(), c.Get());
    Create(folder_.Get(), L"first", node_.Get(), a.Get());
    // A "before" that is not a child here means append.
    auto elsewhere = Create(top_.Get(), L"elsewhere", node_.Get());
    Create(folder_.Get(), L"last", node_.Get(), elsewhere.Get());
    EXPECT_EQ(ChildNames(folder_.Get()), L"first a b c last");
}

TEST_F(ObjectTree, MoveChild)
{
    auto a = Create(folder_.Get(), L"a", node_.Get());
    auto b = Create(folder_.Get(), L"b", node_.Get());
    auto c = Create(folder_.Get(), L"c", node_.Get());
    auto other = Create(top_.Get(), L"other", node_.Get());
    const DWORD idA = IdOf(a.Get());

    // The object MoveChild is called on is the destination parent, so this asks for Folder to be
    // placed inside itself.
    EXPECT_EQ(folder_->MoveChild(folder_.Get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(folder_->MoveChild(nullptr, nullptr), E_INVALIDARG);
    // Moving an object in front of itself or to the place it already holds succeeds and leaves the
    // order alone.
    EXPECT_EQ(folder_->MoveChild(b.Get(), b.Get()), S_OK);
    EXPECT_EQ(folder_->MoveChild(b.Get(), c.Get()), S_OK) << "already there";
    EXPECT_EQ(ChildNames(folder_.Get()), L"a b c");

    EXPECT_EQ(folder_->MoveChild(c.Get(), a.Get()), S_OK);
    EXPECT_EQ(ChildNames(folder_.Get()), L"c a b");
    // The child leaves its old parent as part of the call; there is no separate removal, which
    // would have freed its ID.
    EXPECT_EQ(other->MoveChild(a.Get(), nullptr), S_OK);
    EXPECT_EQ(ChildNames(other.Get()), L"a");
    EXPECT_EQ(IdOf(a.Get()), idA) << "a move keeps the ID";
    ComPtr<IUserObject> byID;
    ASSERT_EQ(top_->GetObjectByID(idA, byID.put()), S_OK);
    EXPECT_EQ(byID.Get(), a.Get());

    // A System object can be reordered under its parent but not moved away.
    b->SetFlags(kFlagSystem, kFlagSystem);
    EXPECT_EQ(folder_->MoveChild(b.Get(), c.Get()), S_OK);
    EXPECT_EQ(ChildNames(folder_.Get()), L"b c");
    EXPECT_EQ(other->MoveChild(b.Get(), nullptr), E_ACCESSDENIED);

    // An object cannot become its own descendant.
    auto inner = Create(c.Get(), L"inner", node_.Get());
    // Folder holds c and c holds inner, so this move would close a loop and cut the branch off
    // from the top. The check has to look through all the ancestors of the destination, not just
    // its parent.
    EXPECT_EQ(inner->MoveChild(folder_.Get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(ChildNames(top_.Get()), L"Schema Folder other");
}

TEST_F(ObjectTree, MovedObjectIsRenamedAmongItsNewSiblings)
{
    auto a = Create(folder_.Get(), L"Same", node_.Get());
    auto other = Create(top_.Get(), L"other", node_.Get());
    Create(other.Get(), L"Same", node_.Get());
    // The sibling rule is applied again at the destination: Same was unique in Folder but is taken
    // under other, so the moved object becomes Same1.
    ASSERT_EQ(other->MoveChild(a.Get(), nullptr), S_OK);
    EXPECT_EQ(ChildNames(other.Get()), L"Same Same1");
}

TEST_F(ObjectTree, RemovalRefusalsChangeNothing)
{
    auto system = Create(folder_.Get(), L"system", node_.Get());
    system->SetFlags(kFlagSystem, kFlagSystem);
    auto holder = Create(folder_.Get(), L"holder", node_.Get());
    // The System object sits two levels below holder, so a check of direct children alone would
    // not find it.
    auto grandchild = Create(Create(holder.Get(), L"mid", node_.Get()).Get(), L"deep", node_.Get());
    grandchild->SetFlags(kFlagSystem, kFlagSystem);

    EXPECT_EQ(folder_->RemoveChild(system.Get()), kErrSystemObject);
    EXPECT_EQ(folder_->RemoveChild(holder.Get()), kErrSystemDescendant);
    EXPECT_EQ(system->RemoveSelf(), kErrSystemObject);
    EXPECT_EQ(folder_->RemoveChild(nullptr), E_INVALIDARG);
    // RemoveChild accepts direct children only; holder is below the root but belongs to Folder.
    // The root itself has no parent to be removed from, hence E_FAIL on the next line too.
    EXPECT_EQ(top_->RemoveChild(holder.Get()), E_FAIL) << "not a child of the root";
    EXPECT_EQ(top_->RemoveSelf(), E_FAIL);
    EXPECT_EQ(ChildNames(folder_.Get()), L"system holder");
    ComPtr<IUserObject> found;
    // The ID still resolves, so the refusal came before anything in the subtree was unregistered.
    // Removing first and checking on the way down would leave the branch half taken apart.
    EXPECT_EQ(top_->GetObjectByID(IdOf(grandchild.Get()), found.put()), S_OK);
}

TEST_F(ObjectTree, RemovedObjectIsUnlinkedAndUnregistered)
{
    auto child = Create(folder_.Get(), L"child", node_.Get());
    auto grand = Create(child.Get(), L"grand", node_.Get());
    // The IDs are noted while both objects are in the tree, to show afterwards that the descendant
    // is unregistered along with the object removed.
    const DWORD id = IdOf(child.Get()), grandID = IdOf(grand.Get());
    ASSERT_EQ(child->RemoveSelf(), S_OK);

    ComPtr<IUserObject> found;
    EXPECT_EQ(top_->GetObjectByID(id, found.put()), E_FAIL);
    EXPECT_EQ(top_->GetObjectByID(grandID, found.put()), E_FAIL);
    EXPECT_EQ(child->GetParent(found.put()), E_FAIL);
    EXPECT_EQ(ChildNames(folder_.Get()), L"");
    // It keeps its name and children and stays alive while referenced.
    EXPECT_EQ(NameOf(child.Get()), L"child");
    EXPECT_EQ(ChildNames(child.Get()), L"grand");
    // The one remaining reference is the test's own pointer; the tree has let go of the object.
    EXPECT_EQ(RefCount(child.Get()), 1u);
}

TEST_F(ObjectTree, ClassWithInstancesRefusesRemoval)
{
    auto cls = DefineClass(L"Used");
    auto instance = Create(folder_.Get(), L"i", cls.Get());
    ComPtr<IUserObject> classObject;
    ASSERT_EQ(cls.As(&classObject), S_OK);
    EXPECT_EQ(classObject->RemoveSelf(), kErrClassHasInstances);
    // The test still holds the removed instance, yet the class can now go. What blocks the removal
    // is an instance in the tree, not an instance that is merely alive.
    ASSERT_EQ(instance->RemoveSelf(), S_OK);
    EXPECT_EQ(classObject->RemoveSelf(), S_OK);
    ComPtr<IUserClass> gone;
    EXPECT_EQ(top_->GetClassByName(L"Used", gone.put()), E_FAIL);
}

TEST_F(ObjectTree, RemoveAllVariants)
{
    auto other = DefineClass(L"Other");
    Create(folder_.Get(), L"n", node_.Get());
    Create(folder_.Get(), L"b", bone_.Get());
    Create(folder_.Get(), L"o", other.Get());
    auto keep = Create(folder_.Get(), L"keep", other.Get());
    keep->SetFlags(kFlagSystem, kFlagSystem);

    EXPECT_EQ(folder_->RemoveAllByClass(nullptr), E_INVALIDARG);
    EXPECT_EQ(folder_->RemoveAllByDerivedClass(nullptr), E_INVALIDARG);
    // The exact form removes b and leaves n, whose class is the base of Bone. The derived form
    // further down removes both, because a class counts as derived from itself there.
    EXPECT_EQ(folder_->RemoveAllByClass(bone_.Get()), S_OK);
    EXPECT_EQ(ChildNames(folder_.Get()), L"n o keep");
    Create(folder_.Get(), L"b", bone_.Get());
    EXPECT_EQ(folder_->RemoveAllByDerivedClass(node_.Get()), S_OK);
    EXPECT_EQ(ChildNames(folder_.Get()), L"o keep");
    // A caller cannot tell from S_OK that the parent is empty: keep has the System flag and stays.
    EXPECT_EQ(folder_->RemoveAll(), S_OK) << "single refusals are ignored";
    EXPECT_EQ(ChildNames(folder_.Get()), L"keep");
}

TEST_F(ObjectTree, NavigationByClass)
{
    auto other = DefineClass(L"Other");
    auto n1 = Create(folder_.Get(), L"n1", node_.Get());
    auto b1 = Create(folder_.Get(), L"b1", bone_.Get());
    auto o1 = Create(folder_.Get(), L"o1", other.Get());
    auto b2 = Create(folder_.Get(), L"b2", bone_.Get());
    auto n2 = Create(folder_.Get(), L"n2", node_.Get());
    // The object is placed below b2 to check that sibling searches in Folder do not go down a
    // level, and to give the parent searches a place to start.
    auto deep = Create(b2.Get(), L"deep", other.Get());
    const DWORD nodeID = IdOf(node_.Get());

    using Call = std::function<HRESULT(IUserObject**)>;
    struct Case {
        const char* what;
        Call call;
        const wchar_t* expected;
    };
    // The siblings are n1, b1, o1, b2, n2. An exact search for Node from n1 skips to n2, while the
    // derived search stops at b1, since Bone derives from Node. Next, previous and parent searches
    // leave out the starting object: deep is itself an Other, but nothing above it is. A null
    // expected name means the search must fail.
    const Case cases[] = {
        {"first exact", [&](IUserObject** r) { return folder_->GetFirstChildByClass(node_.Get(), r); }, L"n1"},
        {"first derived", [&](IUserObject** r) { return folder_->GetFirstChildByDerivedClass(node_.Get(), r); }, L"n1"},
        {"first by ID", [&](IUserObject** r) { return folder_->GetFirstChildByClassID(IdOf(bone_.Get()), r); }, L"b1"},
        {"last exact", [&](IUserObject** r) { return folder_->GetLastChildByClass(bone_.Get(), r); }, L"b2"},
        {"last derived by ID", [&](IUserObject** r) { return folder_->GetLastChildByDerivedClassID(nodeID, r); },
         L"n2"},
        {"next exact", [&](IUserObject** r) { return n1->GetNextByClass(node_.Get(), r); }, L"n2"},
        {"next derived", [&](IUserObject** r) { return n1->GetNextByDerivedClass(node_.Get(), r); }, L"b1"},
        {"prev from third", [&](IUserObject** r) { return o1->GetPrevByClass(bone_.Get(), r); }, L"b1"},
        {"prev derived by ID", [&](IUserObject** r) { return o1->GetPrevByDerivedClassID(nodeID, r); }, L"b1"},
        {"prev from first", [&](IUserObject** r) { return n1->GetPrevByClass(node_.Get(), r); }, nullptr},
        {"next none", [&](IUserObject** r) { return n2->GetNextByDerivedClass(node_.Get(), r); }, nullptr},
        {"parent exact", [&](IUserObject** r) { return deep->GetParentByClass(bone_.Get(), r); }, L"b2"},
        {"parent derived", [&](IUserObject** r) { return deep->GetParentByDerivedClassID(nodeID, r); }, L"b2"},
        {"parent not self", [&](IUserObject** r) { return deep->GetParentByClass(other.Get(), r); }, nullptr},
    };
    for (const Case& c : cases) {
        // A new pointer for each case keeps the result of an earlier search from being mistaken
        // for this one's.
        ComPtr<IUserObject> result;
        const HRESULT hr = c.call(result.put());
        if (c.expected) {
            ASSERT_EQ(hr, S_OK) << c.what;
            EXPECT_EQ(NameOf(result.Get()), c.expected) << c.what;
        } else {
            EXPECT_EQ(hr, E_FAIL) << c.what;
            EXPECT_EQ(result, nullptr) << c.what;
        }
    }
    ComPtr<IUserObject> result;
    EXPECT_EQ(folder_->GetFirstChildByClass(nullptr, result.put()), E_INVALIDARG);
    // A class that cannot be resolved is E_INVALIDARG, whether it is null, an unknown ID or the ID
    // of an ordinary object. E_FAIL is kept for a valid class with no match.
    EXPECT_EQ(folder_->GetFirstChildByClassID(99999, result.put()), E_INVALIDARG);
    EXPECT_EQ(folder_->GetParentByClassID(IdOf(folder_.Get()), result.put()), E_INVALIDARG) << "not a class";
    (void)o1;
}

TEST_F(ObjectTree, CountingAndListingWithSearchFlags)
{
    auto outer = Create(folder_.Get(), L"outer", bone_.Get());
    Create(outer.Get(), L"inner", bone_.Get());
    auto plain = Create(folder_.Get(), L"plain", node_.Get());
    Create(plain.Get(), L"below", bone_.Get());

    struct Case {
        DWORD flags;
        LONG bones;
        LONG all;
    };
    // With flags 0 only outer matches among the direct children. Flag 1 goes deeper and adds
    // below, but inner is passed over because its parent already matched. Flags 3 also look inside
    // matches and find all three. The plain count has no class to match, so it is 4 for both 1 and
    // 3.
    const Case cases[] = {{0, 1, 2}, {1, 2, 4}, {3, 3, 4}};
    for (const Case& c : cases) {
        LONG count = -1;
        ASSERT_EQ(folder_->GetChildCountByClass(bone_.Get(), &count, c.flags), S_OK);
        EXPECT_EQ(count, c.bones) << "flags " << c.flags;
        ASSERT_EQ(folder_->GetChildCountByClassID(IdOf(bone_.Get()), &count, c.flags), S_OK);
        EXPECT_EQ(count, c.bones) << "flags " << c.flags;
        ASSERT_EQ(folder_->GetChildCount(&count, c.flags), S_OK);
        EXPECT_EQ(count, c.all) << "flags " << c.flags;
        ComPtr<IEnumUserObjects> listed;
        ASSERT_EQ(folder_->GetChildrenByClass(bone_.Get(), listed.put(), &count, c.flags), S_OK);
        EXPECT_EQ(count, c.bones) << "flags " << c.flags;
    }
    LONG count = -1;
    EXPECT_EQ(folder_->GetChildCountByDerivedClass(node_.Get(), &count, 1), S_OK);
    // Both outer and plain match Node or a class derived from it, so inner and below are not
    // reached.
    EXPECT_EQ(count, 2) << "a derived match hides its subtree";
    EXPECT_EQ(folder_->GetChildCountByClass(nullptr, &count, 0), E_INVALIDARG);
    EXPECT_EQ(folder_->GetChildCountByClassID(99999, &count, 0), E_INVALIDARG);

    ComPtr<IEnumUserObjects> none;
    // Listing treats a null class as one without members and succeeds, whereas the counting calls
    // above refuse it.
    ASSERT_EQ(folder_->GetChildrenByClass(nullptr, none.put(), &count, 0), S_OK);
    EXPECT_EQ(count, 0) << "an unknown class lists nothing";

    // All descendants in pre-order.
    ComPtr<IEnumUserObjects> all;
    ASSERT_EQ(folder_->GetChildren(all.put(), &count, 1), S_OK);
    std::wstring order;
    IUserObject* item = nullptr;
    // Next gives the caller a reference to the item, which must be released in each round. A
    // return other than S_OK ends the loop.
    while (all->Next(1, &item, nullptr) == S_OK) {
        order += NameOf(item) + L" ";
        item->Release();
    }
    EXPECT_EQ(order, L"outer inner plain below ");
}

TEST_F(ObjectTree, ContainmentAndDerivation)
{
    // A diamond: Left and Right both derive from Base; Both from Left and Right.
    auto base = DefineClass(L"Base");
    auto left = DefineClass(L"Left", {base.Get()});
    auto right = DefineClass(L"Right", {base.Get()});
    auto both = DefineClass(L"Both", {left.Get(), right.Get()});
    auto box = DefineClass(L"Box", {}, {base.Get()});
    auto bigBox = DefineClass(L"BigBox", {box.Get()});
    auto item = Create(folder_.Get(), L"item", both.Get());
    auto boxed = Create(folder_.Get(), L"box", bigBox.Get());

    // The answers are compared with exact codes because S_FALSE is a success code too; testing
    // with SUCCEEDED would take "no" for "yes". IsInstanceOf looks at the object's own class
    // alone, while DerivesFrom follows the bases.
    EXPECT_EQ(item->IsInstanceOf(both.Get()), S_OK);
    EXPECT_EQ(item->IsInstanceOf(base.Get()), S_FALSE);
    EXPECT_EQ(item->IsInstanceOfID(IdOf(both.Get())), S_OK);
    EXPECT_EQ(item->IsInstanceOfName(L"BOTH"), S_OK);
    EXPECT_EQ(item->IsInstanceOf(nullptr), E_INVALIDARG);
    for (IUserClass* cls : {both.Get(), left.Get(), right.Get(), base.Get()})
        EXPECT_EQ(item->DerivesFrom(cls), S_OK);
    EXPECT_EQ(item->DerivesFromID(kClassInstance), S_OK) << "every class derives from Instance";
    EXPECT_EQ(item->DerivesFromName(L"Box"), S_FALSE);
    EXPECT_EQ(item->DerivesFrom(nullptr), E_INVALIDARG);
    EXPECT_EQ(item->DerivesFromName(L"Nothing"), E_INVALIDARG);

    // A creatable class admits its derived classes, through inherited creatables too.
    EXPECT_EQ(boxed->CanContain(both.Get()), S_OK);
    EXPECT_EQ(boxed->CanContainName(L"Left"), S_OK);
    EXPECT_EQ(boxed->CanContainID(IdOf(box.Get())), S_FALSE);
    EXPECT_EQ(item->CanContain(base.Get()), S_FALSE);
    EXPECT_EQ(boxed->CanContain(nullptr), E_INVALIDARG);

    EXPECT_EQ(both->ClassDerivesFrom(base.Get()), S_OK);
    EXPECT_EQ(both->ClassDerivesFromID(kClassClass), S_OK) << "through the meta class";
    EXPECT_EQ(base->ClassDerivesFrom(both.Get()), S_FALSE);
    EXPECT_EQ(bigBox->ClassCanContain(right.Get()), S_OK);

    LONG count = 0;
    ComPtr<IEnumUserObjects> derived;
    ASSERT_EQ(root_->GetDerivedClasses(base.Get(), derived.put(), &count), S_OK);
    // The four are Base itself, Left, Right and Both. Both is reached along two paths but counted
    // once.
    EXPECT_EQ(count, 4);
}

TEST_F(ObjectTree, HierarchyWalkOrderVisitsSharedBasesTwice)
{
    auto base = DefineClass(L"Base");
    auto left = DefineClass(L"Left", {base.Get()});
    auto right = DefineClass(L"Right", {base.Get()});
    auto both = DefineClass(L"Both", {left.Get(), right.Get()});
    std::wstring order;
    // The walk is depth first and keeps no record of what it has visited, so Base appears under
    // Left and again under Right. Instance comes once, at the end. A visitor that collects or
    // counts classes has to deal with the repeats itself.
    AsClass(rootRecord_->FindObject(both.Get()))->WalkClassHierarchy([&](CUserObject* visited) {
        order += visited->Name() + L" ";
        return S_OK;
    });
    EXPECT_EQ(order, L"Both Left Base Right Base Instance ");
}

TEST_F(ObjectTree, CircularInheritanceIsRefused)
{
    auto a = DefineClass(L"A");
    auto b = DefineClass(L"B", {a.Get()});
    CUserClass* classA = AsClass(rootRecord_->FindObject(a.Get()));
    // B already derives from A, so making B a base of A would let a walk up the bases run in a
    // circle. A class as its own base is the shortest such circle and is refused as well.
    EXPECT_EQ(classA->AddBase(rootRecord_->FindObject(b.Get())), E_FAIL);
    EXPECT_EQ(classA->AddBase(classA), E_FAIL);
    LONG count = -1;
    a->GetInheritedClassCount(&count);
    // Class A derives from Instance like other classes, but that implied base is not included in
    // this count.
    EXPECT_EQ(count, 0);
    ComPtr<IUserObject> classObject;
    ASSERT_EQ(a.As(&classObject), S_OK);
    EXPECT_EQ(classObject->GetChildCountByClassID(kClassInherit, &count, 0), S_OK);
    EXPECT_EQ(count, 0) << "a refused base leaves no member behind";
}

TEST_F(ObjectTree, ClassNamesAreUniqueInTheRoot)
{
    auto first = DefineClass(L"Tool2");
    auto second = DefineClass(L"tool2");
    ComPtr<IUserObject> object;
    ASSERT_EQ(second.As(&object), S_OK);
    // The second class asks for tool2, which Tool2 occupies since case is ignored. Its stem is
    // free, so it becomes tool without a number, and a lookup of TOOL then finds this class and
    // not the first.
    EXPECT_EQ(NameOf(object.Get()), L"tool") << "the base of a taken name, when free";
    ComPtr<IUserClass> found;
    ASSERT_EQ(top_->GetClassByName(L"TOOL", found.put()), S_OK);
    EXPECT_EQ(found.Get(), second.Get());
}

TEST_F(ObjectTree, AnObjectWhoseIDIsTakenGetsANewOne)
{
    auto child = Create(folder_.Get(), L"child", node_.Get());
    const DWORD id = IdOf(child.Get());
    ASSERT_EQ(child->RemoveSelf(), S_OK);
    // The removal has just freed the ID, and the last freed is the first reused, so this object is
    // certain to take it. The assertion below stops the test if that order ever changes.
    auto usurper = Create(folder_.Get(), L"usurper", node_.Get());
    ASSERT_EQ(IdOf(usurper.Get()), id);
    CUserObject* record = rootRecord_->LookupID(IdOf(folder_.Get()));
    // The same object is put back through the internal record, since the public creation calls
    // would make a new one. It must give way to the present holder of the ID, whose registration
    // stays as it was.
    ASSERT_EQ(record->InsertChild(static_cast<CUserObject*>(child.Get()), nullptr), S_OK);
    EXPECT_NE(IdOf(child.Get()), id);
    ComPtr<IUserObject> found;
    ASSERT_EQ(top_->GetObjectByID(id, found.put()), S_OK);
    EXPECT_EQ(found.Get(), usurper.Get());
}

TEST_F(ObjectTree, ChildOfAndTreeItemChildren)
{
    auto child = Create(folder_.Get(), L"child", node_.Get());
    auto grand = Create(child.Get(), L"grand", node_.Get());
    // The relation reaches over several levels but excludes the object itself.
    EXPECT_EQ(grand->IsChildOf(top_.Get()), S_OK);
    EXPECT_EQ(grand->IsChildOf(grand.Get()), S_FALSE);
    EXPECT_EQ(child->IsChildOf(grand.Get()), S_FALSE);
    // The top of another root has the ID of this root's top: it holds nothing here.
    auto* otherRecord = new CUserClassRoot();
    ComPtr<IUserClassRoot> other;
    other.Attach(static_cast<IUserClassRoot*>(otherRecord));
    ASSERT_EQ(otherRecord->InitRoot(nullptr, L"Other"), S_OK);
    ASSERT_EQ(other->Startup(), S_OK);
    ComPtr<IUserObject> otherTop;
    ASSERT_EQ(other.As(&otherTop), S_OK);
    // This equality is what gives the next check its meaning: comparing ancestors by ID alone
    // would wrongly find grand under the other root's top.
    ASSERT_EQ(IdOf(otherTop.Get()), IdOf(top_.Get()));
    EXPECT_EQ(grand->IsChildOf(otherTop.Get()), S_FALSE);
    // The extra pointer is dropped before the second root is shut down, so the test does not hold
    // on to its top object past that point.
    otherTop = nullptr;
    other->Shutdown();

    ComPtr<ITreeItem> item;
    ASSERT_EQ(folder_.As(&item), S_OK);
    LONG count = -1;
    // Only direct children are counted, so grand is left out. The kind passed as 3 below has no
    // children on this object and still succeeds, with a count of 0.
    ASSERT_EQ(item->GetChildCount(kTreeItemChildObjects, &count), S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(item->GetChildCount(3, &count), S_OK);
    EXPECT_EQ(count, 0);
    IUserObject* children[2] = {};
    ULONG fetched = 0;
    // The array has room for two but one child exists, so fetched tells how many entries are
    // valid. The caller owns a reference to each of these.
    ASSERT_EQ(item->GetChildren(kTreeItemChildObjects, 2, children, &fetched), S_OK);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(children[0], child.Get());
    children[0]->Release();
    BSTR name = nullptr;
    ASSERT_EQ(item->CopyName(&name), S_OK);
    EXPECT_STREQ(name, L"Folder");
    SysFreeString(name);
    ASSERT_EQ(item->SetExpanded(0), S_OK);
    LONG expanded = 1;
    item->IsExpanded(&expanded);
    EXPECT_EQ(expanded, 0);
}

TEST_F(ObjectTree, EnumeratorKeepsItsSnapshotAfterRemoval)
{
    auto a = Create(folder_.Get(), L"a", node_.Get());
    auto b = Create(folder_.Get(), L"b", node_.Get());
    ComPtr<IEnumUserObjects> listed;
    LONG count = 0;
    ASSERT_EQ(folder_->GetChildren(listed.put(), &count, 0), S_OK);
    ASSERT_EQ(b->RemoveSelf(), S_OK);
    // The count is read before Next hands out further references. The two are the test's pointer
    // and the enumerator's.
    const ULONG held = RefCount(b.Get());
    EXPECT_EQ(held, 2u) << "the enumerator keeps the removed object alive";
    IUserObject* items[3] = {};
    ULONG fetched = 0;
    // Three were asked for and two delivered, so the result is S_FALSE although the items are
    // valid. A caller must go by fetched and release that many.
    EXPECT_EQ(listed->Next(3, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(items[1], b.Get());
    for (ULONG i = 0; i < fetched; ++i)
        items[i]->Release();
    listed.Reset();
    EXPECT_EQ(RefCount(b.Get()), 1u);
}

TEST_F(ObjectTree, ReferenceCountsHoldAcrossThreads)
{
    auto child = Create(folder_.Get(), L"shared", node_.Get());
    const ULONG before = RefCount(child.Get());
    // Each thread makes 200000 matched pairs, so any lost update in an unsynchronised counter
    // would leave the final count off. The test's own reference keeps the count above zero
    // throughout, so the object is not destroyed midway.
    auto churn = [&] {
        for (int i = 0; i < 200000; ++i) {
            child->AddRef();
            child->Release();
        }
    };
    std::thread worker(churn);
    churn();
    // The worker must have finished before the count is read, and before child, which it uses by
    // reference, goes out of scope.
    worker.join();
    EXPECT_EQ(RefCount(child.Get()), before);
}

} // namespace
} // namespace kinovane::testing
