/*
 * Exercises mesh storage through the COM interfaces: growth, locking, bulk replacement, copying,
 * appending and trading records, with a check of bone weights at the end. Many tests build a mesh
 * with NewMesh and Fill, take its records with RecordsOf, make a call and compare the records
 * again, so a refused call has to leave the mesh as it was. Direct access to the arrays goes
 * through a lock, mostly a scoped CMeshLock. Such a scope has to close before the next edit of
 * that mesh, because a locked mesh answers edits with E_FAIL.
 */
#include "ComRules.h"

#include <gtest/gtest.h>

#include "ModelTree.h"
#include "mesh/MeshCore.h"

#include <algorithm>
#include <functional>
#include <process.h>

namespace kinovane::testing {
namespace {

// Starts from -1, which no mesh can have as its count, so a call that writes nothing cannot pass
// for a result. The EXPECT only records a failure; the calling test goes on with the value
// returned.
LONG Vertices(IMesh* mesh)
{
    LONG n = -1;
    EXPECT_EQ(mesh->GetVertexCount(&n), S_OK);
    return n;
}

// Starts from -1 here too, since 0 is a face count that a test expects.
LONG Faces(IMesh* mesh)
{
    LONG n = -1;
    EXPECT_EQ(mesh->GetFaceCount(&n), S_OK);
    return n;
}

TEST(MeshStorage, AddVertexGrowsBy256AndAddFaceChecksItsIndices)
{
    ComPtr<IMesh> mesh = NewMesh();
    // -2 is neither a valid index nor the -1 that a failed call stores, so the 0 expected below
    // must have been written by AddVertex.
    LONG index = -2, vertexCapacity = 0, faceCapacity = 0;
    tagVornVertex v = Vertex(1, 2, 3);
    ASSERT_EQ(mesh->AddVertex(&v, &index), S_OK);
    EXPECT_EQ(index, 0);
    mesh->GetAllocSize(&vertexCapacity, &faceCapacity);
    EXPECT_EQ(vertexCapacity, 256);
    // Together with the first vertex this makes 257, one more than the first step of 256 holds, so
    // the last call must grow the capacity to 512.
    for (int i = 1; i < 257; ++i)
        ASSERT_EQ(mesh->AddVertex(&v, &index), S_OK);
    EXPECT_EQ(index, 256);
    mesh->GetAllocSize(&vertexCapacity, &faceCapacity);
    EXPECT_EQ(vertexCapacity, 512);

    // The 257 vertices have indices 0 to 256, so 257 is the first index out of range and 256, used
    // further down, the last one within it.
    tagVornTriangle bad = Face(0, 1, 257);
    // A value other than -1, to show that the refused call resets the index itself.
    index = 5;
    EXPECT_EQ(mesh->AddFace(&bad, &index), E_INVALIDARG);
    EXPECT_EQ(index, -1);
    tagVornTriangle good = Face(0, 1, 256);
    ASSERT_EQ(mesh->AddFace(&good, &index), S_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Faces(mesh.Get()), 1);
}

TEST(MeshStorage, NestedLocksRefuseEveryEditUntilTheLastUnlock)
{
    ComPtr<IMesh> mesh = NewMesh();
    Fill(mesh.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 1, 2)});
    ComPtr<IMesh> other = NewMesh();
    Fill(other.Get(), {Vertex(5, 5, 5)}, {});
    tagVornVertex v = Vertex(9, 9, 9);
    tagVornTriangle f = Face(0, 0, 0);
    LONG index = 0;
    // The same list runs three times: refused under two locks, refused under one, then carried
    // out. The order matters for the last run, where each edit works on what the one before it
    // left. Reset empties the mesh, SetData and AddVertex then supply vertices, and only after
    // that can AddFace name vertex 0.
    const std::function<HRESULT()> edits[] = {
        [&] { return mesh->SetVertexCount(1); },
        [&] { return mesh->SetFaceCount(0); },
        [&] { return mesh->ReallocData(10, 10, TRUE); },
        [&] { return mesh->Reset(); },
        [&] { return mesh->SetData(&v, 1, nullptr, 0, kMeshNoTris); },
        [&] { return mesh->AddVertex(&v, &index); },
        [&] { return mesh->AddFace(&f, &index); },
        [&] { return mesh->SetMesh(other.Get(), 0); },
        [&] { return mesh->AppendMesh(other.Get(), 0); },
        [&] { return mesh->CreateVertexNormals(nullptr); },
        [&] { return mesh->CreateNormalInfo(); },
    };
    const MeshRecords before = RecordsOf(mesh.Get());
    tagVornVertex* vertices = nullptr;
    LONG count = 0;
    // Two locks from one thread nest instead of blocking each other, and the second shows that
    // LockMesh takes null for outputs the caller does not want.
    ASSERT_EQ(mesh->LockMesh(&vertices, &count, nullptr, nullptr), S_OK);
    ASSERT_EQ(mesh->LockMesh(nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(vertices[1].x, 1.0f);
    for (size_t i = 0; i < std::size(edits); ++i)
        EXPECT_EQ(edits[i](), E_FAIL) << "edit " << i << " while locked twice";
    // This unlock only brings the depth from two to one, so the edits must still be refused.
    EXPECT_EQ(mesh->UnlockMesh(), S_OK);
    for (size_t i = 0; i < std::size(edits); ++i)
        EXPECT_EQ(edits[i](), E_FAIL) << "edit " << i << " while locked once";
    EXPECT_EQ(Vertices(mesh.Get()), 3) << "counts may be read under a lock";
    EXPECT_EQ(mesh->UnlockMesh(), S_OK);
    // Compared before the edits run for real: the 22 refused calls, eleven under each lock depth,
    // must not have changed a record.
    EXPECT_TRUE(RecordsOf(mesh.Get()) == before);
    for (size_t i = 0; i < std::size(edits); ++i)
        EXPECT_TRUE(SUCCEEDED(edits[i]())) << "edit " << i << " after the last unlock";
    EXPECT_EQ(mesh->UnlockMesh(), E_UNEXPECTED) << "an unlock without a lock changes nothing";
}

// Thread entry with the signature _beginthreadex requires. The count travels back as the thread's
// exit code. The mesh pointer is borrowed, so the test must wait for the thread before it lets go
// of its own reference.
unsigned __stdcall CountVertices(void* argument)
{
    LONG n = 0;
    static_cast<IMesh*>(argument)->GetVertexCount(&n);
    return unsigned(n);
}

TEST(MeshStorage, AnotherThreadWaitsForTheLock)
{
    ComPtr<IMesh> mesh = NewMesh();
    Fill(mesh.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0)}, {});
    ASSERT_EQ(mesh->LockMesh(nullptr, nullptr, nullptr, nullptr), S_OK);
    // _beginthreadex returns 0 on failure, hence the comparison with nullptr, and leaves closing
    // the handle to the caller.
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, CountVertices, mesh.Get(), 0, nullptr));
    ASSERT_NE(thread, nullptr);
    // A timeout is the expected result here: a finished thread would mean that GetVertexCount got
    // past a lock held by another thread.
    EXPECT_EQ(WaitForSingleObject(thread, 100), DWORD(WAIT_TIMEOUT)) << "the reader must wait for the lock";
    // Must come before the endless wait below, which could not finish while this thread still held
    // the lock.
    mesh->UnlockMesh();
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), DWORD(WAIT_OBJECT_0));
    DWORD result = 0;
    GetExitCodeThread(thread, &result);
    EXPECT_EQ(result, 2u);
    CloseHandle(thread);
}

