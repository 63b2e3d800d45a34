// Damaged files as a hostile or broken writer makes them: bits flipped,
// counts, sizes, offsets and IDs patched, records renamed, sections spliced
// from another file or duplicated, files cut short. Loaded into a fresh and
// into a filled character, each is either refused with the character unchanged, or
// accepted, and then the character saves to a file that reads back equal.
#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "EveryPrefix.h"
#include "UghDocument.h"
#include "UghFile.h"
#include "streams/ObjectStreamFormat.h"

#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// The structure of a saved file, read from its bytes, for patching.
struct FileMap {
    explicit FileMap(const std::vector<BYTE>& bytes) : bytes_(bytes) {}

    template <typename T>
    T Get(size_t at) const
    {
        T value{};
        if (at + sizeof value <= bytes_.size())
            std::memcpy(&value, bytes_.data() + at, sizeof value);
        return value;
    }
    size_t StreamStart() const { return Get<DWORD>(4); }
    size_t TablePosition() const { return Get<DWORD>(StreamStart() + 8); }
    size_t EntryCount() const { return Get<DWORD>(StreamStart() + 12); }
    size_t EntryAt(size_t index) const { return TablePosition() + index * sizeof(ObjectStreamEntry); }
    ObjectStreamEntry Entry(size_t index) const { return Get<ObjectStreamEntry>(EntryAt(index)); }
    DWORD ClassOf(size_t index) const { return Get<DWORD>(size_t(Entry(index).recordPosition)); }
    // The entries of a class, in table order.
    std::vector<size_t> OfClass(DWORD classID) const
    {
        std::vector<size_t> found;
        for (size_t i = 0; i < EntryCount(); ++i)
            if (Entry(i).recordPosition != kNoPosition && ClassOf(i) == classID)
                found.push_back(i);
        return found;
    }
    // The extra data of an entry and its length up to the next section of
    // the file (or its end).
    std::pair<size_t, size_t> Extra(size_t index) const
    {
        const size_t at = size_t(Entry(index).extraDataPosition);
        size_t end = bytes_.size();
        for (size_t i = 0; i < EntryCount(); ++i) {
            const ObjectStreamEntry e = Entry(i);
            for (LONG position : {e.recordPosition, e.propertyTablePosition, e.extraDataPosition})
                if (position != kNoPosition && size_t(position) > at && size_t(position) < end)
                    end = size_t(position);
        }
        if (TablePosition() > at && TablePosition() < end)
            end = TablePosition();
        return {at, end - at};
    }

private:
    const std::vector<BYTE>& bytes_;
};

template <typename T>
void Put(std::vector<BYTE>& bytes, size_t at, T value)
{
    if (at + sizeof value <= bytes.size())
        std::memcpy(bytes.data() + at, &value, sizeof value);
}

