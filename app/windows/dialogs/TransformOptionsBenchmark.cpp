// Transform Options applied to a mesh of 1,000 to 60,000 vertices beside the
// mesh's own TransformMesh with the same matrix: the window's work around the
// transform (bounds, matrix, targets) should cost little next to it. Not run
// by the tests: run by hand under Wine.
#include "BenchmarkTiming.h"
#include "com/ComPtr.h"
#include "dialogs/TransformOptions.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshRecords.h"

#include <vector>

using namespace kinovane;

namespace {

ComPtr<IMesh> MakeMesh(size_t count)
{
    std::vector<tagVornVertex> vertices(count);
    for (size_t i = 0; i < count; ++i) {
        InitVertexRecord(vertices[i]);
        vertices[i].x = float(i % 250), vertices[i].y = float(i / 250), vertices[i].z = float(i % 7);
    }
    std::vector<tagVornTriangle> faces(count - 2);
    for (size_t i = 0; i + 2 < count; ++i) {
        InitTriangleRecord(faces[i]);
        faces[i].index[0] = USHORT(i), faces[i].index[1] = USHORT(i + 1), faces[i].index[2] = USHORT(i + 2);
    }
    ComPtr<IMesh> mesh;
    if (FAILED(CMesh::Create(mesh.put())) ||
        FAILED(mesh->SetData(vertices.data(), LONG(count), faces.data(), LONG(faces.size()), 0)))
        return nullptr;
    return mesh;
}

} // namespace

int main()
{
    const std::vector<size_t> sizes = {1000, 10000, 60000};
    std::vector<double> options, plain;
    TransformChoice choice;
    choice.scale = true;
    choice.scaleValue = CVec3{1.0001f, 1.0001f, 1.0001f};
    choice.position = true;
    choice.positionOption = PositionOption::Offset;
    choice.positionValue = CVec3{0.001f, 0, 0};
    for (size_t count : sizes) {
        const ComPtr<IMesh> mesh = MakeMesh(count);
        if (!mesh)
            return 1;
        const int runs = 9;
        CMat4 m = TransformOptionsMatrix(choice, TransformBounds{});
        plain.push_back(bench::MedianPer(count, runs, [&] { mesh->TransformMesh(&m, 1); }));
        options.push_back(bench::MedianPer(count, runs, [&] {
            const TransformBoundsTable bounds = MeasureBounds(nullptr, mesh.Get());
            ApplyTransformToModel(nullptr, nullptr, mesh.Get(), kTargetMesh, choice, bounds);
        }));
    }
    bench::PrintHeader("Transform Options on a mesh", sizes);
    bench::PrintRow("TransformMesh alone", plain);
    bench::PrintRow("Transform Options (bounds, apply)", options);
    bench::PrintGoal("Transform Options beside TransformMesh, largest", options.back() / plain.back(), 2);
    bench::PrintGoal("growth of Transform Options, small to large", options.back() / options.front(), 2);
    return 0;
}
