/*
 * Gives a test a new directory under the temporary path and deletes its whole tree when the object
 * ends. The constructor settles path_, on which the other methods build: Read and Write open what
 * Path joins from it and a file name. A file that can't be opened reads as empty, while a failed
 * write fails the test.
 */
#include "ScratchFolder.h"

#include "TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace kinovane::testing {

namespace {

// Works depth first, because RemoveDirectoryW refuses a folder that still has entries.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following these two would recurse into the same folder again or climb into its
            // parent.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

CScratchFolder::CScratchFolder()
{
    // Shared by all objects of the process, so two alive at once get different names.
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // A folder of an earlier process with the same ID may be left over from a
    // run that was ended: a scratch folder is always a new, empty one.
    do {
        // GetTempPathW's answer already ends with a backslash. In process 1234 the first try ends
        // in 1234-1 and, if that exists, the next in 1234-2.
        path_ = std::wstring(temp) + L"kinovane-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++counter);
    } while (!CreateDirectoryW(path_.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
}

CScratchFolder::~CScratchFolder()
{
    RemoveTree(path_);
}

std::string CScratchFolder::Path(const std::string& name) const
{
    return WideToAnsi(path_) + "\\" + name;
}

std::vector<std::string> CScratchFolder::Names() const
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(WideToAnsi(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order of a search depends on the file system; sorted names compare the same everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<BYTE> CScratchFolder::Read(const std::string& name) const
{
    std::vector<BYTE> bytes;
    if (FILE* file = std::fopen(Path(name).c_str(), "rb")) {
        BYTE buffer[65536];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return bytes;
}

void CScratchFolder::Write(const std::string& name, const std::vector<BYTE>& bytes) const
{
    FILE* file = std::fopen(Path(name).c_str(), "wb");
    ASSERT_NE(file, nullptr) << name;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closed before the check, since a failed ASSERT_TRUE returns at once.
    std::fclose(file);
    ASSERT_TRUE(written) << name;
}

} // namespace kinovane::testing
