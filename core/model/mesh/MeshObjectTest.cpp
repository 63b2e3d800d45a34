/*
 * Exercises mesh objects inside a live model tree, and the payload reader and writer on bare
 * buffers: round trips, damaged and older streams, computed properties, change notices, merging
 * and undo. Many tests fill a mesh with known records, take a snapshot with RecordsOf, run one
 * operation and compare snapshots, so an operation that should have left the mesh alone is caught
 * by any record it changed. FillDistinct supplies records whose fields differ, which exposes a
 * field that is lost or swapped. In the undo tests StartUndo comes first, and a unit must be
 * created before the edit it is to take back.
 */
#include <gtest/gtest.h>

#include "EveryPrefix.h"
#include "com/ComObject.h"
#include "MeshRecordExchange.h"
#include "ModelTree.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshPayload.h"
#include "streams/GrowingStream.h"
#include "StreamHelpers.h"
#include "tree/MappingTable.h"

#include <cmath>
#include <functional>
#include <cstring>
#include <span>
#include <tuple>
#include <vector>

namespace kinovane::testing {
namespace {

// A mesh whose every field holds a value of its own.
void FillDistinct(IMesh* mesh)
{
    std::vector<tagVornVertex> vertices;
    for (int i = 0; i < 4; ++i) {
        // Vertex 2, for example, lies at (2, 4, 6) with bone bytes 3, 12, 22 and 32, flags 2 and
        // selection group 0x102.
        tagVornVertex v = Vertex(float(i), float(i * 2), float(i * 3), BYTE(i + 1));
        v.blend1 = 0.25f, v.blend2 = 0.125f;
        v.matrixIndex[1] = BYTE(10 + i), v.matrixIndex[2] = BYTE(20 + i), v.matrixIndex[3] = BYTE(30 + i);
        v.flags = USHORT(i & 3), v.selGroup = USHORT(0x100 + i);
        vertices.push_back(v);
    }
    // The last argument is the smoothing ID. Smoothing, material and group IDs start at 300, 400
    // and 500, so that no two of them can be confused.
    std::vector<tagVornTriangle> faces = {Face(0, 1, 2, 300), Face(1, 3, 2, 301)};
    for (size_t f = 0; f < faces.size(); ++f) {
        tagVornTriangle& t = faces[f];
        t.flags = USHORT(f + 1), t.matID = ULONG(400 + f), t.groupID = ULONG(500 + f);
        t.faceNormal = {0, 0, 1};
        for (int c = 0; c < 3; ++c) {
            t.normals[c] = {float(c), float(f), 1};
            t.uv[c] = {0.1f * float(c), 0.2f * float(f)};
            t.diffuse[c] = 0xFF000000u + ULONG(c), t.specular[c] = 0x00FF0000u + ULONG(f);
            t.uvgroup[c] = USHORT(c + 7);
        }
        // Gives 0x8000 and then 0x4000, so the top bit of the 16-bit field has to survive as well.
        t.selGroup = USHORT(0x8000 >> f);
    }
    Fill(mesh, vertices, faces);
}

// Finds the tree's own object behind the interface, so that tests can call methods outside the COM
// interfaces, such as MergeMesh. The result is null when that object is not a mesh.
CMeshObject* Record(CUserClassRoot* root, IUnknown* mesh)
{
    return dynamic_cast<CMeshObject*>(root->FindObject(mesh));
}

TEST_F(ModelTree, MeshPayloadRoundTripsThroughAnObjectStream)
{
    FillDistinct(mesh_.Get());
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    ASSERT_EQ(MeshObject(mesh_.Get())->CopyToStream(stream.Get(), 1), S_OK);
    // Writing leaves the stream at its end; without the rewind the new child would find nothing to
    // read.
    ASSERT_EQ(RewindStream(stream.Get()), S_OK);
    ComPtr<IUserObject> folder, copy;
    ASSERT_EQ(model_->GetMeshes(folder.put()), S_OK);
    ASSERT_EQ(folder->CreateChildFromStream(L"Copy", stream.Get(), nullptr, copy.put()), S_OK);
    ComPtr<IMesh> copyMesh;
    ASSERT_EQ(copy.As(&copyMesh), S_OK);
    EXPECT_EQ(mesh_->IsMeshEqual(copyMesh.Get(), 0), S_OK);
}

TEST_F(ModelTree, DamagedMeshPayloadsAreRefusedAndTheMeshKeepsItsArrays)
{
    FillDistinct(mesh_.Get());
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    ASSERT_EQ(MeshObject(mesh_.Get())->CopyToStream(stream.Get(), 1), S_OK);
    ULONGLONG size = 0;
    ASSERT_EQ(GetStreamSize(stream.Get(), &size), S_OK);
    std::vector<BYTE> bytes(size_t(size), 0);
    ASSERT_EQ(RewindStream(stream.Get()), S_OK);
    ULONG read = 0;
    ASSERT_EQ(stream->Read(bytes.data(), ULONG(size), &read), S_OK);
    // The payload closes the object's record: 8 bytes of counts, 2 faces, 4 vertices.
    const size_t payload = bytes.size() - (8 + 2 * 124 + 4 * 32);
    // Checks the arithmetic above. Two faces of 124 bytes, four vertices of 32 and the counts make
    // 384 bytes, and the first eight of them must read 2 and 4. Otherwise the patches below would
    // damage something other than the counts.
    int32_t counts[2];
    std::memcpy(counts, &bytes[payload], 8);
    ASSERT_EQ(counts[0], 2);
    ASSERT_EQ(counts[1], 4);

    ComPtr<IMesh> target;
    ASSERT_EQ(model_->CreateMesh(nullptr, target.put()), S_OK);
    // Differs from the streamed mesh in counts and positions, so even a partly applied load would
    // show against the snapshot.
    Fill(target.Get(), {Vertex(9, 9, 9), Vertex(8, 8, 8), Vertex(7, 7, 7)}, {Face(0, 1, 2)});
    const MeshRecords before = RecordsOf(target.Get());
    // Each call loads from a fresh stream through the object's own attribute path, so an earlier
    // failure cannot affect the read position of the next one.
    auto load = [&](const std::vector<BYTE>& data) {
        ComPtr<IStream> damaged;
        EXPECT_EQ(CreateMemoryStream(damaged.put()), S_OK);
        EXPECT_EQ(WriteExact(damaged.Get(), data.data(), ULONG(data.size())), S_OK);
        RewindStream(damaged.Get());
        return MeshObject(target.Get())->CopyAttributesFromStream(damaged.Get(), 1);
    };
    struct Patch {
        size_t offset;
        int32_t value;
        const char* name;
    };
    // Offset `payload` holds the face count and `payload + 4` the vertex count. Claiming 3 faces,
    // for instance, asks for 8 + 372 + 128 = 508 bytes where only 384 exist. Claiming 2 vertices
    // leaves enough bytes, but the faces name vertices up to 3.
    const Patch patches[] = {
        {payload, 3, "one face more than written"},
        {payload + 4, 5, "one vertex more than written"},
        {payload, -1, "a negative face count"},
        {payload + 4, kMaxMeshVertices + 1, "more vertices than 16-bit indices reach"},
        {payload + 4, 2, "faces naming vertices the payload does not have"},
        {payload, 0x7FFFFFFF, "a huge face count"},
    };
    for (const Patch& p : patches) {
        // Starts again from the intact bytes, so that each case carries a single wrong count.
        std::vector<BYTE> damaged = bytes;
        std::memcpy(&damaged[p.offset], &p.value, 4);
        EXPECT_TRUE(FAILED(load(damaged))) << p.name;
        EXPECT_TRUE(RecordsOf(target.Get()) == before) << p.name;
    }
    // Every cut inside the payload, the object's record before it intact;
    // then the whole stream loads.
    const std::span<const BYTE> whole(bytes);
    // The first callback reports whether a load succeeded, the second gives the state that a
    // refused load must not change.
    ExpectEveryPrefixRefused(
        whole.subspan(payload),
        [&](std::span<const BYTE> part) {
            // The intact record goes in front of every cut, so it is always the payload that comes
            // up short and not the attributes before it.
            std::vector<BYTE> data(bytes.begin(), bytes.begin() + ptrdiff_t(payload));
            data.insert(data.end(), part.begin(), part.end());
            return SUCCEEDED(load(data));
        },
        [&] { return RecordsOf(target.Get()); });
    // The uncut payload was loaded last, so the target must now equal the mesh that was written.
    EXPECT_EQ(mesh_->IsMeshEqual(target.Get(), 0), S_OK) << "the undamaged stream loads";
}

TEST(MeshPayload, EveryCutIsRefusedAndTheBufferKept)
{
    CMeshBuffer box;
    ASSERT_EQ(box.CreateBox(1, 2, 3, 1, 1, 2, 1), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    ASSERT_EQ(WriteMeshPayload(box, stream.Get()), S_OK);
    ULONGLONG size = 0;
    ASSERT_EQ(GetStreamSize(stream.Get(), &size), S_OK);
    std::vector<BYTE> payload(size_t(size), 0);
    ASSERT_EQ(RewindStream(stream.Get()), S_OK);
    ASSERT_EQ(ReadExact(stream.Get(), payload.data(), payload.size()), S_OK);
    CMeshBuffer out;
    // The buffer starts out holding another shape, because an empty one could not show that a
    // refused read kept its contents.
    ASSERT_EQ(out.CreateSphere(1, 5, 4, 6.2831853f), S_OK);
    ExpectEveryPrefixRefused(
        payload,
        [&](std::span<const BYTE> part) {
            ComPtr<IStream> cut;
            EXPECT_EQ(CreateMemoryStream(cut.put()), S_OK);
            EXPECT_EQ(WriteExact(cut.Get(), part.data(), part.size()), S_OK);
            RewindStream(cut.Get());
            return SUCCEEDED(ReadMeshPayload(cut.Get(), kFullMeshPayloadVersion, out));
        },
        [&] { return std::tuple(out.faceCount, out.vertexCount, out.faces.get(), out.vertices.get()); });
    // The complete payload has replaced the sphere by now, so the counts must be those of the box.
    EXPECT_EQ(out.faceCount, box.faceCount);
    EXPECT_EQ(out.vertexCount, box.vertexCount);
}

TEST(MeshPayload, OlderStreamsLackGroupsColoursAndSelectionGroups)
{
    // The older layout is put together by hand, field by field, since the writer is not asked for
    // it here.
    std::vector<BYTE> bytes;
    auto put = [&bytes](const void* data, size_t size) {
        const BYTE* b = static_cast<const BYTE*>(data);
        bytes.insert(bytes.end(), b, b + size);
    };
    const int32_t counts[2] = {1, 3};
    put(counts, 8);
    const USHORT flags = 1, index[3] = {0, 1, 2};
    const ULONG matID = 300, smoothID = 301;
    // Four vectors of three floats: one normal for each of the three corners and one for the face.
    const float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float uv[6] = {0.5f, 0.25f, 0, 0, 1, 1};
    put(&flags, 2), put(index, 6), put(&matID, 4), put(&smoothID, 4), put(normals, 48), put(uv, 24);
    // Eight bytes of counts and one face of 2 + 6 + 4 + 4 + 48 + 24 = 88 bytes. That is 36 fewer
    // than a full face record, the size of the group ID, the two colours per corner, the UV groups
    // and the selection group.
    ASSERT_EQ(bytes.size(), 8u + 88u);
    for (int i = 0; i < 3; ++i) {
        const float xyzBlend[6] = {float(i), 0, 0, 1, 0, 0};
        const BYTE bones[4] = {BYTE(i + 1), 0, 0, 0};
        const USHORT vertexFlags = 0;
        // 30 bytes a vertex, against 32 in the full layout; the missing two are the selection
        // group.
        put(xyzBlend, 24), put(bones, 4), put(&vertexFlags, 2);
    }
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    ASSERT_EQ(WriteExact(stream.Get(), bytes.data(), ULONG(bytes.size())), S_OK);
    RewindStream(stream.Get());
    CMeshBuffer read;
    // The version passed in tells the reader which layout to expect; the hand-made bytes carry no
    // mark of their own.
    ASSERT_EQ(ReadMeshPayload(stream.Get(), 0x10000, read), S_OK);
    ASSERT_EQ(read.faceCount, 1);
    ASSERT_EQ(read.vertexCount, 3);
    // A missing group ID must read as "none" and not as 0, while missing selection groups read as
    // 0.
    EXPECT_EQ(read.faces[0].groupID, kNoModelID);
    EXPECT_EQ(read.faces[0].matID, 300u);
    EXPECT_EQ(read.faces[0].smoothID, 301u);
    EXPECT_EQ(read.faces[0].uv[0].y, 0.25f);
    EXPECT_EQ(read.faces[0].selGroup, 0);
    EXPECT_EQ(read.vertices[2].x, 2.0f);
    // The third vertex was written with x = 2 and first bone byte 3. Finding both shows that the
    // reader steps 30 bytes from vertex to vertex.
    EXPECT_EQ(read.vertices[2].matrixIndex[0], 3);
    EXPECT_EQ(read.vertices[2].selGroup, 0);
}

TEST_F(ModelTree, ChangeEventAndComputedPropertiesOfAMeshObject)
{
    // The bounding box runs from (-1, 0, 0) to (1, 2, 4), which gives the centre (0, 1, 2) and the
    // dimensions (2, 2, 4) expected below.
    Fill(mesh_.Get(), {Vertex(-1, 0, 0), Vertex(1, 2, 0), Vertex(0, 0, 4)}, {Face(0, 1, 2)});
    // A lock held by the caller itself is enough to make FireChangeEvent refuse, so an editor has
    // to unlock before announcing.
    ASSERT_EQ(mesh_->LockMesh(nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(mesh_->FireChangeEvent(), E_FAIL) << "while locked";
    mesh_->UnlockMesh();
    EXPECT_EQ(mesh_->FireChangeEvent(), S_OK);

    CMeshObject* record = Record(rootRecord_, mesh_.Get());
    ASSERT_NE(record, nullptr);
    struct Case {
        const wchar_t* name;
        VARTYPE type;
        const wchar_t* text;
        LONG number;
    };
    // The first name is in lower case on purpose, because property names are matched without
    // regard to case. A null text marks the cases whose answer is a number.
    const Case cases[] = {
        {L"vertexcount", VT_I4, nullptr, 3},
        {L"FaceCount", VT_I4, nullptr, 1},
        {L"SelectedVertexCount", VT_I4, nullptr, 0},
        {L"Center", VT_BSTR, L"{0.000, 1.000, 2.000}", 0},
        {L"Min", VT_BSTR, L"{-1.000, 0.000, 0.000}", 0},
        {L"Dimensions", VT_BSTR, L"{2.000, 2.000, 4.000}", 0},
    };
    for (const Case& c : cases) {
        Var value;
        // No property object is passed, as the computed names are answered from the mesh alone.
        ASSERT_EQ(record->GetSystemAttribute(c.name, nullptr, &value), S_OK) << c.name;
        ASSERT_EQ(V_VT(&value), c.type) << c.name;
        if (c.text)
            EXPECT_STREQ(V_BSTR(&value), c.text) << c.name;
        else
            EXPECT_EQ(V_I4(&value), c.number) << c.name;
    }
    Var radius;
    ASSERT_EQ(record->GetSystemAttribute(L"Radius", nullptr, &radius), S_OK);
    EXPECT_EQ(V_VT(&radius), VT_R4);
    // The distance from the centre (0, 1, 2) to the vertex (-1, 0, 0) is the square root of 1 + 1
    // + 4, about 2.449.
    EXPECT_NEAR(V_R4(&radius), std::sqrt(1.0f + 1.0f + 4.0f), 1e-5f);
}

// The change notice tells the mesh's property sinks that its computed
// properties changed; an edit nobody watches skips the lookups, so a sink
// advised later must still hear every one.
TEST_F(ModelTree, ChangeNoticeTellsAdvisedSinksOfTheComputedProperties)
{
    // Keeps the DISPIDs in the order they arrive, so the test can check the sequence and the
    // absence of extra calls as well as the content.
    class CSink : public CComObject<IPropertyNotifySink> {
    public:
        STDMETHODIMP OnChanged(DISPID dispID) noexcept override
        {
            heard.push_back(dispID);
            return S_OK;
        }
        STDMETHODIMP OnRequestEdit(DISPID) noexcept override { return S_OK; }
        std::vector<DISPID> heard;
    };
    Emulate(kClassMesh, L"VertexCount");
    Emulate(kClassMesh, L"Radius");
    Fill(mesh_.Get(), {Vertex(-1, 0, 0), Vertex(1, 2, 0), Vertex(0, 0, 4)}, {Face(0, 1, 2)});
    ASSERT_EQ(mesh_->FireChangeEvent(), S_OK) << "nobody advised";

    ComPtr<IUserObject> object = MeshObject(mesh_.Get());
    // A sink is told the ID of the property object as the DISPID. VertexCount comes first and
    // Radius last among the announced names, so the expected IDs are gathered in that order.
    std::vector<DISPID> expected;
    for (const wchar_t* name : {L"VertexCount", L"Radius"}) {
        ComPtr<IUserProperty> property;
        ComPtr<IUserObject> propertyObject;
        DWORD id = 0;
        ASSERT_EQ(object->GetPropertyByName(name, property.put()), S_OK) << name;
        ASSERT_EQ(property.As(&propertyObject), S_OK);
        ASSERT_EQ(propertyObject->GetID(&id), S_OK);
        expected.push_back(DISPID(id));
    }
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(object.As(&container), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put()), S_OK);
    ComPtr<CSink> sink;
    sink.Attach(new CSink());
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
    ASSERT_EQ(mesh_->FireChangeEvent(), S_OK);
    EXPECT_EQ(sink->heard, expected);

    // Emptied first, so that anything heard from here on must have come after the sink was
    // unadvised.
    sink->heard.clear();
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    ASSERT_EQ(mesh_->FireChangeEvent(), S_OK);
    EXPECT_TRUE(sink->heard.empty());
}

TEST_F(ModelTree, MergingAMeshAppendsItWithIdsAndBonesMapped)
{
    Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 1, 2)});
    ComPtr<IMesh> source;
    ASSERT_EQ(model_->CreateMesh(nullptr, source.put()), S_OK);
    // 900 and 901 are given mappings below, while 902 and 999 get none. The second face also
    // carries kNoModelID itself, which must pass through unchanged.
    std::vector<tagVornTriangle> faces = {Face(0, 1, 2, 900), Face(1, 0, 2, kNoModelID)};
    faces[0].groupID = 901, faces[0].matID = 902;
    faces[1].groupID = 999, faces[1].matID = kNoModelID;
    Fill(source.Get(), {Vertex(5, 0, 0, 7), Vertex(6, 0, 0, 8), Vertex(5, 1, 0, 0)}, faces);

