/*
 * Checks the numbering tables against results worked out by hand on small inputs. The fixture
 * cases build a tree of bones and plain objects first, then pass the skeleton or one of its
 * objects to the builders and compare the arrays they fill. The corner and pair cases need no
 * tree: they index a few triangles, number the resulting records and look them up again. Arrays
 * are often pre-filled with a marker value, so that an entry the builder wrote can be told from
 * one it left alone.
 */
#include "KitTables.h"

#include "SkeletonTree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kinovane;
using namespace kinovane::kit;
using kinovane::testing::SkeletonTree;

// Adds nothing to the base; it gives these cases their own suite name while they share its
// skeleton and Bone helper.
class KitTables : public SkeletonTree {};

TEST_F(KitTables, BoneParentsAndTheWalkOrderFollowTheTree)
{
    // Hips(4) - Spine(9) - Head(2), Hips - Leg(7); a plain object under Spine
    // hides the bone below it from the walk.
    ComPtr<IBone> hips = Bone(L"Hips", 4);
    ComPtr<IBone> spine = Bone(L"Spine", 9, hips.Get());
    ComPtr<IBone> head = Bone(L"Head", 2, spine.Get());
    ComPtr<IBone> leg = Bone(L"Leg", 7, hips.Get());
    ComPtr<IUserObject> folder;
    ASSERT_EQ(ObjectOf(spine.Get())->CreateChildByID(L"Folder", kClassFolder, nullptr, folder.put()), S_OK);

    BYTE parents[256];
    // The 0xEE filler makes the zero expected at ID 100, which has no bone, prove that the builder
    // writes unused entries too.
    std::memset(parents, 0xEE, sizeof parents);
    BuildBoneParentTable(skeleton_.Get(), parents);
    EXPECT_EQ(parents[4], 0);
    EXPECT_EQ(parents[9], 4);
    EXPECT_EQ(parents[2], 9);
    EXPECT_EQ(parents[7], 4);
    EXPECT_EQ(parents[100], 0);

    // The recursive walk stores only at the IDs it visits, so this array must start at zero for
    // the comparison of all 256 bytes to hold.
    BYTE walked[256] = {};
    BuildBoneParentTableRecursive(ObjectOf(hips.Get()).Get(), 0, walked);
    EXPECT_EQ(std::memcmp(walked, parents, sizeof walked), 0);

    ComPtr<IBone> bones[256];
    int ids[256];
    // 77 marks untouched entries: ids[5] must still hold it after the walk, because no bone has ID
    // 5.
    std::fill(std::begin(ids), std::end(ids), 77);
    // Depth first puts Head, a grandchild of Hips, before Leg, its second child. The ids array
    // reverses the order: Spine is stored at position 1, so ids[9] is 1.
    ASSERT_EQ(CollectBones(skeletonObject_.Get(), bones, ids), 4);
    EXPECT_EQ(bones[0].Get(), hips.Get());
    EXPECT_EQ(bones[1].Get(), spine.Get());
    EXPECT_EQ(bones[2].Get(), head.Get());
    EXPECT_EQ(bones[3].Get(), leg.Get());
    EXPECT_EQ(ids[0], -1);
    EXPECT_EQ(ids[4], 0);
    EXPECT_EQ(ids[9], 1);
    EXPECT_EQ(ids[2], 2);
    EXPECT_EQ(ids[7], 3);
    EXPECT_EQ(ids[5], 77);
}

TEST_F(KitTables, CollectingStopsStoringAtTheArraysEnd)
{
    // Bone objects under a plain folder: no skeleton limits their number.
    ComPtr<IUserObject> folder;
    ASSERT_EQ(top_->CreateChildByID(L"Rig", kClassFolder, nullptr, folder.put()), S_OK);
    // Four bones more than the array holds, named by creation order, so the name at position 255
    // shows which ones were kept.
    for (int i = 0; i < 260; ++i) {
        ComPtr<IUserObject> bone;
        ASSERT_EQ(folder->CreateChildByID((L"B" + std::to_wstring(i)).c_str(), kClassBone, nullptr, bone.put()), S_OK);
    }
    ComPtr<IBone> bones[256];
    int ids[256];
    EXPECT_EQ(CollectBones(folder.Get(), bones, ids), 256);
    EXPECT_TRUE(bones[255]);
    ComPtr<IUserObject> last;
    ASSERT_EQ(bones[255].As(&last), S_OK);
    wchar_t name[16] = {};
    ASSERT_EQ(last->GetName(name, 16), S_OK);
    // B255 in the last place means that the first 256 bones were stored in order and that the
    // later four overwrote nothing.
    EXPECT_STREQ(name, L"B255");
}

// Stores the index it is handed plus extra, which exposes the numbering the builder passes to
// OnObject.
class CRunningIndexTable final : public CObjectIdTable {
public:
    void OnObject(IUserObject*, LONG, LONG index, ULONG* entry, ULONG extra) noexcept override
    {
        *entry = ULONG(index) + extra;
    }
};

