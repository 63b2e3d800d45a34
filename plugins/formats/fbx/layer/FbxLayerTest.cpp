// The FBX layer: records written and read back (raw and deflated arrays),
// every stored end offset landing on a record, damaged files refused, the
// scene the same from arrays of every element type and refused whole for
// arrays that point outside, the reader picked by extension, time modes,
// and a save that fails keeping the old file.
#include "FbxContext.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace {

using namespace kinovane;
using namespace kinovane::fbx;

// Holds scalars, texts and arrays of several types, along with the edge cases: an empty array, an
// empty text, a record with nothing in it and a block without children.
FbxRecordList SampleRecords()
{
    FbxRecordList top(2);
    top[0].name = "Objects";
    // The length is given because the name contains a zero byte: 'a', 0, 1 and "Model" make 8
    // bytes, and without it the string would stop after the 'a'.
    FbxRecord& model = top[0].Add("Model").Long(7).Text(std::string("a\0\1Model", 8)).Text("Mesh");
    model.Add("Shading").Char('T');
    model.Add("Flags").Bool(true).Int(-3).Double(0.25);
    // In bytes the arrays take 1200, 1600, 400 and 400, against 12 for "Small", so there are both
    // large and tiny ones for the deflate modes.
    std::vector<std::int32_t> ints(300);
    std::vector<double> doubles(200);
    std::vector<float> floats(100);
    std::vector<std::int64_t> longs(50);
    // The values run from -3 to 3 over and over: negative numbers test the sign, and the
    // repetition lets the array deflate well.
    for (std::size_t i = 0; i < ints.size(); ++i)
        ints[i] = std::int32_t(i % 7) - 3;
    for (std::size_t i = 0; i < doubles.size(); ++i)
        doubles[i] = double(i) * 0.5;
    for (std::size_t i = 0; i < floats.size(); ++i)
        floats[i] = float(i) / 3.0f;
    // Every element but the first needs more than 32 bits, so a reader that cut them short would
    // be noticed.
    for (std::size_t i = 0; i < longs.size(); ++i)
        longs[i] = std::int64_t(i) * 46186158000LL;
    model.Add("Arrays").Ints(ints).Doubles(doubles).Floats(floats).Longs(longs).Ints({});
    model.Add("Small").Ints({1, 2, 3});
    top[0].Add("Empty");
    // A record with a value and an open but childless block; the flag is the only thing that tells
    // it from a plain record, and it must survive the round trip.
    top[0].Add("Layer").Long(8).block = true;
    top[1].name = "Takes";
    top[1].Add("Current").Text("");
    return top;
}

// The same records go through each mode and must come back equal, so how an array was stored can't
// be seen in what is read.
TEST(FbxRecords, ArraysWrittenRawAndDeflatedReadBackEqual)
{
    const FbxRecordList records = SampleRecords();
    std::size_t sizes[3] = {};
    // The order fixes the meaning of sizes below: 0 is raw, 1 is deflated throughout and 2
    // deflates large arrays only.
    const FbxDeflate modes[] = {FbxDeflate::Never, FbxDeflate::Always, FbxDeflate::Large};
    for (std::size_t m = 0; m < 3; ++m) {
        const std::vector<std::uint8_t> bytes = WriteFbxRecords(records, modes[m]);
        sizes[m] = bytes.size();
        FbxRecordList back;
        ReadError error;
        ASSERT_TRUE(ReadFbxRecords(bytes, back, error)) << m << ": " << error.what << " at " << error.at;
        EXPECT_EQ(back, records) << "mode " << m;
        EXPECT_EQ(bytes.size() % 16, 0u) << "the footer closes on a 16-byte boundary";
    }
    EXPECT_LT(sizes[1], sizes[0]) << "repeating arrays deflate smaller";
    // Large is compared only with the raw size, because how it stands to Always depends on what
    // deflating does to the small arrays.
    EXPECT_LT(sizes[2], sizes[0]);
}

