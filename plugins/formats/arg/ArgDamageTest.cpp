// Damaged and hostile ARG files: each is refused with its code, or read
// with the damaged reference as "none", and a refused file leaves the
// character it was read into as it was.
#include "ArgFormats.h"
#include "ArgLayout.h"
#include "EveryPrefix.h"
#include "FormatPluginHarness.h"
#include "InterchangeCharacter.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

// A small file with one of each record.
arg::ArgFile SmallFile()
{
    // The references in this file agree with each other: every index is 0 and has its record, and
    // the vertices name bone ID 4, which the one bone carries. A test that changes a single field
    // can therefore put the outcome down to that field.
    arg::ArgFile file;
    file.name = "Small";
    arg::ArgAnimation& animation = file.animations.emplace_back();
    animation.name = "Run";
    animation.frames = 10;
    animation.fps = 30.0f;
    animation.events.push_back({"Hit", 2, "x"});
    arg::ArgBone& bone = file.bones.emplace_back();
    bone.name = "Root";
    bone.id = 4;
    bone.matrix[0] = bone.matrix[5] = bone.matrix[10] = bone.matrix[15] = 1.0f;
    // The matrix is the identity with a translation of 0, 2, 0 in elements 12 to 14.
    bone.attachments.push_back({"Tip", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1}});
    // The list belongs to animation index 0 and holds a rotation key at frame 0, a translation key
    // at frame 4 and no scaling keys. Stored frames count from 0, so these are frames 1 and 5 in
    // the character.
    bone.keyLists.push_back({0, {{0, {0.1f, 0.2f, 0.3f}}}, {{4, {1, 2, 3}}}, {}});
    // The three vertices differ only in y, at 0, 1 and 2, and each hangs with full weight on bone
    // ID 4.
    for (int i = 0; i < 3; ++i) {
        arg::ArgVertex& vertex = file.vertices.emplace_back();
        vertex.position[1] = float(i);
        vertex.bones[0] = 4;
        vertex.weights[0] = 1.0f;
    }
    arg::ArgFace& face = file.faces.emplace_back();
    face.index[0] = 0, face.index[1] = 1, face.index[2] = 2;
    face.material = 0, face.group = 0, face.smoothing = 0;
    file.textures.push_back({"Map", 0, "map.bmp"});
    file.smoothingGroups.push_back({"Soft", 0, 30.0f});
    file.materials.push_back({"Paint", 0, 1, 2, 3, 4, 5.0f, 1.0f, {{0, 0}}});
    file.groups.push_back({"All", 0});
    return file;
}

// Drives the real plug-in DLL through the harness. Each test gets its own plug-in, scratch folder
// and character, and the character is given a name first so that a snapshot has something of its
// own to lose. Import answers 0 for a file that was read and 1 for one that was refused.
class ArgDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin_.Loaded());
        ASSERT_EQ(plugin_.Register(TRUE), 0);
        character_.Get()->put_Name(Bstr(L"Untouched").b);
    }

    // Imports the bytes into the character; the format code.
    int Import(const std::vector<std::uint8_t>& bytes)
    {
        // Every call writes to the same file name, so a test can import many damaged versions in a
        // row and the folder keeps just the last.
        folder_.Write("damaged.arg", bytes);
        return plugin_.Import(L"Import_arg", folder_.Path("damaged.arg"), character_.Get());
    }
    // Turns the character's tree into text lines, so that two snapshots can be compared whole and
    // a failure shows which line changed.
    std::vector<std::string> Snapshot() { return Dump(character_.Top(), true); }

    CFormatPluginHarness plugin_{L"FmtArg.dll"};
    CScratchFolder folder_;
    OwnedCharacter character_;
};