class UghMutation : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fill(source_.Get());
        ASSERT_EQ(WriteUghFile(file_.Path(), source_.Get(), nullptr, nullptr), kUghOk);
        original_ = file_.Read();
        ASSERT_GT(original_.size(), 1000u);
        // A second file of another shape, for splicing: a character with
        // one bone and no animations.
        OwnedCharacter other;
        ComPtr<ISkeleton> skeleton;
        ASSERT_EQ(other.Get()->GetSkeleton(skeleton.put()), S_OK);
        CMat4 local;
        Bstr name(L"Lone");
        ComPtr<IBone> bone;
        ASSERT_EQ(skeleton->CreateBone(name.b, 5, &local, bone.put()), S_OK);
        ASSERT_EQ(WriteUghFile(file_.Path(), other.Get(), nullptr, nullptr), kUghOk);
        other_ = file_.Read();
        // The targets before a load, the same for every case.
        OwnedCharacter fresh, filled;
        Fill(filled.Get());
        freshDump_ = Dump(fresh.Top());
        filledDump_ = Dump(filled.Top());
    }

    // Loads the bytes into a fresh or a filled character and checks the
    // promise; returns whether the file was accepted.
    bool Check(const std::vector<BYTE>& bytes, bool filled, const std::string& what)
    {
        file_.Write(bytes);
        OwnedCharacter target;
        if (filled)
            Fill(target.Get());
        const std::vector<std::string>& before = filled ? filledDump_ : freshDump_;
        const int result = ReadUghFile(file_.Path(), target.Get(), nullptr, nullptr);
        const std::vector<std::string> after = Dump(target.Top());
        const std::string where = what + (filled ? " into a filled character" : " into a fresh character");
        if (result != kUghOk) {
            EXPECT_TRUE(before == after) << where << " refused but changed:\n" << DumpDifference(before, after);
            return false;
        }
        EXPECT_EQ(WriteUghFile(again_.Path(), target.Get(), nullptr, nullptr), kUghOk) << where;
        OwnedCharacter back;
        EXPECT_EQ(ReadUghFile(again_.Path(), back.Get(), nullptr, nullptr), kUghOk)
            << where << ": the character it left saves to a file the reader refuses";
        const std::vector<std::string> reread = Dump(back.Top());
        EXPECT_TRUE(after == reread) << where << " does not read back equal:\n" << DumpDifference(after, reread);
        return true;
    }

    void CheckBoth(const std::vector<BYTE>& bytes, const std::string& what)
    {
        Check(bytes, false, what);
        Check(bytes, true, what);
    }

    using Patch = std::function<void(std::vector<BYTE>&)>;
    void CheckPatches(const std::vector<std::pair<std::string, Patch>>& cases)
    {
        ASSERT_FALSE(cases.empty());
        for (const auto& [what, patch] : cases) {
            std::vector<BYTE> bytes = original_;
            patch(bytes);
            CheckBoth(bytes, what);
            if (HasFatalFailure())
                return;
        }
        EXPECT_TRUE(messages_.shown.empty());
    }

    ReportedMessages messages_;
    TempFile file_{"mutation.ugh"};
    TempFile again_{"mutation_again.ugh"};
    OwnedCharacter source_;
    std::vector<BYTE> original_;
    std::vector<BYTE> other_;
    std::vector<std::string> freshDump_, filledDump_;
};

// Each field of the first bytes of the first payload of each class, set
// to values a count, size or offset must not take.
std::vector<std::pair<std::string, std::function<void(std::vector<BYTE>&)>>>
PatchedPayloadFields(const FileMap& map, std::initializer_list<DWORD> classes)
{
    std::vector<std::pair<std::string, std::function<void(std::vector<BYTE>&)>>> cases;
    const LONG odd[] = {0, -1, 7, 0x7FFFFFFF};
    for (DWORD cls : classes) {
        for (size_t entry : map.OfClass(cls)) {
            if (map.Entry(entry).extraDataPosition == kNoPosition)
                continue;
            const auto [at, length] = map.Extra(entry);
            for (size_t field = 0; field < std::min<size_t>(length, 16); field += 4)
                for (LONG value : odd)
                    // `at` is copied by an init-capture: the naming check's
                    // clang cannot capture a structured binding.
                    cases.push_back(
                        {"class " + std::to_string(cls) + " field " + std::to_string(field) + " = " +
                             std::to_string(value),
                         [at = at, field, value](std::vector<BYTE>& b) { Put<LONG>(b, at + field, value); }});
            break;
        }
    }
    return cases;
}

TEST_F(UghMutation, PatchedCountsOfKeyListPayloads)
{
    CheckPatches(
        PatchedPayloadFields(FileMap(original_), {kUghClassRotateKeys, kUghClassScaleKeys, kUghClassTranslateKeys}));
}

TEST_F(UghMutation, PatchedCountsOfMeshMeshKeyAndMatrixPayloads)
{
    CheckPatches(PatchedPayloadFields(FileMap(original_), {kUghClassMesh, kUghClassMeshKeyList, kUghClassMatrix}));
}

TEST_F(UghMutation, MovedEntryLinksAndPositions)
{
    const FileMap map(original_);
    std::vector<std::pair<std::string, Patch>> cases;
    for (size_t entry : {size_t(1), map.EntryCount() - 1})
        for (size_t field = 0; field < sizeof(ObjectStreamEntry); field += 4)
            for (LONG shift : {-4, 16})
                cases.push_back({"entry " + std::to_string(entry) + " field " + std::to_string(field) + " moved by " +
                                     std::to_string(shift),
                                 [&map, entry, field, shift](std::vector<BYTE>& b) {
                                     const size_t at = map.EntryAt(entry) + field;
                                     Put<LONG>(b, at, map.Get<LONG>(at) + shift);
                                 }});
    CheckPatches(cases);
}

