// The main frame's menus, tool bar and user-interface listener: the menu
// manager over "./Schema/MainMenu" and "./Schema/MainToolbar" of the
// program's user interface, and the listener with its key bindings. The frame
// hands its window messages here and binds each new user-interface root.
#pragma once

#include "AcceleratorTable.h"
#include "MenuManager.h"

#include <functional>

namespace kinovane::shell {

// The editor windows the commands open, by their dialog templates.
constexpr UINT kKeyframeEditorDialog = 200;
constexpr UINT kKeySlidersDialog = 231;
constexpr UINT kTransformOptionsDialog = 463;
constexpr UINT kAssignVerticesDialog = 319;
constexpr UINT kTexturePictureDialog = 429;
constexpr UINT kBatchConvertDialog = 426;
constexpr UINT kFindObjectDialog = 346;
constexpr UINT kBackgroundImagesDialog = 288;
constexpr UINT kHelpTipsDialog = 277;
constexpr UINT kAboutDialog = 303;

class CMainFrame;

// Commands of the frame that no Command object of the user interface names
// (those are in the generated CommandIds.h): the tool bar's own menu, the
// customisation window opened on the main menu, and the second Merge, which
// hands the merge dialog its extra flag.
inline constexpr UINT kCommandEditToolbar = 597;
inline constexpr UINT kCommandEditMenu = 598;
inline constexpr UINT kCommandSecondMerge = 533;
inline constexpr UINT kCommandEditButtonScript = 599;
inline constexpr UINT kCommandRemoveButton = 600;

// The command dispatcher that built-in Command scripts reach with their ID:
// the frame's own (CMainFrame::OnCommand) unless a test puts another in
// place; an empty function restores the frame's. Answers the one before.
using CommandDispatcher = std::function<void(UINT id)>;
CommandDispatcher SetCommandDispatcher(CommandDispatcher dispatcher);

class CFrameCommands final : public IMenuOwner, public IUserInterfaceOwner {
public:
    explicit CFrameCommands(CMainFrame& frame) noexcept : frame_(frame), menus_(*this) {}
    ~CFrameCommands();
    CFrameCommands(const CFrameCommands&) = delete;
    CFrameCommands& operator=(const CFrameCommands&) = delete;

    // Fills the tool bar and the menu bar from the root and starts its
    // listener; a null root (or Unbind) empties both and stops the listener.
    void Bind(IUserClassRoot* root) noexcept;
    void Unbind() noexcept;
    // The frame's messages for its menus and tool bar; true when handled.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    // The tool bar's own menu for a right click at `point` (tool bar
    // coordinates): the button there, or the tool bar itself. E_FAIL when
    // neither is found.
    HRESULT OnToolbarContextMenu(POINT point) noexcept;

    CMenuManager& Menus() noexcept { return menus_; }
    CAcceleratorTable* Table() const noexcept { return table_.Get(); }

    // ---- IMenuOwner ----
    void RequestCommandStateUpdate(bool now) noexcept override;
    HWND OwnerWindow() noexcept override;
    ComPtr<IUserObject> OwnerMainMenu() noexcept override;
    bool OpenRecentFile(size_t index) noexcept override;

    // ---- IUserInterfaceOwner ----
    CMenuManager* MenuManager() noexcept override { return &menus_; }
    void RunCommand(UINT id) noexcept override;
    void ToolbarChanged() noexcept override;
    void PreferenceChanged(IUserObject* object, const wchar_t* name, const VARIANT& value) noexcept override;
    void RequestCommandStateUpdate() noexcept override { RequestCommandStateUpdate(false); }
    void ShowObjectContextMenu(IUserObject* object, int x, int y, bool showDefault) noexcept override;
    void StartTool(IVisualPlugin* tool) noexcept override;
    void StopTool(IVisualPlugin* tool) noexcept override;
    int DebugScript(IUserObject* script, IUserObject* debugInfo) noexcept override;

private:
    static LRESULT CALLBACK ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR data);
    IEditCharacter* Host() noexcept;

    CMainFrame& frame_;
    HWND subclassed_ = nullptr;
    CMenuManager menus_;
    ComPtr<IUserObject> root_;
    ComPtr<IUserObject> mainMenu_;
    ComPtr<CAcceleratorTable> table_;
};

} // namespace kinovane::shell
