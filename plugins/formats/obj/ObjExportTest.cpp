// OBJ and MTL export through the real plug-in: the welded text of small
// meshes, the spider read back, and files that cannot be written.
#include "ObjFormats.h"
#include "ObjTestSupport.h"
#include "ReferenceFile.h"

#include <cmath>
#include <numeric>
#include <tuple>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

std::string Text(const std::vector<BYTE>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// `start` should hold the space after the keyword: "v " finds positions only, where "v" would also
// take the "vt" and "vn" lines. Lines come back in file order without their CR LF, and a last line
// with no line end is still looked at.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& start)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, start.size(), start) == 0)
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return lines;
}

// The default mesh set to these vertices and faces (indices only).
void SetMesh(ICharacter* character, const std::vector<std::array<float, 3>>& points,
             const std::vector<std::array<USHORT, 3>>& triangles)
{
    std::vector<tagVornVertex> vertices(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Zeroed texture coordinates put all corners at one place, so a test that cares about them
        // sets its own through a lock.
        vertices[i] = {};
        vertices[i].x = points[i][0], vertices[i].y = points[i][1], vertices[i].z = points[i][2];
    }
    std::vector<tagVornTriangle> faces(triangles.size());
    for (std::size_t f = 0; f < triangles.size(); ++f) {
        faces[f] = {};
        // No material, group or smoothing group, so the export of a mesh from here holds "s off"
        // and no "usemtl" or "g" line until a test assigns IDs.
        faces[f].matID = faces[f].groupID = faces[f].smoothID = ULONG(-1);
        for (int c = 0; c < 3; ++c) {
            faces[f].index[c] = triangles[f][std::size_t(c)];
            faces[f].normals[c] = {0.0f, 0.0f, 1.0f};
        }
    }
    ComPtr<IMesh> mesh;
    // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling test
    // goes on.
    ASSERT_EQ(character->GetDefaultMesh(mesh.put()), S_OK);
    ASSERT_EQ(mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0), S_OK);
}

class ObjExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin_.Loaded());
        ASSERT_EQ(plugin_.Register(TRUE), 0);
    }
    // Takes a bare name and places it in the scratch folder, while Import takes a full path
    // because the reference samples lie elsewhere.
    int Export(const std::string& name, ICharacter* source)
    {
        return plugin_.Export(L"Export_obj", folder_.Path(name), source);
    }
    int Import(const std::string& path, ICharacter* target) { return plugin_.Import(L"Import_obj", path, target); }

    CFormatPluginHarness plugin_{L"FmtObj.dll"};
    CScratchFolder folder_;
};

TEST_F(ObjExport, WeldsPositionsWithinAMillionthAndKeepsFartherOnesApart)
{
    // Each case has four points for two faces and the number of "v" lines expected. In the
    // neighbouring cells case 31 * 0.0322580 is just under 1 and 31 * 0.0322585 just over, so the
    // points fall into cells 0 and 1 while only 5e-7 apart. The flat mesh has no height in y, and
    // the single point has no size on any axis, which tests the one-cell rule.
    struct Case {
        const char* what;
        std::vector<std::array<float, 3>> points;
        std::size_t written;
    } cases[] = {
        {"two at one place", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}, 3},
        {"closer than 1e-6", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1.0000005f, 1, 0}}, 3},
        {"2e-6 apart", {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.5f, 0.25f}, {0.500002f, 0.5f, 0.25f}}, 4},
        // 31 cells over 1: the two lie on either side of a cell border.
        {"in neighbouring cells", {{0, 0, 0}, {1, 1, 1}, {0.0322580f, 0.5f, 0.5f}, {0.0322585f, 0.5f, 0.5f}}, 3},
        {"a flat mesh", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 3},
        {"a single point", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedCharacter character;
        SetMesh(character.Get(), c.points, {{0, 1, 2}, {0, 2, 3}});
        ASSERT_EQ(Export("w.obj", character.Get()), 0);
        const std::string text = Text(folder_.Read("w.obj"));
        EXPECT_EQ(LinesStarting(text, "v ").size(), c.written);
        // The count in the comment line must agree with the lines really written, which were
        // counted above.
        EXPECT_NE(text.find("# " + std::to_string(c.written) + " vertices\r\n"), std::string::npos);
        const std::vector<std::string> faces = LinesStarting(text, "f ");
        // Welding joins points but drops no face, even when all corners of a face become one
        // point.
        ASSERT_EQ(faces.size(), 2u);
    }
}

