// Holds a key down through the system's input, as a user does, for as long
// as the object lives: what GetAsyncKeyState reads follows it (posted key
// messages leave the key state alone).
#pragma once

#include "WindowCapture.h"

#include <windows.h>

namespace kinovane::testing {

class CHeldKey {
public:
    explicit CHeldKey(WORD key) : key_(key) { Send(0); }
    ~CHeldKey() { Send(KEYEVENTF_KEYUP); }
    CHeldKey(const CHeldKey&) = delete;
    CHeldKey& operator=(const CHeldKey&) = delete;

private:
    void Send(DWORD flags)
    {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key_;
        input.ki.dwFlags = flags;
        SendInput(1, &input, sizeof input);
        PumpMessages();
    }
    WORD key_;
};

} // namespace kinovane::testing
