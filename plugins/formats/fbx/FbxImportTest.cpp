// FBX import: scenes written by the layer's writer and read back by its
// reader become characters (takes and their frames, triangles in the
// node's handedness, weights heaviest first, one group and bone per mesh
// node); sample files through the real plug-in give the counts other
// readers give; damaged files give 1 and leave the target as it was.
#include "CharacterFixture.h"
#include "CreateFromDll.h"
#include "EveryPrefix.h"
#include "FbxFormats.h"
#include "FormatPluginHarness.h"
#include "KitMath.h"
#include "ObjectWalk.h"
#include "ReferenceFile.h"
#include "ScratchFolder.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using namespace kinovane;
using namespace kinovane::fbx;
using namespace kinovane::testing;

// The scene through the writer and the reader, then into the character.
int ImportThroughFile(const FbxScene& scene, ICharacter* target)
{
    // GoogleTest's ASSERT macros need a function returning void, so a failed read is noted with
    // EXPECT and the import still runs on whatever `read` then holds. Callers check the returned
    // code themselves.
    FbxScene read;
    kit::FormatError error;
    EXPECT_TRUE(ReadFbxScene(WriteFbxScene(scene), read, error)) << error.what;
    // The third argument takes a callback for messages. Left empty here, it makes the import run
    // without one, as the callers look at the result and the character alone.
    return ImportFbxScene(read, target, {});
}

// The character's bones by ID, each with its name.
std::vector<std::pair<ComPtr<IBone>, std::wstring>> Bones(ICharacter* character)
{
    // IDs are bytes and 0 means "no bone" in the vertices, so the search runs from 1 to 255. IDs
    // without a bone are skipped, and the result comes in rising ID order, which the tests on name
    // lists rely on.
    std::vector<std::pair<ComPtr<IBone>, std::wstring>> bones;
    ComPtr<ISkeleton> skeleton;
    character->GetSkeleton(skeleton.put());
    for (int id = 1; id < 256; ++id) {
        ComPtr<IBone> bone;
        if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone)
            continue;
        // The name is handed over as a BSTR that this function must free. It is copied into the
        // pair first, and a null BSTR, which is a valid empty string in COM, becomes an empty
        // name.
        BSTR text = nullptr;
        bone->get_Name(&text);
        bones.emplace_back(bone, text ? text : L"");
        SysFreeString(text);
    }
    return bones;
}

// Of several bones with one name the lowest ID wins. An unknown name gives an empty pointer, which
// IdOf turns into 0.
ComPtr<IBone> BoneNamed(ICharacter* character, const wchar_t* name)
{
    for (const auto& [bone, named] : Bones(character))
        if (named == name)
            return bone;
    return {};
}

std::vector<std::wstring> BoneNames(ICharacter* character)
{
    std::vector<std::wstring> names;
    for (const auto& [bone, name] : Bones(character))
        names.push_back(name);
    return names;
}

// A null bone gives 0, the same number an unused matrixIndex slot holds. Real bones are looked up
// from ID 1 on, so the two never meet.
BYTE IdOf(IBone* bone)
{
    BYTE id = 0;
    if (bone)
        bone->get_ID(&id);
    return id;
}

ComPtr<IMesh> MeshOf(ICharacter* character)
{
    ComPtr<IMesh> mesh;
    character->GetDefaultMesh(mesh.put());
    return mesh;
}

// The vector is sized from GetFaceCount, and the copy takes the smaller of that count and the one
// LockMesh reports, so neither buffer is overrun. If the lock fails, the faces stay
// value-initialised and still have the reported count, so a check of the size alone would not
// notice it.
std::vector<tagVornTriangle> Faces(ICharacter* character)
{
    const ComPtr<IMesh> mesh = MeshOf(character);
    LONG count = 0;
    mesh->GetFaceCount(&count);
    std::vector<tagVornTriangle> faces(std::size_t(std::max<LONG>(count, 0)));
    tagVornVertex* vertices = nullptr;
    tagVornTriangle* stored = nullptr;
    LONG vertexCount = 0, faceCount = 0;
    if (SUCCEEDED(mesh->LockMesh(&vertices, &vertexCount, &stored, &faceCount))) {
        // The pointers are used only between LockMesh and UnlockMesh, so the faces must be copied
        // out before the unlock.
        std::copy(stored, stored + std::min<LONG>(faceCount, count), faces.begin());
        mesh->UnlockMesh();
    }
    return faces;
}

// Unlike Faces, a failed lock gives an empty vector, which the callers catch by asserting the
// vertex count before they index into it.
std::vector<tagVornVertex> Vertices(ICharacter* character)
{
    const ComPtr<IMesh> mesh = MeshOf(character);
    tagVornVertex* stored = nullptr;
    tagVornTriangle* faces = nullptr;
    LONG vertexCount = 0, faceCount = 0;
    std::vector<tagVornVertex> vertices;
    if (SUCCEEDED(mesh->LockMesh(&stored, &vertexCount, &faces, &faceCount))) {
        vertices.assign(stored, stored + vertexCount);
        mesh->UnlockMesh();
    }
    return vertices;
}

// Both names are resolved to objects, the pair of bone and animation gives the bone's key lists,
// and the member pointer picks the rotation list out of them. The translation and scaling tests go
// the same way with another getter.
ComPtr<IKeyFrameList> RotationKeys(ICharacter* character, const wchar_t* bone, const wchar_t* animation)
{
    ComPtr<IAnimation> anim;
    Bstr name(animation);
    character->GetAnimByName(name.b, anim.put());
    return kit::KeyFramesOf(kit::KeyListsOf(BoneNamed(character, bone).Get(), anim.Get()).Get(),
                            &IAnimKeyList::GetRotationList);
}

std::vector<LONG> FramesOf(IKeyFrameList* list)
{
    std::vector<LONG> frames;
    kit::EachFrame(list, [&](LONG frame) { frames.push_back(frame); });
    return frames;
}

// An animation that is missing gives -1, which no test expects as a frame count, so a take that
// was not imported shows up as a mismatch.
LONG NumFrames(ICharacter* character, const wchar_t* animation)
{
    ComPtr<IAnimation> anim;
    Bstr name(animation);
    LONG frames = -1;
    if (SUCCEEDED(character->GetAnimByName(name.b, anim.put())) && anim)
        anim->get_NumFrames(&frames);
    return frames;
}

// A mesh under `parent`: the polygons' corners as given.
std::size_t AddMesh(FbxScene& scene, const std::string& name, std::size_t parent, std::size_t points,
                    const std::vector<std::vector<std::int32_t>>& polygons)
{
    // The node refers to its mesh by index. The index is read from meshes.size() before
    // emplace_back, so it names the mesh added just after. Parent 0 is what the tests pass for
    // nodes at the top of the scene.
    const std::size_t node = scene.AddNode(name, parent);
    scene.nodes[node].attribute = FbxAttribute::Mesh;
    scene.nodes[node].mesh = scene.meshes.size();
    FbxMesh& mesh = scene.meshes.emplace_back();
    // Points 0 to 3 become (0,0,0), (1,0,1), (0,1,2) and (1,1,0), each with w = 1. Neighbouring
    // points differ, so the first three span a real triangle.
    for (std::size_t i = 0; i < points; ++i)
        mesh.controlPoints.push_back({double(i % 2), double(i / 2), double(i % 3), 1.0});
    for (const auto& corners : polygons) {
        // The polygon stores where its corners start and how many there are, so it must be pushed
        // before the corners are appended. For {{0,1,2},{0,1}} this gives start 0 with count 3,
        // then start 3 with count 2.
        mesh.polygons.push_back({-1, -1, -1, std::uint32_t(mesh.corners.size()), std::uint32_t(corners.size())});
        mesh.corners.insert(mesh.corners.end(), corners.begin(), corners.end());
    }
    return node;
}

std::size_t AddJoint(FbxScene& scene, const std::string& name, std::size_t parent)
{
    const std::size_t node = scene.AddNode(name, parent);
    scene.nodes[node].attribute = FbxAttribute::Skeleton;
    return node;
}

