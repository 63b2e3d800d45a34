// COLLADA import through the real plug-in and in memory: faces of every
// primitive kind, skins as bones and weights, materials through their
// effects, image paths, damaged documents and every cut of a sample, which
// leave the target as it was.
#include "ColladaFormats.h"
#include "EveryPrefix.h"
#include "ImportSnapshot.h"
#include "ObjTestSupport.h"
#include "ReferenceFile.h"

#include <array>
#include <fstream>
#include <iterator>

namespace {

using namespace kinovane;
using namespace kinovane::testing;
using Triple = std::array<int, 3>;

// A quad and a point above it; three normals; three texture coordinates in
// a source of stride 3, whose third value must be passed over.
std::string Document(const std::string& primitives, const std::string& libraries = "", const char* root = "COLLADA")
{
    // The geometry has five points, indices 0 to 4, so every valid document built here gives five
    // vertices whatever its primitives are. The root name goes into both the start and the end
    // tag, and the libraries are placed before the geometry that may refer to them.
    return std::string("<?xml version='1.0'?><") + root + " version='1.4.1'>" + libraries +
           "<library_geometries><geometry id='g'><mesh>"
           "<source id='pos'><float_array id='pa' count='15'>0 0 0 1 0 0 1 1 0 0 1 0 0.5 2 0</float_array>"
           "<technique_common><accessor source='#pa' count='5' stride='3'/></technique_common></source>"
           "<source id='nrm'><float_array count='9'>0 0 1 0 1 0 1 0 0</float_array>"
           "<technique_common><accessor count='3' stride='3'/></technique_common></source>"
           "<source id='uv'><float_array count='9'>0.25 0.75 9 0.5 0.5 9 1 0 9</float_array>"
           "<technique_common><accessor count='3' stride='3'/></technique_common></source>"
           "<vertices id='v'><input semantic='POSITION' source='#pos'/></vertices>" +
           primitives + "</mesh></geometry></library_geometries></" + root + ">";
}

// With this as the only input, a primitive's p list holds one number per corner.
const std::string kVertexOnly = "<input semantic='VERTEX' source='#v' offset='0'/>";

std::vector<std::uint8_t> Bytes8(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The folder matters only to documents with relative image paths, so most tests can leave it at
// its default.
int ImportText(const std::string& text, ICharacter* target, const std::string& folder = "C:\\models\\")
{
    return collada::ImportColladaBytes(Bytes8(text), folder, target);
}

// Indices are kept in their stored order rather than sorted, so a comparison checks the winding
// and the starting corner too.
std::vector<Triple> Faces(const MeshCopy& mesh)
{
    std::vector<Triple> faces;
    for (const tagVornTriangle& face : mesh.faces)
        faces.push_back({face.index[0], face.index[1], face.index[2]});
    return faces;
}

// An empty pointer comes back when the skeleton or the bone is missing, which lets tests assert
// that a bone was not made.
ComPtr<IBone> Bone(ICharacter* character, const wchar_t* name)
{
    ComPtr<ISkeleton> skeleton;
    ComPtr<IBone> bone;
    if (SUCCEEDED(character->GetSkeleton(skeleton.put())) && skeleton)
        skeleton->GetBoneByName(Bstr(name).b, bone.put());
    return bone;
}

TEST(ColladaImport, EveryPrimitiveKindMakesItsTrianglesInTheEditorsWinding)
{
    // Reversing keeps the first corner and swaps the other two, so 2 3 0 becomes {2, 0, 3}. The
    // quad 0 1 2 3 is split from corner 0 into 0 1 2 and 0 2 3. The polygon of two corners makes
    // no face, but its indices are still consumed, or the last polygon would start at the wrong
    // place. In the strip the second triangle alternates: it is 2 1 3 before the reversal and {2,
    // 3, 1} after it.
    const struct {
        const char* what;
        std::string primitives;
        std::vector<Triple> faces;
    } cases[] = {
        {"triangles", "<triangles>" + kVertexOnly + "<p>0 1 2 2 3 0</p></triangles>", {{0, 2, 1}, {2, 0, 3}}},
        {"polylist of 4, 2 and 3 corners",
         "<polylist>" + kVertexOnly + "<vcount>4 2 3</vcount><p>0 1 2 3 0 1 1 2 4</p></polylist>",
         {{0, 2, 1}, {0, 3, 2}, {1, 4, 2}}},
        {"polygons, one per p",
         "<polygons>" + kVertexOnly + "<p>0 1 2 3</p><p>1 2 4</p></polygons>",
         {{0, 2, 1}, {0, 3, 2}, {1, 4, 2}}},
        {"a strip of 5",
         "<tristrips>" + kVertexOnly + "<p>0 1 2 3 4</p></tristrips>",
         {{0, 2, 1}, {2, 3, 1}, {2, 4, 3}}},
        {"a fan", "<trifans>" + kVertexOnly + "<p>0 1 2 3</p></trifans>", {{0, 2, 1}, {0, 3, 2}}},
        {"a vertex index past its array",
         "<triangles>" + kVertexOnly + "<p>0 1 2 0 1 5 0 -1 2</p></triangles>",
         {{0, 2, 1}}},
        {"vcount asking for more than p holds",
         "<polylist>" + kVertexOnly + "<vcount>3 5</vcount><p>0 1 2 0 1</p></polylist>",
         {{0, 2, 1}}},
        {"a normal index past its array",
         "<triangles>" + kVertexOnly +
             "<input semantic='NORMAL' source='#nrm' offset='1'/><p>0 0 1 1 2 2 0 0 1 1 2 3</p></triangles>",
         {{0, 2, 1}}},
        {"no VERTEX input",
         "<triangles><input semantic='NORMAL' source='#nrm' offset='0'/><p>0 1 2</p></triangles>",
         {}},
        {"an unresolved vertex source",
         "<triangles><input semantic='VERTEX' source='#nowhere' offset='0'/><p>0 1 2</p></triangles>",
         {{0, 2, 1}}},
        {"without p",
         "<triangles>" + kVertexOnly + "</triangles><polylist>" + kVertexOnly + "<p>0 1 2</p></polylist>",
         {}},
    };
    // Each case gets a new character, since imports append and the counts would otherwise add up.
    for (const auto& c : cases) {
        OwnedCharacter character;
        ASSERT_EQ(ImportText(Document(c.primitives), character.Get()), 0) << c.what;
        const MeshCopy mesh = CopyMesh(character.Get());
        // The vertices are expected even where no face survives: bad primitives are dropped, not
        // the positions they refer to.
        EXPECT_EQ(mesh.vertices.size(), 5u) << c.what;
        EXPECT_EQ(Faces(mesh), c.faces) << c.what;
    }
}

TEST(ColladaImport, CornersTakeNormalsAndFlippedTextureCoordinatesByTheirOffsets)
{
    OwnedCharacter character;
    // Each corner takes three numbers from p, one for each offset, so 1 1 1 is the second corner's
    // position, normal and texture coordinate.
    ASSERT_EQ(ImportText(Document("<triangles count='1'>" + kVertexOnly +
                                  "<input semantic='NORMAL' source='#nrm' offset='1'/>"
                                  "<input semantic='TEXCOORD' source='#uv' offset='2' set='0'/>"
                                  "<p>0 0 0 1 1 1 2 2 2</p></triangles>"),
                         character.Get()),
              0);
    const MeshCopy mesh = CopyMesh(character.Get());
    ASSERT_EQ(Faces(mesh), (std::vector<Triple>{{0, 2, 1}}));
    const tagVornTriangle& face = mesh.faces[0];
    // The expected values are in face order, so entries 1 and 2 are swapped against the document:
    // corner 1 of the face has normal 2, which is (1, 0, 0).
    const float normals[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    // The second coordinate becomes one minus the document's value: 0.25 0.75 gives 0.25 0.25, and
    // 1 0 gives 1 1. The 9 in each triple would show up here if the stride were read as 2.
    const float uvs[3][2] = {{0.25f, 0.25f}, {1.0f, 1.0f}, {0.5f, 0.5f}};
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(face.normals[c].x, normals[c][0]) << c;
        EXPECT_FLOAT_EQ(face.normals[c].y, normals[c][1]) << c;
        EXPECT_FLOAT_EQ(face.normals[c].z, normals[c][2]) << c;
        EXPECT_FLOAT_EQ(face.uv[c].x, uvs[c][0]) << c;
        EXPECT_FLOAT_EQ(face.uv[c].y, uvs[c][1]) << c;
    }
    // (p2 - p0) x (p1 - p0) in face order: the document's front, +z.
    EXPECT_FLOAT_EQ(face.faceNormal.z, 1.0f);
    EXPECT_NE(face.groupID, ULONG(-1));
    EXPECT_NE(face.smoothID, ULONG(-1));
}

TEST(ColladaImport, TwoGeometriesEndInTheDefaultMeshOneAfterTheOther)
{
    std::string text = Document("<triangles>" + kVertexOnly + "<p>0 1 2</p></triangles>");
    // This source has no accessor, so its nine values must be read as three points without being
    // told a stride.
    const std::string second = "<geometry id='h'><mesh><source id='p2'><float_array count='9'>5 5 5 6 5 5 6 6 5"
                               "</float_array></source><vertices id='v2'><input semantic='POSITION' source='#p2'/>"
                               "</vertices><triangles><input semantic='VERTEX' source='#v2' offset='0'/>"
                               "<p>0 1 2</p></triangles></mesh></geometry>";
    // The second geometry goes inside the same library, after the first, which fixes the order in
    // which the vertices are expected.
    text.insert(text.find("</library_geometries>"), second);
    OwnedCharacter character;
    // Groups are compared with the count before the import, so the test does not depend on what a
    // new character already holds.
    const LONG groupsBefore = ImportSnapshotOf(character.Get()).groups;
    ASSERT_EQ(ImportText(text, character.Get()), 0);
    const MeshCopy mesh = CopyMesh(character.Get());
    ASSERT_EQ(mesh.vertices.size(), 8u);
    // The second triangle is {0, 2, 1} in its own geometry, and the five vertices before it shift
    // that to {5, 7, 6}.
    EXPECT_EQ(Faces(mesh), (std::vector<Triple>{{0, 2, 1}, {5, 7, 6}}));
    // Vertex 7 is the third point of the second geometry, (6, 6, 5).
    EXPECT_FLOAT_EQ(mesh.vertices[7].y, 6.0f);
    EXPECT_EQ(ImportSnapshotOf(character.Get()).groups, groupsBefore + 2) << "one per primitive element";
}

// A skeleton of two joints, the second nested in a plain node, and a skin
// whose weights come weight first: their pairs are read by the offsets.
const std::string kSkinned = R"(
<library_visual_scenes><visual_scene id='scene'>
 <node id='Root' type='JOINT'>
  <node id='Holder' type='NODE'><node id='Child' sid='ChildSid' type='JOINT'/></node>
 </node>
</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url='#scene'/></scene>
<library_controllers><controller id='c'><skin source='#g'>
 <bind_shape_matrix>1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>
 <source id='joints'><Name_array count='2'>Root ChildSid</Name_array></source>
 <source id='inv'><float_array count='32'>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1  1 0 0 0 0 1 0 -2 0 0 1 0 0 0 0 1</float_array>
  <technique_common><accessor count='2' stride='16'/></technique_common></source>
 <source id='w'><float_array count='6'>0.1 0.2 0.3 0.35 0.05 1</float_array></source>
 <joints><input semantic='JOINT' source='#joints'/><input semantic='INV_BIND_MATRIX' source='#inv'/></joints>
 <vertex_weights count='5'>
  <input semantic='WEIGHT' source='#w' offset='0'/><input semantic='JOINT' source='#joints' offset='1'/>
  <vcount>5 1 1 1 0</vcount><v>0 0 1 1 2 0 3 1 4 0  5 1  5 -1  9 0</v>
 </vertex_weights>
</skin></controller></library_controllers>)";

TEST(ColladaImport, SkinsGiveBonesInTheirBindPoseAndTheFourHeaviestWeights)
{
    std::string text = Document("<triangles>" + kVertexOnly + "<p>0 1 2</p></triangles>");
    // The scene and the controller are added at the end of the root, after the geometry the skin
    // names.
    text.insert(text.find("</COLLADA>"), kSkinned);
    OwnedCharacter character;
    ASSERT_EQ(ImportText(text, character.Get()), 0);

    const ComPtr<IBone> root = Bone(character.Get(), L"Root"), child = Bone(character.Get(), L"Child");
    ASSERT_TRUE(root && child);
    // The plain node between the two joints must not become a bone, although Child is nested in
    // it.
    EXPECT_FALSE(Bone(character.Get(), L"Holder"));
    ComPtr<IBone> parent;
    ASSERT_EQ(child->GetParentBone(parent.put()), S_OK);
    EXPECT_TRUE(parent.Get() == root.Get()) << "the nearest enclosing joint";
    tagMatrix local{};
    ASSERT_EQ(child->get_LocalMatrix(&local), S_OK);
    // The document writes Child's inverse bind matrix for column vectors, with -2 at the end of
    // its second row. Inverting gives +2, and transposing for row vectors moves it to element 13.
    // Root's matrix is the identity, so Child's local matrix equals its world matrix.
    EXPECT_FLOAT_EQ(local.m[13], 2.0f) << "the inverse bind matrix's translation, inverted and transposed";
    EXPECT_FLOAT_EQ(local.m[3], 0.0f);

    // The IDs are read back from the character because the importer takes whatever numbers the
    // skeleton assigned.
    BYTE rootId = 0, childId = 0;
    root->get_ID(&rootId);
    child->get_ID(&childId);
    const MeshCopy mesh = CopyMesh(character.Get());
    ASSERT_EQ(mesh.vertices.size(), 5u);
    // The first vertex has five pairs: 0.1 Root, 0.2 Child, 0.3 Root, 0.35 Child and 0.05 Root.
    // Sorted by weight and cut to four, they leave Child, Root, Child, Root, and 0.05 is dropped.
    // Pairs naming the same bone are not merged.
    const tagVornVertex& five = mesh.vertices[0];
    EXPECT_FLOAT_EQ(five.x, 10.0f) << "the bind shape matrix moved it";
    EXPECT_EQ((std::array<BYTE, 4>{five.matrixIndex[0], five.matrixIndex[1], five.matrixIndex[2], five.matrixIndex[3]}),
              (std::array<BYTE, 4>{childId, rootId, childId, rootId}));
    // The values are those of the document: the four kept weights sum to 0.95 and are not scaled
    // up to 1.
    EXPECT_FLOAT_EQ(five.blend0, 0.35f);
    EXPECT_FLOAT_EQ(five.blend1, 0.3f);
    EXPECT_FLOAT_EQ(five.blend2, 0.2f);
    // The single pair 5 1 means weight entry 5, which is 1, and joint 1, which is Child. Read in
    // the opposite order it would name joint 5, which does not exist.
    EXPECT_EQ(mesh.vertices[1].matrixIndex[0], childId);
    EXPECT_FLOAT_EQ(mesh.vertices[1].blend0, 1.0f);
    // Joint -1 (the bind shape) and a weight index past its array add nothing.
    EXPECT_FLOAT_EQ(mesh.vertices[2].blend0, 0.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[3].blend0, 0.0f);
}

// Skins whose joints are ids, or that name no geometry: the first weighs
// as before, the second only leaves its vertices unweighted.
TEST(ColladaImport, JointsByIdAndSkinsOfNoGeometry)
{
    // If the searched text is not found, replace throws std::out_of_range, so a change to kSkinned
    // that breaks a pattern fails the test instead of silently running the unmodified skin.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    // In the first case the joint list gives Child by its node id instead of its sid, and the
    // weights must come out the same, with 0.35 as the heaviest. The other two cases damage the
    // link to the geometry or the pair counts, which costs the weights but not the import.
    const struct {
        const char* what;
        std::string skin;
        float firstWeight; // of the first vertex
    } cases[] = {
        {"IDREF_array of node ids",
         replaced(kSkinned, "<Name_array count='2'>Root ChildSid</Name_array>",
                  "<IDREF_array count='2'>Root Child</IDREF_array>"),
         0.35f},
        {"a skin of an unresolved geometry", replaced(kSkinned, "<skin source='#g'>", "<skin source='#nowhere'>"),
         0.0f},
        {"weights without their vcount", replaced(kSkinned, "<vcount>5 1 1 1 0</vcount>", ""), 0.0f},
    };
    for (const auto& c : cases) {
        std::string text = Document("<triangles>" + kVertexOnly + "<p>0 1 2</p></triangles>");
        text.insert(text.find("</COLLADA>"), c.skin);
        OwnedCharacter character;
        ASSERT_EQ(ImportText(text, character.Get()), 0) << c.what;
        // Both bones are expected in all three cases, even where the skin reaches no geometry.
        EXPECT_TRUE(Bone(character.Get(), L"Root") && Bone(character.Get(), L"Child")) << c.what;
        const MeshCopy mesh = CopyMesh(character.Get());
        ASSERT_EQ(mesh.vertices.size(), 5u) << c.what;
        EXPECT_FLOAT_EQ(mesh.vertices[0].blend0, c.firstWeight) << c.what;
    }
}

TEST(ColladaImport, MaterialsComeFromTheirEffectsAndFacesFindThemThroughTheirSymbol)
{
    // The diffuse texture is found in steps: the texture names the parameter s, whose surface
    // names the image img, whose init_from holds the file. On the other side, the triangles'
    // symbol sym is bound to matId in the visual scene. The second material points to an effect
    // that does not exist.
    const std::string libraries = R"(
<library_images>
 <image id='img' name='Skin Map'><init_from>file:///C:/Maps/skin%20map.png</init_from></image>
 <image id='net'><init_from>file://server/share/x.png</init_from></image>
 <image id='rel' name='rel'><init_from>./maps/a.tga</init_from></image>
</library_images>
<library_effects><effect id='fx'><profile_COMMON>
 <newparam sid='s'><surface type='2D'><init_from>img</init_from></surface></newparam>
 <technique sid='t'><phong><emission><color>0 0 0 1</color></emission><diffuse><texture texture='s'/></diffuse>
  <specular><color>1 0.5 0 1</color></specular><shininess><float>12</float></shininess></phong></technique>
</profile_COMMON></effect></library_effects>
<library_materials><material id='matId' name='Skin'><instance_effect url='#fx'/></material>
 <material id='lost'><instance_effect url='#nothing'/></material></library_materials>
<library_visual_scenes><visual_scene id='s'><node><instance_geometry url='#g'><bind_material><technique_common>
 <instance_material symbol='sym' target='#matId'/></technique_common></bind_material></instance_geometry></node>
</visual_scene></library_visual_scenes>)";
    OwnedCharacter character;
    // The second primitive uses a symbol that no instance_material binds, so the two faces differ
    // only in whether their material can be resolved.
    ASSERT_EQ(ImportText(Document("<triangles material='sym'>" + kVertexOnly +
                                      "<p>0 1 2</p></triangles><triangles material='unbound'>" + kVertexOnly +
                                      "<p>0 2 3</p></triangles>",
                                  libraries),
                         character.Get(), "C:\\models\\"),
              0);
    // A material without a name takes its id, as lost does, and its missing effect does not
    // prevent it from being made.
    EXPECT_EQ(FolderNames(character.Get(), &IModel::GetMaterials), (std::vector<std::string>{"Skin", "lost"}));
    // The image net has a server address and so no usable local path, yet its texture is still
    // made under its id.
    EXPECT_EQ(FolderNames(character.Get(), &IModel::GetTextures), (std::vector<std::string>{"Skin Map", "net", "rel"}));
    const ULONG skin = ObjectId(character.Get(), &IModel::GetMaterialByName, L"Skin");
    const MeshCopy mesh = CopyMesh(character.Get());
    ASSERT_EQ(mesh.faces.size(), 2u);
    EXPECT_EQ(mesh.faces[0].matID, skin);
    // An unbound symbol leaves the face without a material rather than falling back to the first
    // one.
    EXPECT_EQ(mesh.faces[1].matID, ULONG(-1));