TEST_F(ObjExport, WritesAFaceWithItsWeldedNumbersInReversedOrder)
{
    OwnedCharacter character;
    SetMesh(character.Get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ComPtr<IMesh> mesh;
    ASSERT_EQ(character.Get()->GetDefaultMesh(mesh.put()), S_OK);
    {
        // The inner block ends the lock before the export, which locks the same mesh for itself.
        CMeshLock lock(mesh.Get());
        ASSERT_TRUE(lock.Locked());
        tagVornTriangle& face = lock.faces[0];
        // All corners differ in position, texture coordinate and normal, so nothing is welded and
        // each number in the face line shows which corner it came from. The v values are negative
        // because the export changes their sign.
        face.uv[0] = {0.1f, -0.1f}, face.uv[1] = {0.5f, -0.5f}, face.uv[2] = {0.9f, -0.9f};
        face.normals[0] = {1, 0, 0}, face.normals[1] = {0, 1, 0}, face.normals[2] = {0, 0, 1};
    }
    ASSERT_EQ(Export("face.obj", character.Get()), 0);
    const std::string text = Text(folder_.Read("face.obj"));
    EXPECT_EQ(LinesStarting(text, "f "), std::vector<std::string>{"f 1/1/1 3/3/3 2/2/2"});
    EXPECT_EQ(LinesStarting(text, "vt "), (std::vector<std::string>{"vt 0.1 0.1", "vt 0.5 0.5", "vt 0.9 0.9"}));
    EXPECT_EQ(LinesStarting(text, "s "), std::vector<std::string>{"s off"});
    EXPECT_TRUE(LinesStarting(text, "usemtl").empty());
    EXPECT_TRUE(LinesStarting(text, "g ").empty());
    EXPECT_TRUE(LinesStarting(text, "mtllib").empty()) << "no materials, no library";
    // Only the OBJ is there: a model without materials must not leave an MTL file behind.
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"face.obj"});
    // 17 is the 15 characters of the title line and its CR LF.
    EXPECT_EQ(text.compare(0, 17, "# Wavefront OBJ\r\n"), 0) << "lines end in CR LF";
}

TEST_F(ObjExport, WritesFacesByMaterialThenGroupThenSmoothingGroupAndNamesOnOneLine)
{
    OwnedCharacter character;
    // Four copies of one triangle, so that the faces differ only in the IDs given below and their
    // order in the file follows from those alone.
    SetMesh(character.Get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
    ComPtr<IModel> model;
    ASSERT_EQ(character.Get()->GetModel(model.put()), S_OK);
    ComPtr<ISmoothingGroup> first, second;
    ComPtr<IGroup> group;
    ComPtr<IMaterial> material;
    // Two smoothing groups are made and only the second is used, so the expected "s 2" proves a
    // place in the folder and not just a count of the groups in use.
    ASSERT_EQ(model->CreateSmoothingGroup(Bstr(L"First").b, 180.0f, first.put()), S_OK);
    ASSERT_EQ(model->CreateSmoothingGroup(Bstr(L"Second").b, 180.0f, second.put()), S_OK);
    ASSERT_EQ(model->CreateGroup(Bstr(L"Legs").b, group.put()), S_OK);
    // The name hides a line end followed by a face statement. If it were written as it is, the
    // file would gain a false "f" line.
    ASSERT_EQ(model->CreateMaterial(Bstr(L"Paint\r\nf 9 9 9").b, material.put()), S_OK);
    ULONG secondId = 0, groupId = 0, materialId = 0;
    second->get_ID(&secondId);
    group->get_ID(&groupId);
    material->get_ID(&materialId);
    ComPtr<IMesh> mesh;
    ASSERT_EQ(character.Get()->GetDefaultMesh(mesh.put()), S_OK);
    {
        CMeshLock lock(mesh.Get());
        ASSERT_TRUE(lock.Locked());
        // Mesh order: painted in the group, bare, painted without group, bare smooth.
        lock.faces[0].matID = materialId, lock.faces[0].groupID = groupId, lock.faces[0].smoothID = secondId;
        lock.faces[2].matID = materialId;
        lock.faces[3].smoothID = secondId;
    }
    ASSERT_EQ(Export("order.obj", character.Get()), 0);
    const std::string text = Text(folder_.Read("order.obj"));
    std::vector<std::string> statements;
    // Gathers the wanted statements by keyword first; the loop below then walks the text once to
    // put them in file order.
    for (const char* start : {"usemtl", "g ", "s ", "f "})
        for (const std::string& line : LinesStarting(text, start))
            statements.push_back(line);
    std::vector<std::string> inOrder;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        // A face is cut down to "f", since all four are the same triangle and only their places
        // among the other statements matter. The other lines are kept whole.
        if (std::find(statements.begin(), statements.end(), line) != statements.end())
            inOrder.push_back(line.substr(0, line.find(' ')) + (line[0] == 'f' ? "" : line.substr(line.find(' '))));
        at = end + 2;
    }
    // In mesh numbers the faces come out as 1, 3, 2, 0: bare, bare but smooth, painted, and
    // painted in the group. The third restates "s off" because the material changed, and the last
    // needs no second "usemtl".
    EXPECT_EQ(inOrder, (std::vector<std::string>{"s off", "f", "s 2", "f", "usemtl Paint  f 9 9 9", "s off", "f",
                                                 "g Legs", "s 2", "f"}));
    // The material must have the same cleaned name here as in "usemtl", or a reader could not join
    // the two.
    EXPECT_EQ(LinesStarting(Text(folder_.Read("order.mtl")), "newmtl "),
              std::vector<std::string>{"newmtl Paint  f 9 9 9"});
}