// TakeOf gives the node's entry for the named take, so repeated calls with one name fill several
// channels of the same take. Times and values are replaced while the curve's defaultValue stays,
// which lets a test set defaults first and add keys later. The two vectors are meant to be of
// equal length.
void AddCurve(FbxScene& scene, std::size_t node, const std::string& take, FbxChannel channel, std::vector<double> times,
              std::vector<float> values)
{
    bool made = false;
    FbxCurve& curve = scene.TakeOf(node, take, made).curves[channel];
    curve.times = std::move(times);
    curve.values = std::move(values);
}

TEST(FbxImport, TakesBecomeAnimationsSampledOnTheirFrames)
{
    // No takes: no animation.
    {
        FbxScene scene;
        AddJoint(scene, "hip", 0);
        OwnedCharacter character;
        ASSERT_EQ(ImportThroughFile(scene, character.Get()), 0);
        // Starting at -1 tells a count of 0 that was really written from a call that wrote
        // nothing.
        LONG count = -1;
        character.Get()->get_AnimationCount(&count);
        EXPECT_EQ(count, 0);
    }
    // Frames count from 1, and a key at time t falls on floor(t x (numFrames - 1) / duration +
    // 0.5) + 1. With 60 frames over 2 s, t = 0 gives 1 and t = 2 gives floor(59.5) + 1 = 60. In
    // the last case both keys lie at time 0, so they share frame 1 although the take counts two
    // frames.
    const struct {
        const char* what;
        std::vector<double> times;
        LONG numFrames;
        std::vector<LONG> frames;
    } cases[] = {
        // floor(1.0 x 59 / 2.0 + 0.5) + 1 = 31.
        {"curves ending at 2.0 s at 30 fps", {0.0, 1.0, 2.0}, 60, {1, 31, 60}},
        {"a curve without keys", {}, 1, {1}},
        {"a take of duration 0", {0.0, 0.0}, 2, {1}},
    };
    for (const auto& c : cases) {
        FbxScene scene;
        scene.timeMode = 6; // 30 fps
        const std::size_t hip = AddJoint(scene, "hip", 0);
        // The knee has no curve in the take. It is there to show that such a bone still gets one
        // rotation key at frame 1 instead of an empty list.
        AddJoint(scene, "knee", hip);
        std::vector<float> values(c.times.size(), 0.0f);
        // Keys of 0, 10 and 20 degrees, so the turn really changes from key to key.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = float(10 * i);
        AddCurve(scene, hip, "Walk", kRotationZ, c.times, values);
        // A curve without times has no key to take a value from, so its default of 5 degrees is
        // what the take holds for this channel.
        if (c.times.empty())
            scene.nodes[hip].takes[0].curves[kRotationZ].defaultValue = 5.0;
        OwnedCharacter character;
        ASSERT_EQ(ImportThroughFile(scene, character.Get()), 0) << c.what;
        EXPECT_EQ(NumFrames(character.Get(), L"Walk"), c.numFrames) << c.what;
        EXPECT_EQ(FramesOf(RotationKeys(character.Get(), L"hip", L"Walk").Get()), c.frames) << c.what;
        EXPECT_EQ(FramesOf(RotationKeys(character.Get(), L"knee", L"Walk").Get()), std::vector<LONG>{1})
            << c.what << ": a bone the take does not move keeps its pose at frame 1";
    }
}

// Of two keys that fall on one frame the later in the file counts: such a
// curve gives the keys of the same curve without the overridden key.
TEST(FbxImport, CurveKeysSharingAFrameGiveTheKeysOfTheCurveWithoutTheOverriddenOne)
{
    // The rotation keys come back as pairs of frame and 16 matrix values, so comparing two results
    // with == covers both where the keys lie and what they hold. The comparison is exact, which
    // works because equal curves go through the same arithmetic.
    auto keys = [](std::vector<double> times, std::vector<float> values) {
        FbxScene scene;
        scene.timeMode = 6; // 30 fps
        const std::size_t hip = AddJoint(scene, "hip", 0);
        AddCurve(scene, hip, "Walk", kRotationZ, std::move(times), std::move(values));
        OwnedCharacter character;
        EXPECT_EQ(ImportThroughFile(scene, character.Get()), 0);
        const ComPtr<IKeyFrameList> list = RotationKeys(character.Get(), L"hip", L"Walk");
        std::vector<std::pair<LONG, std::vector<float>>> out;
        for (LONG frame : FramesOf(list.Get())) {
            std::vector<float> m(16);
            list->GetValues(frame, m.data(), 16);
            out.emplace_back(frame, m);
        }
        return out;
    };
    // The reference curve has keys on frames 1, 31 and 60. A key at 1.995 s gives 1.995 x 59 / 2 +
    // 0.5 = 59.35, whose floor plus 1 is 60, so it meets the key at 2.0 s on one frame.
    const auto ordered = keys({0.0, 1.0, 2.0}, {0.0f, 10.0f, 40.0f});
    ASSERT_EQ(ordered.size(), 3u);
    // At 30 fps over 2 s, 1.995 s and 2.0 s both fall on frame 60.
    EXPECT_EQ(keys({0.0, 1.0, 1.995, 2.0}, {0.0f, 10.0f, 20.0f, 40.0f}), ordered);
    // Keys at exactly the same time follow the same rule: of 20 and 40 degrees at 2.0 s the later
    // one, 40, stays.
    EXPECT_EQ(keys({0.0, 1.0, 2.0, 2.0}, {0.0f, 10.0f, 20.0f, 40.0f}), ordered);
    // With the two values swapped, frame 60 must end at 20 degrees instead of 40. This shows that
    // the place in the file decides and not, for instance, the larger value.
    EXPECT_NE(keys({0.0, 1.0, 1.995, 2.0}, {0.0f, 10.0f, 40.0f, 20.0f}), ordered)
        << "the earlier of two keys on a frame gives way";
}

TEST(FbxImport, PolygonsTurnByTheHandednessOfTheirNodeAfterTheVertexBase)
{
    // The first mesh owns vertices 0 to 2, so corner c of the quad becomes 3 + c. The quad is cut
    // into corners 0,1,2 and 0,2,3. A right-handed node has the last two corners of each triangle
    // swapped, giving 3,5,4 and 3,6,5, while a mirrored node keeps the order, giving 3,4,5 and
    // 3,5,6.
    const struct {
        const char* what;
        double scalingX;
        std::vector<std::array<USHORT, 3>> quad;
    } cases[] = {
        {"right-handed", 1.0, {{3, 5, 4}, {3, 6, 5}}},
        {"mirrored", -1.0, {{3, 4, 5}, {3, 5, 6}}},
    };
    for (const auto& c : cases) {
        FbxScene scene;
        // The second polygon has two corners and makes no triangle, so the face total is 1 + 2 =
        // 3. It also checks that skipping a polygon does not shift the faces that follow.
        AddMesh(scene, "first", 0, 3, {{0, 1, 2}, {0, 1}});
        const std::size_t second = AddMesh(scene, "second", 0, 4, {{0, 1, 2, 3}});
        // A negative scaling on one axis mirrors the node and so flips its handedness. The values
        // of the mesh itself are the same in both cases.
        scene.nodes[second].scaling = {c.scalingX, 1.0, 1.0};
        OwnedCharacter character;
        ASSERT_EQ(ImportThroughFile(scene, character.Get()), 0);
        const std::vector<tagVornTriangle> faces = Faces(character.Get());
        ASSERT_EQ(faces.size(), 3u) << c.what << ": a polygon of two corners is skipped";
        // Face 0 belongs to the first mesh, so the quad's triangles are faces 1 and 2.
        for (std::size_t f = 0; f < 2; ++f)
            EXPECT_EQ((std::array<USHORT, 3>{faces[f + 1].index[0], faces[f + 1].index[1], faces[f + 1].index[2]}),
                      c.quad[f])
                << c.what << " triangle " << f;
        // Two mesh nodes: two groups named after them and two bones.
        ComPtr<IModel> model;
        character.Get()->GetModel(model.put());
        ComPtr<IGroup> first, secondGroup;
        Bstr firstName(L"first"), secondName(L"second");
        ASSERT_EQ(model->GetGroupByName(firstName.b, first.put()), S_OK);
        ASSERT_EQ(model->GetGroupByName(secondName.b, secondGroup.put()), S_OK);
        // Groups are compared by ID, because a face stores the ID of its group and not its place
        // in the list.
        EXPECT_EQ(faces[0].groupID, kit::IdOf(first.Get()));
        EXPECT_EQ(faces[2].groupID, kit::IdOf(secondGroup.Get()));
        EXPECT_EQ(BoneNames(character.Get()), (std::vector<std::wstring>{L"first", L"second"}));
        // Without a skin each mesh moves with its own bone.
        const std::vector<tagVornVertex> vertices = Vertices(character.Get());
        // 3 + 4 control points make 7 vertices, so vertex 0 belongs to the first mesh and vertex 6
        // is the last of the second. Each is bound with full weight to the bone made for its mesh
        // node.
        ASSERT_EQ(vertices.size(), 7u);
        EXPECT_EQ(vertices[0].matrixIndex[0], IdOf(BoneNamed(character.Get(), L"first").Get()));
        EXPECT_EQ(vertices[6].matrixIndex[0], IdOf(BoneNamed(character.Get(), L"second").Get()));
        EXPECT_FLOAT_EQ(vertices[6].blend0, 1.0f);
    }
}

