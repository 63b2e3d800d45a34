/*
 * Checks how a mesh derives face and corner normals, packs them into a shared normal table,
 * measures itself, transforms and builds its texture coordinate table. Most tests fill a small
 * mesh, run one operation and compare the result with values worked out by hand. The two larger
 * tests instead recompute the result with a slow, direct reference and compare bits, so the
 * reference must visit corners in the same order as the mesh. Records are read and edited in place
 * through a CMeshLock, and each edit closes its lock's scope before the mesh is asked to rebuild
 * anything.
 */
#include <gtest/gtest.h>

#include "ModelTree.h"
#include "WavyGrid.h"
#include "math/Math3d.h"
#include "mesh/MeshCore.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace kinovane::testing {
namespace {

// The tolerance is absolute and applies to each component on its own. The checks are EXPECT, so a
// wrong vector reports all its bad components and the test goes on.
void ExpectVector(const tagVertex3d& v, float x, float y, float z, const std::string& what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
}

// Two faces sharing the edge (0,0,0)-(1,0,0): one in the plane z = 0, the
// other turned up about the edge by `degrees` from it.
void FillHinge(IMesh* mesh, float degrees, ULONG smoothA, ULONG smoothB)
{
    // The angle between the two face normals equals `degrees`. Crossing the edges in index order
    // gives (0, 0, -1) for the first face and (0, -sin a, -cos a) for the second, whose dot
    // product is cos a. At 0 degrees the fourth vertex is (0, -1, 0) and the faces lie flat side
    // by side.
    const float a = degrees * kDegreesToRadians;
    Fill(mesh, {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(0, -std::cos(a), std::sin(a))},
         {Face(0, 2, 1, smoothA), Face(0, 1, 3, smoothB)});
}

TEST(MeshNormals, CubeWithoutModelAveragesTheFacesAtEachCorner)
{
    ComPtr<IMesh> mesh = NewMesh();
    FillCube(mesh.Get());
    ASSERT_EQ(mesh->CreateVertexNormals(nullptr), S_OK);
    CMeshLock lock(mesh.Get());
    for (LONG f = 0; f < lock.faceCount; ++f) {
        const tagVornTriangle& face = lock.faces[f];
        // Every face normal is an outward axis.
        const tagVornVertex& p = lock.vertices[face.index[0]];
        const CVec3 n = face.faceNormal;
        EXPECT_NEAR(n.LengthSquared(), 1.0f, 1e-6f);
        // Measured from the cube's centre, each corner of a side lies 0.5 along that side's
        // outward axis, so the first corner of a face is enough to tell outward from inward.
        const CVec3 outward(p.x - 0.5f, p.y - 0.5f, p.z - 0.5f);
        EXPECT_GT(n.Dot(outward), 0.0f) << "face " << f;
        // For a unit vector the absolute components add up to 1 only when two of them are zero; a
        // tilted one such as (0.6, 0.8, 0) gives 1.4.
        EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-6f) << "an axis";
        // A corner's normal is the normalised sum of the normals of every face at its vertex.
        for (int c = 0; c < 3; ++c) {
            CVec3 sum;
            // A side that touches the vertex with both its triangles enters the sum twice and so
            // weighs double. The mesh may add in another order, which is why the comparison allows
            // a tolerance.
            for (LONG g = 0; g < lock.faceCount; ++g)
                for (USHORT index : lock.faces[g].index)
                    if (index == face.index[c])
                        sum.Add(lock.faces[g].faceNormal);
            const CVec3 expected = sum.Normalized();
            ExpectVector(face.normals[c], expected.x, expected.y, expected.z, "corner normal");
        }
    }
    // By hand: both corners on the main diagonal touch two triangles of each of three sides.
    const float d = 1 / std::sqrt(3.0f);
    // The sum at vertex 0 is (-2, -2, -2), which normalises to -1/sqrt(3) in each component;
    // vertex 7 is its mirror image.
    for (LONG f = 0; f < lock.faceCount; ++f)
        for (int c = 0; c < 3; ++c) {
            if (lock.faces[f].index[c] == 0)
                ExpectVector(lock.faces[f].normals[c], -d, -d, -d, "corner (0, 0, 0)");
            if (lock.faces[f].index[c] == 7)
                ExpectVector(lock.faces[f].normals[c], d, d, d, "corner (1, 1, 1)");
        }
    tagFace* table = nullptr;
    tagVertex3d* normals = nullptr;
    LONG faces = 0, count = 0;
    ASSERT_EQ(mesh->GetNormalInfo(&table, &faces, &normals, &count), S_OK);
    // Without a model all corners at a vertex carry the same normal, so they collapse into one
    // entry. Entries are numbered in vertex order, so here a corner's entry equals its vertex
    // index, which the next check relies on.
    EXPECT_EQ(count, 8) << "one normal a vertex";
    EXPECT_EQ(table[3].index[1], lock.faces[3].index[1]);
}

