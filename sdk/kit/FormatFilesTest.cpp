// The importers' whole-file bytes: viewed in place or read, the same bytes
// either way, a viewed file closed to writers only while it is read, and a
// large file read where the work memory keeps room for it.
#include "FormatFiles.h"
#include "WorkMemory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kinovane::kit::CFileBytes;

class FormatFiles : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path_.c_str()); }

    // Returns the bytes it wrote for the tests to compare with. The open is checked with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::vector<std::uint8_t> Write(std::size_t size)
    {
        std::vector<std::uint8_t> bytes(size);
        // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while
        // byte 256 is 1792 + 1, cut to 1. Data taken from a wrong offset therefore shows.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = std::uint8_t(i * 7 + i / 251);
        FILE* file = std::fopen(path_.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return bytes;
    }

    // A handle that writes the file, as another program holding it open would.
    HANDLE OpenForWriting() const
    {
        // This handle shares both reading and writing, so a refusal comes from how the other
        // handle was opened. The file must exist already.
        return CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    std::string path_ = (std::filesystem::temp_directory_path() / "kinovane-kit-whole.bin").string();
};

TEST_F(FormatFiles, SmallFilesAreReadLargeOnesViewedWithTheSameBytes)
{
    constexpr std::size_t kFrom = CFileBytes::kViewFrom, kAlways = CFileBytes::kAlwaysViewFrom;
    // The sizes sit around both limits: 131071 is the last that is read whatever the work memory
    // keeps, 131072 the first that may be viewed, and 4194304 the first that is viewed regardless.
    for (const std::size_t size : {std::size_t(0), std::size_t(10), kFrom - 1, kFrom, 3 * kFrom + 7, kAlways}) {
        const std::vector<std::uint8_t> written = Write(size);
        // A read before may have left the work memory a block of this size.
        const bool viewed = size >= kAlways || (size >= kFrom && !kinovane::WorkMemoryKeeps(size));
        CFileBytes file;
        ASSERT_EQ(file.Open(path_.c_str()), 0) << size;
        EXPECT_EQ(file.Viewed(), viewed) << size;
        // Copied while `file` lives, since the span points into its view or its work memory.
        const std::vector<std::uint8_t> got(file.Bytes().begin(), file.Bytes().end());
        EXPECT_EQ(got, written) << size;
    }
}

TEST_F(FormatFiles, ALargeFileIsReadIntoWorkMemoryKeptForIt)
{
    for (const std::size_t size : {3 * CFileBytes::kViewFrom + 7, CFileBytes::kAlwaysViewFrom}) {
        const std::vector<std::uint8_t> written = Write(size);
        // Taking a block and giving it straight back leaves it with the work memory; the next line
        // makes sure of that before the result depends on it.
        kinovane::FreeWorkMemory(kinovane::AllocateWorkMemory(size), size);
        ASSERT_TRUE(kinovane::WorkMemoryKeeps(size));
        CFileBytes file;
        ASSERT_EQ(file.Open(path_.c_str()), 0) << size;
        // 393223 bytes lie between the limits, so the kept block decides for reading; 4194304
        // reach the upper limit, where Open does not ask about kept memory.
        EXPECT_EQ(file.Viewed(), size >= CFileBytes::kAlwaysViewFrom)
            << size << ": kept memory costs no new page, yet copying a file this large costs more than a view";
        EXPECT_EQ(std::vector<std::uint8_t>(file.Bytes().begin(), file.Bytes().end()), written) << size;
    }
}

TEST_F(FormatFiles, AViewedFileIsClosedToWritersUntilItsBytesGo)
{
    // At this size the file is viewed whatever earlier tests left in the work memory.
    Write(CFileBytes::kAlwaysViewFrom);
    {
        CFileBytes file;
        ASSERT_EQ(file.Open(path_.c_str()), 0);
        ASSERT_TRUE(file.Viewed());
        const HANDLE writer = OpenForWriting();
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "the bytes could change under the reader";
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
    }
    const HANDLE writer = OpenForWriting();
    EXPECT_NE(writer, INVALID_HANDLE_VALUE) << "the view holds the file no longer than its bytes";
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
}

TEST_F(FormatFiles, AFileOpenForWritingElsewhereIsStillRead)
{
    // 262144 bytes are enough for a view unless a block is kept. The open writer makes that view
    // fail, and Open goes on to read through its own handle, which does share writing.
    const std::vector<std::uint8_t> written = Write(CFileBytes::kViewFrom * 2);
    const HANDLE writer = OpenForWriting();
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    CFileBytes file;
    EXPECT_EQ(file.Open(path_.c_str()), 0);
    EXPECT_FALSE(file.Viewed());
    EXPECT_EQ(std::vector<std::uint8_t>(file.Bytes().begin(), file.Bytes().end()), written);
    // The handle does not share deletion, so it has to go before TearDown removes the file.
    CloseHandle(writer);
}

TEST_F(FormatFiles, AMissingFileOrNoPathGivesTwoAndNoBytes)
{
    CFileBytes file;
    for (const char* path : {static_cast<const char*>(nullptr), "", "Z:\\no\\such\\folder\\file.bin"}) {
        EXPECT_EQ(file.Open(path), 2) << (path ? path : "(null)");
        EXPECT_TRUE(file.Bytes().empty());
    }
}

} // namespace