TEST(FbxTriangulate, ConcavePolygonsAreCutInsideTheirOutline)
{
    // In the plane z = 1 (or x = 1 for the last case): the triangles keep
    // the polygon's turn and cover its area exactly, which a fan from
    // corner 0 of a concave polygon does not.
    const struct {
        // Each area is that of the outline. For the first dart a fan from corner 0 would give a
        // triangle of area 2 and one of 0.5 turning the other way, together 2.5 instead of 1.5.
        const char* what;
        std::vector<std::array<double, 2>> points;
        double area;
    } cases[] = {
        {"a convex quad", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1.0},
        {"a dart, its reflex corner last", {{0, 0}, {2, 1}, {0, 2}, {0.5, 1}}, 1.5},
        {"a dart turning the other way", {{0.5, 1}, {0, 2}, {2, 1}, {0, 0}}, 1.5},
        {"an L of six corners", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3.0},
        {"a comb", {{0, 0}, {4, 0}, {4, 2}, {3, 1}, {2, 2}, {1, 1}, {0, 2}}, 6.0},
    };
    for (const auto& c : cases) {
        // The same outline is laid once in z = 1 and once in x = 1. Seen along Z the second one
        // shrinks to a line, so a triangulation that always dropped the z coordinate would fail
        // there.
        for (bool sideways : {false, true}) {
            FbxMesh mesh;
            for (const auto& p : c.points)
                mesh.controlPoints.push_back(sideways ? std::array<double, 4>{1, p[0], p[1], 1}
                                                      : std::array<double, 4>{p[0], p[1], 1, 1});
            const std::uint32_t n = std::uint32_t(c.points.size());
            // Corner i uses control point i, so the numbers in a triangle can index c.points
            // whether they count corners or points.
            for (std::uint32_t i = 0; i < n; ++i)
                mesh.corners.push_back(std::int32_t(i));
            const FbxPolygon polygon{-1, -1, -1, 0, n};
            const auto triangles = FbxTriangulate(mesh, polygon);
            // Cutting a simple polygon of n corners without adding points gives n - 2 triangles.
            // The assertion also guards the indexing below.
            ASSERT_EQ(triangles.size(), n - 2) << c.what;
            double outline = 0.0, covered = 0.0;
            for (std::uint32_t i = 0; i < n; ++i) {
                const auto &a = c.points[i], &b = c.points[(i + 1) % n];
                // Half the cross products of neighbouring corners add up to the signed area, and
                // the sign tells which way the outline turns. The check below needs this because
                // one dart turns clockwise.
                outline += (a[0] * b[1] - b[0] * a[1]) / 2;
            }
            for (const auto& t : triangles) {
                const auto &a = c.points[t[0]], &b = c.points[t[1]], &d = c.points[t[2]];
                // Signed area of the triangle. Its product with the outline's area is positive
                // only if both turn the same way, and a triangle without area fails the test too.
                const double turned = ((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0])) / 2;
                EXPECT_GT(turned * outline, 0.0) << c.what << ": a triangle turns against the polygon";
                // Absolute areas are summed so that a triangle lying over a notch adds to the
                // total instead of cancelling out. A total equal to the outline's area therefore
                // means that nothing was covered twice or outside.
                covered += std::fabs(turned);
            }
            EXPECT_NEAR(covered, c.area, 1e-9) << c.what << (sideways ? " (sideways)" : "");
            EXPECT_NEAR(std::fabs(outline), c.area, 1e-9) << c.what;
        }
    }
    // Four points on the X axis enclose no area and have no convex corner to cut off. The function
    // must still end and give n - 2 = 2 triangles, so that the face count does not depend on the
    // shape.
    const FbxMesh line{{{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}}, {}, {0, 1, 2, 3}};
    EXPECT_EQ(FbxTriangulate(line, FbxPolygon{-1, -1, -1, 0, 4}).size(), 2u) << "corners in a line still close";
    // Fewer than three corners give no triangle. This is the rule behind the two-corner polygon
    // that the import skips.
    EXPECT_TRUE(FbxTriangulate(line, FbxPolygon{-1, -1, -1, 0, 2}).empty());
}

TEST(FbxImport, WeightsGoHeaviestFirstAndTheFourHeaviestSumToOne)
{
    FbxScene scene;
    std::size_t joints[8];
    joints[0] = AddJoint(scene, "j0", 0);
    // The joints form a chain, each the child of the one before.
    for (int i = 1; i < 8; ++i)
        joints[i] = AddJoint(scene, "j" + std::to_string(i), joints[i - 1]);
    const std::size_t body = AddMesh(scene, "body", 0, 3, {{0, 1, 2}});
    // The reference points into scene.meshes and stays valid because no mesh is added after it.
    FbxMesh& mesh = scene.meshes[scene.nodes[body].mesh];
    // Each call adds one cluster: a bone, the control points it moves, and one weight for each of
    // these. A vertex thus collects its weights from several links, in the order in which the
    // links were added.
    auto link = [&](int joint, std::vector<std::int32_t> indices, std::vector<double> weights) {
        FbxLink& added = mesh.links.emplace_back();
        added.node = joints[joint];
        added.indices = std::move(indices);
        added.weights = std::move(weights);
    };
    // Vertex 0: 0.6 for j4, then 0.8 for j7. Vertex 1: five bones, the
    // lightest (0.05 for j1) dropped.
    link(4, {0, 1}, {0.6, 0.1});
    // Vertex 1 ends up with 0.1, 0.3, 0.05, 0.2 and 0.4 in link order, so neither link order nor
    // joint order happens to equal the order by weight.
    link(7, {0, 1}, {0.8, 0.3});
    link(1, {1}, {0.05});
    link(2, {1}, {0.2});
    link(3, {1}, {0.4});
    OwnedCharacter character;
    ASSERT_EQ(ImportThroughFile(scene, character.Get()), 0);
    auto id = [&](int joint) {
        return IdOf(BoneNamed(character.Get(), (L"j" + std::to_wstring(joint)).c_str()).Get());
    };
    const std::vector<tagVornVertex> v = Vertices(character.Get());
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].matrixIndex[0], id(7));
    EXPECT_EQ(v[0].matrixIndex[1], id(4));
    // Only two bones move vertex 0, so the third slot holds 0, meaning no bone.
    EXPECT_EQ(v[0].matrixIndex[2], 0);
    // The weights 0.8 and 0.6 add up to 1.4 and are divided by that sum, giving about 0.571 and
    // 0.429.
    EXPECT_NEAR(v[0].blend0, 0.8f / 1.4f, 1e-6);
    EXPECT_NEAR(v[0].blend1, 0.6f / 1.4f, 1e-6);
    EXPECT_EQ((std::array<BYTE, 4>{v[1].matrixIndex[0], v[1].matrixIndex[1], v[1].matrixIndex[2], v[1].matrixIndex[3]}),
              (std::array<BYTE, 4>{id(3), id(7), id(2), id(4)}));
    // The vertex is read through three weights, and the fourth bone has what is left to 1. After
    // 0.05 is dropped the other four add up to 1.0, so the three stay at 0.4 + 0.3 + 0.2 = 0.9.
    // Dividing by the sum of all five, 1.05, would give about 0.857.
    EXPECT_NEAR(v[1].blend0 + v[1].blend1 + v[1].blend2, 1.0f - 0.1f / 1.0f, 1e-6) << "0.4 + 0.3 + 0.2 of 1.0";
    EXPECT_EQ(v[2].matrixIndex[0], 0) << "a vertex no cluster names stays unbound in a skinned mesh";
}