// Runs the cuts through the whole plug-in, file and character included, which is why it uses the
// small file: each prefix costs one import. The snapshot callback lets the helper compare the
// character's state as it goes.
TEST_F(ArgDamage, EveryCutOfASmallFileIsRefusedAndChangesNothing)
{
    const std::vector<std::uint8_t> valid = arg::WriteArgFile(SmallFile());
    ExpectEveryPrefixRefused(
        valid,
        [&](std::span<const std::uint8_t> bytes) {
            // True means the cut was accepted. Any code but 1 counts as accepted here, so a cut
            // that fails with another code fails the test too.
            return Import(std::vector<std::uint8_t>(bytes.begin(), bytes.end())) != 1;
        },
        [&] { return Snapshot(); });
}

// Uses a fuller character than the small file, and calls the reader directly without a plug-in or
// a target character. The callback returns the reader's own result, true for a file it accepted,
// and starts each cut with an empty record.
TEST(ArgFileCuts, EveryCutOfAFullCharacterIsRefusedByTheReader)
{
    OwnedCharacter source;
    FillForInterchange(source.Get());
    arg::ArgFile file;
    ASSERT_TRUE(arg::GatherCharacter(source.Get(), file));
    const std::vector<std::uint8_t> valid = arg::WriteArgFile(file);
    ExpectEveryPrefixRefused(valid, [](std::span<const std::uint8_t> bytes) {
        arg::ArgFile read;
        kit::FormatError error;
        return arg::ReadArgFile(bytes, read, error);
    });
}

TEST_F(ArgDamage, HostileFilesAreRefusedWithTheirCodeAndChangeNothing)
{
    // Each case gets both the record and its written bytes. It either patches the bytes in place,
    // for damage the writer would not produce, or changes the record and writes the bytes again.
    // Only the bytes are imported, so a case that changes the record must rewrite them.
    struct Case {
        const char* what;
        void (*damage)(arg::ArgFile& file, std::vector<std::uint8_t>& bytes);
    } cases[] = {
        {"version 1.3", [](arg::ArgFile&, std::vector<std::uint8_t>& b) { b[0] = 3; }},
        {"magic arg01", [](arg::ArgFile&, std::vector<std::uint8_t>& b) { b[8] = '1'; }},
        {"an animation count beyond the file",
         [](arg::ArgFile&, std::vector<std::uint8_t>& b) { std::memcpy(&b[73], "\xFF\xFF\xFF\x0F", 4); }},
        {"a negative animation count",
         [](arg::ArgFile&, std::vector<std::uint8_t>& b) { std::memcpy(&b[73], "\xFF\xFF\xFF\xFF", 4); }},
        {"300 nested bones",
         [](arg::ArgFile& f, std::vector<std::uint8_t>& b) {
             // Adds 299 bones below the root, 300 levels in all. The pointer stays good because
             // each step adds to the child list of the newest bone and never to the list that
             // holds it.
             arg::ArgBone* bone = &f.bones[0];
             for (int i = 0; i < 299; ++i) {
                 bone->children.emplace_back().name = "Deep";
                 bone = &bone->children.back();
             }
             b = arg::WriteArgFile(f);
         }},
        {"face index 9 of 8 vertices",
         [](arg::ArgFile& f, std::vector<std::uint8_t>& b) {
             // Eight vertices allow indexes 0 to 7, so 9 is out of range although the face itself
             // is complete.
             f.vertices.resize(8);
             f.faces[0].index[1] = 9;
             b = arg::WriteArgFile(f);
         }},
        {"a texture count beyond the file",
         [](arg::ArgFile& f, std::vector<std::uint8_t>& b) {
             // With these four lists empty the file ends in their four counts of 4 bytes each. The
             // texture count is the first of them, 16 bytes from the end, and is set to 65,536
             // with no bytes left behind it.
             f.textures.clear();
             f.smoothingGroups.clear();
             f.materials.clear();
             f.groups.clear();
             b = arg::WriteArgFile(f);
             std::memcpy(&b[b.size() - 16], "\x00\x00\x01\x00", 4);
         }},
        {"a key count beyond the file",
         [](arg::ArgFile& f, std::vector<std::uint8_t>& b) {
             // One scaling key takes 16 bytes, a 4-byte frame and three floats, and its count
             // takes 4 more. The count to damage therefore starts 20 bytes before the end of the
             // bone's record.
             f.bones[0].keyLists[0].scaling.resize(1);
             b = arg::WriteArgFile(f);
             // The bone's record ends with this list's scaling keys; the model section follows.
             arg::ArgFile model = f;
             // Measures the model section by writing the file without animations and bones, then
             // taking off the 73 bytes before the animation count and the 8 bytes of the two empty
             // counts. The patch position so follows the small file when its model part changes.
             model.animations.clear();
             model.bones.clear();
             const std::size_t modelBytes = arg::WriteArgFile(model).size() - 73 - 8;
             std::memcpy(&b[b.size() - modelBytes - 20], "\x00\x00\x00\x40", 4);
         }},
    };
    for (const Case& c : cases) {
        arg::ArgFile file = SmallFile();
        std::vector<std::uint8_t> bytes = arg::WriteArgFile(file);
        c.damage(file, bytes);
        // The character is shared by all the cases, so the snapshot is taken anew for each. A
        // change made by one case is then reported once and not again by those after it.
        const std::vector<std::string> before = Snapshot();
        EXPECT_EQ(Import(bytes), 1) << c.what;
        EXPECT_EQ(Snapshot(), before) << c.what;
    }
}

