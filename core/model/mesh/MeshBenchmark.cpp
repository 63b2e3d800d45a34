// Measures, for grids of growing size up to 65,000 vertices, the time to
// compute vertex normals and the normal table and to write and read the
// mesh's stream payload, beside a plain loop over the same arrays and a
// memory copy of the same bytes. Not run by the tests.
#include "com/ComPtr.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshPayload.h"
#include "streams/GrowingStream.h"
#include "streams/StreamHelpers.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;

template <typename Body>
double Milliseconds(int repeats, Body body)
{
    const auto start = Clock::now();
    for (int i = 0; i < repeats; ++i)
        body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / repeats;
}

// A grid of side x side vertices on a wavy surface, two faces a cell.
void FillGrid(IMesh* mesh, int side)
{
    std::vector<tagVornVertex> vertices(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            tagVornVertex& v = vertices[size_t(y) * side + x];
            v = tagVornVertex{};
            v.x = float(x), v.y = float(y), v.z = std::sin(x * 0.3f) * std::cos(y * 0.2f);
        }
    std::vector<tagVornTriangle> faces;
    faces.reserve(size_t(side - 1) * (side - 1) * 2);
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const USHORT a = USHORT(y * side + x), b = USHORT(a + 1), c = USHORT(a + side), d = USHORT(c + 1);
            tagVornTriangle f;
            InitTriangleRecord(f);
            f.index[0] = a, f.index[1] = c, f.index[2] = b;
            faces.push_back(f);
            f.index[0] = b, f.index[1] = c, f.index[2] = d;
            faces.push_back(f);
        }
    mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0);
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::printf("%8s %8s | %10s %10s %10s | %10s %10s | %10s %10s | ns/vertex normals\n", "vertices", "faces",
                "normals", "table", "loop", "write", "read", "memcpy", "bytes");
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
        // Baseline: one pass over the faces adding each face's corner positions.
        volatile float sink = 0;
        const double loop = Milliseconds(repeats, [&] {
            CMeshLock lock(mesh.Get());
            float sum = 0;
            for (LONG f = 0; f < lock.faceCount; ++f)
                for (USHORT i : lock.faces[f].index)
                    sum += lock.vertices[i].x + lock.vertices[i].y + lock.vertices[i].z;
            sink = sum;
        });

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
        std::printf("%8ld %8ld | %8.3fms %8.3fms %8.3fms | %8.3fms %8.3fms | %8.3fms %10zu | %.1f\n", vertexCount,
                    faceCount, normals, table, loop, write, read, copy, bytes, normals * 1e6 / vertexCount);
    }
    CoUninitialize();
    return 0;
}