TEST(MeshStorage, ReallocAndCountsFollowTheirRules)
{
    // Each case starts with room for `capacity` vertices, 5 of them in use, and then asks for room
    // for `grown`.
    struct Case {
        LONG capacity, grown;
        bool copy;
        bool samePlace; // the array stays where it is
        const char* name;
    };
    // 3,000 vertices take a block of 128 KB, room for 4,096.
    for (const Case& c :
         {Case{5, 10, false, false, "grown without copy"}, Case{20, 10, false, true, "large enough"},
          Case{5, 10, true, false, "grown with copy"}, Case{3000, 4000, true, true, "grown in its block with copy"},
          Case{3000, 4000, false, true, "grown in its block without copy"}}) {
        ComPtr<IMesh> mesh = NewMesh();
        ASSERT_EQ(mesh->ReallocData(c.capacity, 0, FALSE), S_OK);
        ASSERT_EQ(mesh->SetVertexCount(5), S_OK);
        tagVornVertex* v = nullptr;
        {
            // The lock ends with this block, since ReallocData would be refused while it is held.
            CMeshLock lock(mesh.Get());
            v = lock.vertices;
            for (LONG i = 0; i < 5; ++i)
                lock.vertices[i] = Vertex(float(i + 1), 0, 0);
            // Marks the room beyond the vertex count with -1, so that the check for default
            // records further down can tell a reset record from an untouched one.
            for (LONG i = 5; i < c.capacity; ++i)
                lock.vertices[i] = Vertex(-1, -1, -1);
        }
        ASSERT_EQ(mesh->ReallocData(c.grown, 0, c.copy), S_OK) << c.name;
        EXPECT_EQ(Vertices(mesh.Get()), 5) << c.name;
        LONG room = 0;
        mesh->GetAllocSize(&room, nullptr);
        // Asking for less than there is keeps the room: 20 followed by a request for 10 still
        // reports 20.
        EXPECT_EQ(room, std::max(c.capacity, c.grown)) << c.name;
        CMeshLock lock(mesh.Get());
        // The old pointer is only compared here, never followed, because the array may have moved.
        EXPECT_EQ(lock.vertices == v, c.samePlace) << c.name;
        v = lock.vertices;
        // Records survive when a copy was asked for or when the room was already large enough.
        // Growing from 3000 to 4000 without copy therefore clears the five vertices even though
        // the array stays at its address.
        const bool kept = c.copy || c.capacity >= c.grown;
        for (LONG i = 0; i < 5; ++i)
            EXPECT_EQ(v[i].x, kept ? float(i + 1) : 0.0f) << c.name << " vertex " << i;
        // This also covers the case that did not grow: with room for 20 and a request for 10,
        // records 5 to 9 must have turned from -1 to 0.
        for (LONG i = 5; i < c.grown; ++i)
            ASSERT_EQ(v[i].x, 0.0f) << c.name << " vertex " << i << " is a default record";
    }
    // A new mesh has no room yet, so even one vertex is above its capacity. A bad count gives
    // E_FAIL, whereas a bad capacity gives E_INVALIDARG.
    ComPtr<IMesh> mesh = NewMesh();
    EXPECT_EQ(mesh->SetVertexCount(1), E_FAIL) << "above the capacity";
    EXPECT_EQ(mesh->SetFaceCount(-1), E_FAIL);
    EXPECT_EQ(mesh->ReallocData(kMaxMeshVertices + 1, 0, FALSE), E_INVALIDARG) << "beyond 16-bit indices";
    EXPECT_EQ(mesh->ReallocData(-1, 0, FALSE), E_INVALIDARG);
    tagVornTriangle f;
    InitTriangleRecord(f);
    EXPECT_EQ(f.matID, kNoModelID);
    EXPECT_EQ(f.groupID, kNoModelID);
    EXPECT_EQ(f.smoothID, kNoModelID);
}

