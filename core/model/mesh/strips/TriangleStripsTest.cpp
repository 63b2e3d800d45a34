/*
 * Tests that a mesh's triangle strips hold each face once, in the right order and winding, and
 * that both searches agree. Helpers fill small meshes with known neighbours, GetStrips fetches the
 * arrays together with the object that owns them, and ExpectStripsCoverTheMesh turns strips back
 * into triangles to look up among the mesh's faces. Some tests compare exact counts and orders;
 * the search test builds one mesh twice and compares every index. The TriangleStripsTask tests
 * pass a window as well, and read from the host how many requests it got and what progress it saw.
 */
#include <gtest/gtest.h>

#include "ModelTree.h"
#include "TaskHostWindow.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshLock.h"
#include "mesh/strips/TriangleStrips.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <vector>

namespace kinovane::testing {
namespace {

tagVornTriangle FaceWith(USHORT a, USHORT b, USHORT c, ULONG matID, ULONG smoothID = kNoModelID)
{
    tagVornTriangle f = Face(a, b, c, smoothID);
    f.matID = matID;
    return f;
}

// Fills the mesh and gives it one normal per vertex, so strip vertices are
// the mesh's vertices.
void FillSmooth(IMesh* mesh, std::vector<tagVornVertex> vertices, std::vector<tagVornTriangle> faces)
{
    Fill(mesh, std::move(vertices), std::move(faces));
    // Must follow Fill, since the normals are made for the vertices and faces just set. A failed
    // assertion returns from this helper alone; the calling test goes on.
    ASSERT_EQ(mesh->CreateVertexNormals(nullptr), S_OK);
}

// A grid of cols x rows cells in the X-Y plane, two faces a cell facing +Z,
// with texture coordinates from the positions; `decorate` may change a face
// by its cell.
void FillGrid(IMesh* mesh, int cols, int rows,
              const std::function<void(tagVornTriangle&, int col, int row)>& decorate = nullptr)
{
    // Both loops include the upper bound, because n cells in a row need n + 1 vertices. Indices
    // are USHORT, so (cols + 1) * (rows + 1) must stay within 65536.
    std::vector<tagVornVertex> vertices;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= cols; ++x)
            vertices.push_back(Vertex(float(x), float(y), 0));
    std::vector<tagVornTriangle> faces;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // Corners of the cell: a and b on row y, c and d above them on row y + 1. With cols =
            // 12, x = 0 and y = 1 they are 13, 14, 26 and 27.
            const USHORT a = USHORT(y * (cols + 1) + x), b = USHORT(a + 1), c = USHORT(a + cols + 1), d = USHORT(c + 1);
            // (p2 - p0) x (p1 - p0) points to +Z for (a, c, b) and (b, c, d).
            for (tagVornTriangle f : {Face(a, c, b), Face(b, c, d)}) {
                // Taking the coordinates from the vertex makes both sides of every shared edge
                // agree, so a seam exists only where `decorate` makes one.
                for (int k = 0; k < 3; ++k)
                    f.uv[k] = {vertices[f.index[k]].x / float(cols), vertices[f.index[k]].y / float(rows)};
                // Called once per face, so twice per cell, on a copy whose coordinates are already
                // set. A callback that changes indices therefore keeps the old coordinates unless
                // it moves or overwrites them too.
                if (decorate)
                    decorate(f, x, y);
                faces.push_back(f);
            }
        }
    FillSmooth(mesh, std::move(vertices), std::move(faces));
}

// The raw pointers lead into arrays owned by `object`; a copied view holds its own reference, so
// they stay valid for as long as any copy lives.
struct StripView {
    tagTriStrip* strips = nullptr;
    LONG stripCount = 0;
    tagVertexTriStrip* table = nullptr;
    LONG tableSize = 0;
    ComPtr<ITriangleStrips> object;
};

// Fetches the strips through the mesh, as a caller would. After a failed call the view keeps its
// null pointers and zero counts, so loops over it do nothing.
StripView GetStrips(IMesh* mesh, LONG maxStripLen, HWND hwnd = nullptr, ULONG flags = 0)
{
    StripView view;
    EXPECT_EQ(mesh->GetTriangleStrips(maxStripLen, hwnd, flags, view.object.put()), S_OK);
    if (view.object) {
        EXPECT_EQ(view.object->GetStrips(&view.strips, &view.stripCount, &view.table, &view.tableSize), S_OK);
    }
    return view;
}

