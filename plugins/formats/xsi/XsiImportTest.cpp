// dotXSI import with fixtures written here (no public reader or sample
// exists): faces of every list kind, both shape kinds, materials made once,
// images, and damaged files and every cut of a scene, which leave the
// target as it was.
#include "EveryPrefix.h"
#include "ImportSnapshot.h"
#include "ObjTestSupport.h"
#include "OleValues.h"
#include "XsiFormats.h"

#include <array>

namespace {

using namespace kinovane;
using namespace kinovane::testing;
using Triple = std::array<int, 3>;

// Copies the characters one for one without a closing zero, so a cut text ends exactly at its last
// character.
std::vector<std::uint8_t> Bytes8(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

int ImportText(const std::string& text, ICharacter* target)
{
    return xsi::ImportXsiBytes(Bytes8(text), "C:\\scenes\\", target);
}

// Keeps the order of faces and of corners within a face, so a comparison also fails on a triangle
// turned the other way.
std::vector<Triple> Faces(const MeshCopy& mesh)
{
    std::vector<Triple> faces;
    for (const tagVornTriangle& face : mesh.faces)
        faces.push_back({face.index[0], face.index[1], face.index[2]});
    return faces;
}

// An SI_Texture2D of 41 values: the image, then 34 values of no interest
// here, then the amounts with transparency 0.25 and reflectivity 0.5.
std::string Texture(const char* name, const char* image)
{
    std::string text = std::string("SI_Texture2D ") + name + " {\n\"" + image + "\",\n";
    for (int i = 0; i < 34; ++i)
        text += "0,";
    // The 34 zeros with 1, 1, 0.3 make the 37 numbers that the reader passes over. That puts 0.25
    // on transparency, 0.5 on reflectivity and 0.75 on the roughness, which is read and dropped.
    return text + "\n1, 1, 0.3, 0.25, 0.5, 0.75,\n}\n";
}

// A material: diffuse 0.5 0.25 1 1, power, specular, emissive, model, ambient.
std::string Material(const char* name, const std::string& texture = "")
{
    // The texture text goes in before the closing brace, so it becomes a child template of the
    // material and does not disturb the order of the material's own values.
    return std::string("SI_Material ") + name +
           " {\n0.5, 0.25, 1.0, 1.0,\n50.0,\n1.0, 1.0, 1.0,\n0.0, 0.0, 0.0,\n2,\n0.2, 0.2, 0.2,\n" + texture + "}\n";
}

// A shape of five points (a quad and a point above it), two normals and
// three coordinates; `uv` names the coordinate array.
std::string Shape(const char* uv = "TEX_COORD_UV")
{
    // The leading 3 is the number of arrays, and each array starts with its item count and kind.
    // The first two coordinate pairs differ from each other and the third is (1, 0), so a wrong
    // index or a missing flip shows in the results.
    return std::string("SI_Shape SHP {\n3,\n\"ORDERED\",\n5, \"POSITION\",\n0,0,0, 1,0,0, 1,1,0, 0,1,0, 0.5,2,0,\n"
                       "2, \"NORMAL\",\n0,0,1, 0,1,0,\n3, \"") +
           uv + "\",\n0.25,0.75, 0.5,0.5, 1,0,\n}\n";
}

std::string Model(const char* name, const std::string& body)
{
    // The reader takes nothing from the transform; it stands there to show that an extra child
    // does no harm. Since the body goes inside the braces, it can hold another Model and so build
    // a tree.
    return std::string("SI_Model ") + name + " {\nSI_Transform SRT {\n1,1,1, 0,0,0, 0,0,0,\n}\n" + body + "}\n";
}

std::string Scene(const std::string& body)
{
    return "xsi 0300txt 0032\n\nSI_FileInfo {\n\"fixture\",\n\"Kinovane tests\",\n\"00:00\",\n\"\",\n}\n" + body;
}

// One polygon with 4 corners in all. After its size come three runs of four indices: vertices 0 1
// 2 3, normals 0 0 0 1 and coordinates 0 1 2 0. Only the last corner has the second normal, which
// lets a test tell that corner from the others.
const std::string kQuad = "SI_PolygonList quad {\n1, \"NORMAL|TEX_COORD_UV\", \"Skin\", 4,\n4,\n0,1,2,3,\n0,0,0,1,\n"
                          "0,1,2,0,\n}\n";

TEST(XsiImport, EveryListKindMakesItsFacesAsTheFormatTurnsThem)
{
    // Each case gives the list text and the triangles expected from it, in order. In the second,
    // the sizes 5 and 2 add up to the stated 7 corners: the pentagon gives 5 - 2 = 3 triangles and
    // the two-corner polygon none. In the last, strips without flags of their own use those of the
    // list, which are empty.
    const struct {
        const char* what;
        std::string list;
        std::vector<Triple> faces;
    } cases[] = {
        {"a quad", kQuad, {{0, 2, 1}, {0, 3, 2}}},
        {"a pentagon and a two-corner polygon",
         "SI_PolygonList p {\n2, \"\", \"\", 7,\n5, 2,\n0,1,2,3,4, 0,1,\n}\n",
         {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}}},
        {"a triangle list",
         "SI_TriangleList t {\n2, \"NORMAL\", \"\",\n0,1,2, 2,3,0,\n0,0,0, 1,1,1,\n}\n",
         {{0, 2, 1}, {2, 0, 3}}},
        {"a strip of 5",
         "SI_TriStripList s {\n1, \"NORMAL\", \"\",\nSI_TriangleStrip {\n5, "
         "\"NORMAL\",\n0,1,2,3,4,\n0,0,0,0,0,\n}\n}\n",
         {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}},
        {"two strips of 3, the second without its own flags",
         "SI_TriStripList s {\n2, \"\", \"\",\nSI_TriangleStrip {\n3,\n0,1,2,\n}\nSI_TriangleStrip "
         "{\n3,\n2,3,4,\n}\n}\n",
         {{0, 1, 2}, {2, 3, 4}}},
    };
    for (const auto& c : cases) {
        // Imports append to the mesh, so each case needs a fresh character for its counts to hold.
        OwnedCharacter character;
        ASSERT_EQ(ImportText(Scene(Model("MDL", "SI_Mesh MSH {\n" + Shape() + c.list + "}\n")), character.Get()), 0)
            << c.what;
        const MeshCopy mesh = CopyMesh(character.Get());
        // All five points arrive even when a list uses only some of them, because vertices come
        // from the shape and not from the faces.
        EXPECT_EQ(mesh.vertices.size(), 5u) << c.what;
        EXPECT_EQ(Faces(mesh), c.faces) << c.what;
    }
}

TEST(XsiImport, BothShapeKindsGiveCornersTheirNormalsAndFlippedCoordinates)
{
    // The plain and the numbered array name must give the same corners, although the reader
    // records a different shape type for each.
    for (const char* uv : {"TEX_COORD_UV", "TEX_COORD_UV0"}) {
        OwnedCharacter character;
        ASSERT_EQ(ImportText(Scene(Model("MDL", "SI_Mesh MSH {\n" + Shape(uv) + kQuad + "}\n")), character.Get()), 0)
            << uv;
        const MeshCopy mesh = CopyMesh(character.Get());
        ASSERT_EQ(mesh.faces.size(), 2u) << uv;
        // The first face (0, 2, 1): corners 0, 2 and 1 of the polygon.
        const tagVornTriangle& face = mesh.faces[0];
        // Corner 0 uses pair 0, which is (0.25, 0.75), and 1 - 0.75 gives 0.25.
        EXPECT_FLOAT_EQ(face.uv[0].x, 0.25f) << uv;
        EXPECT_FLOAT_EQ(face.uv[0].y, 0.25f) << uv;
        // The second corner of the turned face is polygon corner 2. It uses pair 2, which is (1,
        // 0), and the flip makes that (1, 1).
        EXPECT_FLOAT_EQ(face.uv[1].x, 1.0f) << uv;
        EXPECT_FLOAT_EQ(face.uv[1].y, 1.0f) << uv;
        EXPECT_FLOAT_EQ(face.normals[0].z, 1.0f) << uv;
        // The second face is (0, 3, 2), so its middle corner is polygon corner 3, whose normal is
        // (0, 1, 0).
        EXPECT_FLOAT_EQ(mesh.faces[1].normals[1].y, 1.0f) << uv << ": corner 3 has normal 1";
    }
}

TEST(XsiImport, TwoMeshModelsAppendTheSecondAfterTheFirst)
{
    // The items stand in the order 2, 0, 1, each led by its index. Their coordinates are 4 plus
    // the index, so a vertex shows which place it was put in.
    const std::string indexed =
        "SI_Shape SHP {\n1,\n\"INDEXED\",\n3, \"POSITION\",\n2, 6,6,6,\n0, 4,4,4,\n1, 5,5,5,\n}\n";
    const std::string second =
        Model("second", "SI_Mesh M2 {\n" + indexed + "SI_TriangleList t {\n1, \"\", \"\",\n0,1,2,\n}\n}\n");
    OwnedCharacter character;
    // The second model is nested in the first, so this also covers the walk into child models: the
    // parent's five points come first and the child's three after them.
    ASSERT_EQ(ImportText(Scene(Model("first", "SI_Mesh M1 {\n" + Shape() + kQuad + "}\n" + second)), character.Get()),
              0);
    const MeshCopy mesh = CopyMesh(character.Get());
    ASSERT_EQ(mesh.vertices.size(), 8u);
    // The child's triangle 0 1 2 is turned to (0, 2, 1) and shifted by the 5 vertices before it,
    // giving (5, 7, 6).
    EXPECT_EQ(Faces(mesh), (std::vector<Triple>{{0, 2, 1}, {0, 3, 2}, {5, 7, 6}}));
    EXPECT_FLOAT_EQ(mesh.vertices[5].x, 4.0f) << "an indexed shape places its items by their index";
    EXPECT_FLOAT_EQ(mesh.vertices[7].x, 6.0f);
    // A list without coordinates gives (0, 0).
    EXPECT_FLOAT_EQ(mesh.faces[2].uv[0].x, 0.0f);
    // This is 0 and not 1 because the flip runs only for lists that carry coordinates; the face
    // record starts out zeroed.
    EXPECT_FLOAT_EQ(mesh.faces[2].uv[0].y, 0.0f);
}

TEST(XsiImport, MaterialsAreMadeOnceWithTheirColoursTextureAndImages)
{
    // Both materials are named twice, once in the library and once by a model's global material,
    // and the models form a tree. A second copy would show up in the list of names.
    const std::string scene =
        Scene("SI_ImageLibrary {\n1,\nSI_Image skin_pic {\n\"maps/skin.pic\", 256, 256, 3, 8,\n}\n}\n"
              "SI_MaterialLibrary MATLIB {\n2,\n" +
              Material("Skin", Texture("skin_tex", "maps/skin.tga")) + Material("Plain") + "}\n" +
              Model("holder", "SI_GlobalMaterial {\n\"Plain\",\n\"BRANCH\",\n}\n" +
                                  Model("MDL", "SI_GlobalMaterial {\n\"Skin\",\n\"NODE\",\n}\nSI_Mesh MSH {\n" +
                                                   Shape() + kQuad + "}\n")));
    OwnedCharacter character;
    ASSERT_EQ(ImportText(scene, character.Get()), 0);
    EXPECT_EQ(FolderNames(character.Get(), &IModel::GetMaterials), (std::vector<std::string>{"Skin", "Plain"}));
    // The library image comes first because the Builder makes image textures before it makes
    // materials with theirs.
    EXPECT_EQ(FolderNames(character.Get(), &IModel::GetTextures), (std::vector<std::string>{"skin_pic", "skin_tex"}));
    const ULONG skin = ObjectId(character.Get(), &IModel::GetMaterialByName, L"Skin");
    const MeshCopy mesh = CopyMesh(character.Get());
    ASSERT_EQ(mesh.faces.size(), 2u);
    // The face named its material by text, so this checks that the record index was replaced by
    // the id the model gave out.
    EXPECT_EQ(mesh.faces[0].matID, skin);

    ComPtr<IModel> model;
    ASSERT_EQ(character.Get()->GetModel(model.put()), S_OK);
    ComPtr<IMaterial> material;
    ASSERT_EQ(model->GetMaterialByName(Bstr(L"Skin").b, material.put()), S_OK);
    OLE_COLOR diffuse = 0, ambient = 0;
    float transparency = 0, shininess = 0;
    material->get_diffuse(&diffuse);
    material->get_Ambient(&ambient);
    material->get_Transparency(&transparency);
    material->get_Shininess(&shininess);
    // The lowest byte is the first channel: 0.5 gives 0x80, 0.25 gives 0x40, and the two values of
    // 1 give 0xFF each.
    EXPECT_EQ(diffuse, 0xFFFF4080u) << "0.5 becomes 128";
    // 0.2 * 255 + 0.5 is 51.5, cut to 51 or 0x33. Ambient has three values in the file, so the top
    // byte comes from the reader's default of 1.
    EXPECT_EQ(ambient, 0xFF333333u);
    EXPECT_FLOAT_EQ(transparency, 0.25f);
    EXPECT_FLOAT_EQ(shininess, 0.5f);
    ComPtr<ITexture> texture;
    ASSERT_EQ(material->GetTextureFromLayerByType(0, texture.put()), S_OK);
    CBstr path;
    texture->get_path(path.put());
    EXPECT_EQ(WideToAnsi(path.Get() ? path.Get() : L""), "C:\\scenes\\maps\\skin.tga");
}

// Brings a library with Skin, the material that most of the lists passed in name, so a refusal
// comes from the shape or list under test.
std::string MeshScene(const std::string& shape, const std::string& list)
{
    return Scene("SI_MaterialLibrary M {\n1,\n" + Material("Skin") + "}\n" +
                 Model("MDL", "SI_Mesh MSH {\n" + shape + list + "}\n"));
}

// The material with its first colour value beyond the float range.
std::string Beyond(std::string material)
{
    // Replaces the first 0.5 in the text, which is the first diffuse value as long as the
    // material's name does not contain it. 1e39 fits a double but is above the largest float,
    // about 3.4e38.
    return material.replace(material.find("0.5"), 3, "1e39");
}

TEST(XsiImport, DamagedFilesAreRefusedAndLeaveTheTargetAsItWas)
{
    std::string many = "SI_Shape S {\n1,\n\"ORDERED\",\n65537, \"POSITION\",\n";
    for (int i = 0; i < 65537; ++i)
        many += "0,0,0,";
    many += "\n}\n";
    std::string deep = "xsi 0300txt 0032\n";
    for (int i = 0; i < 70; ++i)
        deep += "SI_Model m {\n";
    // The index cases sit just past the end: the shape has five points, two normals and three
    // coordinates, so 5, 2 and 3 are the first values refused. The list that claims 9 triangles
    // has 5 values after its count and no children, so the count itself is refused. The sizes case
    // states 5 corners but its one polygon has 4.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no header", "SI_Model m {\n}\n"},
        {"the binary form", "xsi 0300bin 0032\n"},
        {"a vertex index past the shape", MeshScene(Shape(), "SI_TriangleList t {\n1, \"\", \"Skin\",\n0,1,5,\n}\n")},
        {"a normal index past the shape",
         MeshScene(Shape(), "SI_TriangleList t {\n1, \"NORMAL\", \"Skin\",\n0,1,2,\n0,0,2,\n}\n")},
        {"a coordinate index past the shape",
         MeshScene(Shape(), "SI_TriangleList t {\n1, \"TEX_COORD_UV\", \"Skin\",\n0,1,2,\n0,0,3,\n}\n")},
        {"a negative index", MeshScene(Shape(), "SI_TriangleList t {\n1, \"\", \"\",\n0,-1,2,\n}\n")},
        {"polygon sizes that miss the corner count",
         MeshScene(Shape(), "SI_PolygonList p {\n1, \"\", \"\", 5,\n4,\n0,1,2,3,\n}\n")},
        {"a list longer than its values", MeshScene(Shape(), "SI_TriangleList t {\n9, \"\", \"\",\n0,1,2,\n}\n")},
        {"a strip list missing a strip",
         MeshScene(Shape(), "SI_TriStripList s {\n2, \"\", \"\",\nSI_TriangleStrip {\n3,\n0,1,2,\n}\n}\n")},
        {"a shape of an unknown layout", MeshScene("SI_Shape S {\n1,\n\"SORTED\",\n}\n", "")},
        {"a shape array of an unknown kind", MeshScene("SI_Shape S {\n1,\n\"ORDERED\",\n1, \"WEIGHT\", 0,\n}\n", "")},
        {"an indexed item past its array",
         MeshScene("SI_Shape S {\n1,\n\"INDEXED\",\n1, \"POSITION\",\n1, 0,0,0,\n}\n", "")},
        {"a material cut short", Scene("SI_MaterialLibrary M {\n1,\nSI_Material m {\n1, 1, 1,\n}\n}\n")},
        {"a texture cut short",
         Scene("SI_MaterialLibrary M {\n1,\n" + Material("m", "SI_Texture2D t {\n\"x\", 1,\n}\n") + "}\n")},
        {"a library count that is wrong", Scene("SI_MaterialLibrary M {\n3,\n" + Material("m") + "}\n")},
        {"a text without its closing quote", Scene("SI_FileInfo x {\n\"never closed,\n}\n")},
        {"a template without its end", Scene("SI_Model m {\nSI_Mesh x {\n")},
        {"a value that is no number", Scene("SI_Angle {\n-,\n}\n")},
        {"a colour beyond the float range", Scene("SI_MaterialLibrary M {\n1,\n" + Beyond(Material("m")) + "}\n")},
        {"a float width of 16 bits", "xsi 0300txt 0016\n"},
        {"a stray character", Scene("SI_Angle {\n0,\n}\n}\n")},
        {"templates nested too deep", deep},
        {"more than 65,536 vertices", MeshScene(many, "")},
    };
    OwnedCharacter character;
    // The target starts with content, so the snapshots would also show a refusal that removed or
    // altered what was there.
    ASSERT_EQ(ImportText(MeshScene(Shape(), kQuad), character.Get()), 0);
    const ImportSnapshot before = ImportSnapshotOf(character.Get());
    for (const auto& c : cases) {
        EXPECT_EQ(ImportText(c.text, character.Get()), 1) << c.what;
        // Compared after each case, so a change is reported under the name of the text that caused
        // it.
        EXPECT_TRUE(ImportSnapshotOf(character.Get()) == before) << c.what;
    }
}

