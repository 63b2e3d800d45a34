// The menu manager: builds the Win32 menu bar, pop-up menus, context menus
// and the tool bar from the menu, item and button objects of a user-interface
// root, keeps them in step while those objects change, draws the menu items
// itself and turns a chosen item into a script invocation ("Invoke" set on
// its script). The main frame embeds one over the program's user interface;
// the customisation window another over its own root.
//
// Every menu item, pop-up menu and tool button holds one counted reference on
// the object it shows: an object removed while removal events are held back
// must not leave an item pointing at freed memory. The reference goes when
// the item or button is deleted.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

namespace kinovane {
class CUndoHandler;
}

namespace kinovane::shell {

// Command IDs the manager hands out and answers.
inline constexpr UINT kFirstItemId = 50000; // items without a script ID: 50001 to 59999
inline constexpr UINT kItemIdWrap = 60000;
inline constexpr UINT kFirstScriptId = 35000; // generated script IDs: 35000 to 49999
inline constexpr UINT kScriptIdWrap = 50000;
inline constexpr UINT kFirstRecentFileId = 61000;
inline constexpr UINT kFirstCreateId = 61100;
// The caption of a menu item is read into a buffer of this many characters;
// a name is cut to 64.
inline constexpr size_t kCaptionSize = 256;
inline constexpr size_t kNameSize = 64;

// What a menu manager needs of the window that owns it.
class IMenuOwner {
public:
    // A command-state refresh: at once, or coalesced after a short wait.
    virtual void RequestCommandStateUpdate(bool now) noexcept = 0;
    virtual HWND OwnerWindow() noexcept = 0;
    // The owner's menu bar object ("./Schema/MainMenu" of its root); null without one.
    virtual ComPtr<IUserObject> OwnerMainMenu() noexcept = 0;
    // The recent file at `index` of the list was chosen; false when it did
    // not open (the manager then drops it from its list).
    virtual bool OpenRecentFile(size_t) noexcept { return true; }

protected:
    ~IMenuOwner() = default;
};

class CMenuManager {
public:
    explicit CMenuManager(IMenuOwner& owner) noexcept;
    ~CMenuManager();
    CMenuManager(const CMenuManager&) = delete;
    CMenuManager& operator=(const CMenuManager&) = delete;

    // ---- Command IDs ----
    // The next item ID: 50001 to 59999, then again from 50000.
    UINT NextCommandId() noexcept;
    // The ID under which a script's item is inserted: a UIScript's CommandID,
    // generated the first time (the lowest ID from the counter on that no
    // script of "./Schema/Scripts" holds; it stays with the script) while its
    // GenerateID is True; NextCommandId for any other object. Nothing when
    // every script ID from 35000 to 49999 is taken.
    std::optional<UINT> GetScriptCommandId(IUserObject* script) noexcept;

    // ---- Menus ----
    HRESULT FillMenu(HMENU menu, IUserObject* object, bool clearFirst, bool buildSubmenusNow) noexcept;
    HRESULT InsertMenuObject(HMENU menu, IUserObject* object, IUserObject* insertBefore,
                             bool buildSubmenusNow) noexcept;
    // Deletes the object's item from the menu (found by its object); false when it has none.
    bool RemoveMenuObject(HMENU menu, IUserObject* object) noexcept;
    void RefreshTopLevelMenuItem(HMENU menu, IUserObject* object) noexcept;
    // Deletes every item of the menu, letting go of the objects of its items
    // and pop-ups at any depth; DestroyMenu after it frees nothing twice.
    static void ClearMenu(HMENU menu) noexcept;
    // Deletes one item, letting go of its objects.
    static void DeleteItemAt(HMENU menu, int position) noexcept;
    // ClearMenu, then DestroyMenu.
    static void DestroyMenuAndObjects(HMENU menu) noexcept;
    // The object an item or pop-up shows (not an added reference); null for none.
    static IUserObject* ItemObject(HMENU menu, UINT item, bool byPosition) noexcept;
    static IUserObject* MenuObject(HMENU menu) noexcept;
    std::wstring GetItemCaption(IUserObject* object) noexcept;
    static std::wstring GetAcceleratorText(IUserObject* item) noexcept;

