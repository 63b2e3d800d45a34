// The clipboard, open for one window for the lifetime of this object, so that
// no early return leaves it open for the whole desktop. Another program may
// hold the clipboard for a moment (under Wine and X a clipboard manager often
// does right after a change): opening is tried again a few times before the
// session gives up.
#pragma once

#include <windows.h>

namespace kinovane {

class CClipboardSession {
public:
    explicit CClipboardSession(HWND window) noexcept
    {
        for (int attempt = 0; attempt < kAttempts && !open_; ++attempt) {
            if (attempt)
                Sleep(kPauseMs);
            open_ = OpenClipboard(window) != FALSE;
        }
    }
    ~CClipboardSession()
    {
        if (open_)
            CloseClipboard();
    }
    CClipboardSession(const CClipboardSession&) = delete;
    CClipboardSession& operator=(const CClipboardSession&) = delete;
    bool IsOpen() const noexcept { return open_; }

private:
    static constexpr int kAttempts = 10;
    static constexpr DWORD kPauseMs = 20;
    bool open_ = false;
};

} // namespace kinovane