TEST(XsiImport, EveryCutInsideTheSceneIsRefusedAndChangesNothing)
{
    const std::string header = "xsi 0300txt 0032\n";
    const std::string body =
        "SI_MaterialLibrary MATLIB {\n1,\n" + Material("Skin", Texture("t", "skin.tga")) + "}\n" +
        Model("MDL", "SI_GlobalMaterial {\n\"Skin\",\n\"NODE\",\n}\nSI_Mesh MSH {\n" + Shape() + kQuad + "}\n");
    const std::string whole = header + body;
    // Cuts after the material library's end are a complete scene of that
    // library alone; cuts before its end and inside the model are refused.
    const std::size_t libraryEnd = whole.find("}\nSI_Model") + 1;
    OwnedCharacter refusing;
    const ImportSnapshot before = ImportSnapshotOf(refusing.Get());
    // The last line feed only follows the complete scene.
    for (std::size_t length = 0; length + 1 < whole.size(); ++length) {
        if (length >= libraryEnd && length <= libraryEnd + 1)
            continue;
        if (length == header.size() || length == header.size() - 1)
            continue; // the header alone is an empty scene
        ICharacter* character = refusing.Get();
        ASSERT_EQ(ImportText(whole.substr(0, length), character), 1) << length;
        ASSERT_TRUE(ImportSnapshotOf(character) == before) << length;
    }
    // A separate character takes the whole text, which proves that the cuts were refused for being
    // cut and not for a fault in the fixture.
    OwnedCharacter character;
    ASSERT_EQ(ImportText(whole, character.Get()), 0);
    EXPECT_EQ(CopyMesh(character.Get()).faces.size(), 2u);
}

