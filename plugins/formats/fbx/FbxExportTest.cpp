// FBX export: the character as a scene (mesh node name, face materials and
// textures, weights, rotation keys, key times) and through the real
// plug-in as a file other readers take, with the character left as it was.
#include "CharacterFixture.h"
#include "FbxFormats.h"
#include "FormatPluginHarness.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using namespace kinovane;
using namespace kinovane::fbx;
using namespace kinovane::testing;

// EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value; the same
// holds for the other helpers with results.
ComPtr<ISkeleton> SkeletonOf(ICharacter* character)
{
    ComPtr<ISkeleton> skeleton;
    EXPECT_EQ(character->GetSkeleton(skeleton.put()), S_OK);
    return skeleton;
}

ComPtr<IBone> AddBone(ICharacter* character, const wchar_t* name)
{
    CMat4 local;
    ComPtr<IBone> bone;
    Bstr text(name);
    EXPECT_EQ(SkeletonOf(character)->CreateBone(text.b, 0, &local, bone.put()), S_OK);
    return bone;
}

BYTE IdOfBone(IBone* bone)
{
    BYTE id = 0;
    bone->get_ID(&id);
    return id;
}

// The arrays are copies, so the caller's records stay as they are. A failed ASSERT leaves only
// this helper, and the calling test goes on.
void SetMesh(ICharacter* character, std::vector<tagVornVertex> vertices, std::vector<tagVornTriangle> faces)
{
    ComPtr<IMesh> mesh;
    ASSERT_EQ(character->GetDefaultMesh(mesh.put()), S_OK);
    ASSERT_EQ(mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0), S_OK);
}

// The record is initialised first, because the fields set afterwards would otherwise be
// overwritten. The default material is the all-ones ID that the exporter reads as no material.
tagVornTriangle Face(USHORT a, USHORT b, USHORT c, ULONG material = ULONG(-1))
{
    tagVornTriangle face;
    InitTriangleRecord(face);
    face.index[0] = a, face.index[1] = b, face.index[2] = c;
    face.matID = material;
    return face;
}

FbxScene SceneOf(ICharacter* character)
{
    FbxScene scene;
    EXPECT_TRUE(BuildFbxScene(character, scene));
    return scene;
}

// The first match wins. A miss is recorded as a failure and the first node is returned, so callers
// always have a valid reference. It points into the scene, which must outlive it.
const FbxNode& NodeNamed(const FbxScene& scene, const std::string& name)
{
    for (const FbxNode& node : scene.nodes)
        if (node.name == name)
            return node;
    ADD_FAILURE() << "no node " << name;
    return scene.nodes.front();
}

TEST(FbxExport, TheMeshNodeTakesTheFirstNameNoBoneHas)
{
    // The third case leaves a gap at 3 and lists its bones out of order, so the result depends on
    // the lookup and not on the number of bones. The last case shows that the comparison respects
    // case: a bone called mesh does not take Mesh1.
    const struct {
        std::vector<const wchar_t*> bones;
        const char* mesh;
    } cases[] = {{{}, "Mesh1"}, {{L"Mesh1"}, "Mesh2"}, {{L"Mesh2", L"Mesh1", L"Mesh4"}, "Mesh3"}, {{L"mesh"}, "Mesh1"}};
    for (const auto& c : cases) {
        OwnedCharacter character;
        for (const wchar_t* bone : c.bones)
            AddBone(character.Get(), bone);
        const FbxScene scene = SceneOf(character.Get());
        ASSERT_GE(scene.nodes.size(), 2u);
        // The mesh is the root's first child because the builder adds it before any bone.
        EXPECT_EQ(scene.nodes[scene.nodes[0].children.front()].name, c.mesh) << c.bones.size() << " bones";
        EXPECT_EQ(scene.nodes[scene.nodes[0].children.front()].attribute, FbxAttribute::Mesh);
    }
}