    // Bones: the source's bone 7 became the merged bone 12; bone 8 maps nowhere.
    ComPtr<IUserClass> boneClass;
    ASSERT_EQ(top_->GetClassByID(kClassBone, boneClass.put()), S_OK);
    // The bone map is built by reading a long property named ID from each bone, so the class needs
    // one before the bones can be given their numbers.
    AddPropertyIn(top_.Get(), boneClass.Get(), L"ID", L"Long");
    ComPtr<IUserObject> bone7, bone8, bone12;
    ASSERT_EQ(top_->CreateChildByID(L"B7", kClassBone, nullptr, bone7.put()), S_OK);
    ASSERT_EQ(top_->CreateChildByID(L"B8", kClassBone, nullptr, bone8.put()), S_OK);
    ASSERT_EQ(top_->CreateChildByID(L"B12", kClassBone, nullptr, bone12.put()), S_OK);
    // The source mesh lives in this same tree, so the search under its root meets all three bones,
    // including the one that plays the merged bone.
    for (auto [bone, id] : {std::pair{bone7.Get(), 7}, std::pair{bone8.Get(), 8}, std::pair{bone12.Get(), 12}}) {
        Var value{LONG(id)};
        ASSERT_EQ(bone->SetValueByName(L"ID", &value), S_OK);
    }
    ComPtr<IMappingTable> table;
    ASSERT_EQ(CMappingTable::Create(table.put()), S_OK);
    ComPtr<IUserObject> group;
    ASSERT_EQ(modelObject_->CreateChildByID(L"G", kClassGroup, nullptr, group.put()), S_OK);
    const DWORD groupId = IdOf(group.Get());
    // Two source IDs may lead to one object; both the smoothing and the group ID of the first
    // appended face must then become the ID of this group.
    ASSERT_EQ(table->SetMappedObjectByID(900, group.Get(), 0), S_OK);
    ASSERT_EQ(table->SetMappedObjectByID(901, group.Get(), 0), S_OK);
    // Bones 8 and 12 get no entry, so only map[7] is filled, with 12.
    ASSERT_EQ(table->SetMappedObject(bone7.Get(), bone12.Get(), 0), S_OK);

