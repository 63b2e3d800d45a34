// MilkShape 3D export through the real plug-in: a character built for the
// writer's rules read back from the file's records, the skinned fixture out
// and back, and the characters the file cannot hold.
#include "CharacterFixture.h"
#include "Ms3dTesting.h"
#include "ReferenceFile.h"

#include <cmath>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

// Walks from the bone through its key list to the rotation frames. Each step runs only if the one
// before it gave an object, so a failure yields a null list along with the failed expectation.
ComPtr<IKeyFrameList> RotationList(IBone* bone, IAnimation* animation)
{
    ComPtr<IUnknown> found, list;
    ComPtr<IAnimKeyList> keys;
    ComPtr<IKeyFrameList> frames;
    EXPECT_EQ(bone->GetAnimKeyList(animation, found.put()), S_OK);
    if (found && SUCCEEDED(found.As(&keys)) && SUCCEEDED(keys->GetRotationList(list.put())) && list)
        list.As(&frames);
    return frames;
}

// Uses EXPECT because a fatal ASSERT returns without a value and cannot stand in a function that
// returns one. The message carries the parser's own reason and position.
ms3d::Ms3dFile ReadBack(const std::vector<BYTE>& bytes)
{
    ms3d::Ms3dFile file;
    kit::FormatError error;
    EXPECT_TRUE(ms3d::ReadMs3dFile(bytes, file, error)) << error.what << " at " << error.at;
    return file;
}

// Two animations (10 frames at 30 fps, 20 at 25), two bones, a group "arm"
// of two materials and 296 ungrouped triangles that all use vertex 0.
struct WriterCharacter {
    // Declared before the bones, so that these are released first when the struct is destroyed.
    OwnedCharacter character;
    ComPtr<IBone> hip, knee;

    WriterCharacter()
    {
        ICharacter* c = character.Get();
        ComPtr<IAnimation> walk, run;
        Bstr walkName(L"Walk"), runName(L"Run");
        EXPECT_EQ(c->CreateAnimation(walkName.b, walk.put()), S_OK);
        EXPECT_EQ(c->CreateAnimation(runName.b, run.put()), S_OK);
        // The two rates and lengths differ on purpose: the tests can then tell whose rate was used
        // and whether the second animation was shifted by the length of the first.
        walk->put_FPS(30.0f);
        walk->put_NumFrames(10);
        run->put_FPS(25.0f);
        run->put_NumFrames(20);
        ComPtr<ISkeleton> skeleton;
        c->GetSkeleton(skeleton.put());
        CMat4 local;
        local.Identity();
        // Element 13 is the translation along y. Both bones use this matrix, so each sits 2 above
        // its parent.
        local.m[13] = 2.0f;
        Bstr hipName(L"hip"), kneeName(L"knee");
        EXPECT_EQ(skeleton->CreateBone(hipName.b, 0, &local, hip.put()), S_OK);
        EXPECT_EQ(hip->CreateBone(kneeName.b, 0, &local, knee.put()), S_OK);
        CMat4 turn;
        turn.RotationXYZ(0.0f, 0.0f, 0.5f);
        // The only key in the character. It lies inside its animation, so the exporter has to add
        // a key on either side, while the other lists stay empty.
        EXPECT_EQ(RotationList(hip.Get(), walk.Get())->CreateFrame(5, turn.m, 16), S_OK);

        ComPtr<IModel> model;
        c->GetModel(model.put());
        ComPtr<IMaterial> skin, cloth;
        ComPtr<IGroup> arm;
        Bstr skinName(L"skin"), clothName(L"cloth"), armName(L"arm");
        EXPECT_EQ(model->CreateMaterial(skinName.b, skin.put()), S_OK);
        EXPECT_EQ(model->CreateMaterial(clothName.b, cloth.put()), S_OK);
        EXPECT_EQ(model->CreateGroup(armName.b, arm.put()), S_OK);

        BYTE hipId = 0, kneeId = 0;
        hip->get_ID(&hipId);
        knee->get_ID(&kneeId);
        // The last face, number 299, uses the vertices 0, 300 and 301, so 302 vertices are just
        // enough.
        std::vector<tagVornVertex> vertices(302);
        for (std::size_t i = 0; i < vertices.size(); ++i)
            vertices[i].x = float(i);
        // The lighter influence is put first, so the expected order can only come from the
        // exporter's sorting.
        vertices[1].matrixIndex[0] = hipId, vertices[1].blend0 = 0.2f;
        vertices[1].matrixIndex[1] = kneeId, vertices[1].blend1 = 0.8f;
        std::vector<tagVornTriangle> faces(300);
        for (std::size_t f = 0; f < faces.size(); ++f) {
            InitTriangleRecord(faces[f]);
            // A fan around vertex 0, which is thus used 300 times, more than one byte can count.
            faces[f].index[0] = 0, faces[f].index[1] = USHORT(f + 1), faces[f].index[2] = USHORT(f + 2);
            // Set on the second corner only, which shows whether coordinates move along when the
            // corners are swapped.
            faces[f].uv[1] = {0.25f, 0.75f};
            // Faces 0 and 1 get the first material and 2 and 3 the second. The others keep what
            // InitTriangleRecord set, and the test expects them to come out ungrouped and without
            // material.
            if (f < 4) {
                faces[f].groupID = IdOf(arm.Get());
                faces[f].matID = IdOf(f < 2 ? skin.Get() : cloth.Get());
            }
        }
        ComPtr<IMesh> mesh;
        c->GetDefaultMesh(mesh.put());
        EXPECT_EQ(mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0), S_OK);
    }
};

