// The listener of the user-interface root and its table of key bindings.
//
// One object per user-interface root, owned by the frame: it keeps the menu
// bar and the tool bar in step with the root's menu and button objects,
// turns a script's "Invoke" into its method "run", runs Command and
// ToggleBoolScript scripts when "run" is called, passes preference changes
// to the frame, and maps keys to the Binding objects that carry them. A key
// and modifier mask selects at most one object; an object is bound to at most
// one key.
#pragma once

#include "events/EventConnection.h"
#include "Kinovane_h.h"
#include "VisualPlugin.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <memory>
#include <optional>
#include <vector>

namespace kinovane::shell {

class CMenuManager;

// Modifier bits of a binding.
inline constexpr DWORD kModifierCtrl = 1;
inline constexpr DWORD kModifierAlt = 2;
inline constexpr DWORD kModifierShift = 4;

// The custom event "ContextMenu" of an object: the screen point and whether
// the default object menu joins the object's own menus.
struct ContextMenuRequest {
    int x = 0;
    int y = 0;
    bool showDefault = false;
};
// The request of a "contextmenu" event (the name compared without case) with
// its three parameters; none for any other event or unreadable parameters.
std::optional<ContextMenuRequest> ContextMenuRequestOf(const tagVornCustomEvent& custom) noexcept;

// What the listener needs of the frame that owns it.
class IUserInterfaceOwner {
public:
    virtual CMenuManager* MenuManager() noexcept = 0;
    // The command dispatcher: runs a built-in command by its ID.
    virtual void RunCommand(UINT id) noexcept = 0;
    // The tool bar gained or lost buttons: the owner lays itself out again.
    virtual void ToolbarChanged() noexcept {}
    // A property of an object inside "./Schema/Preferences" changed.
    virtual void PreferenceChanged(IUserObject*, const wchar_t*, const VARIANT&) noexcept {}
    // A refresh of the command states, coalesced.
    virtual void RequestCommandStateUpdate() noexcept = 0;
    // The "contextmenu" custom event of an object: its context menu at the screen point.
    virtual void ShowObjectContextMenu(IUserObject*, int, int, bool) noexcept {}
    // A tool object of the root came, moved or went: the host starts or stops it.
    virtual void StartTool(IVisualPlugin*) noexcept {}
    virtual void StopTool(IVisualPlugin*) noexcept {}
    // The custom event "StartDebugger" of a script language: the script
    // editor runs on the paused script; its result (1 resume, 2 stop).
    virtual int DebugScript(IUserObject*, IUserObject*) noexcept { return 0; }

protected:
    ~IUserInterfaceOwner() = default;
};

class CAcceleratorTable final : public CComObject<IKinovaneEvents> {
public:
    // Connects a new table to the root (every event of every object) and
    // loads the bindings of the root's objects.
    static HRESULT Create(IUserInterfaceOwner& owner, IUserObject* root, ComPtr<CAcceleratorTable>& out) noexcept;
    // Disconnects from the root and lets go of every bound object.
    void Term() noexcept;

    // ---- Bindings ----
    struct Entry {
        LONG key = -1;
        DWORD modifiers = 0;
        ComPtr<IUserObject> object;
    };
    // The entry bound to the key with exactly these modifiers; null for none.
    const Entry* Find(LONG key, DWORD modifiers) const noexcept;
    // Binds the object by its Key and Modifiers; a key that is taken unbinds
    // the object (Key -1, Modifiers 0) and answers E_FAIL.
    HRESULT Add(IUserObject* object) noexcept;
    HRESULT Remove(IUserObject* object) noexcept;
    HRESULT Refresh(IUserObject* object) noexcept;
    // Adds every Binding of the root in tree order; a duplicate is logged and unbound.
    void Load(IUserObject* root) noexcept;
    // A key-down (WM_KEYDOWN or WM_SYSKEYDOWN) with the modifiers held: the
    // bound object gets "Activate". True when a binding took the key. A key
    // held down fires once: its repeats carry the previous-state bit, and a
    // down of the key that went down last and has not come up since is a
    // repeat too. The system's key state behind that bit can be brought in
    // line with the display's while a key is held (a focus event under Wine
    // does), which would turn a repeat into a second press.
    bool OnKeyDown(UINT message, WPARAM key, LPARAM flags, DWORD heldModifiers) noexcept;
    // A key-up (WM_KEYUP or WM_SYSKEYUP), wherever the focus is.
    void OnKeyUp(WPARAM key) noexcept;
    // The program lost the activation: key-ups go elsewhere until it is back.
    void ForgetHeldKey() noexcept { heldKey_ = 0; }

    // While the command states are written the per-button updates are skipped.
    void SetUpdating(bool updating) noexcept { updating_ = updating; }

    // ---- IKinovaneEvents ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

private:
    explicit CAcceleratorTable(IUserInterfaceOwner& owner) noexcept : owner_(owner) {}
    ~CAcceleratorTable() override = default;

    void OnInserted(IUserObject* object, IUserObject* parent, IUserObject* next) noexcept;
    void OnRemoved(IUserObject* object, IUserObject* parent) noexcept;
    void OnRefreshed(IUserObject* object) noexcept;
    void OnUserInterfaceEvent(tagVornEvent* event) noexcept;
    void OnCommandRun(tagVornEvent* event) noexcept;
    void OnGetValue(tagVornEvent* event) noexcept;
    void OnCustomEvent(tagVornEvent* event) noexcept;
    void OnStartDebugger(tagVornEvent* event) noexcept;
    bool OnMenuBar(IUserObject* object, IUserObject* parent) noexcept;
    bool InToolbar(IUserObject* object, IUserObject* parent) noexcept;
    void RedrawMenuBar() noexcept;

    IUserInterfaceOwner& owner_;
    bool updating_ = false;
    ComPtr<IUserObject> root_;
    std::unique_ptr<CEventConnection> connection_;
    // The bindings by key and modifiers together, open addressing with
    // linear probing: a key-down looks at one place, or a few next to it,
    // however many bindings there are. Empty places hold no object; the
    // number of places is a power of two, at most three quarters taken.
    size_t HomeOf(LONG key, DWORD modifiers) const noexcept;
    bool Reserve(size_t count) noexcept;
    std::vector<Entry> places_;
    size_t bound_ = 0;
    int placeBits_ = 0;
    // The key that went down last and has not come up since; 0 when none.
    WPARAM heldKey_ = 0;
};

} // namespace kinovane::shell
