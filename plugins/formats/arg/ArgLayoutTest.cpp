/*
 * Checks the ARG byte layout without the plug-in or a character: records are built in memory,
 * turned into bytes by WriteArgFile, and judged by their size, by single bytes or by what
 * ReadArgFile makes of them. Sizes are measured as growth over an empty file, so a wrong field
 * width shows up under the name of its record. Where the writer would not produce the input a test
 * needs, the bytes are patched by hand afterwards.
 */
#include "ArgLayout.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace kinovane;
using namespace kinovane::arg;

TEST(ArgLayout, RecordsHaveTheirStoredSizes)
{
    ArgFile empty;
    // 73 is 4 bytes of version, 5 of magic and the 64-byte name. Each top-level list then costs a
    // 4-byte count even when empty, and 1.1 has one count fewer because it has no group section.
    const std::size_t header = 73, counts12 = 8 * 4, counts11 = 7 * 4;
    EXPECT_EQ(WriteArgFile(empty).size(), header + counts12);
    EXPECT_EQ(WriteArgFile(empty, kVersion11).size(), header + counts11);

    // `bytes` is the whole growth, parents included: an event adds its animation's 87 and its own
    // 324, which is 64 + 4 + 256.
    struct Case {
        const char* what;
        void (*add)(ArgFile&);
        std::size_t bytes;
    } cases[] = {
        {"animation", [](ArgFile& f) { f.animations.emplace_back(); }, 87},
        {"event", [](ArgFile& f) { f.animations.emplace_back().events.emplace_back(); }, 87 + 324},
        {"bone", [](ArgFile& f) { f.bones.emplace_back(); }, 155 + 12},
        {"attachment", [](ArgFile& f) { f.bones.emplace_back().attachments.emplace_back(); }, 167 + 128},
        {"key list with a key",
         [](ArgFile& f) { f.bones.emplace_back().keyLists.emplace_back().scaling.emplace_back(); }, 167 + 14 + 16},
        {"face", [](ArgFile& f) { f.faces.emplace_back(); }, 116},
        {"vertex", [](ArgFile& f) { f.vertices.emplace_back(); }, 30},
        {"texture", [](ArgFile& f) { f.textures.emplace_back(); }, 1094},
        {"smoothing group", [](ArgFile& f) { f.smoothingGroups.emplace_back(); }, 70},
        {"material with a layer", [](ArgFile& f) { f.materials.emplace_back().layers.emplace_back(); }, 98 + 4},
        {"group", [](ArgFile& f) { f.groups.emplace_back(); }, 66},
    };
    for (const Case& c : cases) {
        ArgFile file;
        c.add(file);
        EXPECT_EQ(WriteArgFile(file).size(), header + counts12 + c.bytes) << c.what;
    }
}

TEST(ArgLayout, TextsAreCutToTheirFieldAndReadUpToTheirZero)
{
    ArgFile file;
    file.name = std::string(80, 'n');
    file.animations.emplace_back().events.push_back({"e", 3, std::string(300, 'p')});
    std::vector<std::uint8_t> bytes = WriteArgFile(file);
    // The name starts at byte 9, after version and magic, so this is the last of its 64 bytes.
    EXPECT_EQ(bytes[9 + 63], 0) << "the name field ends with its zero";

    ArgFile back;
    kit::FormatError error;
    ASSERT_TRUE(ReadArgFile(bytes, back, error));
    EXPECT_EQ(back.name, std::string(63, 'n'));
    EXPECT_EQ(back.animations[0].events[0].parameter, std::string(255, 'p'));

    // A field filled to its end without a zero still gives N - 1 characters.
    std::memset(&bytes[9], 'x', 64);
    ASSERT_TRUE(ReadArgFile(bytes, back, error));
    EXPECT_EQ(back.name, std::string(63, 'x'));
}

TEST(ArgLayout, VersionAndMagicDecideWhetherItIsAnArgFile)
{
    // The magic matches in either letter case. 0xFFFFFFFF guards the version comparison: read as a
    // signed number it would be -1 and pass as older than 1.2.
    struct Case {
        std::uint32_t version;
        const char* magic;
        bool accepted;
    } cases[] = {
        {kVersion12, "arg00", true},  {kVersion11, "arg00", true},  {0, "arg00", true},
        {kVersion12, "ARG00", true},  {kVersion12, "Arg00", true},  {0x00010003, "arg00", false},
        {0x00020000, "arg00", false}, {0xFFFFFFFF, "arg00", false}, {kVersion12, "arg01", false},
        {kVersion12, "arh00", false},
    };
    for (const Case& c : cases) {
        // The counts that follow are laid out as the version says.
        std::vector<std::uint8_t> bytes = WriteArgFile(ArgFile(), c.version >= kVersion12 ? kVersion12 : kVersion11);
        std::memcpy(&bytes[0], &c.version, 4);
        // Five bytes leave out the literal's zero, which would otherwise land on the first byte of
        // the name.
        std::memcpy(&bytes[4], c.magic, 5);
        ArgFile file;
        kit::FormatError error;
        EXPECT_EQ(ReadArgFile(bytes, file, error), c.accepted) << std::hex << c.version << " " << c.magic;
        if (!c.accepted) {
            EXPECT_EQ(error.fault, ReadFault::Unsupported);
        }
    }
}

} // namespace
