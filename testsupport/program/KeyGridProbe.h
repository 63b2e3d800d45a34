// The key grids of Kinovane.exe's Keyframe Editor as the program tests see
// them: 15-pixel rows under a ruler, 11-pixel frames from frame 1, keys as
// coloured dots; and the editor's tool-bar buttons pressed as a person
// presses them, once they come alive.
#pragma once

#include "DesktopInput.h"
#include "ProgramProcess.h"

#include <gtest/gtest.h>

#include <commctrl.h>

namespace kinovane::testing {

inline constexpr int kKeyRowHeight = 15;
inline constexpr int kKeyFrameWidth = 11;
inline constexpr COLORREF kGridKey = RGB(200, 200, 0);
inline constexpr COLORREF kGridSelectedKey = RGB(0, 0, 255);
inline constexpr COLORREF kGridGhost = RGB(0, 255, 0);

class CKeyGridProbe {
public:
    HWND grid = nullptr;

    POINT Cell(int row, int frame) const
    {
        const RECT client = ClientScreenRect(grid);
        return {client.left + kKeyFrameWidth * (frame - 1) + kKeyFrameWidth / 2, client.top + row * kKeyRowHeight + 7};
    }
    std::unique_ptr<CMemoryBitmap> Picture() const { return CopyScreen(ClientScreenRect(grid)); }
    COLORREF At(int row, int frame) const
    {
        const RECT client = ClientScreenRect(grid);
        const POINT p = Cell(row, frame);
        // Beside the column's centre, where the current frame's red line runs.
        return Picture()->Pixel(p.x + 2 - client.left, p.y - client.top);
    }
    // Waits for the colour of a cell, as the grid redraws after a change.
    ::testing::AssertionResult Shows(int row, int frame, COLORREF colour) const
    {
        if (WaitUntil([&] { return At(row, frame) == colour; }, 10000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "row " << row << " frame " << frame << " shows 0x" << std::hex
                                             << At(row, frame) << " instead of 0x" << colour;
    }
};

// Presses a tool-bar button of the program once it is enabled.
inline void PressToolbarButton(HANDLE process, HWND toolBar, UINT command)
{
    const RECT button = ToolbarButtonRect(process, toolBar, command);
    ASSERT_FALSE(IsRectEmpty(&button)) << command;
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(toolBar, TB_ISBUTTONENABLED, command, 0) != 0; }, 10000))
        << "button " << command << " stays disabled";
    ClickAt({(button.left + button.right) / 2, (button.top + button.bottom) / 2});
}

} // namespace kinovane::testing
