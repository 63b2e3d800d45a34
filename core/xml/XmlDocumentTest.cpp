/*
 * Checks loading through real files on disk, from a temporary file that each fixture test creates,
 * fills and deletes again. The expected results cover strict parsing, failure codes, an unopenable
 * path and appending to a document that already holds a tree. A last test needs no file and parses
 * a null buffer.
 */
#include "XmlTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
// A file in the temporary folder, removed again when the test ends.
class XmlFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[MAX_PATH];
        ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
        // With 0 as the unique number the call also creates the file, so the path exists, empty,
        // before WriteFile is called.
        ASSERT_NE(GetTempFileNameA(folder, "kxm", 0, path_), 0u);
    }
    void TearDown() override { DeleteFileA(path_); }

    void WriteFile(const std::string& content)
    {
        // "wb" truncates, so a test may call this repeatedly and each file holds only the latest
        // content.
        std::FILE* file = std::fopen(path_, "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
        std::fclose(file);
    }

    char path_[MAX_PATH] = {};
};

TEST_F(XmlFileTest, LoadFileParsesTheWholeFileStrictly)
{
    // Line ends are kept as written ("rb"), and the file is larger than one read chunk.
    std::string content = "<?xml version=\"1.0\"?>\r\n<doc name='d'>\r\n";
    // Each line takes 36 bytes plus the digits of its index, which makes about 199,000 bytes in
    // all.
    for (int i = 0; i < 5000; ++i)
        content += "  <entry index='" + std::to_string(i) + "' text='a&amp;b'/>\r\n";
    content += "</doc>\r\n";
    WriteFile(content);

    CXmlDocument document;
    ASSERT_EQ(document.LoadFile(path_), xmlOk);
    EXPECT_EQ(document.GetNameAttribute(), "d");
    EXPECT_EQ(document.GetChildCount(), 5000u);
    EXPECT_EQ(document.GetLastChild()->GetAttribute("index"), "4999");
    EXPECT_EQ(document.GetLastChild()->GetAttribute("text"), "a&b");
}

TEST_F(XmlFileTest, LoadFileReportsParseFailures)
{
    struct Case {
        const char* content;
        int expected;
    };
    // In order: the input ends before any '<', strict mode stops at the 'j', and "bad" is not a
    // known entity.
    const Case cases[] = {{"", xmlUnexpectedEnd}, {"junk<a/>", xmlSyntaxError}, {"<a x='&bad;'/>", xmlSyntaxError}};
    for (const Case& c : cases) {
        WriteFile(c.content);
        CXmlDocument document;
        EXPECT_EQ(document.LoadFile(path_), c.expected) << c.content;
    }
}

TEST_F(XmlFileTest, FileThatDoesNotOpenLeavesTheDocumentUnchanged)
{
    CXmlDocument document;
    ASSERT_EQ(ParseText(document, "<kept a='1'><child/></kept>"), xmlOk);
    // The fixture created this file, so it has to go before the open can fail. The null path below
    // returns earlier, before any open is tried.
    DeleteFileA(path_);

    EXPECT_EQ(document.LoadFile(path_), xmlCannotOpen);
    EXPECT_EQ(document.LoadFile(nullptr), xmlCannotOpen);
    EXPECT_EQ(document.GetTag(), "kept");
    EXPECT_EQ(document.GetAttributeCount(), 1u);
    EXPECT_EQ(document.GetChildCount(), 1u);
}

TEST_F(XmlFileTest, LoadFileAppendsLikeParse)
{
    WriteFile("<schema version='2'><B/></schema>");
    CXmlDocument document;
    ASSERT_EQ(ParseText(document, "<schema version='1'><A/></schema>"), xmlOk);
    ASSERT_EQ(document.LoadFile(path_), xmlOk);
    EXPECT_EQ(ChildTags(document), (std::vector<std::string>{"A", "B"}));
    // Both version attributes are kept: appending does not merge or replace attributes of the same
    // name.
    EXPECT_EQ(document.GetAttributeCount(), 2u);
}

TEST(XmlDocument, ParseOfNoBufferIsAnEmptyInput)
{
    CXmlDocument document;
    // A null buffer makes Parse use length 0, so the 10 is never used to read memory.
    EXPECT_EQ(document.Parse(nullptr, 10, true), xmlUnexpectedEnd);
    EXPECT_EQ(document.GetTag(), "");
}
} // namespace
