// OBJ and MTL import through the real plug-in: the samples' edge files, the
// statements one by one in small files, and files that are refused with the
// character left as it was.
#include "EveryPrefix.h"
#include "ObjFormats.h"
#include "ObjTestSupport.h"
#include "ReferenceFile.h"

#include <cmath>
#include <fstream>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

// Drives the OBJ importer through the plug-in DLL and checks what arrives in a character. The
// fixture loads and registers the plug-in, the tests import a sample or a small text, and the
// result is read back from the character's mesh and its model's folders. ImportText writes its
// text to the scratch folder and hands the path to Import, whose result is 0 for success, 1 for
// refused content and 2 for a file that is not there. The refusal tests dump the character before
// and after and want equal dumps. The plain TEST near the end calls the reader directly, since the
// result code carries neither line nor reason.
class ObjImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test calls into a
        // plug-in that did not load or register.
        ASSERT_TRUE(plugin_.Loaded()) << "Plugins\\FmtObj.dll with RegisterEventHandlers and GetSchema";
        ASSERT_EQ(plugin_.Register(TRUE), 0);
    }

    int Import(const std::string& path, ICharacter* target) { return plugin_.Import(L"Import_obj", path, target); }
    // Writes the OBJ text (and the MTL text as "m.mtl" when given) and imports it.
    int ImportText(const std::string& obj, ICharacter* target, const std::string& mtl = "")
    {
        folder_.Write("t.obj", Bytes(obj));
        // Without MTL text no library is written, so an "mtllib m.mtl" in the OBJ text then names
        // a file this call did not provide.
        if (!mtl.empty())
            folder_.Write("m.mtl", Bytes(mtl));
        return Import(folder_.Path("t.obj"), target);
    }

    CFormatPluginHarness plugin_{L"FmtObj.dll"};
    CScratchFolder folder_;
};