    ComPtr<IModel> model;
    ASSERT_EQ(character.Get()->GetModel(model.put()), S_OK);
    ComPtr<IMaterial> material;
    ASSERT_EQ(model->GetMaterialByName(Bstr(L"Skin").b, material.put()), S_OK);
    OLE_COLOR specular = 0;
    float shininess = 0;
    material->get_specular(&specular);
    material->get_Shininess(&shininess);
    // Red is in the lowest byte and alpha in the highest. The color 1 0.5 0 1 gives FF, 7F, 00 and
    // FF from low to high, where 0.5 times 255 is 127.5 and is cut to 127.
    EXPECT_EQ(specular, 0xFF007FFFu);
    EXPECT_FLOAT_EQ(shininess, 12.0f);
    ComPtr<ITexture> texture;
    ASSERT_EQ(model->GetTextureByName(Bstr(L"Skin Map").b, texture.put()), S_OK);
    CBstr path;
    texture->get_path(path.put());
    // The absolute path replaces the import folder, %20 is decoded to a space, and the slashes
    // become backslashes.
    EXPECT_EQ(WideToAnsi(path.Get() ? path.Get() : L""), "C:\\Maps\\skin map.png");
}

TEST(ColladaImport, ImagePathsResolveToLocalFilesOnly)
{
    // Relative references are joined to the folder with a leading ./ removed, and absolute local
    // paths ignore the folder. Server paths in each spelling give an empty string. The one written
    // with %5C shows that decoding has to come before the check, since the two leading backslashes
    // appear only then.
    const struct {
        const char* reference;
        const char* path;
    } cases[] = {
        {"./duckCM.tga", "C:\\models\\duckCM.tga"},
        {"maps/a%20b.png", "C:\\models\\maps\\a b.png"},
        {"file:///C:/Maps/skin%20map.png", "C:\\Maps\\skin map.png"},
        {"D:\\textures\\x.tga", "D:\\textures\\x.tga"},
        {"file:///usr/share/x.png", "\\usr\\share\\x.png"},
        {"file://server/share/x.png", ""},
        {"\\\\server\\share\\x.png", ""},
        {"//server/share/x.png", ""},
        {"%5C%5Cserver%5Cshare%5Cx.png", ""},
        {"", ""},
    };
    // The function is called directly, so a failure here concerns the path rules and not the
    // reading of a document.
    for (const auto& c : cases)
        EXPECT_EQ(kit::LocalFilePath("C:\\models\\", c.reference), c.path) << c.reference;
}

