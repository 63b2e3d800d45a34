// The importers' schema extensions: a file of the "fileschema" folder beside
// the program (the build puts this test's own there) merges into the
// character's class root; a missing one fails and changes nothing.
#include "CharacterFixture.h"
#include "FileSchema.h"
#include "SchemaTestHelpers.h"

#include <gtest/gtest.h>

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

} // namespace