// Within an arena every record's memory comes from its blocks, an array of
// more than a megabyte in a block of its own: two reads left to the arena,
// raw and deflated, each keep every byte beside the other, and the smaller
// values made after the large arrays land in no byte of theirs.
TEST(FbxRecords, RecordsLeftToAnArenaKeepEveryByteAroundLargeArrays)
{
    // Made before the arena exists, so the expected records don't share the memory under test.
    FbxRecordList records = SampleRecords();
    // 300000 doubles take 2400000 bytes, well past the megabyte from which an array gets its own
    // block.
    std::vector<double> large(300000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = double(i % 1000) * 0.25;
    // The text is read right after the large array in the same record, and the next record brings
    // more small values, so an overlap would change bytes of one of them.
    records[0].Add("Large").Doubles(large).Text("after the large array");
    records[0].Add("AfterLarge").Ints({5, 6, 7}).Text(std::string(40, 'x'));
    const std::vector<std::uint8_t> raw = WriteFbxRecords(records, FbxDeflate::Never);
    const std::vector<std::uint8_t> deflated = WriteFbxRecords(records, FbxDeflate::Always);
    // Makes sure that the second file really holds deflated arrays, or both reads would take the
    // raw path.
    ASSERT_LT(deflated.size(), raw.size());

    // Leave is static and is given no arena, so this one has to stand before the lists and live as
    // long as they are used.
    FbxArena arena;
    FbxRecordList& first = FbxArena::Leave<FbxRecordList>();
    FbxRecordList& second = FbxArena::Leave<FbxRecordList>();
    ReadError error;
    ASSERT_TRUE(ReadFbxRecords(raw, first, error)) << error.what << " at " << error.at;
    ASSERT_TRUE(ReadFbxRecords(deflated, second, error)) << error.what << " at " << error.at;
    // Compared only after both reads, so a second read that wrote into the first one's memory
    // would show here.
    EXPECT_EQ(first, records);
    EXPECT_EQ(second, records);
}

// Each record's end lands where its next sibling, or the empty record that
// closes its parent's list, begins.
void ExpectEveryOffsetLandsOnARecord(const std::vector<std::uint8_t>& bytes)
{
    std::vector<FbxRecordSpan> spans;
    ReadError error;
    ASSERT_TRUE(ListFbxRecordSpans(bytes, spans, error)) << error.what << " at " << error.at;
    // The starts are collected in a pass of their own, because an end points forward to a record
    // that comes later in the list.
    std::set<std::size_t> starts;
    for (const FbxRecordSpan& span : spans)
        starts.insert(span.start);
    // An end of 0 marks an empty closing record, which points nowhere and is passed over.
    for (const FbxRecordSpan& span : spans)
        if (span.end != 0)
            EXPECT_TRUE(starts.count(span.end)) << span.name << " at " << span.start << " ends at " << span.end;
    EXPECT_EQ(spans.front().start, 27u) << "the first record follows the 27-byte header";
}

// Short texts stay inside the value and longer ones on the heap: copies,
// moves, resizes and copies from raw bytes across that border keep every
// byte, whichever kind the value held before.
TEST(FbxRecords, ValueBytesSurviveCopiesMovesAndResizesAcrossTheInlineBorder)
{
    // With seeds 3 and 90 the two patterns differ by 87 at each index, so a byte left over from
    // the previous value can't pass for an expected one.
    auto pattern = [](std::size_t size, std::uint8_t seed) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = std::uint8_t(seed + i * 7);
        return bytes;
    };
    auto holds = [](const FbxBytes& value, const std::vector<std::uint8_t>& expected) {
        return std::vector<std::uint8_t>(value.begin(), value.end()) == expected;
    };
    // The sizes sit on and beside 8, 16, 24 and 32, with 300 far above, so the border is crossed
    // in both directions among the 256 pairs.
    const std::size_t sizes[] = {0, 1, 3, 4, 7, 8, 9, 16, 17, 23, 24, 25, 31, 32, 33, 300};
    for (std::size_t size : sizes)
        for (std::size_t other : sizes) {
            SCOPED_TRACE(::testing::Message() << size << " bytes over " << other);
            const std::vector<std::uint8_t> expected = pattern(size, 3), previous = pattern(other, 90);
            FbxBytes value;
            value.Assign(expected.begin(), expected.end());
            ASSERT_TRUE(holds(value, expected));
            // Filled with the other pattern first, because the assignment has to replace what the
            // value held, be it shorter or longer.
            FbxBytes copied;
            copied.Assign(previous.begin(), previous.end());
            copied = value;
            EXPECT_TRUE(holds(copied, expected));
            EXPECT_TRUE(copied == value);
            FbxBytes moved;
            moved.Assign(previous.begin(), previous.end());
            // From here on the moved-from values aren't looked at again; the test asks only that
            // the target holds the bytes.
            moved = std::move(copied);
            EXPECT_TRUE(holds(moved, expected));
            FbxBytes constructed(std::move(moved));
            EXPECT_TRUE(holds(constructed, expected));

            // A resize keeps the bytes both sizes share and zeroes the new ones.
            std::vector<std::uint8_t> resized = expected;
            resized.resize(other);
            value.Resize(other);
            EXPECT_TRUE(holds(value, resized));
            // constructed still holds the original bytes, so the two are equal only when the
            // resize changed nothing.
            EXPECT_EQ(value == constructed, size == other);
            value.Assign(other, 0xAB);
            EXPECT_TRUE(holds(value, std::vector<std::uint8_t>(other, 0xAB)));

            // Copied from raw bytes (short ones in overlapping pieces), then
            // from the value's own latter half.
            FbxBytes raw;
            // Holds the previous pattern first, so Copy is tested over short and long contents
            // alike.
            raw.Assign(previous.begin(), previous.end());
            raw.Copy(expected.data(), expected.size());
            EXPECT_TRUE(holds(raw, expected));
            // Source and target overlap in one value. With 9 bytes, the five from index 4 on move
            // to the front, and a copy that released or overwrote its source too early would lose
            // them.
            raw.Copy(raw.data() + size / 2, size - size / 2);
            EXPECT_TRUE(
                holds(raw, std::vector<std::uint8_t>(expected.begin() + std::ptrdiff_t(size / 2), expected.end())));
        }
}

// Checks the offsets for hand-made records and for a small scene, since the scene writer produces
// records of its own around the objects.
TEST(FbxRecords, EveryRecordOffsetLandsOnARecord)
{
    ExpectEveryOffsetLandsOnARecord(WriteFbxRecords(SampleRecords()));
    FbxScene scene;
    const std::size_t node = scene.AddNode("bone", 0);
    scene.nodes[node].attribute = FbxAttribute::Skeleton;
    bool made = false;
    FbxTakeNode& take = scene.TakeOf(node, "Walk", made);
    // Two keys on one axis are enough to bring animation records into the file, nested deeper than
    // the sample's.
    take.curves[kRotationX].times = {0.0, 1.0};
    take.curves[kRotationX].values = {1.0f, 2.0f};
    ExpectEveryOffsetLandsOnARecord(WriteFbxScene(scene));
}