TEST(FbxExport, FacesNameTheirMaterialAndItsColourMapWithCornersReversed)
{
    OwnedCharacter character;
    ComPtr<IModel> model;
    ASSERT_EQ(character.Get()->GetModel(model.put()), S_OK);
    ComPtr<IMaterial> plain, mapped;
    ComPtr<ITexture> unused, map;
    Bstr plainName(L"Plain"), mappedName(L"Mapped"), unusedName(L"Unused"), mapName(L"Map"), path(L"maps\\map.png");
    // The unused texture is created first so that the mapped one sits at position 1; an index that
    // was always 0 would not pass.
    ASSERT_EQ(model->CreateTexture(unusedName.b, path.b, 0, unused.put()), S_OK);
    ASSERT_EQ(model->CreateTexture(mapName.b, path.b, 0, map.put()), S_OK);
    ASSERT_EQ(model->CreateMaterial(plainName.b, plain.put()), S_OK);
    ASSERT_EQ(model->CreateMaterial(mappedName.b, mapped.put()), S_OK);
    ComPtr<ITextureLayer> layer;
    ASSERT_EQ(mapped->CreateTextureLayer(0, map.Get(), layer.put()), S_OK);
    // The bytes from low to high are 0x00, 0x80 and 0xFF, three different values, so swapped
    // channels would show.
    mapped->put_diffuse(0x00FF8000);
    mapped->put_Transparency(0.25f);

    std::vector<tagVornTriangle> faces = {Face(0, 1, 2), Face(1, 2, 3, IdOf(plain.Get())),
                                          Face(2, 3, 0, IdOf(mapped.Get())), Face(3, 0, 1, 987654)};
    // All three corners get different coordinates, so both the new corner order and the negated v
    // can be told apart.
    faces[0].uv[0] = {0.1f, 0.2f}, faces[0].uv[1] = {0.3f, 0.4f}, faces[0].uv[2] = {0.5f, 0.6f};
    SetMesh(character.Get(), std::vector<tagVornVertex>(4), faces);
    const FbxScene scene = SceneOf(character.Get());
    const FbxMesh& mesh = scene.meshes.at(0);

    // One row per face, in the order of the faces above. The last face carries an ID that matches
    // neither material, which must give no material instead of a wrong one.
    const struct {
        const char* what;
        std::int32_t material, texture;
    } expected[] = {{"no material", -1, -1},
                    {"a material without colour map", 0, -1},
                    {"a material whose colour map is the second texture", 1, 1},
                    {"an ID that is no material", -1, -1}};
    ASSERT_EQ(mesh.polygons.size(), std::size(expected));
    for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
        EXPECT_EQ(mesh.polygons[f].material, expected[f].material) << expected[f].what;
        EXPECT_EQ(mesh.polygons[f].texture, expected[f].texture) << expected[f].what;
    }
    EXPECT_EQ(std::vector<std::int32_t>(mesh.corners.begin(), mesh.corners.begin() + 3),
              (std::vector<std::int32_t>{0, 2, 1}));
    // Four faces with three corners each; UVs are not shared between corners.
    ASSERT_EQ(mesh.layer0.uvs.size(), 12u);
    // The values are float literals widened to double, as the exporter widens them, so exact
    // comparison works.
    const std::array<double, 2> uvs[] = {{0.1f, -0.2f}, {0.5f, -0.6f}, {0.3f, -0.4f}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh.layer0.uvs[i], uvs[i]) << "corner " << i << ": corners 0, 2, 1 with v negated";
        EXPECT_EQ(mesh.cornerUVs[i], std::int32_t(i));
    }
    ASSERT_EQ(scene.materials.size(), 2u);
    EXPECT_EQ(scene.materials[1].name, "Mapped");
    EXPECT_NEAR(scene.materials[1].diffuse[0], 0.0, 1e-9) << "red is the low byte";
    EXPECT_NEAR(scene.materials[1].diffuse[1], 128 * 0.003921569f, 1e-6);
    EXPECT_NEAR(scene.materials[1].diffuse[2], 1.0, 1e-6);
    EXPECT_DOUBLE_EQ(scene.materials[1].opacity, 0.75);
    EXPECT_EQ(scene.textures.at(1).fileName, "maps\\map.png");
    EXPECT_EQ(mesh.layer0.materials, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(mesh.layer0.textures, (std::vector<std::size_t>{0, 1}));
}