TEST(ColladaImport, TheRootInAnyLetterCaseAndNothingWithoutIt)
{
    OwnedCharacter lower;
    // The lowercase name is used in the start and end tags alike, so the document stays well
    // formed and only the root's spelling is tested.
    EXPECT_EQ(
        ImportText(Document("<triangles>" + kVertexOnly + "<p>0 1 2</p></triangles>", "", "collada"), lower.Get()), 0);
    EXPECT_EQ(CopyMesh(lower.Get()).faces.size(), 1u);
}

TEST(ColladaImport, RefusedDocumentsLeaveTheTargetAsItWas)
{
    // The document has 65,537 points, one more than kMaxColladaVertices, and no primitives, so the
    // vertex count alone must be enough to refuse it.
    std::string many = "<?xml version='1.0'?><COLLADA><library_geometries><geometry><mesh><source id='p'>"
                       "<float_array>";
    for (int i = 0; i < 65537; ++i)
        many += "0 0 0 ";
    many += "</float_array></source><vertices id='v'><input semantic='POSITION' source='#p'/></vertices>"
            "</mesh></geometry></library_geometries></COLLADA>";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"broken XML", "<COLLADA><library_geometries></COLLADA>"},
        {"not XML", "solid cube\nfacet normal 0 0 1\n"},
        {"no COLLADA element", "<?xml version='1.0'?><scene><node/></scene>"},
        {"more than 65,536 vertices", many},
        {"empty", ""},
    };
    OwnedCharacter character;
    // A triangle is imported first so that the snapshot is not that of an empty character.
    // Otherwise a refused import that cleared the mesh could go unnoticed.
    ASSERT_EQ(ImportText(Document("<triangles>" + kVertexOnly + "<p>0 1 2</p></triangles>"), character.Get()), 0);
    const ImportSnapshot before = ImportSnapshotOf(character.Get());
    // All cases run on the same character and are compared with the same snapshot, so a change
    // left by one of them would be noticed at once.
    for (const auto& c : cases) {
        EXPECT_EQ(ImportText(c.text, character.Get()), 1) << c.what;
        EXPECT_TRUE(ImportSnapshotOf(character.Get()) == before) << c.what;
    }
}

