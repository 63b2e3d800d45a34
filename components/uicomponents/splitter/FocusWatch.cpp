/*
 * Subclasses windows with the pane's pointer as reference data, so that focus messages, and for a
 * floating window its other messages too, reach the pane. The pointer is not counted: the pane
 * must unwatch its windows, and its floating window must be destroyed or handed on, before it
 * goes.
 */
#include "FocusWatch.h"
#include "Pane.h"

#include <commctrl.h>

namespace kinovane {
namespace {

// A subclass is known by its procedure and id together; setting the same pair again replaces the
// pane instead of adding a second subclass.
constexpr UINT_PTR kFocusWatchId = 0x51d0;
constexpr UINT_PTR kFloatingId = 0x51d1;
// Names the watching pane on each watched window, so that the pane of the
// window that lost the focus can be told.
constexpr wchar_t kWatchingPane[] = L"Kinovane.WatchingPane";

LRESULT CALLBACK FocusWatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR data) noexcept
{
    if (message == WM_SETFOCUS) {
        auto* pane = reinterpret_cast<CPane*>(data);
        // For WM_SETFOCUS, wParam is the window that lost the focus and may be null, which
        // WatchingPane accepts.
        pane->FocusArrived(reinterpret_cast<HWND>(wParam));
    } else if (message == WM_NCDESTROY) {
        RemovePropW(window, kWatchingPane);
        RemoveWindowSubclass(window, FocusWatchProc, id);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK FloatingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                              DWORD_PTR data) noexcept
{
    // The last message a window gets, so the subclass is taken off here and the pane does not see
    // it.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, FloatingProc, id);
        return DefSubclassProc(window, message, wParam, lParam);
    }
    return reinterpret_cast<CPane*>(data)->FloatingMessage(window, message, wParam, lParam);
}

BOOL CALLBACK WatchChild(HWND child, LPARAM pane) noexcept
{
    // The property is set only where the subclass took hold. TRUE is returned either way, so one
    // refusal does not end the enumeration.
    if (SetWindowSubclass(child, FocusWatchProc, kFocusWatchId, static_cast<DWORD_PTR>(pane)))
        SetPropW(child, kWatchingPane, reinterpret_cast<HANDLE>(pane));
    return TRUE;
}

BOOL CALLBACK UnwatchChild(HWND child, LPARAM) noexcept
{
    RemoveWindowSubclass(child, FocusWatchProc, kFocusWatchId);
    RemovePropW(child, kWatchingPane);
    return TRUE;
}

} // namespace

void WatchFocus(CPane* pane, HWND window) noexcept
{
    if (!IsWindow(window))
        return;
    const LPARAM data = reinterpret_cast<LPARAM>(pane);
    WatchChild(window, data);
    // Reaches grandchildren too but not the window itself, hence the separate call above.
    EnumChildWindows(window, WatchChild, data);
}

void UnwatchFocus(HWND window) noexcept
{
    if (!IsWindow(window))
        return;
    UnwatchChild(window, 0);
    EnumChildWindows(window, UnwatchChild, 0);
}

CPane* WatchingPane(HWND window) noexcept
{
    return window ? reinterpret_cast<CPane*>(GetPropW(window, kWatchingPane)) : nullptr;
}

void HandFloatingWindowTo(CPane* pane, HWND window) noexcept
{
    SetWindowSubclass(window, FloatingProc, kFloatingId, reinterpret_cast<DWORD_PTR>(pane));
}

} // namespace kinovane