// Each case is one vertex of a single mesh, so the vertex index in a link tells which case a
// weight belongs to.
TEST(FbxExport, WeightsGoToTheLinksOfTheirBones)
{
    OwnedCharacter character;
    std::vector<BYTE> ids;
    for (const wchar_t* name : {L"a", L"b", L"c", L"d"})
        ids.push_back(IdOfBone(AddBone(character.Get(), name).Get()));
    // An ID that none of the four bones may have; its slot must be skipped without disturbing the
    // other weights.
    const BYTE noBone = 200;
    // In the first case the empty slots hold blends of 0.9, which must not count: slot 3 gets 1 -
    // 0.7 = 0.3. In the second, 1 - 0.7 - 0.5 is -0.2 and is raised to 0, yet the entry is still
    // written. Expected weights are listed in link order, which is by bone ID, so the lists rely
    // on IDs rising in the order of creation.
    const struct {
        const char* what;
        BYTE bones[4];
        float blends[3];
        std::vector<std::pair<BYTE, float>> weights; // bone and weight, in link order
    } cases[] = {
        {"slots 0 and 3, the rest to slot 3",
         {ids[0], 0, 0, ids[3]},
         {0.7f, 0.9f, 0.9f},
         {{ids[0], 0.7f}, {ids[3], 0.3f}}},
        {"blends summing to 1.2 leave slot 3 nothing",
         {ids[0], ids[1], 0, ids[2]},
         {0.7f, 0.5f, 0.0f},
         {{ids[0], 0.7f}, {ids[1], 0.5f}, {ids[2], 0.0f}}},
        {"a bone ID without a node is left out", {noBone, ids[1], 0, 0}, {0.4f, 0.6f, 0.0f}, {{ids[1], 0.6f}}},
        {"no bones", {0, 0, 0, 0}, {1.0f, 0.0f, 0.0f}, {}},
    };
    std::vector<tagVornVertex> vertices(std::size(cases));
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        std::copy(std::begin(cases[v].bones), std::end(cases[v].bones), vertices[v].matrixIndex);
        vertices[v].blend0 = cases[v].blends[0], vertices[v].blend1 = cases[v].blends[1],
        vertices[v].blend2 = cases[v].blends[2];
    }
    // Weights depend on vertices only, so the mesh needs no faces.
    SetMesh(character.Get(), vertices, {});
    const FbxScene scene = SceneOf(character.Get());
    const FbxMesh& mesh = scene.meshes.at(0);
    ASSERT_EQ(mesh.links.size(), 4u) << "one link per bone";
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        // Collects the vertex's weights link by link. Bone names are single letters in creation
        // order, so the letter's position leads from a link's node back to the bone ID.
        std::vector<std::pair<BYTE, float>> found;
        for (const FbxLink& link : mesh.links)
            for (std::size_t i = 0; i < link.indices.size(); ++i)
                if (link.indices[i] == std::int32_t(v))
                    for (std::size_t b = 0; b < ids.size(); ++b)
                        if (scene.nodes[link.node].name == std::string(1, char('a' + b)))
                            found.emplace_back(ids[b], float(link.weights[i]));
        // Fatal, because the loop below indexes both lists by the same number.
        ASSERT_EQ(found.size(), cases[v].weights.size()) << cases[v].what;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].first, cases[v].weights[i].first) << cases[v].what;
            EXPECT_NEAR(found[i].second, cases[v].weights[i].second, 1e-6) << cases[v].what;
        }
    }
}