TEST(FbxImport, ASceneWithTooManyVerticesIsRefusedBeforeAnyChange)
{
    FbxScene scene;
    AddJoint(scene, "hip", 0);
    // 40,000 + 25,537 = 65,537 vertices, one more than the 65,536 that a USHORT index can name.
    // Neither mesh is over the limit alone, so the total over the scene must be checked. The count
    // is of control points, although the polygons use only three of them.
    AddMesh(scene, "a", 0, 40000, {{0, 1, 2}});
    AddMesh(scene, "b", 0, 25537, {{0, 1, 2}});
    OwnedCharacter character;
    // The dump of the whole object tree is compared before and after, so anything left behind by a
    // half-done import, such as the "hip" bone, would show.
    const std::vector<std::string> before = Dump(character.Top(), true);
    std::vector<std::string> lines;
    // The import is called directly and not through a file, so the result is its own -1 and the
    // messages arrive in `lines`.
    EXPECT_EQ(ImportFbxScene(scene, character.Get(), [&](const std::string& line) { lines.push_back(line); }), -1);
    EXPECT_EQ(Dump(character.Top(), true), before);
    // One message is expected, and it must name the total so that the user can see by how much the
    // scene is too large.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("65537"), std::string::npos) << lines[0];
    // With one point less the highest index is 65,535, the largest USHORT. Using the same
    // character again also shows that the refusal left it usable.
    scene.meshes[1].controlPoints.pop_back();
    EXPECT_EQ(ImportFbxScene(scene, character.Get(), {}), 0) << "65,536 vertices fit";
}

// The angles are 90, 0 and 90 degrees about X, Y and Z. Points are row vectors, so the first three
// elements of the matrix are where (1,0,0) lands. Order 0 turns about X first, which leaves the
// point, then about Z, which takes it to Y. Order 4 turns about Z first, to Y, then about X, to Z.
// Order 9 leaves the point on X.
TEST(FbxImport, MatrixFromEulerOrderedAppliesTheFirstAxisFirst)
{
    // A point on X turned 90 degrees about Z then X lands on Z; about X
    // then Z on Y.
    const struct {
        int order;
        float expected[3];
    } cases[] = {{0, {0, 1, 0}}, {4, {0, 0, 1}}, {9, {1, 0, 0}}};
    for (const auto& c : cases) {
        float m[16];
        Matrix4FromEulerOrdered(m, c.order, 90.0f, 0.0f, 90.0f);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(m[a], c.expected[a], 1e-6) << "order " << c.order << " axis " << a;
    }
}

// Scaling x rotation x translation of a node, as the import composes it.
CMat4 NodeMatrix(const FbxVector3& s, const FbxVector3& r, const FbxVector3& t)
{
    // With row vectors the factor on the left acts first, so the scaling is the start value and
    // the turn is multiplied on afterwards.
    CMat4 m = CMat4::FromScaling(float(s[0]), float(s[1]), float(s[2])), turn;
    Matrix4FromEulerOrdered(turn.m, 0, float(r[0]), float(r[1]), float(r[2]));
    m.Multiply(turn);
    // Translation comes last and is not turned or scaled by the node itself, so it can simply be
    // added to elements 12 to 14, which are still zero here.
    m.m[12] += float(t[0]), m.m[13] += float(t[1]), m.m[14] += float(t[2]);
    return m;
}

// A bone made under a node that is no bone sits in the nearest bone above
// with the node's transform folded in, and each key, taken relative to the
// bone's own rest pose, poses the bone as the curves give it on that frame.
TEST(FbxImport, BonesAndKeysUnderANodeThatIsNoBonePoseAsTheirCurves)
{
    FbxScene scene;
    scene.timeMode = 6; // 30 fps
    const std::size_t hip = AddJoint(scene, "hip", 0);
    // This node gets no attribute, so it becomes no bone. Its transform would be lost if the
    // import did not fold it into the hand below it.
    const std::size_t offset = scene.AddNode("offset", hip);
    const std::size_t hand = AddJoint(scene, "hand", offset);
    auto place = [&](std::size_t node, FbxVector3 s, FbxVector3 r, FbxVector3 t) {
        scene.nodes[node].scaling = s, scene.nodes[node].rotation = r, scene.nodes[node].translation = t;
    };
    // The transforms use turns about several axes and scalings other than 1, so that a wrong order
    // of the factors changes the result instead of going unnoticed.
    place(hip, {1, 1, 1}, {10, 20, 30}, {1, 2, 3});
    place(offset, {2, 2, 2}, {0, 0, 45}, {0, 1, 0});
    place(hand, {1, 1.5, 1}, {5, 0, 0}, {0, 0.5, 0});
    // Every channel of both bones in the take, resting at the node's own
    // values; the hip turns about Z and the hand moves along Y and grows,
    // keyed at 0 and 1 s.
    const FbxChannel firsts[] = {kTranslationX, kRotationX, kScalingX};
    for (std::size_t node : {hip, hand}) {
        bool made = false;
        FbxTakeNode& take = scene.TakeOf(node, "Walk", made);
        const FbxVector3* rest[] = {&scene.nodes[node].translation, &scene.nodes[node].rotation,
                                    &scene.nodes[node].scaling};
        for (int kind = 0; kind < 3; ++kind)
            for (int axis = 0; axis < 3; ++axis)
                take.curves[firsts[kind] + axis].defaultValue = (*rest[kind])[std::size_t(axis)];
    }
    // These calls find the take made above and replace times and values of one channel each. The
    // first key of every curve equals the rest value, so frame 1 shows the bones at rest.
    AddCurve(scene, hip, "Walk", kRotationZ, {0.0, 1.0}, {30.0f, 75.0f});
    AddCurve(scene, hand, "Walk", kTranslationY, {0.0, 1.0}, {0.5f, 2.0f});
    AddCurve(scene, hand, "Walk", kScalingX, {0.0, 1.0}, {1.0f, 3.0f});
    OwnedCharacter character;
    ASSERT_EQ(ImportThroughFile(scene, character.Get()), 0);
    // There are two bones for three nodes: "offset" is missing and, as checked below, the hand
    // hangs directly from the hip.
    EXPECT_EQ(BoneNames(character.Get()), (std::vector<std::wstring>{L"hip", L"hand"}));
    const ComPtr<IBone> hipBone = BoneNamed(character.Get(), L"hip"), handBone = BoneNamed(character.Get(), L"hand");
    ASSERT_TRUE(hipBone && handBone);
    ComPtr<IBone> parent;
    ASSERT_EQ(handBone->GetParentBone(parent.put()), S_OK);
    EXPECT_EQ(IdOf(parent.Get()), IdOf(hipBone.Get()));
    const CMat4 offsetMatrix = NodeMatrix(scene.nodes[offset].scaling, {0, 0, 45}, {0, 1, 0});
    // The hand's own matrix comes first and the one of "offset" after it. The hand's origin (0,
    // 0.5, 0) is doubled to (0, 1, 0), turned 45 degrees to about (-0.707, 0.707, 0) and moved to
    // (-0.707, 1.707, 0), all relative to the hip.
    CMat4 handRest = NodeMatrix(scene.nodes[hand].scaling, scene.nodes[hand].rotation, scene.nodes[hand].translation);
    handRest.Multiply(offsetMatrix);
    tagMatrix handLocal;
    ASSERT_EQ(handBone->get_LocalMatrix(&handLocal), S_OK);
    for (int e = 0; e < 16; ++e)
        EXPECT_NEAR(handLocal.m[e], handRest.m[e], 1e-5) << "the hand's local matrix, element " << e;

    ComPtr<IAnimation> walk;
    Bstr walkName(L"Walk");
    ASSERT_EQ(character.Get()->GetAnimByName(walkName.b, walk.put()), S_OK);
    // The curves end at 1 s, so their second key falls on the last frame, whatever the frame count
    // is. More than two frames are needed for the two keys to be clearly apart.
    const LONG last = NumFrames(character.Get(), L"Walk");
    ASSERT_GT(last, 2);
    // Index 0 of each pair is the state at frame 1 and index 1 the state at the last frame. For
    // the hip nothing lies between it and its parent, so the default matrix must leave the product
    // unchanged.
    const struct {
        const wchar_t* bone;
        FbxVector3 scaling[2], rotation[2], translation[2];
        CMat4 above; // what lies between the bone and its parent bone
    } cases[] = {
        {L"hip", {{1, 1, 1}, {1, 1, 1}}, {{10, 20, 30}, {10, 20, 75}}, {{1, 2, 3}, {1, 2, 3}}, CMat4()},
        {L"hand", {{1, 1.5, 1}, {3, 1.5, 1}}, {{5, 0, 0}, {5, 0, 0}}, {{0, 0.5, 0}, {0, 2, 0}}, offsetMatrix},
    };
    for (const auto& c : cases) {
        const ComPtr<IBone> bone = BoneNamed(character.Get(), c.bone);
        const ComPtr<IAnimKeyList> keys = kit::KeyListsOf(bone.Get(), walk.Get());
        ASSERT_TRUE(keys);
        tagMatrix local;
        ASSERT_EQ(bone->get_LocalMatrix(&local), S_OK);
        const LONG frames[2] = {1, last};
        for (int k = 0; k < 2; ++k) {
            CMat4 posed;
            ASSERT_EQ(keys->GetTransformByFrame(frames[k], &posed), S_OK);
            // A key is stored relative to the bone's rest pose, so key x local matrix gives the
            // bone in its parent bone. That is compared with the node's matrix from the curve
            // values times whatever lies above it. At frame 1 both equal the rest pose.
            posed.Multiply(local);
            CMat4 want = NodeMatrix(c.scaling[k], c.rotation[k], c.translation[k]);
            want.Multiply(c.above);
            for (int e = 0; e < 16; ++e)
                EXPECT_NEAR(posed.m[e], want.m[e], 1e-4)
                    << Narrow(c.bone) << " frame " << frames[k] << " element " << e;
        }
    }
}