// The bytes are complete and every count fits, so the refusal can come only from the value. Each
// case puts one NaN or infinity into one field, and together they cover the animation, bone,
// attachment, key, smoothing group and material records.
TEST_F(ArgDamage, ANumberTheCharacterWouldRefuseRefusesTheFile)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        void (*damage)(arg::ArgFile& file, float value);
        float value;
    } cases[] = {
        {"animation FPS", [](arg::ArgFile& f, float v) { f.animations[0].fps = v; }, nan},
        {"pitch start", [](arg::ArgFile& f, float v) { f.bones[0].limits[0] = v; }, inf},
        {"roll sweep", [](arg::ArgFile& f, float v) { f.bones[0].limits[5] = v; }, -inf},
        {"bone matrix", [](arg::ArgFile& f, float v) { f.bones[0].matrix[12] = v; }, nan},
        {"attachment matrix", [](arg::ArgFile& f, float v) { f.bones[0].attachments[0].matrix[13] = v; }, inf},
        {"rotation key", [](arg::ArgFile& f, float v) { f.bones[0].keyLists[0].rotation[0].values[1] = v; }, nan},
        {"translation key", [](arg::ArgFile& f, float v) { f.bones[0].keyLists[0].translation[0].values[2] = v; }, inf},
        {"smoothing threshold", [](arg::ArgFile& f, float v) { f.smoothingGroups[0].threshold = v; }, nan},
        {"shininess", [](arg::ArgFile& f, float v) { f.materials[0].shininess = v; }, inf},
        {"opacity", [](arg::ArgFile& f, float v) { f.materials[0].opacity = v; }, nan},
    };
    for (const Case& c : cases) {
        arg::ArgFile file = SmallFile();
        c.damage(file, c.value);
        const std::vector<std::string> before = Snapshot();
        EXPECT_EQ(Import(arg::WriteArgFile(file)), 1) << c.what;
        EXPECT_EQ(Snapshot(), before) << c.what;
    }
}

