/*
 * Creates windows tied to C++ objects and gives small helpers for text queries and system-colour
 * fills. CreateWindowOfClass registers the class on first use and passes the object along as the
 * creation parameter. HandleMessage is the fallback for messages a derived class does not take.
 */
#include "Window.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>

namespace kinovane::uikit {

HINSTANCE CodeModule() noexcept
{
    HMODULE module = nullptr;
    // The function's own address finds the module holding this code, be it a DLL or the program.
    // The reference count stays unchanged, so there is nothing to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CodeModule), &module);
    return module;
}

namespace {

bool EnsureClass(const wchar_t* className, WNDPROC procedure) noexcept
{
    static std::mutex mutex;
    static std::set<std::wstring> registered;
    try {
        std::lock_guard lock(mutex);
        if (registered.count(className))
            return true;
        WNDCLASSEXW wc{sizeof(wc)};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = procedure;
        wc.hInstance = CodeModule();
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = className;
        // A class that already exists counts as success. This also covers a registration whose
        // insert into the set failed for lack of memory: the next call gets here again and
        // succeeds.
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return false;
        registered.insert(className);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

CWindowBase::~CWindowBase()
{
    if (window_ && IsWindow(window_)) {
        // The object is going: the window must not call back into it.
        WindowRouting<CWindowBase>::Detach(window_);
        DestroyWindow(window_);
    }
    window_ = nullptr;
}

HWND CWindowBase::CreateWindowOfClass(const wchar_t* className, DWORD exStyle, DWORD style, const RECT& rect,
                                      HWND parent, UINT_PTR id) noexcept
{
    // One object serves one window at a time; a second request fails.
    if (window_ || !EnsureClass(className, &WindowRouting<CWindowBase>::Procedure))
        return nullptr;
    HWND made = CreateWindowExW(exStyle, className, L"", style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(id), CodeModule(), this);
    return made;
}

LRESULT CWindowBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Default(message, wParam, lParam);
}

LRESULT AnswerTextQuery(UINT message, WPARAM wParam, LPARAM lParam, std::wstring_view text) noexcept
{
    if (message == WM_GETTEXTLENGTH)
        return LRESULT(text.size());
    auto* buffer = reinterpret_cast<wchar_t*>(lParam);
    if (message != WM_GETTEXT || wParam == 0 || !buffer)
        return 0;
    // wParam counts the terminator too: a buffer of 4 takes "Mod" of "Model" and a null, and the
    // answer is 3.
    const std::size_t count = std::min<std::size_t>(text.size(), std::size_t(wParam) - 1);
    text.copy(buffer, count);
    buffer[count] = L'\0';
    return LRESULT(count);
}

void FillSysColor(HDC dc, const RECT& rect, int sysColor) noexcept
{
    // The system owns this brush, so it must not be deleted.
    FillRect(dc, &rect, GetSysColorBrush(sysColor));
}

} // namespace kinovane::uikit