    CMeshObject* record = Record(rootRecord_, mesh_.Get());
    ASSERT_EQ(record->MergeMesh(MeshObject(source.Get()).Get(), table.Get()), S_OK);
    CMeshLock lock(mesh_.Get());
    ASSERT_EQ(lock.vertexCount, 6);
    ASSERT_EQ(lock.faceCount, 3);
    // The mesh had 3 vertices, so the appended faces (0, 1, 2) and (1, 0, 2) become (3, 4, 5) and
    // (4, 3, 5).
    EXPECT_EQ(lock.faces[1].index[0], 3);
    EXPECT_EQ(lock.faces[2].index[1], 3);
    EXPECT_EQ(lock.faces[1].smoothID, groupId);
    EXPECT_EQ(lock.faces[1].groupID, groupId);
    EXPECT_EQ(lock.faces[1].matID, kNoModelID) << "an ID without mapping becomes none";
    EXPECT_EQ(lock.faces[2].groupID, kNoModelID);
    EXPECT_EQ(lock.vertices[3].matrixIndex[0], 12);
    EXPECT_EQ(lock.vertices[4].matrixIndex[0], 0) << "a bone that maps nowhere";
    EXPECT_EQ(lock.vertices[0].x, 0.0f) << "the mesh's own vertices stay first";
    lock.Unlock();