TEST_F(UghMutation, PatchedIDsNamesAndFlagsOfRecords)
{
    const FileMap map(original_);
    std::vector<std::pair<std::string, Patch>> cases;
    // A record given another record's ID, or one nothing refers to; names changed.
    for (DWORD cls : {kUghClassBone, kUghClassRotateKeys, kUghClassTranslateKeys, kUghClassMeshKeyList}) {
        const std::vector<size_t> entries = map.OfClass(cls);
        if (entries.empty())
            continue;
        const size_t record = size_t(map.Entry(entries.back()).recordPosition);
        const DWORD otherID = map.Get<DWORD>(
            size_t(map.Entry(entries.front() == entries.back() ? 0 : entries.front()).recordPosition) + 4);
        cases.push_back({"class " + std::to_string(cls) + " record takes another's ID",
                         [record, otherID](std::vector<BYTE>& b) { Put<DWORD>(b, record + 4, otherID); }});
        cases.push_back({"class " + std::to_string(cls) + " record gets a new ID",
                         [record](std::vector<BYTE>& b) { Put<DWORD>(b, record + 4, 0x00FEDCBA); }});
        cases.push_back({"class " + std::to_string(cls) + " record renamed", [&map, record](std::vector<BYTE>& b) {
                             if (map.Get<DWORD>(record + 12) > 0)
                                 b[record + 16] ^= 0x01;
                         }});
        cases.push_back({"class " + std::to_string(cls) + " record flags flipped",
                         [record](std::vector<BYTE>& b) { Put<DWORD>(b, record + 8, ~0u); }});
    }
    CheckPatches(cases);
}