// A strip index names a row of the strip-vertex table, not a mesh vertex, so each one goes through
// the table. The two numberings differ as soon as a vertex has several normals.
std::vector<LONG> Positions(const StripView& view, const tagTriStrip& strip)
{
    std::vector<LONG> positions;
    for (LONG i = 0; i < strip.count; ++i)
        positions.push_back(view.table[strip.pIndex[i].stripVertex].vertex);
    return positions;
}

// Every face appears in exactly one strip with its own winding, its own
// corner coordinates, and only beside faces of its material and smoothing
// group; no strip is longer than the limit.
void ExpectStripsCoverTheMesh(IMesh* mesh, const StripView& view, LONG maxStripLen, const char* name)
{
    // Held until the helper returns, because the face pointer is read throughout.
    CMeshLock lock(mesh);
    std::map<std::array<LONG, 3>, LONG> faceOf; // rotated so the smallest index comes first
    // Rotates without mirroring, so winding survives: face (2, 1, 3) becomes {1, 3, 2}, while the
    // same face turned over, (1, 2, 3), stays {1, 2, 3}. A strip triangle with the wrong winding
    // thus finds no face.
    auto canonical = [](LONG a, LONG b, LONG c) {
        if (b < a && b < c)
            return std::array<LONG, 3>{b, c, a};
        if (c < a && c < b)
            return std::array<LONG, 3>{c, a, b};
        return std::array<LONG, 3>{a, b, c};
    };
    for (LONG f = 0; f < lock.faceCount; ++f) {
        const USHORT* i = lock.faces[f].index;
        // Two faces with the same corners and winding would share one entry and spoil the count,
        // so meshes checked here need distinct faces.
        faceOf[canonical(i[0], i[1], i[2])] = f;
    }
    std::vector<int> seen(size_t(lock.faceCount), 0);
    // A limit of 0 or less still gives one-face strips, so the check must allow one face.
    const LONG limit = std::max<LONG>(maxStripLen, 1);
    for (LONG s = 0; s < view.stripCount; ++s) {
        const tagTriStrip& strip = view.strips[s];
        // Fewer than three indices make no triangle; from here on count - 2 is the strip's number
        // of faces.
        ASSERT_GE(strip.count, 3) << name << " strip " << s;
        EXPECT_LE(strip.count - 2, limit) << name << " strip " << s;
        const std::vector<LONG> p = Positions(view, strip);
        LONG firstFace = -1;
        for (LONG k = 0; k + 2 < strip.count; ++k) {
            // Strip triangles alternate in winding, so odd ones swap their first two vertices. In
            // the strip 0, 1, 2, 3 triangle 0 is (0, 1, 2) and triangle 1 is (2, 1, 3).
            const LONG a = k & 1 ? p[k + 1] : p[k], b = k & 1 ? p[k] : p[k + 1], c = p[k + 2];
            const auto found = faceOf.find(canonical(a, b, c));
            // Has to be fatal, because the next line reads through the iterator.
            ASSERT_NE(found, faceOf.end()) << name << " strip " << s << " triangle " << k << " matches no face";
            const LONG f = found->second;
            ++seen[size_t(f)];
            const tagVornTriangle& face = lock.faces[f];
            EXPECT_EQ(strip.matID, face.matID) << name << " strip " << s;
            // The smoothing group is compared with that of the strip's first face; the material
            // can be read from the strip itself.
            if (firstFace < 0)
                firstFace = f;
            EXPECT_EQ(face.smoothID, lock.faces[firstFace].smoothID) << name << " strip " << s;
            // The corner that this triangle adds carries the face's coordinates.
            const tagIndexTriStrip& added = strip.pIndex[k + 2];
            // Needs no third comparison: the lookup matched all three corners, so c is corner 2 if
            // it is neither of the others.
            const int corner = face.index[0] == c ? 0 : face.index[1] == c ? 1 : 2;
            // Exact equality is right here, since the build copies the coordinates of the face
            // that adds the corner and computes nothing.
            EXPECT_EQ(added.u, face.uv[corner].x) << name << " strip " << s << " triangle " << k;
            EXPECT_EQ(added.v, face.uv[corner].y) << name << " strip " << s << " triangle " << k;
        }
    }
    // A count of 0 is a face left out, 2 or more a face drawn again.
    for (LONG f = 0; f < lock.faceCount; ++f)
        EXPECT_EQ(seen[size_t(f)], 1) << name << " face " << f;
}

