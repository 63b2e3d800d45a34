// Damaged, cut, foreign and newer files: each is refused before the target is
// touched, or loads what it can when only its content is unknown.
#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "EveryPrefix.h"
#include "UghDocument.h"
#include "UghFile.h"
#include "streams/ObjectStreamFormat.h"
#include "StreamHelpers.h"

#include <cstring>
#include <functional>
#include <optional>

namespace kinovane::testing {
namespace {

// A saved file's bytes with a map of its structure, for patching.
class SavedBytes {
public:
    // Tests copy the whole object and patch the copy, so the saved bytes stay intact for the next
    // case.
    std::vector<BYTE> bytes;

    // Copies the bytes out with memcpy because fields in the file need not be aligned for T. The
    // caller must keep at + sizeof(T) inside the buffer; there is no bounds check.
    template <typename T>
    T Get(size_t at) const
    {
        T value{};
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    }
    // Overwrites in place and does not change the size, so every other position in the file stays
    // valid after a patch.
    template <typename T>
    void Put(size_t at, T value)
    {
        std::memcpy(bytes.data() + at, &value, sizeof value);
    }

    // Bytes 4 to 7 of the header hold the position where the object stream begins, 16 in a file
    // written by WriteUghFile. From there the version stands at +4, the entry table's position at
    // +8 and the entry count at +12. Table and record positions count from the start of the file,
    // not of the stream.
    size_t StreamStart() const { return Get<DWORD>(4); }
    size_t TablePosition() const { return Get<DWORD>(StreamStart() + 8); }
    size_t EntryCount() const { return Get<DWORD>(StreamStart() + 12); }
    size_t EntryAt(size_t index) const { return TablePosition() + index * sizeof(ObjectStreamEntry); }
    ObjectStreamEntry Entry(size_t index) const { return Get<ObjectStreamEntry>(EntryAt(index)); }
    // A record starts with its class ID, then the object ID at +4, the name's length at +12 and
    // the name's bytes from +16. The entry must have a record; Find checks that before it calls
    // its predicate.
    size_t RecordOf(size_t index) const { return size_t(Entry(index).recordPosition); }
    DWORD ClassOf(size_t index) const { return Get<DWORD>(RecordOf(index)); }
    DWORD IdOfEntry(size_t index) const { return Get<DWORD>(RecordOf(index) + 4); }
    std::string NameOfEntry(size_t index) const
    {
        const size_t at = RecordOf(index) + 12;
        return std::string(reinterpret_cast<const char*>(bytes.data() + at + 4), Get<DWORD>(at));
    }

    // The first entry that satisfies `pick`.
    size_t Find(const std::function<bool(size_t)>& pick) const
    {
        // The position test has to come before pick, because the predicates read the record and an
        // entry without one would send them outside the buffer.
        for (size_t i = 0; i < EntryCount(); ++i)
            if (Entry(i).recordPosition != kNoPosition && pick(i))
                return i;
        // ADD_FAILURE marks the test failed but lets it run on, so the function still needs an
        // index to return; 0 is the root's entry.
        ADD_FAILURE() << "no such entry";
        return 0;
    }
    // Property objects are entries too, so this also finds them by name. When several entries
    // share the name, the first in table order is returned.
    size_t Named(const std::string& name) const
    {
        return Find([&](size_t i) { return NameOfEntry(i) == name; });
    }
    size_t OfClass(DWORD classID) const
    {
        return Find([&](size_t i) { return ClassOf(i) == classID; });
    }
    // Where the value of the property named `property` of entry `index` stands.
    size_t ValueOf(size_t index, const std::string& property) const
    {
        // A property table holds pairs of a property ID and a value position. The ID belongs to
        // another entry of the same file, and the property's name is read from that entry's
        // record.
        const ObjectStreamEntry entry = Entry(index);
        for (DWORD p = 0; p < entry.propertyCount; ++p) {
            const PropertyTablePair pair =
                Get<PropertyTablePair>(size_t(entry.propertyTablePosition) + p * sizeof(PropertyTablePair));
            // A pair with the ID -1 names no property. Looking it up would make Find report a
            // failure, so it is passed over.
            if (pair.propertyID == DWORD(-1))
                continue;
            const size_t owner = Find([&](size_t i) { return IdOfEntry(i) == pair.propertyID; });
            if (NameOfEntry(owner) == property)
                return pair.valuePosition;
        }
        ADD_FAILURE() << "no value " << property;
        return 0;
    }
};

// Saves a filled character once per test and keeps the file's bytes. The tests patch or cut copies
// of them and load these into a fresh target, comparing text dumps of the target from before and
// after.
class UghDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fill(saved_.Get());
        ASSERT_EQ(WriteUghFile(file_.Path(), saved_.Get(), nullptr, nullptr), kUghOk);
        original_.bytes = file_.Read();
        // The fixed cuts and offsets below need a file of some size; size - 64, for instance,
        // would wrap around in a very small one. A fatal failure here keeps the test body from
        // running.
        ASSERT_GT(original_.bytes.size(), 1000u);
    }