TEST(MeshStorage, SetDataRefusesBadInputWholeAndKeepsTheMesh)
{
    ComPtr<IMesh> mesh = NewMesh();
    Fill(mesh.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 1, 2)});
    const MeshRecords before = RecordsOf(mesh.Get());
    tagVornVertex v[2] = {Vertex(7, 7, 7), Vertex(8, 8, 8)};
    tagVornTriangle f[1] = {Face(0, 1, 2)};
    struct Case {
        tagVornVertex* vertices;
        LONG vertexCount;
        tagVornTriangle* faces;
        LONG faceCount;
        ULONG flags;
        const char* name;
    };
    // The first case is judged against the two new vertices, not the three the mesh has now: index
    // 2 would fit the old ones. The cases with counts above a limit pass arrays of only two
    // vertices or one face, so SetData must refuse them before it reads the records.
    const Case cases[] = {
        {v, 2, f, 1, 0, "a face naming a vertex beyond the new ones"},
        {v, -1, f, 0, 0, "a negative vertex count"},
        {v, 2, f, -5, 0, "a negative face count"},
        {nullptr, 2, f, 0, 0, "vertices counted but not given"},
        {v, kMaxMeshVertices + 1, f, 0, 0, "more vertices than 16-bit indices name"},
        {nullptr, 0, f, kMaxMeshFaces + 1, kMeshNoVerts, "more faces than the limit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mesh->SetData(c.vertices, c.vertexCount, c.faces, c.faceCount, c.flags), E_INVALIDARG) << c.name;
        EXPECT_TRUE(RecordsOf(mesh.Get()) == before) << c.name;
    }
    // kMeshNoTris leaves the faces out of the call, so the vertices go from 3 to 2 while the face
    // count stays 1 and the null face array is accepted.
    EXPECT_EQ(mesh->SetData(v, 2, nullptr, 0, kMeshNoTris), S_OK) << "vertices alone";
    EXPECT_EQ(Vertices(mesh.Get()), 2);
    EXPECT_EQ(Faces(mesh.Get()), 1);
}