// A take whose channels are keyed on different frames: each list keeps the
// keys of its own channel only, and on every frame the pose is the curves'
// (a bone at rest in the identity, so that the lists interpolating their
// keys between them give the curves' own interpolation). Translations and
// scalings interpolate linearly, rotations about one axis by their angle.
TEST(FbxImport, ChannelsKeyedOnDifferentFramesKeepTheirOwnKeysAndPoseAsTheirCurves)
{
    // Time k / 30 falls on frame k + 1 of the five: for 2 / 30 s, floor(2 / 4 x 4 + 0.5) + 1 = 3.
    // The end times therefore fall on frames 1 and 5.
    const std::vector<double> everyFrame = {0.0, 1 / 30.0, 2 / 30.0, 3 / 30.0, 4 / 30.0}, ends = {0.0, 4 / 30.0};
    // `angles` and `heights` are the keys of the curves, `angle` and `height` the values expected
    // on each of the five frames. Where only the ends are keyed the values between are
    // interpolated: 0 to 2 gives steps of 0.5, and 0 to 40 degrees gives steps of 10.
    const struct {
        const char* what;
        std::vector<double> rotationTimes;
        std::vector<float> angles;
        std::vector<double> translationTimes;
        std::vector<float> heights;
        float angle[5], height[5];
        std::vector<LONG> rotationFrames, translationFrames;
    } cases[] = {
        {"rotation keyed on every frame",
         everyFrame,
         {0, 10, 25, 30, 50},
         ends,
         {0, 2},
         {0, 10, 25, 30, 50},
         {0, 0.5f, 1, 1.5f, 2},
         {1, 2, 3, 4, 5},
         {1, 5}},
        {"translation keyed on every frame",
         ends,
         {0, 40},
         everyFrame,
         {0, 0.25f, 1, 1.5f, 2},
         {0, 10, 20, 30, 40},
         {0, 0.25f, 1, 1.5f, 2},
         {1, 5},
         {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        FbxScene scene;
        scene.timeMode = 6; // 30 fps: the keys fall on frames 1 to 5
        const std::size_t hip = AddJoint(scene, "hip", 0);
        AddCurve(scene, hip, "Walk", kRotationZ, c.rotationTimes, c.angles);
        AddCurve(scene, hip, "Walk", kTranslationY, c.translationTimes, c.heights);
        // Scaling is keyed at the ends in both cases, next to one channel keyed on every frame, so
        // its list must keep two keys while the other has five.
        AddCurve(scene, hip, "Walk", kScalingX, ends, {1, 3});
        // The channels without keys rest at the node's own values.
        for (FbxChannel unit : {kScalingY, kScalingZ})
            scene.nodes[hip].takes[0].curves[unit].defaultValue = 1.0;
        OwnedCharacter character;
        ASSERT_EQ(ImportThroughFile(scene, character.Get()), 0) << c.what;
        ASSERT_EQ(NumFrames(character.Get(), L"Walk"), 5) << c.what;
        ComPtr<IAnimation> walk;
        Bstr walkName(L"Walk");
        ASSERT_EQ(character.Get()->GetAnimByName(walkName.b, walk.put()), S_OK);
        const ComPtr<IBone> bone = BoneNamed(character.Get(), L"hip");
        const ComPtr<IAnimKeyList> keys = kit::KeyListsOf(bone.Get(), walk.Get());
        ASSERT_TRUE(keys) << c.what;
        // Three lists, each with its own frames. If the import gave every list the union of all
        // key frames, the poses below would still be right and only these checks would fail.
        EXPECT_EQ(FramesOf(kit::KeyFramesOf(keys.Get(), &IAnimKeyList::GetRotationList).Get()), c.rotationFrames)
            << c.what;
        EXPECT_EQ(FramesOf(kit::KeyFramesOf(keys.Get(), &IAnimKeyList::GetTranslationList).Get()), c.translationFrames)
            << c.what;
        EXPECT_EQ(FramesOf(kit::KeyFramesOf(keys.Get(), &IAnimKeyList::GetScalingList).Get()),
                  (std::vector<LONG>{1, 5}))
            << c.what;
        tagMatrix local;
        ASSERT_EQ(bone->get_LocalMatrix(&local), S_OK);
        for (LONG frame = 1; frame <= 5; ++frame) {
            const std::size_t k = std::size_t(frame - 1);
            CMat4 posed;
            ASSERT_EQ(keys->GetTransformByFrame(frame, &posed), S_OK);
            posed.Multiply(local);
            // The X scaling goes from 1 to 3 in four steps, so it is 1 + 0.5 x k. The comparison
            // covers frames 2 to 4 as well, where some lists have no key and must interpolate.
            const CMat4 want = NodeMatrix({1 + 0.5 * double(k), 1, 1}, {0, 0, c.angle[k]}, {0, double(c.height[k]), 0});
            for (int e = 0; e < 16; ++e)
                EXPECT_NEAR(posed.m[e], want.m[e], 1e-4) << c.what << ", frame " << frame << ", element " << e;
        }
    }
}

// The span refers to the text without copying it, so the string must outlive the reading.
std::span<const std::uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(FbxText, RecordsValuesAndArraysAreReadAndDamageIsRefused)
{
    // The text gathers the forms the reader must accept: a comment on its own line and after a
    // record, an exponent, a quoted text, a bare letter, an array broken over two lines, and
    // values that go on after a comma at the end of a line.
    const std::string good = "; FBX 7.4.0 project file\n"
                             "Top: 12, -3.5e2, \"Model::a\", T {\n"
                             "\tList: *4 {\n\t\ta: 1,2,\n3,4\n\t}\n"
                             "\tReals: *2 { a: 1, 0.5 } ; a comment\n"
                             "\tP: \"Lcl Rotation\", \"\",\n\t\t90\n"
                             "}\n";
    FbxRecordList top;
    ReadError error;
    ASSERT_TRUE(ReadFbxText(Bytes(good), top, error)) << error.what << " at " << error.at;
    ASSERT_EQ(top.size(), 1u);
    const FbxRecord& record = top[0];
    ASSERT_EQ(record.values.size(), 4u);
    EXPECT_EQ(record.values[0].integer, 12);
    EXPECT_EQ(record.values[1].real, -350.0);
    EXPECT_EQ(record.values[2].Text(), "Model::a");
    EXPECT_EQ(record.values[3].Text(), "T");
    ASSERT_EQ(record.children.size(), 3u);
    // An array is one value of its record with four elements. The inner "a:" does not become a
    // child record, which is why the elements are read from values[0] with LongAt and DoubleAt.
    EXPECT_EQ(record.children[0].values.at(0).count, 4u);
    EXPECT_EQ(record.children[0].values[0].LongAt(3), 4);
    EXPECT_EQ(record.children[1].values.at(0).DoubleAt(1), 0.5);
    ASSERT_EQ(record.children[2].values.size(), 3u) << "a comma carries values on to the next line";
    EXPECT_EQ(record.children[2].values[2].integer, 90);

    // The expected fault tells the kinds of damage apart: Truncated if the text ends while
    // something is open, Corrupt if the text contradicts itself, and LimitExceeded if a number or
    // a depth is beyond what is allowed.
    const struct {
        const char* what;
        std::string text;
        ReadFault fault;
    } cases[] = {
        {"a block not closed", "Top: {\n A: 1\n", ReadFault::Truncated},
        {"a block closed twice", "Top: {\n}\n}\n", ReadFault::Corrupt},
        {"a text not closed", "Top: \"abc\n", ReadFault::Truncated},
        {"an array shorter than its count", "A: *3 { a: 1,2 }\n", ReadFault::Corrupt},
        {"an array longer than its count", "A: *1 { a: 1,2 }\n", ReadFault::Corrupt},
        {"an array count past the file", "A: *999999999 { a: 1 }\n", ReadFault::LimitExceeded},
        {"an array element that is no number", "A: *1 { a: x }\n", ReadFault::Corrupt},
        {"a record without its colon", "Top 1\n", ReadFault::Corrupt},
        {"values without a comma", "Top: 1 2\n", ReadFault::Corrupt},
        {"nesting past the limit",
         [] {
             // None of the 100 blocks is closed, so without a depth limit this would end as
             // Truncated. The expected LimitExceeded shows that the depth is checked while
             // descending, before the end of the text is reached.
             std::string nested;
             for (int i = 0; i < 100; ++i)
                 nested += "A: {\n";
             return nested;
         }(),
         ReadFault::LimitExceeded},
    };
    // `top` is used again from case to case and still holds the good record at the first one, so
    // the last check shows that a failed read empties the list and hands out no partial result.
    for (const auto& c : cases) {
        EXPECT_FALSE(ReadFbxText(Bytes(c.text), top, error)) << c.what;
        EXPECT_EQ(error.fault, c.fault) << c.what << ": " << error.what;
        EXPECT_TRUE(top.empty()) << c.what;
    }
}

// Each test gets its own instance and so a freshly loaded plug-in and its own folder. The
// assertions in SetUp keep the test body from running if the DLL does not load or register.
class FbxImportPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin_.Loaded());
        ASSERT_EQ(plugin_.Register(TRUE), 0);
    }
    int Import(const std::string& path, ICharacter* target) { return plugin_.Import(L"Import_fbx", path, target); }

    CFormatPluginHarness plugin_{L"FmtFbx.dll"};
    CScratchFolder folder_;
};