// Two faces share a corner normal only if they are in the same group, the model knows that group,
// and they turn less than its threshold. Each case breaks one of these conditions or just meets
// them all.
TEST_F(ModelTree, SmoothingGroupsAndThresholdsDecideWhichFacesShare)
{
    ComPtr<ISmoothingGroup> wide, narrow;
    BSTR name = SysAllocString(L"Smooth");
    // Both groups get the same name, so only their ids can tell them apart.
    ASSERT_EQ(model_->CreateSmoothingGroup(name, 89.0f, wide.put()), S_OK);
    ASSERT_EQ(model_->CreateSmoothingGroup(name, 45.0f, narrow.put()), S_OK);
    SysFreeString(name);
    const ULONG w = IdOf(wide.Get()), n = IdOf(narrow.Get());
    struct Case {
        float angle;
        ULONG a, b;
        bool shared;
        const char* name;
    };
    // The angles sit close to the thresholds on either side. The last two cases use 10 degrees,
    // well below both thresholds, so only the group can be what keeps the faces apart.
    const Case cases[] = {
        {90, w, w, false, "90 degrees against a threshold of 89"},
        {88, w, w, true, "88 degrees against a threshold of 89"},
        {50, n, n, false, "50 degrees against a threshold of 45"},
        {40, n, n, true, "40 degrees against a threshold of 45"},
        {10, w, n, false, "faces of two groups"},
        {10, 0x7777, 0x7777, false, "a group the model does not know"},
    };
    for (const Case& c : cases) {
        FillHinge(mesh_.Get(), c.angle, c.a, c.b);
        ASSERT_EQ(mesh_->CreateVertexNormals(model_.Get()), S_OK) << c.name;
        CMeshLock lock(mesh_.Get());
        const tagVornTriangle& fa = lock.faces[0];
        const tagVornTriangle& fb = lock.faces[1];
        // Corner of vertex 0 in both faces.
        const CVec3 na = fa.normals[0], nb = fb.normals[0];
        if (c.shared) {
            // Adding two unit normals gives the direction halfway between them: at 40 degrees the
            // shared normal is 20 degrees from each face.
            CVec3 sum = fa.faceNormal;
            sum.Add(fb.faceNormal);
            const CVec3 expected = sum.Normalized();
            ExpectVector(na, expected.x, expected.y, expected.z, c.name);
            ExpectVector(nb, expected.x, expected.y, expected.z, c.name);
        } else {
            // A smoothed face with no partner does not keep its old corner normals; the corner
            // takes the face's own normal.
            ExpectVector(na, fa.faceNormal.x, fa.faceNormal.y, fa.faceNormal.z, c.name);
            ExpectVector(nb, fb.faceNormal.x, fb.faceNormal.y, fb.faceNormal.z, c.name);
        }
        // `fa` and `fb` point into the locked records, so they are not used beyond this point.
        lock.Unlock();
        tagFace* table = nullptr;
        LONG faces = 0, count = 0;
        CMeshLock again(mesh_.Get());
        ASSERT_EQ(mesh_->GetNormalInfo(&table, &faces, nullptr, &count), S_OK);
        // Shared corners have equal normals and land on one entry. Unshared ones are at least 10
        // degrees apart here, a cosine of about 0.985, well below the 0.99999 an entry needs to be
        // shared.
        EXPECT_EQ(table[0].index[0] == table[1].index[0], c.shared) << c.name << ": the normal table shares entries";
    }
}

