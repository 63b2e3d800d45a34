/*
 * Finds another program's windows, sends it synthetic keystrokes and mouse events, and copies and
 * compares parts of the display. Mouse clicks and drags go through SendPointer, which turns screen
 * pixels into absolute coordinates, and chords go through SendKey; the input functions pump this
 * thread's messages once their events are sent. Clicks and drags share g_lastClick, which holds a
 * new press back when the system would join it to the previous one. Keys land in whichever window
 * is in front, so BringToFront has to succeed before them.
 */
#include "DesktopInput.h"

#include "ProgramProcess.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>

namespace kinovane::testing {

// The zeroed buffer makes a failed call give an empty string; a name is cut at 127 characters.
std::wstring ClassOf(HWND window)
{
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

// GetWindowTextW sends no message to another process's window, so a busy program cannot block this
// call. Longer captions are cut at 511 characters.
std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// Each of the two questions may wait 20 seconds for a busy program. A null control or a timeout
// gives an empty string, which looks the same as an empty control.
std::wstring ControlText(HWND control)
{
    DWORD_PTR length = 0;
    if (!control || !SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 20000, &length))
        return {};
    // Room for text that grew between the two questions.
    std::wstring text(std::size_t(length) + 256, L'\0');
    DWORD_PTR copied = 0;
    // The system carries WM_GETTEXT's buffer across processes itself, so a local buffer will do
    // here, unlike for the common controls' messages.
    if (!SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                             20000, &copied))
        return {};
    // The count leaves out the terminating null: a length of 10 gives a buffer of 266 and at most
    // 265 characters of text.
    text.resize(std::min<std::size_t>(copied, text.size() - 1));
    return text;
}