// The getter is passed as a member pointer, so one helper serves vertices and faces. The temporary
// pointer from MeshOf lives until the end of the call statement, which keeps the mesh alive during
// the call. A failing getter leaves -1.
LONG Count(ICharacter* character, HRESULT (STDMETHODCALLTYPE IMesh::*get)(LONG*))
{
    LONG count = -1;
    (MeshOf(character).Get()->*get)(&count);
    return count;
}

TEST_F(FbxImportPlugin, SampleFilesGiveTheCountsOtherReadersGive)
{
    // assimp counts only the clusters that weigh vertices as bones (9 for
    // huesitos.fbx); here every limb node and the mesh node is one. The
    // triangle counts are assimp's (CMakeLists.txt checks them) but for
    // spider.fbx, whose 1,368 triangles assimp partly turns into lines.
    const struct {
        const char* file;
        std::size_t bones;
        LONG triangles;
        const wchar_t* animation;
        float fps;
        LONG groups;
        LONG frames = 0;
    } cases[] = {
        {"FBX/huesitos.fbx", 12, 120, L"Armature|Action", 25.0f, 1, 40},
        {"FBX/animation_with_skeleton.fbx", 17, 2112, L"Armature|ArmatureAction", 24.0f, 1, 20},
        {"FBX/spider.fbx", 19, 1368, nullptr, 0.0f, 19},
        {"FBX/boxWithCompressedCTypeArray.FBX", 1, 12, nullptr, 0.0f, 1},
        // Text files.
        {"FBX/maxPbrMaterial_metalRough.fbx", 1, 12, nullptr, 0.0f, 1},
        {"FBX/embedded_ascii/box.FBX", 1, 12, nullptr, 0.0f, 1},
    };
    for (const auto& c : cases) {
        OwnedCharacter character;
        ASSERT_EQ(Import(ReferenceSamplePath(c.file), character.Get()), 0) << c.file;
        EXPECT_EQ(BoneNames(character.Get()).size(), c.bones) << c.file;
        EXPECT_EQ(Count(character.Get(), &IMesh::GetFaceCount), c.triangles) << c.file;
        ComPtr<IModel> model;
        character.Get()->GetModel(model.put());
        LONG groups = 0;
        model->get_GroupCount(&groups);
        EXPECT_EQ(groups, c.groups) << c.file;
        if (c.animation) {
            ComPtr<IAnimation> animation;
            Bstr name(c.animation);
            ASSERT_EQ(character.Get()->GetAnimByName(name.b, animation.put()), S_OK) << c.file;
            float fps = 0.0f;
            animation->get_FPS(&fps);
            // Rates such as 24 and 25 are exact in a float, so they are compared without a
            // tolerance.
            EXPECT_EQ(fps, c.fps) << c.file;
            LONG frames = 0;
            animation->get_NumFrames(&frames);
            EXPECT_EQ(frames, c.frames) << c.file;
        }
    }
}

// Declared ahead because the test that uses it stands before the definition.
void ExpectTheTriangle(ICharacter* character);

TEST_F(FbxImportPlugin, AVersion6TextFileGivesItsTriangleSkinAndTake)
{
    // make_fbx6_triangle.py states the file's content; the form whose key
    // kinds are quoted means the same.
    for (const char* form : {"fbx6_triangle_quoted.fbx", "fbx6_triangle.fbx"}) {
        OwnedCharacter character;
        // The file name is appended without a separator, so ProgramFolder must end in one. The
        // samples are expected next to the test program.
        ASSERT_EQ(Import(WideToAnsi(ProgramFolder()) + form, character.Get()), 0) << form;
        ExpectTheTriangle(character.Get());
    }
}

