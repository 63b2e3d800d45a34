// Test fixtures of the toolkit: a root that answers the host operations, a
// screen that records what it is asked, a memory surface to read pixels
// from, and a node that records the events it receives.
#pragma once

#include "GdiScreen.h"
#include "UiRoot.h"
#include "WindowCapture.h"

#include <string>
#include <vector>

namespace kinovane::testing {

struct PostedMessage {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    std::string text; // the page name of a show-page message (freed here)
};

class CTestRoot : public CUiRoot {
public:
    ~CTestRoot() override;
    LRESULT PostMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    bool HostHasFocus() override { return hostFocus; }
    POINT GetCursorPoint() override { return cursor; }
    void GetBaseFolder(char* buffer, std::size_t size) override;
    void OnHostMouseEnter() override { ++hostEnters; }
    void OnHostMouseLeave() override { ++hostLeaves; }
    void Commit() override { ++commits; }

    bool hostFocus = true;
    POINT cursor{0, 0};
    std::string baseFolder;
    std::vector<PostedMessage> posted;
    int hostEnters = 0, hostLeaves = 0, commits = 0;
};

// A screen that logs timers, invalidations and image copies on top of GDI.
class CRecordingScreen : public CGdiScreen {
public:
    struct TimerCall {
        bool set;
        UINT_PTR id;
        UINT milliseconds;
    };
    struct ImageCall {
        RECT target;
        RECT source;
    };
    BOOL KillTimer(UINT_PTR id) override;
    UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC callback) override;
    BOOL InvalidateRect(const RECT* rect) override;
    void DrawImageStretched(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                            int sourceHeight) override;
    void FillRect(const RECT* rect, UiColor color) override;

    std::vector<TimerCall> timers;
    std::vector<RECT> invalidated;
    std::vector<ImageCall> images;
    std::vector<std::pair<RECT, UiColor>> fills;
    bool failTimers = false;
};

// A hidden window with a 32-bit memory bitmap that a screen draws into.
class CUiSurface {
public:
    CUiSurface(int width, int height);
    ~CUiSurface();
    CUiSurface(const CUiSurface&) = delete;
    CUiSurface& operator=(const CUiSurface&) = delete;

    HWND Window() const { return window_; }
    HDC Dc() const { return bitmap_.Dc(); }
    int Width() const { return bitmap_.Width(); }
    int Height() const { return bitmap_.Height(); }
    // The pixel as a colour reference (red in the low byte).
    COLORREF Pixel(int x, int y) const { return bitmap_.Pixel(x, y); }
    void Clear(COLORREF color) { bitmap_.Fill(color); }
    // Writes the bitmap as a PNG file; false when encoding fails.
    bool SavePng(const std::wstring& path) const { return bitmap_.SavePng(path); }

private:
    HWND window_ = nullptr;
    CMemoryBitmap bitmap_;
};

// A root with a recording screen over a surface, sized to the surface.
struct UiFixture {
    explicit UiFixture(int width = 400, int height = 300);
    ~UiFixture();
    // Writes `markup` to a temporary file and loads it into the root.
    void Load(const std::string& markup);
    // Host's create after loading: frees the root's redraw lock.
    void Start();
    // Marks everything dirty and paints into the surface.
    void PaintAll();
    LRESULT Send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0, bool* handled = nullptr);
    LRESULT Click(int x, int y);
    CUiElement* Find(const char* name);

    CUiSurface surface;
    CRecordingScreen screen;
    CTestRoot root;
};

// Records the events that are forwarded to it.
class CEventLog : public CUiNode {
public:
    void FireEvent(const char* event) override { events.emplace_back(event); }
    // Registers for `event` on `source`.
    void Watch(CUiNode* source, const char* event) { source->AddListener(event, this, true); }
    std::vector<std::string> events;
};

// A parent element that records the notifications its children send.
class CMessageSink : public CUiElement {
public:
    struct Message {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
    };
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    // The wparams of the messages of one kind, in order.
    std::vector<int> Of(UINT message) const;
    std::vector<Message> messages;
};

// Writes text to a new temporary file; answers its path.
std::string WriteTempFile(const std::string& text, const char* extension = ".xml");

LPARAM Point(int x, int y);
std::string TextOf(CUiNode* node, const char* attribute);

} // namespace kinovane::testing