TEST_F(ObjExport, TheSpiderReadBackHasTheSameFacesGroupsAndMaterials)
{
    OwnedCharacter source;
    ASSERT_EQ(Import(ReferenceSamplePath("OBJ/spider.obj"), source.Get()), 0);
    // Taken before the export and compared after it, to show that welding and sorting work on
    // copies and leave the character as it was.
    const std::vector<std::string> before = Dump(source.Top(), true);
    ASSERT_EQ(Export("spider.v1.obj", source.Get()), 0);
    EXPECT_EQ(Dump(source.Top(), true), before) << "the source is only read";
    const std::string obj = Text(folder_.Read("spider.v1.obj"));
    EXPECT_EQ(LinesStarting(obj, "mtllib "), std::vector<std::string>{"mtllib spider.v1.mtl"})
        << "the last extension replaced";
    const std::string mtl = Text(folder_.Read("spider.v1.mtl"));
    EXPECT_EQ(LinesStarting(mtl, "newmtl ").size(), 5u);
    EXPECT_NE(mtl.find("map_kd .\\SpiderTex.jpg\r\n"), std::string::npos);

    OwnedCharacter back;
    ASSERT_EQ(Import(folder_.Path("spider.v1.obj"), back.Get()), 0);
    // Materials are compared in folder order, but groups only as sorted names, because the faces
    // are written in a new order and the groups may be met in another one.
    EXPECT_EQ(FolderNames(back.Get(), &IModel::GetMaterials), FolderNames(source.Get(), &IModel::GetMaterials));
    std::vector<std::string> groups = FolderNames(back.Get(), &IModel::GetGroups),
                             sourceGroups = FolderNames(source.Get(), &IModel::GetGroups);
    std::sort(groups.begin(), groups.end());
    std::sort(sourceGroups.begin(), sourceGroups.end());
    EXPECT_EQ(groups, sourceGroups);

    const MeshCopy a = CopyMesh(source.Get()), b = CopyMesh(back.Get());
    ASSERT_EQ(b.faces.size(), a.faces.size());
    // The export welds positions, so the copy may hold fewer vertices than the source but not
    // more.
    EXPECT_LE(b.vertices.size(), a.vertices.size());
    // The faces come back grouped by material, then group, then smoothing group.
    auto key = [](ULONG id) { return id == ULONG(-1) ? -1LL : (long long)id; };
    std::vector<std::size_t> order(a.faces.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Repeats the exporter's sort, "no ID" first and stable, so that order[i] is the source face
    // that was written as face i. If the exporter's order changes, this has to change with it.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const tagVornTriangle &f = a.faces[x], &g = a.faces[y];
        return std::tuple(key(f.matID), key(f.groupID), key(f.smoothID)) <
               std::tuple(key(g.matID), key(g.groupID), key(g.smoothID));
    });
    ComPtr<IModel> sourceModel, backModel;
    source.Get()->GetModel(sourceModel.put());
    back.Get()->GetModel(backModel.put());
    // The IDs of the two characters need not agree, so materials and groups are compared by name.
    // No ID or an unknown one gives an empty name.
    auto nameOf = [](IUserObject* top, ULONG id) {
        ComPtr<IUserObject> object;
        return id == ULONG(-1) || FAILED(top->GetObjectByID(id, object.put())) ? std::string()
                                                                               : ObjectName(object.Get());
    };
    // Counts the corners that differ, so that a broken export stops after a few messages instead
    // of reporting each face of the model.
    int faults = 0;
    for (std::size_t i = 0; i < order.size() && faults < 5; ++i) {
        const tagVornTriangle &f = a.faces[order[i]], &g = b.faces[i];
        for (int c = 0; c < 3; ++c) {
            const tagVornVertex &p = a.vertices[f.index[c]], &q = b.vertices[g.index[c]];
            // A small tolerance instead of equality, since welding may move a position or a
            // texture coordinate slightly and normals are rescaled to unit length.
            const bool same = std::fabs(p.x - q.x) < 1e-5f && std::fabs(p.y - q.y) < 1e-5f &&
                              std::fabs(p.z - q.z) < 1e-5f && std::fabs(f.uv[c].x - g.uv[c].x) < 1e-5f &&
                              std::fabs(f.uv[c].y - g.uv[c].y) < 1e-5f &&
                              std::fabs(f.normals[c].x - g.normals[c].x) < 1e-5f &&
                              std::fabs(f.normals[c].y - g.normals[c].y) < 1e-5f &&
                              std::fabs(f.normals[c].z - g.normals[c].z) < 1e-5f;
            faults += !same;
            EXPECT_TRUE(same) << "face " << i << " corner " << c << ": (" << p.x << " " << p.y << " " << p.z << ") uv ("
                              << f.uv[c].x << " " << f.uv[c].y << ") n (" << f.normals[c].x << " " << f.normals[c].y
                              << " " << f.normals[c].z << ") read back (" << q.x << " " << q.y << " " << q.z << ") uv ("
                              << g.uv[c].x << " " << g.uv[c].y << ") n (" << g.normals[c].x << " " << g.normals[c].y
                              << " " << g.normals[c].z << ")";
        }
        EXPECT_EQ(nameOf(back.Top(), g.matID), nameOf(source.Top(), f.matID)) << i;
        EXPECT_EQ(nameOf(back.Top(), g.groupID), nameOf(source.Top(), f.groupID)) << i;
    }
}