    ComPtr<IUserObject> plain;
    ASSERT_EQ(modelObject_->CreateChildByID(L"Plain", kClassGroup, nullptr, plain.put()), S_OK);
    EXPECT_EQ(record->MergeMesh(plain.Get(), table.Get()), E_FAIL) << "a source without a mesh";
}

TEST_F(ModelTree, MeshUndoUnitsRestoreTheArraysExactly)
{
    StartUndo();
    FillDistinct(mesh_.Get());
    const MeshRecords original = RecordsOf(mesh_.Get());
    // The unit is made before the edit. The edit also shrinks the mesh from 4 vertices and 2 faces
    // to 3 and 1, so undo has to restore the sizes along with the records.
    ASSERT_EQ(mesh_->CreateMeshUndoUnit(5, L"Reshape"), S_OK);
    Fill(mesh_.Get(), {Vertex(1, 1, 1), Vertex(2, 2, 2), Vertex(3, 3, 3)}, {Face(2, 1, 0)});
    const MeshRecords changed = RecordsOf(mesh_.Get());
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == original);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == changed);
    // One undo and one redo have run, and each should have reached the host as an update.
    EXPECT_GE(host_->updates, 2);

    // Chosen fields only: every vertex and face field but the face normal.
    ASSERT_EQ(mesh_->CreateMeshUndoUnitEx(0xF, 0x7FF, 5, L"Fields"), S_OK);
    {
        CMeshLock lock(mesh_.Get());
        for (LONG v = 0; v < lock.vertexCount; ++v) {
            // Touches position, blend weight, bone byte, flags and selection group, so that a
            // vertex field left out of the unit would differ after undo.
            lock.vertices[v].x += 10, lock.vertices[v].blend2 = 0.5f, lock.vertices[v].matrixIndex[3] = 99;
            lock.vertices[v].flags ^= 3, lock.vertices[v].selGroup = 0xFFFF;
        }
        tagVornTriangle& f = lock.faces[0];
        f.flags = 2, f.index[0] = 1, f.matID = 1, f.groupID = 2, f.smoothID = 3;
        f.normals[1] = {5, 5, 5}, f.uv[2] = {9, 9}, f.diffuse[0] = 1, f.specular[2] = 2;
        f.uvgroup[1] = 3, f.selGroup = 4;
    }
    // Undo of this unit must lead back to `changed`, and redo to this snapshot, which proves that
    // the fields are exchanged in both directions.
    const MeshRecords edited = RecordsOf(mesh_.Get());
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == changed);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == edited);

    // A field unit refuses to apply to a mesh whose counts changed.
    ASSERT_EQ(mesh_->CreateMeshUndoUnitEx(1, 0, 5, L"Move"), S_OK);
    tagVornVertex extra = Vertex(0, 0, 0);
    LONG index = 0;
    // The mesh grows to 4 vertices while the unit holds fields for 3, so there is no longer one
    // value for each vertex.
    ASSERT_EQ(mesh_->AddVertex(&extra, &index), S_OK);
    const MeshRecords grown = RecordsOf(mesh_.Get());
    EXPECT_TRUE(FAILED(handler_->Undo(1)));
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == grown);
}