TEST_F(ArgDamage, ADegenerateFacesNaNNormalsComeInAndGoOutByteForByte)
{
    // A face whose corners coincide has no direction: its stored normals are
    // NaN, and the mesh keeps them as they are.
    arg::ArgFile file = SmallFile();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The vertices differed only in y, so this puts all three corners in one place.
    for (int i = 0; i < 3; ++i)
        file.vertices[std::size_t(i)].position[1] = 0.0f;
    for (float& value : file.faces[0].faceNormal)
        value = nan;
    for (auto& normal : file.faces[0].normals)
        normal[0] = normal[1] = normal[2] = nan;
    ASSERT_EQ(Import(arg::WriteArgFile(file)), 0);

    // Goes round twice: the file exported from the first character is read into a fresh one and
    // exported again. Anything the import or the export altered about the NaNs would show as a
    // difference between the two files.
    ASSERT_EQ(plugin_.Export(L"Export_arg", folder_.Path("first.arg"), character_.Get()), 0);
    OwnedCharacter copy;
    ASSERT_EQ(plugin_.Import(L"Import_arg", folder_.Path("first.arg"), copy.Get()), 0);
    ASSERT_EQ(plugin_.Export(L"Export_arg", folder_.Path("second.arg"), copy.Get()), 0);
    // The files are compared as bytes because a NaN is not equal to itself, so comparing the
    // floats would fail even where they were kept.
    const std::vector<BYTE> first = folder_.Read("first.arg"), second = folder_.Read("second.arg");
    EXPECT_EQ(first, second);

    arg::ArgFile back;
    kit::FormatError error;
    ASSERT_TRUE(arg::ReadArgFile(first, back, error)) << error.what;
    ASSERT_EQ(back.faces.size(), 1u);
    for (float value : back.faces[0].faceNormal)
        EXPECT_TRUE(std::isnan(value));
    for (const auto& normal : back.faces[0].normals)
        EXPECT_TRUE(std::isnan(normal[0]) && std::isnan(normal[1]) && std::isnan(normal[2]));
}

TEST_F(ArgDamage, ReferencesNoRecordCarriesAreNone)
{
    // Breaks each kind of reference in its own way: negative indexes for the material, the layer's
    // texture and the key list's animation, an index past the last group, and a bone ID without
    // its bone. The smoothing index stays valid, to show that good references in the same face
    // still resolve.
    arg::ArgFile file = SmallFile();
    file.faces[0].material = -7;
    file.faces[0].group = 5;
    file.faces[0].smoothing = 0;
    file.vertices[1].bones[0] = 7; // no bone carries ID 7
    file.materials[0].layers[0].texture = -3;
    file.bones[0].keyLists.push_back({-9, {}, {{0, {9, 9, 9}}}, {}});
    ASSERT_EQ(Import(arg::WriteArgFile(file)), 0);

    ComPtr<IMesh> mesh;
    ASSERT_EQ(character_.Get()->GetDefaultMesh(mesh.put()), S_OK);
    tagVornVertex* vertices = nullptr;
    tagVornTriangle* faces = nullptr;
    LONG vertexCount = 0, faceCount = 0;
    // The vertex and face pointers belong to the lock, so everything read through them comes
    // before UnlockMesh.
    ASSERT_EQ(mesh->LockMesh(&vertices, &vertexCount, &faces, &faceCount), S_OK);
    ASSERT_EQ(faceCount, 1);
    EXPECT_EQ(faces[0].matID, ULONG(-1)) << "index -7";
    EXPECT_EQ(faces[0].groupID, ULONG(-1)) << "an index no record carries";
    EXPECT_NE(faces[0].smoothID, ULONG(-1));
    EXPECT_EQ(vertices[1].matrixIndex[0], 0) << "bone ID 7 without its bone";
    // Vertex 0 names bone ID 4, which exists. Its non-zero ID shows that the 0 above comes from
    // the missing bone and not from all bones being dropped.
    EXPECT_NE(vertices[0].matrixIndex[0], 0);
    mesh->UnlockMesh();

    ComPtr<IModel> model;
    character_.Get()->GetModel(model.put());
    ComPtr<IMaterial> paint;
    ASSERT_EQ(model->GetMaterialByName(Bstr(L"Paint").b, paint.put()), S_OK);
    ComPtr<ITexture> layered;
    paint->GetTextureFromLayerByType(0, layered.put());
    EXPECT_FALSE(layered) << "a layer whose texture index is -3 has none";
}

