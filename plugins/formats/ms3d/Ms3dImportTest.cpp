// MilkShape 3D import through the real plug-in: the public samples, the
// skinned fixture the build writes from the published layout, every cut
// and a table of damaged files, which leave the target as it was.
#include "CharacterFixture.h"
#include "EveryPrefix.h"
#include "Ms3dTesting.h"
#include "ReferenceFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

// -1 means the count was never read, which no expected count equals, so a failed call cannot pass
// for an empty model.
struct ModelCounts {
    LONG groups = -1, materials = -1, smoothingGroups = -1, textures = -1;
};

ModelCounts CountsOf(ICharacter* character)
{
    ModelCounts counts;
    ComPtr<IModel> model;
    if (FAILED(character->GetModel(model.put())))
        return counts;
    model->get_GroupCount(&counts.groups);
    model->get_MaterialCount(&counts.materials);
    model->get_SmoothingGroupCount(&counts.smoothingGroups);
    model->get_TextureCount(&counts.textures);
    return counts;
}

TEST_F(Ms3dPlugin, HandsOutItsSchemaWithOneImporterAndOneExporter)
{
    // Each fragment is looked for on its own, so the test does not depend on the order or spacing
    // of the schema around them.
    const std::string text = plugin_.SchemaText();
    for (const char* part :
         {"<Importer name=\"Import_ms3d\" Desc=\"Milkshape3D Files\" FileExtension=\".ms3d\"",
          "<Exporter name=\"Export_ms3d\" Desc=\"Milkshape3D Files\" FileExtension=\".ms3d\"",
          "name=\"Milkshape MS3D Import/Export\"", "guid=\"{7B00160D-F8E6-422E-96D0-56B99A891A0B}\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_EQ(plugin_.LiveCookies(L"./Schema/Importers/Import_ms3d").size(), 2u);
    EXPECT_EQ(plugin_.LiveCookies(L"./Schema/Exporters/Export_ms3d").size(), 2u);
}

TEST_F(Ms3dPlugin, ReadsThePublicSamples)
{
    // A vertex count of 0 means the mesh size is not checked, not that the mesh is empty; a null
    // texture skips the colour map check.
    const struct {
        const char* file;
        LONG vertices, faces, groups, materials;
        const char* texture; // the end of the first material's colour map, or null
    } samples[] = {
        {"MS3D/jeep1.ms3d", 1190, 2032, 7, 1, "\\MS3D\\jeep1.jpg"},
        {"MS3D/Wuson.ms3d", 2117, 3732, 1, 0, nullptr},
        {"MS3D/twospheres_withmats.ms3d", 0, 0, 2, 2, nullptr},
    };
    for (const auto& sample : samples) {
        OwnedCharacter character;
        ASSERT_EQ(Import(ReferenceSamplePath(sample.file), character.Get()), 0) << sample.file;
        const MeshCopy mesh = CopyMesh(character.Get());
        if (sample.vertices) {
            EXPECT_EQ(LONG(mesh.vertices.size()), sample.vertices) << sample.file;
            EXPECT_EQ(LONG(mesh.faces.size()), sample.faces) << sample.file;
        }
        const ModelCounts counts = CountsOf(character.Get());
        EXPECT_EQ(counts.groups, sample.groups) << sample.file;
        EXPECT_EQ(counts.materials, sample.materials) << sample.file;
        for (const tagVornTriangle& face : mesh.faces) {
            // Stops at the first bad face: an index outside the vertices would make the mesh
            // unusable, and one message is enough.
            ASSERT_LT(face.index[0], mesh.vertices.size()) << sample.file;
            ASSERT_NE(face.groupID, ULONG(-1)) << sample.file << ": every sample triangle is in a group";
        }
        if (sample.texture) {
            ComPtr<IModel> model;
            character.Get()->GetModel(model.put());
            ComPtr<IUserObject> folder, first;
            model->GetMaterials(folder.put());
            folder->GetFirstChild(first.put());
            ComPtr<IMaterial> material;
            first.As(&material);
            ComPtr<ITexture> texture;
            // Type 0 is the layer the importer uses for the colour map; the alpha map goes to type
            // 2.
            ASSERT_EQ(material->GetTextureFromLayerByType(0, texture.put()), S_OK);
            BSTR path = nullptr;
            texture->get_path(&path);
            const std::string text = WideToAnsi(path ? path : L"");
            // The path is copied into `text` first, because the BSTR handed out by get_path is
            // freed here.
            SysFreeString(path);
            const std::string tail = sample.texture;
            // Keeps the subtraction below from wrapping when the path is shorter than the expected
            // tail. Only the tail is compared, as the samples' folder depends on the machine.
            ASSERT_GE(text.size(), tail.size());
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "found beside the model: " << text;
            // The resolved path must also lead to a real file, which shows that the name was taken
            // from the model's folder.
            EXPECT_NE(GetFileAttributesA(text.c_str()), INVALID_FILE_ATTRIBUTES) << text;
        }
    }
}

// Follows one small file through every step of the builder. Its values are chosen so that a
// swapped corner, a wrong rounding or a lost weight changes some number checked here.
TEST_F(Ms3dPlugin, TheSkinnedFixtureComesInWithItsBonesKeysWeightsAndExtras)
{
    OwnedCharacter character;
    ASSERT_EQ(Import(Ms3dFixture("ms3d_skinned.ms3d"), character.Get()), 0);
    ICharacter* c = character.Get();

    const ComPtr<IBone> root = BoneNamed(c, L"root"), arm = BoneNamed(c, L"arm");
    ASSERT_TRUE(root && arm);
    ComPtr<IBone> parent;
    ASSERT_EQ(arm->GetParentBone(parent.put()), S_OK);
    EXPECT_EQ(parent.Get(), root.Get());
    EXPECT_EQ(LongValue(root.Get(), L"JointIndex"), 0);
    EXPECT_EQ(LongValue(arm.Get(), L"JointIndex"), 1);
    // Red sits in the lowest byte, so a pure red joint reads 0x0000FF.
    EXPECT_EQ(LongValue(root.Get(), L"JointColor"), 0x0000FF);
    EXPECT_EQ(LongValue(arm.Get(), L"JointColor"), 0xFF8000) << "0.5 of green rounds to 128";
    EXPECT_EQ(StringValue(arm.Get(), L"Comment"), "the left arm");
    tagMatrix local{};
    ASSERT_EQ(arm->get_LocalMatrix(&local), S_OK);
    // The arm is turned by 0.5 radians about Z and moved by 1 along Y: the cosine is in m[0], the
    // sine in m[1] and the move in m[13].
    EXPECT_NEAR(local.m[0], std::cos(0.5f), 1e-6);
    EXPECT_NEAR(local.m[1], std::sin(0.5f), 1e-6) << "row vectors: the rotation about Z";
    EXPECT_FLOAT_EQ(local.m[13], 1.0f);

    const ComPtr<IAnimation> animation = AnimationNamed(c, L"Animation");
    ASSERT_TRUE(animation);
    float fps = 0;
    LONG frames = 0;
    animation->get_FPS(&fps);
    animation->get_NumFrames(&frames);
    EXPECT_EQ(fps, 24.0f);
    EXPECT_EQ(frames, 10);
    // List 0 holds rotations as matrices of 16 floats, and list 1 below holds translations of 3.
    // values[5] is the cosine in a rotation about X, so it alone tells the angle.
    const std::vector<Key> rotations = KeysOf(arm.Get(), animation.Get(), 0, 16);
    ASSERT_EQ(rotations.size(), 5u);
    for (std::size_t i = 0; i < rotations.size(); ++i) {
        EXPECT_EQ(rotations[i].frame, LONG(i + 1)) << "time k/24 at 24 fps is frame k";
        EXPECT_NEAR(rotations[i].values[5], std::cos(0.1f * float(i + 1)), 1e-5) << "about X by 0.1 x frame";
    }
    const std::vector<Key> translations = KeysOf(arm.Get(), animation.Get(), 1, 3);
    ASSERT_EQ(translations.size(), 1u);
    EXPECT_EQ(translations[0].values, (std::vector<float>{0.0f, 0.25f, 0.0f}));
    // A joint without keys in the file must get an empty track, not a key for its rest pose.
    EXPECT_TRUE(KeysOf(root.Get(), animation.Get(), 0, 16).empty());

    BYTE rootId = 0, armId = 0;
    root->get_ID(&rootId);
    arm->get_ID(&armId);
    const MeshCopy mesh = CopyMesh(c);
    ASSERT_EQ(mesh.vertices.size(), 4u);
    ASSERT_EQ(mesh.faces.size(), 2u);
    // The file gives this vertex the arm at 70 and the root as an extra joint at 30, so the blends
    // are 0.7 and 0.3.
    const tagVornVertex& weighted = mesh.vertices[2];
    EXPECT_EQ(weighted.matrixIndex[0], armId);
    EXPECT_FLOAT_EQ(weighted.blend0, 0.7f);
    EXPECT_EQ(weighted.matrixIndex[1], rootId);
    EXPECT_FLOAT_EQ(weighted.blend1, 0.3f);
    EXPECT_EQ(mesh.vertices[0].matrixIndex[0], rootId);
    EXPECT_EQ(mesh.vertices[0].blend0, 1.0f) << "no valid extra joint: the whole weight, whatever the byte says";

    const tagVornTriangle& face = mesh.faces[0];
    EXPECT_EQ((std::vector<int>{face.index[0], face.index[1], face.index[2]}), (std::vector<int>{0, 2, 1}))
        << "the file's corners 0, 2, 1";
    // Stored corner 1 is the file's corner 2, so these values show that the texture coordinates
    // were moved along with the index.
    EXPECT_EQ(face.uv[1].x, 1.0f);
    EXPECT_EQ(face.uv[1].y, 0.75f);
    // (p2 - p0) x (p1 - p0) of the stored corners: (1, 0, 0) x (1, 2, 0).
    EXPECT_FLOAT_EQ(face.faceNormal.z, 1.0f);

    ComPtr<IModel> model;
    ASSERT_EQ(c->GetModel(model.put()), S_OK);
    EXPECT_EQ(StringValue(model.Get(), L"Comment"), "made for the tests");
    // The folder's first child is the only smoothing group looked at; its ID must be the one the
    // first face carries.
    ComPtr<IUserObject> folder, first;
    model->GetSmoothingGroups(folder.put());
    ASSERT_EQ(folder->GetFirstChild(first.put()), S_OK);
    wchar_t name[64] = {};
    first->GetName(name, 64);
    EXPECT_STREQ(name, L"ms3d_skinned") << "smoothing groups carry the file's base name";
    ComPtr<ISmoothingGroup> smoothing;
    first.As(&smoothing);
    float threshold = 0;
    smoothing->get_Threshold(&threshold);
    EXPECT_EQ(threshold, 89.0f);
    EXPECT_EQ(face.smoothID, IdOf(smoothing.Get()));

    // Both pointers are emptied before put() fills them again, so the smoothing group's references
    // are let go first.
    folder = nullptr, first = nullptr;
    model->GetMaterials(folder.put());
    ASSERT_EQ(folder->GetFirstChild(first.put()), S_OK);
    ComPtr<IMaterial> material;
    first.As(&material);
    EXPECT_EQ(face.matID, IdOf(material.Get()));
    OLE_COLOR diffuse = 0;
    material->get_diffuse(&diffuse);
    EXPECT_EQ(diffuse, OLE_COLOR(0xFF3366CC)) << "0.8, 0.4, 0.2 and 1 truncated to bytes";
    EXPECT_EQ(StringValue(material.Get(), L"Comment"), "pale skin");
    folder = nullptr, first = nullptr;
    model->GetGroups(folder.put());
    ASSERT_EQ(folder->GetFirstChild(first.put()), S_OK);
    EXPECT_EQ(StringValue(first.Get(), L"Comment"), "the body");

    // These three properties are set on the character itself, not on its model.
    ComPtr<IUserObject> top = UserObjectOf(c);
    float jointSize = 0, alphaRef = 0;
    top->GetValueFloatByName(L"JointSize", &jointSize);
    top->GetValueFloatByName(L"AlphaRef", &alphaRef);
    EXPECT_EQ(jointSize, 0.75f);
    EXPECT_EQ(alphaRef, 0.5f);
    EXPECT_EQ(LongValue(c, L"TransparencyMode"), 2);
}

// Where a file may end: after the joints and after each optional block.
std::set<std::size_t> WholeEnds(const ms3d::Ms3dFile& file, std::size_t size)
{
    // Adds up the sizes of the parts that must be present. With 4 vertices and 2 triangles, 14 + 2
    // + 60 + 2 + 140 + 2 = 220 bytes come before the first group.
    std::size_t at = 14 + 2 + 15 * file.vertices.size() + 2 + 70 * file.triangles.size() + 2;
    // A group is 36 bytes plus a two-byte index for each of its triangles.
    for (const auto& group : file.groups)
        at += 36 + 2 * group.triangles.size();
    // The two-byte counts of materials and joints stand on either side of the 12 bytes that begin
    // with the frame rate.
    at += 2 + 361 * file.materials.size() + 12 + 2;
    // A key is 16 bytes: its time and three values.
    for (const auto& joint : file.joints)
        at += 93 + 16 * (joint.rotationKeys.size() + joint.translationKeys.size());
    // The full size is put in at once, which also covers a last block that ends the file after the
    // joint colours.
    std::set<std::size_t> ends{at, size};
    if (file.hasComments) {
        // The sub-version and the count of model comments; each of the three lists adds its own
        // count, and each comment an index and a length before its text.
        at += 4 + 4;
        for (const auto* list : {&file.groupComments, &file.materialComments, &file.jointComments}) {
            at += 4;
            for (const auto& comment : *list)
                at += 8 + comment.text.size();
        }
        // The model's comment has a length but no index.
        at += file.hasModelComment ? 4 + file.modelComment.size() : 0;
        ends.insert(at);
    }
    // The sub-version decides how much each vertex takes: 6 bytes for 1, 10 for 2 and 14
    // otherwise.
    if (file.vertexExtraVersion) {
        at += 4 + file.vertices.size() * std::size_t(file.vertexExtraVersion == 1   ? 6
                                                     : file.vertexExtraVersion == 2 ? 10
                                                                                    : 14);
        ends.insert(at);
    }
    if (file.hasJointColours)
        ends.insert(at += 4 + 12 * file.joints.size());
    return ends;
}

// Rewrites the fixture's arm with chosen key times and sends it through the writer and the
// plug-in, so both the paired and the single conversion of times are held to the same frames.
TEST_F(Ms3dPlugin, KeyTimesComeInAtTheNearestFrameHalvesUp)
{
    ms3d::Ms3dFile file;
    kit::FormatError error;
    ASSERT_TRUE(ms3d::ReadMs3dFile(ReadWhole(Ms3dFixture("ms3d_skinned.ms3d")), file, error)) << error.what;
    const auto arm = std::find_if(file.joints.begin(), file.joints.end(),
                                  [](const ms3d::Ms3dJoint& joint) { return joint.name == "arm"; });
    ASSERT_NE(arm, file.joints.end());
    // At 4 fps, exact halves among them; an odd count, so that the last key
    // of the run is left over from the pairs.
    file.fps = 4.0f;
    file.totalFrames = 10;
    // Time x 4 + 0.5 gives 1.0, 2.9, 4.0, 5.7 and 8.5, cut down to 1, 2, 4, 5 and 8. The first and
    // third are exact halves before the 0.5 is added and must go up.
    const struct {
        float time;
        LONG frame;
    } cases[] = {{0.125f, 1}, {0.6f, 2}, {0.875f, 4}, {1.3f, 5}, {2.0f, 8}};
    arm->rotationKeys.clear();
    arm->translationKeys.clear();
    // Both tracks get the same times but different values, so a key that lands in the wrong place
    // shows in its value even if its frame is right.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        arm->rotationKeys.push_back({cases[i].time, {0.1f * float(i), 0.0f, 0.0f}});
        arm->translationKeys.push_back({cases[i].time, {float(i), 2.0f * float(i), -float(i)}});
    }
    folder_.Write("times.ms3d", ms3d::WriteMs3dFile(file));
    OwnedCharacter character;
    ASSERT_EQ(Import(folder_.Path("times.ms3d"), character.Get()), 0);
    const ComPtr<IAnimation> animation = AnimationNamed(character.Get(), L"Animation");
    const ComPtr<IBone> bone = BoneNamed(character.Get(), L"arm");
    const std::vector<Key> rotations = KeysOf(bone.Get(), animation.Get(), 0, 16);
    const std::vector<Key> translations = KeysOf(bone.Get(), animation.Get(), 1, 3);
    ASSERT_EQ(rotations.size(), std::size(cases));
    ASSERT_EQ(translations.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(rotations[i].frame, cases[i].frame) << "time " << cases[i].time;
        EXPECT_NEAR(rotations[i].values[5], std::cos(0.1f * float(i)), 1e-6) << "time " << cases[i].time;
        EXPECT_EQ(translations[i].frame, cases[i].frame) << "time " << cases[i].time;
        // Compared exactly, since translations pass through without arithmetic; the rotations
        // above go through sines and cosines and need a tolerance.
        EXPECT_EQ(translations[i].values, (std::vector<float>{float(i), 2.0f * float(i), -float(i)}));
    }
}

// Tries every length of two files against the reader. A cut is accepted only at an end that
// WholeEnds lists, so a block that is begun must be complete.
TEST_F(Ms3dPlugin, EveryCutFileIsRefusedUnlessItEndsBeforeAnOptionalBlock)
{
    for (const std::string& path : {Ms3dFixture("ms3d_skinned.ms3d"), ReferenceSamplePath("MS3D/twospheres.ms3d")}) {
        const std::vector<BYTE> bytes = ReadWhole(path);
        ASSERT_FALSE(bytes.empty()) << path;
        ms3d::Ms3dFile whole;
        kit::FormatError error;
        ASSERT_TRUE(ms3d::ReadMs3dFile(bytes, whole, error)) << path << ": " << error.what;
        const std::set<std::size_t> ends = WholeEnds(whole, bytes.size());
        SCOPED_TRACE(path);
        ExpectEveryPrefix(
            bytes,
            [](std::span<const std::uint8_t> cut) {
                // Fresh records for each cut, so that nothing read from one length can help the
                // next.
                ms3d::Ms3dFile file;
                kit::FormatError refusal;
                return ms3d::ReadMs3dFile(cut, file, refusal);
            },
            [] { return 0; },
            [&](std::size_t length) { return ends.count(length) ? PrefixAnswer::Accepted : PrefixAnswer::Refused; });
        // Through the plug-in: a cut inside the joints and one inside the
        // comments leave the character as it was.
        const std::size_t lastJointEnd = *ends.begin();
        // The middle of the file, one byte short of the last joint, and two bytes into whatever
        // follows the joints.
        for (const std::size_t length : {bytes.size() / 2, lastJointEnd - 1, lastJointEnd + 2}) {
            folder_.Write("cut.ms3d", std::vector<BYTE>(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)));
            OwnedCharacter character;
            // Compares a full dump from before and after, so an object or property left behind by
            // a refused file would show.
            const std::vector<std::string> before = Dump(character.Top(), true);
            EXPECT_EQ(Import(folder_.Path("cut.ms3d"), character.Get()), 1) << path << " cut to " << length;
            EXPECT_EQ(Dump(character.Top(), true), before) << path << " cut to " << length;
        }
    }
}