TEST_F(ModelTree, AWholeMeshUnitKeepingVerticesOrFacesAloneGivesBackOnlyThose)
{
    StartUndo();
    // The edit moves every vertex and rewires the faces, keeping both counts,
    // so that a unit giving back the wrong array shows.
    const std::vector<tagVornVertex> movedVertices = {Vertex(9, 0, 0), Vertex(0, 9, 0), Vertex(0, 0, 9),
                                                      Vertex(9, 9, 9)};
    const std::vector<tagVornTriangle> rewiredFaces = {Face(3, 2, 1), Face(0, 3, 1)};
    const struct {
        const char* what;
        ULONG flags;
        bool vertices, faces; // what undo gives back
    } cases[] = {
        {"faces alone", 5 | kMeshNoVerts, false, true},
        {"vertices alone", 5 | kMeshNoTris, true, false},
        {"both", 5, true, true},
    };
    for (const auto& c : cases) {
        // The redo that closes each round leaves the edited records behind, so every case fills
        // the mesh again.
        FillDistinct(mesh_.Get());
        const MeshRecords original = RecordsOf(mesh_.Get());
        ASSERT_EQ(mesh_->CreateMeshUndoUnit(c.flags, L"Edit"), S_OK) << c.what;
        Fill(mesh_.Get(), movedVertices, rewiredFaces);
        const MeshRecords edited = RecordsOf(mesh_.Get());
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.what;
        const MeshRecords undone = RecordsOf(mesh_.Get());
        // Vertices and faces are compared separately by leaving the other array empty. An array
        // that the unit kept must be back to the original, and the other must still hold the edit.
        EXPECT_TRUE(MeshRecords({undone.vertices, {}}) ==
                    MeshRecords({c.vertices ? original.vertices : edited.vertices, {}}))
            << c.what;
        EXPECT_TRUE(MeshRecords({{}, undone.faces}) == MeshRecords({{}, c.faces ? original.faces : edited.faces}))
            << c.what;
        // After redo both arrays hold the edit again, whichever of them the unit kept.
        ASSERT_EQ(handler_->Redo(1), S_OK) << c.what;
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == edited) << c.what << " redone";
    }
}

