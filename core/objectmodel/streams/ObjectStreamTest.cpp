/*
 * Writes subtrees of a live object tree to memory streams, reads them back under another parent
 * and compares descriptions, names, IDs, flags or raw bytes. As a rule trees are built under
 * source_ and read under target_, so original and copy stand side by side in one root. Several
 * tests change the written bytes in between by fixed offsets: a 16-byte header with the entry
 * count at 12, then 28-byte entries with the first child at 16 and the next sibling at 20. The
 * last two tests copy from object to object under the same flags.
 */
#include "StreamTestSupport.h"

#include "streams/ObjectStreamReader.h"

#include <algorithm>

namespace kinovane::testing {
namespace {

class ObjectStreamTest : public StreamTest {
protected:
    // The base set-up comes first because folder_ and node_ serve as parent and class of the two
    // objects made here.
    void SetUp() override
    {
        StreamTest::SetUp();
        source_ = Create(folder_.Get(), L"source", node_.Get());
        target_ = Create(folder_.Get(), L"target", node_.Get());
    }

    // Reads from the stream's current position, so a stream read before must be rewound. A failed
    // read is recorded but the test goes on, so assert the result where later lines need an
    // object.
    ComPtr<IUserObject> ReadUnder(IUserObject* parent, IStream* stream, const wchar_t* name = nullptr)
    {
        ComPtr<IUserObject> made;
        EXPECT_EQ(parent->CreateChildFromStream(name, stream, nullptr, made.put()), S_OK);
        return made;
    }