TEST(FbxExport, EulerUnwrapAndFlipKeepKeysContinuous)
{
    // The limit is 179 degrees inclusive: a difference of 178.5 stays, one of 179 is moved. The
    // two cases that are not close end a whole turn away on the other side. For 0 to -179,
    // unwrapping gives 181 and the flip subtracts 180 to reach 1, while the two axes that did not
    // differ go from 0 to 180.
    const struct {
        FbxVector3 previous, current, unwrapped;
        bool close;
        FbxVector3 flipped;
    } cases[] = {
        {{530, 360, 360}, {185, 360, 360}, {545, 360, 360}, true, {545, 360, 360}},
        {{10, 20, 30}, {15, 25, 35}, {15, 25, 35}, true, {15, 25, 35}},
        {{185, 0, 0}, {530, 0, 0}, {170, 0, 0}, true, {170, 0, 0}},
        {{0, 0, 0}, {-179, 0, 0}, {181, 0, 0}, false, {1, 180, 180}},
        {{0, 0, 0}, {179, 0, 0}, {-181, 0, 0}, false, {-1, 180, 180}},
        {{0, 0, 0}, {178.5, -178.5, 0}, {178.5, -178.5, 0}, true, {178.5, -178.5, 0}},
        {{100, 0, 0}, {-90, 0, 0}, {270, 0, 0}, true, {270, 0, 0}},
    };
    for (const auto& c : cases) {
        FbxVector3 out{};
        EXPECT_EQ(EulerUnwrap(c.previous, c.current, out), c.close) << c.current[0];
        EXPECT_EQ(out, c.unwrapped) << c.current[0];
        FbxVector3 flipped{};
        // The flip gets the unwrapped angles, as in the exporter, not the raw current ones.
        EXPECT_TRUE(EulerFlip(c.previous, out, flipped));
        // For close angles only the return value of the flip is checked here; the flipped column
        // is compared in the other cases.
        if (!c.close) {
            EXPECT_EQ(flipped, c.flipped) << "half turns on every axis from " << c.current[0];
        }
    }
}

// A bone with rotation keys about Z in an animation.
struct TurningBone {
    OwnedCharacter character;
    ComPtr<IBone> bone;
    ComPtr<IAnimation> animation;

    // Frames count from 1 and angles are in degrees. The constructor uses EXPECT throughout, since
    // a fatal ASSERT cannot be used in a constructor.
    TurningBone(LONG frames, std::vector<std::pair<LONG, float>> keys, float fps = 20.0f)
    {
        bone = AddBone(character.Get(), L"arm");
        Bstr name(L"Turn");
        EXPECT_EQ(character.Get()->CreateAnimation(name.b, animation.put()), S_OK);
        animation->put_NumFrames(frames);
        animation->put_FPS(fps);
        ComPtr<IAnimKeyList> list;
        // The key list is found by the bone's ID, so the bone has to exist before the animation's
        // keys are made.
        EXPECT_EQ(animation->GetAnimKeyList(IdOfBone(bone.Get()), list.put()), S_OK);
        ComPtr<IUnknown> rotation;
        list->GetRotationList(rotation.put());
        ComPtr<IKeyFrameList> r;
        EXPECT_EQ(rotation.As(&r), S_OK);
        for (const auto& [frame, degrees] : keys) {
            CMat4 turn;
            // The matrix functions take radians, so 170 degrees goes in as about 2.967.
            turn.RotationXYZ(0.0f, 0.0f, degrees * 3.14159265f / 180.0f);
            EXPECT_EQ(r->CreateFrame(frame, turn.m, 16), S_OK);
        }
    }
};