// Checks the exporter's rules against the file's records, not by importing again, so an error made
// alike in both directions cannot hide.
TEST_F(Ms3dPlugin, WritesAnimationsOnOneTimeLineGroupsByMaterialAndSortedWeights)
{
    WriterCharacter made;
    // Taken before the export to compare with afterwards; the sorting of weights in particular
    // must not reach the character's own vertices.
    const std::vector<std::string> before = Dump(made.character.Top(), true);
    ASSERT_EQ(Export(folder_.Path("made.ms3d"), made.character.Get()), 0);
    EXPECT_EQ(Dump(made.character.Top(), true), before) << "writing leaves the character as it was";
    const ms3d::Ms3dFile file = ReadBack(folder_.Read("made.ms3d"));

    EXPECT_EQ(file.fps, 30.0f) << "the first animation's rate";
    EXPECT_EQ(file.totalFrames, 30);
    ASSERT_EQ(file.joints.size(), 2u);
    EXPECT_EQ(file.joints[0].name, "hip");
    EXPECT_EQ(file.joints[1].parent, "hip");
    // The parent has no scale, so the offset of 2 is written unchanged.
    EXPECT_FLOAT_EQ(file.joints[1].position[1], 2.0f);
    // Times are seconds at 30 fps over both animations. Ahead of the single key at frame 5 the
    // list is expected to hold that key's angle, hence 0.5 already at frame 1. The second
    // animation has no keys and stays at 0.
    const struct {
        const char* what;
        std::size_t key;
        float time, angleZ;
    } rotations[] = {
        {"Walk's frame 1, between nothing and frame 5", 0, 1 / 30.0f, 0.5f},
        {"Walk's own key at frame 5", 1, 5 / 30.0f, 0.5f},
        {"Walk's last frame", 2, 10 / 30.0f, 0.5f},
        {"Run's frame 1 after Walk's 10", 3, 11 / 30.0f, 0.0f},
        {"Run's last frame", 4, 30 / 30.0f, 0.0f},
    };
    // Fatal, because the loop below indexes the keys by number.
    ASSERT_EQ(file.joints[0].rotationKeys.size(), std::size(rotations));
    for (const auto& r : rotations) {
        EXPECT_FLOAT_EQ(file.joints[0].rotationKeys[r.key].time, r.time) << r.what;
        EXPECT_NEAR(file.joints[0].rotationKeys[r.key].value[2], r.angleZ, 1e-6) << r.what;
    }
    // Two animations with a first and a last key each make four.
    EXPECT_EQ(file.joints[1].rotationKeys.size(), 4u) << "an empty list gives the first and last frame of each";
    EXPECT_EQ(file.joints[0].translationKeys.size(), 4u);

    // The ungrouped triangles come first although they are the last in the mesh, since their key
    // sorts as -1. Of the two parts of "arm" only the one followed by another material carries
    // that in its name.
    const struct {
        const char* name;
        std::size_t triangles;
        int material;
    } groups[] = {{"null", 296, -1}, {"arm_skin", 2, 0}, {"arm", 2, 1}};
    ASSERT_EQ(file.groups.size(), std::size(groups));
    for (std::size_t g = 0; g < file.groups.size(); ++g) {
        EXPECT_EQ(file.groups[g].name, groups[g].name) << g;
        EXPECT_EQ(file.groups[g].triangles.size(), groups[g].triangles) << groups[g].name;
        EXPECT_EQ(file.groups[g].material, groups[g].material) << groups[g].name;
        // The list in the group and the group number in the triangle are two records of the same
        // fact and have to agree.
        for (std::uint16_t t : file.groups[g].triangles)
            EXPECT_EQ(file.triangles[t].group, g) << groups[g].name << " triangle " << t;
    }

    ASSERT_EQ(file.vertices.size(), 302u);
    // 300 corners leave 300 - 256 = 44 in the byte.
    EXPECT_EQ(file.vertices[0].references, 300 % 256) << "300 corners counted in a byte";
    EXPECT_EQ(file.vertices[1].joint, 1) << "the heavier influence first";
    ASSERT_EQ(file.vertexExtras.size(), 302u);
    // The lighter bone, joint 0, moves to the first extra slot.
    EXPECT_EQ(file.vertexExtras[1].joints[0], 0);
    // 0.8 and 0.2 as whole percentages in sorted order; the third influence is unused and stays 0.
    EXPECT_EQ(std::vector<int>(file.vertexExtras[1].weights, file.vertexExtras[1].weights + 3),
              (std::vector<int>{80, 20, 0}));
    // This vertex was given no bone, which the file writes as -1.
    EXPECT_EQ(file.vertices[5].joint, -1);
    EXPECT_EQ((std::vector<int>{file.triangles[0].index[0], file.triangles[0].index[1], file.triangles[0].index[2]}),
              (std::vector<int>{0, 2, 1}));
    // Corner 1 of the mesh is corner 2 of the file, so the value set on the one shows up on the
    // other.
    EXPECT_EQ(file.triangles[0].s[2], 0.25f) << "the corners' coordinates follow them";
}

