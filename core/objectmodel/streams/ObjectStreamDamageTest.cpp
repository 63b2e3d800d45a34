// Streams nobody checked: every reader refuses a damaged one and leaves the
// tree exactly as it was.
#include "EveryPrefix.h"
#include "StreamTestSupport.h"
#include "streams/ObjectStreamReader.h"

#include <functional>
#include <span>

namespace kinovane::testing {
namespace {

// Builds a small object tree, writes it to a byte buffer and overwrites chosen header, table,
// record and value fields in copies of those bytes. Positions to damage follow from the layout or
// are read from the undamaged stream, so the tests depend on the order in which the fixture
// creates its objects. Damaged copies go through both ways of reading, making a new child and
// copying onto an existing object, with tree snapshots compared around them. Other tests ask the
// stream reader directly for its fault and position, and nest 2000 levels to show that depth alone
// is accepted.
class ObjectStreamDamageTest : public StreamTest {
protected:
    void SetUp() override
    {
        StreamTest::SetUp();
        source_ = MakeItem(folder_.Get(), L"source", 4, L"top", "ps");
        MakeItem(source_.Get(), L"a", 5, L"alpha", "pa", 1);
        // b is kept because c hangs below it. The stream thus holds both kinds of link: a to b as
        // siblings, b to c as parent and child.
        ComPtr<IUserObject> b = MakeItem(source_.Get(), L"b", 6, L"beta", "pb", 2);
        MakeItem(b.Get(), L"c", 7, L"gamma", "pc", 3);
        valid_ = BytesOf(Write(source_.Get()).Get());
        // Made beside source_, not below it, so neither this object nor existing_ adds an entry to
        // the table.
        target_ = Create(folder_.Get(), L"target", node_.Get());
        existing_ = MakeItem(folder_.Get(), L"existing", 9, L"kept", "pe");
    }

    // Positions of the valid stream: entries are source, a, b, c.
    size_t Entry(size_t index) const { return 16 + 28 * index; }
    // Read from valid_, so the position stays right whatever a case has already changed in its
    // copy.
    DWORD Record(size_t index) const { return FieldAt<DWORD>(valid_, Entry(index)); }
    // Offset 8 of an entry holds the position of its property table. In a pair the property's ID
    // comes first and the value's position 4 bytes later, hence the + 4 in the cases.
    DWORD PairAt(size_t entry, size_t pair) const { return FieldAt<DWORD>(valid_, Entry(entry) + 8) + DWORD(8 * pair); }

    // Both readers refuse the bytes and change nothing.
    void ExpectRefused(const Bytes& bytes, const std::string& what)
    {
        const std::wstring before = TreeState();
        ComPtr<IUserObject> made;
        // Each reader gets a stream of its own, since reading starts at the stream's current
        // position and moves it.
        EXPECT_TRUE(FAILED(target_->CreateChildFromStream(nullptr, StreamOf(bytes).Get(), nullptr, made.put())))
            << what;
        EXPECT_FALSE(made) << what;
        // 3 is kCopyAttributes | kCopyChildren, so neither the object's own values nor its
        // children may change.
        EXPECT_TRUE(FAILED(existing_->CopyAttributesFromStream(StreamOf(bytes).Get(), 3))) << what;
        EXPECT_EQ(TreeState(), before) << what;
    }