TEST_F(ModelTree, FacesWithoutSmoothingGroupKeepTheirCornerNormals)
{
    FillHinge(mesh_.Get(), 30, kNoModelID, kNoModelID);
    {
        CMeshLock lock(mesh_.Get());
        // A unit vector that neither face could produce, since both face normals have no x
        // component. If it survives, the corner was left alone.
        lock.faces[0].normals[2] = {0.6f, 0.8f, 0};
    }
    ASSERT_EQ(mesh_->CreateVertexNormals(model_.Get()), S_OK);
    CMeshLock lock(mesh_.Get());
    ExpectVector(lock.faces[0].normals[2], 0.6f, 0.8f, 0, "imported normal");
    lock.Unlock();
    // With no model the smoothing ids are ignored, and the corners kept a moment ago are now
    // overwritten by the average of the faces at each vertex.
    ASSERT_EQ(mesh_->CreateVertexNormals(nullptr), S_OK);
    CMeshLock after(mesh_.Get());
    CVec3 sum = after.faces[0].faceNormal;
    sum.Add(after.faces[1].faceNormal);
    const CVec3 expected = sum.Normalized();
    ExpectVector(after.faces[1].normals[0], expected.x, expected.y, expected.z, "without a model: per vertex");
}

// The edges (1, 1, 1) and (2, 2, 2) have a zero cross product, so there is no direction to
// normalise. The face falls back to (0, 0, 1), and its corners take that over.
TEST(MeshNormals, DegenerateFacesGetTheDefaultNormal)
{
    ComPtr<IMesh> mesh = NewMesh();
    Fill(mesh.Get(), {Vertex(0, 0, 0), Vertex(1, 1, 1), Vertex(2, 2, 2)}, {Face(0, 1, 2)});
    ASSERT_EQ(mesh->CreateVertexNormals(nullptr), S_OK);
    CMeshLock lock(mesh.Get());
    ExpectVector(lock.faces[0].faceNormal, 0, 0, 1, "collinear corners");
    ExpectVector(lock.faces[0].normals[0], 0, 0, 1, "its corners");
}

// `faces` holds, for each corner, an index into `normals`, not a vertex index, except where a
// corner names no vertex.
struct NormalTable {
    std::vector<tagFace> faces;
    std::vector<tagVertex3d> normals;
};

// The corners at a vertex as the table and the smoothing take them: the
// latest face first, and in a face the last corner first.
std::vector<std::pair<LONG, int>> CornersAt(const CMeshLock& lock, LONG vertex)
{
    // Each pair is a face and a corner within it; a face naming the vertex twice yields two pairs.
    // The order matters twice over: the first unclaimed corner decides an entry's normal, and
    // adding floats in another order can change the last bits of a smoothed normal.
    std::vector<std::pair<LONG, int>> corners;
    for (LONG f = lock.faceCount - 1; f >= 0; --f)
        for (int c = 2; c >= 0; --c)
            if (lock.faces[f].index[c] == vertex)
                corners.emplace_back(f, c);
    return corners;
}