TEST(MeshStorage, CopiesComparesAndAppendsMeshes)
{
    ComPtr<IMesh> a = NewMesh();
    Fill(a.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 1, 2)});
    // Setting a mesh from itself succeeds, unlike appending it to itself below.
    EXPECT_EQ(a->SetMesh(a.Get(), 0), S_OK);
    EXPECT_EQ(a->IsMeshEqual(a.Get(), 0), S_OK);
    EXPECT_EQ(a->AppendMesh(a.Get(), 0), E_FAIL) << "its own source lock counts as a second lock";
    EXPECT_EQ(a->IsMeshEqual(nullptr, 0), E_INVALIDARG);

    ComPtr<IMesh> copy;
    ASSERT_EQ(a->Clone(0, copy.put()), S_OK);
    EXPECT_EQ(a->IsMeshEqual(copy.Get(), 0), S_OK);
    {
        CMeshLock lock(copy.Get());
        // One changed texture coordinate must be enough to make the meshes differ. It also shows
        // that the clone has its own records, since a keeps its old value.
        lock.faces[0].uv[1].x = 0.5f;
    }
    // S_FALSE is a success code too, so the comparison results are checked by exact value and not
    // with SUCCEEDED.
    EXPECT_EQ(a->IsMeshEqual(copy.Get(), 0), S_FALSE);
    EXPECT_EQ(a->IsMeshEqual(copy.Get(), kMeshNoTris), S_OK) << "faces left out";
    {
        CMeshLock lock(copy.Get());
        // This time a vertex differs, so leaving the faces out no longer hides the difference.
        lock.vertices[0].selGroup = 4;
    }
    EXPECT_EQ(a->IsMeshEqual(copy.Get(), kMeshNoTris), S_FALSE);

    ComPtr<IMesh> b = NewMesh();
    Fill(b.Get(), {Vertex(5, 0, 0), Vertex(6, 0, 0), Vertex(5, 1, 0), Vertex(6, 1, 0)}, {Face(0, 1, 2), Face(1, 3, 2)});
    // The mesh a has 3 vertices and 1 face, b has 4 and 2. Indices of appended faces move up by
    // the 3 vertices already there, so b's second face (1, 3, 2) arrives as face 2 with indices 4,
    // 6 and 5.
    ASSERT_EQ(a->AppendMesh(b.Get(), 0), S_OK);
    EXPECT_EQ(Vertices(a.Get()), 7);
    EXPECT_EQ(Faces(a.Get()), 3);
    CMeshLock lock(a.Get());
    EXPECT_EQ(lock.faces[2].index[0], 4);
    EXPECT_EQ(lock.faces[2].index[1], 6);
    EXPECT_EQ(lock.faces[2].index[2], 5);
    EXPECT_EQ(lock.vertices[6].x, 6.0f);
}

