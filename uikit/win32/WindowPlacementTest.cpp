// A window placed over its owner: centred on it, kept on the screen when the
// owner sits at an edge, and centred on the work area without an owner.
#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <string>

namespace kinovane::uikit {
namespace {

HWND Popup(const RECT& rect, HWND owner)
{
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
}

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST(CentreOverOwner, TheWindowOpensOverTheMiddleOfItsOwnerAndStaysOnTheScreen)
{
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const LONG left = work.left + (work.right - work.left - 200) / 2,
               top = work.top + (work.bottom - work.top - 100) / 2;
    const struct {
        const char* name;
        bool owned;
        RECT owner;
        RECT expected; // of a 200 x 100 window that starts at the work area's top-left
    } cases[] = {
        {"centred on the owner", true, {300, 200, 700, 600}, {400, 350, 600, 450}},
        {"an owner at the right and bottom edge keeps it on the screen",
         true,
         {work.right - 100, work.bottom - 50, work.right + 300, work.bottom + 250},
         {work.right - 200, work.bottom - 100, work.right, work.bottom}},
        {"an owner at the left and top edge keeps it on the screen",
         true,
         {work.left - 300, work.top - 300, work.left + 100, work.top + 100},
         {work.left, work.top, work.left + 200, work.top + 100}},
        {"without an owner, centred on the work area", false, {}, {left, top, left + 200, top + 100}},
    };
    for (const auto& c : cases) {
        const HWND owner = c.owned ? Popup(c.owner, nullptr) : nullptr;
        const HWND window = Popup({work.left, work.top, work.left + 200, work.top + 100}, owner);
        ASSERT_TRUE(window) << c.name;
        CentreOverOwner(window);
        RECT placed{};
        GetWindowRect(window, &placed);
        EXPECT_EQ(Text(placed), Text(c.expected)) << c.name;
        DestroyWindow(window);
        if (owner)
            DestroyWindow(owner);
    }
}

} // namespace
} // namespace kinovane::uikit