void ExpectTheTriangle(ICharacter* character)
{
    EXPECT_EQ(BoneNames(character), (std::vector<std::wstring>{L"Tri", L"Bone"}));
    // The corners 0, 1, 2 come out as 0, 2, 1, the swap for a right-handed node. Values stored per
    // corner must move along, so slot 1 has to hold the texture coordinate of corner 2.
    const std::vector<tagVornTriangle> faces = Faces(character);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ((std::array<USHORT, 3>{faces[0].index[0], faces[0].index[1], faces[0].index[2]}),
              (std::array<USHORT, 3>{0, 2, 1}));
    EXPECT_FLOAT_EQ(faces[0].uv[1].y, -1.0f) << "corner 2's v, negated";
    ComPtr<IModel> model;
    character->GetModel(model.put());
    ComPtr<IMaterial> red;
    Bstr redName(L"Red");
    ASSERT_EQ(model->GetMaterialByName(redName.b, red.put()), S_OK);
    EXPECT_EQ(faces[0].matID, kit::IdOf(red.Get()));
    OLE_COLOR diffuse = 0;
    red->get_diffuse(&diffuse);
    // An OLE_COLOR keeps red in its lowest byte, so the low FF is full red with green and blue at
    // 0. The top byte is expected to be FF as well.
    EXPECT_EQ(diffuse, 0xFF0000FFu);
    // Vertices 0 and 2 are weighted to "Bone". Vertex 1 is named by no cluster and keeps index 0,
    // the same rule as in the weight test.
    const BYTE bone = IdOf(BoneNamed(character, L"Bone").Get());
    const std::vector<tagVornVertex> v = Vertices(character);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ((std::array<BYTE, 3>{v[0].matrixIndex[0], v[1].matrixIndex[0], v[2].matrixIndex[0]}),
              (std::array<BYTE, 3>{bone, 0, bone}));
    EXPECT_EQ(NumFrames(character, L"Take 001"), 60) << "2 s at 30 fps";
    EXPECT_EQ(FramesOf(RotationKeys(character, L"Bone", L"Take 001").Get()), (std::vector<LONG>{1, 31, 60}));
}

TEST_F(FbxImportPlugin, AFileThatCannotBeReadGivesOneAndChangesNothing)
{
    // Both failing imports run on one character, and the dump is compared once at the end, so a
    // change made by either would show.
    OwnedCharacter character;
    const std::vector<std::string> before = Dump(character.Top(), true);
    EXPECT_EQ(Import(ReferenceSamplePath("FBX/transparentTest.fbx"), character.Get()), 1) << "a damaged header";
    EXPECT_EQ(Import(folder_.Path("missing.fbx"), character.Get()), 1);
    EXPECT_EQ(Dump(character.Top(), true), before);
    EXPECT_FALSE(plugin_.Host().output.empty()) << "why goes to the Output pane";
}

TEST_F(FbxImportPlugin, EveryPrefixOfACompressedFileIsRefused)
{
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in("/usr/share/assimp/models/FBX/boxWithCompressedCTypeArray.FBX", std::ios::binary);
        std::ifstream wine(ReferenceSamplePath("FBX/boxWithCompressedCTypeArray.FBX"), std::ios::binary);
        // The path from ReferenceSamplePath is used if it opens, otherwise the fixed one. If
        // neither opens, the bytes stay empty and the assertion below stops the test instead of
        // letting it pass on nothing.
        std::istream& from = wine ? wine : in;
        bytes.assign(std::istreambuf_iterator<char>(from), {});
    }
    ASSERT_FALSE(bytes.empty());
    // The prefixes that end before the closing record: past it the file
    // holds all its records and only its footer is cut.
    std::vector<FbxRecordSpan> spans;
    ReadError error;
    ASSERT_TRUE(ListFbxRecordSpans(bytes, spans, error)) << error.what;
    // The start of the last listed record is the limit: every shorter prefix has lost at least
    // part of a record before it.
    const std::size_t last = std::size_t(spans.back().start);
    ExpectEveryPrefixRefused(std::span<const std::uint8_t>(bytes).first(last), [&](std::span<const std::uint8_t> b) {
        // The first `last` bytes alone lack the closing record and so do not stand for a complete
        // file. When a span of that full length arrives, the whole file is read in its place.
        if (b.size() == last)
            b = bytes;
        FbxScene scene;
        kit::FormatError e;
        return ReadFbxScene(b, scene, e);
    });
    // And one through the plug-in, with the character unchanged.
    OwnedCharacter character;
    const std::vector<std::string> before = Dump(character.Top(), true);
    {
        // The braces close the stream, and so flush it, before the plug-in opens the file.
        std::ofstream out(folder_.Path("cut.fbx"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(last / 2));
    }
    EXPECT_EQ(Import(folder_.Path("cut.fbx"), character.Get()), 1);
    EXPECT_EQ(Dump(character.Top(), true), before);
}

// A small scene whose records the damage cases change.
FbxRecordList SmallRecords()
{
    // The scene is small but has each part that a damage case looks for: two joints with one below
    // the other, a triangle, a cluster with two indices, and a curve with two keys.
    FbxScene scene;
    const std::size_t hip = AddJoint(scene, "hip", 0);
    const std::size_t knee = AddJoint(scene, "knee", hip);
    const std::size_t body = AddMesh(scene, "body", 0, 3, {{0, 1, 2}});
    FbxLink& link = scene.meshes[scene.nodes[body].mesh].links.emplace_back();
    link.node = knee;
    link.indices = {0, 2};
    link.weights = {1.0, 1.0};
    AddCurve(scene, knee, "Walk", kRotationX, {0.0, 1.0}, {0.0f, 45.0f});
    return FbxSceneRecords(scene);
}

// The search goes depth first and gives the first match, looking into a record's children before
// its next sibling. If `type` is given, the third value must equal it, and records with fewer
// values do not match. The pointer leads into the list, so adding records there may invalidate it.
FbxRecord* Find(FbxRecordList& records, const std::string& name, const std::string& type = {})
{
    for (FbxRecord& record : records) {
        if (record.name == name && (type.empty() || (record.values.size() > 2 && record.values[2].Text() == type)))
            return &record;
        if (FbxRecord* inner = Find(record.children, name, type))
            return inner;
    }
    return nullptr;
}

// The byte offset of the first occurrence of `text`.
std::size_t OffsetOf(const std::vector<std::uint8_t>& bytes, const std::string& text)
{
    // Text that is not found gives bytes.size(), an offset at which nothing may be written.
    const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return std::size_t(at - bytes.begin());
}

// Writes the four bytes in little-endian order, as the binary format stores its numbers, over what
// is there. The length of the file stays the same, so every other offset in it remains right.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

