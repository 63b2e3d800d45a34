#include "ModalWindow.h"

namespace kinovane::uikit {

namespace {

bool IsKeyMessage(UINT message) noexcept
{
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

bool IsWindowOrChild(HWND window, HWND candidate) noexcept
{
    return candidate && (candidate == window || IsChild(window, candidate));
}

} // namespace

INT_PTR RunModalWindow(HWND window) noexcept
{
    if (!IsWindow(window))
        return 0;
    HWND parent = GetParent(window);
    const bool parentWasEnabled = parent && IsWindowEnabled(parent);
    ShowWindow(window, SW_SHOWNORMAL);
    if (parent)
        EnableWindow(parent, FALSE);

    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The quit belongs to the outer loop: give it back. The window
            // goes now, so that nothing it holds outlives the caller's object.
            if (parent && parentWasEnabled)
                EnableWindow(parent, TRUE);
            DestroyWindow(window);
            PostQuitMessage(int(message.wParam));
            return 0;
        }
        if (got == -1)
            continue;
        bool deliver = true;
        if (IsKeyMessage(message.message) && IsWindowOrChild(window, message.hwnd))
            deliver = SendMessageW(window, kMsgModalKeyQuery, 0, reinterpret_cast<LPARAM>(&message)) != 0;
        if (deliver) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (message.message == kMsgEndModal && message.hwnd == window)
            break;
    }
    // The owner gets its input back before the window goes, so that the
    // activation moves to it and not to another program.
    if (parent && parentWasEnabled)
        EnableWindow(parent, TRUE);
    DestroyWindow(window);
    return INT_PTR(message.wParam);
}

void EndModalWindow(HWND window, INT_PTR result) noexcept
{
    PostMessageW(window, kMsgEndModal, WPARAM(result), 0);
}

} // namespace kinovane::uikit