// A scene of every kind of object: a mesh node with two triangles, two
// skeleton nodes linked to it, a material whose colour map is a texture,
// and a take with rotation keys.
FbxScene EveryKind()
{
    // Together these objects give the writer a reason for each connection listed in the test that
    // follows.
    FbxScene scene;
    const std::size_t mesh = scene.AddNode("Mesh1", 0);
    scene.nodes[mesh].attribute = FbxAttribute::Mesh;
    const std::size_t hip = scene.AddNode("hip", 0), knee = scene.AddNode("knee", hip);
    scene.nodes[hip].attribute = scene.nodes[knee].attribute = FbxAttribute::Skeleton;
    // The knee gets another skeleton type than the hip, so the file has one Root and one LimbNode
    // attribute to count.
    scene.nodes[knee].skeleton.type = 2;
    FbxMesh& m = scene.meshes.emplace_back();
    m.controlPoints = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
    // Two triangles, 0-2-1 and 1-2-3, share the edge between points 1 and 2.
    m.corners = {0, 2, 1, 1, 2, 3};
    m.cornerUVs = {0, 1, 2, 3, 4, 5};
    // The last two numbers are a polygon's first corner and its corner count: 0 and 3, then 3 and
    // 3, which cover the six corners above.
    m.polygons = {{0, 0, -1, 0, 3}, {-1, -1, -1, 3, 3}};
    m.layer0.hasMaterials = m.layer0.hasTextures = m.layer0.hasUVs = true;
    // Six coordinates, one for each entry of cornerUVs, so the indices 0 to 5 all stay inside the
    // array.
    m.layer0.uvs.assign(6, {0.5, -0.5});
    m.layer0.materials = {0};
    m.layer0.textures = {0};
    // Both bones hold points 0 and 1 with half the weight each, so the weights of a point add up
    // to 1, and two links must give two clusters.
    for (std::size_t node : {hip, knee}) {
        FbxLink& link = m.links.emplace_back();
        link.node = node;
        link.indices = {0, 1};
        link.weights = {0.5, 0.5};
        link.transformLink[13] = 2.0;
    }
    scene.materials.emplace_back().name = "skin";
    scene.textures.emplace_back().name = "map";
    bool made = false;
    FbxTakeNode& take = scene.TakeOf(knee, "Walk", made);
    for (std::size_t axis : {kRotationX, kRotationY, kRotationZ}) {
        take.curves[axis].times = {0.0, 0.5};
        take.curves[axis].values = {360.0f, 370.0f};
    }
    return scene;
}

// Reads the written scene back as plain records, not as a scene, so that a mistake of the writer
// can't be hidden by a matching one in the scene reader.
TEST(FbxSceneRecords, EveryConnectionJoinsObjectsTheFileHolds)
{
    FbxRecordList top;
    ReadError error;
    ASSERT_TRUE(ReadFbxRecords(WriteFbxScene(EveryKind()), top, error)) << error.what;
    // Finds a top-level record by name, or gives null, which the assertion below turns into a
    // failure before a pointer is used.
    auto record = [&](const char* name) {
        const auto found = std::find_if(top.begin(), top.end(), [&](const FbxRecord& r) { return r.name == name; });
        return found == top.end() ? nullptr : &*found;
    };
    const FbxRecord* objects = record("Objects");
    const FbxRecord* connections = record("Connections");
    ASSERT_TRUE(objects && connections && record("FBXHeaderExtension") && record("GlobalSettings"));
    // ID 0 stands for the root, which has no record under Objects. Entered beforehand, it is a
    // valid parent, and an object that used 0 itself would fail the uniqueness check.
    std::map<std::int64_t, std::string> kinds{{0, "root"}};
    for (const FbxRecord& object : objects->children) {
        ASSERT_EQ(object.values.at(0).type, 'L') << object.name;
        // An object is called by its record name and its third value, as in "Model/LimbNode"; a
        // material has an empty third value and is called "Material/".
        EXPECT_TRUE(kinds.emplace(object.values[0].integer, object.name + "/" + object.values.at(2).Text()).second)
            << "one ID per object: " << object.name;
    }
    // A multiset, because the same join can rightly occur more than once, as with the two clusters
    // of one skin.
    std::multiset<std::string> joins;
    for (const FbxRecord& c : connections->children) {
        const auto child = kinds.find(c.values.at(1).integer), parent = kinds.find(c.values.at(2).integer);
        ASSERT_NE(child, kinds.end()) << "a connection from no object";
        ASSERT_NE(parent, kinds.end()) << "a connection to no object";
        // Values 1 and 2 of a connection are the child's and the parent's ID. A fourth value,
        // where there is one, names the property, as in "Texture/ > Material/ DiffuseColor".
        joins.insert(child->second + " > " + parent->second + (c.values.size() > 3 ? " " + c.values[3].Text() : ""));
    }
    // The counts follow from the scene: the mesh and the hip hang on the root, the knee hangs on
    // the hip, and each of the two links gives a cluster and a bone joined to it.
    const struct {
        const char* join;
        std::size_t count;
    } expected[] = {
        {"Model/Mesh > root", 1},
        {"Model/LimbNode > root", 1},
        {"Model/LimbNode > Model/LimbNode", 1},
        {"Geometry/Mesh > Model/Mesh", 1},
        {"NodeAttribute/Root > Model/LimbNode", 1},
        {"NodeAttribute/LimbNode > Model/LimbNode", 1},
        {"Deformer/Skin > Geometry/Mesh", 1},
        {"Deformer/Cluster > Deformer/Skin", 2},
        {"Model/LimbNode > Deformer/Cluster", 2},
        {"Material/ > Model/Mesh", 1},
        {"Texture/ > Material/ DiffuseColor", 1},
        {"Video/Clip > Texture/", 1},
        {"AnimationLayer/ > AnimationStack/", 1},
        {"AnimationCurveNode/ > AnimationLayer/", 1},
        {"AnimationCurveNode/ > Model/LimbNode Lcl Rotation", 1},
        {"AnimationCurve/ > AnimationCurveNode/ d|X", 1},
    };
    // Only the listed joins are counted, so a connection that isn't in the table, such as the
    // curve for d|Y, doesn't fail the test.
    for (const auto& e : expected)
        EXPECT_EQ(joins.count(e.join), e.count) << e.join;

    const auto geometry = std::find_if(objects->children.begin(), objects->children.end(),
                                       [](const FbxRecord& r) { return r.name == "Geometry"; });
    ASSERT_NE(geometry, objects->children.end());
    const FbxValue& corners = geometry->Child("PolygonVertexIndex")->values.at(0);
    std::vector<std::int32_t> stored;
    for (std::size_t i = 0; i < corners.count; ++i)
        stored.push_back(corners.IntAt(i));
    // The last corner of a polygon is stored as minus its index minus 1: corner 1 becomes -2 and
    // corner 3 becomes -4, while the others stay as they are.
    EXPECT_EQ(stored, (std::vector<std::int32_t>{0, 2, -2, 1, 2, -4})) << "each polygon's last corner closes it";
    const FbxRecord* layer = geometry->Child("Layer");
    ASSERT_NE(layer, nullptr);
    std::vector<std::string> elements;
    for (const FbxRecord& entry : layer->children)
        if (entry.name == "LayerElement")
            elements.push_back(entry.Child("Type")->values.at(0).Text());
    // Compared as a vector, so the order of the elements counts as well as their names.
    EXPECT_EQ(elements, (std::vector<std::string>{"LayerElementMaterial", "LayerElementUV", "LayerElementTexture"}));
}