// The table as a plain walk makes it: vertex by vertex, a corner that no
// entry has claimed yet starts one and claims every later corner of its
// vertex whose normal lies within 0.99999 of its own; a corner that names
// no vertex keeps the index it names.
NormalTable ReferenceTable(const CMeshLock& lock)
{
    NormalTable table;
    table.faces.resize(size_t(lock.faceCount));
    // Start with the vertex indices. The walk below replaces those under `vertexCount` and never
    // reaches the others, which therefore stay as they are.
    for (LONG f = 0; f < lock.faceCount; ++f)
        for (int c = 0; c < 3; ++c)
            table.faces[size_t(f)].index[c] = lock.faces[f].index[c];
    for (LONG v = 0; v < lock.vertexCount; ++v) {
        const std::vector<std::pair<LONG, int>> corners = CornersAt(lock, v);
        std::vector<bool> claimed(corners.size());
        for (size_t a = 0; a < corners.size(); ++a) {
            if (claimed[a])
                continue;
            // Later corners are compared with the normal that started the entry, not with one
            // another, so closeness does not pass along a chain. 0.99999 is the cosine of about
            // 0.256 degrees: from a start at 0 degrees, a corner at 0.2 joins and one at 0.4 does
            // not, though a start at 0.2 would take in both.
            const CVec3 normal = lock.faces[corners[a].first].normals[corners[a].second];
            const LONG entry = LONG(table.normals.size());
            table.normals.push_back(normal);
            for (size_t b = a; b < corners.size(); ++b) {
                const auto [f, c] = corners[b];
                // The starting corner must claim its entry without the dot product. A zero normal
                // gives 0 with itself and a NaN normal compares false, so otherwise neither would
                // be pointed at the entry just added for it.
                if (b == a || (!claimed[b] && normal.Dot(lock.faces[f].normals[c]) > 0.99999f)) {
                    claimed[b] = true;
                    table.faces[size_t(f)].index[c] = entry;
                }
            }
        }
    }
    return table;
}

// The mesh's table equals the reference bit for bit (normals that are no
// number included).
void ExpectTable(IMesh* mesh, const std::string& what)
{
    // The lock stays open for the whole comparison, so the reference and the mesh's table describe
    // the same records. A failed ASSERT leaves only this helper; the calling test carries on.
    CMeshLock lock(mesh);
    const NormalTable expected = ReferenceTable(lock);
    tagFace* faces = nullptr;
    tagVertex3d* normals = nullptr;
    LONG faceCount = 0, count = 0;
    ASSERT_EQ(mesh->GetNormalInfo(&faces, &faceCount, &normals, &count), S_OK) << what;
    ASSERT_EQ(faceCount, lock.faceCount) << what;
    ASSERT_EQ(size_t(count), expected.normals.size()) << what;
    // The count was asserted equal first, so neither array is read past its end. Comparing bytes
    // lets NaN normals match, which a float comparison would never do.
    EXPECT_EQ(std::memcmp(normals, expected.normals.data(), expected.normals.size() * sizeof(tagVertex3d)), 0)
        << what << ": the entries' normals";
    // `wrong++` runs only for a face that differs, so `first` is set once, at the first
    // difference, and stays -1 when there is none.
    LONG wrong = 0, first = -1;
    for (LONG f = 0; f < faceCount; ++f)
        if (std::memcmp(&faces[f], &expected.faces[size_t(f)], sizeof(tagFace)) != 0 && wrong++ == 0)
            first = f;
    EXPECT_EQ(wrong, 0) << what << ": faces whose entries differ, the first " << first;
}

// A grid whose neighbouring faces meet at angles from flat to steep.
std::vector<tagVornVertex> FoldedGrid(int side)
{
    std::vector<tagVornVertex> vertices = MakeWavyGrid(side).vertices;
    // Only z changes, so the faces made for a wavy grid of the same side still fit. The surface's
    // slope along x peaks at 2.5 * 1.3 = 3.25, about 73 degrees.
    for (tagVornVertex& v : vertices)
        v.z = 2.5f * std::sin(1.3f * v.x) * std::cos(0.7f * v.y);
    return vertices;
}

