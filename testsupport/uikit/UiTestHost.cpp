/*
 * Lets toolkit code run in a test without a real host: posted messages, timer requests,
 * invalidations, fills and stretched images are written into vectors, while the drawing itself
 * still goes on to GDI and ends up in a memory bitmap. The fixture's constructor attaches the
 * screen to the surface's window and device context, then gives the root that screen and size. A
 * test then loads markup through a temporary file, starts the root, sends it messages and paints.
 */
#include "UiTestHost.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kinovane::testing {

CTestRoot::~CTestRoot()
{
    // Done here and not left to the base destructor, because there virtual calls no longer reach
    // this class's overrides.
    DestroyChildren();
}

LRESULT CTestRoot::PostMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    PostedMessage entry{message, wparam, lparam, {}};
    // The text is copied before the buffer is freed; the entry's wparam still holds the old
    // address and must not be read through.
    if (message == 0x8300 && wparam) {
        char* text = reinterpret_cast<char*>(wparam);
        entry.text = text;
        std::free(text); // the receiver owns the page name
    }
    posted.push_back(entry);
    return 1;
}

void CTestRoot::GetBaseFolder(char* buffer, std::size_t size)
{
    UiCopyText(baseFolder, buffer, size);
}

BOOL CRecordingScreen::KillTimer(UINT_PTR id)
{
    timers.push_back({false, id, 0});
    return TRUE;
}

UINT_PTR CRecordingScreen::SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC)
{
    // Only logged: no timer runs and the callback is never called. A call made to fail by
    // failTimers is in the log as well.
    timers.push_back({true, id, milliseconds});
    return failTimers ? 0 : 1;
}

BOOL CRecordingScreen::InvalidateRect(const RECT* rect)
{
    // A null rectangle, which means the whole window, is logged as 0, 0, 0, 0.
    invalidated.push_back(rect ? *rect : RECT{0, 0, 0, 0});
    return TRUE;
}

void CRecordingScreen::DrawImageStretched(int x, int y, int width, int height, int sourceX, int sourceY,
                                          int sourceWidth, int sourceHeight)
{
    images.push_back(
        {{x, y, x + width, y + height}, {sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight}});
    CGdiScreen::DrawImageStretched(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight);
}

void CRecordingScreen::FillRect(const RECT* rect, UiColor color)
{
    if (rect)
        fills.push_back({*rect, color});
    CGdiScreen::FillRect(rect, color);
}

namespace {

const wchar_t kSurfaceClass[] = L"KinovaneUiTestSurface";

void RegisterSurfaceClass()
{
    static bool registered = false;
    // Registering the same class twice in a process fails, so later surfaces skip it.
    if (registered)
        return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kSurfaceClass;
    RegisterClassW(&windowClass);
    registered = true;
}

} // namespace

CUiSurface::CUiSurface(int width, int height) : bitmap_(width, height)
{
    RegisterSurfaceClass();
    window_ = CreateWindowExW(0, kSurfaceClass, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SelectObject(bitmap_.Dc(), GetStockObject(DEFAULT_GUI_FONT));
    Clear(RGB(1, 2, 3));
}

CUiSurface::~CUiSurface()
{
    DestroyWindow(window_);
}

UiFixture::UiFixture(int width, int height) : surface(width, height)
{
    screen.Attach(surface.Window(), surface.Dc());
    root.SetScreen(&screen);
    root.SetPosition(0, 0, width, height);
}

UiFixture::~UiFixture()
{
    root.DestroyChildren();
}

void UiFixture::Load(const std::string& markup)
{
    const std::string path = WriteTempFile(markup);
    root.Load(path.c_str());
    DeleteFileA(path.c_str());
}

void UiFixture::Start()
{
    root.Create();
}

void UiFixture::PaintAll()
{
    root.AddDirtyRect({0, 0, surface.Width(), surface.Height()});
    root.Paint(&screen, root.GetRect());
}

LRESULT UiFixture::Send(UINT message, WPARAM wparam, LPARAM lparam, bool* handled)
{
    bool taken = false;
    const LRESULT result = root.RouteMessage(message, wparam, lparam, taken);
    if (handled)
        *handled = taken;
    return result;
}

LRESULT UiFixture::Click(int x, int y)
{
    // The move goes first so that the pointer is at the target before the press; only the
    // release's result is returned.
    Send(WM_MOUSEMOVE, 0, Point(x, y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
    return Send(WM_LBUTTONUP, 0, Point(x, y));
}

CUiElement* UiFixture::Find(const char* name)
{
    return dynamic_cast<CUiElement*>(root.FindByName(name));
}

std::string WriteTempFile(const std::string& text, const char* extension)
{
    static std::atomic<int> counter{0};
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    char name[MAX_PATH + 64];
    // GetTempPathA ends the folder with a backslash, so the format adds none. Process id and
    // counter keep names apart, as in kvui_1234_0.xml.
    std::snprintf(name, sizeof name, "%skvui_%lu_%d%s", folder, GetCurrentProcessId(), counter++, extension);
    if (FILE* file = std::fopen(name, "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    return name;
}

LRESULT CMessageSink::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    if (message == WM_COMMAND || (message >= 0x1480 && message <= 0x1482)) {
        messages.push_back({message, wparam, lparam});
        return 0;
    }
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

std::vector<int> CMessageSink::Of(UINT message) const
{
    std::vector<int> result;
    for (const Message& m : messages)
        if (m.message == message)
            result.push_back(int(m.wparam));
    return result;
}

LPARAM Point(int x, int y)
{
    // Going through short keeps negative coordinates: -5 becomes 0xFFFB, which a signed read turns
    // back into -5.
    return MAKELPARAM(WORD(short(x)), WORD(short(y)));
}

std::string TextOf(CUiNode* node, const char* attribute)
{
    char buffer[256] = {};
    if (!node || node->GetAttribute(attribute, buffer, sizeof buffer) != 0)
        return "<none>";
    return buffer;
}

} // namespace kinovane::testing