// An array of `type` ('b', 'i', 'l', 'f' or 'd') holding the numbers, its
// elements little-endian as a read keeps them.
FbxValue ArrayValue(char type, const std::vector<double>& numbers)
{
    // Fills the value directly and not through Ints or Doubles, so that one list of numbers can be
    // stored in each of the five element types.
    FbxValue value;
    value.type = type;
    value.count = std::uint32_t(numbers.size());
    // One byte for 'b', four for 'i' and 'f', eight for 'l' and 'd'; the value's bytes must be the
    // count times this size.
    const std::size_t size = type == 'b' ? 1 : type == 'i' || type == 'f' ? 4 : 8;
    value.bytes.Resize(numbers.size() * size);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        std::uint8_t* at = value.bytes.data() + i * size;
        // The numbers are given as doubles and narrowed here, so a caller must choose ones that
        // the element type can hold.
        const std::int32_t i32 = std::int32_t(numbers[i]);
        const std::int64_t i64 = std::int64_t(numbers[i]);
        const float f32 = float(numbers[i]);
        switch (type) {
        case 'b':
            *at = std::uint8_t(numbers[i]);
            break;
        case 'i':
            // memcpy takes the machine's own byte order, which is the file's order on a
            // little-endian machine.
            std::memcpy(at, &i32, size);
            break;
        case 'l':
            std::memcpy(at, &i64, size);
            break;
        case 'f':
            std::memcpy(at, &f32, size);
            break;
        default:
            std::memcpy(at, &numbers[i], size);
        }
    }
    return value;
}

// Looks at a record before its children and returns the first match in file order, or null. The
// pointer leads into the caller's list and holds until that list changes.
FbxRecord* FindRecord(FbxRecordList& records, std::string_view name)
{
    for (FbxRecord& record : records) {
        if (record.name == name)
            return &record;
        if (FbxRecord* found = FindRecord(record.children, name))
            return found;
    }
    return nullptr;
}

// A mesh with texture coordinates, two materials and a skin of one bone
// whose translation has a curve; every array is of `type`, but for the
// polygon corners of a byte type, which cannot close a polygon.
FbxRecordList SkinnedMeshRecords(char type)
{
    FbxRecordList top(2);
    top[0].name = "Objects";
    top[1].name = "Connections";
    FbxRecord& objects = top[0];
    // Passing 0 for the last argument keeps the common element type; another letter replaces it
    // for this array alone.
    auto array = [&](FbxRecord& parent, const char* name, const std::vector<double>& numbers, char as = 0) {
        parent.Add(name).values.push_back(ArrayValue(as ? as : type, numbers));
    };
    // The name and the kind are joined by the bytes 0 and 1, as in "body", 0, 1, "Model"; the
    // explicit length 2 keeps the zero byte. Each returned record is filled before the next object
    // is added, because adding to the list may move its records.
    auto object = [&](const char* kind, std::int64_t id, const char* name, const char* type) -> FbxRecord& {
        return objects.Add(kind).Long(id).Text(std::string(name) + std::string("\0\1", 2) + kind).Text(type);
    };
    object("Model", 1, "body", "Mesh");
    object("Model", 4, "bone", "LimbNode");
    FbxRecord& geometry = object("Geometry", 2, "", "Mesh");
    // Twelve numbers make four points; the last one, (0, 1, 2), has a different value on each
    // axis, so swapped axes would show.
    array(geometry, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 2});
    // -3 closes the first triangle with corner 2 and -4 the second with corner 3, giving 0-1-2 and
    // 0-2-3. A byte can't hold the negative numbers, so 'i' stands in for 'b'.
    array(geometry, "PolygonVertexIndex", {0, 1, -3, 0, 2, -4}, type == 'b' ? 'i' : type);
    FbxRecord& uv = geometry.Add("LayerElementUV").Int(0);
    uv.Add("MappingInformationType").Text("ByPolygonVertex");
    uv.Add("ReferenceInformationType").Text("IndexToDirect");
    array(uv, "UV", {0, 0, 1, 0, 1, 1});
    // One index for each of the six corners, each pointing at one of the three coordinate pairs
    // above.
    array(uv, "UVIndex", {0, 1, 2, 0, 2, 1});
    FbxRecord& material = geometry.Add("LayerElementMaterial").Int(0);
    material.Add("MappingInformationType").Text("ByPolygon");
    material.Add("ReferenceInformationType").Text("IndexToDirect");
    // One entry per polygon, counting the model's materials in the order they are connected: 1 is
    // "blue" for the first triangle and 0 is "red" for the second.
    array(material, "Materials", {1, 0});
    object("Material", 11, "red", "");
    object("Material", 12, "blue", "");
    object("Deformer", 5, "", "Skin");
    FbxRecord& cluster = object("Deformer", 6, "", "Cluster");
    // Points 3 and 1, out of order on purpose for the check: the reader must keep the order, and
    // the weight of 0 as well.
    array(cluster, "Indexes", {3, 1});
    array(cluster, "Weights", {1, 0});
    object("AnimationStack", 7, "Walk", "");
    object("AnimationLayer", 8, "", "");
    object("AnimationCurveNode", 9, "T", "");
    FbxRecord& curve = object("AnimationCurve", 10, "", "");
    // 200 fits in an unsigned byte but not in a signed one. Read as signed it would be -56, and
    // the times would run backwards.
    array(curve, "KeyTime", {0, 1, 200});
    array(curve, "KeyValueFloat", {3, 2, 1});
    // Child and parent IDs: both models hang on the root, the geometry and the materials on the
    // body, the skin on the geometry, the cluster on the skin, the bone on the cluster, the layer
    // on the stack and the curve node on the layer.
    const std::pair<std::int64_t, std::int64_t> joins[] = {{1, 0}, {4, 0}, {2, 1}, {11, 1}, {12, 1},
                                                           {5, 2}, {6, 5}, {4, 6}, {8, 7},  {9, 8}};
    for (const auto& [child, parent] : joins)
        top[1].Add("C").Text("OO").Long(child).Long(parent);
    // These two name a property: the curve node drives the bone's translation, and the curve is
    // the X part of that node.
    top[1].Add("C").Text("OP").Long(9).Long(4).Text("Lcl Translation");
    top[1].Add("C").Text("OP").Long(10).Long(9).Text("d|X");
    return top;
}