TEST(MeshStorage, ExchangingRecordsTradesWhatTheFlagsChooseAndLeavesNoFaceNamingAMissingVertex)
{
    const MeshRecords triangle = {{Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 1, 2)}};
    const MeshRecords turned = {{Vertex(7, 0, 0), Vertex(8, 0, 0), Vertex(7, 1, 0)}, {Face(2, 1, 0)}};
    const MeshRecords quad = {{Vertex(5, 0, 0), Vertex(6, 0, 0), Vertex(6, 1, 0), Vertex(5, 1, 0)},
                              {Face(0, 1, 2), Face(0, 2, 3)}};
    // The flags name what stays behind, so kMeshNoTris trades vertices alone. The cases hold
    // references to the three record sets above, which therefore have to outlive the table.
    const struct {
        const char* name;
        ULONG flags;
        const MeshRecords &mine, &theirs; // before the trade
        HRESULT expected;
    } cases[] = {
        {"both", 0, triangle, quad, S_OK},
        {"vertices alone", kMeshNoTris, triangle, turned, S_OK},
        {"faces alone", kMeshNoVerts, triangle, turned, S_OK},
        // The quad's faces name a fourth vertex, whichever mesh of the two
        // would end with them beside the triangle's three vertices.
        {"vertices alone, taking fewer vertices", kMeshNoTris, quad, triangle, E_INVALIDARG},
        {"vertices alone, giving fewer vertices", kMeshNoTris, triangle, quad, E_INVALIDARG},
        {"faces alone, of more vertices", kMeshNoVerts, triangle, quad, E_INVALIDARG},
        {"faces alone, giving faces of more vertices", kMeshNoVerts, quad, triangle, E_INVALIDARG},
        {"neither", kMeshNoVerts | kMeshNoTris, triangle, quad, S_OK},
    };
    for (const auto& c : cases) {
        // Fresh meshes for each case, as a successful trade changes both.
        ComPtr<IMesh> mesh = NewMesh(), other = NewMesh();
        Fill(mesh.Get(), c.mine.vertices, c.mine.faces);
        Fill(other.Get(), c.theirs.vertices, c.theirs.faces);
        ComPtr<IMeshRecordExchange> exchange;
        ASSERT_EQ(mesh.As(&exchange), S_OK);
        EXPECT_EQ(exchange->ExchangeRecords(other.Get(), c.flags), c.expected) << c.name;
        // With both flags set the call succeeds but moves nothing, so success alone does not
        // decide which records to expect; each half also depends on its own flag.
        const bool traded = c.expected == S_OK, vertices = !(c.flags & kMeshNoVerts), faces = !(c.flags & kMeshNoTris);
        const MeshRecords mine = {traded && vertices ? c.theirs.vertices : c.mine.vertices,
                                  traded && faces ? c.theirs.faces : c.mine.faces};
        const MeshRecords theirs = {traded && vertices ? c.mine.vertices : c.theirs.vertices,
                                    traded && faces ? c.mine.faces : c.theirs.faces};
        // Both sides are compared, so a refused trade must leave the other mesh alone as well.
        EXPECT_TRUE(RecordsOf(mesh.Get()) == mine) << c.name;
        EXPECT_TRUE(RecordsOf(other.Get()) == theirs) << c.name;
    }
}