TEST_F(ModelTree, AWholeMeshUnitKeepsTheCopyItIsGivenOnlyWhenItHoldsTheMesh)
{
    StartUndo();
    ComPtr<IMeshRecordExchange> exchange;
    ASSERT_EQ(mesh_.As(&exchange), S_OK);
    const struct {
        const char* what;
        bool stale; // the copy holds other counts than the mesh
        bool given;
        bool kept; // the step trades with the given copy
    } cases[] = {
        {"a copy of the mesh as it is", false, true, true},
        {"a copy with other counts", true, true, false},
        {"no copy", false, false, false},
    };
    for (const auto& c : cases) {
        FillDistinct(mesh_.Get());
        // Must equal the mesh after undo in all three cases: refusing an offered copy may not cost
        // the unit its own record of the mesh.
        const MeshRecords original = RecordsOf(mesh_.Get());
        ComPtr<IMesh> copy;
        ASSERT_EQ(exchange->CopyForExchange(0, copy.put()), S_OK) << c.what;
        if (c.stale)
            Fill(copy.Get(), {Vertex(4, 4, 4)}, {});
        // Taken after the copy may have been made stale, as this is what a copy that was not kept
        // must still hold at the end.
        const MeshRecords given = RecordsOf(copy.Get());
        ASSERT_EQ(exchange->CreateMeshUndoUnitKeeping(c.given ? copy.Get() : nullptr, 5, L"Edit"), S_OK) << c.what;
        Fill(mesh_.Get(), {Vertex(1, 1, 1), Vertex(2, 2, 2), Vertex(3, 3, 3)}, {Face(2, 1, 0)});
        const MeshRecords edited = RecordsOf(mesh_.Get());
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.what;
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == original) << c.what << " undone";
        // Undo swaps the arrays of the mesh with those of a kept copy, so that copy now holds the
        // edited records. A copy that was refused or never offered is untouched.
        EXPECT_TRUE(RecordsOf(copy.Get()) == (c.kept ? edited : given)) << c.what << ": what the copy holds";
        ASSERT_EQ(handler_->Redo(1), S_OK) << c.what;
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == edited) << c.what << " redone";
        // A second undo shows that the redo swapped the arrays back properly and that the step can
        // be used repeatedly.
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.what;
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == original) << c.what << " undone again";
    }
    // A standalone mesh records nothing, and keeps nothing for later.
    ComPtr<IMesh> alone;
    // The clone belongs to no tree, so it has no undo handler to record with and answers
    // E_NOTIMPL.
    ASSERT_EQ(mesh_->Clone(0, alone.put()), S_OK);
    ComPtr<IMeshRecordExchange> aloneExchange;
    ASSERT_EQ(alone.As(&aloneExchange), S_OK);
    ComPtr<IMesh> other;
    ASSERT_EQ(alone->Clone(0, other.put()), S_OK);
    EXPECT_EQ(aloneExchange->CreateMeshUndoUnitKeeping(other.Get(), 5, L"Edit"), E_NOTIMPL);
    ComPtr<IMesh> fresh;
    // Asking for a copy after the refused call must give a new mesh; getting `other` back would
    // mean that the clone had held on to it.
    ASSERT_EQ(aloneExchange->CopyForExchange(0, fresh.put()), S_OK);
    EXPECT_NE(fresh.Get(), other.Get()) << "the offered copy outlived its call";
}