TEST(ColladaImport, EveryCutOfASampleIsRefusedAndChangesNothing)
{
    // Binary mode keeps line ends as they are in the file, so the cuts fall on its real bytes.
    std::ifstream in(ReferenceSamplePath("Collada/box_nested_animation.dae"), std::ios::binary);
    const std::vector<std::uint8_t> whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that could not be opened gives an empty vector, and this stops the test before it
    // passes on nothing.
    ASSERT_GT(whole.size(), 1000u);
    // Cuts before the root's end tag: the rest after it is never read.
    const std::size_t end = std::string(whole.begin(), whole.end()).rfind("</COLLADA>");
    ASSERT_NE(end, std::string::npos);
    OwnedCharacter character;
    // The end tag is ten characters long, so the span stops right behind it and even the longest
    // proper cut lacks the final bracket.
    ExpectEveryPrefixRefused(
        std::span<const std::uint8_t>(whole.data(), end + 10),
        [&](std::span<const std::uint8_t> bytes) {
            const int result = collada::ImportColladaBytes({bytes.begin(), bytes.end()}, "", character.Get());
            // Result 3 would mean that a cut document got as far as the building step and failed
            // there or ran out of memory, so only success and refusal are accepted.
            EXPECT_TRUE(result == 0 || result == 1) << bytes.size();
            return result == 0;
        },
        [&] { return ImportSnapshotOf(character.Get()); });
    const MeshCopy mesh = CopyMesh(character.Get());
    // Imports append, so the count shows that the complete document was made in the character once
    // and that no cut left faces behind.
    EXPECT_EQ(mesh.faces.size(), 12u);
}