    // Loads `bytes` into a fresh character holding one object of its own;
    // returns the result and whether the character is as it was.
    std::pair<int, bool> LoadInto(const std::vector<BYTE>& bytes, std::vector<std::string>* loaded = nullptr)
    {
        // Reuses the path the character was saved to; the saved bytes live on in original_.
        file_.Write(bytes);
        OwnedCharacter target;
        ComPtr<IModel> model;
        target.Get()->GetModel(model.put());
        ComPtr<IMaterial> own;
        Bstr name(L"OwnMaterial");
        // The object gives the target content that a refused load could disturb. It also serves as
        // a sample of a new material's default values.
        model->CreateMaterial(name.b, own.put());
        const std::vector<std::string> before = Dump(target.Top());
        const int result = ReadUghFile(file_.Path(), target.Get(), nullptr, nullptr);
        const std::vector<std::string> after = Dump(target.Top());
        if (loaded)
            *loaded = after;
        return {result, before == after};
    }

    // Matches any part of a line, so the path of an object also matches the lines of objects below
    // it.
    static bool Has(const std::vector<std::string>& lines, const std::string& text)
    {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // The value line of `property` under the object at `path`.
    static std::string ValueIn(const std::vector<std::string>& lines, const std::string& path,
                               const std::string& property)
    {
        // Object lines start at the margin and value lines with two spaces, so an object line
        // switches the section on or off. The " [" after the path keeps "Skin" from matching
        // "SkinMap".
        bool inside = false;
        for (const std::string& line : lines) {
            if (line.rfind("  ", 0) != 0)
                inside = line.rfind(path + " [", 0) == 0;
            else if (inside && line.rfind("  " + property + " = ", 0) == 0)
                return line.substr(property.size() + 5);
        }
        // The 5 cut off above together with the name covers the two leading spaces and " = "; for
        // "Diffuse" the value starts at index 12. An absent value gives this marker instead.
        return "(none)";
    }

    // Collects the messages a load shows to the user. Of the refusals tested here, just the
    // unsupported version is expected to show one.
    ReportedMessages messages_;
    TempFile file_{"damage.ugh"};
    OwnedCharacter saved_;
    SavedBytes original_;
};

TEST_F(UghDamage, EveryCutOfASavedFileIsRefused)
{
    // One document serves all the prefixes, so nodes left over from an earlier parse would show up
    // in the check below.
    CUghDocument document;
    ExpectEveryPrefixRefused(original_.bytes, [&](std::span<const std::uint8_t> bytes) {
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
        // Writing leaves the stream at its end; Parse rewinds it before reading.
        EXPECT_EQ(WriteExact(stream.Get(), bytes.data(), bytes.size()), S_OK);
        const ReadError error = document.Parse(stream.Get());
        // Checks both directions: a failed parse leaves no nodes, and a successful one has some.
        EXPECT_EQ(error.Failed(), document.Nodes().empty()) << "a refused file leaves the document empty";
        return !error.Failed();
    });
}

TEST_F(UghDamage, CutFilesLeaveTheTargetAsItWas)
{
    const size_t size = original_.bytes.size();
    const size_t mesh = original_.RecordOf(original_.OfClass(kUghClassMesh));
    // The cuts fall at chosen edges: inside and right after the four magic bytes, one byte short
    // of the 16-byte header and right after it, one byte short of the stream's entry count (bytes
    // 28 to 31), inside the mesh record's class ID, and near the end.
    const size_t cuts[] = {0, 3, 4, 15, 16, 31, 40, size / 3, mesh + 2, size - 64, size - 1};
    for (size_t cut : cuts) {
        std::vector<BYTE> bytes(original_.bytes.begin(), original_.bytes.begin() + ptrdiff_t(cut));
        const auto [result, unchanged] = LoadInto(bytes);
        EXPECT_EQ(result, kUghFailed) << "cut at " << cut;
        EXPECT_TRUE(unchanged) << "cut at " << cut;
    }
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(UghDamage, StructuralDamageIsRefusedWithTheTargetUnchanged)
{
    // Positions are read from the intact file through o, while the patches write to the copy
    // passed as f.
    const SavedBytes& o = original_;
    const size_t table = o.TablePosition();
    const size_t mesh = o.OfClass(kUghClassMesh);
    // Picks a key list that has at least one key: the mark at +4 holds the first key's frame, or
    // -1 when there is none. The key cases below patch that first key.
    const size_t keys = o.Find([&](size_t i) {
        return o.ClassOf(i) == kUghClassTranslateKeys && o.Entry(i).extraDataPosition != kNoPosition &&
               o.Get<LONG>(size_t(o.Entry(i).extraDataPosition) + 4) != -1;
    });
    const size_t meshKeys = o.OfClass(kUghClassMeshKeyList);
    const size_t skin = o.Named("Skin");
    const size_t cloth = o.Named("Cloth");
    const size_t meshExtra = size_t(o.Entry(mesh).extraDataPosition);
    const size_t keysExtra = size_t(o.Entry(keys).extraDataPosition);
    // A key list starts with 16 bytes: the frame count, the first key's frame at +4 and the values
    // per key at +12. Each key then stores its frame and, at +4, the next key's frame, so writing
    // a key's own frame there makes a loop.
    const size_t firstKey = keysExtra + 16;
    const size_t meshKeysExtra = size_t(o.Entry(meshKeys).extraDataPosition);
    // Links between entries are file positions, not indexes.
    const LONG firstChildOfRoot = o.Entry(0).firstChild;
    const struct {
        const char* what;
        std::function<void(SavedBytes&)> patch;
        // Truncated is expected where a position or size reaches past the end of the file, Corrupt
        // mostly where the stored data contradicts itself.
        ReadFault error;
    } cases[] = {
        {"stream position past the end", [](SavedBytes& f) { f.Put<DWORD>(4, DWORD(f.bytes.size() + 5)); },
         ReadFault::Truncated},
        {"no entries", [&](SavedBytes& f) { f.Put<DWORD>(f.StreamStart() + 12, 0); }, ReadFault::Corrupt},
        {"more entries than the file holds", [&](SavedBytes& f) { f.Put<DWORD>(f.StreamStart() + 12, 0x7FFFFFF); },
         ReadFault::Truncated},
        {"table past the end", [&](SavedBytes& f) { f.Put<DWORD>(f.StreamStart() + 8, 0xFFFFFF00u); },
         ReadFault::Truncated},
        {"a child link to the root (cycle)",
         [&](SavedBytes& f) { f.Put<LONG>(f.EntryAt(1) + offsetof(ObjectStreamEntry, firstChild), LONG(table)); },
         ReadFault::Corrupt},
        {"a sibling link back to the first child (cycle)",
         [&](SavedBytes& f) {
             // Turns the link back into an index: a link of table plus two entry sizes gives 2.
             // The patch then makes that entry its own next sibling.
             const size_t first = (size_t(firstChildOfRoot) - table) / sizeof(ObjectStreamEntry);
             f.Put<LONG>(f.EntryAt(first) + offsetof(ObjectStreamEntry, nextSibling), firstChildOfRoot);
         },
         ReadFault::Corrupt},
        {"a child link between two entries",
         [&](SavedBytes& f) { f.Put<LONG>(f.EntryAt(0) + offsetof(ObjectStreamEntry, firstChild), LONG(table + 3)); },
         ReadFault::Corrupt},
        {"a child link past the table",
         [&](SavedBytes& f) {
             // The position right after the last entry. It still falls on an entry boundary, so
             // the range has to be checked as well as the alignment.
             f.Put<LONG>(f.EntryAt(0) + offsetof(ObjectStreamEntry, firstChild),
                         LONG(table + f.EntryCount() * sizeof(ObjectStreamEntry)));
         },
         ReadFault::Corrupt},
        {"a record without position",
         [&](SavedBytes& f) { f.Put<LONG>(f.EntryAt(skin) + offsetof(ObjectStreamEntry, recordPosition), -1); },
         ReadFault::Corrupt},
        {"a record past the end",
         [&](SavedBytes& f) {
             // Four bytes remain, enough for the class ID but not for the rest of the record.
             f.Put<LONG>(f.EntryAt(skin) + offsetof(ObjectStreamEntry, recordPosition), LONG(f.bytes.size() - 4));
         },
         ReadFault::Truncated},
        {"a property count past the end",
         [&](SavedBytes& f) { f.Put<DWORD>(f.EntryAt(skin) + offsetof(ObjectStreamEntry, propertyCount), 0x10000000); },
         ReadFault::Truncated},
        {"a name longer than the file", [&](SavedBytes& f) { f.Put<DWORD>(f.RecordOf(skin) + 12, 0x7FFFFFF0); },
         ReadFault::Truncated},
        {"a value past the end",
         [&](SavedBytes& f) {
             // Skips the first pair's property ID to reach its value position.
             const size_t pairs = size_t(f.Entry(skin).propertyTablePosition);
             f.Put<DWORD>(pairs + 4, DWORD(f.bytes.size() + 1));
         },
         ReadFault::Truncated},
        {"a text longer than the file",
         [&](SavedBytes& f) {
             const size_t path = f.ValueOf(f.Named("SkinMap"), "Path");
             // A value starts with its two-byte type, and a text has its length right behind it at
             // +2. The assertion leaves just this lambda, not the test.
             ASSERT_EQ(f.Get<VARTYPE>(path), VT_BSTR);
             f.Put<DWORD>(path + 2, 0x7FFFFFF0);
         },
         ReadFault::Truncated},
        {"two objects with one ID", [&](SavedBytes& f) { f.Put<DWORD>(f.RecordOf(cloth) + 4, f.IdOfEntry(skin)); },
         ReadFault::Corrupt},
        {"a negative face count", [&](SavedBytes& f) { f.Put<LONG>(meshExtra, -1); }, ReadFault::Corrupt},
        {"more vertices than the file holds", [&](SavedBytes& f) { f.Put<LONG>(meshExtra + 4, 60000); },
         ReadFault::Corrupt},
        {"a face naming a vertex the mesh lacks", [&](SavedBytes& f) { f.Put<USHORT>(meshExtra + 8 + 2 + 4, 9); },
         ReadFault::Corrupt},
        {"key lists of four values per key", [&](SavedBytes& f) { f.Put<DWORD>(keysExtra + 12, 4); },
         ReadFault::Corrupt},
        {"a key past the last frame", [&](SavedBytes& f) { f.Put<LONG>(keysExtra, 0); }, ReadFault::Corrupt},
        {"a key linking back to itself (cycle)",
         [&](SavedBytes& f) { f.Put<LONG>(firstKey + 4, f.Get<LONG>(firstKey)); }, ReadFault::Corrupt},
        {"a key where the first-key mark does not point",
         [&](SavedBytes& f) { f.Put<LONG>(keysExtra + 4, f.Get<LONG>(firstKey) + 1); }, ReadFault::Corrupt},
        {"a mesh key list of a negative frame count", [&](SavedBytes& f) { f.Put<LONG>(meshKeysExtra, -7); },
         ReadFault::Corrupt},
        {"a mesh key of more positions than the file holds",
         [&](SavedBytes& f) { f.Put<DWORD>(meshKeysExtra + 12 + 12, 60000); }, ReadFault::Truncated},
    };
    for (const auto& c : cases) {
        // A fresh copy per case, so that one patch cannot hide or cause the fault of another.
        SavedBytes damaged = original_;
        c.patch(damaged);
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
        ASSERT_EQ(WriteExact(stream.Get(), damaged.bytes.data(), ULONG(damaged.bytes.size())), S_OK);
        CUghDocument document;
        // The parser is called directly because ReadUghFile turns all of these faults into the
        // same kUghFailed.
        EXPECT_EQ(document.Parse(stream.Get()).fault, c.error) << c.what;
        const auto [result, unchanged] = LoadInto(damaged.bytes);
        EXPECT_EQ(result, kUghFailed) << c.what;
        EXPECT_TRUE(unchanged) << c.what;
    }
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(UghDamage, VersionsOutsideTheReadOnesAreRefusedWithAMessage)
{
    // The refused versions include the direct neighbours of the accepted range 0x00010000 to
    // 0x00010001: 0x00010002 above and 0x0000FFFF below. The last row writes an accepted version,
    // which shows that patching this field does not itself break the file.
    const struct {
        DWORD version;
        int result;
        size_t messages;
    } cases[] = {
        {0x00010002, kUghUnsupportedVersion, 1},
        {0x00020000, kUghUnsupportedVersion, 1},
        {0x0000FFFF, kUghUnsupportedVersion, 1},
        {0x00010001, kUghOk, 0},
    };
    for (const auto& c : cases) {
        // The messages pile up over the loop, so they are cleared to count those of one case.
        messages_.shown.clear();
        SavedBytes patched = original_;
        patched.Put<DWORD>(patched.StreamStart() + 4, c.version);
        const auto [result, unchanged] = LoadInto(patched.bytes);
        EXPECT_EQ(result, c.result) << std::hex << c.version;
        EXPECT_EQ(unchanged, c.result != kUghOk) << std::hex << c.version;
        // Must be fatal, since the next step reads the first message.
        ASSERT_EQ(messages_.shown.size(), c.messages) << std::hex << c.version;
        if (c.messages) {
            // The expected text joins the caption and the message that ReadUghFile passes to
            // ReportMessage.
            EXPECT_EQ(messages_.shown[0], L"Error: Unsupported file version");
        }
    }
}

TEST_F(UghDamage, FilesThatAreNotUghAreRefusedWithoutAMessage)
{
    std::vector<BYTE> foreign = original_.bytes;
    // Everything but the magic stays valid, so the refusal can come from nothing else.
    std::memcpy(foreign.data(), "stm0", 4);
    // The last case has the right magic and a stream position of 16 but ends after 8 bytes, inside
    // the header.
    const std::vector<BYTE> cases[] = {{}, {'u', 'g', 'h'}, foreign, {'u', 'g', 'h', '0', 16, 0, 0, 0}};
    for (const auto& bytes : cases) {
        const auto [result, unchanged] = LoadInto(bytes);
        EXPECT_EQ(result, kUghFailed) << bytes.size();
        EXPECT_TRUE(unchanged) << bytes.size();
    }
    OwnedCharacter target;
    EXPECT_EQ(ReadUghFile("Z:\\no\\such\\folder\\file.ugh", target.Get(), nullptr, nullptr), kUghFailed);
    EXPECT_EQ(ReadUghFile(nullptr, target.Get(), nullptr, nullptr), kUghFailed);
    EXPECT_EQ(ReadUghFile(file_.Path(), nullptr, nullptr, nullptr), kUghFailed);
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(UghDamage, UnknownClassesAndValuesAreSkippedAndTheRestLoads)
{
    // The Cloth material names a class the file does not describe; the
    // Skin material's shininess is stored in a record the reader does not take.
    SavedBytes patched = original_;
    // The material's other data stays as it was; with an unknown class the build has no object to
    // create for it, and faces that refer to it lose that reference.
    patched.Put<DWORD>(patched.RecordOf(patched.Named("Cloth")), 0x00ABCDEF);
    // Changes just the type tag. The parser leaves a value of a type it does not take as VT_EMPTY,
    // and the build skips it.
    patched.Put<VARTYPE>(patched.ValueOf(patched.Named("Skin"), "Shininess"), VT_CY);
    std::vector<std::string> loaded;
    const auto [result, unchanged] = LoadInto(patched.bytes, &loaded);
    // Fatal, because the checks below make sense for a completed load only.
    ASSERT_EQ(result, kUghOk);
    EXPECT_FALSE(unchanged);
    EXPECT_TRUE(Has(loaded, "./Model/Materials/Skin [Material]"));
    EXPECT_FALSE(Has(loaded, "./Model/Materials/Cloth"));
    // The face of the lost material has none; the other keeps Skin.
    EXPECT_TRUE(Has(loaded, "face ./Model/Materials/Skin - -"));
    EXPECT_TRUE(Has(loaded, "face - - -"));
    // Shininess keeps what a new material has; the other values of Skin arrive.
    EXPECT_EQ(ValueIn(loaded, "./Model/Materials/Skin", "Shininess"),
              ValueIn(loaded, "./Model/Materials/OwnMaterial", "Shininess"));
    // The dump prints numbers in decimal, so 0x00336699 is looked for as 3368601.
    EXPECT_EQ(ValueIn(loaded, "./Model/Materials/Skin", "Diffuse"), std::to_string(0x00336699));
    EXPECT_TRUE(Has(loaded, "./Animations/Walk"));
    EXPECT_TRUE(Has(loaded, "./Skeleton/Hips/Spine/Head"));
    EXPECT_TRUE(messages_.shown.empty());
}

} // namespace
} // namespace kinovane::testing
