// Measures building triangle strips for grids of about 1,000, 10,000 and
// 100,000 faces, beside one plain pass over the same faces that copies their
// indices into a list, and prints the strips' total index count against the
// three indices a face of a plain list needs. Not run by the tests.
#include "com/ComPtr.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshLock.h"

#include <chrono>
#include <cstdio>
#include <vector>

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// side x side cells, two faces a cell, texture coordinates from the positions.
void FillGrid(IMesh* mesh, int side)
{
    std::vector<tagVornVertex> vertices(size_t(side + 1) * (side + 1));
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            tagVornVertex& v = vertices[size_t(y) * (side + 1) + x];
            v = tagVornVertex{};
            v.x = float(x), v.y = float(y);
        }
    std::vector<tagVornTriangle> faces;
    faces.reserve(size_t(side) * side * 2);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const USHORT a = USHORT(y * (side + 1) + x), b = USHORT(a + 1), c = USHORT(a + side + 1),
                         d = USHORT(c + 1);
            const USHORT triples[2][3] = {{a, c, b}, {b, c, d}};
            for (const auto& t : triples) {
                tagVornTriangle f;
                InitTriangleRecord(f);
                f.matID = 0;
                for (int k = 0; k < 3; ++k) {
                    f.index[k] = t[k];
                    f.uv[k] = {vertices[t[k]].x / float(side), vertices[t[k]].y / float(side)};
                }
                faces.push_back(f);
            }
        }
    mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0);
    mesh->CreateVertexNormals(nullptr);
}

// The baseline: one pass over the faces, copying their indices to a list.
double PlainPass(IMesh* mesh, std::vector<LONG>& list)
{
    const auto start = Clock::now();
    CMeshLock lock(mesh);
    list.resize(size_t(lock.faceCount) * 3);
    for (LONG f = 0; f < lock.faceCount; ++f)
        for (int k = 0; k < 3; ++k)
            list[size_t(f) * 3 + k] = lock.faces[f].index[k];
    return MillisecondsSince(start);
}

} // namespace

int main()
{
    // A limit the size of a vertex cache, and no limit: every row of the grid
    // then makes one strip, and each strip's search looks at every unused face.
    for (const LONG maxStripLen : {LONG(64), LONG(1) << 30}) {
        std::printf("Triangle strips of a grid mesh, strips of at most %ld faces\n", long(maxStripLen));
        std::printf("%8s %12s %12s %10s %12s %12s %10s\n", "faces", "strips ms", "plain ms", "ratio", "us/face",
                    "indices", "of 3/face");
        for (int side : {22, 71, 224}) {
            ComPtr<IMesh> mesh;
            if (FAILED(CMesh::Create(mesh.put())))
                return 1;
            FillGrid(mesh.Get(), side);
            LONG faces = 0;
            mesh->GetFaceCount(&faces);

            std::vector<LONG> list;
            const int plainRepeats = 20;
            PlainPass(mesh.Get(), list);
            double plain = 0;
            for (int i = 0; i < plainRepeats; ++i)
                plain += PlainPass(mesh.Get(), list);
            plain /= plainRepeats;

            // One build to warm up, then the mean of a few.
            const int repeats = side < 100 ? 10 : 2;
            double build = 0;
            long long indices = 0;
            for (int i = 0; i <= repeats; ++i) {
                const auto start = Clock::now();
                ComPtr<ITriangleStrips> strips;
                if (FAILED(mesh->GetTriangleStrips(maxStripLen, nullptr, 0, strips.put())))
                    return 2;
                if (i > 0)
                    build += MillisecondsSince(start);
                tagTriStrip* array = nullptr;
                LONG count = 0;
                strips->GetStrips(&array, &count, nullptr, nullptr);
                indices = 0;
                for (LONG k = 0; k < count; ++k)
                    indices += array[k].count;
            }
            build /= repeats;
            std::printf("%8ld %12.2f %12.3f %9.0fx %12.3f %12lld %9.1f%%\n", long(faces), build, plain,
                        build / plain, 1000.0 * build / faces, indices, 100.0 * double(indices) / (3.0 * faces));
        }
    }
    return 0;
}
