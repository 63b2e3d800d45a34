/*
 * Hosts a splitter control in a plain pop-up window, fills it with panes and arrays, and writes
 * its layout as text that a test can compare. A HostedSplitter comes first and gives the root
 * array; AddPane and AddArray then build below it, and DescribeTree walks the result through the
 * child and parent interfaces. Failures while building are reported with EXPECT, so the helpers
 * return a null pointer instead of ending the test.
 */
#include "SplitterFixture.h"

#include <sstream>

namespace kinovane::testing {

namespace {

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Writes one line per node, two spaces deeper for each level, and then the node's children in
// order. A pane at the second level reads "  Left: 0 0 198 300".
void DescribeNode(IQdSplitterChild* child, int depth, std::wostringstream& out)
{
    short kind = -1;
    child->get_ChildType(&kind);
    short state = 0;
    child->get_VisibleState(&state);
    out << std::wstring(depth * 2, L' ');
    if (kind == 0) {
        ComPtr<IQdPane> pane;
        child->QueryInterface(IID_IQdPane, pane.put_void());
        BSTR caption = nullptr;
        pane->get_Caption(&caption);
        out << (caption ? caption : L"(pane)");
        // The caption returned belongs to the caller. SysFreeString accepts null, so a pane
        // without a caption needs no case of its own.
        SysFreeString(caption);
    } else {
        out << (kind == 1 ? L"tabs" : L"array");
    }
    out << L": " << Describe(RectOf(child));
    // Only the low three bits decide: 3 and 11 add nothing, while 1 adds " state 1". The number
    // written is the whole state, not the masked one.
    if (kind == 0 && (state & 7) != 3)
        out << L" state " << state;
    out << L"\n";
    if (kind == 0)
        return;
    ComPtr<IQdSplitterParent> parent;
    child->QueryInterface(IID_IQdSplitterParent, parent.put_void());
    long count = 0;
    parent->get_Count(&count);
    for (long i = 0; i < count; ++i) {
        ComPtr<IQdSplitterChild> inner;
        parent->GetChild(i, inner.put());
        DescribeNode(inner.Get(), depth + 1, out);
    }
}

} // namespace

HWND CreateTestWindow(int clientWidth, int clientHeight) noexcept
{
    // A class name can be registered only once per process, so the static makes the first call do
    // it and later windows reuse the class.
    static ATOM atom = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = TestWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = L"KinovaneSplitterTestFrame";
        return RegisterClassW(&windowClass);
    }();
    (void)atom;
    // Turns the wanted client size into the size of the whole window, so the splitter gets exactly
    // the area asked for.
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRect(&frame, WS_POPUP, FALSE);
    HWND window = CreateWindowExW(0, L"KinovaneSplitterTestFrame", L"Splitter test",
                                  WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return window;
}

HostedSplitter::HostedSplitter(int width, int height)
{
    frame = CreateTestWindow(width, height);
    EXPECT_NE(frame, nullptr);
    EXPECT_EQ(CControlHost::CreateInstance(&host), S_OK);
    ComPtr<IDispatch> control;
    EXPECT_EQ(CreateHostedControl(host, frame, nullptr, kSplitterClassString, 0, 0, width, height, control.put(), TRUE),
              S_OK);
    if (control) {
        EXPECT_EQ(control.As(&splitter), S_OK);
    }
    if (splitter) {
        EXPECT_EQ(splitter->get_Root(root.put()), S_OK);
    }
}

HostedSplitter::~HostedSplitter()
{
    // The order matters: the references into the control go first, then the host detaches the
    // control and is released, and the frame that holds their windows is destroyed last.
    root = nullptr;
    splitter = nullptr;
    if (host) {
        host->DetachControl();
        host->Release();
    }
    if (frame)
        DestroyWindow(frame);
}

void HostedSplitter::Resize(int width, int height)
{
    // Only the control is told its new place; the frame window keeps its size.
    RECT place{0, 0, width, height};
    host->OnPosRectChange(&place);
}

ComPtr<IQdPane> AddPane(IQdPaneArray* array, long index, long size, const wchar_t* caption, HWND splitterWindow)
{
    ComPtr<IQdPane> pane;
    EXPECT_EQ(array->CreatePane(nullptr, index, size, pane.put()), S_OK);
    if (!pane)
        return pane;
    // The string stays the caller's after put_Caption, so it is freed here.
    BSTR text = SysAllocString(caption);
    pane->put_Caption(text);
    SysFreeString(text);
    // Without a splitter window the pane is left without a window of its own. A window made here
    // is a child of the splitter's and is destroyed along with it.
    if (splitterWindow) {
        HWND window = CreateWindowExW(0, L"STATIC", caption, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, splitterWindow,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
        pane->put_WindowHandle(window);
    }
    return pane;
}

ComPtr<IQdPaneArray> AddArray(IQdPaneArray* array, long index, long size)
{
    ComPtr<IQdPaneArray> made;
    EXPECT_EQ(array->CreateArray(index, size, made.put()), S_OK);
    return made;
}

ComPtr<IQdSplitterChild> AsChild(IUnknown* node)
{
    ComPtr<IQdSplitterChild> child;
    if (node)
        node->QueryInterface(IID_IQdSplitterChild, child.put_void());
    return child;
}

RECT RectOf(IUnknown* node)
{
    ComPtr<IQdSplitterChild> child = AsChild(node);
    LONG x = 0, y = 0, width = 0, height = 0;
    // Position and size become edges: 10, 20 with 100 by 50 gives 10 20 110 70. A null node gives
    // an empty rectangle at 0, 0.
    if (child)
        child->GetPosition(&x, &y, &width, &height);
    return RECT{x, y, x + width, y + height};
}

std::wstring Describe(const RECT& rect)
{
    std::wostringstream out;
    out << rect.left << L' ' << rect.top << L' ' << rect.right << L' ' << rect.bottom;
    return out.str();
}

std::wstring DescribeTree(IQdPaneArray* root)
{
    std::wostringstream out;
    ComPtr<IQdSplitterChild> child = AsChild(root);
    // A null root gives an empty text.
    if (child)
        DescribeNode(child.Get(), 0, out);
    return out.str();
}

} // namespace kinovane::testing
