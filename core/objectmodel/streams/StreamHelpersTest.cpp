/*
 * Checks the counted strings and the copying between streams and files, both on good input and on
 * input that breaks off. The string tests build their bytes by hand and read or write them through
 * a memory stream. The file tests save and load in a temporary folder of their own, and compare
 * the contents as well as the list of files left there, so a save that fails must keep the old
 * file and leave nothing beside it.
 */
#include <gtest/gtest.h>

#include "streams/GrowingStream.h"
#include "StreamHelpers.h"
#include "StreamTestSupport.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <windows.h>

#include <string>
#include <vector>

namespace kinovane {
namespace {

// The stream comes back rewound, so the code under test starts at the first byte.
ComPtr<IStream> StreamOf(const std::string& bytes)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(stream.put()), S_OK);
    if (!bytes.empty()) {
        EXPECT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
    }
    RewindStream(stream.Get());
    return stream;
}

// The length is given apart from the bytes so that the two can disagree: Counted(10, "abc")
// promises seven bytes that are not there. On Windows a length of 3 is stored as 03 00 00 00.
std::string Counted(uint32_t length, const std::string& bytes)
{
    return std::string(reinterpret_cast<const char*>(&length), 4) + bytes;
}

TEST(StreamHelpersTest, ReadCountedStringCutsLongTextsAndRefusesShortOnes)
{
    const std::string long70(70, 'n');
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        std::string text;
        // 0xFFFFFFFF means that the position is not checked. The cut text shows why it matters
        // elsewhere: 63 of 70 bytes fit beside the terminator, but the position must be 4 + 70 =
        // 74, or the next read would start inside the text.
        DWORD positionAfter;
    } cases[] = {
        {"plain", Counted(3, "abc") + "rest", 0, "abc", 7},
        {"empty", Counted(0, "") + "rest", 0, "", 4},
        {"63 bytes fit", Counted(63, std::string(63, 'm')), 0, std::string(63, 'm'), 67},
        {"longer than the buffer is cut, the rest skipped", Counted(70, long70) + "x", 0, std::string(63, 'n'), 74},
        {"text shorter than its length", Counted(10, "abc"), 1, "", 0xFFFFFFFF},
        {"length beyond the stream", Counted(0x7FFFFFFF, long70), 1, "", 0xFFFFFFFF},
        {"no length", "ab", 1, "", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        ComPtr<IStream> stream = StreamOf(c.bytes);
        char buffer[64];
        // The filling shows that the terminator is written by the call, also when it fails and the
        // text must be empty.
        std::memset(buffer, '?', sizeof buffer);
        EXPECT_EQ(ReadCountedString(stream.Get(), buffer, sizeof buffer), c.result) << c.what;
        EXPECT_EQ(std::string(buffer), c.text) << c.what;
        if (c.positionAfter != 0xFFFFFFFF) {
            EXPECT_EQ(GetStreamPos(stream.Get()), c.positionAfter) << c.what;
        }
    }
}

TEST(StreamHelpersTest, WriteCountedStringWritesLengthThenBytes)
{
    ComPtr<IStream> stream = StreamOf("");
    EXPECT_EQ(WriteCountedString(stream.Get(), "Bone"), 0);
    EXPECT_EQ(WriteCountedString(stream.Get(), ""), 0);
    RewindStream(stream.Get());
    char back[32] = {};
    ULONG read = 0;
    stream->Read(back, sizeof back, &read);
    // Twelve bytes are expected, 4 + 4 and 4 + 0, with no terminators. The buffer is larger, so
    // surplus bytes would show.
    EXPECT_EQ(std::string(back, read), Counted(4, "Bone") + Counted(0, ""));
}

// Hands out its bytes, then fails: a source that breaks in the middle of a copy.
class CBreakingStream : public testing::CStubStream {
public:
    explicit CBreakingStream(std::string bytes) : bytes_(std::move(bytes)) {}
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override
    {
        // The first Read succeeds even if it gives fewer bytes than asked for, so a copy meets the
        // failure only when it asks for more.
        if (done_)
            return STG_E_READFAULT;
        done_ = true;
        const ULONG count = ULONG(std::min<size_t>(cb, bytes_.size()));
        std::memcpy(pv, bytes_.data(), count);
        *pcbRead = count;
        return S_OK;
    }

private:
    std::string bytes_;
    bool done_ = false;
};

class StreamFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // The process ID keeps test programs that run at the same time out of each other's folder.
        folder_ = std::wstring(temp) + L"kinovane-stream-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder_.c_str(), nullptr);
        path_ = folder_ + L"character.ugh";
    }
    void TearDown() override
    {
        // DeleteFileW refuses a read-only file, such as one test leaves behind, so the attribute
        // is cleared first. The folder can be removed only once it is empty.
        for (const std::wstring& name : FilesInFolder()) {
            SetFileAttributesW((folder_ + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW((folder_ + name).c_str());
        }
        RemoveDirectoryW(folder_.c_str());
    }

    // Saves through the function under test. The ASSERT ends only this helper, not the test that
    // calls it.
    void WriteFile(const std::string& bytes)
    {
        ASSERT_EQ(SaveStreamToFile(path_.c_str(), StreamOf(bytes).Get()), S_OK);
    }
    std::string ReadFile()
    {
        ComPtr<IStream> stream;
        EXPECT_EQ(LoadFileToStream(path_.c_str(), stream.put()), S_OK);
        if (!stream)
            return {};
        // Reads on without rewinding, so LoadFileToStream must hand over the stream at its start.
        std::string bytes;
        char chunk[4096];
        ULONG read = 0;
        while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0)
            bytes.append(chunk, read);
        return bytes;
    }
    std::vector<std::wstring> FilesInFolder()
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder_ + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            // Leaves out folders, and with them the "." and ".." entries that the search also
            // returns.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

    std::wstring folder_, path_;
};

TEST_F(StreamFileTest, SavedStreamLoadsBackWholeAndReplacesTheOldFile)
{
    // 30,000 bytes fill eight chunks in ReadFile, the last one partly. The letters repeat every 26
    // bytes, which does not divide 4096, so a lost or repeated chunk changes the text.
    std::string big;
    for (int i = 0; i < 30000; ++i)
        big += char('a' + i % 26);
    WriteFile("old contents");
    WriteFile(big);
    EXPECT_EQ(ReadFile(), big) << "more than one copy chunk each way";
    EXPECT_EQ(FilesInFolder(), std::vector<std::wstring>{L"character.ugh"}) << "nothing is left beside the file";
}

TEST_F(StreamFileTest, FailedSaveKeepsTheOldFileAndLeavesNothingBehind)
{
    WriteFile("old contents");
    ComPtr<IStream> breaking;
    breaking.Attach(new CBreakingStream("new beginning"));
    // The stream gives 13 bytes before it fails, so the save breaks off after it has already
    // received data.
    EXPECT_EQ(SaveStreamToFile(path_.c_str(), breaking.Get()), STG_E_READFAULT);
    EXPECT_EQ(ReadFile(), "old contents");
    EXPECT_EQ(FilesInFolder(), std::vector<std::wstring>{L"character.ugh"});
}

TEST_F(StreamFileTest, AReadOnlyFileIsNotReplaced)
{
    WriteFile("old contents");
    ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(SaveStreamToFile(path_.c_str(), StreamOf("new contents").Get()), E_ACCESSDENIED);
    EXPECT_EQ(ReadFile(), "old contents");
    EXPECT_NE(GetFileAttributesW(path_.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "it stays read-only";
    EXPECT_EQ(FilesInFolder(), std::vector<std::wstring>{L"character.ugh"});
}

TEST_F(StreamFileTest, RefusesWhatCannotBeOpened)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(LoadFileToStream((folder_ + L"missing.ugh").c_str(), stream.put()), E_HANDLE);
    EXPECT_FALSE(stream);
    // A missing folder is not created on the way; the save fails as it does for a file that cannot
    // be opened.
    EXPECT_EQ(SaveStreamToFile((folder_ + L"no such folder\\x.ugh").c_str(), StreamOf("x").Get()), E_HANDLE);
    EXPECT_EQ(LoadFileToStream(nullptr, stream.put()), E_INVALIDARG);
    EXPECT_EQ(SaveStreamToFile(path_.c_str(), nullptr), E_INVALIDARG);
}

} // namespace
} // namespace kinovane
