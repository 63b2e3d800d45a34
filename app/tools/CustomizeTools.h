// "Customize Tools": edits a tool display list in place, its categories and,
// per category, the shortcuts to tools. The dialog works on the schema
// objects directly and follows every change through their events, so the
// tool box and the dialog show the same list at every moment; it has no OK
// or Cancel of its own.
#pragma once

#include "Kinovane_h.h"
#include "Module.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "events/EventConnection.h"

#include <memory>

namespace kinovane::tools {

inline constexpr UINT kCustomizeToolsDialog = 443;
// The dialog's controls.
inline constexpr int kCategoriesList = 1024;
inline constexpr int kCategoryNameEdit = 359;
inline constexpr int kCreateCategory = 1025;
inline constexpr int kRemoveCategory = 1026;
inline constexpr int kRenameCategory = 7;
inline constexpr int kAvailableToolsList = 1020;
inline constexpr int kAddShortcut = 1022;
inline constexpr int kCurrentToolsList = 1021;
inline constexpr int kRemoveShortcut = 1023;
inline constexpr int kMoveShortcutUp = 3;
inline constexpr int kMoveShortcutDown = 4;
inline constexpr int kCloseCustomize = IDCANCEL;

class CCustomizeTools final : public CComObject<IKinovaneEvents> {
public:
    // A dialog object with one reference for the display list, starting at
    // `category` (may be null).
    static HRESULT Create(IUserObject* list, IUserObject* category, CCustomizeTools** out) noexcept;

    // Runs the dialog modally over `owner` until Close.
    INT_PTR Run(HWND owner) noexcept;
    // The same without a loop: the dialog's window, for tests that drive it
    // by messages. EndDialog does not end such a window; Close destroys it.
    HWND CreateModeless(HWND owner) noexcept;

    IUserObject* SelectedCategory() const noexcept { return category_.Get(); }

    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

private:
    CCustomizeTools() noexcept = default;

    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND dialog) noexcept;
    void OnCommand(int id, int code) noexcept;
    void UpdateButtons() noexcept;
    void FillCurrentTools() noexcept;
    void AddCategoryItem(IUserObject* category) noexcept;
    void RemoveCategoryItem(IUserObject* category) noexcept;
    void ReinsertShortcut(IUserObject* shortcut) noexcept;
    void RemoveShortcutItem(IUserObject* shortcut) noexcept;
    IUserObject* SelectedItem(int list) const noexcept;
    std::wstring EditText() const;
    void Close() noexcept;

    HWND dialog_ = nullptr;
    bool modal_ = true;
    ComPtr<IUserObject> list_;
    ComPtr<IUserObject> category_;
    std::unique_ptr<CEventConnection> events_;
    std::vector<ComPtr<IUserObject>> held_;
    CModuleLock lock_;
};

// Runs the dialog for the tool box (its command "Customize Toolbox...").
void RunCustomizeTools(HWND owner, IUserObject* list, IUserObject* category) noexcept;

} // namespace kinovane::tools