// Import followed by export must give back the fixture's records, apart from what the exporter
// adds itself, such as the closing key. Both files are read with the same parser and compared
// field by field.
TEST_F(Ms3dPlugin, TheSkinnedFixtureGoesOutAndComesBackEqual)
{
    OwnedCharacter first;
    ASSERT_EQ(Import(Ms3dFixture("ms3d_skinned.ms3d"), first.Get()), 0);
    ASSERT_EQ(Export(folder_.Path("again.ms3d"), first.Get()), 0);
    const ms3d::Ms3dFile original = ReadBack(ReadWhole(Ms3dFixture("ms3d_skinned.ms3d")));
    const ms3d::Ms3dFile written = ReadBack(folder_.Read("again.ms3d"));

    ASSERT_EQ(written.vertices.size(), original.vertices.size());
    for (std::size_t i = 0; i < original.vertices.size(); ++i) {
        EXPECT_EQ(written.vertices[i].joint, original.vertices[i].joint) << i;
        EXPECT_EQ(std::vector<float>(written.vertices[i].position, written.vertices[i].position + 3),
                  std::vector<float>(original.vertices[i].position, original.vertices[i].position + 3));
    }
    // Vertex 2 is the one checked for two influences, 70 and 30 percent.
    EXPECT_EQ(std::vector<int>(written.vertexExtras[2].weights, written.vertexExtras[2].weights + 3),
              (std::vector<int>{70, 30, 0}));
    EXPECT_EQ(written.vertexExtras[2].joints[0], 0);
    ASSERT_EQ(written.triangles.size(), original.triangles.size());
    for (std::size_t t = 0; t < original.triangles.size(); ++t) {
        EXPECT_EQ(std::vector<int>(written.triangles[t].index, written.triangles[t].index + 3),
                  std::vector<int>(original.triangles[t].index, original.triangles[t].index + 3));
        // The mesh's first smoothing group is written as 1, since 0 is kept for none.
        EXPECT_EQ(written.triangles[t].smoothing, 1);
    }
    ASSERT_EQ(written.groups.size(), 1u);
    EXPECT_EQ(written.groups[0].name, "body");
    ASSERT_EQ(written.materials.size(), 1u);
    EXPECT_EQ(written.materials[0].name, "skin");
    // Colours pass through eight bits a channel, so a difference of one step, 1/255, is allowed.
    EXPECT_NEAR(written.materials[0].diffuse[0], 0.8f, 1.0f / 255);
    ASSERT_EQ(written.joints.size(), 2u);
    EXPECT_EQ(written.joints[1].name, "arm");
    EXPECT_EQ(written.joints[1].parent, "root");
    EXPECT_NEAR(written.joints[1].rotation[2], 0.5f, 1e-6);
    ASSERT_EQ(written.joints[1].rotationKeys.size(), 6u) << "five keys and the animation's last frame";
    // Only the fixture's own five keys have a counterpart; the sixth is checked on its own below.
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_FLOAT_EQ(written.joints[1].rotationKeys[k].time, original.joints[1].rotationKeys[k].time);
        EXPECT_NEAR(written.joints[1].rotationKeys[k].value[0], original.joints[1].rotationKeys[k].value[0], 1e-6);
    }
    // The added key lies at frame 10, the last one, at 24 fps.
    EXPECT_FLOAT_EQ(written.joints[1].rotationKeys[5].time, 10 / 24.0f);
    EXPECT_EQ(written.fps, 24.0f);
    EXPECT_EQ(written.totalFrames, 10);

    // Joins index and text into one string, so a whole list can be compared at once and a failure
    // prints readably.
    auto texts = [](const std::vector<ms3d::Ms3dComment>& comments) {
        std::vector<std::string> out;
        for (const auto& c : comments)
            out.push_back(std::to_string(c.index) + " " + c.text);
        return out;
    };
    EXPECT_EQ(texts(written.groupComments), texts(original.groupComments));
    EXPECT_EQ(texts(written.materialComments), texts(original.materialComments));
    EXPECT_EQ(texts(written.jointComments), texts(original.jointComments));
    EXPECT_EQ(written.modelComment, original.modelComment);
    ASSERT_EQ(written.jointColours.size(), 2u);
    EXPECT_EQ(written.jointColours[1][2], 1.0f);
    // A half is not a whole step of 1/255, so this channel needs a tolerance where the full one
    // above does not.
    EXPECT_NEAR(written.jointColours[1][1], 0.5f, 1.0f / 255);
    EXPECT_EQ(written.jointSize, 0.75f);
    EXPECT_EQ(written.transparencyMode, 2);
    EXPECT_EQ(written.alphaRef, 0.5f);

    // A last import shows that the importer accepts the exporter's output and that the added
    // closing key arrives as a key of its own.
    OwnedCharacter second;
    EXPECT_EQ(Import(folder_.Path("again.ms3d"), second.Get()), 0);
    EXPECT_EQ(
        KeysOf(BoneNamed(second.Get(), L"arm").Get(), AnimationNamed(second.Get(), L"Animation").Get(), 0, 16).size(),
        6u);
}