TEST(MeshStorage, ACopyForAnExchangeHoldsTheChosenRecordsInTheMeshsRoom)
{
    ComPtr<IMesh> mesh = NewMesh();
    Fill(mesh.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 1, 2)});
    // Room well beyond the 3 vertices and 1 face in use, so that a copy made only as large as its
    // records would be noticed.
    ASSERT_EQ(mesh->ReallocData(300, 40, TRUE), S_OK);
    ComPtr<IMeshRecordExchange> exchange;
    ASSERT_EQ(mesh.As(&exchange), S_OK);
    EXPECT_EQ(exchange->CopyForExchange(0, nullptr), E_POINTER);
    // Faces without their vertices would name vertices the copy lacks.
    ComPtr<IMesh> facesAlone;
    EXPECT_EQ(exchange->CopyForExchange(kMeshNoVerts, facesAlone.put()), E_INVALIDARG);
    EXPECT_FALSE(facesAlone);
    // When the faces are left out, the copy is expected to have no room for them either, not just
    // no faces.
    const struct {
        const char* name;
        ULONG flags;
        bool faces;
        LONG faceRoom;
    } cases[] = {
        {"both", 0, true, 40},
        {"vertices alone", kMeshNoTris, false, 0},
    };
    const MeshRecords records = RecordsOf(mesh.Get());
    for (const auto& c : cases) {
        ComPtr<IMesh> copy;
        ASSERT_EQ(exchange->CopyForExchange(c.flags, copy.put()), S_OK) << c.name;
        LONG vertexRoom = -1, faceRoom = -1;
        copy->GetAllocSize(&vertexRoom, &faceRoom);
        EXPECT_EQ(vertexRoom, 300) << c.name;
        EXPECT_EQ(faceRoom, c.faceRoom) << c.name;
        EXPECT_TRUE(RecordsOf(copy.Get()) ==
                    MeshRecords({records.vertices, c.faces ? records.faces : std::vector<tagVornTriangle>()}))
            << c.name;
    }
    // Traded back, the mesh keeps its room.
    ComPtr<IMesh> copy;
    ASSERT_EQ(exchange->CopyForExchange(0, copy.put()), S_OK);
    // Flags of 0 trade both kinds of records. The copy held the same ones, so the records look
    // unchanged afterwards and only the room could give a difference away.
    ASSERT_EQ(exchange->ExchangeRecords(copy.Get(), 0), S_OK);
    LONG vertexRoom = -1, faceRoom = -1;
    mesh->GetAllocSize(&vertexRoom, &faceRoom);
    EXPECT_EQ(vertexRoom, 300);
    EXPECT_EQ(faceRoom, 40);
    EXPECT_TRUE(RecordsOf(mesh.Get()) == records);
}

TEST(MeshStorage, AnExchangeThatCannotBeMadeChangesNeitherMesh)
{
    ComPtr<IMesh> mesh = NewMesh(), other = NewMesh();
    Fill(mesh.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 1, 2)});
    Fill(other.Get(), {Vertex(7, 7, 7)}, {});
    const MeshRecords mine = RecordsOf(mesh.Get()), theirs = RecordsOf(other.Get());
    ComPtr<IMeshRecordExchange> exchange;
    ASSERT_EQ(mesh.As(&exchange), S_OK);
    // Any COM object answers QueryInterface where a mesh does.
    ComPtr<IStream> notAMesh;
    // TRUE lets the stream free its memory when its last reference goes.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, notAMesh.put()), S_OK);
    // Inside the lambdas `exchange` is the interface pointer declared above, not the member of the
    // same name. The cast in the second case passes a stream as a mesh. That works only as long as
    // the call does no more with it than use the IUnknown methods, which every COM interface has
    // in the same place.
    const struct {
        const char* name;
        std::function<HRESULT()> exchange;
        HRESULT expected;
    } cases[] = {
        {"no mesh", [&] { return exchange->ExchangeRecords(nullptr, 0); }, E_INVALIDARG},
        {"an object of another kind",
         [&] { return exchange->ExchangeRecords(reinterpret_cast<IMesh*>(notAMesh.Get()), 0); }, E_NOINTERFACE},
        {"the other mesh locked",
         [&] {
             // Released when the lambda returns, after the result is known, so the later
             // comparisons and cases find the mesh unlocked.
             CMeshLock lock(other.Get());
             return exchange->ExchangeRecords(other.Get(), 0);
         },
         E_FAIL},
        {"this mesh locked",
         [&] {
             // The lock belongs to the calling thread itself, yet the trade is refused and does
             // not nest inside it.
             CMeshLock lock(mesh.Get());
             return exchange->ExchangeRecords(other.Get(), 0);
         },
         E_FAIL},
        {"itself", [&] { return exchange->ExchangeRecords(mesh.Get(), 0); }, S_OK},
    };
    // These comparisons hold for the successful case too, as trading a mesh with itself must leave
    // its records in place.
    for (const auto& c : cases) {
        EXPECT_EQ(c.exchange(), c.expected) << c.name;
        EXPECT_TRUE(RecordsOf(mesh.Get()) == mine) << c.name;
        EXPECT_TRUE(RecordsOf(other.Get()) == theirs) << c.name;
    }
}