    ComPtr<IUserObject> source_, target_, existing_;
    Bytes valid_;
};

TEST_F(ObjectStreamDamageTest, TheValidStreamIsRead)
{
    // The control for the other tests: if the undamaged bytes were not readable, the refusals
    // would prove nothing about the damage.
    ComPtr<IUserObject> made;
    ASSERT_EQ(target_->CreateChildFromStream(nullptr, StreamOf(valid_).Get(), nullptr, made.put()), S_OK);
    EXPECT_EQ(Describe(made.Get()), Describe(source_.Get()));
    EXPECT_EQ(existing_->CopyAttributesFromStream(StreamOf(valid_).Get(), 3), S_OK);
}

TEST_F(ObjectStreamDamageTest, EveryTruncatedStreamIsRefused)
{
    const auto tree = [&] { return TreeState(); };
    ExpectEveryPrefixRefused(
        valid_,
        [&](std::span<const BYTE> prefix) {
            ComPtr<IUserObject> made;
            const HRESULT hr = target_->CreateChildFromStream(
                nullptr, StreamOf(Bytes(prefix.begin(), prefix.end())).Get(), nullptr, made.put());
            // The returned flag can't show an object handed out along with a failure, so that is
            // checked here.
            EXPECT_EQ(bool(made), SUCCEEDED(hr));
            return SUCCEEDED(hr);
        },
        tree);
    ExpectEveryPrefixRefused(
        valid_,
        [&](std::span<const BYTE> prefix) {
            return SUCCEEDED(
                existing_->CopyAttributesFromStream(StreamOf(Bytes(prefix.begin(), prefix.end())).Get(), 3));
        },
        tree);
}

TEST_F(ObjectStreamDamageTest, CorruptedStreamsAreRefused)
{
    const DWORD size = DWORD(valid_.size());
    // Huge counts test the width of the size arithmetic: 0x20000000 pairs of 8 bytes make
    // 0x100000000, which would wrap to 0 in 32 bits and seem to fit. Links must hit an entry
    // exactly: Entry(1) + 3 is 47, 31 bytes into the table, and 31 % 28 leaves 3. Entry(4) is
    // aligned but is index 4 of a table of four.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"bad magic", [](Bytes& b) { b[3] = '1'; }},
        {"no entries", [](Bytes& b) { SetFieldAt<DWORD>(b, 12, 0); }},
        {"huge entry count", [](Bytes& b) { SetFieldAt<DWORD>(b, 12, 0x10000000); }},
        {"table beyond the end", [&](Bytes& b) { SetFieldAt<DWORD>(b, 8, size); }},
        {"record beyond the end", [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(0), 0x7FFFFFF0); }},
        {"no record", [&](Bytes& b) { SetFieldAt<LONG>(b, Entry(2), -1); }},
        {"first child between entries", [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(0) + 16, DWORD(Entry(1) + 3)); }},
        {"first child past the table", [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(0) + 16, DWORD(Entry(4))); }},
        {"sibling loop", [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(2) + 20, DWORD(Entry(1))); }},
        {"child is its own parent", [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(3) + 16, DWORD(Entry(2))); }},
        {"child is the top", [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(3) + 16, DWORD(Entry(0))); }},
        {"huge property count", [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(1) + 4, 0x20000000); }},
        {"property table apart from its record",
         [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(1) + 8, FieldAt<DWORD>(b, Entry(1) + 8) + 8); }},
        {"extra data beyond the end", [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(3) + 12, size + 1); }},
        {"huge name length", [&](Bytes& b) { SetFieldAt<DWORD>(b, Record(1) + 12, 0x7FFFFFFF); }},
        {"value beyond the end", [&](Bytes& b) { SetFieldAt<DWORD>(b, PairAt(1, 0) + 4, 0x7FFFFFFF); }},
        {"value position none", [&](Bytes& b) { SetFieldAt<DWORD>(b, PairAt(3, 1) + 4, 0xFFFFFFFF); }},
        {"pair naming no property", [&](Bytes& b) { SetFieldAt<DWORD>(b, PairAt(1, 0), IdOf(source_.Get())); }},
        {"value record of an unknown type",
         [&](Bytes& b) { SetFieldAt<uint16_t>(b, FieldAt<DWORD>(b, PairAt(1, 0) + 4), 0x4009); }},
        {"text value longer than the stream",
         [&](Bytes& b) { SetFieldAt<DWORD>(b, FieldAt<DWORD>(b, PairAt(3, 1) + 4) + 2, 0x7FFFFFF0); }},
        {"class data cut short", [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(3) + 12, size - 1); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one kind of damage can't hide another.
        Bytes bytes = valid_;
        c.damage(bytes);
        ExpectRefused(bytes, c.what);
    }
}

TEST_F(ObjectStreamDamageTest, TheReaderSaysWhyAndWhereItRefusesAStream)
{
    const DWORD size = DWORD(valid_.size());
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        ReadFault fault;
        // An absolute stream position. For a bad link it is the field holding the link, for a
        // record outside the stream the entry that names it, not the bad target.
        size_t at;
    };
    // These are faults Open finds itself in the header, the table and the links; it doesn't look
    // into names or values. In the sibling loop the walk goes from a at 44 to b at 72 and back to
    // a, already reached, so the fault is at 72 + 20 = 92.
    const Case cases[] = {
        {"header cut short", [](Bytes& b) { b.resize(10); }, ReadFault::Truncated, 10},
        {"bad magic", [](Bytes& b) { b[3] = '1'; }, ReadFault::Unsupported, 0},
        {"no entries", [](Bytes& b) { SetFieldAt<DWORD>(b, 12, 0); }, ReadFault::Corrupt, 0},
        {"table beyond the end", [&](Bytes& b) { SetFieldAt<DWORD>(b, 8, size); }, ReadFault::Truncated, size},
        {"record beyond the end", [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(1), 0x7FFFFFF0); }, ReadFault::Truncated,
         Entry(1)},
        {"sibling loop", [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(2) + 20, DWORD(Entry(1))); }, ReadFault::Corrupt,
         Entry(2) + 20},
        {"first child between entries", [&](Bytes& b) { SetFieldAt<DWORD>(b, Entry(0) + 16, DWORD(Entry(1) + 3)); },
         ReadFault::Corrupt, Entry(0) + 16},
    };
    for (const Case& c : cases) {
        Bytes bytes = valid_;
        c.damage(bytes);
        ComPtr<IStream> stream = StreamOf(bytes);
        CObjectStreamReader reader(stream.Get());
        EXPECT_EQ(reader.Open(), E_FAIL) << c.what;
        EXPECT_EQ(reader.Error().fault, c.fault) << c.what << ": " << reader.Error().what;
        EXPECT_EQ(reader.Error().at, c.at) << c.what << ": " << reader.Error().what;
    }
    ComPtr<IStream> stream = StreamOf(valid_);
    CObjectStreamReader reader(stream.Get());
    EXPECT_EQ(reader.Open(), S_OK);
    EXPECT_FALSE(reader.Error().Failed());
}