TEST(FbxExport, RotationKeysStayContinuousAndTakeTheirTimes)
{
    // The turn from 170 to -175 degrees is a step of 15 across the half-turn boundary. With the
    // offset the angles are 530 and 185; their difference of 345 adds a whole turn to the second
    // and gives 545.
    TurningBone made(3, {{1, 170.0f}, {3, -175.0f}});
    float duration = 0.0f;
    // Read back from the animation instead of being calculated here, so the test compares with the
    // same value the exporter reads.
    made.animation->get_Duration(&duration);
    const FbxScene scene = SceneOf(made.character.Get());
    const FbxNode& arm = NodeNamed(scene, "arm");
    // Fatal, because the next line indexes the take.
    ASSERT_EQ(arm.takes.size(), 1u);
    const FbxCurve& z = arm.takes[0].curves[kRotationZ];
    ASSERT_EQ(z.values.size(), 2u);
    EXPECT_NEAR(z.values[0], 530.0f, 1e-3) << "170 after the 360 offset";
    EXPECT_NEAR(z.values[1], 545.0f, 1e-3) << "-175 unwrapped by a whole turn";
    // The offset is applied to every axis, so an axis that does not turn sits at 360 and not at 0.
    EXPECT_NEAR(arm.takes[0].curves[kRotationX].values[1], 360.0f, 1e-3);
    EXPECT_EQ(z.times, (std::vector<double>{0.0, double(duration)})) << "frames 1 and 3 of 3";
    EXPECT_EQ(scene.timeMode, kFbxCustomTimeMode) << "20 fps has no standard mode";
    EXPECT_EQ(scene.customFrameRate, 20.0);
    ASSERT_EQ(scene.takes.size(), 1u);
    EXPECT_EQ(scene.takes[0].name, "Turn");
    EXPECT_DOUBLE_EQ(scene.takes[0].stop, double(duration));
}

// With one frame the time formula would divide 0 by 0, so the exporter uses 0 directly.
TEST(FbxExport, AnAnimationOfOneFrameHasItsKeysAtTimeZero)
{
    TurningBone made(1, {{1, 30.0f}}, 25.0f);
    const FbxScene scene = SceneOf(made.character.Get());
    const FbxCurve& z = NodeNamed(scene, "arm").takes.at(0).curves[kRotationZ];
    ASSERT_EQ(z.times.size(), 1u);
    EXPECT_EQ(z.times[0], 0.0);
    // Checks that the key's value is a real number as well, not just its time.
    EXPECT_TRUE(std::isfinite(z.values[0]));
    EXPECT_EQ(scene.timeMode, 10) << "25 fps";
}

// A null character is refused before the builder adds anything to the scene.
TEST(FbxExport, ACharacterWithoutItsPartsMakesNoScene)
{
    FbxScene scene;
    EXPECT_FALSE(BuildFbxScene(nullptr, scene));
}

// Loads the built plug-in and exports through its registered handler, so these tests also cover
// the file writer and the return code. They need the DLL to be in place.
class FbxPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no export is tried without
        // a loaded and registered plug-in.
        ASSERT_TRUE(plugin_.Loaded()) << "Plugins\\FmtFbx.dll with RegisterEventHandlers and GetSchema";
        ASSERT_EQ(plugin_.Register(TRUE), 0);
    }
    int Export(const std::string& path, ICharacter* source) { return plugin_.Export(L"Export_fbx", path, source); }

    CFormatPluginHarness plugin_{L"FmtFbx.dll"};
    CScratchFolder folder_;
};

// A parse error is reported with its text and position, and the records read up to then are
// returned.
FbxRecordList ReadBack(const std::vector<BYTE>& bytes)
{
    FbxRecordList top;
    ReadError error;
    EXPECT_TRUE(ReadFbxRecords(bytes, top, error)) << error.what << " at " << error.at;
    return top;
}

// Returns the first top-level record of the name, or null. The pointer is into the list, which the
// caller must keep alive.
const FbxRecord* TopRecord(const FbxRecordList& top, const char* name)
{
    for (const FbxRecord& record : top)
        if (record.name == name)
            return &record;
    return nullptr;
}

