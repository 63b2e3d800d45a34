// The COLLADA plug-in held against assimp and pycollada: each case runs
// inside its reference check (CMakeLists.txt), which writes the reader's
// counts of a sample first. assimp refuses cube_UTF16LE.dae and
// library_animation_clips.dae; pycollada reads both, so those two are held
// against pycollada.
#include "ColladaFormats.h"
#include "ObjTestSupport.h"
#include "ReferenceFile.h"

#include <fstream>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

// Imports COLLADA samples through the plug-in DLL and compares the faces and bones of the
// resulting character with counts read from a text file. Each test gets a fresh harness; SetUp
// skips the test when no reference path is given and otherwise requires that the DLL loads and
// registers. The tests take that path differently, the first as a counts file that names its
// sample, the second as the document itself, so one path suits only one of them.
class ColladaReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (ReferenceFilePath().empty())
            GTEST_SKIP() << "runs in its reference check";
        ASSERT_TRUE(plugin_.Loaded());
        ASSERT_EQ(plugin_.Register(TRUE), 0);
    }

    CFormatPluginHarness plugin_{L"FmtCollada.dll"};
};

LONG BoneTotal(ICharacter* character)
{
    // The total stays -1 when no skeleton is handed out, so such a failure cannot pass for a count
    // of zero bones.
    ComPtr<ISkeleton> skeleton;
    LONG total = -1;
    if (SUCCEEDED(character->GetSkeleton(skeleton.put())) && skeleton)
        skeleton->get_BoneTotal(&total);
    return total;
}

// The counts end with the sample's file name.
std::string SampleOf(const std::string& countsPath)
{
    std::ifstream in(countsPath);
    std::string key, value;
    // Keys and values are read in pairs split at white space, because the sample's value is a name
    // and not a number. Without such a key the result is empty, which the caller rejects.
    while (in >> key >> value)
        if (key == "sample")
            return value;
    return std::string();
}

TEST_F(ColladaReference, ReadsTheSampleAsTheReaderDoes)
{
    const auto counts = ReadReferenceCounts(ReferenceFilePath());
    const std::string sample = SampleOf(ReferenceFilePath());
    ASSERT_FALSE(sample.empty()) << ReferenceFilePath();
    ASSERT_TRUE(counts.contains("triangles")) << ReferenceFilePath();
    OwnedCharacter character;
    ASSERT_EQ(plugin_.Import(L"Import_dae_xml", ReferenceSamplePath("Collada/" + sample), character.Get()), 0)
        << sample;
    const MeshCopy mesh = CopyMesh(character.Get());
    EXPECT_EQ((long long)mesh.faces.size(), counts.at("triangles")) << sample;
    if (counts.contains("bones")) {
        EXPECT_EQ(BoneTotal(character.Get()), counts.at("bones")) << sample;
    }
    if (counts.contains("joints")) {
        EXPECT_EQ(BoneTotal(character.Get()), counts.at("joints")) << sample;
    }
    // Matching totals would not reveal a face that points past the vertex array, so every corner
    // is checked as well.
    for (const tagVornTriangle& face : mesh.faces)
        for (const USHORT index : face.index)
            ASSERT_LT(index, mesh.vertices.size()) << sample;
}

TEST_F(ColladaReference, ReadsTestwusonsSkin)
{
    // Here the counts lie beside the document, under its full name with ".counts" added.
    const auto counts = ReadReferenceCounts(ReferenceFilePath() + ".counts");
    ASSERT_TRUE(counts.contains("triangles") && counts.contains("joints") && counts.contains("skins"));
    EXPECT_EQ(counts.at("skins"), 1);
    OwnedCharacter character;
    ASSERT_EQ(plugin_.Import(L"Import_dae_xml", ReferenceFilePath(), character.Get()), 0);
    const MeshCopy mesh = CopyMesh(character.Get());
    EXPECT_EQ((long long)mesh.faces.size(), counts.at("triangles"));
    EXPECT_EQ(BoneTotal(character.Get()), counts.at("joints"));
    EXPECT_EQ(BoneTotal(character.Get()), counts.at("bones"));
    // Every vertex is skinned, its weights (the fourth implicit) summing to 1.
    std::size_t weighted = 0;
    for (const tagVornVertex& vertex : mesh.vertices) {
        ASSERT_GE(vertex.blend0, vertex.blend1);
        ASSERT_GE(vertex.blend1, vertex.blend2);
        // Only three weights are stored and the fourth is what they leave of 1: 0.5, 0.3 and 0.2
        // leave 0. The small negative tolerance allows for rounding in the subtractions.
        const float fourth = 1.0f - vertex.blend0 - vertex.blend1 - vertex.blend2;
        ASSERT_GE(fourth, -1e-4f);
        // A vertex with all three weights at 0 passes the checks above, as its fourth comes to 1.
        // Since blend0 is the largest of the three, counting those above 0 finds such vertices.
        weighted += vertex.blend0 > 0.0f;
    }
    EXPECT_EQ(weighted, mesh.vertices.size());
}

} // namespace