TEST_F(Ms3dPlugin, ACharacterTheFileCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    OwnedCharacter character;
    ComPtr<ISkeleton> skeleton;
    character.Get()->GetSkeleton(skeleton.put());
    // One bone more than the 128 the format can index, so this is the smallest skeleton that must
    // be refused.
    for (int i = 0; i < 129; ++i) {
        Bstr name((L"bone" + std::to_wstring(i)).c_str());
        ComPtr<IBone> bone;
        ASSERT_EQ(skeleton->CreateBone(name.b, 0, nullptr, bone.put()), S_OK);
    }
    // An existing file with known bytes, to show that a refused export does not even empty its
    // target.
    folder_.Write("kept.ms3d", {1, 2, 3});
    EXPECT_EQ(Export(folder_.Path("many.ms3d"), character.Get()), 1) << "joint 128 does not fit a signed byte";
    EXPECT_EQ(Export(folder_.Path("kept.ms3d"), character.Get()), 1);
    // The folder listing would also reveal a temporary file left behind.
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"kept.ms3d"}) << "no file made and none replaced";
    EXPECT_EQ(folder_.Read("kept.ms3d"), (std::vector<BYTE>{1, 2, 3}));

    OwnedCharacter empty;
    // The same empty character is saved successfully on the next line, so the 2 here comes from
    // the folder alone.
    EXPECT_EQ(Export(folder_.Path("no such folder\\empty.ms3d"), empty.Get()), 2);
    ASSERT_EQ(Export(folder_.Path("empty.ms3d"), empty.Get()), 0);
    const ms3d::Ms3dFile file = ReadBack(folder_.Read("empty.ms3d"));
    // Without an animation there is no rate to read and the exporter's default of 24 is written.
    EXPECT_EQ(file.fps, 24.0f) << "no animation";
    EXPECT_EQ(file.totalFrames, 0);
}

