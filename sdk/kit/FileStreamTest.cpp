// The kit's file streams over a file of the test's own.
#include "FileStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

class FileStreams : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too; where a test made no file, remove fails and its result is
    // ignored.
    void TearDown() override { std::remove(path_.c_str()); }
    std::string path_ = (std::filesystem::temp_directory_path() / "kinovane-kit-stream.bin").string();
};

TEST_F(FileStreams, WriteSeekAndReadBack)
{
    {
        COutFileStream out(path_.c_str(), "wb");
        ASSERT_TRUE(out.IsOpen());
        EXPECT_EQ(out.Write("abcdef", 6), 6u);
        char ignored[4];
        EXPECT_EQ(out.Read(ignored, 4), 0u) << "a write-only stream reads nothing";
        EXPECT_EQ(out.Close(), 0);
        EXPECT_FALSE(out.IsOpen());
    }
    CFileStream in(path_.c_str(), "rb");
    ASSERT_TRUE(in.IsOpen());
    EXPECT_EQ(in.GetLength(), 6);
    // Two bytes before the end of six is position 4, so the read of eight below can get only two.
    EXPECT_EQ(in.Seek(-2, 2), 0);
    EXPECT_EQ(in.Tell(), 4);
    // Zeroed so that a terminator follows the two bytes read, which the string comparison needs.
    char tail[8] = {};
    EXPECT_EQ(in.Read(tail, sizeof(tail)), 2u) << "only what the file holds";
    EXPECT_STREQ(tail, "ef");
}

TEST_F(FileStreams, AMissingFileOrNoPathOpensNothing)
{
    // The cast gives null the type of the other elements; a bare nullptr would leave the list
    // without one common type.
    for (const char* path : {"", static_cast<const char*>(nullptr), "Z:\\no\\such\\folder\\file.bin"}) {
        CFileStream stream(path, "rb");
        EXPECT_FALSE(stream.IsOpen()) << (path ? path : "(null)");
    }
}

} // namespace