// A mesh of two faces with one change applied. A strip of n faces has n + 2 indices, so {4} means
// that the faces joined and {3, 3} that they did not.
struct PairCase {
    const char* name;
    std::function<void(std::vector<tagVornTriangle>&)> change;
    LONG maxStripLen;
    std::vector<LONG> counts; // index count of each strip, in order
};

TEST(TriangleStrips, TwoFacesJoinOnlyWhenMaterialGroupAndCoordinatesAgree)
{
    // Coordinates agree when their squared distance is below 0.0001. Moving one end of the shared
    // edge by 0.02 gives 0.0004 and splits the strip; 0.005 gives 0.000025 and keeps it whole.
    const PairCase cases[] = {
        {"same everything", [](auto&) {}, 16, {4}},
        {"different materials", [](auto& f) { f[1].matID = 1; }, 16, {3, 3}},
        {"different smoothing groups", [](auto& f) { f[1].smoothID = 300; }, 16, {3, 3}},
        {"coordinates 0.02 apart", [](auto& f) { f[1].uv[1].x += 0.02f; }, 16, {3, 3}},
        {"coordinates 0.005 apart", [](auto& f) { f[1].uv[1].x += 0.005f; }, 16, {4}},
        {"limit of one face", [](auto&) {}, 1, {3, 3}},
        {"limit of zero", [](auto&) {}, 0, {3, 3}},
        {"second face wound the other way",
         [](auto& f) {
             // The face becomes (3, 1, 2), which runs along the shared edge from 1 to 2 just as
             // the first face does. The coordinates move with their corners, so winding is the one
             // thing that can keep the two apart.
             std::swap(f[1].index[0], f[1].index[2]);
             std::swap(f[1].uv[0], f[1].uv[2]);
         },
         16,
         {3, 3}},
    };
    for (const PairCase& c : cases) {
        // Two triangles of a unit square sharing the edge 1-2.
        std::vector<tagVornTriangle> faces = {FaceWith(0, 1, 2, 0), FaceWith(2, 1, 3, 0)};
        // Indexed by vertex number, so both faces get equal values at vertices 1 and 2 before the
        // case makes its change.
        const tagVertex2d uv[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (tagVornTriangle& f : faces)
            for (int k = 0; k < 3; ++k)
                f.uv[k] = uv[f.index[k]];
        c.change(faces);
        ComPtr<IMesh> mesh = NewMesh();
        FillSmooth(mesh.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0)}, faces);
        const StripView view = GetStrips(mesh.Get(), c.maxStripLen);
        std::vector<LONG> counts;
        for (LONG s = 0; s < view.stripCount; ++s)
            counts.push_back(view.strips[s].count);
        EXPECT_EQ(counts, c.counts) << c.name;
        ExpectStripsCoverTheMesh(mesh.Get(), view, c.maxStripLen, c.name);
    }
}

TEST(TriangleStrips, OneStripListsTheCornersInStripOrder)
{
    ComPtr<IMesh> mesh = NewMesh();
    FillSmooth(mesh.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0)},
               {FaceWith(0, 1, 2, 7), FaceWith(2, 1, 3, 7)});
    const StripView view = GetStrips(mesh.Get(), 16);
    ASSERT_EQ(view.stripCount, 1);
    EXPECT_EQ(view.strips[0].matID, 7u);
    // Two starts reach both faces: face 0 from its first edge (position 0) and face 1 from its
    // third (position 5). The smaller position wins the tie, which fixes this order.
    EXPECT_EQ(Positions(view, view.strips[0]), (std::vector<LONG>{0, 1, 2, 3}));
    // There are as many normals as vertices, so the table has a row per normal, and here row v
    // names vertex v.
    ASSERT_EQ(view.tableSize, 4);
    for (LONG v = 0; v < 4; ++v)
        EXPECT_EQ(view.table[v].vertex, v);
}