TEST(FbxSceneReader, ArraysOfEveryElementTypeGiveTheSameScene)
{
    // The numbers are the same for each type, so one set of expectations serves all five rounds.
    for (char type : {'b', 'i', 'l', 'f', 'd'}) {
        const std::string what = std::string("arrays of type ") + type;
        FbxScene scene;
        ReadError error;
        ASSERT_TRUE(FbxSceneFromRecords(SkinnedMeshRecords(type), scene, error)) << what << ": " << error.what;
        // The root comes first, then the body as node 1 and the bone as node 2, which the link and
        // the take below rely on.
        ASSERT_EQ(scene.nodes.size(), 3u) << what;
        ASSERT_EQ(scene.nodes[1].attribute, FbxAttribute::Mesh) << what;
        ASSERT_EQ(scene.meshes.size(), 1u) << what;
        const FbxMesh& mesh = scene.meshes[0];
        EXPECT_EQ(mesh.controlPoints,
                  (std::vector<std::array<double, 4>>{{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 2, 1}}))
            << what;
        // The closing corners are plain again: -3 has become 2 and -4 has become 3.
        EXPECT_EQ(mesh.corners, (std::vector<std::int32_t>{0, 1, 2, 0, 2, 3})) << what;
        ASSERT_EQ(mesh.polygons.size(), 2u) << what;
        for (std::size_t p = 0; p < 2; ++p) {
            EXPECT_EQ(mesh.polygons[p].first, 3 * p) << what;
            EXPECT_EQ(mesh.polygons[p].count, 3u) << what;
            // Polygon 0 has material 1 and polygon 1 has material 0, as the "Materials" array {1,
            // 0} says.
            EXPECT_EQ(mesh.polygons[p].material, 1 - std::int32_t(p)) << what;
        }
        EXPECT_EQ(mesh.layer0.materials, (std::vector<std::size_t>{0, 1})) << what;
        EXPECT_EQ(mesh.layer0.uvs, (std::vector<std::array<double, 2>>{{0, 0}, {1, 0}, {1, 1}})) << what;
        EXPECT_EQ(mesh.cornerUVs, (std::vector<std::int32_t>{0, 1, 2, 0, 2, 1})) << what;
        ASSERT_EQ(mesh.links.size(), 1u) << what;
        // The bone is found through the connection from model 4 to the cluster, since the
        // cluster's own record doesn't name it.
        EXPECT_EQ(mesh.links[0].node, 2u) << what;
        EXPECT_EQ(mesh.links[0].indices, (std::vector<std::int32_t>{3, 1})) << what;
        EXPECT_EQ(mesh.links[0].weights, (std::vector<double>{1, 0})) << what;
        FbxTakeNode* take = scene.nodes[2].TakeNamed("Walk");
        ASSERT_NE(take, nullptr) << what;
        const FbxCurve& x = take->curves[kTranslationX];
        // The file's ticks become seconds by a division; the doubles are compared exactly, so the
        // expected values are computed the same way.
        EXPECT_EQ(x.times, (std::vector<double>{0, 1 / kFbxTicksPerSecond, 200 / kFbxTicksPerSecond})) << what;
        EXPECT_EQ(x.values, (std::vector<float>{3, 2, 1})) << what;
    }
}

