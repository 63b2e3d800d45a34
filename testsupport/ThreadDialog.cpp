#include "ThreadDialog.h"

#include <string>

namespace kinovane::testing {

HWND FindThreadDialog()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (std::wstring(name) != L"#32770")
                return TRUE;
            *reinterpret_cast<HWND*>(data) = window;
            return FALSE;
        },
        LPARAM(&found));
    return found;
}

} // namespace kinovane::testing
