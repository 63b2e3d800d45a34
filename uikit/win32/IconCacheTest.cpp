/*
 * Checks the icon cache against real files that the fixture writes into the icons folder and
 * deletes after each test. Most tests use a cache of their own, so counts start at 0. The last one
 * goes through the program-wide instance and the replaceable loader of the object model.
 */
#include <gtest/gtest.h>

#include "CreateFromDll.h"
#include "IconCache.h"
#include "ProgramServicesSetup.h"
#include "tree/ProgramServices.h"
#include "TestIcons.h"
#include "WindowCapture.h"

#include <string>

using namespace kinovane::uikit;

namespace {

// Icon files in the "icons" folder beside the test program, removed afterwards.
class IconCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = ProgramFolder() + L"icons\\";
        CreateDirectoryW(folder_.c_str(), nullptr);
    }
    void TearDown() override
    {
        // Only the files are deleted; the folder itself stays.
        for (const std::wstring& name : written_)
            DeleteFileW((folder_ + name).c_str());
    }
    void Write(const std::wstring& name, COLORREF color = RGB(200, 0, 0))
    {
        // A failed ASSERT leaves just this helper, so only names of files really written are
        // recorded for deletion.
        ASSERT_TRUE(kinovane::testing::WriteIconFile(folder_ + name, color));
        written_.push_back(name);
    }

    std::wstring folder_;
    std::vector<std::wstring> written_;
};

} // namespace

TEST_F(IconCacheTest, LoadsEachFileOnceWhateverTheLetterCase)
{
    Write(L"cache_case.ico");
    CIconCache cache;
    HICON first = cache.Get("cache_case.ico");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.Get("CACHE_CASE.ICO"), first);
    EXPECT_EQ(cache.Get(L"Cache_Case.ico"), first);
    EXPECT_EQ(cache.Count(), 1u);
    // GetIconInfo succeeds only on a live icon. It hands out new bitmaps, which the caller must
    // delete.
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(first, &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

TEST_F(IconCacheTest, AMissingFileLeavesNoEntryAndIsTriedAgain)
{
    CIconCache cache;
    EXPECT_EQ(cache.Get("cache_later.ico"), nullptr);
    EXPECT_EQ(cache.Count(), 0u);
    Write(L"cache_later.ico");
    EXPECT_NE(cache.Get("cache_later.ico"), nullptr);
    EXPECT_EQ(cache.Count(), 1u);
}

TEST_F(IconCacheTest, RefusesEmptyAndOverlongNames)
{
    CIconCache cache;
    // The cast picks the narrow overload; a bare nullptr would fit both.
    EXPECT_EQ(cache.Get(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(cache.Get(""), nullptr);
    EXPECT_EQ(cache.Get(L""), nullptr);
    // 400 characters exceed MAX_PATH (260) whatever the program's folder is.
    const std::string longName(400, 'a');
    std::string path;
    EXPECT_FALSE(BuildIconPath(longName.c_str(), path));
    EXPECT_EQ(cache.Get(longName.c_str()), nullptr);
}

TEST_F(IconCacheTest, BuildsThePathInTheIconsFolderBesideTheProgram)
{
    std::string path;
    ASSERT_TRUE(BuildIconPath("x.ico", path));
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring expected(program);
    // Keeps everything up to and including the last backslash, which drops the program's file
    // name.
    expected.resize(expected.find_last_of(L'\\') + 1);
    expected += L"icons\\x.ico";
    EXPECT_EQ(std::wstring(path.begin(), path.end()), expected);
}

TEST_F(IconCacheTest, ClearDestroysTheIcons)
{
    Write(L"cache_clear.ico");
    CIconCache cache;
    HICON icon = cache.Get("cache_clear.ico");
    ASSERT_NE(icon, nullptr);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    HICON again = cache.Get("cache_clear.ico");
    // The new handle is not compared with the old one, as the system may reuse a handle's value.
    EXPECT_NE(again, nullptr);
}

TEST_F(IconCacheTest, TheObjectModelSharesTheCacheTheProgramHandsIn)
{
    Write(L"cache_shared.ico");
    // The loader in place is kept and put back at the end, so that later tests find it unchanged.
    auto previous = kinovane::SetIconFileLoader(nullptr);
    EXPECT_EQ(kinovane::LoadIconFromCache(L"cache_shared.ico"), nullptr) << "no cache handed in";
    kinovane::HandInIconCache();
    HICON fromModel = kinovane::LoadIconFromCache(L"CACHE_SHARED.ico");
    ASSERT_NE(fromModel, nullptr);
    EXPECT_EQ(CIconCache::Instance().Get("cache_shared.ico"), fromModel);
    kinovane::SetIconFileLoader(previous);
}
