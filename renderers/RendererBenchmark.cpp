// Per renderer: frames per second of a skinned character drawn through
// DrawTriangles in batch-size pieces beside the same vertex buffers drawn
// with the raw API in one call, the cost per triangle from 5,000 to 50,000
// triangles, and 10,000 glyphs through DrawText beside the same number of
// quads through DrawImage. Built, not run by the tests.
#include "D3D9Screen.h"
#include "GLScreen.h"
#include "RendererHarness.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

using Clock = std::chrono::steady_clock;

// A grid of `triangles` triangles bent by two bones, skinned on the CPU into
// pre-transformed vertices every frame (the view's work before a draw).
class CSkinnedGrid {
public:
    explicit CSkinnedGrid(int triangles)
    {
        const int quads = triangles / 2;
        columns_ = int(std::sqrt(double(quads))) + 1;
        rows_ = (quads + columns_ - 1) / columns_;
        for (int r = 0; r <= rows_; ++r)
            for (int c = 0; c <= columns_; ++c)
                rest_.push_back({float(c) / float(columns_), float(r) / float(rows_)});
        for (int q = 0; q < quads; ++q) {
            const int r = q / columns_, c = q % columns_;
            const int a = r * (columns_ + 1) + c, b = a + 1, d = a + columns_ + 1, e = d + 1;
            for (int index : {a, b, d, b, e, d})
                indices_.push_back(index);
        }
        vertices_.resize(indices_.size());
    }
    // Bends the upper half by `angle` around the middle, weights blending
    // linearly across it; writes a triangle list.
    const std::vector<tagDeviceVertex>& Skin(float angle)
    {
        const float s = std::sin(angle), c = std::cos(angle);
        skinned_.resize(rest_.size());
        for (std::size_t i = 0; i < rest_.size(); ++i) {
            const float x = rest_[i].x, y = rest_[i].y, w = std::clamp(y * 2.0f - 0.5f, 0.0f, 1.0f);
            const float bx = 0.5f + (x - 0.5f) * c - (y - 0.5f) * s, by = 0.5f + (x - 0.5f) * s + (y - 0.5f) * c;
            skinned_[i] = {x * (1 - w) + bx * w, y * (1 - w) + by * w};
        }
        for (std::size_t i = 0; i < indices_.size(); ++i) {
            const Point& p = skinned_[std::size_t(indices_[i])];
            vertices_[i] = {20.0f + p.x * 280.0f,
                            220.0f - p.y * 200.0f,
                            0.5f,
                            1.0f,
                            0xFF000000u | std::uint32_t(i * 2654435761u >> 8),
                            0.0f,
                            0.0f};
        }
        return vertices_;
    }
    int Triangles() const { return int(indices_.size() / 3); }

private:
    struct Point {
        float x, y;
    };
    int columns_ = 0, rows_ = 0;
    std::vector<Point> rest_, skinned_;
    std::vector<int> indices_;
    std::vector<tagDeviceVertex> vertices_;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Waits until the device has done all drawing so far.
using Finish = std::function<void()>;

// Seconds per frame (median of 5 runs of `frames`); each frame waits for the
// device to finish, so the drawing is done when the clock stops.
double TimeFrames(CRendererHarness& harness, const Finish& finish, int frames, const std::function<void(int)>& draw)
{
    std::vector<double> runs;
    // The first run warms the driver's caches up and is not counted.
    for (int run = 0; run < 6; ++run) {
        const auto start = Clock::now();
        for (int f = 0; f < frames; ++f) {
            harness.BeginFrame();
            harness.Device()->Clear(0);
            draw(f);
            harness.EndFrame();
            finish();
        }
        if (run > 0)
            runs.push_back(std::chrono::duration<double>(Clock::now() - start).count() / frames);
    }
    return Median(runs);
}

void DrawInBatches(IScreenDevice* device, const std::vector<tagDeviceVertex>& vertices)
{
    int batch = 0;
    device->GetBatchSize(&batch);
    const std::size_t chunk = std::size_t(batch / 3 * 3);
    for (std::size_t first = 0; first < vertices.size(); first += chunk)
        device->DrawTriangles(vertices.data() + first, int(std::min(chunk, vertices.size() - first)));
}

void RawD3D9(CD3D9Screen& screen, const std::vector<tagDeviceVertex>& vertices)
{
    IDirect3DDevice9* device = screen.Device();
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(), sizeof(tagDeviceVertex));
}