TEST_F(ObjImport, HandsOutItsSchemaWithTheImporterAndExporter)
{
    const std::string text = plugin_.SchemaText();
    // The parts are searched as exact substrings, so a change in the order or spacing of the
    // schema's attributes fails here too.
    for (const char* part : {"<Importer name=\"Import_obj\" Desc=\"WaveFront OBJ Files\" FileExtension=\".obj\"",
                             "<Exporter name=\"Export_obj\" Desc=\"WaveFront OBJ Files\" FileExtension=\".obj\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    // The format objects repeat the description and extension that stand in the schema text; these
    // checks hold the two places together.
    obj::CObjImport importer;
    obj::CObjExport exporter;
    EXPECT_STREQ(importer.GetDescription(), "WaveFront OBJ Files");
    EXPECT_STREQ(exporter.GetExtension(), ".obj");
}

TEST_F(ObjImport, ReadsTheSamplesEdgeFiles)
{
    struct Case {
        const char* file;
        // Faces are triangles counted after polygons are split, so a cube's six sides give 12.
        std::size_t vertices, faces;
        std::vector<std::string> materials;
    } cases[] = {
        {"cube_usemtl.obj", 8, 12, {"mtl", "mtl2"}},
        {"box_longline.obj", 8, 944, {}},
        {"number_formats.obj", 15, 1, {}},
        {"box_without_lineending.obj", 8, 12, {}},
        {"space_in_material_name.obj", 64, 64, {"Hard Shiny Plastic White"}},
        {"cube_mtllib_after_g.obj", 8, 12, {}},
        {"concave_polygon.obj", 64, 64, {"test"}},
        {"box_mat_with_spaces.obj", 8, 12, {"Material name with many, many spaces"}},
        {"box_UTF16BE.obj", 8, 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OwnedCharacter character;
        ASSERT_EQ(Import(ReferenceSamplePath(std::string("OBJ/") + c.file), character.Get()), 0);
        const MeshCopy mesh = CopyMesh(character.Get());
        EXPECT_EQ(mesh.vertices.size(), c.vertices);
        EXPECT_EQ(mesh.faces.size(), c.faces);
        const std::vector<std::string> materials = FolderNames(character.Get(), &IModel::GetMaterials);
        // Only the presence of each name is checked; further materials and their order do not
        // matter here.
        for (const std::string& name : c.materials)
            EXPECT_NE(std::find(materials.begin(), materials.end(), name), materials.end()) << name;
        if (!c.materials.empty()) {
            // ObjectId returns -1 for a name it cannot find, and -1 is also the matID of a face
            // without material. The name check above is what tells the two apart.
            const ULONG named =
                ObjectId(character.Get(), &IModel::GetMaterialByName, AnsiToWide(c.materials.back()).c_str());
            EXPECT_TRUE(std::any_of(mesh.faces.begin(), mesh.faces.end(),
                                    [&](const tagVornTriangle& f) { return f.matID == named; }))
                << "a face uses " << c.materials.back();
        }
    }
}

TEST_F(ObjImport, ReadsTheNumbersInTheCFormWhateverTheirSpelling)
{
    OwnedCharacter character;
    ASSERT_EQ(Import(ReferenceSamplePath("OBJ/number_formats.obj"), character.Get()), 0);
    const MeshCopy mesh = CopyMesh(character.Get());
    // The loop below indexes 15 vertices, so a wrong count has to end the test here.
    ASSERT_EQ(mesh.vertices.size(), 15u);
    // Rows repeat because different spellings of the same numbers must give the same vertex.
    // Positions are expected exactly as the file gives them, with no axis swapped or negated,
    // although faces are rewound and the second texture coordinate changes sign.
    const float expected[][3] = {{0, 0, 0},
                                 {1, 2, 3},
                                 {1, 2, 3},
                                 {-1, -2, -3},
                                 {100, 20, 310},
                                 {100, 20, 310},
                                 {-100, -20, -310},
                                 {100, 20, 3.1f},
                                 {100, 20, 3.1f},
                                 {-100, -20, -3.1f},
                                 {0.01f, 0.2f, 3.1f},
                                 {0.01f, 0.2f, 3.1f},
                                 {-0.01f, -0.2f, -3.1f},
                                 {1e10f, 20, 3.1e10f},
                                 {100, 20, 310}};
    for (std::size_t i = 0; i < 15; ++i) {
        EXPECT_FLOAT_EQ(mesh.vertices[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(mesh.vertices[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(mesh.vertices[i].z, expected[i][2]) << i;
    }
}

TEST_F(ObjImport, CubeUsemtlGivesEachFaceItsMaterialAndNoneForAnUnknownName)
{
    OwnedCharacter character;
    ASSERT_EQ(Import(ReferenceSamplePath("OBJ/cube_usemtl.obj"), character.Get()), 0);
    const MeshCopy mesh = CopyMesh(character.Get());
    ASSERT_EQ(mesh.faces.size(), 12u);
    const ULONG mtl = ObjectId(character.Get(), &IModel::GetMaterialByName, L"mtl");
    const ULONG mtl2 = ObjectId(character.Get(), &IModel::GetMaterialByName, L"mtl2");
    // The first two faces carry -1, the id for no material. The name "mtl" comes back after
    // "mtl2", and its last three faces must get the same id as its first three.
    const ULONG expected[12] = {ULONG(-1), ULONG(-1), mtl, mtl, mtl, mtl2, mtl2, mtl2, mtl2, mtl, mtl, mtl};
    for (std::size_t f = 0; f < 12; ++f)
        EXPECT_EQ(mesh.faces[f].matID, expected[f]) << f;
    EXPECT_EQ(FolderNames(character.Get(), &IModel::GetGroups), std::vector<std::string>{"cube"});
}

TEST_F(ObjImport, TurnsPolygonsIntoFansOfReversedWinding)
{
    // The expected indices count from 0, the file's from 1. A quad 1 2 3 4 is cut into the fan 1 2
    // 3 and 1 3 4; each triangle keeps its first corner and swaps the other two, giving 0 2 1 and
    // 0 3 2. A negative index counts back from the vertices read so far, so with three vertices -3
    // is index 0. In the free-form case the face between "cstype" and "end" must not appear, which
    // leaves only 3 2 1, stored as 2 0 1.
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::array<int, 3>> faces;
    } cases[] = {
        {"a quad", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", {{0, 2, 1}, {0, 3, 2}}},
        {"indices from the end", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\n", {{0, 2, 1}}},
        {"a face continued by a backslash",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 \\\n 3 4\n",
         {{0, 2, 1}, {0, 3, 2}}},
        {"CR line ends and a last line without one", "v 0 0 0\rv 1 0 0\r\nv 1 1 0\r\nf 1 2 3", {{0, 2, 1}}},
        {"a free-form block skipped",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\ncstype bspline\nf 1 2 3\nend\nf 3 2 1\n",
         {{2, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedCharacter character;
        ASSERT_EQ(ImportText(c.text, character.Get()), 0);
        const MeshCopy mesh = CopyMesh(character.Get());
        ASSERT_EQ(mesh.faces.size(), c.faces.size());
        for (std::size_t f = 0; f < c.faces.size(); ++f)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(mesh.faces[f].index[k], c.faces[f][std::size_t(k)]) << f << " " << k;
    }
}

TEST_F(ObjImport, GivesCornersTheirCoordinatesAndNormalsAndFacesTheirNormal)
{
    OwnedCharacter character;
    // The normals have lengths 2 and 3, so that unit results prove they were normalized. The third
    // corner leaves out its texture coordinate.
    ASSERT_EQ(ImportText("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.75\nvt 0.5 0.5\nvn 0 0 2\nvn 0 3 0\n"
                         "f 1/1/1 2/2/2 3//2\n",
                         character.Get()),
              0);
    const MeshCopy mesh = CopyMesh(character.Get());
    ASSERT_EQ(mesh.faces.size(), 1u);
    const tagVornTriangle& face = mesh.faces[0];
    // Corners in the order 1, 3, 2 of the file.
    EXPECT_FLOAT_EQ(face.uv[0].x, 0.25f);
    // The second texture coordinate is stored negated: 0.75 in the file becomes -0.75.
    EXPECT_FLOAT_EQ(face.uv[0].y, -0.75f);
    EXPECT_FLOAT_EQ(face.uv[1].x, 0.0f) << "v//vn reads no coordinate";
    EXPECT_FLOAT_EQ(face.uv[1].y, 0.0f);
    // Slot 2 holds the file's second corner, because rewinding swaps the last two. Its coordinates
    // and normal must move along with its vertex index.
    EXPECT_FLOAT_EQ(face.uv[2].x, 0.5f);
    EXPECT_FLOAT_EQ(face.normals[0].z, 1.0f) << "normals are made unit";
    EXPECT_FLOAT_EQ(face.normals[1].y, 1.0f) << "the file's second normal";
    EXPECT_FLOAT_EQ(face.normals[2].y, 1.0f);
    // (C - A) x (B - A) of the editor's corners (0, 2, 1).
    EXPECT_FLOAT_EQ(face.faceNormal.z, 1.0f);
    EXPECT_FLOAT_EQ(face.faceNormal.x, 0.0f);
}

TEST_F(ObjImport, MakesGroupsAndSmoothingGroupsByNameAndNumber)
{
    OwnedCharacter character;
    // The five faces are, in order: group legs with smoothing 4, a bare "g" with smoothing off,
    // legs with 4 again, legs with "s 0", and legs with "s 2".
    ASSERT_EQ(ImportText("v 0 0 0\nv 1 0 0\nv 1 1 0\nvn 0 0 1\n"
                         "g legs\ns 4\nf 1 2 3\ng\ns off\nf 1 2 3\ng legs\ns 4\nf 1 2 3\ns 0\nf 1 2 3\ns 2\nf 1 2 3\n",
                         character.Get()),
              0);
    // A bare "g" makes a group called "default", and naming "legs" a second time goes back to the
    // first group instead of adding another.
    EXPECT_EQ(FolderNames(character.Get(), &IModel::GetGroups), (std::vector<std::string>{"legs", "default"}));
    const MeshCopy mesh = CopyMesh(character.Get());
    ASSERT_EQ(mesh.faces.size(), 5u);
    EXPECT_EQ(mesh.faces[0].groupID, mesh.faces[2].groupID);
    EXPECT_NE(mesh.faces[0].groupID, mesh.faces[1].groupID);
    EXPECT_NE(mesh.faces[0].smoothID, ULONG(-1));
    EXPECT_EQ(mesh.faces[0].smoothID, mesh.faces[2].smoothID) << "two \"s 4\" share one group";
    EXPECT_EQ(mesh.faces[1].smoothID, ULONG(-1));
    // "s 0" means the same as "s off": the face has no smoothing group.
    EXPECT_EQ(mesh.faces[3].smoothID, ULONG(-1));
    EXPECT_NE(mesh.faces[4].smoothID, mesh.faces[0].smoothID);
    // Only the numbers 4 and 2 make groups; "off" and 0 add nothing to the folder.
    EXPECT_EQ(FolderNames(character.Get(), &IModel::GetSmoothingGroups).size(), 2u);
}

TEST_F(ObjImport, WithoutNormalsPutsEveryFaceInOneSmoothingGroupAndComputesThem)
{
    OwnedCharacter character;
    ASSERT_EQ(ImportText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", character.Get()), 0);
    // The text has no "s" statement, so this one group comes from the importer itself.
    ASSERT_EQ(FolderNames(character.Get(), &IModel::GetSmoothingGroups).size(), 1u);
    const MeshCopy mesh = CopyMesh(character.Get());
    ASSERT_EQ(mesh.faces.size(), 2u);
    EXPECT_EQ(mesh.faces[0].smoothID, mesh.faces[1].smoothID);
    EXPECT_NE(mesh.faces[0].smoothID, ULONG(-1));
    // The absolute value lets the normal point either way along z; only its direction across the
    // flat quad is fixed.
    for (const tagVornTriangle& face : mesh.faces)
        for (const tagVertex3d& n : face.normals)
            EXPECT_NEAR(std::fabs(n.z), 1.0f, 1e-5f) << "a computed normal of the flat quad";
}

TEST_F(ObjImport, ReadsMaterialsTheirColoursAndMapsFromTheLibrary)
{
    OwnedCharacter character;
    // The library text packs several rules together. The "kd" before the first "newmtl" belongs to
    // no material and must have no effect, keywords are read in either case, and the blanks after
    // "Skin Tone" are dropped so that "usemtl" finds it.
    ASSERT_EQ(ImportText("mtllib m.mtl\nmtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl Skin Tone\nf 1 2 3\n",
                         character.Get(),
                         "# test\nkd 1 1 1\nnewmtl Skin Tone  \nKd 0.5\nka 2 -1 0.5\nKs 0.2 0.4\nd 0.25\nNs 12\n"
                         "map_Kd -s 1 1 1 -clamp on my skin.png\nmap_bump bump.bmp\nnewmtl Other\n"
                         "map_ka MY SKIN.PNG\n"),
              0);
    EXPECT_EQ(FolderNames(character.Get(), &IModel::GetMaterials), (std::vector<std::string>{"Skin Tone", "Other"}))
        << "the library read once";
    // "map_ka MY SKIN.PNG" meets the path of "my skin.png" again, so texture paths compare without
    // regard to case. The second texture is bump.bmp.
    EXPECT_EQ(FolderNames(character.Get(), &IModel::GetTextures).size(), 2u) << "a path met again is one texture";
    ComPtr<IModel> model;
    ASSERT_EQ(character.Get()->GetModel(model.put()), S_OK);
    ComPtr<IMaterial> skin;
    ASSERT_EQ(model->GetMaterialByName(Bstr(L"Skin Tone").b, skin.put()), S_OK);
    // The getters' results are not checked; the zeros set here match none of the expected values,
    // so a getter that writes nothing still fails the test.
    OLE_COLOR diffuse = 0, ambient = 0, specular = 0;
    float transparency = 0, shininess = 0;
    skin->get_diffuse(&diffuse);
    skin->get_Ambient(&ambient);
    skin->get_specular(&specular);
    skin->get_Transparency(&transparency);
    skin->get_Shininess(&shininess);
    // Colours are packed with red in the lowest byte, then green, then blue, under a top byte of
    // FF. A single number serves all three components, and 0.5 times 255 is 127.5, cut to 7F.
    EXPECT_EQ(diffuse, 0xFF7F7F7Fu);
    // Red 2 is clamped to FF, green -1 to 00, and blue 0.5 gives 7F.
    EXPECT_EQ(ambient, 0xFF7F00FFu) << "components clamped to 0 to 1";
    // 0.2 gives 33 for red, and 0.4 gives 66 for green and again for blue.
    EXPECT_EQ(specular, 0xFF666633u) << "two numbers: blue repeats green";
    // "d" is opacity, so the stored transparency is 1 - 0.25.
    EXPECT_FLOAT_EQ(transparency, 0.75f);
    EXPECT_FLOAT_EQ(shininess, 12.0f);
    ComPtr<ITexture> map;
    // Layer type 0 holds the map from "map_Kd"; type 3, asked for below, holds the one from
    // "map_bump".
    ASSERT_EQ(skin->GetTextureFromLayerByType(0, map.put()), S_OK);
    BSTR path = nullptr;
    map->get_path(&path);
    EXPECT_STREQ(path, L"my skin.png") << "options skipped, the name keeps its blanks";
    // The returned string belongs to the caller.
    SysFreeString(path);
    ComPtr<ITexture> bump;
    EXPECT_EQ(skin->GetTextureFromLayerByType(3, bump.put()), S_OK);
    const MeshCopy mesh = CopyMesh(character.Get());
    ASSERT_EQ(mesh.faces.size(), 1u);
    EXPECT_EQ(mesh.faces[0].matID, ObjectId(character.Get(), &IModel::GetMaterialByName, L"Skin Tone"));
}

TEST_F(ObjImport, ReadsALibraryAgainUnderANameOfOtherCapitals)
{
    OwnedCharacter character;
    // "M.MTL" opens the same file on a file system that ignores case, yet counts as a new library,
    // so "Only" is made twice. The third line repeats the first name exactly and is skipped.
    ASSERT_EQ(ImportText("mtllib m.mtl\nmtllib M.MTL\nmtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n",
                         character.Get(), "newmtl Only\n"),
              0);
    EXPECT_EQ(FolderNames(character.Get(), &IModel::GetMaterials).size(), 2u) << "names compare exactly";
}

TEST_F(ObjImport, RefusesDamagedFilesAndLeavesTheCharacterAsItWas)
{
    const std::string three = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    std::string many;
    // The bound is inclusive and makes 65,537 vertices, one more than a 16-bit face index can
    // reach.
    for (int i = 0; i <= 65536; ++i)
        many += "v 1 2 3\n";
    struct Case {
        const char* what;
        std::string text;
        int code;
    } cases[] = {
        {"an index 0", three + "f 0 1 2\n", 1},
        {"an index beyond the vertices", three + "f 1 2 4\n", 1},
        {"a negative index before the first vertex", three + "f -4 1 2\n", 1},
        {"a coordinate index beyond the list", three + "vt 0 0\nf 1/2 2/1 3/1\n", 1},
        {"a normal index beyond the list", three + "f 1//1 2//1 3//1\n", 1},
        {"a face of two corners", three + "f 1 2\n", 1},
        {"a corner that is no number", three + "f 1 2 x\n", 1},
        {"a number beyond the float range", "v 1e39 0 0\n", 1},
        {"more than 65,536 vertices", many, 1},
        {"nothing but a comment", "# nothing\n", 1},
        {"an empty file", "", 1},
        {"UTF-16 of an odd length", "\xFE\xFF\x00v\x00", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedCharacter character;
        // A good import first gives the character vertices, faces and a named group, so that
        // anything a refused file adds or removes would show.
        ASSERT_EQ(ImportText("v 5 5 5\nv 6 6 6\nv 7 7 7\nf 1 2 3\ng kept\nf 1 2 3\n", character.Get()), 0);
        const std::vector<std::string> before = Dump(character.Top(), true);
        // The baseline is taken between the two imports; taken any later it would already contain
        // the damage it is meant to reveal.
        const std::size_t vertices = CopyMesh(character.Get()).vertices.size();
        EXPECT_EQ(ImportText(c.text, character.Get()), c.code);
        EXPECT_EQ(Dump(character.Top(), true), before);
        EXPECT_EQ(CopyMesh(character.Get()).vertices.size(), vertices);
    }
}

TEST_F(ObjImport, RefusesTheSamplesInvalidFilesAndAMissingOne)
{
    struct Case {
        const char* file;
        // 1 stands for content that was opened and refused, 2 for a path that could not be opened.
        int code;
    } cases[] = {{"invalid/malformed.obj", 1},
                 {"invalid/malformed2.obj", 1},
                 {"invalid/empty.obj", 1},
                 {"OBJ/no such file.obj", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OwnedCharacter character;
        const std::vector<std::string> before = Dump(character.Top(), true);
        EXPECT_EQ(Import(ReferenceSamplePath(c.file), character.Get()), c.code);
        EXPECT_EQ(Dump(character.Top(), true), before);
    }
}

// A refusal names the line it was found on, blank lines, each kind of
// line end and lines continued with a backslash counted as the file has them.
TEST(ObjReader, ARefusalNamesItsLine)
{
    struct Case {
        const char* text;
        int line;
        const char* what;
    } cases[] = {
        {"v 0 0 0\nf 1 1\n", 2, "a face of fewer than three corners"},
        {"v 0 0 0\r\n\r\n# note\r\nf 1 1 9\r\n", 4, "a vertex index of 0 or beyond the vertices"},
        {"v 0 0 0\rv 1e39 0 0\r", 2, "a vertex number beyond the float range"},
        {"v 0 \\\n 0 0\nvt 0 \\\n 0\nf 1 1 \\\n 1/2\n", 5, "a texture-coordinate index of 0 or beyond the list"},
        {"# nothing\n", 0, "no vertices and no faces"},
    };
    for (const Case& c : cases) {
        // A new file and error for each case keep one refusal from passing on the values of the
        // last.
        obj::ObjFile file;
        kit::FormatError error;
        EXPECT_FALSE(obj::ReadObjText(c.text, file, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_STREQ(error.what, c.what) << c.text;
    }
}

TEST_F(ObjImport, EveryCutOfAFileIsRefusedOrReadsItsCompleteStatements)
{
    const std::string text = "mtllib m.mtl\nv 0 0 0\nv 1.5 0 0\nv 1 1 0\nvt 0.5 0.5\nvn 0 0 1\ng g1\nusemtl A\n"
                             "s 1\nf 1/1/1 2/1/1 3/1/1\nf 3 2 1\n";
    ExpectEveryPrefix(
        TextBytes(text),
        [&](std::span<const std::uint8_t> bytes) {
            // Each prefix goes into its own new character. The lambda returns whether the prefix
            // was accepted, and either answer is allowed at any length; the checks inside decide
            // whether that answer was right.
            const std::string cut(bytes.begin(), bytes.end());
            const std::size_t length = cut.size();
            OwnedCharacter character;
            const std::vector<std::string> before = Dump(character.Top(), true);
            const int code = ImportText(cut, character.Get());
            if (code != 0) {
                // Cut content may only be refused with 1, not reported as a file that cannot be
                // opened or as lack of memory.
                EXPECT_EQ(code, 1) << length;
                EXPECT_EQ(Dump(character.Top(), true), before) << length;
                return false;
            }
            const MeshCopy mesh = CopyMesh(character.Get());
            std::size_t lines = 0, faces = 0;
            for (std::size_t at = 0; at < cut.size(); at = cut.find('\n', at) + 1) {
                // A "v" that ends the text counts as a vertex, as does one whose numbers are cut
                // short. The cut after the first letter of "vt 0.5 0.5" therefore expects four
                // vertices, while one letter more makes it "vt" and expects three.
                lines += cut.compare(at, 1, "v") == 0 && (at + 1 == cut.size() || cut[at + 1] == ' ');
                // Only faces whose line end is present are counted, which makes this a lower
                // bound. The last line may already be a whole face without its line end, as "f 3 2
                // 1" is, so the checks below allow more, up to the two in the full text.
                faces += cut.compare(at, 2, "f ") == 0 && cut.find('\n', at) != std::string::npos;
                // Without this break, adding 1 to npos would wrap to 0 and the loop would start
                // over without end.
                if (cut.find('\n', at) == std::string::npos)
                    break;
            }
            EXPECT_EQ(mesh.vertices.size(), lines) << length;
            EXPECT_GE(mesh.faces.size(), faces) << length;
            EXPECT_LE(mesh.faces.size(), 2u) << length;
            return true;
        },
        [] { return 0; }, [](std::size_t) { return PrefixAnswer::Either; });
}

} // namespace