TEST(ColladaImport, ThePluginAnswersItsFormatAndTellsAMissingFile)
{
    // The other tests call the importer in memory, while this one loads the library and goes
    // through its registration, schema text and file reading.
    CFormatPluginHarness plugin{L"FmtCollada.dll"};
    ASSERT_TRUE(plugin.Loaded());
    ASSERT_EQ(plugin.Register(TRUE), 0);
    const std::string schema = plugin.SchemaText();
    EXPECT_NE(schema.find("<Importer name=\"Import_dae_xml\" Desc=\"Collada 1.5 Files\" FileExtension=\".dae;.xml\""),
              std::string::npos);
    OwnedCharacter character;
    // The missing folder makes the open fail, and the result must be 2 rather than the 1 given for
    // a file that is not a COLLADA document.
    EXPECT_EQ(plugin.Import(L"Import_dae_xml", "C:\\no such folder\\x.dae", character.Get()), 2);
    ASSERT_EQ(plugin.Import(L"Import_dae_xml", ReferenceSamplePath("Collada/duck.dae"), character.Get()), 0);
    EXPECT_EQ(CopyMesh(character.Get()).faces.size(), 4212u);
    ComPtr<IModel> model;
    ASSERT_EQ(character.Get()->GetModel(model.put()), S_OK);
    ComPtr<ITexture> texture;
    ASSERT_EQ(model->GetTextureByName(Bstr(L"file2").b, texture.put()), S_OK);
    CBstr path;
    texture->get_path(path.put());
    // The expected path lies beside the sample, which shows that the folder is taken from the
    // imported file's own path.
    EXPECT_EQ(WideToAnsi(path.Get() ? path.Get() : L""), ReferenceSamplePath("Collada/duckCM.tga"));
}

} // namespace