TEST(FbxSceneReader, ArraysThatPointOutsideOrDisagreeAreRefusedWithNothingKept)
{
    // Each case replaces one array of an otherwise good file. There are four points, three
    // coordinate pairs, two materials, two polygons and six corners, so point 4 (stored as -5),
    // coordinate 3 and material 2 are the first that fall outside.
    const struct {
        const char* record;
        std::vector<double> numbers;
        const char* what;
    } cases[] = {
        {"Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1}, "FBX vertices that are not triples"},
        {"PolygonVertexIndex", {0, 1, -3, 0, 2, -5}, "an FBX polygon corner outside the vertices"},
        {"UVIndex", {0, 1, 2, 0, 2}, "an FBX texture-coordinate index outside its array"},
        {"UVIndex", {0, 1, 2, 0, 2, 3}, "an FBX texture coordinate outside its array"},
        {"Materials", {1}, "an FBX material index outside its array"},
        {"Materials", {0, 2}, "an FBX material outside the model's materials"},
        {"Indexes", {1, 4}, "an FBX cluster index outside the vertices"},
        {"Weights", {1}, "an FBX cluster whose indices and weights differ in count"},
        {"KeyTime", {0, 200, 1}, "FBX key times that go backwards"},
        {"KeyValueFloat", {3, 2}, "an FBX curve whose times and values differ in count"},
    };
    // Ten cases in five element types make fifty reads, since the checks have to hold in whichever
    // type an array is stored.
    for (char type : {'b', 'i', 'l', 'f', 'd'})
        for (const auto& c : cases) {
            FbxRecordList records = SkinnedMeshRecords(type);
            FbxRecord* record = FindRecord(records, c.record);
            ASSERT_NE(record, nullptr) << c.record;
            // The same exception as in SkinnedMeshRecords: with unsigned bytes the corners could
            // not be negative, and the case would fail for another reason than the one tested.
            const char as = type == 'b' && std::string_view(c.record) == "PolygonVertexIndex" ? 'i' : type;
            record->values = {ArrayValue(as, c.numbers)};
            FbxScene scene;
            ReadError error;
            EXPECT_FALSE(FbxSceneFromRecords(records, scene, error)) << c.what << ", type " << type;
            EXPECT_EQ(error.fault, ReadFault::Corrupt) << c.what << ", type " << type;
            EXPECT_EQ(std::string(error.what), c.what) << "type " << type;
            // A new scene isn't without nodes, so the count is compared with that of a fresh one
            // and not with zero.
            EXPECT_EQ(scene.nodes.size(), FbxScene().nodes.size()) << c.what << ", type " << type;
            EXPECT_TRUE(scene.meshes.empty() && scene.takes.empty()) << c.what << ", type " << type;
        }
}

TEST(FbxRecords, DamagedFilesAreRefusedWithTheirFault)
{
    // Deflated throughout, so that there are compressed streams and checksums to damage.
    const std::vector<std::uint8_t> good = WriteFbxRecords(SampleRecords(), FbxDeflate::Always);
    FbxRecordList top;
    ReadError error;
    // Cutting the file anywhere before its closing record refuses it.
    std::vector<FbxRecordSpan> spans;
    ASSERT_TRUE(ListFbxRecordSpans(good, spans, error));
    // The last span is the empty record that closes the file's top list. It takes 13 bytes, so the
    // longest cut below lacks just its last byte.
    const std::size_t closing = spans.back().start;
    for (std::size_t size = 0; size < closing + 13; ++size) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(size));
        EXPECT_FALSE(ReadFbxRecords(cut, top, error)) << "cut at " << size;
        EXPECT_TRUE(top.empty());
    }

    // Overwrites four bytes, lowest first, in a copy, so each case starts from the undamaged file.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
        return bytes;
    };
    // The first array of "Arrays": find its header after the record's name.
    const auto arrays = std::find_if(spans.begin(), spans.end(), [](const auto& s) { return s.name == "Arrays"; });
    ASSERT_NE(arrays, spans.end());
    // From here an array header has three 32-bit numbers: the count at 0, the encoding at 4 and
    // the stored length at 8; the stored bytes begin at 12.
    const std::size_t firstArray = arrays->start + 13 + 6 + 1; // record header, name, type byte
    // The second array follows the first one's stored bytes; the reader
    // inflates it after the first, so a damaged stream there is found by an
    // inflater that has already done its work once.
    const std::size_t firstStored = std::size_t(good[firstArray + 8]) | std::size_t(good[firstArray + 9]) << 8 |
                                    std::size_t(good[firstArray + 10]) << 16 | std::size_t(good[firstArray + 11]) << 24;
    // Past the first array's header and stored bytes come the next value's type byte and its own
    // 12-byte header, then its stream.
    const std::size_t secondStream = firstArray + 12 + firstStored + 1 + 12;
    // The version stands at byte 23, and the first record's end offset at 27. The patched array
    // has 300 elements, so a count of 301 leaves it one short and 299 leaves it one too many.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ReadFault fault;
    } cases[] = {
        {"version 7800", patched(23, 7800), ReadFault::Unsupported},
        {"version 6000", patched(23, 6000), ReadFault::Unsupported},
        {"not the magic", patched(0, 0x12345678), ReadFault::Corrupt},
        {"a record ending past its parent", patched(27, std::uint32_t(good.size() + 100)), ReadFault::Corrupt},
        {"a record ending before it starts", patched(27, 20), ReadFault::Corrupt},
        {"an array count beyond the limit", patched(firstArray, 0x7FFFFFFF), ReadFault::LimitExceeded},
        {"an array that inflates short of its count", patched(firstArray, 301), ReadFault::Corrupt},
        {"an array that inflates past its count", patched(firstArray, 299), ReadFault::Corrupt},
        {"a damaged stream in the second array", patched(secondStream, 0xFFFFFFFF), ReadFault::Corrupt},
        // The stream's last four bytes are the checksum of what it inflates to.
        {"an array whose checksum is wrong", patched(firstArray + 12 + firstStored - 4, 0), ReadFault::Corrupt},
        {"an unknown array encoding", patched(firstArray + 4, 2), ReadFault::Unsupported},
    };
    // The same list serves all the cases, so each refusal must empty it, whatever the read had
    // reached.
    for (const auto& c : cases) {
        EXPECT_FALSE(ReadFbxRecords(c.bytes, top, error)) << c.what;
        EXPECT_EQ(error.fault, c.fault) << c.what << ": " << error.what;
        EXPECT_TRUE(top.empty()) << c.what;
    }
}

