#include "RenderWindow.h"

namespace kinovane {

namespace {

constexpr wchar_t kRenderClassName[] = L"KinovaneViewRender";

RECT ClientOf(HWND view) noexcept
{
    RECT client{0, 0, 1, 1};
    if (view)
        GetClientRect(view, &client);
    client.right = client.right > 0 ? client.right : 1;
    client.bottom = client.bottom > 0 ? client.bottom : 1;
    return client;
}

} // namespace

HWND CRenderWindow::Create(HWND view) noexcept
{
    // Never shown: its frames are read back. WS_POPUP keeps it off the task bar.
    return CreateWindowOfClass(kRenderClassName, WS_EX_TOOLWINDOW, WS_POPUP, ClientOf(view), nullptr);
}

void CRenderWindow::Follow(HWND view) noexcept
{
    if (!Exists())
        return;
    const RECT client = ClientOf(view);
    SetWindowPos(Handle(), nullptr, 0, 0, client.right, client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

} // namespace kinovane
