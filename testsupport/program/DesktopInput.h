// Driving another program's windows as a person does: finding its controls,
// keystrokes and mouse clicks through SendInput (which go to the foreground
// window as real input does), and copies of the screen written as PNG.
//
// Input through SendInput and copies of the screen reach whatever lies on
// the display: the test programs that use them run alone (DESKTOP).
#pragma once

#include "WindowCapture.h"

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace kinovane::testing {

std::wstring ClassOf(HWND window);
// The caption the window was given (for a window of another process, not what
// its control shows now).
std::wstring TextOf(HWND window);
// What a control shows now, asked of it by WM_GETTEXT: an edit box's contents.
std::wstring ControlText(HWND control);

// The descendants of `parent` (depth first, in z-order) that `match` accepts.
std::vector<HWND> FindDescendants(HWND parent, const std::function<bool(HWND)>& match);
// The first visible descendant of the class, with the text when given; null when none.
HWND FindDescendant(HWND parent, const wchar_t* className, const wchar_t* text = nullptr);
// The first visible descendant with the control ID; null when none.
HWND FindDescendantById(HWND parent, int id);
// A window's rectangle on the screen.
RECT ScreenRect(HWND window);
// The middle of a rectangle, where a click on a button lands.
inline POINT MidPoint(const RECT& rect)
{
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}
// A window's client area on the screen.
RECT ClientScreenRect(HWND window);

// Makes the window the foreground window (its thread gets the keys) and
// waits until it is.
bool BringToFront(HWND window);

// A chord as a person types it: the keys pressed in order, released in the
// reverse order. Ctrl+Z is Keys({VK_CONTROL, 'Z'}). With `repeats`, the last
// key is held down that many times longer, as the keyboard repeats it.
void Keys(std::initializer_list<WORD> keys, int repeats = 0);
// Text typed character by character (Unicode key events).
void TypeText(const std::wstring& text);
// Moves the pointer to a screen point and clicks there (left, or right
// button); `twice` double-clicks. A single click where the last one went
// comes after the double-click time, so that the two stay two clicks.
void ClickAt(POINT screen, bool right = false, bool twice = false);
// A click at a point of the window's client area.
void ClickIn(HWND window, POINT client, bool right = false, bool twice = false);
// Moves the pointer to a screen point without a click.
void MoveTo(POINT screen);
// Presses the left button at `from`, moves the pointer to `to` in a few
// steps and lets the button go there, as a person drags.
void DragFromTo(POINT from, POINT to);
// The same with another button, the keys of `held` (VK_CONTROL, VK_SHIFT,
// VK_MENU) down from before the press until after the release.
enum class MouseButton { Left, Middle, Right };
void DragFromTo(POINT from, POINT to, MouseButton button, std::initializer_list<WORD> held);
// The two halves of such a drag, for a look at the screen while the button
// is still down: the press at `from` and the moves to `to`, then the release.
void PressAndMove(POINT from, POINT to, MouseButton button, std::initializer_list<WORD> held = {});
void ReleaseAt(POINT to, MouseButton button, std::initializer_list<WORD> held = {});
// Turns the wheel over a screen point by `notches` (positive away from the
// user, as a person scrolls up).
void TurnWheel(POINT screen, int notches);

// A copy of the display in the screen rectangle.
std::unique_ptr<CMemoryBitmap> CopyScreen(const RECT& area);
// The whole display.
std::unique_ptr<CMemoryBitmap> CopyWholeScreen();
// Writes the bitmap into the build folder under `name`; the path.
std::wstring SaveInBuildFolder(const CMemoryBitmap& bitmap, const std::wstring& name);

// The share of pixels (0 to 1) of the two same-sized bitmaps that differ by
// more than `tolerance` in a colour channel, within `area` (bitmap
// coordinates; the whole bitmap when empty).
double DifferingShare(const CMemoryBitmap& a, const CMemoryBitmap& b, int tolerance, RECT area = {});
// The number of distinct colours in the area, counting up to `limit`.
int ColourCount(const CMemoryBitmap& bitmap, const RECT& area, int limit = 64);

} // namespace kinovane::testing