// The file assimp reads back in the reference check beside this test.
TEST(Ms3dReference, WritesTheSkinnedFixtureAgain)
{
    const std::string path = ReferenceFilePath();
    // An ordinary test run has no path and skips this test instead of failing.
    if (path.empty())
        GTEST_SKIP() << "run by the reference check";
    CFormatPluginHarness plugin(L"FmtMs3d.dll");
    ASSERT_EQ(plugin.Register(TRUE), 0);
    // Declared after the plug-in harness and therefore released before it.
    OwnedCharacter character;
    ASSERT_EQ(plugin.Import(L"Import_ms3d", Ms3dFixture("ms3d_skinned_plain.ms3d"), character.Get()), 0);
    ASSERT_EQ(plugin.Export(L"Export_ms3d", path, character.Get()), 0);
}

// mm3d's copy of our export of the fixture (it keeps no optional block)
// against our own export of it: the same mesh, skeleton and keys.
TEST(Ms3dReference, ReadsMm3dsCopyOfOurExportAsOurs)
{
    // Here the path names a file to read, while in the test above it names the one to write.
    const std::string path = ReferenceFilePath();
    if (path.empty())
        GTEST_SKIP() << "run by the reference check";
    CFormatPluginHarness plugin(L"FmtMs3d.dll");
    ASSERT_EQ(plugin.Register(TRUE), 0);
    CScratchFolder folder;
    OwnedCharacter fixture, ours, theirs;
    // Both sides end up as imported characters: ours after an export and a second import, theirs
    // from the given file. Comparing characters and not bytes leaves the other program free to lay
    // out its file differently.
    ASSERT_EQ(plugin.Import(L"Import_ms3d", Ms3dFixture("ms3d_skinned_plain.ms3d"), fixture.Get()), 0);
    ASSERT_EQ(plugin.Export(L"Export_ms3d", folder.Path("ours.ms3d"), fixture.Get()), 0);
    ASSERT_EQ(plugin.Import(L"Import_ms3d", folder.Path("ours.ms3d"), ours.Get()), 0);
    ASSERT_EQ(plugin.Import(L"Import_ms3d", path, theirs.Get()), 0);

    const MeshCopy a = CopyMesh(ours.Get()), b = CopyMesh(theirs.Get());
    // Equal counts are required before the loops, which index both meshes with the same number.
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    ASSERT_EQ(a.faces.size(), b.faces.size());
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        EXPECT_EQ(a.vertices[i].x, b.vertices[i].x) << i;
        EXPECT_EQ(a.vertices[i].y, b.vertices[i].y) << i;
        // Only the first bone is compared, because further influences are written with the vertex
        // extras, and the copy keeps no optional block.
        EXPECT_EQ(a.vertices[i].matrixIndex[0], b.vertices[i].matrixIndex[0]) << i;
    }
    for (std::size_t f = 0; f < a.faces.size(); ++f)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(a.faces[f].index[c], b.faces[f].index[c]) << f;
            EXPECT_NEAR(a.faces[f].uv[c].x, b.faces[f].uv[c].x, 1e-6) << f;
        }
    for (const wchar_t* name : {L"root", L"arm"}) {
        const ComPtr<IBone> mine = BoneNamed(ours.Get(), name), other = BoneNamed(theirs.Get(), name);
        ASSERT_TRUE(mine && other) << WideToAnsi(name);
        tagMatrix m{}, o{};
        mine->get_LocalMatrix(&m);
        other->get_LocalMatrix(&o);
        // The matrices are rebuilt from the angles stored in the file, so a small rounding
        // difference is allowed.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m.m[i], o.m[i], 1e-5) << WideToAnsi(name) << " " << i;
        // Both key lists are checked, with the first three values of each key.
        for (int list : {0, 1}) {
            const std::vector<Key> k = KeysOf(mine.Get(), AnimationNamed(ours.Get(), L"Animation").Get(), list, 3);
            const std::vector<Key> l = KeysOf(other.Get(), AnimationNamed(theirs.Get(), L"Animation").Get(), list, 3);
            ASSERT_EQ(k.size(), l.size()) << WideToAnsi(name) << " list " << list;
            for (std::size_t i = 0; i < k.size(); ++i) {
                // Frames are whole numbers and must match exactly; only the values may differ by
                // rounding.
                EXPECT_EQ(k[i].frame, l[i].frame);
                for (int v = 0; v < 3; ++v)
                    EXPECT_NEAR(k[i].values[std::size_t(v)], l[i].values[std::size_t(v)], 1e-5);
            }
        }
    }
}

} // namespace
