// Two ways to hold keys in a test. CHeldKey holds a key down through the
// system's input, as a user does, for as long as the object lives: what
// GetAsyncKeyState reads follows it (posted key messages leave the key state
// alone). CThreadKeys sets this thread's key state alone, which GetKeyState
// and GetKeyboardState read, and puts the one before back at its end.
#pragma once

#include "WindowCapture.h"

#include <windows.h>

#include <initializer_list>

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

class CThreadKeys {
public:
    // These keys down, every other key up.
    explicit CThreadKeys(std::initializer_list<int> down)
    {
        GetKeyboardState(saved_);
        BYTE state[256] = {};
        for (int key : down)
            state[key & 0xFF] = 0x80;
        SetKeyboardState(state);
    }
    ~CThreadKeys() { SetKeyboardState(saved_); }
    CThreadKeys(const CThreadKeys&) = delete;
    CThreadKeys& operator=(const CThreadKeys&) = delete;

private:
    BYTE saved_[256]{};
};

} // namespace kinovane::testing
