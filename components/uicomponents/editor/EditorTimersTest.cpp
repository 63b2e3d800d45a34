// The editor's timed behaviour, driven by real timers and messages: the
// hover report after the mouse rests beside a character, the auto-scroll
// while a drag hangs over an edge of the text, and the drag of the
// selection out of the editor through OLE drag and drop.
#include "EditorTestSupport.h"

#include <chrono>

namespace kinovane::testing {
namespace {

// A limit for waits on events that must come: long enough that only a hang
// reaches it on a busy machine.
constexpr int kHangLimitMs = 20000;

// Dispatches this thread's messages until `done` holds or `ms` pass.
template <class Done>
bool PumpUntil(Done done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
    return true;
}

size_t CountStarting(const std::vector<std::wstring>& log, const std::wstring& prefix)
{
    size_t count = 0;
    for (const std::wstring& line : log)
        count += line.rfind(prefix, 0) == 0;
    return count;
}

class EditorTimersTest : public EditorTest {
protected:
    // Moves the real cursor there too, so the editor's leave tracking does
    // not end the hover at once.
    void MoveTo(POINT client)
    {
        POINT screen = client;
        ClientToScreen(window_, &screen);
        SetCursorPos(screen.x, screen.y);
        Mouse(WM_MOUSEMOVE, client);
    }
    bool WaitForHover(int ms)
    {
        return PumpUntil([&] { return CountStarting(events_->log, L"Hover") > 0; }, ms);
    }
    POINTL Screen(POINT client)
    {
        ClientToScreen(window_, &client);
        return {client.x, client.y};
    }
};

TEST_F(EditorTimersTest, RestingBesideACharacterReportsItsPositionThenItsEnd)
{
    SetText("local value = 1\r\nreturn value");
    POINT point = PointOf(1, 3);
    point.x += 2;
    MoveTo(point);
    events_->log.clear();
    ASSERT_TRUE(WaitForHover(kHangLimitMs));
    EXPECT_EQ(events_->log, std::vector<std::wstring>{L"Hover 1 3 0"});

    // Resting on: nothing more until the mouse moves.
    events_->log.clear();
    EXPECT_FALSE(WaitForHover(450));

    // The next move ends the report, whether it moves on or leaves.
    point.x += 1;
    MoveTo(point);
    EXPECT_EQ(events_->log, std::vector<std::wstring>{L"Hover -1 -1 1"});
    events_->log.clear();
    ASSERT_TRUE(WaitForHover(kHangLimitMs));
    EXPECT_EQ(events_->log, std::vector<std::wstring>{L"Hover 1 3 0"});
    events_->log.clear();
    SendMessageW(window_, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(events_->log, std::vector<std::wstring>{L"Hover -1 -1 1"});
}

TEST_F(EditorTimersTest, LeavingBeforeTheDelayOrRestingFarFromTheTextReportsNothing)
{
    SetText("short\r\nline");
    events_->log.clear();
    MoveTo(PointOf(0, 2));
    SendMessageW(window_, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(WaitForHover(600));

    // Far right of the end of a line there is no character to report.
    POINT beyond = PointOf(0, 5);
    beyond.x += 200;
    MoveTo(beyond);
    EXPECT_FALSE(WaitForHover(600));
}

TEST_F(EditorTimersTest, ADragOverAnEdgeScrollsLineByLineUntilItLeaves)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + std::string(120, 'x') + "\r\n";
    SetText(text);
    // Both bars: without the horizontal one the view has no columns to scroll.
    ASSERT_EQ(editor_->put_ScrollBars(3), S_OK);
    ComPtr<IDropTarget> target;
    ASSERT_EQ(editor_.As(&target), S_OK);
    ComPtr<IDataObject> data;
    ASSERT_EQ(selection_.As(&data), S_OK);
    RECT client;
    GetClientRect(window_, &client);
    const POINT middle = PointOf(3, 10);

    struct Case {
        const char* edge;
        POINT at;
        const wchar_t* event;
        int direction; // +1: positions grow, -1: they shrink
    } cases[] = {
        {"bottom", {middle.x, client.bottom - 2}, L"VScroll", +1},
        {"top", {middle.x, 1}, L"VScroll", -1},
        {"right", {client.right - 2, middle.y}, L"HScroll", +1},
        {"left", {PointOf(3, 0).x, middle.y}, L"HScroll", -1},
    };
    for (const Case& c : cases) {
        events_->log.clear();
        DWORD effect = DROPEFFECT_MOVE;
        ASSERT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, Screen(c.at), &effect), S_OK) << c.edge;
        ASSERT_TRUE(PumpUntil([&] { return CountStarting(events_->log, c.event) >= 3; }, kHangLimitMs)) << c.edge;
        // One line or column a tick, in the edge's direction.
        std::vector<long> positions;
        for (const std::wstring& line : events_->log)
            if (line.rfind(c.event, 0) == 0)
                positions.push_back(std::stol(line.substr(wcslen(c.event) + 1)));
        for (size_t i = 1; i < positions.size(); ++i)
            EXPECT_EQ(positions[i] - positions[i - 1], c.direction) << c.edge;
        ASSERT_EQ(target->DragLeave(), S_OK);
        events_->log.clear();
        PumpUntil([] { return false; }, 120);
        EXPECT_EQ(CountStarting(events_->log, c.event), 0u) << c.edge;
    }

