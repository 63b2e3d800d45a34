// The importers' schema extensions: a file of the "fileschema" folder beside
// the program (the build puts this test's own there) merges into the
// character's class root; a missing one fails and changes nothing.
#include "CharacterFixture.h"
#include "FileSchema.h"
#include "SchemaTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

TEST(FileSchema, AFileBesideTheProgramMergesIntoTheCharacter)
{
    const std::wstring path = kit::FileSchemaPath(L"FileSchemaTest.xml");
    const std::wstring tail = L"\\fileschema\\FileSchemaTest.xml";
    ASSERT_GT(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "the build did not put it there";

    OwnedCharacter character;
    EXPECT_FALSE(Exists(character.Top(), L"./Schema/FileSchemaTest"));
    EXPECT_EQ(kit::MergeFileSchema(character.Get(), L"FileSchemaTest.xml"), S_OK);
    EXPECT_TRUE(Exists(character.Top(), L"./Schema/FileSchemaTest"));
}

TEST(FileSchema, AMissingFileOrATargetWithoutARootChangesNothing)
{
    OwnedCharacter character;
    const std::vector<std::string> before = Dump(character.Top(), true);
    EXPECT_EQ(kit::MergeFileSchema(character.Get(), L"missing.xml"), E_FAIL);
    EXPECT_EQ(Dump(character.Top(), true), before);
    EXPECT_EQ(kit::MergeFileSchema(nullptr, L"FileSchemaTest.xml"), E_INVALIDARG);
    EXPECT_EQ(kit::MergeFileSchema(character.Get(), nullptr), E_INVALIDARG);
}

// Each import merges the file anew: one rewritten since the last merge gives
// its new classes, whether its size changed or only its time of writing, and
// one removed since fails and changes nothing.
TEST(FileSchema, AFileChangedOrRemovedSinceTheLastMergeIsNotTakenAsItWas)
{
    const wchar_t* name = L"FileSchemaChangeTest.xml";
    const std::wstring path = kit::FileSchemaPath(name);
    auto write = [&](const char* text, DWORD secondsLater) {
        FILE* file = _wfopen(path.c_str(), L"wb");
        ASSERT_NE(file, nullptr);
        std::fputs(text, file);
        std::fclose(file);
        HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        FILETIME written{};
        ULARGE_INTEGER time{};
        time.QuadPart = 132000000000000000ull + ULONGLONG(secondsLater) * 10000000ull;
        written.dwLowDateTime = time.LowPart, written.dwHighDateTime = time.HighPart;
        EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &written));
        CloseHandle(handle);
    };
    struct Case {
        const char* text;
        DWORD secondsLater;
        const wchar_t* added;
    };
    const Case cases[] = {
        {"<schema><Folder name=\"Aaaa\"/></schema>", 0, L"./Schema/Aaaa"},
        {"<schema><Folder name=\"Bbbbbbbb\"/></schema>", 0, L"./Schema/Bbbbbbbb"},
        {"<schema><Folder name=\"Cccccccc\"/></schema>", 5, L"./Schema/Cccccccc"},
    };
    for (const Case& c : cases) {
        write(c.text, c.secondsLater);
        OwnedCharacter character;
        EXPECT_EQ(kit::MergeFileSchema(character.Get(), name), S_OK) << c.text;
        EXPECT_TRUE(Exists(character.Top(), c.added)) << c.text;
    }
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    OwnedCharacter character;
    const std::vector<std::string> before = Dump(character.Top(), true);
    EXPECT_EQ(kit::MergeFileSchema(character.Get(), name), E_FAIL);
    EXPECT_EQ(Dump(character.Top(), true), before);
}

} // namespace
