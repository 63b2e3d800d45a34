/*
 * Tests the marker reader on files built in memory, so each case can spoil one field of an
 * otherwise good file. MarkerFile appends fields one after another, and Triangle uses it to lay
 * out a complete small model in the order the reader walks it. The tests then vary version, magic,
 * depth, counts and indices, cut the file at every length the reader needs, and finally load the
 * two real markers from the program's folder.
 */
#include <gtest/gtest.h>

#include "CreateFromDll.h"
#include "MarkerModel.h"

#include <cstring>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// A marker file written field by field, in the layout the reader takes.
class MarkerFile {
public:
    MarkerFile& U8(std::uint8_t v) { return Raw(&v, 1); }
    MarkerFile& U16(std::uint16_t v) { return Raw(&v, 2); }
    MarkerFile& U32(std::uint32_t v) { return Raw(&v, 4); }
    MarkerFile& F32(float v) { return Raw(&v, 4); }
    MarkerFile& Zeros(std::size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    // Writes no terminator, so "arg00" takes exactly five bytes.
    MarkerFile& Text(const char* text) { return Raw(text, std::strlen(text)); }
    MarkerFile& Raw(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return *this;
    }
    // An empty node: its fields and no pairs, children or tracks.
    MarkerFile& Node(int children)
    {
        // The nested node is written between the child count and this node's own track count,
        // which is where the reader expects it. Node(2) therefore writes three levels.
        Zeros(64 + 1 + 64 + 2 + 24).U32(0).U32(children ? 1 : 0);
        if (children)
            Node(children - 1);
        return U32(0);
    }

    std::vector<std::uint8_t> bytes;
};

// One triangle over three vertices, with one node of `depth` nested levels.
MarkerFile Triangle(std::uint32_t version = 0x00010002, const char* magic = "arg00", int depth = 2,
                    std::uint16_t lastIndex = 2)
{
    MarkerFile f;
    f.U32(version).Text(magic).Zeros(64);
    f.U32(1).Zeros(64 + 19).U32(1).Zeros(64 + 4 + 256); // one record with one sub-record
    // Node takes the number of levels below it, so a depth of 2 is passed on as 1.
    f.U32(1).Node(depth - 1);
    const bool newest = version == 0x00010002;
    // The padding fills the record to its full size: 8 + 6 + 102 = 116 bytes in the newest
    // version, 6 + 6 + 72 = 84 in the older one.
    f.U32(1).Zeros(newest ? 8 : 6).U16(0).U16(1).U16(lastIndex).Zeros(newest ? 116 - 14 : 84 - 12);
    f.U32(3);
    const float corners[3][3] = {{0, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    // Three floats and 18 further bytes make the 30 bytes of a vertex record.
    for (const auto& c : corners)
        f.F32(c[0]).F32(c[1]).F32(c[2]).Zeros(16 + 2);
    f.U32(0); // the rest of the mesh block is not read
    return f;
}

TEST(MarkerModel, ReadsTheFirstMeshAndRefusesBadFiles)
{
    struct Case {
        const char* what;
        MarkerFile file;
        bool good;
        ReadFault fault;
    };
    // The record count lies after 4 bytes of version, 5 of magic and 64 of name, at byte 73.
    MarkerFile huge = Triangle();
    // The record count claims four billion records.
    std::memset(huge.bytes.data() + 4 + 5 + 64, 0xFF, 4);
    const Case cases[] = {
        {"the newest version", Triangle(), true, ReadFault::None},
        {"an older version with its shorter faces", Triangle(0x00010001), true, ReadFault::None},
        {"the magic in capitals", Triangle(0x00010002, "ARG00"), true, ReadFault::None},
        {"a later version", Triangle(0x00010003), false, ReadFault::Unsupported},
        {"another magic", Triangle(0x00010002, "arx00"), false, ReadFault::Corrupt},
        {"a huge count", huge, false, ReadFault::LimitExceeded},
        {"nodes nested too deep", Triangle(0x00010002, "arg00", 40), false, ReadFault::LimitExceeded},
        {"a face index past the vertices", Triangle(0x00010002, "arg00", 2, 3), false, ReadFault::Corrupt},
    };
    for (const Case& c : cases) {
        MarkerModel model;
        const ReadError error = ReadMarkerModel(c.file.bytes, model);
        EXPECT_EQ(error.fault, c.fault) << c.what << ": " << error.what;
        EXPECT_EQ(model.Empty(), !c.good) << c.what;
        if (c.good) {
            ASSERT_EQ(model.vertices.size(), 3u) << c.what;
            // The last index and the last vertex are checked because they come out right only if
            // the offsets and record sizes for the version are right.
            EXPECT_EQ(model.faces[0][2], 2) << c.what;
            EXPECT_EQ(model.vertices[2].x, 1.0f) << c.what;
        } else {
            // Empty() looks at the faces alone, so the vertices are checked separately.
            EXPECT_TRUE(model.vertices.empty()) << c.what;
        }
    }
}

TEST(MarkerModel, EveryTruncatedPrefixIsRefusedCleanly)
{
    // The longest prefix tried is one byte short of what the reader takes. The 4 is added to the
    // length and not taken from the size, so the unsigned arithmetic cannot wrap.
    const MarkerFile whole = Triangle();
    // The last four bytes are past what the reader takes.
    for (std::size_t length = 0; length + 4 < whole.bytes.size(); ++length) {
        MarkerModel model;
        const ReadError error = ReadMarkerModel({whole.bytes.data(), length}, model);
        ASSERT_TRUE(error.Failed()) << "prefix " << length;
        EXPECT_TRUE(model.Empty()) << "prefix " << length;
    }
}

TEST(MarkerModel, AMissingFileGivesAnEmptyMarkerAndTheProgramsOwnAreRead)
{
    EXPECT_TRUE(LoadMarkerModel(L"Z:\\no\\such\\folder\\locked.arg", nullptr).Empty());
    for (const wchar_t* name : {L"locked.arg", L"anchor.arg"}) {
        // The name is appended directly, so the folder must end in a separator.
        const MarkerModel marker = LoadMarkerModel((ProgramFolder() + name).c_str(), nullptr);
        EXPECT_FALSE(marker.Empty()) << "the build writes the marker beside the program";
    }
}

} // namespace
} // namespace kinovane::testing
