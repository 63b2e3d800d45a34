// The editor windows the browser places over the selected row's value cell:
// the edit box, the two spins, the drop-down, pop-up and variant buttons,
// and the drop-down pop-up that hosts the type's drop-down editors on the
// tabs of a QdTab; plus the label tooltip.
#pragma once

#include "ListRows.h"
#include "PropertyTypeClass.h"
#include "PropertyNotifySink.h"
#include "Properties_h.h"
#include "com/ComPtr.h"

#include <vector>

namespace kinovane {
class CControlHost;
}

namespace kinovane::properties {

class CPropertyBrowser;

// Control IDs of the buttons, and what a click on each opens.
inline constexpr int kDropDownButton = 1;
inline constexpr int kPopupButton = 2;
inline constexpr int kVariantButton = 3;

class CInPlaceEditors final : private IPropertyChangeOwner {
public:
    explicit CInPlaceEditors(CPropertyBrowser& browser) noexcept;
    ~CInPlaceEditors();
    CInPlaceEditors(const CInPlaceEditors&) = delete;
    CInPlaceEditors& operator=(const CInPlaceEditors&) = delete;

    // The buttons and spins in the list window; the drop-down pop-up with
    // its tab host, owned by the list window.
    void Create(HWND control, HWND list) noexcept;
    void CreateTooltip(HWND control) noexcept;
    void Destroy() noexcept;

    // Hides every editor and empties the edit box (posting the drop-down's
    // hiding), then shows those of the row's type over the row.
    void HideAll() noexcept;
    void Place(CListRow& row) noexcept;

    bool EditBoxShown() const noexcept;
    HWND EditBox() const noexcept { return edit_; }
    HWND Button(int id) const noexcept;
    HWND VerticalSpin() const noexcept { return spins_[0]; }
    HWND HorizontalSpin() const noexcept { return spins_[1]; }
    HWND DropDownWindow() const noexcept { return dropDown_; }
    IQdTab* Tab() const noexcept { return tab_.Get(); }
    void FocusEditBox() noexcept;
    void InvalidateEditBox() noexcept;
    void ApplyFont() noexcept;
    void SetEditBrush(HBRUSH brush) noexcept { editBrush_ = brush; }
    LRESULT ColorEditBox(HDC dc) noexcept;
    // A refreshed selected row: the box takes the value's new text.
    void RefreshText(CListRow& row) noexcept;
    // The buttons and spins a row shows (the value cell of a Percent type
    // makes room for them).
    int ButtonCount(const CListRow& row) const noexcept;

    // Commits the box's text through the row's type; nothing while the
    // browser is updating, without a property or type, or with the box hidden.
    void Commit(CListRow* row) noexcept;
    // Escape: the value saved when the drop-down opened goes back, else the
    // box's last change is undone.
    void Escape(CListRow* row) noexcept;
    // F2, F3, F4 and the buttons: 1 drop-down, 2 pop-up, 3 variant.
    void OpenEditor(int button) noexcept;
    // Opens the drop-down with a type's descriptions under the row.
    void OpenDropDown(CListRow& row, IQdPropertyType* type) noexcept;
    // Answers whether the pop-up was shown.
    bool HideDropDown() noexcept;
    bool DropDownOpen() const noexcept;
    // The pop-up's rectangle on the screen for a row rectangle on the screen.
    static RECT DropDownPlace(const RECT& rowOnScreen, SIZE size) noexcept;

    // The key path of the control's pre-translation: the open drop-down, the
    // editing keys, the list's keys, then the edit box. `inEditBox`: the key
    // already goes to the edit box, which is not asked again. `typedInto`:
    // the window the key was typed into, when known.
    bool TranslateKey(UINT key, bool inEditBox = false, HWND typedInto = nullptr) noexcept;
    // Focus moves between the editors, the list and the control.
    void OnFocusChange(UINT message, HWND other, HWND self) noexcept;
    void OnFocusLeft(HWND to) noexcept;
    bool OwnsWindow(HWND window) const noexcept;
    // WM_DRAWITEM, WM_COMMAND, WM_NOTIFY and the edit box colours that
    // reach the list window.
    bool OnListMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) noexcept;

    void ShowTooltip(const RECT& onScreen, const std::wstring& text) noexcept;
    void HideTooltip() noexcept;
    HWND Tooltip() const noexcept { return tooltip_; }

private:
    static LRESULT CALLBACK EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR data);
    static LRESULT CALLBACK EditorProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                            DWORD_PTR data);
    static LRESULT CALLBACK DropDownProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                              DWORD_PTR data);
    static LRESULT CALLBACK TooltipProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                             DWORD_PTR data);
    void EnsureEditBox(bool readOnly) noexcept;
    // After an undo in the box: when it shows the selected row's value again,
    // nothing typed is left in it, and its undo is emptied so that the next
    // Ctrl+Z goes to the program's undo.
    void ForgetUndoneTyping() noexcept;
    // The box keeps the value: its own undo is emptied and it counts as unchanged.
    void MarkBoxCommitted() noexcept;
    void OnSpin(HWND spin, int delta) noexcept;
    void DrawButton(const DRAWITEMSTRUCT& item) noexcept;
    void OnPropertyChanged(CPropertyNotifySink* sink, IDispatch* object, DISPID id) noexcept override;
    void ReleaseSinks() noexcept;

    CPropertyBrowser& browser_;
    HWND list_ = nullptr;
    HWND edit_ = nullptr;
    bool editReadOnly_ = false;
    HWND buttons_[3] = {};
    HWND spins_[2] = {};
    HWND dropDown_ = nullptr;
    HWND tooltip_ = nullptr;
    std::wstring tooltipText_;
    HBRUSH editBrush_ = nullptr;
    ComPtr<CControlHost> tabHost_;
    ComPtr<IQdTab> tab_;
    CVariant savedValue_;
    std::vector<ComPtr<CPropertyNotifySink>> sinks_;
};

} // namespace kinovane::properties