    // ---- Owner messages; each answers whether it handled the message ----
    bool OnInitMenuPopup(HMENU popup) noexcept;
    bool OnMeasureItem(MEASUREITEMSTRUCT* measure) noexcept;
    bool OnDrawItem(const DRAWITEMSTRUCT* draw) noexcept;
    bool OnToolTipText(NMTTDISPINFOA* info) noexcept;
    // WM_INITMENUPOPUP, WM_MEASUREITEM, WM_DRAWITEM and the tool bar's tip
    // requests (narrow or wide) of the owner window; `result` is what the
    // window answers when this returns true.
    bool OnOwnerMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    // WM_COMMAND: a recent file, or the item's script gets "Invoke". An item
    // without a script reports so (when `reportUnlinked`) and is handled.
    bool OnCommand(WPARAM wParam, LPARAM lParam, bool reportUnlinked = true) noexcept;
    // The object of a tool button or of a menu item by command ID (the menu
    // bar when `menu` is null); null when there is none.
    IUserObject* GetToolButtonObject(UINT id) noexcept;
    IUserObject* GetMenuItemObject(HMENU menu, UINT id) noexcept;

    // ---- Context menus ----
    // Builds and shows the context menu of `object` from the ContextMenus
    // below `folders`, acts on the choice (a "Create" entry, or WM_COMMAND to
    // `window`) and answers the chosen ID (0 for none).
    UINT ShowContextMenu(HWND window, int x, int y, IUserObject* object, IUserObject* const* folders,
                         size_t folderCount, bool includeClassMenus) noexcept;
    HRESULT AddCreateItems(HMENU menu, IUserObject* object) noexcept;

    // ---- Tool bar ----
    // The tool bar the manager fills (the owner creates it); gets the icon list.
    void AttachToolbar(HWND toolbar) noexcept;
    // Deletes every button, letting go of their objects; the window stays.
    void DetachToolbar() noexcept;
    HWND Toolbar() const noexcept { return toolbar_; }
    HRESULT AddToolbarItems(IUserObject* container, bool clearFirst) noexcept;
    HRESULT InsertToolButton(IUserObject* object, IUserObject* parent, IUserObject* insertBefore) noexcept;
    void RemoveToolButtons(IUserObject* object) noexcept;
    void RefreshToolButton(IUserObject* object) noexcept;
    // The button of a ToolButton whose Script changed: ID, image and state from the new script.
    void UpdateButtonScript(IUserObject* button, IUserObject* script) noexcept;
    // Checked or Enabled of the first button running `script` (no refresh).
    void SetButtonScriptState(IUserObject* script, bool checked, LONG value) noexcept;
    // Every button whose script is `script` is built again (its IconFile changed).
    void RefreshButtonsOfScript(IUserObject* script) noexcept;
    // Every button with a script shows exactly its script's Checked and Enabled.
    void UpdateToolbarStates() noexcept;
    int AddToolbarIcon(const wchar_t* fileName) noexcept;
    // The object of the button at a point of the tool bar (not an added reference); null for none.
    IUserObject* ButtonObjectAt(POINT point) const noexcept;
    // The index of the button showing `object`, -1 for none.
    int FindButton(IUserObject* object) const noexcept;

    // ---- State ----
    void SetUndoHandler(CUndoHandler* handler) noexcept;
    CUndoHandler* UndoHandler() const noexcept { return undoHandler_.Get(); }
    void SetRecentFiles(std::vector<std::string> files) noexcept { recentFiles_ = std::move(files); }
    const std::vector<std::string>& RecentFiles() const noexcept { return recentFiles_; }
    IMenuOwner& Owner() noexcept { return owner_; }

    // The Enabled or Checked of the script at `path` below `scripts` becomes
    // VT_I4 `value`; a missing script is skipped.
    static void SetScriptEnabled(IUserObject* scripts, const wchar_t* path, LONG value) noexcept;
    static void SetScriptChecked(IUserObject* scripts, const wchar_t* path, LONG value) noexcept;

private:
    bool IsOnMenuBar(IUserObject* object) noexcept;
    void FillRecentFiles(HMENU menu) noexcept;
    HRESULT AddContextMenus(HMENU menu, IUserObject* object, IUserObject* const* folders, size_t folderCount,
                            bool includeClassMenus) noexcept;
    void ReleaseCreateList() noexcept;
    TBBUTTON ButtonFor(IUserObject* object, IUserObject* parent) noexcept;

    IMenuOwner& owner_;
    UINT nextItemId_ = kFirstItemId;
    UINT nextScriptId_ = kFirstScriptId;
    HIMAGELIST icons_ = nullptr;
    std::vector<std::string> iconNames_;
    HWND toolbar_ = nullptr;
    ComPtr<CUndoHandler> undoHandler_;
    std::vector<std::string> recentFiles_;
    std::vector<ComPtr<IUserObject>> createList_;
};

} // namespace kinovane::shell
