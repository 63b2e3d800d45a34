// A narrow column of icon buttons, one per object: the row under the mouse is
// highlighted and its text shown in a small tip beside it; a click chooses
// the row and tells the parent window which object was chosen. When not all
// rows fit, arrow buttons at the top and bottom scroll by one row.
#pragma once

#include "Window.h"
#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <memory>
#include <string>
#include <vector>

namespace kinovane::uikit {

// To the parent: wParam the panel's window, lParam the chosen object with one
// reference that the receiver releases.
inline constexpr UINT kListPanelChosen = WM_USER + 1;
inline constexpr int kListPanelRowHeight = 28;
inline constexpr int kListPanelArrowHeight = 15;

struct CListPanelItem {
    std::string text; // at most 255 characters
    ComPtr<IUserObject> object;
};

// Holds one reference on each row's object until the row goes. UI thread only.
class CListPanel : public CWindowBase {
public:
    CListPanel() noexcept = default;

    // A visible bordered child of `parent`.
    bool Create(HWND parent, const RECT& rect, UINT id = 0) noexcept;

    // Nothing for a null object; an empty text takes the object's name.
    void AddItem(IUserObject* object, const wchar_t* text, bool redraw);
    // Drops every row and its reference and forgets the hot row; the chosen row
    // number is kept.
    void RemoveAll(bool redraw) noexcept;
    // Chooses a valid row (posting or sending the notification) and makes it
    // the hot row; an invalid row only becomes the hot row.
    void SetCurSel(int row, bool post, bool redraw) noexcept;
    int GetChosenRow() const noexcept { return chosenRow_; }
    // The first row holding the same COM object (identity compared), or -1.
    int FindItemByObject(IUnknown* object) const noexcept;
    // Recounts the rows that fit and keeps the first row in range; it may stay one
    // row past the last full page.
    void Layout() noexcept;
    // The row at a client point or -1; `arrow` gets the arrow strip outside
    // the item area (0 upper, 1 lower) or -1.
    int HitTest(POINT point, int* arrow) const noexcept;
    // Whether the row's rectangle lies wholly above the item area's bottom.
    bool GetItemRect(int row, RECT* rect) const noexcept;
    // The upper (0) or lower (1) arrow strip in client coordinates, whether the
    // arrows show or not; false for any other `which`.
    bool GetArrowRect(int which, RECT* rect) const noexcept;

    int Count() const noexcept { return int(items_.size()); }
    // `row` in [0, Count()); not checked.
    const CListPanelItem& Item(int row) const noexcept { return *items_[size_t(row)]; }
    int HotRow() const noexcept { return hotRow_; }
    int HotState() const noexcept { return hotState_; }
    int FirstRow() const noexcept { return firstRow_; }
    int VisibleRows() const noexcept { return visibleRows_; }
    bool ArrowsShown() const noexcept { return visibleRows_ < rowCount_; }
    bool ArrowPressed(int which) const noexcept { return arrowPressed_[which != 0]; }
    HWND TipWindow() const noexcept { return tip_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK TipProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
    RECT ItemArea() const noexcept;
    void InvalidateRow(int row) noexcept;
    void InvalidateArrow(int which) noexcept;
    void OnPaint(WPARAM given) noexcept;
    void OnPaintTip(HWND tip, WPARAM given) noexcept;
    void OnMouseMove(POINT point) noexcept;
    void OnButtonDown(POINT point) noexcept;
    void OnButtonUp(POINT point) noexcept;
    void SetState(int state) noexcept;
    void ResetHot() noexcept;
    void HideTip() noexcept;

    std::vector<std::unique_ptr<CListPanelItem>> items_;
    int hotRow_ = -1;
    int chosenRow_ = -1;
    int hotState_ = 0;
    HWND tip_ = nullptr;
    bool capturing_ = false;
    bool tracking_ = false;
    int arrowHit_ = -1;
    bool arrowPressed_[2] = {false, false};
    int firstRow_ = 0;
    int visibleRows_ = 0;
    int rowCount_ = 0;
};

} // namespace kinovane::uikit