// Patches one field at a time in a good file. The length stays the same, so each refusal comes
// from the field's value and not from a cut.
TEST_F(Ms3dPlugin, DamagedFilesAreRefusedAndChangeNothing)
{
    const std::vector<BYTE> good = ReadWhole(Ms3dFixture("ms3d_skinned.ms3d"));
    ASSERT_FALSE(good.empty());
    // A name field holds its zero; a comment's text has none.
    auto find = [&](const char* text, bool withZero) {
        // A text that is not found gives the size of the file as its offset.
        const auto at = std::search(good.begin(), good.end(), text, text + std::strlen(text) + (withZero ? 1 : 0));
        return std::size_t(at - good.begin());
    };
    // A joint's name field is 32 bytes long and is followed by its parent's name, so adding 32
    // reaches the parent. Including the zero keeps "arm" from matching inside the comment "the
    // left arm".
    const std::size_t rootName = find("root", true), armParent = find("arm", true) + 32, rootParent = rootName + 32;
    // The arm's five rotation keys and one translation key (a time and three
    // values each) follow its names, angles, position and two counts.
    const std::size_t armKeys = armParent + 32 + 24 + 4;
    // The sub-version, then the first count, index and length.
    const std::size_t comments = find("the body", false) - 16;
    // Offsets follow the layout and patches are little-endian: {0, 0, 0xC0, 0x7F} is a NaN and {0,
    // 0, 0x80, 0x7F} infinity. Writing "arm" as the root's parent closes a loop, as the arm's
    // parent is the root; ParentsFirst relies on such files being refused. armKeys + 2 * 16 is the
    // third rotation key's time, and armKeys + 5 * 16 + 8 the second value of the translation key
    // behind the five rotations.
    const struct Case {
        const char* what;
        std::size_t at;
        std::vector<BYTE> patch;
    } cases[] = {
        {"another magic", 0, {'M', 'S', '3', 'D', '0', '0', '0', '0', '0', '1'}},
        {"a triangle naming vertex 4 of 4", 14 + 2 + 60 + 2 + 2, {4, 0}},
        {"the second triangle's last corner naming vertex 4 of 4", 14 + 2 + 60 + 2 + 70 + 2 + 4, {4, 0}},
        {"a group naming triangle 2 of 2", 14 + 2 + 60 + 2 + 140 + 2 + 35, {2, 0}},
        {"a vertex count beyond the file", 14, {0xFF, 0xFF}},
        {"a comment length beyond the file", comments + 12, {0, 0, 1, 0}},
        {"a negative comment count", comments + 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"a joint that is its own parent", armParent, {'a', 'r', 'm', 0}},
        {"two joints each the other's parent", rootParent, {'a', 'r', 'm', 0}},
        {"a frame rate that is no number", rootName - 1 - 2 - 12, {0, 0, 0xC0, 0x7F}},
        {"a vertex-extras sub-version 9", comments + 95, {9, 0, 0, 0}},
        {"a key time that is no number", armKeys + 2 * 16, {0, 0, 0xC0, 0x7F}},
        {"an infinite value in the last key", armKeys + 5 * 16 + 8, {0, 0, 0x80, 0x7F}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = good;
        // Keeps the copy below inside the file; a patch must replace bytes, not add any.
        ASSERT_LE(c.at + c.patch.size(), bytes.size()) << c.what;
        std::copy(c.patch.begin(), c.patch.end(), bytes.begin() + std::ptrdiff_t(c.at));
        folder_.Write("damaged.ms3d", bytes);
        OwnedCharacter character;
        const std::vector<std::string> before = Dump(character.Top(), true);
        EXPECT_EQ(Import(folder_.Path("damaged.ms3d"), character.Get()), 1) << c.what;
        EXPECT_EQ(Dump(character.Top(), true), before) << c.what;
    }
    OwnedCharacter character;
    // A file that cannot be opened has its own result, 2, apart from the 1 for a damaged one.
    EXPECT_EQ(Import(folder_.Path("missing.ms3d"), character.Get()), 2);
}

// What assimp counts in a file, against our reading of it: its meshes are
// our groups, its faces our triangles.
void HoldAgainstAssimp(const std::string& file)
{
    // Without a reference file the test is skipped. The skip and the ASSERTs leave only this
    // helper, so the tests below do nothing after calling it.
    const std::string path = ReferenceFilePath();
    if (path.empty())
        GTEST_SKIP() << "run by the reference check";
    std::map<std::string, long long> counts = ReadReferenceCounts(path);
    ASSERT_FALSE(counts.empty()) << path;
    // These tests do not use the Ms3dPlugin fixture, so the plug-in is loaded and registered here.
    CFormatPluginHarness plugin(L"FmtMs3d.dll");
    ASSERT_EQ(plugin.Register(TRUE), 0);
    OwnedCharacter character;
    ASSERT_EQ(plugin.Import(L"Import_ms3d", file, character.Get()), 0);
    // A name missing from the map reads as 0, so a count that assimp did not report fails against
    // a model that has some.
    EXPECT_EQ(LONG(CopyMesh(character.Get()).faces.size()), counts["faces"]) << file;
    EXPECT_EQ(CountsOf(character.Get()).groups, counts["meshes"]) << file;
    ComPtr<ISkeleton> skeleton;
    character.Get()->GetSkeleton(skeleton.put());
    LONG bones = -1;
    skeleton->get_BoneTotal(&bones);
    EXPECT_EQ(bones, counts["bones"]) << file;
    // assimp gives a file without materials a default one.
    EXPECT_EQ(std::max(CountsOf(character.Get()).materials, 1L), counts["materials"]) << file;
}

TEST(Ms3dReference, Readsjeep1LikeAssimp)
{
    HoldAgainstAssimp(ReferenceSamplePath("MS3D/jeep1.ms3d"));
}
TEST(Ms3dReference, ReadsWusonLikeAssimp)
{
    HoldAgainstAssimp(ReferenceSamplePath("MS3D/Wuson.ms3d"));
}
TEST(Ms3dReference, Readstwospheres_withmatsLikeAssimp)
{
    HoldAgainstAssimp(ReferenceSamplePath("MS3D/twospheres_withmats.ms3d"));
}
TEST(Ms3dReference, ReadsTheSkinnedFixtureLikeAssimp)
{
    HoldAgainstAssimp(Ms3dFixture("ms3d_skinned_plain.ms3d"));
}

TEST(Ms3dTexturePath, IsFoundFromTheModelsFolder)
{
    // Traced through the function: "..\" takes "hero\" off the folder, two of them take "models\"
    // as well, ".\" is dropped, a plain subfolder is appended with its slash turned, and a name
    // with a drive ignores the folder.
    const struct {
        const char *folder, *name, *expected;
    } cases[] = {
        {"C:\\models\\hero\\", "..\\tex\\skin.bmp", "C:\\models\\tex\\skin.bmp"},
        {"C:\\models\\hero\\", "../../skin.bmp", "C:\\skin.bmp"},
        {"C:\\models\\hero\\", ".\\skin.bmp", "C:\\models\\hero\\skin.bmp"},
        {"C:\\models\\hero\\", "maps/skin.bmp", "C:\\models\\hero\\maps\\skin.bmp"},
        {"C:\\models\\hero\\", "D:\\art\\skin.bmp", "D:\\art\\skin.bmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ms3d::ResolveTexturePath(c.folder, c.name), c.expected) << c.name;
}

} // namespace