TEST_F(FbxImportPlugin, DamagedFilesGiveOneAndChangeNothing)
{
    // `records` changes the tree before it is written, which gives a well-formed file with wrong
    // content. `bytes` changes the finished file, for damage the writer would not produce. Either
    // may be empty.
    const struct {
        const char* what;
        std::function<void(FbxRecordList&)> records;
        std::function<void(std::vector<std::uint8_t>&)> bytes;
    } cases[] = {
        {"a record's end past the file",
         {},
         [](std::vector<std::uint8_t>& b) {
             const std::size_t name = OffsetOf(b, "Objects");
             // The name follows a header of 13 bytes: end offset, value count and size of the
             // values with four bytes each, then one byte for the length of the name. So name - 13
             // is the record's end offset.
             PutU32(b, name - 13, std::uint32_t(b.size() + 100));
         }},
        {"a record's end before its start",
         {},
         [](std::vector<std::uint8_t>& b) {
             const std::size_t name = OffsetOf(b, "Objects");
             PutU32(b, name - 13, 30);
         }},
        {"an array longer than its record",
         {},
         [](std::vector<std::uint8_t>& b) {
             // PolygonVertexIndex: name, type 'i', count, encoding, stored size.
             const std::size_t at = OffsetOf(b, "PolygonVertexIndex") + 18 + 1 + 8;
             PutU32(b, at, 1000000);
         }},
        {"a broken zlib stream",
         [](FbxRecordList& r) {
             // Large enough to be deflated.
             Find(r, "Vertices")->values[0] = FbxRecord().Doubles(std::vector<double>(30, 1.0)).values[0];
         },
         [](std::vector<std::uint8_t>& b) {
             // The data start after the 8 letters of the name, the type byte and three numbers of
             // four bytes. The loop begins at byte 2 to leave the two-byte zlib header intact, so
             // the damage is met only while inflating.
             const std::size_t data = OffsetOf(b, "Vertices") + 8 + 1 + 12;
             for (std::size_t i = 2; i < 12; ++i)
                 b[data + i] ^= 0x5A;
         }},
        {"a cycle in the connections",
         [](FbxRecordList& r) {
             // A connection holds its kind, the child's ID and the parent's ID. The knee already
             // hangs from the hip. Making the knee the hip's parent closes the loop, and a reader
             // that follows parents without a check would never end.
             FbxRecord* connections = Find(r, "Connections");
             std::int64_t hip = 0, knee = 0;
             for (FbxRecord& object : Find(r, "Objects")->children)
                 if (object.name == "Model") {
                     const std::string name = object.values[1].Text();
                     // The stored name goes on after "hip" with a separator and a class, as in the
                     // material name written further down, so the beginning is compared and not
                     // the whole text.
                     if (name.rfind("hip", 0) == 0)
                         hip = object.values[0].integer;
                     if (name.rfind("knee", 0) == 0)
                         knee = object.values[0].integer;
                 }
             for (FbxRecord& c : connections->children)
                 if (c.values[1].integer == hip)
                     c.values[2].integer = knee;
         },
         {}},
        {"a polygon corner outside the vertices",
         [](FbxRecordList& r) {
             // The last corner of a polygon is stored as its bitwise complement. -4 stands for
             // corner 3, while the three vertices are numbered 0 to 2.
             Find(r, "PolygonVertexIndex")->values[0] = FbxRecord().Ints({0, 1, -4}).values[0];
         },
         {}},
        {"a cluster index outside the vertices",
         [](FbxRecordList& r) {
             // The count of indices stays at two and so still matches the weights. Only the value
             // 3 is wrong, since the mesh has vertices 0 to 2.
             Find(r, "Indexes")->values[0] = FbxRecord().Ints({0, 3}).values[0];
         },
         {}},
        {"a material index outside the model's materials",
         [](FbxRecordList& r) {
             // All polygons get material index 2, but the model is connected to a single material,
             // number 77, so that 0 is the one valid index.
             FbxRecord& element = Find(r, "Geometry")->Add("LayerElementMaterial");
             element.Int(0);
             element.Add("MappingInformationType").Text("AllSame");
             element.Add("ReferenceInformationType").Text("IndexToDirect");
             element.Add("Materials").Ints({2});
             FbxRecord& material = Find(r, "Objects")->Add("Material");
             // The name contains a zero byte, at which a plain C string would end. The length of
             // 11 is therefore given: one letter, two separator bytes and the 8 letters of
             // "Material".
             material.Long(77).Text(std::string("m\0\1Material", 11)).Text("");
             std::int64_t body = 0;
             for (FbxRecord& object : Find(r, "Objects")->children)
                 if (object.name == "Model" && object.values[1].Text().rfind("body", 0) == 0)
                     body = object.values[0].integer;
             Find(r, "Connections")->Add("C").Text("OO").Long(77).Long(body);
         },
         {}},
        {"curve times and values of different counts",
         [](FbxRecordList& r) { Find(r, "KeyValueFloat")->values[0] = FbxRecord().Floats({1.0f}).values[0]; },
         {}},
        {"a protected file", [](FbxRecordList& r) { Find(r, "EncryptionType")->values[0].integer = 1; }, {}},
    };
    for (const auto& c : cases) {
        // Every case starts from fresh records, so no damage carries over to the next one.
        FbxRecordList records = SmallRecords();
        if (c.records)
            c.records(records);
        std::vector<std::uint8_t> bytes = WriteFbxRecords(records, FbxDeflate::Large);
        if (c.bytes)
            c.bytes(bytes);
        {
            std::ofstream out(folder_.Path("damaged.fbx"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        OwnedCharacter character;
        const std::vector<std::string> before = Dump(character.Top(), true);
        EXPECT_EQ(Import(folder_.Path("damaged.fbx"), character.Get()), 1) << c.what;
        EXPECT_EQ(Dump(character.Top(), true), before) << c.what;
    }
    // The undamaged scene imports.
    std::vector<std::uint8_t> bytes = WriteFbxRecords(SmallRecords());
    {
        std::ofstream out(folder_.Path("whole.fbx"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    OwnedCharacter character;
    // Without this check the cases above would prove little: if the small scene itself were
    // refused, all of them would pass.
    EXPECT_EQ(Import(folder_.Path("whole.fbx"), character.Get()), 0);
}

TEST_F(FbxImportPlugin, AnExportImportsBackWithItsVerticesBonesAndKeys)
{
    OwnedCharacter source;
    const FilledCharacter filled = Fill(source.Get());
    // Poses whose scale differs by axis leave no exact angles in a file of
    // angles: the spine's walk keeps its turn and moves.
    {
        // The scaling key at frame 10 of the spine's walk is removed in the source before the
        // export, so both sides of the comparison lack it.
        const ComPtr<IKeyFrameList> grow = kit::KeyFramesOf(
            kit::KeyListsOf(filled.spine.Get(), filled.walk.Get()).Get(), &IAnimKeyList::GetScalingList);
        ASSERT_EQ(grow->RemoveFrame(10), S_OK);
    }
    ASSERT_EQ(plugin_.Export(L"Export_fbx", folder_.Path("walker.fbx"), source.Get()), 0);
    OwnedCharacter back;
    ASSERT_EQ(Import(folder_.Path("walker.fbx"), back.Get()), 0);

    EXPECT_EQ(Count(back.Get(), &IMesh::GetVertexCount), Count(source.Get(), &IMesh::GetVertexCount));
    EXPECT_EQ(Count(back.Get(), &IMesh::GetFaceCount), Count(source.Get(), &IMesh::GetFaceCount));
    std::vector<std::wstring> names = BoneNames(source.Get());
    // The import makes a bone for the mesh node too, and it gets the lowest ID, so its name goes
    // in front of the source's bones.
    names.insert(names.begin(), L"Mesh1");
    EXPECT_EQ(BoneNames(back.Get()), names) << "the bones and the mesh's own bone";
    ComPtr<IModel> sourceModel, backModel;
    source.Get()->GetModel(sourceModel.put());
    back.Get()->GetModel(backModel.put());
    for (auto count : {&IModel::get_MaterialCount, &IModel::get_TextureCount}) {
        // Two different start values make sure that the comparison fails if neither call writes a
        // count.
        LONG want = -1, got = -2;
        (sourceModel.Get()->*count)(&want);
        (backModel.Get()->*count)(&got);
        EXPECT_EQ(got, want) << "materials, then textures";
    }
    for (const wchar_t* animation : {L"Walk", L"Wave"}) {
        EXPECT_EQ(NumFrames(back.Get(), animation), NumFrames(source.Get(), animation));
        for (const std::wstring& bone : BoneNames(source.Get())) {
            // The source's own key frames are the expectation, so the way through the file must
            // neither add nor drop a rotation key.
            std::vector<LONG> frames = FramesOf(RotationKeys(source.Get(), bone.c_str(), animation).Get());
            if (frames.empty())
                frames = {1}; // a bone the take does not move keeps its pose at frame 1
            EXPECT_EQ(FramesOf(RotationKeys(back.Get(), bone.c_str(), animation).Get()), frames) << Narrow(bone);
            // Each key's pose, its key transform over the bone's local
            // matrix, is the source's: its angles within 1e-3 degrees.
            for (LONG frame : frames) {
                // Poses are compared and not the raw keys, because a key counts from its bone's
                // local matrix. The key multiplied by that matrix does not depend on how the rest
                // pose was stored.
                auto pose = [&](ICharacter* character) {
                    ComPtr<IAnimation> anim;
                    Bstr name(animation);
                    character->GetAnimByName(name.b, anim.put());
                    const ComPtr<IBone> b = BoneNamed(character, bone.c_str());
                    CMat4 key, local;
                    kit::KeyListsOf(b.Get(), anim.Get())->GetTransformByFrame(frame, &key);
                    b->get_LocalMatrix(&local);
                    key.Multiply(local);
                    return key;
                };
                const CMat4 want = pose(source.Get()), got = pose(back.Get());
                float a[3], b[3];
                // The angles come in radians, and 57.29578 turns them into degrees for the
                // tolerance of 1e-3. Elements 12 to 14 are the translation and are compared
                // directly.
                kit::Matrix4ToEuler(want.m, a, 0);
                kit::Matrix4ToEuler(got.m, b, 0);
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_NEAR(b[axis] * 57.29578f, a[axis] * 57.29578f, 1e-3)
                        << Narrow(bone) << " frame " << frame << " axis " << axis;
                for (int e = 12; e < 15; ++e)
                    EXPECT_NEAR(got.m[e], want.m[e], 1e-5) << Narrow(bone) << " frame " << frame << " element " << e;
            }
        }
    }
}

} // namespace