TEST_F(ArgDamage, AStoredFrameZeroLandsOnFrameOneAndLoopingIsAnyNonZeroByte)
{
    // The event is stored at frame 0 and reaches the character as frame 1; gathering takes the one
    // off again, so 0 must come back. The translation key goes from 4 to 5 and back to 4 in the
    // same way. A looping byte of 2 checks that import does not compare with 1.
    arg::ArgFile file = SmallFile();
    file.animations[0].looping = 2;
    file.animations[0].events[0].frame = 0;
    ASSERT_EQ(Import(arg::WriteArgFile(file)), 0);
    ComPtr<IAnimation> run;
    ASSERT_EQ(character_.Get()->GetAnimByName(Bstr(L"Run").b, run.put()), S_OK);
    VARIANT_BOOL looping = VARIANT_FALSE;
    run->get_Looping(&looping);
    EXPECT_TRUE(looping);

    arg::ArgFile back;
    ASSERT_TRUE(arg::GatherCharacter(character_.Get(), back));
    ASSERT_EQ(back.animations.size(), 1u);
    ASSERT_EQ(back.animations[0].events.size(), 1u);
    EXPECT_EQ(back.animations[0].events[0].frame, 0);
    ASSERT_EQ(back.bones.size(), 1u);
    ASSERT_FALSE(back.bones[0].keyLists.empty());
    const arg::ArgKeyList& keys = back.bones[0].keyLists[0];
    ASSERT_EQ(keys.rotation.size(), 1u);
    EXPECT_EQ(keys.rotation[0].frame, 0);
    // The angles pass through a matrix and back on the way, so they are compared with a tolerance
    // and not exactly.
    EXPECT_NEAR(keys.rotation[0].values[2], 0.3f, 1e-5);
    ASSERT_EQ(keys.translation.size(), 1u);
    EXPECT_EQ(keys.translation[0].frame, 4);
}

TEST_F(ArgDamage, TheLargestMeshFacesCanIndexIsWritten)
{
    // The character's mesh holds no more vertices than this, so the
    // exporter's refusal of a larger one cannot be reached from here.
    OwnedCharacter big;
    ComPtr<IMesh> mesh;
    ASSERT_EQ(big.Get()->GetDefaultMesh(mesh.put()), S_OK);
    std::vector<tagVornVertex> vertices(65536);
    tagVornTriangle face{};
    // 65535 is the last vertex of 65,536 and also the largest value a 16-bit index holds, so this
    // face reaches the limit from both sides.
    face.index[0] = 65535, face.index[1] = 1, face.index[2] = 2;
    ASSERT_EQ(mesh->SetData(vertices.data(), LONG(vertices.size()), &face, 1, 0), S_OK);
    EXPECT_EQ(plugin_.Export(L"Export_arg", folder_.Path("big.arg"), big.Get()), 0);
    // 105 bytes are the file without its mesh records, 116 the one face and 30 each vertex:
    // 1,966,301 bytes in all. A change to the size of any of these records shows up here.
    EXPECT_EQ(folder_.Read("big.arg").size(), 105u + 116u + 65536u * 30u);
    OwnedCharacter back;
    EXPECT_EQ(plugin_.Import(L"Import_arg", folder_.Path("big.arg"), back.Get()), 0);
}

TEST_F(ArgDamage, ExportIntoAMissingFolderIsCode2AndLeavesNothing)
{
    // The folder must stay empty as well, so a failed export may leave neither the target nor a
    // temporary file behind.
    EXPECT_EQ(plugin_.Export(L"Export_arg", folder_.Path("no such folder\\x.arg"), character_.Get()), 2);
    EXPECT_TRUE(folder_.Names().empty());
}

} // namespace
