// The program's built-in icons as the object trees show them: through a
// masked image list of the default colour depth, whose drawing follows each
// icon's mask rather than its alpha.
#include "IconTable.h"
#include "WindowCapture.h"
#include "tree/ProgramServices.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <set>

using namespace kinovane;

TEST(IconTable, ATreeShowsItsBackgroundAroundEveryIcon)
{
    HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK, 2, 1024);
    ASSERT_NE(list, nullptr);
    kinovane::testing::CMemoryBitmap bitmap(16, 16);
    const std::set<WORD> ids(shell::kIconResourceIds.begin(), shell::kIconResourceIds.end());
    int drawn = 0;
    for (WORD id : ids) {
        HICON icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
        if (!icon)
            continue;
        const int index = ImageList_ReplaceIcon(list, -1, icon);
        DestroyIcon(icon);
        ASSERT_GE(index, 0) << id;
        bitmap.Fill(RGB(255, 255, 255));
        ASSERT_TRUE(ImageList_Draw(list, index, bitmap.Dc(), 0, 0, ILD_NORMAL)) << id;
        GdiFlush();
        // Every icon leaves its corners clear and draws something.
        EXPECT_EQ(bitmap.Pixel(0, 0), RGB(255, 255, 255)) << "icon " << id << " paints its corner";
        EXPECT_EQ(bitmap.Pixel(15, 15), RGB(255, 255, 255)) << "icon " << id << " paints its corner";
        EXPECT_LT(bitmap.Count(RECT{0, 0, 16, 16}, RGB(255, 255, 255)), 256) << "icon " << id << " is empty";
        ++drawn;
    }
    EXPECT_GT(drawn, 0) << "the test program carries none of the icons";
    ImageList_Destroy(list);
}

// Loaded on a thread of its own, the table gives at once every icon that a
// load in place gives: GetIcon waits for the loading rather than answering
// null for an entry not loaded yet.
TEST(IconTable, ATableLoadingOnAThreadGivesEveryIconThatALoadInPlaceGives)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    shell::LoadIconTable(instance);
    std::array<bool, kIconTableSize> loaded{};
    for (int i = 0; i < kIconTableSize; ++i)
        loaded[std::size_t(i)] = GetIcon(i) != nullptr;
    shell::DestroyIconTable();
    ASSERT_NE(std::count(loaded.begin(), loaded.end(), true), 0) << "the test program carries none of the icons";

    shell::StartLoadingIconTable(instance);
    for (int i = kIconTableSize - 1; i >= 0; --i)
        EXPECT_EQ(GetIcon(i) != nullptr, loaded[std::size_t(i)]) << "entry " << i;
    shell::DestroyIconTable();
    for (int i = 0; i < kIconTableSize; ++i)
        EXPECT_EQ(GetIcon(i), nullptr) << "entry " << i << " after the table went";
}