// Corner normals of every kind the table meets: equal, within the tolerance
// of one another, beyond it though within it of a corner that is within it
// of the first (a chain), turned away, zero, and no number.
tagVertex3d PaletteNormal(unsigned choice)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In steps of 0.2 degrees from (0, 0, 1) the cosines are about 0.999994 and 0.999976, one on
    // each side of the 0.99999 limit. These two entries make the chain case.
    const float small = 0.2f * kDegreesToRadians, twice = 0.4f * kDegreesToRadians;
    const tagVertex3d palette[] = {{0, 0, 1},
                                   {0, std::sin(small), std::cos(small)},
                                   {0, std::sin(twice), std::cos(twice)},
                                   {0, 0.6f, 0.8f},
                                   {1, 0, 0},
                                   {0, 0, 0},
                                   {nan, 0, 1}};
    return palette[choice % std::size(palette)];
}

TEST(MeshNormals, TheNormalTableSharesEntriesAsAPlainWalkOfEachVertexsCorners)
{
    const int side = 12;
    const WavyGrid wavy = MakeWavyGrid(side);
    ComPtr<IMesh> mesh = NewMesh();

    Fill(mesh.Get(), wavy.vertices, wavy.faces);
    ASSERT_EQ(mesh->CreateVertexNormals(nullptr), S_OK);
    ASSERT_EQ(mesh->CreateNormalInfo(), S_OK);
    ExpectTable(mesh.Get(), "a smooth grid: one entry a vertex");
    // The build mark follows the table: the same faces give the same mark.
    CMeshCore* core = static_cast<CMeshCore*>(static_cast<CMesh*>(mesh.Get()));
    // Taken as the baseline for the two rebuilds below: the mark must stay the same for an
    // unchanged table and differ once a corner's entry changes.
    const uint64_t mark = core->NormalTableBuild();
    EXPECT_NE(mark, 0u);
    ASSERT_EQ(mesh->CreateNormalInfo(), S_OK);
    EXPECT_EQ(core->NormalTableBuild(), mark) << "the same table built again";
    {
        CMeshLock lock(mesh.Get());
        lock.faces[40].normals[2] = {0, -1, 0};
    }
    ASSERT_EQ(mesh->CreateNormalInfo(), S_OK);
    EXPECT_NE(core->NormalTableBuild(), mark) << "one corner on an entry of its own";

    // Corners split and shared at random; a face that names a vertex twice
    // (its two corners there compare as any two); the last vertex is used
    // by no face.
    std::vector<tagVornVertex> vertices = wavy.vertices;
    vertices.push_back(Vertex(100, 100, 100));
    std::vector<tagVornTriangle> faces = wavy.faces;
    faces.push_back(Face(5, 5, 17));
    unsigned seed = 12345;
    for (tagVornTriangle& face : faces)
        for (tagVertex3d& normal : face.normals) {
            // Unsigned arithmetic wraps, so the fixed seed gives the same normals on every run and
            // a failure can be repeated. The upper 16 bits are used because the low bits of such a
            // generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            normal = PaletteNormal(seed >> 16);
        }
    Fill(mesh.Get(), vertices, faces);
    ASSERT_EQ(mesh->CreateNormalInfo(), S_OK);
    ExpectTable(mesh.Get(), "split and shared corners");

    // Records written in place may name a vertex past the count.
    {
        CMeshLock lock(mesh.Get());
        // Written after the fill, straight into the record. The reference never visits this index,
        // so the table is expected to hold it unchanged.
        lock.faces[7].index[1] = USHORT(lock.vertexCount + 3);
    }
    ASSERT_EQ(mesh->CreateNormalInfo(), S_OK);
    ExpectTable(mesh.Get(), "a corner naming no vertex");
}