TEST(TriangleStrips, CornersWithDifferentNormalsDoNotJoin)
{
    ComPtr<IMesh> mesh = NewMesh();
    std::vector<tagVornTriangle> faces = {FaceWith(0, 1, 2, 0), FaceWith(2, 1, 3, 0)};
    // Each face gets a normal of its own, so the corners at the shared vertices 1 and 2 differ in
    // normal though not in position.
    for (tagVertex3d& n : faces[0].normals)
        n = {0, 0, 1};
    for (tagVertex3d& n : faces[1].normals)
        n = {0, 1, 0};
    // Not FillSmooth, whose one normal per vertex would join the corners again.
    Fill(mesh.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0)}, faces);
    ASSERT_EQ(mesh->CreateNormalInfo(), S_OK);
    const StripView view = GetStrips(mesh.Get(), 16);
    // Adjacency goes by strip vertex, and the two faces have none in common, so neither can follow
    // the other.
    EXPECT_EQ(view.stripCount, 2);
    EXPECT_EQ(view.tableSize, 6) << "one strip vertex per distinct normal";
    ExpectStripsCoverTheMesh(mesh.Get(), view, 16, "hard edge");
}

TEST(TriangleStrips, GroupsComeInOrderWithNoIDFirst)
{
    ComPtr<IMesh> mesh = NewMesh();
    // The faces are given out of order on purpose, so the expected order can come only from the
    // sort by material and then smoothing group.
    FillSmooth(mesh.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0)},
               {FaceWith(0, 1, 2, 300, 5), FaceWith(2, 1, 3, 300, kNoModelID), FaceWith(0, 2, 3, 0, 9),
                FaceWith(0, 3, 1, kNoModelID, 9)});
    const StripView view = GetStrips(mesh.Get(), 16);
    ASSERT_EQ(view.stripCount, 4);
    // The sort key is 0 for no ID and ID + 1 otherwise, so these materials rank as 0, 1, 301 and
    // 301, though kNoModelID is the largest ULONG.
    const ULONG materials[] = {kNoModelID, 0, 300, 300};
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(view.strips[s].matID, materials[s]) << s;
    // Within material 300 the face without a smoothing group comes first.
    EXPECT_EQ(Positions(view, view.strips[2]), (std::vector<LONG>{2, 1, 3}));
}

struct CoverCase {
    const char* name;
    std::function<void(IMesh*)> fill;
    LONG maxStripLen;
};

TEST(TriangleStrips, StripsCoverEveryFaceOnceWithItsWinding)
{
    const CoverCase cases[] = {
        {"grid, long strips", [](IMesh* m) { FillGrid(m, 12, 9); }, 1000},
        {"grid, limit 5", [](IMesh* m) { FillGrid(m, 12, 9); }, 5},
        {"grid, limit 1", [](IMesh* m) { FillGrid(m, 6, 4); }, 1},
        {"grid of four materials and two smoothing groups",
         [](IMesh* m) {
             FillGrid(m, 10, 10, [](tagVornTriangle& f, int x, int y) {
                 // Quarters the grid into materials 0 to 3: cell (7, 2) gets 1, cell (7, 7) gets
                 // 3.
                 f.matID = (x < 5 ? 0 : 1) + (y < 5 ? 0 : 2);
                 // Every third diagonal of cells has no smoothing group, so strips are cut inside
                 // each material as well.
                 f.smoothID = (x + y) % 3 == 0 ? kNoModelID : 400;
             });
         },
         20},
        {"grid with a seam in u",
         [](IMesh* m) {
             FillGrid(m, 8, 8, [](tagVornTriangle& f, int x, int) {
                 // Only the cells right of the line move. On the edge at x = 4 the left faces have
                 // u = 4/8 = 0.5 and the right ones 1.0, far beyond the tolerance.
                 if (x >= 4)
                     for (tagVertex2d& uv : f.uv)
                         uv.x += 0.5f;
             });
         },
         50},
        {"grid with cells turned over",
         [](IMesh* m) {
             // Both faces of a chosen cell are turned over, coordinates included. They still fit
             // each other but no longer their neighbours, so strips must break at the cell's
             // border.
             FillGrid(m, 8, 8, [](tagVornTriangle& f, int x, int y) {
                 if ((x + y) % 5 == 0) {
                     std::swap(f.index[0], f.index[1]);
                     std::swap(f.uv[0], f.uv[1]);
                 }
             });
         },
         50},
        {"sphere", [](IMesh* m) { ASSERT_EQ(m->CreateSphere(1, 12, 8), S_OK); }, 64},
        {"box of segments", [](IMesh* m) { ASSERT_EQ(m->CreateCube(1, 2, 3, TRUE), S_OK); }, 64},
        {"geosphere", [](IMesh* m) { ASSERT_EQ(m->CreateGeoSphere(1, 3, baseIcosa), S_OK); }, 32},
        {"empty mesh", [](IMesh*) {}, 16},
    };
    for (const CoverCase& c : cases) {
        ComPtr<IMesh> mesh = NewMesh();
        c.fill(mesh.Get());
        // Copied before the build, so that the comparison below can show any change to the mesh.
        const MeshRecords before = RecordsOf(mesh.Get());
        const StripView view = GetStrips(mesh.Get(), c.maxStripLen);
        ExpectStripsCoverTheMesh(mesh.Get(), view, c.maxStripLen, c.name);
        EXPECT_TRUE(RecordsOf(mesh.Get()) == before) << c.name << ": the build changed the mesh";
    }
}