// Within an arena the arrays are inflated beside the read of the records:
// the records come out as they do one by one, and of a file damaged in
// several places the same fault is told as by the read one by one, the
// first in the file's order, whether it is an array's or the records'.
TEST(FbxRecords, ArraysInflatedBesideTheReadGiveWhatTheReadOneByOneGives)
{
    // 160 arrays of 8 to 507 doubles: the uneven lengths mean that work done side by side needn't
    // finish in the order of the file.
    FbxRecordList written(1);
    written[0].name = "Objects";
    for (int i = 0; i < 160; ++i) {
        std::vector<double> values(std::size_t(8 + (i * 37) % 500));
        for (std::size_t v = 0; v < values.size(); ++v)
            values[v] = double((v * std::size_t(i + 3)) % 97) * 0.5;
        written[0].Add("Curve" + std::to_string(i)).Doubles(values).Text("after");
    }
    const std::vector<std::uint8_t> good = WriteFbxRecords(written, FbxDeflate::Always);
    std::vector<FbxRecordSpan> spans;
    ReadError error;
    ASSERT_TRUE(ListFbxRecordSpans(good, spans, error));
    // A curve's array: its header after the record's header and name.
    auto arrayOf = [&](int curve) {
        const std::string name = "Curve" + std::to_string(curve);
        const auto at = std::find_if(spans.begin(), spans.end(), [&](const auto& s) { return s.name == name; });
        return at == spans.end() ? std::size_t(0) : at->start + 13 + name.size() + 1;
    };
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(good[at]) | std::uint32_t(good[at + 1]) << 8 | std::uint32_t(good[at + 2]) << 16 |
               std::uint32_t(good[at + 3]) << 24;
    };
    // Where the read stands past an array's stored bytes, and its checksum.
    auto arrayEnd = [&](int curve) { return arrayOf(curve) + 12 + u32(arrayOf(curve) + 8); };
    // Goes back from the array to the start of its record: 13 bytes of header, 5 for "Curve" and 1
    // for the type make 19, and the curve number's digits come on top, so for curve 100 it is 22.
    auto recordOf = [&](int curve) { return arrayOf(curve) - 19 - std::to_string(curve).size(); };
    auto patched = [&](std::initializer_list<std::pair<std::size_t, std::uint32_t>> patches) {
        std::vector<std::uint8_t> bytes = good;
        for (const auto& [at, value] : patches)
            std::memcpy(&bytes[at], &value, sizeof value); // little-endian, as the file
        return bytes;
    };
    // Most cases hold two faults, and the first in file order must be told. An array's fault is
    // placed after its stored bytes, a record's after its 13-byte header, so damage in array 20
    // comes before record 100, and record 100 before array 120.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t at; // where the read one by one tells the fault
    } cases[] = {
        {"a wrong checksum, then a damaged record", patched({{arrayEnd(20) - 4, 0}, {recordOf(100), 20}}),
         arrayEnd(20)},
        {"a damaged record, then a wrong checksum", patched({{recordOf(100), 20}, {arrayEnd(120) - 4, 0}}),
         recordOf(100) + 13},
        {"an array that inflates short of its count, then one that inflates past it",
         patched({{arrayOf(50), u32(arrayOf(50)) + 1}, {arrayOf(51), u32(arrayOf(51)) - 1}}), arrayEnd(50)},
        {"a wrong checksum in the last array", patched({{arrayEnd(159) - 4, 0}}), arrayEnd(159)},
    };
    for (const auto& c : cases) {
        // Read before the arena is declared, which makes this the read one by one that the other
        // is measured against.
        FbxRecordList plain;
        ReadError oneByOne;
        ASSERT_FALSE(ReadFbxRecords(c.bytes, plain, oneByOne)) << c.what;
        EXPECT_EQ(oneByOne.at, c.at) << c.what << ": " << oneByOne.what;
        FbxArena arena;
        FbxRecordList& beside = FbxArena::Leave<FbxRecordList>();
        EXPECT_FALSE(ReadFbxRecords(c.bytes, beside, error)) << c.what;
        EXPECT_EQ(error.fault, oneByOne.fault) << c.what;
        // The text and the position are compared as well as the fault, because two arrays damaged
        // in different places could share the same fault kind.
        EXPECT_STREQ(error.what, oneByOne.what) << c.what;
        EXPECT_EQ(error.at, oneByOne.at) << c.what;
        EXPECT_TRUE(beside.empty()) << c.what;
    }
    // An undamaged file read the same way, so that the agreement above isn't reached merely by
    // refusing files.
    FbxArena arena;
    FbxRecordList& beside = FbxArena::Leave<FbxRecordList>();
    ASSERT_TRUE(ReadFbxRecords(good, beside, error)) << error.what << " at " << error.at;
    EXPECT_EQ(beside, written);
}

