// What a frame of the 3D view costs per renderer: four empty panes beside a
// Clear and a Present alone, and one orthographic pane with grids of 61 to
// 6,001 lines each way beside the same lines sent straight to DrawLines.
// Both sides of each pair run in the same process on the same renderer
// object and show their frame the same way; the machine is shared, so the
// medians of many frames and their ratios are what to read.
#include "CharacterView.h"
#include "GridLines.h"
#include "ViewFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kinovane {
namespace {

using Clock = std::chrono::steady_clock;
using testing::CViewFixture;
using testing::ViewFixtureOptions;

constexpr int kFrames = 60;

double MedianMs(const std::function<void()>& frame)
{
    frame(); // warm up: first uploads, first batches
    std::vector<double> times;
    for (int i = 0; i < kFrames; ++i) {
        const auto start = Clock::now();
        frame();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// One frame of the view drawn and shown as a paint draws it.
void ViewFrame(CCharacterView* view)
{
    RedrawWindow(view->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// The same renderer, cleared and shown without the view's drawing.
void ClearAndPresent(CCharacterView* view, const std::vector<tagDeviceVertex>* lines)
{
    IScreenObject* screen = view->CurrentScreen();
    IScreenDevice* device = view->DrawingDevice();
    if (!screen->BeginFrame())
        return;
    RECT client{};
    GetClientRect(view->Handle(), &client);
    screen->SetClipRect(&client);
    device->Clear(0x00C4C4B4);
    if (lines) {
        device->Begin3D();
        const int total = int(lines->size());
        for (int first = 0; first < total; first += kViewBatchSize)
            device->DrawLines(lines->data() + first, std::min(kViewBatchSize, total - first));
        device->End3D();
    }
    screen->EndFrame();
    view->Presenter().Show(screen, view->Renderers().Device(), view->Handle());
}

void Measure(const char* renderer)
{
    const std::unique_ptr<CViewFixture> started = testing::StartBenchmarkView(renderer);
    if (!started)
        return;
    CViewFixture& ui = *started;
    CCharacterView* view = ui.View();
    ICharacterView* face = ui.Interface();
    std::printf("%-12s (frames %s)\n", renderer,
                view->Presenter().ReadsBack() ? "read back and painted into the child window" : "presented");

    face->put_Layout(layout4Corners);
    face->SetDisplayFlagsAll(0xFFFFFFFF, 0);
    const double empty = MedianMs([&] { ViewFrame(view); });
    const double plain = MedianMs([&] { ClearAndPresent(view, nullptr); });
    std::printf("  four empty panes: %7.3f ms a frame   Clear and Present alone: %7.3f ms   ratio %.2f\n", empty, plain,
                empty / plain);

    // One front pane filling the view, its grid alone.
    face->SetViewDir(3, viewFront);
    face->SetFocusPane(3);
    face->put_Layout(layoutSingle);
    face->SetDisplayFlags(3, 0xFFFFFFFF, SHOW_GRID);
    face->put_GridSpacing(10);
    CViewportPane& pane = view->Pane(3);
    for (float radius : {300.0f, 3000.0f, 30000.0f}) {
        face->put_GridRadius(radius);
        const PanePlacement placement = pane.Placement();
        const POINTFLOAT origin = pane.Camera().PlaneToScreen(viewFront, tagVertex3d{0, 0, 0}, placement);
        std::vector<tagDeviceVertex> lines;
        GridSettings grid{radius, 10, 5, DeviceColor(0xFFAFAFAF), DeviceColor(0xFF878787)};
        BuildScreenGrid(grid, pane.Camera().Scale(viewFront), origin.x + float(placement.pane.left),
                        origin.y + float(placement.pane.top), lines);
        const int eachWay = int(lines.size() / 4);
        const double framed = MedianMs([&] { ViewFrame(view); });
        const double direct = MedianMs([&] { ClearAndPresent(view, &lines); });
        const double perLine = 1000.0 * (framed - empty / 4) / double(2 * eachWay);
        std::printf("  grid of %5d lines each way: %7.3f ms a frame   same lines to DrawLines: %7.3f ms   ratio %.2f"
                    "   %.3f us a line\n",
                    eachWay, framed, direct, framed / direct, perLine);
    }
}

} // namespace
} // namespace kinovane

int main()
{
    OleInitialize(nullptr);
    std::printf("3D view frames: medians of %d frames, 640 x 480\n", kinovane::kFrames);
    for (const char* renderer : {"default", "ViewD3D9.dll", "ViewGL.dll"})
        kinovane::Measure(renderer);
    OleUninitialize();
    return 0;
}