TEST(TriangleStrips, LongStripsNeedFewerIndicesThanSeparateFaces)
{
    ComPtr<IMesh> mesh = NewMesh();
    FillGrid(mesh.Get(), 20, 1);
    const StripView view = GetStrips(mesh.Get(), 1000);
    ASSERT_EQ(view.stripCount, 1) << "a single row of cells is one strip";
    // 20 cells have 40 faces, and 40 + 2 = 42 indices; separate faces would need 120.
    EXPECT_EQ(view.strips[0].count, 42);
}

// Rewrites the mesh with its faces in a scrambled but fixed order, so that
// neighbours lie far apart in position order.
void ScrambleFaces(IMesh* mesh)
{
    MeshRecords records = RecordsOf(mesh);
    // A fixed seed gives the same order on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    // A Fisher-Yates shuffle from the end: each step swaps the last open place with one at or
    // before it. Stopping at i = 1 also covers an empty mesh.
    for (size_t i = records.faces.size(); i > 1; --i) {
        // Relies on unsigned wrap-around. The low bits of such a generator repeat after few steps,
        // so the index is taken from the bits above the lowest eight.
        seed = seed * 1103515245u + 12345u;
        std::swap(records.faces[i - 1], records.faces[(seed >> 8) % i]);
    }
    FillSmooth(mesh, std::move(records.vertices), std::move(records.faces));
}

// A fin: one more face on an edge that two faces of the mesh already share.
void AddFin(IMesh* mesh, LONG onFace)
{
    MeshRecords records = RecordsOf(mesh);
    const tagVornTriangle& face = records.faces[size_t(onFace)];
    // Taken before the vertex is added, when the size is still the index that it will get.
    const USHORT tip = USHORT(records.vertices.size());
    records.vertices.push_back(Vertex(0.5f, 0.5f, 3));
    // Runs along the shared edge the opposite way, as a well-wound neighbour does. `face` refers
    // into this same array, so it must not be used after push_back, which may move the elements.
    records.faces.push_back(Face(face.index[1], face.index[0], tip));
    FillSmooth(mesh, std::move(records.vertices), std::move(records.faces));
}

// A grid rolled into a tube: the last column of cells ends on the first
// column of vertices, and every texture coordinate agrees, so a walk round
// the tube comes back to where it began.
void FillTube(IMesh* mesh, int cols, int rows)
{
    FillGrid(mesh, cols, rows, [cols](tagVornTriangle& f, int, int) {
        for (int k = 0; k < 3; ++k) {
            // With 9 columns a row has 10 vertices, so vertex 19 becomes 10. The vertices of the
            // last column stay in the mesh, but no face names them.
            if (f.index[k] % (cols + 1) == cols)
                f.index[k] = USHORT(f.index[k] - cols);
            // Coordinates from the grid would jump from u = 1 to u = 0 where the tube closes, and
            // no strip could cross there.
            f.uv[k] = {0, 0};
        }
    });
}

