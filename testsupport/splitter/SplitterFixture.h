// A splitter of the library hosted as the program hosts it: created from its
// "local@" class string in a top-level window, with helpers that build trees
// and read them back as rectangles.
#pragma once

#include "com/ComPtr.h"
#include "ControlHost.h"
#include "LustranoUI_h.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kinovane::testing {

inline constexpr wchar_t kSplitterClassString[] = L"local@LustranoUI.dll/{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}";

// A plain top-level window of the test's own class.
HWND CreateTestWindow(int clientWidth, int clientHeight) noexcept;

// One splitter in a window; everything is torn down with the fixture.
class HostedSplitter {
public:
    HostedSplitter(int width, int height);
    ~HostedSplitter();
    HostedSplitter(const HostedSplitter&) = delete;
    HostedSplitter& operator=(const HostedSplitter&) = delete;

    IQdSplitter* operator->() const { return splitter.Get(); }
    // Gives the splitter window a new client size.
    void Resize(int width, int height);
    HWND Window() const { return host ? host->ControlWindow() : nullptr; }

    HWND frame = nullptr;
    CControlHost* host = nullptr;
    ComPtr<IQdSplitter> splitter;
    ComPtr<IQdPaneArray> root;
};

// A pane with a caption (and a plain child window of the splitter's window
// when withWindow is set).
ComPtr<IQdPane> AddPane(IQdPaneArray* array, long index, long size, const wchar_t* caption,
                        HWND splitterWindow = nullptr);
ComPtr<IQdPaneArray> AddArray(IQdPaneArray* array, long index, long size);

ComPtr<IQdSplitterChild> AsChild(IUnknown* node);
RECT RectOf(IUnknown* node);
std::wstring Describe(const RECT& rect);

// The rectangles of every node of the tree in pre-order, one line each,
// "caption: l t r b" for panes and "array: ..." or "tabs: ..." for
// containers; hidden nodes are marked.
std::wstring DescribeTree(IQdPaneArray* root);

} // namespace kinovane::testing