TEST_F(ModelTree, SmoothedCornerNormalsAndTheirTableMatchAPlainReference)
{
    ComPtr<ISmoothingGroup> wide, narrow;
    ASSERT_EQ(model_->CreateSmoothingGroup(nullptr, 89.0f, wide.put()), S_OK);
    ASSERT_EQ(model_->CreateSmoothingGroup(nullptr, 45.0f, narrow.put()), S_OK);
    // Thresholds are kept as cosines, so a smaller angle means a larger dot product: 89 degrees
    // becomes about 0.017 and 45 degrees about 0.707.
    const std::map<ULONG, float> limits = {{IdOf(wide.Get()), std::cos(89.0f * kDegreesToRadians)},
                                           {IdOf(narrow.Get()), std::cos(45.0f * kDegreesToRadians)}};
    // Covers the four ways a face can be treated: a wide group, a narrow one, an id the model
    // lacks, and no group at all.
    const ULONG groups[] = {IdOf(wide.Get()), IdOf(narrow.Get()), 0x7777, kNoModelID};

    const int side = 10;
    // Faces of no area among them: one names a vertex twice, one has its
    // corners on a line.
    std::vector<tagVornVertex> vertices = FoldedGrid(side);
    // The first three vertices are moved onto the x axis so that the face (0, 1, 2) added below
    // has no area.
    vertices[0] = Vertex(0, 0, 0), vertices[1] = Vertex(1, 0, 0), vertices[2] = Vertex(2, 0, 0);
    std::vector<tagVornTriangle> faces = MakeWavyGrid(side).faces;
    faces.push_back(Face(5, 5, 17));
    faces.push_back(Face(0, 1, 2));
    unsigned seed = 777;
    for (tagVornTriangle& face : faces) {
        seed = seed * 1103515245u + 12345u;
        face.smoothID = groups[(seed >> 16) % std::size(groups)];
        for (tagVertex3d& normal : face.normals) {
            seed = seed * 1103515245u + 12345u;
            normal = PaletteNormal(seed >> 16);
        }
    }
    Fill(mesh_.Get(), vertices, faces);
    {
        CMeshLock lock(mesh_.Get());
        // Putting this face in a known group makes sure the corner without a vertex goes through
        // smoothing. It has no neighbours to gather, so its own face normal is expected.
        lock.faces[11].index[2] = USHORT(lock.vertexCount + 1);
        lock.faces[11].smoothID = groups[0];
    }
    ASSERT_EQ(mesh_->CreateVertexNormals(model_.Get()), S_OK);

    CMeshLock lock(mesh_.Get());
    // A smoothed corner: its face normal plus, in the order of the corners
    // at its vertex, the face normals of the other corners of its group
    // that turn less than the group's threshold from it, normalised. A
    // group the model does not know smooths nothing; other faces keep their
    // corner normals.
    LONG wrong = 0;
    for (LONG f = 0; f < lock.faceCount; ++f)
        for (int c = 0; c < 3; ++c) {
            const tagVornTriangle& face = lock.faces[f];
            // Taken from the local copy, because CreateVertexNormals may have written over the
            // normals in the mesh. This is the expected value for a face without a group.
            CVec3 expected = faces[size_t(f)].normals[c];
            if (face.smoothID != kNoModelID) {
                const auto known = limits.find(face.smoothID);
                // An unknown group gets a limit of 1, the cosine of no turn at all, and the test
                // below is strict.
                const float limit = known == limits.end() ? 1.0f : known->second;
                expected = face.faceNormal;
                if (face.index[c] < lock.vertexCount)
                    for (const auto& [g, d] : CornersAt(lock, face.index[c])) {
                        const tagVornTriangle& other = lock.faces[g];
                        // The corner's own normal is already in the sum, so just that one corner
                        // is skipped. A face naming the vertex twice still adds its normal again
                        // through its other corner there.
                        if ((g != f || d != c) && other.smoothID == face.smoothID &&
                            limit < CVec3(face.faceNormal).Dot(other.faceNormal))
                            expected.Add(other.faceNormal);
                    }
                // Done even when nothing was added, since normalising a vector that is already
                // about unit length can still alter its last bit, and the comparison is exact.
                expected.NormalizeInPlace();
            }
            if (std::memcmp(&expected, &face.normals[c], sizeof(tagVertex3d)) != 0)
                ADD_FAILURE() << "face " << f << " corner " << c << " (" << ++wrong << ")";
        }
    // Released first because ExpectTable takes a lock of its own.
    lock.Unlock();
    ExpectTable(mesh_.Get(), "smoothed corners");
}