// Builds the strips of the mesh with the given search; the object holds them.
ComPtr<ITriangleStrips> BuildWith(IMesh* mesh, LONG maxStripLen, StripSearch search)
{
    // Goes to the object directly because GetTriangleStrips takes no search mode. The single
    // reference from Create passes to the holder, which releases it.
    CTriangleStrips* strips = nullptr;
    EXPECT_EQ(CTriangleStrips::Create(&strips), S_OK);
    ComPtr<ITriangleStrips> holder;
    holder.Attach(strips);
    EXPECT_EQ(strips->Build(mesh, maxStripLen, search), S_OK);
    return holder;
}

TEST(TriangleStrips, LazySearchPicksTheSameStripsAsTryingEveryStart)
{
    // A limit of 1 << 30 is more than any of these meshes has faces, so it never cuts a strip. The
    // cases aim at what could mislead the lazy search's bounds: ties, walks cut by used faces,
    // walks that close on themselves and groups that allow no walks.
    const CoverCase cases[] = {
        {"grid, no limit", [](IMesh* m) { FillGrid(m, 14, 11); }, 1 << 30},
        {"grid, limit 7", [](IMesh* m) { FillGrid(m, 14, 11); }, 7},
        {"grid, limit 0", [](IMesh* m) { FillGrid(m, 5, 3); }, 0},
        {"grid with turned cells, seams and materials",
         [](IMesh* m) {
             FillGrid(m, 16, 12, [](tagVornTriangle& f, int x, int y) {
                 if ((x * 7 + y * 3) % 5 == 0) {
                     std::swap(f.index[0], f.index[1]);
                     std::swap(f.uv[0], f.uv[1]);
                 }
                 if (x >= 9)
                     for (tagVertex2d& uv : f.uv)
                         uv.y += 0.5f;
                 f.matID = (x + 2 * y) % 7 == 0 ? 1 : 0;
             });
         },
         1 << 30},
        {"sphere", [](IMesh* m) { ASSERT_EQ(m->CreateSphere(1, 16, 9), S_OK); }, 1 << 30},
        {"sphere, limit 6", [](IMesh* m) { ASSERT_EQ(m->CreateSphere(1, 16, 9), S_OK); }, 6},
        {"box of segments", [](IMesh* m) { ASSERT_EQ(m->CreateCube(1, 2, 3, TRUE), S_OK); }, 1 << 30},
        {"geosphere", [](IMesh* m) { ASSERT_EQ(m->CreateGeoSphere(1, 3, baseIcosa), S_OK); }, 1 << 30},
        {"large grid, no limit", [](IMesh* m) { FillGrid(m, 40, 30); }, 1 << 30},
        {"large grid, limit 25", [](IMesh* m) { FillGrid(m, 40, 30); }, 25},
        {"large grid, strips cut by turned cells",
         [](IMesh* m) {
             // 13 and 23 share no factor, so any 23 neighbouring cells of a row include exactly
             // one turned cell. Strips can grow long before they are cut.
             FillGrid(m, 40, 30, [](tagVornTriangle& f, int x, int y) {
                 if ((x * 13 + y * 7) % 23 == 0) {
                     std::swap(f.index[0], f.index[1]);
                     std::swap(f.uv[0], f.uv[1]);
                 }
             });
         },
         1 << 30},
        {"grid with faces in scrambled order",
         [](IMesh* m) {
             FillGrid(m, 17, 13);
             ScrambleFaces(m);
         },
         1 << 30},
        {"tube: strips round it come back to their start", [](IMesh* m) { FillTube(m, 9, 6); }, 1 << 30},
        {"tube, limit longer than the way round", [](IMesh* m) { FillTube(m, 9, 6); }, 40},
        {"tube, limit shorter than the way round", [](IMesh* m) { FillTube(m, 9, 6); }, 7},
        {"tube with faces in scrambled order",
         [](IMesh* m) {
             FillTube(m, 8, 5);
             ScrambleFaces(m);
         },
         1 << 30},
        {"grid with a fin on an inner edge",
         [](IMesh* m) {
             FillGrid(m, 10, 8);
             // Face 45 is the second face of a cell, and its first edge is the diagonal it shares
             // with face 44. The edge records just those two, so a walk can step from the fin onto
             // 45, but a step back from 45 leads to 44.
             AddFin(m, 45);
         },
         1 << 30},
        {"grid with a face that names one corner twice",
         [](IMesh* m) {
             FillGrid(m, 10, 8, [](tagVornTriangle& f, int x, int y) {
                 // Picks the cell's first face, (a, c, b) with b = a + 1, and makes it (a, c, a).
                 // One face with a repeated corner makes SeedQueue give up walks for its whole
                 // group, so every start begins with the same bound.
                 if (x == 4 && y == 3 && f.index[0] + 1 == f.index[2])
                     f.index[2] = f.index[0];
             });
         },
         1 << 30},
    };
    for (const CoverCase& c : cases) {
        ComPtr<IMesh> mesh = NewMesh();
        c.fill(mesh.Get());
        // Both searches can use one mesh, since a build leaves it unchanged.
        const ComPtr<ITriangleStrips> lazy = BuildWith(mesh.Get(), c.maxStripLen, StripSearch::Lazy);
        const ComPtr<ITriangleStrips> every = BuildWith(mesh.Get(), c.maxStripLen, StripSearch::Exhaustive);
        tagTriStrip *a = nullptr, *b = nullptr;
        LONG countA = 0, countB = 0;
        lazy->GetStrips(&a, &countA, nullptr, nullptr);
        every->GetStrips(&b, &countB, nullptr, nullptr);
        ASSERT_EQ(countA, countB) << c.name;
        // Keeps the comparison from passing on two empty results.
        ASSERT_GT(countA, 0) << c.name;
        for (LONG s = 0; s < countA; ++s) {
            EXPECT_EQ(a[s].matID, b[s].matID) << c.name << " strip " << s;
            ASSERT_EQ(a[s].count, b[s].count) << c.name << " strip " << s;
            for (LONG k = 0; k < a[s].count; ++k) {
                // Equal indices in equal order mean the same start face, start edge and path, so
                // ties were settled alike too.
                EXPECT_EQ(a[s].pIndex[k].stripVertex, b[s].pIndex[k].stripVertex) << c.name << " strip " << s;
                EXPECT_EQ(a[s].pIndex[k].u, b[s].pIndex[k].u) << c.name << " strip " << s;
                EXPECT_EQ(a[s].pIndex[k].v, b[s].pIndex[k].v) << c.name << " strip " << s;
            }
        }
    }
}

