// The pop-up member list of the script editor: an owner-drawn list of items
// with icon, text, description and a selectable flag, that follows the text
// typed in the editor, shows the current item's description in an info tip
// beside itself, scrolls by itself while the mouse is dragged above or below
// it, and reports the chosen row to its owner window.
#pragma once

#include "InfoTip.h"
#include "Window.h"
#include "com/ComPtr.h"

#include <ocidl.h>
#include <olectl.h>
#include <string>
#include <vector>

namespace kinovane::uikit {

// Sent to the owner with wParam 0 and lParam the chosen row.
inline constexpr UINT kListPopupChosen = WM_USER + 1;
inline constexpr int kListPopupListId = 987;
// Timers of the drag scrolling: 1 moves down, 2 moves up.
inline constexpr UINT_PTR kListPopupScrollDown = 1;
inline constexpr UINT_PTR kListPopupScrollUp = 2;

struct CListPopupItem {
    std::string text;
    std::string description;
    HICON icon = nullptr; // the icon cache's
    bool selectable = true;
};

// UI thread only; the owner window must outlive the pop-up or be reset with
// SetOwner. The list box and the tip are children the pop-up destroys.
class CListPopup : public CWindowBase {
public:
    CListPopup() noexcept = default;
    ~CListPopup() override;

    // Creates the pop-up (not shown) with the owner that receives the notification.
    bool Create(HWND owner, const RECT& rect, DWORD style = WS_POPUP | WS_BORDER) noexcept;
    void SetOwner(HWND owner) noexcept { owner_ = owner; }

    // `fixed`: rows keep the order they were added in (else sorted by text);
    // `input`: the pop-up takes mouse input; `complete`: typing selects the first
    // match; `images`: rows leave room for an icon.
    void SetOptions(bool fixed, bool input, bool complete, bool images) noexcept;
    // Texts are converted to ANSI; the icon comes from the icon cache. Sorted
    // lists insert by text; rows are only ever appended.
    void AddItem(const wchar_t* text, const wchar_t* description, const wchar_t* iconFile, bool selectable);
    // Empties the rows and the items; the options and the font stay.
    void ResetContent() noexcept;
    int GetCount() const noexcept { return int(items_.size()); }
    int GetCurSel() const noexcept;
    // A row outside the items clears the selection; a row whose item is not
    // selectable changes nothing. Shows or hides the description tip.
    void SetCurSel(int row);
    // Selects the first row whose text starts with `typed` (no case) and sets the
    // match flag; without a match, the row just before where it would sort (none
    // before the first, the last after every row). Assumes sorted rows; does
    // nothing for a fixed list that does not complete. Empty text selects row 0.
    void SelectByText(const wchar_t* typed);
    bool HasMatch() const noexcept { return match_ || !complete_; }
    // Sets the flag HasMatch reads and repaints the rows.
    void SetMatch(bool match) noexcept;
    // E_FAIL and null for a row without an item.
    HRESULT GetItemText(int row, BSTR* text) const noexcept;
    // The size that shows the widest text and every row, cut to the limits; a
    // height cut adds the scroll bar to the width, which may then exceed
    // `maxWidth`. Either out pointer may be null.
    void MeasureSize(int maxWidth, int maxHeight, int* width, int* height);
    // Recreates the list box (its rows are lost) so the new row height is measured.
    void SetFont(IFont* font);
    // ShowWindow on the pop-up; SW_HIDE hides the description tip too.
    void Show(int showCommand) noexcept;

    HWND ListBox() const noexcept { return list_; }
    CInfoTip& Tip() noexcept { return tip_; }
    const std::vector<CListPopupItem>& Items() const noexcept { return items_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK ListProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR self);
    LRESULT ListMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool CreateList() noexcept;
    HFONT ListFont() const noexcept;
    void Notify(int row) noexcept;
    void OnDrawItem(const DRAWITEMSTRUCT& draw) noexcept;
    int MeasureText() noexcept;
    void OnTimer(UINT_PTR timer);
    int ItemOfRow(int row) const noexcept;

    HWND owner_ = nullptr;
    HWND list_ = nullptr;
    CGdiObject<HFONT> ownFont_;
    ComPtr<IFont> font_;
    CInfoTip tip_;
    std::vector<CListPopupItem> items_;
    bool sorted_ = true;
    bool fixed_ = false;
    bool input_ = true;
    bool complete_ = true;
    bool images_ = true;
    bool match_ = false;
    int itemHeight_ = 0;
};

} // namespace kinovane::uikit