TEST_F(KitTables, ObjectIdTablesNumberTheMatchingChildren)
{
    Bone(L"A", 3);
    Bone(L"B", 6);
    ComPtr<IUserObject> folder;
    ASSERT_EQ(skeletonObject_->CreateChildByID(L"Folder", kClassFolder, nullptr, folder.put()), S_OK);
    CRunningIndexTable table;
    ASSERT_EQ(BuildObjectIdTable(table, skeletonObject_.Get(), kClassBone, 100), S_OK);
    DWORD idA = 0;
    DWORD idB = 0;
    ComPtr<IUserObject> a;
    ASSERT_EQ(skeletonObject_->GetFirstChildByClassID(kClassBone, a.put()), S_OK);
    ASSERT_EQ(a->GetID(&idA), S_OK);
    ComPtr<IUserObject> b;
    ASSERT_EQ(a->GetNextSibling(b.put()), S_OK);
    ASSERT_EQ(b->GetID(&idB), S_OK);
    EXPECT_EQ(table.maxId, LONG(std::max(idA, idB)));
    // IDs 0 to maxId need maxId + 1 entries, and entry 0 for no object adds one more: a maxId of 6
    // gives a size of 8.
    EXPECT_EQ(table.size, table.maxId + 2);
    // The entry for no object is filled with index -1; the unsigned sum wraps around to 99.
    EXPECT_EQ(table.entries[0], ULONG(-1) + 100);
    EXPECT_EQ(table.entries[idA + 1], 100u);
    EXPECT_EQ(table.entries[idB + 1], 101u);

    // No matching child: one entry for "no object" and one for ID 0.
    CRunningIndexTable empty;
    ASSERT_EQ(BuildObjectIdTable(empty, folder.Get(), kClassBone, 0), S_OK);
    EXPECT_EQ(empty.size, 2);
}

// Gives all three corners the same normal and texture coordinate, so a test has to change only the
// corner it wants to stand out.
tagVornTriangle Corner3(USHORT a, USHORT b, USHORT c, ULONG material, float u)
{
    tagVornTriangle f{};
    f.index[0] = a, f.index[1] = b, f.index[2] = c;
    f.matID = material;
    for (int i = 0; i < 3; ++i) {
        f.normals[i] = {0, 0, 1};
        f.uv[i] = {u, 0};
    }
    return f;
}

TEST(KitCorners, CornersAreFoundByCoordinateNormalAndMaterial)
{
    // Vertex 1 is in all three faces. Vertex 9 lies outside the count of 4 passed to Build, so
    // that corner must be dropped.
    tagVornTriangle faces[3] = {Corner3(0, 1, 2, 1, 0.0f), Corner3(2, 1, 3, 1, 0.5f), Corner3(1, 2, 9, 2, 0.0f)};
    // Turns the normal of face 1 at vertex 1 alone, so that a lookup can fail on the normal while
    // coordinate and material match.
    faces[1].normals[1] = {1, 0, 0};
    CMeshExportBuffer buffer;
    ASSERT_EQ(buffer.corners.Build(4, faces, 3, 0), S_OK);
    // Number the records as an exporter does.
    for (std::size_t i = 0; i < buffer.corners.records.size(); ++i)
        buffer.corners.records[i].value = LONG(i);
    CCornerRecord* vertex1 = buffer.corners.First(1);
    // Newest first: face 2's corner 0, face 1's corner 1, face 0's corner 1.
    ASSERT_NE(vertex1, nullptr);
    EXPECT_EQ(vertex1->face, &faces[2]);

    // The first case passes over record 6 for its material and record 4 for its coordinate, and
    // ends at 1. The fourth matches record 4 in all but the normal, hence -1.
    struct Case {
        float u;
        tagVertex3d normal;
        ULONG material;
        LONG found;
    } cases[] = {
        {0.0f, {0, 0, 1}, 1, 1},  {0.0f, {0, 0, 1}, 2, 6},  {0.5f, {1, 0, 0}, 1, 4},
        {0.5f, {0, 0, 1}, 1, -1}, {0.3f, {0, 0, 1}, 1, -1}, {0.0f, {0, 1, 0}, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buffer.FindCorner(vertex1, c.u, 0, c.normal.x, c.normal.y, c.normal.z, c.material), c.found)
            << c.u << " material " << c.material;
    buffer.compareNormals = false;
    // The same query gave -1 in the table above; with normals ignored, record 4 matches.
    EXPECT_EQ(buffer.FindCorner(vertex1, 0.5f, 0, 0, 0, 1, 1), 4);
    buffer.firstByNormal = true;
    // No corner has the coordinate 0.9, so the hit shows that the normal alone decides here;
    // record 6 is the newest with that normal.
    EXPECT_EQ(buffer.FindCorner(vertex1, 0.9f, 0, 0, 0, 1, ULONG(-1)), 6);

    // The corner outside the vertex count is left out; a vertex out of range has none.
    EXPECT_EQ(buffer.corners.First(9), nullptr);
    EXPECT_EQ(buffer.corners.First(-1), nullptr);
    buffer.Clear();
    EXPECT_EQ(buffer.corners.First(1), nullptr);
}

TEST(KitCorners, PairsAndWeldGridStartAsTheExportersExpect)
{
    CPairTable pairs;
    pairs.Add(1, 2, 10);
    pairs.Add(2, 1, 20);
    pairs.Add(1, 2, 30);
    // The earlier triple wins over the later one with the same keys, and swapped keys count as a
    // different pair.
    EXPECT_EQ(pairs.Find(1, 2), 10);
    EXPECT_EQ(pairs.Find(2, 1), 20);
    EXPECT_EQ(pairs.Find(3, 3), -1);

    const CWeldGrid grid;
    EXPECT_FLOAT_EQ(grid.tolerance, 9.999999e-9f);
    EXPECT_TRUE(grid.values.empty());
    EXPECT_EQ(grid.neighbours[0][0], -1);
    // The middle one of the nine offsets is the value's own cell.
    EXPECT_EQ(grid.neighbours[4][0], 0);
    EXPECT_EQ(grid.neighbours[4][1], 0);
    EXPECT_EQ(grid.neighbours[8][1], 1);
}

} // namespace