TEST(XsiImport, ThePluginAnswersItsFormatAndTellsAMissingFile)
{
    CFormatPluginHarness plugin{L"FmtXsi.dll"};
    ASSERT_TRUE(plugin.Loaded());
    ASSERT_EQ(plugin.Register(TRUE), 0);
    const std::string schema = plugin.SchemaText();
    // Each part is searched for by itself, so the test does not depend on the order of the
    // schema's entries.
    for (const char* part : {"name=\"SoftImage XSI Import\"", "guid=\"{9E32C0E1-0895-4D81-A273-552B2FBBF458}\"",
                             "<Importer name=\"Import_xsi\" Desc=\"SoftImage XSI Files\" FileExtension=\".xsi\""})
        EXPECT_NE(schema.find(part), std::string::npos) << part;
    OwnedCharacter character;
    EXPECT_EQ(plugin.Import(L"Import_xsi", "C:\\no such folder\\x.xsi", character.Get()), 2);
    CScratchFolder folder;
    folder.Write("scene.xsi", Bytes(MeshScene(Shape(), kQuad)));
    ASSERT_EQ(plugin.Import(L"Import_xsi", folder.Path("scene.xsi"), character.Get()), 0);
    EXPECT_EQ(CopyMesh(character.Get()).faces.size(), 2u);
    // The header is valid but the model is never closed, so the file opens and is then refused
    // with 1, unlike the missing file, which gives 2.
    folder.Write("broken.xsi", Bytes("xsi 0300txt 0032\nSI_Model m {\n"));
    EXPECT_EQ(plugin.Import(L"Import_xsi", folder.Path("broken.xsi"), character.Get()), 1);
    // The two faces are those of the import before; the broken file added none and removed none.
    EXPECT_EQ(CopyMesh(character.Get()).faces.size(), 2u);
}

} // namespace