    // Over the middle of the text nothing scrolls. The view goes back to the
    // top left first: how far the edges scrolled depends on the timer.
    selection_->MoveTo(0, 0, selMove, 3);
    events_->log.clear();
    DWORD effect = DROPEFFECT_MOVE;
    ASSERT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, Screen(PointOf(8, 4)), &effect), S_OK);
    PumpUntil([] { return false; }, 120);
    EXPECT_EQ(CountStarting(events_->log, L"VScroll") + CountStarting(events_->log, L"HScroll"), 0u);
    target->DragLeave();
}

// A drop target in a window of its own under the cursor: answers the
// effect it was given and writes down the text dropped on it.
class EffectDropTarget final : public CComObject<IDropTarget> {
public:
    explicit EffectDropTarget(DWORD effect) : effect_(effect) {}
    std::vector<std::string> dropped;
    STDMETHODIMP DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) noexcept override { return Answer(effect); }
    STDMETHODIMP DragOver(DWORD, POINTL, DWORD* effect) noexcept override { return Answer(effect); }
    STDMETHODIMP DragLeave() noexcept override { return S_OK; }
    STDMETHODIMP Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) noexcept override
    {
        FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (SUCCEEDED(data->GetData(&format, &medium)) && medium.tymed == TYMED_HGLOBAL) {
            dropped.emplace_back(static_cast<const char*>(GlobalLock(medium.hGlobal)));
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        return Answer(effect);
    }

private:
    HRESULT Answer(DWORD* effect)
    {
        *effect &= effect_;
        return S_OK;
    }
    DWORD effect_;
};

// A window class that answers hit tests (a static control lets the drag
// look through it).
const wchar_t* PlainWindowClass()
{
    static const ATOM atom = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"EditorTestDropWindow";
        return RegisterClassW(&wc);
    }();
    return reinterpret_cast<const wchar_t*>(static_cast<ULONG_PTR>(atom));
}

TEST_F(EditorTimersTest, DraggingTheSelectionOutMovesOrCopiesItByTheTargetsAnswer)
{
    struct Case {
        const char* name;
        DWORD answer;
        std::string text;
        size_t drops;
    } cases[] = {
        {"move", DROPEFFECT_MOVE, "one three", 1},
        {"copy", DROPEFFECT_COPY, "one two three", 1},
        {"refused", DROPEFFECT_NONE, "one two three", 0},
    };
    for (const Case& c : cases) {
        SetText("one two three");
        selection_->MoveTo(4, 0, selMove, 0);
        selection_->MoveTo(8, 0, selExtend, 0);

        HWND window = CreateWindowExW(WS_EX_TOPMOST, PlainWindowClass(), L"drop target", WS_POPUP | WS_VISIBLE, 700,
                                      500, 200, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        ComPtr<EffectDropTarget> target;
        target.Attach(new EffectDropTarget(c.answer));
        ASSERT_EQ(RegisterDragDrop(window, target.Get()), S_OK);
        SetCursorPos(800, 600);
        ASSERT_TRUE(PumpUntil(
            [&] {
                POINT cursor;
                return GetCursorPos(&cursor) && WindowFromPoint(cursor) == window;
            },
            kHangLimitMs))
            << c.name;

        // Pressing inside the selection starts the drag; the real button is
        // up, so the drop happens where the cursor stands.
        Mouse(WM_LBUTTONDOWN, PointOf(0, 5));
        ASSERT_EQ(target->dropped.size(), c.drops) << c.name;
        if (c.drops) {
            EXPECT_EQ(target->dropped[0], "two ") << c.name;
        }
        EXPECT_EQ(Text(), c.text) << c.name;
        Mouse(WM_LBUTTONUP, PointOf(0, 5));

        RevokeDragDrop(window);
        DestroyWindow(window);
    }
}

} // namespace
} // namespace kinovane::testing