TEST_F(ObjExport, AFileThatCannotBeWrittenGivesTwoAndTheOldFilesStay)
{
    OwnedCharacter source;
    ASSERT_EQ(Import(ReferenceSamplePath("OBJ/spider.obj"), source.Get()), 0);
    // The folder does not exist, so neither file can be made. The result is 2 because of the OBJ;
    // a failed MTL alone would not be reported.
    EXPECT_EQ(plugin_.Export(L"Export_obj", folder_.Path("missing\\spider.obj"), source.Get()), 2);

    folder_.Write("old.obj", Bytes("old obj"));
    folder_.Write("old.mtl", Bytes("old mtl"));
    const std::wstring obj = AnsiToWide(folder_.Path("old.obj")), mtl = AnsiToWide(folder_.Path("old.mtl"));
    // The read-only attribute makes the replacement of each file fail while its old content can
    // still be read and compared.
    ASSERT_TRUE(SetFileAttributesW(obj.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW(mtl.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Export("old.obj", source.Get()), 2);
    EXPECT_EQ(Text(folder_.Read("old.obj")), "old obj");
    EXPECT_EQ(Text(folder_.Read("old.mtl")), "old mtl");
    // Windows does not delete read-only files, so the attribute is cleared to let the scratch
    // folder be removed.
    SetFileAttributesW(obj.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(mtl.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Also shows that a failed save leaves no extra file beside the old ones.
    EXPECT_EQ((folder_.Names()), (std::vector<std::string>{"old.mtl", "old.obj"})) << "no file left behind";
}

TEST_F(ObjExport, WithoutADefaultMeshGivesOne)
{
    // Calls the exporter directly, without the plug-in, with a null source. The path is a usable
    // one, because an empty path would be answered with 2 before the source is looked at.
    EXPECT_EQ(obj::CObjExport().Export(folder_.Path("none.obj").c_str(), nullptr, nullptr, nullptr), 1);
    // The source is tested before anything is saved, so not even an MTL file may appear.
    EXPECT_TRUE(folder_.Names().empty());
}

} // namespace
