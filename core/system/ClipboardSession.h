// The clipboard, open for one window for the lifetime of this object, so that
// no early return leaves it open for the whole desktop.
#pragma once

#include <windows.h>

namespace kinovane {

class CClipboardSession {
public:
    explicit CClipboardSession(HWND window) noexcept : open_(OpenClipboard(window) != FALSE) {}
    ~CClipboardSession()
    {
        if (open_)
            CloseClipboard();
    }
    CClipboardSession(const CClipboardSession&) = delete;
    CClipboardSession& operator=(const CClipboardSession&) = delete;
    bool IsOpen() const noexcept { return open_; }

private:
    bool open_;
};

} // namespace kinovane