// The mesh's table of normals (the normal index of each face corner, then
// the normals) as bytes.
std::vector<BYTE> NormalTable(IMesh* mesh)
{
    // The pointers fetched below refer to the mesh's own table, so the lock is held until the
    // bytes have been copied out.
    CMeshLock lock(mesh);
    tagFace* faces = nullptr;
    tagVertex3d* normals = nullptr;
    LONG faceCount = 0, normalCount = 0;
    EXPECT_EQ(mesh->GetNormalInfo(&faces, &faceCount, &normals, &normalCount), S_OK);
    const auto* faceBytes = reinterpret_cast<const BYTE*>(faces);
    const auto* normalBytes = reinterpret_cast<const BYTE*>(normals);
    // The face indices come first and the normals follow, so two tables compare equal only if both
    // parts match byte for byte.
    std::vector<BYTE> table(faceBytes, faceBytes + size_t(faceCount) * sizeof(tagFace));
    table.insert(table.end(), normalBytes, normalBytes + size_t(normalCount) * sizeof(tagVertex3d));
    return table;
}

TEST_F(ModelTree, AFieldUnitGivingBackFaceIndicesOrNormalsHasTheNormalTableBuiltForThem)
{
    StartUndo();
    // Each case pairs a face field mask with an edit of just that field. The first turns corner 0
    // of face (0, 1, 2) to vertex 3; the second tilts a single corner normal.
    const struct {
        const char* what;
        USHORT faceFields;
        std::function<void(tagVornTriangle&)> edit;
    } cases[] = {
        {"vertex indices", 0x20, [](tagVornTriangle& f) { f.index[0] = 3; }},
        {"corner normals", 0x8,
         [](tagVornTriangle& f) {
             f.normals[0] = {0, 1, 0};
         }},
    };
    for (const auto& c : cases) {
        FillDistinct(mesh_.Get());
        // The table exists before the edit, so the test covers replacing an outdated table and not
        // merely building a first one.
        ASSERT_EQ(mesh_->CreateNormalInfo(), S_OK);
        const std::vector<BYTE> original = NormalTable(mesh_.Get());
        ASSERT_EQ(mesh_->CreateMeshUndoUnitEx(0, c.faceFields, 5, L"Fields"), S_OK);
        {
            // The inner block releases the lock before FireChangeEvent, which fails while the mesh
            // is locked.
            CMeshLock lock(mesh_.Get());
            c.edit(lock.faces[0]);
        }
        ASSERT_EQ(mesh_->FireChangeEvent(), S_OK);
        const std::vector<BYTE> edited = NormalTable(mesh_.Get());
        // If the edit left the table as it was, the comparisons after undo and redo would pass
        // without proving anything.
        ASSERT_NE(edited, original) << c.what;
        ASSERT_EQ(handler_->Undo(1), S_OK);
        // No change event is fired between the undo and this read, so the undo step itself must
        // have made the old table give way.
        EXPECT_EQ(NormalTable(mesh_.Get()), original) << c.what << " undone";
        ASSERT_EQ(handler_->Redo(1), S_OK);
        EXPECT_EQ(NormalTable(mesh_.Get()), edited) << c.what << " redone";
    }
}

} // namespace
} // namespace kinovane::testing
