// Memory kept for an import's read: a file that would be viewed for want of
// a block is read into one, which goes back for the build once the bytes
// go; a file always viewed stays viewed.
#include "FormatReading.h"
#include "ScratchFolder.h"
#include "WorkMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kinovane::kit::CFileBytes;

TEST(KeptReadMemory, AFileViewedForWantOfMemoryIsReadAndTheBlockGoesBackAfter)
{
    const kinovane::testing::CScratchFolder folder;
    const std::string path = folder.Path("model.bin");
    struct Case {
        std::size_t size;
        bool viewed;
    };
    for (const Case& c : {Case{CFileBytes::kViewFrom + 1, false}, Case{3 * CFileBytes::kViewFrom + 7, false},
                          Case{CFileBytes::kAlwaysViewFrom - 1, false}, Case{CFileBytes::kAlwaysViewFrom, true}}) {
        std::vector<BYTE> written(c.size);
        for (std::size_t i = 0; i < c.size; ++i)
            written[i] = BYTE(i * 13 + i / 509);
        folder.Write("model.bin", written);
        // Blocks of the size that earlier reads left are taken out, so the
        // file would be viewed without the call.
        std::vector<void*> taken;
        while (kinovane::WorkMemoryKeeps(c.size))
            taken.push_back(kinovane::AllocateWorkMemory(c.size));
        kinovane::kit::KeepReadMemoryFor(path.c_str());
        {
            CFileBytes file;
            ASSERT_EQ(file.Open(path.c_str()), 0) << c.size;
            EXPECT_EQ(file.Viewed(), c.viewed) << c.size;
            EXPECT_EQ(std::vector<BYTE>(file.Bytes().begin(), file.Bytes().end()), written) << c.size;
        }
        if (!c.viewed)
            EXPECT_TRUE(kinovane::WorkMemoryKeeps(c.size)) << c.size << ": the build after the read takes the block";
        for (void* block : taken)
            kinovane::FreeWorkMemory(block, c.size);
    }
    // No file, no path: nothing to keep, and no failure.
    kinovane::kit::KeepReadMemoryFor(folder.Path("missing.bin").c_str());
    kinovane::kit::KeepReadMemoryFor(nullptr);
}

} // namespace