    ComPtr<IUserObject> source_, target_;
};

// Equality is checked on the text from Describe. IDs are compared apart, because both trees live
// in one root and no ID may occur twice.
TEST_F(ObjectStreamTest, TreeReadUnderAnotherParentEqualsTheOriginalWithNewIDs)
{
    ComPtr<IUserObject> a = MakeItem(source_.Get(), L"a", 5, L"alpha", "pa");
    ComPtr<IUserObject> b = MakeItem(source_.Get(), L"b", 6, L"beta", "pb");
    MakeItem(b.Get(), L"c", 8, L"gamma", "pc", 7);
    Create(source_.Get(), L"d", node_.Get());
    // Flags that the class would not give: the copy keeps them.
    a->SetFlags(kFlagHidden | kFlagExpanded, kFlagHidden | kFlagExpanded);
    b->SetFlags(kFlagMerge, 0);

    ComPtr<IStream> stream = Write(source_.Get());
    const Bytes written = BytesOf(stream.Get());
    RewindStream(stream.Get());
    ComPtr<IUserObject> copy = ReadUnder(target_.Get(), stream.Get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(Describe(copy.Get()), Describe(source_.Get()));

    const std::vector<DWORD> original = SubtreeIDs(source_.Get());
    const std::vector<DWORD> copied = SubtreeIDs(copy.Get());
    for (DWORD id : copied)
        EXPECT_EQ(std::count(original.begin(), original.end(), id), 0) << id;
    // The stream notes what each entry became, in the order of the entries.
    const Bytes bytes = BytesOf(stream.Get());
    ASSERT_EQ(FieldAt<DWORD>(bytes, 12), copied.size());
    // SubtreeIDs and the entries are both in pre-order: i = 2 is b, whose loaded ID lies at 16 +
    // 56 + kLoadedIdOffset.
    for (size_t i = 0; i < copied.size(); ++i)
        EXPECT_EQ(FieldAt<DWORD>(bytes, 16 + 28 * i + kLoadedIdOffset), copied[i]) << i;
    // Nothing else of the stream changes.
    ASSERT_EQ(bytes.size(), written.size());
    for (size_t at = 0; at < bytes.size(); ++at) {
        // The loaded ID is the last field of an entry, so its bytes run from kLoadedIdOffset to
        // the entry's end. With five objects the table spans bytes 16 to 155.
        const bool loadedID = at >= 16 && at < 16 + 28 * copied.size() && (at - 16) % 28 >= kLoadedIdOffset;
        if (!loadedID)
            EXPECT_EQ(bytes[at], written[at]) << at;
    }
}

TEST_F(ObjectStreamTest, SiblingsReadWithEqualNamesAreMadeUniqueInTheirOrder)
{
    // Siblings saved with names that differ keep them; where two are equal
    // (as an undo step may leave them), the first of the pair is numbered.
    // Groups of a few children and of many (whose parent keeps an index).
    for (size_t children : {3, 20}) {
        ComPtr<IUserObject> top = Create(source_.Get(), L"top", node_.Get());
        ComPtr<IUserObject> group = Create(top.Get(), L"group", node_.Get());
        std::wstring expected;
        for (size_t i = 0; i < children; ++i) {
            const wchar_t name[] = {L'k', wchar_t(L'a' + i), 0};
            Create(group.Get(), name, node_.Get());
            // For three children this builds "ka1 KA kc": the first child gives way to the second,
            // whose saved name is patched below to KA.
            expected += i == 0 ? L"ka1" : i == 1 ? L" KA" : std::wstring(L" ") + name;
        }
        ComPtr<IStream> written = Write(top.Get());
        // The second child's saved name becomes the first's in other case.
        Bytes bytes = BytesOf(written.Get());
        // The search includes the name's length, 2 as four little-endian bytes, so that it finds a
        // stored name and not two chance letters. The size 6 is given because the literal contains
        // zero bytes.
        const std::string saved("\x02\x00\x00\x00kb", 6);
        auto at = std::search(bytes.begin(), bytes.end(), saved.begin(), saved.end());
        ASSERT_NE(at, bytes.end());
        at[4] = 'K';
        at[5] = 'A';
        ComPtr<IUserObject> copy = ReadUnder(target_.Get(), StreamOf(bytes).Get());
        ASSERT_TRUE(copy);
        ComPtr<IUserObject> copiedGroup;
        copy->GetFirstChild(copiedGroup.put());
        ASSERT_TRUE(copiedGroup);
        EXPECT_EQ(ChildNames(copiedGroup.Get()), expected) << children;
        source_->RemoveChild(top.Get());
        target_->RemoveChild(copy.Get());
    }
}

TEST_F(ObjectStreamTest, ReadObjectsEndTheirConstructionWithTheFlagsTheyBeganItWith)
{
    // Construction gives an object its class's create flags; one read from a
    // stream ends it with the flags it had when its construction began: the
    // saved ones, with what constructions before it changed.
    // Flags that the class's create flags would not give.
    Create(source_.Get(), L"a", node_.Get())->SetFlags(kFlagExpanded | kFlagMerge, kFlagExpanded);
    Create(source_.Get(), L"b", node_.Get())->SetFlags(kFlagHidden | kFlagMerge, kFlagHidden);
    auto flagsOf = [](IUserObject* parent, const wchar_t* name) {
        ComPtr<IUserObject> child;
        DWORD flags = 0;
        if (name)
            parent->GetChildByName(name, child.put());
        (name ? child.Get() : parent)->GetFlags(0xFFFFFFFF, &flags);
        return flags;
    };
    const DWORD saved[] = {flagsOf(source_.Get(), nullptr), flagsOf(source_.Get(), L"a"), flagsOf(source_.Get(), L"b")};
    ComPtr<IStream> stream = Write(source_.Get());
    // While the copy of a is constructed, its sibling still waits for its turn.
    Listen(target_.Get(), L"ctor", eventConstructor, 3, ltInstance, nullptr, [](tagVornEvent& e) {
        // The sibling can be found here only because the read tree is already linked when
        // constructors run. The flag set on b now must outlive b's own construction.
        if (NameOf(e.obj) == L"a") {
            ComPtr<IUserObject> sibling;
            ASSERT_EQ(e.obj->GetNextSibling(sibling.put()), S_OK);
            sibling->SetFlags(kFlagStopRender, kFlagStopRender);
        }
    });
    ComPtr<IUserObject> copy = ReadUnder(target_.Get(), stream.Get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(flagsOf(copy.Get(), nullptr), saved[0]);
    EXPECT_EQ(flagsOf(copy.Get(), L"a"), saved[1]);
    // Going back to the saved flags alone would lose kFlagStopRender, which a's constructor set on
    // b.
    EXPECT_EQ(flagsOf(copy.Get(), L"b"), saved[2] | kFlagStopRender);
}

TEST_F(ObjectStreamTest, NoPersistObjectsAreLeftOutWithTheirSubtrees)
{
    MakeItem(source_.Get(), L"a", 1, L"one");
    ComPtr<IUserObject> hidden = Create(source_.Get(), L"n", node_.Get());
    Create(hidden.Get(), L"nn", node_.Get());
    hidden->SetFlags(kFlagNoPersist, kFlagNoPersist);
    MakeItem(source_.Get(), L"b", 2, L"two");

    const Bytes bytes = BytesOf(Write(source_.Get()).Get());
    // Entries stand at 16 (source), 44 (a) and 72 (b). The links must step over n: the first-child
    // field at 16 + 16 = 32 holds 44, and a's next-sibling field at 44 + 20 = 64 holds 72.
    ASSERT_EQ(FieldAt<DWORD>(bytes, 12), 3u) << "source, a and b";
    EXPECT_EQ(FieldAt<LONG>(bytes, 16 + 16), LONG(16 + 28)) << "source's first child is a";
    EXPECT_EQ(FieldAt<LONG>(bytes, 16 + 28 + 20), LONG(16 + 56)) << "a's next sibling is b";
    EXPECT_EQ(FieldAt<LONG>(bytes, 16 + 56 + 20), kNoPosition);
    ComPtr<IUserObject> copy = ReadUnder(target_.Get(), StreamOf(bytes).Get());
    EXPECT_EQ(ChildNames(copy.Get()), L"a b");

    ComPtr<IUserObject> parent = Create(folder_.Get(), L"p", node_.Get());
    ComPtr<IUserObject> inner = Create(parent.Get(), L"q", node_.Get());
    inner->SetFlags(kFlagNoPersist, kFlagNoPersist);
    const Bytes parentBytes = BytesOf(Write(parent.Get()).Get());
    EXPECT_EQ(FieldAt<DWORD>(parentBytes, 12), 1u);
    EXPECT_EQ(FieldAt<LONG>(parentBytes, 16 + 16), kNoPosition) << "every child is NoPersist";

    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    // A NoPersist object at the top would give a stream of no entries, so the call fails before
    // even the header is written.
    EXPECT_EQ(hidden->CopyToStream(stream.Get(), 3), E_FAIL);
    EXPECT_EQ(GetStreamPos(stream.Get()), 0u) << "nothing is written";
}

TEST_F(ObjectStreamTest, WithoutChildrenFlagOneEntryIsWritten)
{
    // source_ has a child here, so the single entry and its missing first-child position come from
    // the flag alone.
    MakeItem(source_.Get(), L"a", 1, L"one");
    const Bytes bytes = BytesOf(Write(source_.Get(), kCopyAttributes).Get());
    EXPECT_EQ(FieldAt<DWORD>(bytes, 12), 1u);
    EXPECT_EQ(FieldAt<LONG>(bytes, 16 + 16), kNoPosition);
}

TEST_F(ObjectStreamTest, OneObjectHasTheDocumentedByteLayout)
{
    ComPtr<IUserObject> x = MakeItem(source_.Get(), L"x", 5, L"ab", "Z", 7);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    // Positions are absolute: the object stream begins after three other bytes.
    ASSERT_EQ(stream->Write("abc", 3, nullptr), S_OK);
    ASSERT_EQ(x->CopyToStream(stream.Get(), kCopyAttributes | kCopyChildren), S_OK);

    // Worked out: table 19, record 47, properties 64, values at 88, 94 and 102, extra 108. The
    // record is 16 bytes plus a one-letter name; an integer value takes 2 + 4 = 6 bytes and the
    // text ab 2 + 4 + 2 = 8.
    const DWORD start = 3, table = start + 16, record = table + 28, properties = record + 16 + 1;
    const DWORD count = properties + 3 * 8, label = count + 6, key = label + 8, extra = key + 6;
    ByteWriter expected;
    expected.Text("abc");
    expected.Text("stm0").U32(0x00010001).U32(table).U32(1);
    // The entry holds the record's position, the number of properties, the positions of the
    // property table and the class data, then first child, next sibling and loaded ID, which are
    // all unset here.
    expected.U32(record).U32(3).U32(properties).U32(extra).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    expected.U32(IdOf(item_.Get())).U32(IdOf(x.Get())).U32(46).U32(1).Text("x");
    // Each pair is a property ID and the absolute position of its value; the values follow in the
    // same order.
    expected.U32(IdOf(count_.Get())).U32(count).U32(IdOf(label_.Get())).U32(label).U32(IdOf(key_.Get())).U32(key);
    expected.U16(VT_I4).U32(5);
    expected.U16(VT_BSTR).U32(2).Text("ab");
    expected.U16(VT_I4).U32(7);
    expected.U32(1).Text("Z");
    EXPECT_EQ(BytesOf(stream.Get()), expected.bytes);
    EXPECT_EQ(GetStreamPos(stream.Get()), 0u) << "BytesOf rewinds";
}

TEST_F(ObjectStreamTest, GivenNameReplacesTheStoredOneAndIsMadeUnique)
{
    MakeItem(target_.Get(), L"taken", 1, L"one");
    ComPtr<IStream> stream = Write(MakeItem(source_.Get(), L"a", 1, L"one").Get());
    // The name argument wins over the stored a, then collides with the child already there. Here
    // the newcomer is numbered and the existing object keeps its name.
    ComPtr<IUserObject> copy = ReadUnder(target_.Get(), stream.Get(), L"taken");
    EXPECT_EQ(ChildNames(target_.Get()), L"taken taken1");
}

TEST_F(ObjectStreamTest, DuringAnUndoStepSavedIDsAndNamesAreKept)
{
    ComPtr<CTestUndoHandler> handler = SetUndoHandler();
    MakeItem(target_.Get(), L"a", 3, L"three");
    ComPtr<IUserObject> a = MakeItem(source_.Get(), L"a", 1, L"one");
    MakeItem(a.Get(), L"b", 2, L"two");
    const std::vector<DWORD> ids = SubtreeIDs(a.Get());
    ComPtr<IStream> stream = Write(a.Get());
    // The original is removed first, so its IDs no longer belong to objects in the tree when the
    // read asks for them again.
    ASSERT_EQ(source_->RemoveChild(a.Get()), S_OK);

    handler->executing = S_OK;
    ComPtr<IUserObject> restored = ReadUnder(target_.Get(), stream.Get());
    handler->executing = S_FALSE;
    EXPECT_EQ(SubtreeIDs(restored.Get()), ids);
    EXPECT_EQ(ChildNames(target_.Get()), L"a a") << "names stay as saved, even when they collide";

    // Outside an undo step the same stream gives fresh IDs and unique names.
    RewindStream(stream.Get());
    // This read meets two children called a and numbers only the new one.
    ComPtr<IUserObject> again = ReadUnder(target_.Get(), stream.Get());
    EXPECT_NE(SubtreeIDs(again.Get()), ids);
    EXPECT_EQ(ChildNames(target_.Get()), L"a a a1");
}

TEST_F(ObjectStreamTest, AnIdFarBeyondTheTableIsReplacedNotAllocated)
{
    ComPtr<CTestUndoHandler> handler = SetUndoHandler();
    Bytes bytes = BytesOf(Write(MakeItem(source_.Get(), L"a", 1, L"one").Get()).Get());
    // Entry 0 begins with the position of its record, and the object ID follows the class ID, 4
    // bytes into the record.
    const DWORD record = FieldAt<DWORD>(bytes, 16);
    SetFieldAt<DWORD>(bytes, record + 4, 0x7FFFF000);
    const size_t pages = rootRecord_->IdTable().PageCount();

    // The undo step matters: outside it the saved ID would not be used at all. A table grown to
    // reach the changed ID would show in the page count taken above.
    handler->executing = S_OK;
    ComPtr<IUserObject> restored = ReadUnder(target_.Get(), StreamOf(bytes).Get());
    handler->executing = S_FALSE;
    ASSERT_TRUE(restored);
    EXPECT_LT(IdOf(restored.Get()), 0x7FFFF000u);
    EXPECT_EQ(rootRecord_->IdTable().PageCount(), pages);
}

TEST_F(ObjectStreamTest, ChildOfAnUnknownClassIsSkippedWithItsSubtree)
{
    MakeItem(source_.Get(), L"a", 1, L"one");
    ComPtr<IUserObject> b = MakeItem(source_.Get(), L"b", 2, L"two");
    MakeItem(b.Get(), L"bb", 3, L"three");
    MakeItem(source_.Get(), L"c", 4, L"four");
    Bytes bytes = BytesOf(Write(source_.Get()).Get());
    // Entry 2 is b (pre-order: source, a, b, bb, c).
    SetFieldAt<DWORD>(bytes, FieldAt<DWORD>(bytes, 16 + 2 * 28), 0x00FFFF00);
    // Entry 2 starts at 16 + 56 = 72; its first field leads to the record, which begins with the
    // class ID. bb has a known class but goes with its parent b, while the later sibling c is
    // still read.
    ComPtr<IUserObject> copy = ReadUnder(target_.Get(), StreamOf(bytes).Get());
    EXPECT_EQ(ChildNames(copy.Get()), L"a c");

    // An unknown class at the top creates nothing.
    SetFieldAt<DWORD>(bytes, FieldAt<DWORD>(bytes, 16), 0x00FFFF00);
    const std::wstring before = TreeState();
    ComPtr<IUserObject> none;
    // The caller gets plain E_FAIL, not the reader's own code for an unknown class.
    EXPECT_EQ(target_->CreateChildFromStream(nullptr, StreamOf(bytes).Get(), nullptr, none.put()), E_FAIL);
    EXPECT_FALSE(none);
    EXPECT_EQ(TreeState(), before);
}

TEST_F(ObjectStreamTest, ListenersWriteAndReadTheirOwnData)
{
    MakeItem(source_.Get(), L"a", 1, L"one");
    MakeItem(source_.Get(), L"b", 2, L"two");
    std::vector<std::string> read;
    Listen(folder_.Get(), L"data", eventSerialize | eventDeserialize, 3, ltInstance, nullptr, [&](tagVornEvent& event) {
        const std::wstring wide = NameOf(event.obj);
        const std::string name(wide.begin(), wide.end());
        if (event.type == eventSerialize) {
            EXPECT_EQ(event.serialize.dwVersion, kObjectStreamVersion);
            // Each object's name goes into its data, so the strings collected in read show that
            // every object got its own data back, parent before children.
            WriteCountedString(event.serialize.stream, ("data of " + name).c_str());
        } else {
            char text[64];
            EXPECT_EQ(ReadCountedString(event.deserialize.stream, text, sizeof text), 0);
            read.push_back(text);
        }
    });
    ComPtr<IUserObject> copy = ReadUnder(target_.Get(), Write(source_.Get()).Get());
    EXPECT_EQ(read, (std::vector<std::string>{"data of source", "data of a", "data of b"}));
    EXPECT_EQ(Describe(copy.Get()), Describe(source_.Get()));
}

TEST_F(ObjectStreamTest, StoredNameLongerThanItsBufferIsCut)
{
    const std::string name(70, 'n');
    ByteWriter bytes;
    // The record lies at 44 and properties at 44 + 16 + 70 = 130, the end of the stream. The
    // property table and the class data both point there and are empty.
    const DWORD table = 16, record = table + 28, properties = record + 16 + 70;
    bytes.Text("stm0").U32(0x00010001).U32(table).U32(1);
    bytes.U32(record).U32(0).U32(properties).U32(properties).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    bytes.U32(IdOf(node_.Get())).U32(0).U32(46).U32(70).Text(name);
    ComPtr<IUserObject> made = ReadUnder(target_.Get(), StreamOf(bytes.bytes).Get());
    EXPECT_EQ(NameOf(made.Get()), std::wstring(63, L'n'));
}

TEST_F(ObjectStreamTest, CopyChildCopiesWhatTheFlagsSay)
{
    ComPtr<IUserObject> a = MakeItem(source_.Get(), L"a", 5, L"alpha", "pa", 3);
    MakeItem(a.Get(), L"b", 6, L"beta", "pb", 4);
    // Bit 1 copies values and class data, bit 2 brings the children; without bit 1 the values keep
    // their defaults. Key is copied in each case, even for flags 0.
    struct Case {
        DWORD flags;
        const wchar_t* expected;
    } cases[] = {
        {3, L"a[46] Count=5 Label=alpha Key=3 'pa' (b[46] Count=6 Label=beta Key=4 'pb')"},
        {2, L"a[46] Count=0 Label= Key=3 '' (b[46] Count=0 Label= Key=4 '')"},
        {1, L"a[46] Count=5 Label=alpha Key=3 'pa'"},
        {0, L"a[46] Count=0 Label= Key=3 ''"},
    };
    for (const Case& c : cases) {
        ComPtr<IUserObject> copy;
        ASSERT_EQ(target_->CopyChild(nullptr, a.Get(), nullptr, c.flags, copy.put()), S_OK) << c.flags;
        EXPECT_EQ(Describe(copy.Get()), c.expected) << c.flags;
        EXPECT_NE(IdOf(copy.Get()), IdOf(a.Get()));
        // Without this the next copy would meet a sibling called a and be numbered, and the
        // expected text would not match.
        target_->RemoveChild(copy.Get());
    }
    ComPtr<IUserObject> none;
    EXPECT_EQ(target_->CopyChild(nullptr, nullptr, nullptr, 3, none.put()), E_INVALIDARG);
}

TEST_F(ObjectStreamTest, CopyAttributesAppliesValuesAndAddsChildren)
{
    ComPtr<IUserObject> a = MakeItem(source_.Get(), L"a", 5, L"alpha", "pa", 3);
    MakeItem(a.Get(), L"b", 6, L"beta", "pb", 4);
    const std::wstring e = L"e[46] Count=2 Label=epsilon Key=0 ''";
    // d keeps its name and its child e throughout; added children come after e. Unlike with
    // CopyChild, the Key of d changes only with bit 1: for flags 2 it stays 9, while the new child
    // b still arrives with Key 4.
    struct Case {
        DWORD flags;
        std::wstring expected;
    } cases[] = {
        {1, L"d[46] Count=5 Label=alpha Key=3 'pa' (" + e + L")"},
        {2, L"d[46] Count=1 Label=delta Key=9 'pd' (" + e + L", b[46] Count=0 Label= Key=4 '')"},
        {3, L"d[46] Count=5 Label=alpha Key=3 'pa' (" + e + L", b[46] Count=6 Label=beta Key=4 'pb')"},
        {0, L"d[46] Count=1 Label=delta Key=9 'pd' (" + e + L")"},
    };
    for (const Case& c : cases) {
        ComPtr<IUserObject> d = MakeItem(target_.Get(), L"d", 1, L"delta", "pd", 9);
        MakeItem(d.Get(), L"e", 2, L"epsilon");
        log_.Clear();
        Listen(d.Get(), L"d", eventRefresh, 1);
        EXPECT_EQ(d->CopyAttributes(a.Get(), c.flags), S_OK) << c.flags;
        EXPECT_EQ(Describe(d.Get()), c.expected) << c.flags;
        // Exactly one refresh is expected when something was asked for, and none for flags 0.
        EXPECT_EQ(log_.Events(), c.flags ? L"refresh(d)" : L"") << c.flags;
        target_->RemoveChild(d.Get());
    }
    EXPECT_EQ(target_->CopyAttributes(nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(target_->CopyAttributesFromStream(nullptr, 1), E_INVALIDARG);
}

} // namespace
} // namespace kinovane::testing