TEST(MeshMeasures, BoxCentreRadiusAndCentreOfMass)
{
    ComPtr<IMesh> mesh = NewMesh();
    // The fourth vertex belongs to no face but still counts: it alone brings the box's lowest z
    // down from 2 to 0, and it is part of the mean, as in x: (-1 + 3 + 1 + 0) / 4 = 0.75.
    Fill(mesh.Get(), {Vertex(-1, 0, 2), Vertex(3, 4, 2), Vertex(1, -2, 6), Vertex(0, 0, 0)}, {Face(0, 1, 2)});
    tagVertex3d min{}, max{};
    ASSERT_EQ(mesh->GetBoundingBox(TRUE, &min, &max), S_OK);
    ExpectVector(min, -1, -2, 0, "min");
    ExpectVector(max, 3, 4, 6, "max");
    float radius = 0;
    ASSERT_EQ(mesh->GetRadius(TRUE, &radius), S_OK);
    // Centre (1, 1, 3); the farthest corner is (1, -2, 6).
    EXPECT_NEAR(radius, std::sqrt(18.0f), 1e-5f);
    tagVertex3d centre{};
    ASSERT_EQ(mesh->GetCenterOfMass(TRUE, &centre), S_OK);
    ExpectVector(centre, 0.75f, 0.5f, 2.5f, "mean of the vertices");

    // `min` and `max` still hold the full box, so the zeros show that the call writes them even
    // when nothing is selected.
    ASSERT_EQ(mesh->GetBoundingBox(FALSE, &min, &max), S_OK);
    ExpectVector(min, 0, 0, 0, "nothing selected");
    ExpectVector(max, 0, 0, 0, "nothing selected");
    {
        CMeshLock lock(mesh.Get());
        // The box takes in the corners of a selected face, while the centre of mass looks only at
        // the vertices' own flags. Just the vertex at the origin is flagged, hence (0, 0, 0)
        // below.
        lock.faces[0].flags = kElementSelected;
        lock.vertices[3].flags = kElementSelected;
    }
    ASSERT_EQ(mesh->GetBoundingBox(FALSE, &min, &max), S_OK);
    ExpectVector(min, -1, -2, 0, "the selected face's corners and the selected vertex");
    ASSERT_EQ(mesh->GetCenterOfMass(FALSE, &centre), S_OK);
    ExpectVector(centre, 0, 0, 0, "the selected vertices only");
    EXPECT_EQ(mesh->GetBoundingBox(TRUE, nullptr, &max), E_INVALIDARG);
    EXPECT_EQ(mesh->GetRadius(TRUE, nullptr), E_INVALIDARG);

    ComPtr<IMesh> empty = NewMesh();
    // `radius` still holds sqrt(18) from above, so a result of 0 must have been written by this
    // call.
    ASSERT_EQ(empty->GetRadius(TRUE, &radius), S_OK);
    EXPECT_EQ(radius, 0.0f);
}