TEST(MeshStorage, AppendingBeyondSixteenBitIndicesIsRefused)
{
    ComPtr<IMesh> big = NewMesh();
    ASSERT_EQ(big->ReallocData(kMaxMeshVertices, 0, FALSE), S_OK);
    // Leaves room for exactly one more vertex: 65535 in use out of 65536.
    ASSERT_EQ(big->SetVertexCount(kMaxMeshVertices - 1), S_OK);
    ComPtr<IMesh> two = NewMesh();
    Fill(two.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0)}, {Face(0, 1, 1)});
    // 65535 + 2 = 65537 is one vertex too many. The append is refused whole: it does not take the
    // one vertex that would fit, nor the face.
    EXPECT_EQ(big->AppendMesh(two.Get(), 0), E_INVALIDARG);
    EXPECT_EQ(Vertices(big.Get()), kMaxMeshVertices - 1);
    EXPECT_EQ(Faces(big.Get()), 0);
    tagVornVertex v = Vertex(0, 0, 0);
    LONG index = 0;
    // The last free place gets index 65535, the largest value a 16-bit index can hold.
    EXPECT_EQ(big->AddVertex(&v, &index), S_OK);
    EXPECT_EQ(index, kMaxMeshVertices - 1);
    EXPECT_EQ(big->AddVertex(&v, &index), E_FAIL) << "a 65537th vertex";
    EXPECT_EQ(index, -1);
}

TEST(MeshStorage, AStandaloneMeshHasNoObjectServices)
{
    ComPtr<IMesh> mesh = NewMesh();
    EXPECT_EQ(mesh->CreateMeshUndoUnit(5, L"x"), E_NOTIMPL);
    EXPECT_EQ(mesh->CreateMeshUndoUnitEx(1, 1, 5, L"x"), E_NOTIMPL);
    EXPECT_EQ(mesh->FireChangeEvent(), E_NOTIMPL);
    ComPtr<IUserObject> object;
    // A mesh on its own must not claim IUserObject, while IMesh2 below is answered.
    EXPECT_EQ(mesh->QueryInterface(IID_PPV_ARGS(object.put())), E_NOINTERFACE);
    ComPtr<IMesh2> mesh2;
    EXPECT_EQ(mesh->QueryInterface(IID_PPV_ARGS(mesh2.put())), S_OK);
    // Offers five interfaces and expects four back, in the order asked; IUserObject must be the
    // one missing.
    const std::vector<IID> answered = ExpectComRules(
        mesh.Get(), {IID_IUnknown, IID_IDispatch, __uuidof(IMesh), __uuidof(IMesh2), __uuidof(IUserObject)}, "mesh");
    EXPECT_EQ(answered, (std::vector<IID>{IID_IUnknown, IID_IDispatch, __uuidof(IMesh), __uuidof(IMesh2)}));
}

TEST(VertexWeight, SlotThreeTakesWhatTheAssignedSlotsLeave)
{
    tagVornVertex v{};
    v.blend0 = 0.5f, v.blend1 = 0.2f, v.blend2 = 0.1f;
    v.matrixIndex[0] = 3, v.matrixIndex[1] = 0, v.matrixIndex[2] = 4, v.matrixIndex[3] = 9;
    // Slots 0 to 2 return their stored blend even without a bone; slot 1 has none and still gives
    // 0.2.
    EXPECT_FLOAT_EQ(GetVertexWeight(v, 1), 0.2f);
    // Bones sit in slots 0 and 2, so slot 3 gets 1 - 0.5 - 0.1 = 0.4. Subtracting slot 1's blend
    // as well would give 0.2.
    EXPECT_FLOAT_EQ(GetVertexWeight(v, 3), 0.4f) << "slot 1 has no bone: its blend does not count";
    // Bone index 0 means no bone, so slot 3 now weighs nothing although 0.4 is still left over.
    v.matrixIndex[3] = 0;
    EXPECT_EQ(GetVertexWeight(v, 3), 0.0f);
    // A slot outside 0 to 3 gives 0 instead of an error.
    EXPECT_EQ(GetVertexWeight(v, 4), 0.0f);
}

} // namespace
} // namespace kinovane::testing