// A scene's read leaves out the templates of Definitions, which it never
// uses, yet checks them as a whole read does: damage there still refuses
// the file, with the same fault.
TEST(FbxRecords, ASceneReadChecksDefinitionsWithoutKeepingThem)
{
    // Definitions goes between Objects and Takes, so a reader that passes over it must also find
    // its way back to the record that follows.
    FbxRecordList written = SampleRecords();
    FbxRecord definitions;
    definitions.name = "Definitions";
    definitions.Add("Version").Int(100);
    FbxRecord& type = definitions.Add("ObjectType").Text("Model");
    type.Add("PropertyTemplate").Text("FbxNode").Add("Properties70").Add("P").Text("Lcl Scaling").Double(1.0);
    // A deflated array inside the part that is left out; its count of 40 is what the first damaged
    // case changes to 41.
    type.Add("Weights").Doubles(std::vector<double>(40, 0.5));
    written.insert(written.begin() + 1, definitions);
    const std::vector<std::uint8_t> good = WriteFbxRecords(written, FbxDeflate::Always);
    FbxRecordList top;
    ReadError error;
    ASSERT_TRUE(ReadFbxSceneRecords(good, top, error)) << error.what;
    FbxRecordList expected = written;
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(top, expected);

    std::vector<FbxRecordSpan> spans;
    ASSERT_TRUE(ListFbxRecordSpans(good, spans, error));
    auto startOf = [&](const char* name) {
        const auto at = std::find_if(spans.begin(), spans.end(), [&](const auto& s) { return s.name == name; });
        return at == spans.end() ? std::size_t(0) : at->start;
    };
    // startOf gives 0 for a missing name, and the patches would then hit the file's header and be
    // refused for the wrong reason.
    ASSERT_NE(startOf("Weights"), 0u);
    ASSERT_NE(startOf("P"), 0u);
    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
        return bytes;
    };
    // Byte 0 of a record holds its end and byte 8 the length of its values, so 20 ends "P" before
    // it starts and 4000 carries its values past that end.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"an array that inflates short of its count", patched(startOf("Weights") + 13 + 7 + 1, 41)},
        {"a record ending before it starts", patched(startOf("P"), 20)},
        {"a record whose values pass its end", patched(startOf("P") + 8, 4000)},
        {"the file cut inside them",
         std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(startOf("P")))},
    };
    for (const auto& c : cases) {
        // The full read of the same bytes supplies the expected fault and position, so the two
        // ways of reading can't drift apart unnoticed.
        ReadError whole;
        EXPECT_FALSE(ReadFbxRecords(c.bytes, top, whole)) << c.what;
        EXPECT_FALSE(ReadFbxSceneRecords(c.bytes, top, error)) << c.what;
        EXPECT_EQ(error.fault, whole.fault) << c.what << ": " << error.what;
        EXPECT_EQ(error.at, whole.at) << c.what;
        EXPECT_TRUE(top.empty()) << c.what;
    }
}

// The cases cover mixed case, a dot inside the name, another format's extension before the last
// one, no extension, an empty one after the dot, and one that only begins like "obj".
TEST(FbxContext, ReaderFormatByLastExtension)
{
    const struct {
        const char* path;
        int format;
    } cases[] = {{"C:\\models\\ship.OBJ", 5}, {"ship.3Ds", 4}, {"ship.v2.dxf", 3}, {"ship.obj.fbx", 0},
                 {"no extension", 0},         {"ship.fbx", 0}, {"ship.", 0},       {"ship.objx", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FbxReaderFormatFromPath(c.path), c.format) << c.path;
    EXPECT_EQ(FbxReaderFormatFromPath(nullptr), 0);
}

// The rate has to match exactly to get a mode of its own: 25.0000001 falls to mode 14 like 20, and
// the rate itself is then kept in customFrameRate, which stays at -1 for the others.
TEST(FbxScene, FramesPerSecondPickTheirTimeMode)
{
    const struct {
        double fps;
        int mode;
        double custom;
    } cases[] = {{25.0, 10, -1.0}, {24.0, 11, -1.0}, {30.0, 6, -1.0},
                 {120.0, 1, -1.0}, {20.0, 14, 20.0}, {25.0000001, 14, 25.0000001}};
    for (const auto& c : cases) {
        FbxScene scene;
        scene.SetTimeMode(c.fps);
        EXPECT_EQ(scene.timeMode, c.mode) << c.fps;
        EXPECT_EQ(scene.customFrameRate, c.custom) << c.fps;
    }
}

TEST(FbxContext, ASaveThatFailsReportsAndKeepsTheOldFile)
{
    kinovane::testing::CScratchFolder folder;
    // Declared before the manager, whose reporter writes into it, so the list outlives the manager
    // even when an assertion leaves the test early.
    std::vector<std::string> lines;
    std::unique_ptr<FbxManager> manager;
    FbxScene* scene = nullptr;
    ASSERT_TRUE(FbxCreateContext(manager, scene, [&](const std::string& line) { lines.push_back(line); }));
    ASSERT_NE(scene, nullptr);

    const std::string path = folder.Path("kept.fbx");
    {
        // The stream is a temporary, so the file is written out and closed before the save that
        // follows.
        std::ofstream(path, std::ios::binary) << "old";
    }
    // Here the path itself is accepted, so the version line is reported first and the failure
    // comes only when the file is written.
    EXPECT_FALSE(FbxSaveScene(*manager, *scene, folder.Path("missing\\folder\\new.fbx").c_str(), true, false));
    // An empty path already fails in Initialize, before a version line, and reports two lines.
    // With the one from the call above that makes three.
    EXPECT_FALSE(FbxSaveScene(*manager, *scene, "", true, false));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "FBX version number for this version of the FBX SDK is 7.4.0\n\n");
    EXPECT_EQ(lines[1], "Call to KFbxExporter::Initialize() failed.\n");
    // Neither failed save was given this path, so the old file must still hold its three bytes.
    EXPECT_EQ(folder.Read("kept.fbx"), std::vector<std::uint8_t>({'o', 'l', 'd'}));

    // The same path is now given to a save that works, and the records read back show that "old"
    // has been replaced by a whole file.
    ASSERT_TRUE(FbxSaveScene(*manager, *scene, path.c_str(), true, false));
    FbxRecordList top;
    ReadError error;
    EXPECT_TRUE(ReadFbxRecords(folder.Read("kept.fbx"), top, error)) << error.what;
    // The scene goes with its manager, so the scene pointer must not be used after this.
    FbxDestroyManager(manager);
    EXPECT_EQ(manager, nullptr);
}

} // namespace
