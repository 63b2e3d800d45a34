// The reference checks' own plumbing, as the format plug-ins use it: a file a
// Wine case writes reaches the host's reader, and a host reader's counts reach
// a Wine case that reads Debian's sample models through drive Z:.
#include "FileStream.h"
#include "ReferenceFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One triangle: assimp must find one face in it (format_reference_obj_written).
TEST(ReferencePlumbing, WritesAnObjForTheReference)
{
    const std::string path = ReferenceFilePath();
    if (path.empty())
        GTEST_SKIP() << "runs in its reference check";
    const std::string text = "# one triangle\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    COutFileStream out(path.c_str(), "wb");
    ASSERT_TRUE(out.IsOpen()) << path;
    ASSERT_EQ(text.size(), out.Write(text.data(), text.size()));
    EXPECT_EQ(0, out.Close());
}

// The spider sample through drive Z:, its faces counted as assimp counted them
// (format_reference_spider_counts).
TEST(ReferencePlumbing, ReadsTheSpiderSampleThroughDriveZ)
{
    const std::string path = ReferenceFilePath();
    if (path.empty())
        GTEST_SKIP() << "runs in its reference check";
    const auto counts = ReadReferenceCounts(path);
    ASSERT_TRUE(counts.contains("faces")) << path;

    CFileStream in(ReferenceSamplePath("OBJ/spider.obj").c_str(), "rb");
    ASSERT_TRUE(in.IsOpen());
    const long length = in.GetLength();
    ASSERT_GT(length, 0);
    std::vector<char> bytes(static_cast<size_t>(length));
    ASSERT_EQ(bytes.size(), in.Read(bytes.data(), bytes.size()));

    long long faces = 0;
    bool lineStart = true;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (lineStart && bytes[i] == 'f' && (bytes[i + 1] == ' ' || bytes[i + 1] == '\t'))
            ++faces;
        lineStart = bytes[i] == '\n';
    }
    EXPECT_EQ(counts.at("faces"), faces);
}

} // namespace
