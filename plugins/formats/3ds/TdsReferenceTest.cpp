// The 3DS plug-in held against assimp and lib3ds: the samples' counts as
// they read them. Each case runs inside its reference check (CMakeLists.txt).
#include "FormatHandlers.h"
#include "FormatPluginHarness.h"
#include "InterchangeCharacter.h"
#include "ReferenceFile.h"
#include "TdsFormats.h"

#include <gtest/gtest.h>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

class TdsReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (ReferenceFilePath().empty())
            GTEST_SKIP() << "runs in its reference check";
        ASSERT_TRUE(plugin_.Loaded());
        ASSERT_EQ(plugin_.Register(TRUE), 0);
    }

    // Our faces, and a face group and a bone per mesh the reader found;
    // with `vertices`, our vertices as the reader's.
    void ExpectCounts(const char* sample, bool vertices)
    {
        const auto counts = ReadReferenceCounts(ReferenceFilePath());
        ASSERT_TRUE(counts.contains("faces") && counts.contains("meshes")) << ReferenceFilePath();
        OwnedCharacter character;
        ASSERT_EQ(plugin_.Import(L"Import_3ds", ReferenceSamplePath(sample), character.Get()), 0);
        ComPtr<IModel> model;
        ComPtr<IMesh> mesh;
        ComPtr<ISkeleton> skeleton;
        ASSERT_EQ(character.Get()->GetModel(model.put()), S_OK);
        ASSERT_EQ(character.Get()->GetDefaultMesh(mesh.put()), S_OK);
        ASSERT_EQ(character.Get()->GetSkeleton(skeleton.put()), S_OK);
        LONG faces = 0, groups = 0, bones = 0, vertexCount = 0;
        mesh->GetFaceCount(&faces);
        mesh->GetVertexCount(&vertexCount);
        model->get_GroupCount(&groups);
        skeleton->get_BoneTotal(&bones);
        EXPECT_EQ(faces, counts.at("faces"));
        EXPECT_EQ(groups, counts.at("meshes"));
        EXPECT_GE(bones, counts.at("meshes"));
        if (vertices) {
            EXPECT_EQ(vertexCount, counts.at("vertices"));
        }
    }

    CFormatPluginHarness plugin_{L"Fmt3ds.dll"};
};

TEST_F(TdsReference, ReadsTest1AsLib3dsDoes)
{
    ExpectCounts("3DS/test1.3ds", true);
}

TEST_F(TdsReference, ReadsFelsAsLib3dsDoes)
{
    ExpectCounts("3DS/fels.3ds", true);
}

// assimp splits vertices per face corner: only faces and meshes compare.
TEST_F(TdsReference, ReadsTest1AsAssimpDoes)
{
    ExpectCounts("3DS/test1.3ds", false);
}

TEST_F(TdsReference, ReadsCubesWithAlphaAsAssimpDoes)
{
    ExpectCounts("3DS/cubes_with_alpha.3DS", false);
}

// jeep1.ms3d as assimp writes it in 3DS.
TEST_F(TdsReference, ReadsTheJeepAssimpWrote)
{
    OwnedCharacter character;
    ASSERT_EQ(plugin_.Import(L"Import_3ds", ReferenceFilePath(), character.Get()), 0);
    ComPtr<IModel> model;
    ComPtr<IMesh> mesh;
    ASSERT_EQ(character.Get()->GetModel(model.put()), S_OK);
    ASSERT_EQ(character.Get()->GetDefaultMesh(mesh.put()), S_OK);
    LONG faces = 0, groups = 0;
    mesh->GetFaceCount(&faces);
    model->get_GroupCount(&groups);
    EXPECT_EQ(faces, 2032);
    EXPECT_EQ(groups, 7);
}

} // namespace
