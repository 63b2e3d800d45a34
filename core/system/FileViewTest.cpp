/*
 * Checks the file view against a real file in the temporary folder: its bytes, its sharing rules,
 * and the empty, missing and null cases. The steps build on each other through one path, which is
 * written, emptied and finally deleted to serve as the missing file.
 */
#include "FileView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kinovane {
namespace {

std::wstring TempPath(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

void WriteBytes(const std::wstring& path, const std::vector<char>& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // An empty list needs no write, since CREATE_ALWAYS has already cut the file to zero bytes.
    EXPECT_TRUE(bytes.empty() || WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(file);
}

TEST(FileView, ShowsTheWholeFileAndKeepsWritersOutWhileOpen)
{
    const std::wstring path = TempPath(L"kinovane_file_view.bin");
    // Long enough to span many pages of 4096 bytes, so more than the first page is compared.
    std::vector<char> bytes(70000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    WriteBytes(path, bytes);
    {
        CFileView view;
        ASSERT_EQ(view.Open(path.c_str()), S_OK);
        ASSERT_EQ(view.Size(), bytes.size());
        EXPECT_EQ(std::memcmp(view.Data(), bytes.data(), bytes.size()), 0);
        // What a reader checked cannot change under it.
        HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // The writer itself shares reading and writing, so the refusal comes from the share mode
        // of the view.
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
        // Readers are welcome.
        CFileView second;
        EXPECT_EQ(second.Open(path.c_str()), S_OK);
    }
    // Closed, the file is free again.
    WriteBytes(path, {});
    CFileView empty;
    EXPECT_EQ(empty.Open(path.c_str()), S_OK);
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.Data(), nullptr);
    // The empty view also holds the file open, and the deletion below would fail until it lets go.
    empty.Close();
    ASSERT_TRUE(DeleteFileW(path.c_str()));

    CFileView missing;
    EXPECT_TRUE(FAILED(missing.Open(path.c_str())));
    EXPECT_EQ(missing.Size(), 0u);
    EXPECT_TRUE(FAILED(missing.Open(nullptr)));
}

} // namespace
} // namespace kinovane
