// Measures, for grids of growing size up to 65,000 vertices, the time to
// compute vertex normals and the normal table and to write and read the
// mesh's stream payload, beside a plain loop that computes the same normals
// over the same records and a memory copy of the same bytes. Goal: vertex
// normals within 2x of the plain loop. Not run by the tests.
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshPayload.h"
#include "streams/GrowingStream.h"
#include "StreamHelpers.h"
#include "WavyGrid.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;

// The fastest of the repeats, in milliseconds: on a busy machine a run that
// loses its processor part way says nothing about the code.
template <typename Body>
double Milliseconds(int repeats, Body body)
{
    double fastest = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        body();
        fastest = std::min(fastest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return fastest;
}

// A grid of side x side vertices on a wavy surface, two faces a cell.
void FillGrid(IMesh* mesh, int side)
{
    WavyGrid grid = MakeWavyGrid(side);
    mesh->SetData(grid.vertices.data(), LONG(grid.vertices.size()), grid.faces.data(), LONG(grid.faces.size()), 0);
}

// The plain loop: face normals, their sum at each vertex, normalised, and
// written to the corners, over the mesh's own records.
void PlainVertexNormals(IMesh* mesh, std::vector<CVec3>& sums)
{
    CMeshLock lock(mesh);
    const LONG vertexCount = lock.vertexCount;
    sums.assign(size_t(vertexCount), CVec3());
    for (LONG f = 0; f < lock.faceCount; ++f) {
        tagVornTriangle& face = lock.faces[f];
        const tagVornVertex& p0 = lock.vertices[face.index[0]];
        const tagVornVertex& p1 = lock.vertices[face.index[1]];
        const tagVornVertex& p2 = lock.vertices[face.index[2]];
        const CVec3 a(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z), b(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
        CVec3 n;
        a.Cross(b, n);
        n.NormalizeInPlace();
        face.faceNormal = n;
        for (USHORT i : face.index)
            sums[i].Add(n);
    }
    for (CVec3& sum : sums)
        sum.NormalizeInPlace();
    for (LONG f = 0; f < lock.faceCount; ++f)
        for (int c = 0; c < 3; ++c)
            lock.faces[f].normals[c] = sums[lock.faces[f].index[c]];
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::printf("%8s %8s | %10s %10s %10s | %10s %10s | %10s %10s | ns/vertex normals, x plain\n", "vertices", "faces",
                "normals", "table", "plain", "write", "read", "memcpy", "bytes");
    double firstPerVertex = 0, lastPerVertex = 0, worstRatio = 0;
    for (int side : {32, 90, 180, 254}) {
        ComPtr<IMesh> mesh;
        CMesh::Create(mesh.put());
        FillGrid(mesh.Get(), side);
        LONG vertexCount = 0, faceCount = 0;
        mesh->GetVertexCount(&vertexCount);
        mesh->GetFaceCount(&faceCount);
        const int repeats = side < 100 ? 50 : 5;

        const double normals = Milliseconds(repeats, [&] { mesh->CreateVertexNormals(nullptr); });
        const double table = Milliseconds(repeats, [&] { mesh->CreateNormalInfo(); });
        volatile float sink = 0;
        std::vector<CVec3> sums;
        const double loop = Milliseconds(repeats, [&] { PlainVertexNormals(mesh.Get(), sums); });

        ComPtr<IStream> stream;
        CreateMemoryStream(stream.put());
        CMeshBuffer& buffer = static_cast<CMeshCore*>(static_cast<CMesh*>(mesh.Get()))->Buffer();
        const double write = Milliseconds(repeats, [&] {
            RewindStream(stream.Get());
            WriteMeshPayload(buffer, stream.Get());
        });
        const double read = Milliseconds(repeats, [&] {
            RewindStream(stream.Get());
            CMeshBuffer copy;
            ReadMeshPayload(stream.Get(), kFullMeshPayloadVersion, copy);
        });
        const size_t bytes = 8 + size_t(faceCount) * 124 + size_t(vertexCount) * 32;
        std::vector<BYTE> from(bytes, 1), to(bytes);
        const double copy = Milliseconds(repeats, [&] {
            std::memcpy(to.data(), from.data(), bytes);
            sink = float(to[bytes / 2]);
        });
        const double perVertex = normals * 1e6 / vertexCount;
        worstRatio = std::max(worstRatio, normals / loop);
        (firstPerVertex == 0 ? firstPerVertex : lastPerVertex) = perVertex;
        std::printf("%8ld %8ld | %8.3fms %8.3fms %8.3fms | %8.3fms %8.3fms | %8.3fms %10zu | %.1f, %.2fx\n",
                    vertexCount, faceCount, normals, table, loop, write, read, copy, bytes, perVertex, normals / loop);
    }
    std::printf("vertex normals: at most %.2fx the plain loop (goal 2x: %s); per vertex %.2fx from the smallest "
                "grid to the largest\n",
                worstRatio, worstRatio <= 2 ? "met" : "NOT met", lastPerVertex / firstPerVertex);
    CoUninitialize();
    return 0;
}
