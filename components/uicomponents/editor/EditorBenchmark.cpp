// Loads a text of N lines into the code editor, makes 10,000 single-character
// insertions at scattered places through its selection, and paints one
// screen; beside it the same insertions into a plain vector of lines. N grows
// from 1,000 to 100,000 lines to show how the cost per insertion grows.
// Goal: the insertions into 100,000 lines within 3x of the plain vector.
#include "CreateFromDll.h"
#include "LustranoUI_h.h"
#include "com/ComPtr.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// The shortest line, for 0, has 11 + 1 + 11 + 1 + 17 = 41 characters before its break, so the
// columns 0 to 19 that Run picks lie inside the text at first and stay inside as the lines grow.
std::wstring LuaLine(int i)
{
    return L"local value" + std::to_wstring(i) + L" = compute(" + std::to_wstring(i % 97) + L", \"text\") -- note\r\n";
}

// Milliseconds, where the two insertion fields are totals over all kInserts insertions.
struct Result {
    double load, inserts, paint, vectorInserts;
};

// Returns all zeros when the control cannot be created. Allocation of the test strings and the
// choice of places happen outside the timed stretches.
Result Run(int lineCount, HWND host)
{
    constexpr int kInserts = 10000;
    Result result{};
    ComPtr<IQdEdit> editor;
    if (FAILED(CreateFromDll(L"LustranoUI.dll", CLSID_QdEdit, __uuidof(IQdEdit), editor.put_void())))
        return result;
    ComPtr<IOleObject> ole;
    editor.As(&ole);
    RECT rect = {0, 0, 800, 600};
    // Activation in place gives the control its window, which the WM_PRINTCLIENT measurement below
    // needs.
    ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host, &rect);
    ComPtr<IOleWindow> window;
    editor.As(&window);
    HWND hwnd = nullptr;
    window->GetWindow(&hwnd);

    std::wstring text;
    std::vector<std::string> plain;
    for (int i = 0; i < lineCount; ++i) {
        const std::wstring line = LuaLine(i);
        text += line;
        // Narrows character by character. The text is plain ASCII, so a column means the same
        // place here and in the editor.
        plain.emplace_back(line.begin(), line.end());
    }
    BSTR all = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    auto start = Clock::now();
    editor->put_Text(all);
    result.load = Milliseconds(Clock::now() - start);
    SysFreeString(all);

    // The fixed seed repeats the same sequence on each run, and both insertion loops walk the same
    // places.
    std::mt19937 random(7);
    std::vector<std::pair<int, int>> places(kInserts);
    for (auto& place : places)
        place = {static_cast<int>(random() % lineCount), static_cast<int>(random() % 20)};

    ComPtr<IQdTextSelection> selection;
    editor->get_Selection(selection.put());
    BSTR letter = SysAllocString(L"x");
    start = Clock::now();
    for (const auto& [line, column] : places) {
        // MoveTo takes the column before the line, while the pair holds the line first.
        selection->MoveTo(column, line, selMove, 0);
        selection->put_Text(letter);
    }
    result.inserts = Milliseconds(Clock::now() - start);
    SysFreeString(letter);

    start = Clock::now();
    for (const auto& [line, column] : places)
        plain[line].insert(static_cast<size_t>(column), 1, 'x');
    result.vectorInserts = Milliseconds(Clock::now() - start);

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 800, 600);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Scrolling to the middle of the text happens before the clock starts, so only the drawing is
    // timed.
    selection->MoveTo(0, lineCount / 2, selMove, 1);
    start = Clock::now();
    SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    // GDI may queue drawing calls; without the flush the queued ones could fall outside the
    // measured time.
    GdiFlush();
    result.paint = Milliseconds(Clock::now() - start);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    ole->Close(OLECLOSE_NOSAVE);
    return result;
}

} // namespace

int main()
{
    OleInitialize(nullptr);
    HWND host = CreateWindowExW(0, L"STATIC", L"benchmark", WS_OVERLAPPEDWINDOW, 0, 0, 820, 640, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    std::printf("%9s %10s %14s %12s %10s %16s %12s %9s\n", "lines", "load ms", "10k inserts ms", "us/insert",
                "paint ms", "vector inserts ms", "us/insert", "x vector");
    double first = 0, last = 0, ratio = 0;
    for (int lines : {1000, 10000, 100000}) {
        const Result r = Run(lines, host);
        ratio = r.inserts / r.vectorInserts;
        // 10,000 insertions taking r.inserts milliseconds cost r.inserts * 1000 / 10,000
        // microseconds each, hence the division by 10: 25 ms is 2.5 us. After the loop, ratio and
        // last still hold the figures of the final size, which the summary prints.
        std::printf("%9d %10.1f %14.1f %12.2f %10.2f %16.2f %12.3f %9.2f\n", lines, r.load, r.inserts, r.inserts / 10.0,
                    r.paint, r.vectorInserts, r.vectorInserts / 10.0, ratio);
        if (first == 0)
            first = r.inserts;
        last = r.inserts;
    }
    std::printf("\ninserts into 100,000 lines: %.2fx the plain vector (goal 3x: %s); cost per insert from 1,000 to "
                "100,000 lines: %.2fx\n",
                ratio, ratio <= 3 ? "met" : "NOT met", last / first);
    DestroyWindow(host);
    OleUninitialize();
    return 0;
}