TEST(TriangleStrips, CancelledBuildFailsAndLeavesTheMeshAsItWas)
{
    ComPtr<IMesh> mesh = NewMesh();
    FillGrid(mesh.Get(), 10, 10);
    const MeshRecords before = RecordsOf(mesh.Get());
    CTriangleStrips* strips = nullptr;
    ASSERT_EQ(CTriangleStrips::Create(&strips), S_OK);
    ComPtr<ITriangleStrips> holder;
    holder.Attach(strips);
    // Build does not clear the flag, so a cancel that comes first still stops it, at the first
    // check of the search.
    strips->Cancel(nullptr);
    EXPECT_EQ(BuildTriangleStrips(strips, mesh.Get(), 16), E_FAIL);
    LONG count = -1;
    // A non-null filler, like the -1 above: the checks below pass only if GetStrips really writes
    // both values.
    tagTriStrip* array = reinterpret_cast<tagTriStrip*>(1);
    EXPECT_EQ(holder->GetStrips(&array, &count, nullptr, nullptr), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(array, nullptr);
    EXPECT_TRUE(RecordsOf(mesh.Get()) == before);
    // The mesh was unlocked: an operation that needs the only lock succeeds.
    EXPECT_EQ(mesh->SetFaceCount(10), S_OK);
}

// GoogleTest makes a new fixture for each test, so request counts and progress never carry over
// between tests.
class TriangleStripsTask : public ::testing::Test {
protected:
    CTaskHostWindow host_;
};

TEST_F(TriangleStripsTask, LargeMeshesBuildOnTheHostsWorkerThread)
{
    ASSERT_TRUE(host_.Window());
    // The cases stand on both sides of kStripTaskFaces (2000) and show that a window is needed as
    // well as the size.
    struct Case {
        const char* name;
        LONG faces;
        bool withWindow;
        int requests;
    } cases[] = {
        {"1999 faces with a window", 1999, true, 0},
        {"2000 faces with a window", 2000, true, 1},
        {"2500 faces with a window", 2500, true, 1},
        {"2500 faces without a window", 2500, false, 0},
    };
    for (const Case& c : cases) {
        // All cases share one host, so its records are cleared before each.
        host_.requests = 0;
        host_.progress.clear();
        ComPtr<IMesh> mesh = NewMesh();
        FillGrid(mesh.Get(), 50, 25); // 2500 faces
        // Drops faces from the end of the 2500, so one grid serves for counts just below and
        // exactly at the threshold.
        ASSERT_EQ(mesh->SetFaceCount(c.faces), S_OK);
        const StripView view = GetStrips(mesh.Get(), 32, c.withWindow ? host_.Window() : nullptr, 1);
        EXPECT_EQ(host_.requests, c.requests) << c.name;
        ExpectStripsCoverTheMesh(mesh.Get(), view, 32, c.name);
        if (c.requests) {
            EXPECT_EQ(host_.lastCaption, "Creating Triangle Strips...") << c.name;
            EXPECT_EQ(host_.lastFlags, 1) << c.name << ": the caller's flags pass through";
            ASSERT_FALSE(host_.progress.empty());
            EXPECT_EQ(host_.progress.back(), 1.0f) << c.name;
            // Progress is the number of finished faces divided by the total, and finished faces
            // are never taken back, so readings may repeat but not fall.
            EXPECT_TRUE(std::is_sorted(host_.progress.begin(), host_.progress.end())) << c.name;
        }
    }
}

TEST_F(TriangleStripsTask, TheSameStripsOnEitherThread)
{
    ComPtr<IMesh> mesh = NewMesh();
    // 50 x 40 cells make 4000 faces, enough for a task once a window is given; the first call
    // below gives none.
    FillGrid(mesh.Get(), 50, 40);
    const StripView here = GetStrips(mesh.Get(), 24);
    const StripView there = GetStrips(mesh.Get(), 24, host_.Window());
    // Without this the test could compare two builds made on the same thread.
    ASSERT_EQ(host_.requests, 1);
    ASSERT_EQ(here.stripCount, there.stripCount);
    for (LONG s = 0; s < here.stripCount; ++s)
        EXPECT_EQ(Positions(here, here.strips[s]), Positions(there, there.strips[s])) << s;
}

TEST_F(TriangleStripsTask, CancelledTaskFailsAndLeavesTheMeshAsItWas)
{
    host_.cancelFirst = true;
    ComPtr<IMesh> mesh = NewMesh();
    // 2500 faces, so that the call becomes a task at all.
    FillGrid(mesh.Get(), 50, 25);
    const MeshRecords before = RecordsOf(mesh.Get());
    ComPtr<ITriangleStrips> strips;
    EXPECT_EQ(mesh->GetTriangleStrips(32, host_.Window(), 0, strips.put()), E_FAIL);
    EXPECT_FALSE(strips);
    EXPECT_EQ(host_.requests, 1);
    EXPECT_TRUE(RecordsOf(mesh.Get()) == before);
    EXPECT_EQ(mesh->SetFaceCount(100), S_OK) << "the worker left the mesh locked";
}

TEST_F(TriangleStripsTask, ACallerInsideTheMeshLockBuildsOnItsOwnThread)
{
    ComPtr<IMesh> mesh = NewMesh();
    FillGrid(mesh.Get(), 50, 25);
    // Held across the call. Build locks the mesh on whichever thread it runs, so a worker would
    // need the lock that this thread keeps while it waits.
    CMeshLock lock(mesh.Get());
    const StripView view = GetStrips(mesh.Get(), 32, host_.Window());
    EXPECT_EQ(host_.requests, 0);
    EXPECT_GT(view.stripCount, 0);
}

TEST_F(TriangleStripsTask, AWindowThatRunsNoTasksFails)
{
    // A system STATIC control knows nothing of the host's tasks, so the request goes unanswered.
    HWND plain = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(plain);
    ComPtr<IMesh> mesh = NewMesh();
    FillGrid(mesh.Get(), 50, 25);
    ComPtr<ITriangleStrips> strips;
    // The call fails instead of falling back to a build on this thread.
    EXPECT_EQ(mesh->GetTriangleStrips(32, plain, 0, strips.put()), E_FAIL);
    EXPECT_FALSE(strips);
    DestroyWindow(plain);
    // A null out pointer gets an error of its own, with no window involved.
    EXPECT_EQ(mesh->GetTriangleStrips(32, nullptr, 0, nullptr), E_POINTER);
}

} // namespace
} // namespace kinovane::testing
