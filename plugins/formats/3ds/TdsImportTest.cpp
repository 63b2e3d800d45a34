// 3DS import through the real plug-in: the samples, small files made here
// chunk by chunk, and damaged files that are refused with the character
// left as it was.
#include "EveryPrefix.h"
#include "FormatHandlers.h"
#include "FormatPluginHarness.h"
#include "InterchangeCharacter.h"
#include "ReferenceFile.h"
#include "ScratchFolder.h"
#include "TdsFormats.h"
#include "TextConversion.h"
#include "mesh/MeshLock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as 3DS stores its numbers whatever the host's own order. Bits above the
// sixteenth are dropped, so callers keep counts and ids within 65535.
void Put16(Bytes& b, unsigned v)
{
    b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8));
}
// Splits the value into halves and writes the low one first: 0x12345678 becomes 78 56 34 12.
void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF), Put16(b, v >> 16);
}
// Copies the float's bit pattern instead of converting its value, so 1.0f goes out as 0x3F800000,
// in the bytes 00 00 80 3F.
void PutFloat(Bytes& b, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}
// The closing zero is the only mark of where the name ends. There is no length and no padding, so
// whatever follows starts right behind it.
void PutString(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
// A chunk is a 16-bit id, a 32-bit length and the payload. The length counts its own six header
// bytes, so an empty payload gives 6. Nested chunks are simply payload that was built by an
// earlier call, which is why the builders below work from the inside out.
Bytes Chunk(unsigned id, const Bytes& payload)
{
    Bytes b;
    Put16(b, id);
    Put32(b, std::uint32_t(payload.size() + 6));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
// Lays finished chunks side by side without a header of their own, which makes them siblings once
// the result is passed to Chunk as payload.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& part : parts)
        b.insert(b.end(), part.begin(), part.end());
    return b;
}

// The point list is a 16-bit count and then x, y and z per point. Three points give 2 + 36 bytes
// of payload and a chunk of 44.
Bytes Points(std::initializer_list<std::array<float, 3>> points)
{
    Bytes b;
    Put16(b, unsigned(points.size()));
    for (const auto& p : points)
        for (float f : p)
            PutFloat(b, f);
    return Chunk(0x4110, b);
}

// A face list of `count` faces (0, 1, 2), with its own chunks behind them.
Bytes Faces(unsigned count, const Bytes& nested = {})
{
    // A face takes eight bytes, three point indices and one more 16-bit word. With nothing nested,
    // the last face therefore fills the last eight bytes of the chunk, which the damaged-file test
    // relies on to find an index.
    Bytes b;
    Put16(b, count);
    for (unsigned i = 0; i < count; ++i)
        Put16(b, 0), Put16(b, 1), Put16(b, 2), Put16(b, 7);
    b.insert(b.end(), nested.begin(), nested.end());
    return Chunk(0x4120, b);
}

// The name comes first as plain bytes and the mesh chunk follows its closing zero, so the mesh
// starts at an offset that depends on the name's length.
Bytes Object(const std::string& name, const Bytes& mesh)
{
    Bytes b;
    PutString(b, name);
    const Bytes tri = Chunk(0x4100, mesh);
    b.insert(b.end(), tri.begin(), tri.end());
    return Chunk(0x4000, b);
}

// Nodes refer to each other by the id given here, not by their order in the file. A parent of -1
// is masked to 0xFFFF, which marks a node without a parent.
Bytes Node(int id, const std::string& name, int parent)
{
    Bytes idBytes, header;
    Put16(idBytes, unsigned(id));
    PutString(header, name);
    Put16(header, 0), Put16(header, 0), Put16(header, unsigned(parent) & 0xFFFF);
    return Chunk(0xB002, Join({Chunk(0xB030, idBytes), Chunk(0xB010, header)}));
}

// An empty keyframer leaves its chunk out altogether instead of writing one without content, so
// most scenes here carry no hierarchy at all.
Bytes Scene(const Bytes& editor, const Bytes& keyframer = {})
{
    return Chunk(0x4D4D, Join({Chunk(0x3D3D, editor), keyframer.empty() ? Bytes() : Chunk(0xB000, keyframer)}));
}

// A sample that can't be opened yields no bytes and no error, so a caller that needs content has
// to check for it.
Bytes ReadSample(const std::string& relative)
{
    std::ifstream in(ReferenceSamplePath(relative), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// What the tests compare after an import. The bone names cover the whole tree, a parent ahead of
// its children.
struct Counts {
    std::size_t vertices = 0, faces = 0;
    std::vector<std::string> bones, groups, materials;
};

// Gives an empty name for an object that doesn't offer IUserObject, since the buffer starts zeroed
// and is then left untouched.
std::string NameOf(IUnknown* object)
{
    const ComPtr<IUserObject> user = kit::Ask<IUserObject>(object);
    wchar_t name[512] = {};
    if (user)
        user->GetName(name, 512);
    return WideToAnsi(static_cast<const wchar_t*>(name));
}

// Walks depth first and adds a bone before going into its children. The skeleton itself is passed
// as the first parent, and its own name is not added.
void BoneNames(IUnknown* parent, std::vector<std::string>& names)
{
    kit::EachChild<IBone>(parent, [&](IBone* bone) {
        names.push_back(NameOf(bone));
        BoneNames(bone, names);
    });
}

// Gathers everything through the character's interfaces and checks none of the calls, so the
// character must already have a default mesh, a skeleton and a model.
Counts CountsOf(ICharacter* character)
{
    Counts counts;
    ComPtr<IMesh> mesh;
    character->GetDefaultMesh(mesh.put());
    mesh->GetVertexCount(reinterpret_cast<LONG*>(&counts.vertices));
    LONG faces = 0;
    mesh->GetFaceCount(&faces);
    counts.faces = std::size_t(faces);
    ComPtr<ISkeleton> skeleton;
    character->GetSkeleton(skeleton.put());
    BoneNames(skeleton.Get(), counts.bones);
    ComPtr<IModel> model;
    character->GetModel(model.put());
    ComPtr<IUserObject> groups, materials;
    model->GetGroups(groups.put());
    model->GetMaterials(materials.put());
    kit::EachChild<IUserObject>(groups.Get(), [&](IUserObject* g) { counts.groups.push_back(NameOf(g)); });
    kit::EachChild<IUserObject>(materials.Get(), [&](IUserObject* m) { counts.materials.push_back(NameOf(m)); });
    return counts;
}

class TdsImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test calls into a
        // plug-in that did not load or register.
        ASSERT_TRUE(plugin_.Loaded()) << "Plugins\\Fmt3ds.dll with RegisterEventHandlers and GetSchema";
        ASSERT_EQ(plugin_.Register(TRUE), 0);
    }
    int Import(const std::string& path, ICharacter* target) { return plugin_.Import(L"Import_3ds", path, target); }
    // Goes through a real file because the importer takes a path. The same name is used for each
    // call, so a second import in one test reads the newly written bytes. The tests expect 0 for
    // an accepted file and 1 for a refused one.
    int ImportBytes(const Bytes& bytes, ICharacter* target)
    {
        folder_.Write("t.3ds", std::vector<BYTE>(bytes.begin(), bytes.end()));
        return Import(folder_.Path("t.3ds"), target);
    }

    CFormatPluginHarness plugin_{L"Fmt3ds.dll"};
    CScratchFolder folder_;
};

TEST_F(TdsImport, HandsOutItsSchemaAndItsOwnDescription)
{
    // The schema's description and the class's differ in the case of one letter, so the two
    // strings are checked separately and one can't be replaced by the other.
    const std::string text = plugin_.SchemaText();
    EXPECT_NE(text.find("<Importer name=\"Import_3ds\" Desc=\"AutoDesk 3DS Files\" FileExtension=\".3ds\""),
              std::string::npos);
    EXPECT_NE(text.find("{427EBF0E-2EE7-4BD2-AE2D-1DAAAAF8E049}"), std::string::npos);
    EXPECT_STREQ(tds::C3dsImport().GetDescription(), "Autodesk 3DS Files");
}

TEST_F(TdsImport, ReadsTheSamplesObjectsAsBonesAndFaceGroups)
{
    struct Case {
        const char* file;
        std::size_t bones, groups, vertices, faces;
        const char* material;
    } cases[] = {
        {"3DS/test1.3ds", 9, 9, 288, 108, nullptr},
        {"3DS/fels.3ds", 1, 1, 386, 768, nullptr},
        {"3DS/RotatingCube.3DS", 1, 1, 26, 12, nullptr},
        {"3DS/cubes_with_alpha.3DS", 5, 5, 0, 60, "Transparent"},
        // The camera is a named object too: a bone without faces.
        {"3DS/CameraRollAnimWithChildObject.3ds", 3, 2, 0, 24, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OwnedCharacter character;
        ASSERT_EQ(Import(ReferenceSamplePath(c.file), character.Get()), 0);
        const Counts counts = CountsOf(character.Get());
        EXPECT_EQ(counts.bones.size(), c.bones);
        EXPECT_EQ(counts.groups.size(), c.groups) << "a face group per triangle object";
        // A zero in the table means the vertex count is not checked for that sample, not that the
        // mesh is empty. A null material is skipped in the same way.
        if (c.vertices) {
            EXPECT_EQ(counts.vertices, c.vertices);
        }
        EXPECT_EQ(counts.faces, c.faces);
        if (c.material) {
            EXPECT_NE(std::find(counts.materials.begin(), counts.materials.end(), c.material), counts.materials.end());
        }
    }
}

TEST_F(TdsImport, PutsAChildObjectUnderItsKeyframerParent)
{
    OwnedCharacter character;
    // Both objects sit side by side in the editor chunk. Only the nodes relate them: Leg names 0
    // as its parent, which is the id of Hips.
    ASSERT_EQ(ImportBytes(Scene(Join({Object("Hips", Join({Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces(1)})),
                                      Object("Leg", Join({Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces(1)}))}),
                                Join({Node(0, "Hips", -1), Node(1, "Leg", 0)})),
                          character.Get()),
              0);
    ComPtr<ISkeleton> skeleton;
    character.Get()->GetSkeleton(skeleton.put());
    ComPtr<IBone> leg, parent;
    ASSERT_EQ(skeleton->GetBoneByName(Bstr(L"Leg").b, leg.put()), S_OK);
    ASSERT_EQ(leg->GetParentBone(parent.put()), S_OK);
    EXPECT_EQ(NameOf(parent.Get()), "Hips");
    // The skeleton counts just its direct children. Two bones were made, so a count of 1 shows
    // that Leg was moved under Hips and not also left at the top.
    LONG top = 0;
    skeleton->get_BoneCount(&top);
    EXPECT_EQ(top, 1);
}

// The parent here is a camera, which has no triangles. It must still get a bone, or Box02 would
// have nothing to hang from.
TEST_F(TdsImport, PutsTheSamplesChildObjectUnderItsCamera)
{
    OwnedCharacter character;
    ASSERT_EQ(Import(ReferenceSamplePath("3DS/CameraRollAnimWithChildObject.3ds"), character.Get()), 0);
    ComPtr<ISkeleton> skeleton;
    character.Get()->GetSkeleton(skeleton.put());
    ComPtr<IBone> child, parent;
    ASSERT_EQ(skeleton->GetBoneByName(Bstr(L"Box02").b, child.put()), S_OK);
    ASSERT_EQ(child->GetParentBone(parent.put()), S_OK);
    EXPECT_EQ(NameOf(parent.Get()), "Camera01");
}

TEST_F(TdsImport, TurnsPointsFacesAndCoordinatesIntoTheEditorsAxes)
{
    Bytes uvs;
    Put16(uvs, 3);
    for (float f : {0.25f, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f})
        PutFloat(uvs, f);
    // Masks 0 and 1 share the group of bit 0; 0x6 is in the group of bit 1.
    Bytes smoothing;
    // One mask per face, in face order: face 0 gets 0x6, face 1 gets 0 and face 2 gets 0x1. That
    // is why faces 1 and 2 must agree below while face 0 differs from them.
    for (std::uint32_t mask : {0x6u, 0x0u, 0x1u})
        Put32(smoothing, mask);
    OwnedCharacter character;
    ASSERT_EQ(ImportBytes(Scene(Object("Box", Join({Points({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
                                                    Faces(3, Chunk(0x4150, smoothing)), Chunk(0x4140, uvs)}))),
                          character.Get()),
              0);
    ComPtr<IMesh> mesh;
    character.Get()->GetDefaultMesh(mesh.put());
    CMeshLock lock(mesh.Get());
    ASSERT_TRUE(lock.Locked());
    ASSERT_EQ(lock.vertexCount, 3);
    ASSERT_EQ(lock.faceCount, 3);
    // The file's (x, y, z) becomes (x, z, -y), so the point (1, 2, 3) arrives as (1, 3, -2).
    EXPECT_EQ(lock.vertices[0].x, 1.0f);
    EXPECT_EQ(lock.vertices[0].y, 3.0f);
    EXPECT_EQ(lock.vertices[0].z, -2.0f);
    EXPECT_EQ(lock.vertices[0].blend0, 1.0f) << "bound wholly to the object's bone";
    // Index 0 is not the object's bone, so a vertex left at the default would be caught here.
    EXPECT_NE(lock.vertices[0].matrixIndex[0], 0);
    // The second and third corners are swapped: the file's 0, 1, 2 is stored as 0, 2, 1.
    EXPECT_EQ(lock.faces[0].index[0], 0);
    EXPECT_EQ(lock.faces[0].index[1], 2);
    EXPECT_EQ(lock.faces[0].index[2], 1);
    EXPECT_FLOAT_EQ(lock.faces[0].uv[0].x, 0.25f);
    // The vertical coordinate is flipped to 1 - v, so 0.25 becomes 0.75 while the horizontal one
    // stays as it is.
    EXPECT_FLOAT_EQ(lock.faces[0].uv[0].y, 0.75f);
    EXPECT_NE(lock.faces[0].smoothID, ULONG(-1));
    EXPECT_EQ(lock.faces[1].smoothID, lock.faces[2].smoothID);
    EXPECT_NE(lock.faces[0].smoothID, lock.faces[1].smoothID);
}

// Every object's faces name its own points, behind those of the objects
// before it and of what the mesh held before the import.
TEST_F(TdsImport, EachObjectsFacesNameItsOwnPointsBehindWhatTheMeshHeld)
{
    // The two triangles share no point, so a face that picked up the other object's vertices would
    // show wrong coordinates and not pass by chance.
    const std::array<float, 3> a[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::array<float, 3> b[3] = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    const Bytes scene = Scene(Join({Object("A", Join({Points({a[0], a[1], a[2]}), Faces(1)})),
                                    Object("B", Join({Points({b[0], b[1], b[2]}), Faces(1)}))}));
    OwnedCharacter character;
    ASSERT_EQ(ImportBytes(scene, character.Get()), 0);
    // The second import goes into the same character and must add to it: six vertices and two
    // faces per import make the 12 and 4 expected below.
    ASSERT_EQ(ImportBytes(scene, character.Get()), 0);
    ComPtr<IMesh> mesh;
    character.Get()->GetDefaultMesh(mesh.put());
    CMeshLock lock(mesh.Get());
    ASSERT_TRUE(lock.Locked());
    ASSERT_EQ(lock.vertexCount, 12);
    ASSERT_EQ(lock.faceCount, 4);
    for (LONG f = 0; f < 4; ++f) {
        const std::array<float, 3>* points = f % 2 == 0 ? a : b;
        // The file's corners 0, 1, 2 are the face's 0, 2, 1.
        const int corner[3] = {0, 2, 1};
        for (int c = 0; c < 3; ++c) {
            const USHORT index = lock.faces[f].index[c];
            ASSERT_LT(index, 12) << f;
            // Each object brings three points and one face, so face f owns the vertices 3f to 3f +
            // 2. Face 3, the B of the second import, must use 9, 11 and 10; indices that ignored
            // the earlier points would divide to 0.
            EXPECT_EQ(index / 3, f) << "face " << f << " corner " << c;
            const std::array<float, 3>& p = points[corner[c]];
            EXPECT_EQ(lock.vertices[index].x, p[0]) << f << " " << c;
            EXPECT_EQ(lock.vertices[index].y, p[2]) << f << " " << c;
            EXPECT_EQ(lock.vertices[index].z, -p[1]) << f << " " << c;
        }
    }
    EXPECT_NE(lock.faces[0].groupID, lock.faces[2].groupID) << "each import makes its own face groups";
}

TEST_F(TdsImport, MaterialsKeepTheirColoursShininessAndTwoSidedFaces)
{
    // Red, green and blue in file order. The material returns them with red in the lowest byte and
    // full alpha on top, hence 0xFF302010 below.
    Bytes colour = Chunk(0x0011, {0x10, 0x20, 0x30});
    Bytes shininess;
    Put16(shininess, 50);
    Bytes name;
    PutString(name, "Paint");
    Bytes map;
    PutString(map, "paint.bmp");
    // The 0xA081 chunk is empty because its presence alone makes the material two-sided.
    const Bytes material =
        Chunk(0xAFFF, Join({Chunk(0xA000, name), Chunk(0xA020, colour), Chunk(0xA040, Chunk(0x0030, shininess)),
                            Chunk(0xA081, {}), Chunk(0xA200, Chunk(0xA300, map))}));
    Bytes group;
    // The face group names its material by text, so this string must match the material's name.
    // Ten face numbers follow, 0, 3, 6 and so on up to 27, out of the hundred faces.
    PutString(group, "Paint");
    Put16(group, 10);
    for (unsigned i = 0; i < 10; ++i)
        Put16(group, i * 3);
    OwnedCharacter character;
    ASSERT_EQ(ImportBytes(Scene(Join({material, Object("Box", Join({Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                                    Faces(100, Chunk(0x4130, group))}))})),
                          character.Get()),
              0);
    ComPtr<IModel> model;
    character.Get()->GetModel(model.put());
    ComPtr<IMaterial> paint;
    ASSERT_EQ(model->GetMaterialByName(Bstr(L"Paint").b, paint.put()), S_OK);
    OLE_COLOR diffuse = 0;
    float shine = 0;
    paint->get_diffuse(&diffuse);
    paint->get_Shininess(&shine);
    EXPECT_EQ(diffuse, 0xFF302010u);
    // The file's 50 is read as a percentage of 128, which gives 64.
    EXPECT_FLOAT_EQ(shine, 64.0f);
    ComPtr<ITexture> texture;
    // The test writes no paint.bmp, and still expects a texture on layer 0.
    EXPECT_EQ(paint->GetTextureFromLayerByType(0, texture.put()), S_OK);
    ULONG paintId = 0;
    paint->get_ID(&paintId);
    ComPtr<IMesh> mesh;
    character.Get()->GetDefaultMesh(mesh.put());
    CMeshLock lock(mesh.Get());
    // The hundred faces of the file come first, and the ten that carry the two-sided material are
    // repeated behind them as back faces.
    ASSERT_EQ(lock.faceCount, 110);
    // Face 3 is in the group's list and face 4 is not, so face 4 keeps the id -1 that stands for
    // no material.
    EXPECT_EQ(lock.faces[3].matID, paintId);
    EXPECT_EQ(lock.faces[4].matID, ULONG(-1));
    ComPtr<ISmoothingGroup> twoSided;
    ASSERT_EQ(model->GetSmoothingGroupByName(Bstr(L"TwoSidedMaterials").b, twoSided.put()), S_OK);
    ULONG twoSidedId = 0;
    twoSided->get_ID(&twoSidedId);
    for (LONG f = 100; f < 110; ++f) {
        EXPECT_EQ(lock.faces[f].smoothID, twoSidedId) << f;
        // All the file's faces use the same three points, so face 0 can stand for the front of any
        // back face.
        EXPECT_EQ(lock.faces[f].index[1], lock.faces[0].index[2]) << "winding reversed";
    }
}

TEST_F(TdsImport, EveryCutOfTest1IsRefusedAndChangesNothing)
{
    const Bytes valid = ReadSample("3DS/test1.3ds");
    // Also guards the lengths below, where size() - 1 would wrap around for an empty sample.
    ASSERT_FALSE(valid.empty());
    // The reader alone for each cut, then the plug-in on a few.
    ExpectEveryPrefixRefused(valid, [](std::span<const std::uint8_t> bytes) {
        tds::TdsFile file;
        kit::FormatError error;
        return tds::ReadTdsFile(Bytes(bytes.begin(), bytes.end()), file, error);
    });
    // Nothing at all, less than one six-byte chunk header, half the file, and all but the last
    // byte.
    for (std::size_t length : {std::size_t(0), std::size_t(5), valid.size() / 2, valid.size() - 1}) {
        OwnedCharacter character;
        const std::vector<std::string> before = Dump(character.Top(), true);
        EXPECT_EQ(ImportBytes(Bytes(valid.begin(), valid.begin() + std::ptrdiff_t(length)), character.Get()), 1)
            << length;
        EXPECT_EQ(Dump(character.Top(), true), before) << length;
    }
}

TEST_F(TdsImport, RefusesDamagedFilesAndLeavesTheCharacterAsItWas)
{
    const Bytes triangle = Join({Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces(1)});
    // Overwrites a length field in a copy. In a scene the main chunk's length is at offset 2, and
    // the editor chunk starts at 6 with its length at 8.
    auto withLength = [](Bytes b, std::size_t at, std::uint32_t length) {
        std::memcpy(&b[at], &length, 4);
        return b;
    };
    const Bytes good = Scene(Object("Box", triangle));
    // The scene ends with its single face, so the last eight bytes are that face and the first of
    // them is the low byte of its first index. Setting it to 3 points just past the three points 0
    // to 2.
    Bytes badFace = good;
    // The first face's first index, behind the three points.
    const std::size_t faceAt = good.size() - 8;
    badFace[faceAt] = 3;
    // The lengths are chosen near the limits: 5 is one less than a header, the editor chunk as
    // long as the whole file overruns its parent by six bytes, and the main chunk overruns the
    // file by one.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"an editor chunk of length 0", withLength(good, 8, 0)},
        {"an editor chunk of length 5", withLength(good, 8, 5)},
        {"an editor chunk beyond its parent", withLength(good, 8, std::uint32_t(good.size()))},
        {"a main chunk beyond the file", withLength(good, 2, std::uint32_t(good.size() + 1))},
        {"a face index beyond the points", badFace},
        {"a node its own parent", Scene(Object("Box", triangle), Node(4, "Box", 4))},
        {"two nodes each other's parent",
         Scene(Join({Object("A", triangle), Object("B", triangle)}), Join({Node(1, "A", 2), Node(2, "B", 1)}))},
        {"no main chunk", Chunk(0x3D3D, Object("Box", triangle))},
        {"the sample's empty file", ReadSample("invalid/empty.3ds")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedCharacter character;
        // A good import first gives the character bones, faces and groups, so the dump has content
        // that a half-finished import could disturb.
        ASSERT_EQ(ImportBytes(good, character.Get()), 0);
        const std::vector<std::string> before = Dump(character.Top(), true);
        const Counts counts = CountsOf(character.Get());
        EXPECT_EQ(ImportBytes(c.bytes, character.Get()), 1);
        EXPECT_EQ(Dump(character.Top(), true), before);
        EXPECT_EQ(CountsOf(character.Get()).vertices, counts.vertices);
    }
}

TEST_F(TdsImport, LeavesOutObjectsBeyondTheVertexLimitAndSaysSo)
{
    // Points takes a written-out list, so this chunk is put together by hand in the same layout.
    // 40000 fits the 16-bit count, and one such object fits the mesh, but two make 80000 vertices
    // and pass the limit of 65535.
    Bytes many;
    Put16(many, 40000);
    for (int i = 0; i < 40000 * 3; ++i)
        PutFloat(many, 1.0f);
    const Bytes big =
        Object("Big", Join({Chunk(0x4110, std::vector<std::uint8_t>(many.begin() + 0, many.end())), Faces(1)}));
    std::vector<std::string> told;
    // The reporter holds a reference to the local list, so it has to be reset before this test
    // returns.
    tds::ReplaceTdsReporter(
        [&](HWND, const char* text, const char* caption) { told.push_back(std::string(caption) + ": " + text); });
    OwnedCharacter character;
    // Calls the importer class directly instead of through the plug-in harness, with a window
    // handle and the replaced reporter to catch the message.
    tds::C3dsImport importer;
    folder_.Write("big.3ds", [&] {
        const Bytes scene = Scene(Join({big, big}));
        return std::vector<BYTE>(scene.begin(), scene.end());
    }());
    // Leaving out an object still counts as success. The check is non-fatal, so the reporter is
    // reset on the next line even when it fails.
    EXPECT_EQ(importer.Import(folder_.Path("big.3ds").c_str(), character.Get(), nullptr, GetDesktopWindow()), 0);
    tds::ReplaceTdsReporter({});
    const Counts counts = CountsOf(character.Get());
    EXPECT_EQ(counts.vertices, 40000u) << "the second object is left out";
    // The second object keeps its bone although its points are left out.
    EXPECT_EQ(counts.bones.size(), 2u);
    // Compares the whole list, so a message repeated or worded differently fails too.
    EXPECT_EQ(told,
              std::vector<std::string>{"3DS Importer: Vertex count has exceeded maximum of 65535, aborting import"});
}

} // namespace
