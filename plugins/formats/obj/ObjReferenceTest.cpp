// The OBJ plug-in held against assimp and three's OBJLoader: the samples'
// counts as they read them, and our export of the spider as assimp reads it.
// Each case runs inside its reference check (CMakeLists.txt).
#include "ObjFormats.h"
#include "ObjTestSupport.h"
#include "ReferenceFile.h"

#include <set>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

class ObjReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (ReferenceFilePath().empty())
            GTEST_SKIP() << "runs in its reference check";
        ASSERT_TRUE(plugin_.Loaded());
        ASSERT_EQ(plugin_.Register(TRUE), 0);
    }

    // The sample read by us beside the reader's counts: its faces, a mesh
    // per group, and its materials besides the reader's own default one.
    void ExpectCounts(const char* sample, std::size_t vertices)
    {
        const auto counts = ReadReferenceCounts(ReferenceFilePath());
        ASSERT_TRUE(counts.contains("faces") && counts.contains("meshes")) << ReferenceFilePath();
        OwnedCharacter character;
        ASSERT_EQ(plugin_.Import(L"Import_obj", ReferenceSamplePath(sample), character.Get()), 0);
        const MeshCopy mesh = CopyMesh(character.Get());
        EXPECT_EQ((long long)mesh.faces.size(), counts.at("faces"));
        EXPECT_EQ(mesh.vertices.size(), vertices) << "one per \"v\" line";
        if (counts.contains("materials")) {
            EXPECT_EQ((long long)FolderNames(character.Get(), &IModel::GetMaterials).size() + 1,
                      counts.at("materials"));
        }
        // A mesh per group with faces; faces before any "g" line are one more.
        std::set<ULONG> groups;
        for (const tagVornTriangle& face : mesh.faces)
            groups.insert(face.groupID);
        EXPECT_EQ((long long)groups.size(), counts.at("meshes"));
    }

    CFormatPluginHarness plugin_{L"FmtObj.dll"};
    CScratchFolder folder_;
};

TEST_F(ObjReference, ReadsTheSpiderAsAssimpDoes)
{
    ExpectCounts("OBJ/spider.obj", 762);
    OwnedCharacter character;
    ASSERT_EQ(plugin_.Import(L"Import_obj", ReferenceSamplePath("OBJ/spider.obj"), character.Get()), 0);
    EXPECT_EQ(FolderNames(character.Get(), &IModel::GetMaterials),
              (std::vector<std::string>{"Skin", "Brusttex", "HLeibTex", "BeinTex", "Augentex"}));
    const std::vector<std::string> textures = FolderNames(character.Get(), &IModel::GetTextures);
    ComPtr<IModel> model;
    ASSERT_EQ(character.Get()->GetModel(model.put()), S_OK);
    ComPtr<ITexture> spider;
    EXPECT_EQ(model->GetTextureByPath(Bstr(L".\\SpiderTex.jpg").b, spider.put()), S_OK);
}

TEST_F(ObjReference, ReadsWusonAsAssimpDoes)
{
    ExpectCounts("OBJ/WusonOBJ.obj", 2117);
}

TEST_F(ObjReference, ReadsRegr01AsAssimpDoes)
{
    ExpectCounts("OBJ/regr01.obj", 2108);
}

// three's OBJLoader writes "faces N" of the spider.
TEST_F(ObjReference, ReadsTheSpiderAsThreeDoes)
{
    const auto counts = ReadReferenceCounts(ReferenceFilePath());
    ASSERT_TRUE(counts.contains("faces"));
    OwnedCharacter character;
    ASSERT_EQ(plugin_.Import(L"Import_obj", ReferenceSamplePath("OBJ/spider.obj"), character.Get()), 0);
    EXPECT_EQ((long long)CopyMesh(character.Get()).faces.size(), counts.at("faces"));
}

TEST_F(ObjReference, WritesTheSpiderForAssimp)
{
    OwnedCharacter character;
    ASSERT_EQ(plugin_.Import(L"Import_obj", ReferenceSamplePath("OBJ/spider.obj"), character.Get()), 0);
    ASSERT_EQ(plugin_.Export(L"Export_obj", ReferenceFilePath(), character.Get()), 0);
}

} // namespace
