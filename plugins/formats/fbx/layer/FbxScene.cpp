#include "FbxScene.h"

#include <cmath>
#include <utility>

namespace kinovane::fbx {

namespace {

// Frames per second by time mode; 0 where the mode has no rate of its own.
constexpr double kModeRates[] = {0.0,
                                 120.0,
                                 100.0,
                                 60.0,
                                 50.0,
                                 48.0,
                                 30.0,
                                 30.0,
                                 30000.0 / 1001.0,
                                 30000.0 / 1001.0,
                                 25.0,
                                 24.0,
                                 1000.0,
                                 24000.0 / 1001.0,
                                 0.0,
                                 96.0,
                                 72.0,
                                 60000.0 / 1001.0};

} // namespace

FbxMatrix FbxIdentity() noexcept
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

FbxMatrix FbxInverse(const FbxMatrix& m) noexcept
{
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? m[std::size_t(r * 4 + c)] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-300)
            return FbxIdentity();
        std::swap(a[col], a[pivot]);
        const double scale = 1.0 / a[col][col];
        for (double& v : a[col])
            v *= scale;
        for (int r = 0; r < 4; ++r)
            if (r != col && a[r][col] != 0.0) {
                const double f = a[r][col];
                for (int c = 0; c < 8; ++c)
                    a[r][c] -= f * a[col][c];
            }
    }
    FbxMatrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[std::size_t(r * 4 + c)] = a[r][c + 4];
    return out;
}

FbxMatrix FbxMultiply(const FbxMatrix& a, const FbxMatrix& b) noexcept
{
    FbxMatrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[std::size_t(r * 4 + k)] * b[std::size_t(k * 4 + c)];
            out[std::size_t(r * 4 + c)] = sum;
        }
    return out;
}

std::vector<std::array<std::uint32_t, 3>> FbxTriangulate(const FbxMesh& mesh, const FbxPolygon& polygon)
{
    std::vector<std::array<std::uint32_t, 3>> triangles;
    const std::uint32_t n = polygon.count;
    if (n < 3)
        return triangles;
    auto point = [&](std::uint32_t corner) -> const std::array<double, 4>& {
        return mesh.controlPoints[std::size_t(mesh.corners[polygon.first + corner])];
    };
    // The polygon's plane by Newell's normal; its two other axes are the
    // plane's coordinates.
    double normal[3] = {0, 0, 0};
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto &a = point(i), &b = point((i + 1) % n);
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    int drop = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (std::fabs(normal[axis]) > std::fabs(normal[drop]))
            drop = axis;
    const int u = (drop + 1) % 3, v = (drop + 2) % 3;
    const double turn = normal[drop] >= 0 ? 1.0 : -1.0;
    auto cross = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const auto &p = point(a), &q = point(b), &r = point(c);
        return turn * ((q[u] - p[u]) * (r[v] - p[v]) - (q[v] - p[v]) * (r[u] - p[u]));
    };
    bool convex = true;
    for (std::uint32_t i = 0; i < n && convex; ++i)
        convex = cross(i, (i + 1) % n, (i + 2) % n) >= 0.0;
    if (convex) {
        for (std::uint32_t k = 2; k < n; ++k)
            triangles.push_back({0, k - 1, k});
        return triangles;
    }
    std::vector<std::uint32_t> left(n);
    for (std::uint32_t i = 0; i < n; ++i)
        left[i] = i;
    auto inside = [&](std::uint32_t p, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return cross(a, b, p) >= 0.0 && cross(b, c, p) >= 0.0 && cross(c, a, p) >= 0.0;
    };
    std::size_t at = 0, tried = 0;
    while (left.size() > 3 && tried < left.size()) {
        const std::size_t count = left.size();
        const std::uint32_t a = left[(at + count - 1) % count], b = left[at % count], c = left[(at + 1) % count];
        bool ear = cross(a, b, c) > 0.0;
        for (std::size_t k = 0; ear && k < count; ++k) {
            const std::uint32_t p = left[k];
            ear = p == a || p == b || p == c || !inside(p, a, b, c);
        }
        if (ear) {
            triangles.push_back({a, b, c});
            left.erase(left.begin() + std::ptrdiff_t(at % count));
            tried = 0;
        } else {
            ++at;
            ++tried;
        }
        at %= left.size();
    }
    // What no ear could be cut from (corners in a line, a polygon that
    // crosses itself) is fanned.
    for (std::size_t k = 2; k < left.size(); ++k)
        triangles.push_back({left[0], left[k - 1], left[k]});
    return triangles;
}

const char* FbxMappingWord(FbxMapping mapping) noexcept
{
    switch (mapping) {
    case FbxMapping::ByControlPoint:
        return "ByVertice";
    case FbxMapping::ByPolygonVertex:
        return "ByPolygonVertex";
    case FbxMapping::ByPolygon:
        return "ByPolygon";
    case FbxMapping::AllSame:
        return "AllSame";
    case FbxMapping::None:
        break;
    }
    return "NoMappingInformation";
}

const char* FbxReferenceWord(FbxReference reference) noexcept
{
    switch (reference) {
    case FbxReference::Index:
        return "Index";
    case FbxReference::IndexToDirect:
        return "IndexToDirect";
    case FbxReference::Direct:
        break;
    }
    return "Direct";
}

double FbxTimeModeRate(int mode) noexcept
{
    return mode >= 0 && std::size_t(mode) < std::size(kModeRates) ? kModeRates[mode] : 0.0;
}

int FbxTimeModeOf(double framesPerSecond) noexcept
{
    for (std::size_t mode = 1; mode < std::size(kModeRates); ++mode)
        if (kModeRates[mode] > 0.0 && std::fabs(kModeRates[mode] - framesPerSecond) < 1e-8)
            return int(mode);
    return kFbxCustomTimeMode;
}

FbxTakeNode* FbxNode::TakeNamed(const std::string& take) noexcept
{
    for (FbxTakeNode& node : takes)
        if (node.name == take)
            return &node;
    return nullptr;
}

FbxScene::FbxScene()
{
    nodes.emplace_back().name = "RootNode";
}

std::size_t FbxScene::AddNode(const std::string& name, std::size_t parent)
{
    FbxNode node;
    node.name = name;
    node.parent = parent;
    nodes[parent].children.reserve(nodes[parent].children.size() + 1);
    nodes.push_back(std::move(node));
    nodes[parent].children.push_back(nodes.size() - 1);
    return nodes.size() - 1;
}

FbxTakeNode& FbxScene::TakeOf(std::size_t node, const std::string& take, bool& made)
{
    made = false;
    if (FbxTakeNode* found = nodes[node].TakeNamed(take))
        return *found;
    if (!TakeNamed(take))
        takes.push_back({take});
    made = true;
    FbxTakeNode& added = nodes[node].takes.emplace_back();
    added.name = take;
    return added;
}

FbxTake* FbxScene::TakeNamed(const std::string& take) noexcept
{
    for (FbxTake& listed : takes)
        if (listed.name == take)
            return &listed;
    return nullptr;
}

void FbxScene::SetTimeMode(double framesPerSecond) noexcept
{
    timeMode = FbxTimeModeOf(framesPerSecond);
    if (timeMode == kFbxCustomTimeMode)
        customFrameRate = framesPerSecond;
}

} // namespace kinovane::fbx