TEST_F(ObjectStreamDamageTest, DeepNestingIsReadAndDamagedNestingIsRefused)
{
    // A chain deeper than any fixed nesting limit would allow, and one object
    // beside it: entries 0 (deep), 1 .. kLevels (the links), then the one beside.
    constexpr size_t kLevels = 2000;
    ComPtr<IUserObject> deep = Create(folder_.Get(), L"deep", node_.Get());
    ComPtr<IUserObject> at = deep;
    for (size_t level = 0; level < kLevels; ++level)
        at = Create(at.Get(), L"level", node_.Get());
    // Created after the chain, so it is the second child of deep and comes last in pre-order, as
    // entry 2001.
    Create(deep.Get(), L"beside", node_.Get());
    const Bytes bytes = BytesOf(Write(deep.Get()).Get());
    const size_t last = kLevels, beside = kLevels + 1;
    ASSERT_GT(bytes.size(), Entry(beside) + 28);

    // The object beside the chain hung below its last link reads back one
    // level deeper than the chain.
    Bytes deeper = bytes;
    // Cuts the first link's sibling, which is the object beside. Left in place, it would make that
    // entry reachable twice and the stream would be refused.
    SetFieldAt<LONG>(deeper, Entry(1) + 20, kNoPosition);
    SetFieldAt<LONG>(deeper, Entry(last) + 16, LONG(Entry(beside)));
    ComPtr<IUserObject> made;
    ASSERT_EQ(target_->CreateChildFromStream(nullptr, StreamOf(deeper).Get(), nullptr, made.put()), S_OK);
    ComPtr<IUserObject> walk = made;
    size_t levels = 0;
    // Goes down first children until there is none: 2000 links and then the object hung below
    // them, 2001 steps.
    for (ComPtr<IUserObject> below; walk->GetFirstChild(below.put()) == S_OK && below; walk = below, ++levels) {
    }
    EXPECT_EQ(levels, kLevels + 1);
    EXPECT_EQ(NameOf(walk.Get()), L"beside");
    ASSERT_EQ(made->RemoveSelf(), S_OK);

    // Damage at the bottom of the deep chain is found before anything is made.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // The object beside is marked as reached when the top's children are listed, before the walk
    // goes down the chain, so the last link's claim on it is the second one.
    const Case cases[] = {
        {"the last link's child is the top (a cycle)",
         [&](Bytes& b) { SetFieldAt<LONG>(b, Entry(last) + 16, LONG(Entry(0))); }},
        {"the last link's child is a link above it (a cycle)",
         [&](Bytes& b) { SetFieldAt<LONG>(b, Entry(last) + 16, LONG(Entry(last / 2))); }},
        {"the last link's child is the object beside (reached twice)",
         [&](Bytes& b) { SetFieldAt<LONG>(b, Entry(last) + 16, LONG(Entry(beside))); }},
        {"the last link's child is no entry",
         [&](Bytes& b) { SetFieldAt<LONG>(b, Entry(last) + 16, LONG(Entry(beside) + 5)); }},
        {"the last link's record lies outside the stream",
         [&](Bytes& b) { SetFieldAt<LONG>(b, Entry(last), LONG(b.size())); }},
        {"the last link's class data is cut short",
         [&](Bytes& b) { SetFieldAt<LONG>(b, Entry(last) + 12, LONG(b.size() + 1)); }},
    };
    for (const Case& c : cases) {
        Bytes damaged = bytes;
        c.damage(damaged);
        ExpectRefused(damaged, c.what);
    }
}

} // namespace
} // namespace kinovane::testing