TEST_F(UghMutation, FlippedBits)
{
    std::mt19937 random(20261215);
    const FileMap map(original_);
    const size_t start = map.StreamStart();
    for (int round = 0; round < 30; ++round) {
        std::vector<BYTE> bytes = original_;
        const size_t at = start + random() % (bytes.size() - start);
        const int bit = int(random() % 8);
        bytes[at] ^= BYTE(1u << bit);
        CheckBoth(bytes, "bit " + std::to_string(bit) + " of byte " + std::to_string(at));
        if (HasFatalFailure())
            return;
    }
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(UghMutation, SplicedAndDuplicatedSections)
{
    const FileMap map(original_);
    // The head of one file with the tail of the other.
    for (size_t cut : {original_.size() / 4, original_.size() / 2, original_.size() - 100}) {
        std::vector<BYTE> bytes(original_.begin(), original_.begin() + ptrdiff_t(cut));
        if (cut < other_.size())
            bytes.insert(bytes.end(), other_.begin() + ptrdiff_t(cut), other_.end());
        CheckBoth(bytes, "spliced at " + std::to_string(cut));
    }
    // One payload copied over another of the same class, and an entry's
    // children given to another entry as well (a subtree reached twice).
    for (DWORD cls : {kUghClassRotateKeys, kUghClassTranslateKeys, kUghClassMatrix}) {
        const std::vector<size_t> entries = map.OfClass(cls);
        if (entries.size() < 2)
            continue;
        if (map.Entry(entries.front()).extraDataPosition == kNoPosition ||
            map.Entry(entries.back()).extraDataPosition == kNoPosition)
            continue;
        const auto [from, fromLength] = map.Extra(entries.front());
        const auto [to, toLength] = map.Extra(entries.back());
        std::vector<BYTE> bytes = original_;
        std::memcpy(bytes.data() + to, original_.data() + from, std::min(fromLength, toLength));
        CheckBoth(bytes, "payload of class " + std::to_string(cls) + " duplicated");
    }
    for (size_t entry = 1; entry + 1 < map.EntryCount(); entry += map.EntryCount() / 5) {
        std::vector<BYTE> bytes = original_;
        const LONG children = map.Entry(entry).firstChild;
        Put<LONG>(bytes, map.EntryAt(entry + 1) + offsetof(ObjectStreamEntry, firstChild), children);
        CheckBoth(bytes, "children of entry " + std::to_string(entry) + " duplicated");
    }
    EXPECT_TRUE(messages_.shown.empty());
}

// Names of the schema every file carries, damaged: a class the program has
// built in, or a property of one, renamed (a flipped bit, characters lost to
// "?"). The names the built-in classes need are known, so such a file is
// refused; a file that is accepted must read back as it was left.
TEST_F(UghMutation, RenamedClassesAndPropertiesOfTheBuiltInSchema)
{
    constexpr DWORD kClassRecord = 1, kPropertyRecord = 2;
    const FileMap map(original_);
    auto nameAt = [&](size_t index) {
        const size_t record = size_t(map.Entry(index).recordPosition);
        const DWORD length = map.Get<DWORD>(record + 12);
        return std::pair<size_t, std::string>{
            record + 16, std::string(reinterpret_cast<const char*>(original_.data() + record + 16), length)};
    };
    auto children = [&](size_t index) {
        std::vector<size_t> found;
        for (LONG at = map.Entry(index).firstChild; at != kNoPosition && found.size() < map.EntryCount();) {
            const size_t child = (size_t(at) - map.TablePosition()) / sizeof(ObjectStreamEntry);
            found.push_back(child);
            at = map.Entry(child).nextSibling;
        }
        return found;
    };
    auto renamed = [](size_t at, std::string name) {
        return [at, name](std::vector<BYTE>& b) { std::memcpy(b.data() + at, name.data(), name.size()); };
    };
    std::vector<std::pair<std::string, Patch>> cases;
    const std::vector<size_t> classes = map.OfClass(kClassRecord);
    ASSERT_GT(classes.size(), 20u) << "the file carries its schema";
    for (size_t cls : classes) {
        const auto [at, name] = nameAt(cls);
        if (name.empty())
            continue;
        std::string flipped = name;
        flipped[0] = char(flipped[0] ^ 0x01);
        cases.push_back({"class " + name + " renamed " + flipped, renamed(at, flipped)});
        const DWORD id = map.Get<DWORD>(size_t(map.Entry(cls).recordPosition) + 4);
        if (name.size() >= 8 && (id == kUghClassMeshKeyList || name == "DataType")) {
            std::string lost = name;
            lost[4] = lost[5] = lost[7] = '?';
            cases.push_back({"class " + name + " renamed " + lost, renamed(at, lost)});
        }
        // Every property of the classes whose objects are matched by keys.
        if (id != kUghClassMeshKeyList && id != kUghClassBone && id != 41 && id != 57 && id != kUghClassMesh)
            continue;
        for (size_t property : children(cls)) {
            if (map.ClassOf(property) != kPropertyRecord)
                continue;
            const auto [propertyAt, propertyName] = nameAt(property);
            if (propertyName.empty())
                continue;
            std::string cut = propertyName;
            cut.back() = '.';
            cases.push_back({"property " + propertyName + " of " + name + " renamed " + cut, renamed(propertyAt, cut)});
        }
    }
    CheckPatches(cases);
}

TEST_F(UghMutation, EveryPrefixOfASmallFileIsRefused)
{
    // The small file (one bone, and the schema every file carries) cut at
    // every length. The parse is the only gate to the character, so each
    // prefix is parsed in memory; the cuts that end inside each part of the
    // file (header, stream header, records, payloads, entry table) also go
    // through the reader into a fresh and a filled character, which they
    // must leave as they were.
    ExpectEveryPrefixRefused(other_, [](std::span<const std::uint8_t> bytes) {
        CUghDocument document;
        return !document.Parse(bytes.data(), bytes.size()).Failed();
    });
    const FileMap map(other_);
    std::vector<size_t> cuts = {0,
                                3,
                                kUghHeaderSize,
                                map.StreamStart() + 10,
                                map.TablePosition(),
                                map.TablePosition() + sizeof(ObjectStreamEntry) / 2,
                                other_.size() - 1};
    for (size_t index : {size_t(0), map.EntryCount() - 1}) {
        const ObjectStreamEntry entry = map.Entry(index);
        for (LONG position : {entry.recordPosition, entry.propertyTablePosition, entry.extraDataPosition})
            if (position != kNoPosition)
                cuts.push_back(size_t(position) + 2);
    }
    for (size_t length : cuts) {
        ASSERT_LT(length, other_.size());
        const std::vector<BYTE> prefix(other_.begin(), other_.begin() + ptrdiff_t(length));
        const std::string what = "the first " + std::to_string(length) + " bytes";
        EXPECT_FALSE(Check(prefix, false, what)) << what << " are accepted";
        EXPECT_FALSE(Check(prefix, true, what)) << what << " are accepted";
    }
    EXPECT_TRUE(messages_.shown.empty());
}

} // namespace
} // namespace kinovane::testing