void RawGL(const std::vector<tagDeviceVertex>& vertices)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLfloat projection[16] = {
        2.0f / float(viewport[2]), 0, 0, 0, 0, -2.0f / float(viewport[3]), 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(projection);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(4, GL_FLOAT, sizeof(tagDeviceVertex), &vertices[0].x);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(tagDeviceVertex), &vertices[0].color);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void RunRenderer(const char* name, IScreenDevice* device, IScreenObject* screen, bool direct3D,
                 const std::function<void(const std::vector<tagDeviceVertex>&)>& raw, const Finish& finish)
{
    CRendererHarness harness(device, screen, direct3D);
    if (!harness.Ready()) {
        std::printf("%s: the renderer could not start\n", name);
        return;
    }
    std::printf("\n%s: skinned character, DrawTriangles in batch-size pieces beside one raw draw\n", name);
    // What a frame costs with nothing drawn; the cost per triangle leaves it out.
    const double empty = TimeFrames(harness, finish, 20, [&](int) {
        device->Begin3D();
        device->End3D();
    });
    std::printf("an empty frame: %.2f ms\n", empty * 1e3);
    std::printf("%10s %12s %12s %16s %16s %8s\n", "triangles", "fps", "raw fps", "ns/triangle", "raw ns/triangle",
                "ratio");
    double smallest = 0, largest = 0;
    for (int triangles : {5000, 10000, 25000, 50000}) {
        CSkinnedGrid grid(triangles);
        const int frames = std::max(8, 250000 / triangles);
        const double ours = TimeFrames(harness, finish, frames, [&](int f) {
            device->Begin3D();
            DrawInBatches(device, grid.Skin(0.02f * float(f)));
            device->End3D();
        });
        const double plain = TimeFrames(harness, finish, frames, [&](int f) {
            device->Begin3D();
            raw(grid.Skin(0.02f * float(f)));
            device->End3D();
        });
        const double perTriangle = std::max(ours - empty, 0.0) / grid.Triangles() * 1e9;
        const double rawPerTriangle = std::max(plain - empty, 0.0) / grid.Triangles() * 1e9;
        (triangles == 5000 ? smallest : largest) = perTriangle;
        std::printf("%10d %12.1f %12.1f %16.1f %16.1f %8.2f\n", grid.Triangles(), 1.0 / ours, 1.0 / plain, perTriangle,
                    rawPerTriangle, ours / plain);
    }
    std::printf("cost per triangle at 50,000 / at 5,000: %.2f\n", largest / smallest);

    // 10,000 glyphs: 100 lines of 100 characters, beside 10,000 image quads.
    std::string line;
    for (int i = 0; i < 100; ++i)
        line += char('A' + i % 26);
    int w = 0, h = 0, format = 0;
    const UiHandle image = screen->CreateImage(256, 128, BGRA_8888, &w, &h, &format);
    const double text = TimeFrames(harness, finish, 10, [&](int) {
        for (int row = 0; row < 100; ++row) {
            const RECT rect{0, row * 2, kViewWidth, kViewHeight};
            screen->DrawText(line.c_str(), int(line.size()), &rect, 0, 0, uiTextTransparent);
        }
    });
    const double quads = TimeFrames(harness, finish, 10, [&](int) {
        const UiHandle previous = screen->SelectImage(image);
        for (int i = 0; i < 10000; ++i)
            screen->DrawImage((i % 100) * 3, (i / 100) * 2, 7, 14, (i % 26) * 8, 0);
        screen->SelectImage(previous);
    });
    screen->DestroyImage(image);
    const double textCost = std::max(text - empty, 0.0), quadCost = std::max(quads - empty, 0.0);
    std::printf("10,000 glyphs via DrawText: %.2f ms; 10,000 quads via DrawImage: %.2f ms; ratio %.2f\n",
                textCost * 1e3, quadCost * 1e3, textCost / std::max(quadCost, 1e-9));
}

} // namespace

int main()
{
    {
        auto* d3d9 = new CD3D9Screen();
        RunRenderer(
            "Direct3D 9", d3d9, d3d9, true,
            [&](const std::vector<tagDeviceVertex>& vertices) { RawD3D9(*d3d9, vertices); },
            [&] {
                // An event query signals when the device has done everything before it.
                ComPtr<IDirect3DQuery9> query;
                if (FAILED(d3d9->Device()->CreateQuery(D3DQUERYTYPE_EVENT, query.put())))
                    return;
                query->Issue(D3DISSUE_END);
                while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE)
                    Sleep(0);
            });
    }
    {
        auto* gl = new CGLScreen();
        RunRenderer("OpenGL", gl, gl, false, RawGL, [] { glFinish(); });
    }
    return 0;
}
