// Costs of the tool box: one drag step of the view through the pane and the
// tool's wrapper beside the same call on the tool itself, and picking a tool
// through the pane (list, browser, status text, history) beside telling the
// two tools directly. Built, not run by the tests; run it by hand under Wine:
// toolbox_bench.exe (a GoogleTest program: its one case prints the figures).
#include "BenchmarkTiming.h"
#include "ToolBoxFixture.h"

#include <cstdio>

using namespace kinovane;
using namespace kinovane::testing;

TEST_F(ToolBoxFixture, PrintsDragStepAndPickingCosts)
{
    const std::vector<size_t> sizes = {1000, 10000, 100000};
    ChooseCategory(L"Hide");
    ClickListed(L"Hide Vertex");
    CRecordingTool* tool = Tool(L"Hide Vertex");
    ASSERT_NE(tool, nullptr);
    // Once with a tool that does nothing (the road's own cost) and once with
    // one that writes a journal entry per call (a few hundred nanoseconds, a
    // small share of a real tool's step).
    for (const bool recording : {false, true}) {
        tool->recording = recording;
        bench::PrintHeader(recording ? "drag step, a tool with some work" : "drag step, a tool doing nothing", sizes);
        std::vector<double> direct, throughPane;
        for (size_t count : sizes) {
            direct.push_back(bench::MedianPer(count, 5, [&] {
                for (size_t i = 0; i < count; ++i)
                    tool->SetCurPoint(0, 3, 4, float(i % 300), 20.0f);
                journal_.clear();
            }));
            throughPane.push_back(bench::MedianPer(count, 5, [&] {
                for (size_t i = 0; i < count; ++i)
                    pane_->SetCurPoint(0, 3, 4, float(i % 300), 20.0f);
                journal_.clear();
            }));
        }
        bench::PrintRow("the tool directly", direct);
        bench::PrintRow("pane and wrapper", throughPane);
        std::printf("  ratio at the largest size: %.2fx, %.1f ns more a step (goal: at most 2x)\n",
                    throughPane.back() / direct.back(), throughPane.back() - direct.back());
    }
    tool->recording = false;

    const std::vector<size_t> picks = {100, 1000};
    bench::PrintHeader("picking a tool", picks);
    const ComPtr<IUserObject> vertex = Wrapper(L"Hide Vertex"), face = Wrapper(L"Hide Face");
    CRecordingTool* faceTool = Tool(L"Hide Face");
    std::vector<double> plain, picked;
    for (size_t count : picks) {
        plain.push_back(bench::MedianPer(count, 3, [&] {
            for (size_t i = 0; i < count; ++i) {
                (i % 2 ? faceTool : tool)->SetActive(0);
                (i % 2 ? tool : faceTool)->SetActive(1);
            }
            journal_.clear();
        }));
        picked.push_back(bench::MedianPer(count, 3, [&] {
            for (size_t i = 0; i < count; ++i)
                pane_->SelectTool(i % 2 ? vertex.Get() : face.Get(), nullptr, false, true);
            journal_.clear();
        }));
    }
    bench::PrintRow("SetActive on the two tools", plain);
    bench::PrintRow("the tool box's pick", picked);
}