TEST(MeshTransform, NormalsFollowRotationsAndIgnoreTranslationAndUniformScale)
{
    struct Case {
        CMat4 matrix;
        bool rotates;
        const char* name;
    };
    CMat4 move, scale, turn;
    move.Translation(3, 4, 5);
    scale = CMat4::FromScaling(2, 2, 2);
    // A quarter turn takes (1, 0, 0) to (0, 1, 0). The scale of 2 is uniform, so its order
    // relative to the turn makes no difference.
    turn.RotationZ(3.14159265f / 2);
    turn.Multiply(CMat4::FromScaling(2, 2, 2));
    const Case cases[] = {
        {move, false, "translation"}, {scale, false, "uniform scale"}, {turn, true, "turn and scale"}};
    for (const Case& c : cases) {
        ComPtr<IMesh> mesh = NewMesh();
        Fill(mesh.Get(), {Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(0, 0, 1)}, {Face(0, 1, 2)});
        {
            CMeshLock lock(mesh.Get());
            // A normal treated as a point would show up at once: the translation would make (1, 0,
            // 0) into (4, 4, 5), and the scale would give it length 2.
            for (tagVertex3d& n : lock.faces[0].normals)
                n = {1, 0, 0};
        }
        tagMatrix m = c.matrix;
        ASSERT_EQ(mesh->TransformMesh(&m, TRUE), S_OK);
        CMeshLock lock(mesh.Get());
        tagVertex3d p{1, 0, 0};
        // The expected position comes from the matrix itself, so this part checks that the
        // vertices agree with TransformVec3, while the normals are checked against fixed values.
        TransformVec3(c.matrix, p, p);
        ExpectVector({lock.vertices[0].x, lock.vertices[0].y, lock.vertices[0].z}, p.x, p.y, p.z, c.name);
        if (c.rotates)
            ExpectVector(lock.faces[0].normals[1], 0, 1, 0, std::string(c.name) + ": turned and renormalised");
        else
            ExpectVector(lock.faces[0].normals[1], 1, 0, 0, std::string(c.name) + ": unchanged");
    }
}

TEST(MeshTables, UniqueTextureCoordinatesAndEmptyColourTables)
{
    ComPtr<IMesh> mesh = NewMesh();
    Fill(mesh.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 1, 2), Face(0, 2, 1)});
    {
        CMeshLock lock(mesh.Get());
        lock.faces[0].uv[0] = {0.5f, 0.5f};
        lock.faces[0].uv[1] = {0.50005f, 0.5f}; // within the tolerance of the first
        lock.faces[0].uv[2] = {0.5002f, 0.5f};  // beyond it
        lock.faces[1].uv[0] = {-3.0f, 7.0f};    // outside 0..1: a border cell
        lock.faces[1].uv[1] = {-3.0f, 7.0f};
        lock.faces[1].uv[2] = {0.5f, 0.5f};
    }
    tagFace* faces = nullptr;
    tagVertex2d* coords = nullptr;
    LONG faceCount = 0, coordCount = 0;
    // The lock used for the edits ended with its scope, so this call runs without one and must
    // fail; the same call succeeds under the lock taken next.
    EXPECT_EQ(mesh->GetVertexUVCoords(&faces, &faceCount, &coords, &coordCount), E_FAIL) << "only under a lock";
    CMeshLock lock(mesh.Get());
    ASSERT_EQ(mesh->GetVertexUVCoords(&faces, &faceCount, &coords, &coordCount), S_OK);
    EXPECT_EQ(faceCount, 2);
    EXPECT_EQ(coordCount, 3);
    // Entries are numbered as they are first met: (0.5, 0.5) is 0 and takes in 0.50005, 0.5002
    // becomes 1, and (-3, 7) becomes 2 for both its corners. The last corner finds entry 0 again,
    // so sharing reaches across faces.
    const LONG expected[2][3] = {{0, 0, 1}, {2, 2, 0}};
    for (int f = 0; f < 2; ++f)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(faces[f].index[c], expected[f][c]) << f << "." << c;
    // The pointer and the count start at values no empty table would give, so null and 0 prove
    // that both were written. The pointer is never followed.
    ULONG* colours = reinterpret_cast<ULONG*>(1);
    LONG colourCount = 9;
    EXPECT_EQ(mesh->GetVertexDiffuse(&faces, &faceCount, &colours, &colourCount), S_OK);
    EXPECT_EQ(colours, nullptr);
    EXPECT_EQ(colourCount, 0);
}

} // namespace
} // namespace kinovane::testing