TEST_F(FbxPlugin, TheFilledCharacterIsWrittenAndLeftAsItWas)
{
    OwnedCharacter character;
    Fill(character.Get());
    // Taken before the export and compared afterwards, so a change the exporter makes to anything
    // in the dump fails the test.
    const std::vector<std::string> before = Dump(character.Top(), true);
    ASSERT_EQ(Export(folder_.Path("walker.fbx"), character.Get()), 0);
    EXPECT_EQ(Dump(character.Top(), true), before) << "writing leaves the character as it was";
    EXPECT_FALSE(plugin_.Host().output.empty()) << "the version line goes to the Output pane";

    const FbxRecordList top = ReadBack(folder_.Read("walker.fbx"));
    const FbxRecord* objects = TopRecord(top, "Objects");
    ASSERT_NE(objects, nullptr);
    std::map<std::string, int> kinds;
    std::vector<std::string> models;
    // Objects are counted under their record name plus the text of the third value, such as
    // Model/LimbNode. Where that text is empty the key ends in a slash, as in Material/; records
    // with fewer than three values count under the name alone.
    for (const FbxRecord& object : objects->children) {
        std::string kind = object.name;
        if (object.values.size() >= 3)
            kind += "/" + object.values[2].Text();
        ++kinds[kind];
        if (object.name == "Model")
            models.push_back(object.values[1].Text());
    }
    // The length is given because the name holds a zero byte that would otherwise end the string:
    // 5 characters for Mesh1, 2 separator bytes and 5 for Model make 12.
    EXPECT_EQ(models.front(), std::string("Mesh1\0\1Model", 12));
    // Three bones give three limb nodes and, with one link per bone, three clusters under a single
    // skin.
    EXPECT_EQ(kinds["Model/LimbNode"], 3);
    EXPECT_EQ(kinds["Deformer/Cluster"], 3);
    EXPECT_EQ(kinds["Deformer/Skin"], 1);
    EXPECT_EQ(kinds["Material/"], 2);
    EXPECT_EQ(kinds["Texture/"], 1);
    EXPECT_EQ(kinds["AnimationStack/"], 2) << "Walk and Wave";
    const FbxRecord* geometry = nullptr;
    for (const FbxRecord& object : objects->children)
        if (object.name == "Geometry")
            geometry = &object;
    ASSERT_NE(geometry, nullptr);
    const FbxRecord* vertices = geometry->Child("Vertices");
    ASSERT_NE(vertices, nullptr);
    // Four vertices with three coordinates each; the fourth component of a control point is not
    // written. Index 3 is therefore the x of the second vertex.
    ASSERT_EQ(vertices->values.at(0).count, 12u);
    EXPECT_EQ(vertices->values[0].DoubleAt(3), 1.0) << "vertex 1's x";
    const FbxRecord* polygons = geometry->Child("PolygonVertexIndex");
    ASSERT_NE(polygons, nullptr);
    // Two triangles of three corners. FBX marks the last corner of a polygon by storing the index
    // as its negative minus one, so vertex 1 becomes -1 - 1 = -2. It is vertex 1 because the
    // exporter swaps the last two corners.
    ASSERT_EQ(polygons->values.at(0).count, 6u);
    EXPECT_EQ(polygons->values[0].IntAt(2), -2) << "the last corner of face 0 (vertex 1) closes it";

    const FbxRecord* settings = TopRecord(top, "GlobalSettings");
    ASSERT_NE(settings, nullptr);
    const FbxRecord* properties = settings->Child("Properties70");
    ASSERT_NE(properties, nullptr);
    for (const FbxRecord& p : properties->children)
        if (p.values.at(0).Text() == "TimeMode") {
            // In a property record the name is value 0 and the setting itself is value 4.
            EXPECT_EQ(p.values.at(4).integer, 10) << "25 fps";
        }
}

TEST_F(FbxPlugin, AFileThatCannotBeWrittenGivesOneAndKeepsTheOldFile)
{
    OwnedCharacter character;
    Fill(character.Get());
    {
        // The temporary stream is destroyed at the end of the statement, so the file is closed
        // before the exports start.
        std::ofstream(folder_.Path("old.fbx"), std::ios::binary) << "old";
    }
    // A missing folder makes the save itself fail after the scene has been built, and the handler
    // must return 1 for it.
    EXPECT_EQ(Export(folder_.Path("no such folder\\old.fbx"), character.Get()), 1);
    EXPECT_EQ(Export("", character.Get()), 1);
    EXPECT_EQ(folder_.Read("old.fbx"), std::vector<BYTE>({'o', 'l', 'd'}));
}

} // namespace
