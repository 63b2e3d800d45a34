// The property list window: the upper pane of the browser. A child window
// that hosts two toolkit elements, a top element and the scrolling list
// element that draws the rows, and turns mouse and keys into selection,
// expansion, the divider drag and the property types' own handling.
#pragma once

#include "GdiObjects.h"
#include "GdiScreen.h"
#include "ListRows.h"
#include "ThemedScrollBarPainter.h"
#include "UiScrollBar.h"
#include "UiTopElement.h"
#include "WindowRouting.h"

#include <string>

namespace kinovane::properties {

class CPropertyBrowser;
class CListWindow;

inline constexpr int kIndent = 13;
inline constexpr int kExpandBox = 11;
inline constexpr int kDividerGrab = 2;
inline constexpr LONG kMinLabelWidth = 40;

class CPropertyListElement final : public CUiListBase {
public:
    explicit CPropertyListElement(CListWindow& owner) : owner_(owner) {}
    void GetTypeName(char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& client) override;
    void OnScroll(int orientation, int newPos, int oldPos) override;
    void OnScrollEnd() override;

private:
    CListWindow& owner_;
};

class CPropertyListTop final : public CUiTopElement {
public:
    explicit CPropertyListTop(CListWindow& owner) : owner_(owner) {}
    LRESULT PostMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    bool HostHasFocus() override;
    POINT GetCursorPoint() override;
    void Draw(IScreenObject*, const RECT&) override {}

private:
    CListWindow& owner_;
};

class CListWindow {
public:
    explicit CListWindow(CPropertyBrowser& browser);
    ~CListWindow();
    CListWindow(const CListWindow&) = delete;
    CListWindow& operator=(const CListWindow&) = delete;

    HWND Create(HWND parent) noexcept;
    void Destroy() noexcept;
    HWND Handle() const noexcept { return window_; }
    CPropertyBrowser& Browser() noexcept { return browser_; }

    // Rebuilds the rows from the loader, keeping the scroll position and the
    // selection by name (else the first row), then redraws.
    void Rebuild() noexcept;
    void Redraw() noexcept;
    // The row's rectangle (window coordinates), grown by `grow`, and
    // `extraRows` rows below it, invalidated.
    void InvalidateRow(const CListRow* row, int grow, int extraRows = 0) noexcept;
    void UpdateScrollRange() noexcept;
    // Selects a visible row (-1: none), scrolls it into view and tells the
    // browser, which places the editors.
    void Select(int index) noexcept;
    int SelectedIndex() const noexcept;
    int FirstShown() noexcept;
    int PageSize() noexcept;
    RECT ContentRect() noexcept;
    // Row rectangle of a visible index, in window coordinates.
    RECT RowRect(int index) noexcept;
    int HitTest(POINT point) noexcept;
    int DividerX() noexcept;
    LONG ClampLabelWidth(LONG width) noexcept;
    // The list's own keys: the selected row's, then the moves of the
    // selection; true when consumed.
    bool HandleKey(UINT key) noexcept;
    void CaptureMouse() noexcept;
    void ReleaseMouse() noexcept;
    void Focus() noexcept;
    bool DraggingDivider() const noexcept { return dragging_; }

    // The visible rows, a line each, indented by two spaces a level, the
    // selected one marked with "*": the window's text.
    std::wstring RowsText() const;
    // Drawing into a device context of the window's client size.
    void PaintRows(HDC dc) noexcept;

private:
    friend struct WindowRouting<CListWindow>;
    void AttachWindow(HWND window) noexcept;
    LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint(HDC given) noexcept;
    void OnSize() noexcept;
    bool OnMouse(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    bool RowSees(CListRow& row, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void SetExpanded(CListRow& row, bool expanded) noexcept;
    void WriteOption(CListRow& option) noexcept;
    void EnsureVisible(int index) noexcept;
    struct RowPaint;
    void DrawRow(RowPaint& paint, CListRow& row, const RECT& rect) noexcept;
    void DrawOption(RowPaint& paint, CListRow& row, const RECT& rect) noexcept;
    RECT ValueCell(const RECT& rowRect) noexcept;
    void UpdateTooltip(POINT point) noexcept;

    CPropertyBrowser& browser_;
    HWND window_ = nullptr;
    CGdiScreen screen_;
    CThemedScrollBarPainter painter_;
    CPropertyListTop top_;
    CPropertyListElement element_;
    bool live_ = false;
    CGdiObject<HBITMAP> buffer_;
    SIZE bufferSize_{};
    bool dragging_ = false;
    CListRow* dragRow_ = nullptr;
    bool tracking_ = false;
};

} // namespace kinovane::properties