std::vector<HWND> FindDescendants(HWND parent, const std::function<bool(HWND)>& match)
{
    struct Search {
        const std::function<bool(HWND)>* match;
        std::vector<HWND> found;
    } search{&match, {}};
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            if ((*s->match)(window))
                s->found.push_back(window);
            // The walk goes on after a match, so `match` runs for each descendant even when the
            // caller wants just the first.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The text must equal the caption in full. It comes from TextOf, so what a user typed into another
// process's edit box is not matched.
HWND FindDescendant(HWND parent, const wchar_t* className, const wchar_t* text)
{
    const std::vector<HWND> found = FindDescendants(parent, [&](HWND window) {
        return IsWindowVisible(window) && ClassOf(window) == className && (!text || TextOf(window) == text);
    });
    return found.empty() ? nullptr : found.front();
}

// Control IDs need be unique only within one parent; where nested windows repeat one, the first
// visible match wins.
HWND FindDescendantById(HWND parent, int id)
{
    const std::vector<HWND> found =
        FindDescendants(parent, [&](HWND window) { return IsWindowVisible(window) && GetDlgCtrlID(window) == id; });
    return found.empty() ? nullptr : found.front();
}

RECT ScreenRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT ClientScreenRect(HWND window)
{
    RECT rect{};
    GetClientRect(window, &rect);
    // A RECT is laid out as two POINTs, so both corners are mapped in one call; the null target
    // means the screen.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool BringToFront(HWND window)
{
    // Only a top-level window can be the foreground window, so a control is traded for its root.
    const HWND top = GetAncestor(window, GA_ROOT);
    SetForegroundWindow(top);
    // The system may refuse or delay the switch, so the result comes from what is in front within
    // 10 seconds, not from SetForegroundWindow's answer.
    return WaitUntil([&] { return GetForegroundWindow() == top; }, 10000);
}

namespace {

void SendKey(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = WORD(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    // These keys share scan codes with the numeric keypad; without the extended flag they would
    // arrive as the keypad's keys.
    if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN || key == VK_HOME || key == VK_END ||
        key == VK_DELETE || key == VK_INSERT || key == VK_PRIOR || key == VK_NEXT)
        input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    SendInput(1, &input, sizeof input);
}

// Absolute pointer coordinates run from 0 to 65535 over the primary display.
LONG Normalised(LONG at, int extent)
{
    // Half the extent is added to round to the nearest step: x = 960 on a 1920-pixel display gives
    // (62914560 + 960) / 1920 = 32768. The product fits a 32-bit LONG for coordinates up to 32767.
    return LONG((at * 65536 + extent / 2) / extent);
}

void SendPointer(POINT screen, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = Normalised(screen.x, GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = Normalised(screen.y, GetSystemMetrics(SM_CYSCREEN));
    // The move travels in the same event as the button, so a press cannot land at an older pointer
    // position. With `flags` 0 it is a move alone.
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    SendInput(1, &input, sizeof input);
}

} // namespace

// Keys({VK_CONTROL, 'Z'}, 2) sends Ctrl down, Z down three times, Z up, Ctrl up. An empty list
// sends nothing, whatever `repeats` says.
void Keys(std::initializer_list<WORD> keys, int repeats)
{
    for (WORD key : keys)
        SendKey(key, false);
    // A key held down comes again and again until it goes up.
    for (int i = 0; i < repeats && keys.size(); ++i)
        SendKey(*std::rbegin(keys), false);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
        SendKey(*key, true);
    PumpMessages();
}

void TypeText(const std::wstring& text)
{
    // Each UTF-16 unit goes as its own key down and up, independent of the keyboard layout; a
    // character outside the basic plane takes two units.
    for (wchar_t c : text) {
        INPUT input[2]{};
        for (int i = 0; i < 2; ++i) {
            input[i].type = INPUT_KEYBOARD;
            input[i].ki.wScan = c;
            input[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
        }
        SendInput(2, input, sizeof input[0]);
    }
    PumpMessages();
}

void MoveTo(POINT screen)
{
    SendPointer(screen, 0);
    PumpMessages();
}

namespace {

// The place and time of the last click sent.
struct LastClick {
    // The start lies off the primary display, so the first click there finds no earlier one beside
    // it.
    POINT at{-1000, -1000};
    DWORD time = 0;
} g_lastClick;

// Two clicks at one place within the double-click time are one double-click
// to the system; a single click there waits out the rest of that time, as a
// person's second click comes later.
void KeepApartFromLastClick(POINT screen)
{
    // Unsigned subtraction stays right when the tick count wraps to 0 in between: 100 - 4294967200
    // gives 196.
    const DWORD since = GetTickCount() - g_lastClick.time;
    // With a double-click time of 500 ms and 200 ms gone, the wait is 500 - 200 + 50 = 350 ms. The
    // test on `since` also keeps that subtraction from going below zero.
    if (std::abs(screen.x - g_lastClick.at.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
        std::abs(screen.y - g_lastClick.at.y) <= GetSystemMetrics(SM_CYDOUBLECLK) && since <= GetDoubleClickTime())
        Sleep(GetDoubleClickTime() - since + 50);
}

} // namespace

void ClickAt(POINT screen, bool right, bool twice)
{
    KeepApartFromLastClick(screen);
    SendPointer(screen, 0);
    // The two clicks of a double-click follow each other without a pause, so they stay within the
    // double-click time.
    for (int click = 0; click < (twice ? 2 : 1); ++click) {
        SendPointer(screen, right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
        SendPointer(screen, right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
    }
    // Taken after the last release, a little later than the press the system counts from, so the
    // next wait errs on the long side.
    g_lastClick = {screen, GetTickCount()};
    PumpMessages();
}

void DragFromTo(POINT from, POINT to)
{
    DragFromTo(from, to, MouseButton::Left, {});
}

namespace {

struct ButtonFlags {
    DWORD down;
    DWORD up;
};

ButtonFlags FlagsOf(MouseButton button)
{
    // Indexed by the enum's value, so the rows must stay in MouseButton's order: Left, Middle,
    // Right.
    constexpr ButtonFlags kFlags[] = {{MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP},
                                      {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP},
                                      {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP}};
    return kFlags[size_t(button)];
}

} // namespace

// Leaves the button and the held keys down on return; ReleaseAt must follow with the same button
// and keys, or they stay pressed for the whole desktop.
void PressAndMove(POINT from, POINT to, MouseButton button, std::initializer_list<WORD> held)
{
    KeepApartFromLastClick(from);
    SendPointer(from, 0);
    // The modifiers go down before the button and up after it, as a person
    // holds them through the whole drag.
    for (WORD key : held)
        SendKey(key, false);
    SendPointer(from, FlagsOf(button).down);
    constexpr int kSteps = 8;
    // Multiplying before dividing makes the last step land exactly on `to`: a drag of 3 pixels
    // passes offsets 0, 0, 1, 1, 1, 2, 2, 3.
    for (int step = 1; step <= kSteps; ++step)
        SendPointer({from.x + (to.x - from.x) * step / kSteps, from.y + (to.y - from.y) * step / kSteps}, 0);
    PumpMessages();
}

void ReleaseAt(POINT to, MouseButton button, std::initializer_list<WORD> held)
{
    SendPointer(to, FlagsOf(button).up);
    for (auto key = std::rbegin(held); key != std::rend(held); ++key)
        SendKey(*key, true);
    // A click that follows near the drag's end is held back just as after a click.
    g_lastClick = {to, GetTickCount()};
    PumpMessages();
}

void DragFromTo(POINT from, POINT to, MouseButton button, std::initializer_list<WORD> held)
{
    PressAndMove(from, to, button, held);
    ReleaseAt(to, button, held);
}

void TurnWheel(POINT screen, int notches)
{
    // A wheel event carries no position of its own here, so the pointer has to be over the target
    // first.
    SendPointer(screen, 0);
    // One event for each notch: -3 sends three events of -WHEEL_DELTA, and 0 only moves the
    // pointer.
    for (int i = 0; i < std::abs(notches); ++i) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.mouseData = DWORD(notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA);
        input.mi.dwFlags = MOUSEEVENTF_WHEEL;
        SendInput(1, &input, sizeof input);
    }
    PumpMessages();
}

void ClickIn(HWND window, POINT client, bool right, bool twice)
{
    ClientToScreen(window, &client);
    ClickAt(client, right, twice);
}

std::unique_ptr<CMemoryBitmap> CopyScreen(const RECT& area)
{
    auto bitmap = std::make_unique<CMemoryBitmap>(area.right - area.left, area.bottom - area.top);
    HDC screen = GetDC(nullptr);
    BitBlt(bitmap->Dc(), 0, 0, bitmap->Width(), bitmap->Height(), screen, area.left, area.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    // GDI may batch the copy; the flush completes it before anyone reads the pixels.
    GdiFlush();
    return bitmap;
}

std::unique_ptr<CMemoryBitmap> CopyWholeScreen()
{
    return CopyScreen({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

std::wstring SaveInBuildFolder(const CMemoryBitmap& bitmap, const std::wstring& name)
{
    const std::wstring path = BuildFolderFile(name);
    bitmap.SavePng(path);
    return path;
}

double DifferingShare(const CMemoryBitmap& a, const CMemoryBitmap& b, int tolerance, RECT area)
{
    // An empty area becomes the part both bitmaps have in common, from the top left corner. A
    // given area is used unclipped, so it must lie within both.
    if (IsRectEmpty(&area))
        area = {0, 0, std::min(a.Width(), b.Width()), std::min(a.Height(), b.Height())};
    long differing = 0, all = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const COLORREF p = a.Pixel(x, y), q = b.Pixel(x, y);
            ++all;
            // A pixel counts once however many channels differ, and only beyond the tolerance:
            // with 24, 100 against 124 is equal and 100 against 125 differs.
            if (std::abs(int(GetRValue(p)) - int(GetRValue(q))) > tolerance ||
                std::abs(int(GetGValue(p)) - int(GetGValue(q))) > tolerance ||
                std::abs(int(GetBValue(p)) - int(GetBValue(q))) > tolerance)
                ++differing;
        }
    return all ? double(differing) / double(all) : 0.0;
}

// Both loops stop once `limit` colours are found, so a result equal to `limit` means that many or
// more.
int ColourCount(const CMemoryBitmap& bitmap, const RECT& area, int limit)
{
    std::set<COLORREF> colours;
    for (int y = area.top; y < area.bottom && int(colours.size()) < limit; ++y)
        for (int x = area.left; x < area.right && int(colours.size()) < limit; ++x)
            colours.insert(bitmap.Pixel(x, y));
    return int(colours.size());
}

} // namespace kinovane::testing
