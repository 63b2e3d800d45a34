// The user-interface root's listener: menus and tool bar in step with their
// objects, scripts run, preferences passed on, and the key bindings.
#include "AcceleratorTable.h"

#include "CommandObjects.h"
#include "MenuManager.h"
#include "OleValues.h"
#include "UserEventRaiser.h"
#include "classes/BuiltinClassIDs.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "tree/ProgramServices.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace kinovane::shell {

namespace {

// Listens to the events of a user-interface root and answers key presses from a hash table of
// bindings. onEvent sorts the events: tree changes go to the menu bar or tool bar and to Add,
// Remove or Refresh, property changes to OnUserInterfaceEvent, and calls of "run" to OnCommandRun.
// A key-down goes through OnKeyDown and Find to the bound object, which gets "Activate". Create
// loads the bindings before it connects, and Term disconnects before it empties the table. The
// objects hold Key and Modifiers; the table is an index of them that must be refreshed when they
// change.
constexpr LPARAM kRepeatBit = LPARAM(1) << 30;
// Objects of this class (or derived from it) are tools the host starts.
constexpr DWORD kClassTool = 30;
constexpr LPARAM kContextBit = LPARAM(1) << 29;

// Tells the listeners of the object's Accelerator that its binding changed.
void FireAcceleratorChanged(IUserObject* object) noexcept
{
    // The event carries no values: a listener reads Key and Modifiers from the object again, as
    // Refresh does through Add.
    CVariant empty;
    CVariant emptyOld;
    object->FirePropertyChangeByName(L"Accelerator", &empty.Get(), &emptyOld.Get(), FALSE);
}

// The tool behind an object of class Tool, when the object is one.
ComPtr<IVisualPlugin> ToolOf(IUserObject* object) noexcept
{
    ComPtr<IVisualPlugin> tool;
    if (DerivesFromId(object, kClassTool))
        BestEffort(object->QueryInterface(IID_PPV_ARGS(tool.put())));
    return tool;
}

} // namespace

HRESULT CAcceleratorTable::Create(IUserInterfaceOwner& owner, IUserObject* root,
                                  ComPtr<CAcceleratorTable>& out) noexcept
{
    out.Reset();
    if (!root)
        return E_INVALIDARG;
    ComPtr<CAcceleratorTable> table;
    table.Attach(new (std::nothrow) CAcceleratorTable(owner));
    if (!table)
        return E_OUTOFMEMORY;
    table->root_ = ComPtr<IUserObject>(root);
    // Loading comes before connecting: Add writes to an object whose key is a duplicate and
    // announces the change, and this way the table does not hear its own events while it is still
    // going through the objects.
    table->Load(root);
    table->connection_.reset(new (std::nothrow)
                                 CEventConnection(root, table.Get(), DWORD(eventAll), DWORD(-1), nullptr, ltInstance));
    if (!table->connection_ || !table->connection_->Cookie()) {
        table->Term();
        return E_FAIL;
    }
    out = table;
    return S_OK;
}

void CAcceleratorTable::Term() noexcept
{
    // Disconnected first, so that no event finds the table half emptied.
    connection_.reset();
    places_.clear();
    bound_ = 0;
    placeBits_ = 0;
    root_.Reset();
}

// ---- Bindings ----

size_t CAcceleratorTable::HomeOf(LONG key, DWORD modifiers) const noexcept
{
    // Fibonacci hashing: the multiplier spreads keys that differ in a few
    // low bits (the same key under other modifiers) over the whole table.
    const uint64_t both = uint64_t(ULONG(key)) | uint64_t(modifiers) << 32;
    // The top placeBits_ bits of the product are the index: with 4 bits the shift is 60 and the
    // result 0 to 15. placeBits_ must not be 0, as a shift by 64 is undefined; Find therefore
    // leaves early on an empty table, and Add calls Reserve first.
    return size_t((both * 0x9E3779B97F4A7C15ull) >> (64 - placeBits_));
}

// Makes room for `count` bindings at no more than three quarters full, doubling from at least 16
// places. With 16 places 12 bindings fit (48 <= 48); the 13th needs 52, so the table grows to 32
// and every binding is placed anew, since its home depends on the number of places. The free
// quarter is what ends the probes in Find and Add.
bool CAcceleratorTable::Reserve(size_t count) noexcept
{
    if (count * 4 <= places_.size() * 3)
        return true;
    try {
        int bits = std::max(placeBits_, 4);
        while ((size_t(1) << bits) * 3 < count * 4)
            ++bits;
        // The vector starts as the new, empty table and holds the old entries after the swap. The
        // allocation is the step that can throw, so a failure leaves the table as it was.
        std::vector<Entry> old(size_t(1) << bits);
        old.swap(places_);
        placeBits_ = bits;
        const size_t mask = places_.size() - 1;
        for (Entry& entry : old) {
            if (!entry.object)
                continue;
            size_t at = HomeOf(entry.key, entry.modifiers);
            while (places_[at].object)
                at = (at + 1) & mask;
            places_[at] = std::move(entry);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Walks from the key's home place to the first match or the first empty place, which proves the
// key absent only because Remove closes the gaps it makes. The pointer goes into places_, so the
// next Add, Remove or Refresh can make it stale.
const CAcceleratorTable::Entry* CAcceleratorTable::Find(LONG key, DWORD modifiers) const noexcept
{
    if (key < 0 || key > 255 || places_.empty())
        return nullptr;
    const size_t mask = places_.size() - 1;
    for (size_t at = HomeOf(key, modifiers);; at = (at + 1) & mask) {
        const Entry& entry = places_[at];
        if (!entry.object)
            return nullptr;
        if (entry.key == key && entry.modifiers == modifiers)
            return &entry;
    }
}

HRESULT CAcceleratorTable::Add(IUserObject* object) noexcept
{
    if (!object)
        return E_POINTER;
    DWORD modifiers = 0;
    object->GetValueDWORDByName(L"Modifiers", &modifiers);
    LONG key = -1;
    if (FAILED(object->GetValueLongByName(L"Key", &key)))
        key = -1;
    if (Find(key, modifiers)) {
        // The key belongs to the object that took it first.
        SetLong(object, L"Key", -1);
        SetLong(object, L"Modifiers", 0);
        // Once the table is connected this event leads back to OnUserInterfaceEvent and Refresh,
        // which then reads Key -1 and binds nothing; the values are therefore written before it is
        // fired.
        FireAcceleratorChanged(object);
        return E_FAIL;
    }
    // An unbound object is no failure, so Load does not log it. A key such as 256 stays on the
    // object but gets no place in the table.
    if (key < 0 || key > 255)
        return S_OK;
    // Must come before HomeOf, because growing changes both the mask and the homes.
    if (!Reserve(bound_ + 1))
        return E_OUTOFMEMORY;
    const size_t mask = places_.size() - 1;
    size_t at = HomeOf(key, modifiers);
    while (places_[at].object)
        at = (at + 1) & mask;
    places_[at] = {key, modifiers, ComPtr<IUserObject>(object)};
    ++bound_;
    return S_OK;
}

// Searches the places by object identity, not by key: by the time of the call the object's Key and
// Modifiers may already hold new values, so its old place cannot be computed from them. E_FAIL
// means that it was not bound.
HRESULT CAcceleratorTable::Remove(IUserObject* object) noexcept
{
    const size_t mask = places_.size() - 1;
    for (size_t hole = 0; hole < places_.size(); ++hole) {
        if (!places_[hole].object || !SameComObject(places_[hole].object.Get(), object))
            continue;
        places_[hole] = Entry{};
        --bound_;
        // The bindings after the hole that probed past it move back into
        // it, so that no probe stops early at the empty place.
        for (size_t at = (hole + 1) & mask; places_[at].object; at = (at + 1) & mask) {
            // Distances are taken round the end of the table. With the hole at 5 and an entry at
            // 7, a home of 4 gives 3 >= 2, so the entry moves into the hole; a home of 6 gives 1 <
            // 2 and it stays, because a probe from 6 would not pass 5. Each move opens a new hole
            // at the entry's old place.
            const size_t home = HomeOf(places_[at].key, places_[at].modifiers);
            if (((at - home) & mask) >= ((at - hole) & mask)) {
                places_[hole] = std::move(places_[at]);
                hole = at;
            }
        }
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CAcceleratorTable::Refresh(IUserObject* object) noexcept
{
    // Taken out first, even if the key is unchanged; otherwise Add would find the object's own
    // entry, treat it as a clash and unbind it. E_FAIL from Remove just means there was nothing to
    // take out.
    Remove(object);
    return Add(object);
}

void CAcceleratorTable::Load(IUserObject* root) noexcept
{
    try {
        for (const ComPtr<IUserObject>& binding : DescendantsOf(root, kClassBinding)) {
            if (SUCCEEDED(Add(binding.Get())))
                continue;
            BSTR path = nullptr;
            binding->GetPath(&path);
            CBstr owned(path);
            WriteLog((L"Duplicate accelerator key found: " + std::wstring(path ? path : L"")).c_str());
        }
    } catch (const std::bad_alloc&) {
    }
}

bool CAcceleratorTable::OnKeyDown(UINT message, WPARAM key, LPARAM flags, DWORD heldModifiers) noexcept
{
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN)
        return false;
    const bool repeat = (flags & kRepeatBit) || key == heldKey_;
    // Recorded for every key-down, bound or not, so that the key pressed last is the one
    // remembered: after Z and then N, a Z without its repeat bit counts as a new press.
    heldKey_ = key;
    if (repeat)
        return false;
    DWORD modifiers = heldModifiers;
    // Alt may already read up when the message is taken; the message keeps it.
    if (message == WM_SYSKEYDOWN && (flags & kContextBit))
        modifiers |= kModifierAlt;
    const Entry* entry = Find(LONG(key), modifiers);
    if (!entry)
        return false;
    // A reference of its own: the handlers of "Activate" may change bindings, which would move or
    // clear the entry.
    const ComPtr<IUserObject> object = entry->object;
    object->FireCustomEventByName(L"Activate", nullptr, 0);
    return true;
}

void CAcceleratorTable::OnKeyUp(WPARAM key) noexcept
{
    if (key == heldKey_)
        heldKey_ = 0;
}

// ---- Events of the root ----

STDMETHODIMP CAcceleratorTable::onEvent(tagVornEvent* event) noexcept
{
    if (!event || !event->obj)
        return S_OK;
    // The table stays alive while one of its events is handled.
    const ComPtr<CAcceleratorTable> keep(this);
    IUserObject* object = event->obj;
    switch (event->type) {
    case eventConstructor:
        if (const ComPtr<IVisualPlugin> tool = ToolOf(object))
            owner_.StartTool(tool.Get());
        if (DerivesFromId(object, kClassBinding))
            Add(object);
        break;
    case eventDestructor:
        if (const ComPtr<IVisualPlugin> tool = ToolOf(object))
            owner_.StopTool(tool.Get());
        if (DerivesFromId(object, kClassBinding))
            Remove(object);
        break;
    case eventInsert:
        OnInserted(object, event->insert.parent, event->insert.Next);
        owner_.RequestCommandStateUpdate();
        break;
    case eventRemove:
        OnRemoved(object, event->remove.parent);
        owner_.RequestCommandStateUpdate();
        break;
    case eventMove:
        if (const ComPtr<IVisualPlugin> tool = ToolOf(object)) {
            // A moved tool starts again in its new place.
            owner_.StopTool(tool.Get());
            owner_.StartTool(tool.Get());
            break;
        }
        OnRemoved(object, event->move.oldParent);
        OnInserted(object, event->move.newParent, event->move.newNext);
        owner_.RequestCommandStateUpdate();
        break;
    case eventRefresh:
        OnRefreshed(object);
        if (DerivesFromId(object, kClassBinding))
            Refresh(object);
        owner_.RequestCommandStateUpdate();
        break;
    case eventProperty:
        OnUserInterfaceEvent(event);
        break;
    case eventMethodCall:
        OnCommandRun(event);
        break;
    case eventGetValue:
        OnGetValue(event);
        break;
    case eventCustom:
        OnCustomEvent(event);
        break;
    default:
        break;
    }
    return S_OK;
}

// True for a direct child of the main menu that is a Menu or MenuItem; an item deeper in a menu
// answers false. True also means that there is a menu manager, which the callers and RedrawMenuBar
// then use without a check.
bool CAcceleratorTable::OnMenuBar(IUserObject* object, IUserObject* parent) noexcept
{
    CMenuManager* menus = owner_.MenuManager();
    if (!menus || !parent || (!DerivesFrom(object, L"MenuItem") && !DerivesFrom(object, L"Menu")))
        return false;
    const ComPtr<IUserObject> bar = menus->Owner().OwnerMainMenu();
    return bar && SameComObject(bar.Get(), parent);
}

// True at any depth below the tool bar, but not for the tool bar object itself. Like OnMenuBar it
// answers false without a menu manager.
bool CAcceleratorTable::InToolbar(IUserObject* object, IUserObject* parent) noexcept
{
    if (!owner_.MenuManager() || !parent)
        return false;
    const ComPtr<IUserObject> toolbar = ObjectAt(root_.Get(), L"./Schema/MainToolbar");
    return toolbar && !SameComObject(toolbar.Get(), object) &&
           (SameComObject(toolbar.Get(), parent) || parent->IsChildOf(toolbar.Get()) == S_OK);
}

void CAcceleratorTable::RedrawMenuBar() noexcept
{
    DrawMenuBar(owner_.MenuManager()->Owner().OwnerWindow());
}

void CAcceleratorTable::OnInserted(IUserObject* object, IUserObject* parent, IUserObject* next) noexcept
{
    CMenuManager* menus = owner_.MenuManager();
    if (OnMenuBar(object, parent)) {
        menus->InsertMenuObject(GetMenu(menus->Owner().OwnerWindow()), object, next, false);
        RedrawMenuBar();
    } else if (InToolbar(object, parent)) {
        menus->InsertToolButton(object, parent, next);
        owner_.ToolbarChanged();
    }
}

void CAcceleratorTable::OnRemoved(IUserObject* object, IUserObject* parent) noexcept
{
    CMenuManager* menus = owner_.MenuManager();
    if (OnMenuBar(object, parent)) {
        menus->RemoveMenuObject(GetMenu(menus->Owner().OwnerWindow()), object);
        RedrawMenuBar();
    } else if (InToolbar(object, parent)) {
        menus->RemoveToolButtons(object);
        owner_.ToolbarChanged();
    }
}

void CAcceleratorTable::OnRefreshed(IUserObject* object) noexcept
{
    CMenuManager* menus = owner_.MenuManager();
    const ComPtr<IUserObject> parent = ParentOf(object);
    if (OnMenuBar(object, parent.Get())) {
        menus->RefreshTopLevelMenuItem(GetMenu(menus->Owner().OwnerWindow()), object);
        RedrawMenuBar();
    } else if (InToolbar(object, parent.Get())) {
        menus->RefreshToolButton(object);
    }
}

// The first matching branch handles the object's part in the menus, tool bar or bindings; the
// preference and event raiser steps at the end are tried for every property change. The name is
// part of the binding branch's condition, so other properties of a bound script still reach the
// script branch.
void CAcceleratorTable::OnUserInterfaceEvent(tagVornEvent* event) noexcept
{
    IUserObject* object = event->obj;
    const wchar_t* name = event->prop.Name ? event->prop.Name : L"";
    const VARIANT* value = event->prop.newValue;
    CMenuManager* menus = owner_.MenuManager();
    const ComPtr<IUserObject> parent = ParentOf(object);
    if (menus && OnMenuBar(object, parent.Get())) {
        menus->RefreshTopLevelMenuItem(GetMenu(menus->Owner().OwnerWindow()), object);
        RedrawMenuBar();
    } else if (menus && DerivesFrom(object, L"ToolButton") && SameNoCase(name, L"Script") && value &&
               V_VT(value) == VT_DISPATCH && V_DISPATCH(value)) {
        ComPtr<IUserObject> script;
        if (SUCCEEDED(V_DISPATCH(value)->QueryInterface(IID_PPV_ARGS(script.put()))) && menus->FindButton(object) >= 0)
            menus->UpdateButtonScript(object, script.Get());
    } else if (DerivesFromId(object, kClassBinding) && SameNoCase(name, L"Accelerator")) {
        Refresh(object);
    } else if (DerivesFromId(object, kClassUIScript)) {
        if (SameNoCase(name, L"Invoke")) {
            object->InvokeMethod(L"run", nullptr, 0, nullptr, 0);
        } else if (menus && SameNoCase(name, L"IconFile")) {
            menus->RefreshButtonsOfScript(object);
        } else if (menus && !updating_ && value && (SameNoCase(name, L"Checked") || SameNoCase(name, L"Enabled"))) {
            // Checked may arrive as a Bool, as OnCommandRun sends it; True then becomes -1, not 1.
            CVariant number;
            if (SUCCEEDED(VariantChangeType(number.put(), const_cast<VARIANT*>(value), 0, VT_I4)))
                menus->SetButtonScriptState(object, SameNoCase(name, L"Checked"), V_I4(&number.Get()));
        }
    }
    if (const ComPtr<IUserObject> preferences = ObjectAt(root_.Get(), L"./Schema/Preferences");
        preferences && object->IsChildOf(preferences.Get()) == S_OK) {
        CVariant empty;
        owner_.PreferenceChanged(object, name, value ? *value : empty.Get());
        owner_.RequestCommandStateUpdate();
    }
    ComPtr<IUserClassRoot> root;
    ComPtr<IUserEventRaiser> raiser;
    if (SUCCEEDED(object->GetRoot(root.put())) && root && SUCCEEDED(root->QueryInterface(IID_PPV_ARGS(raiser.put()))))
        raiser->NotifyPropertyChanged(object, DISPID(event->prop.propID));
}

void CAcceleratorTable::OnCommandRun(tagVornEvent* event) noexcept
{
    if (!SameNoCase(event->method.Name, L"run"))
        return;
    IUserObject* script = event->obj;
    if (DerivesFrom(script, L"Command")) {
        LONG id = 0;
        if (SUCCEEDED(script->GetValueLongByName(L"CommandID", &id)))
            owner_.RunCommand(UINT(id));
        return;
    }
    if (!DerivesFromId(script, kClassToggleBoolScript))
        return;
    const ComPtr<IUserObject> instance = ObjectRefOf(script, L"Instance");
    const ComPtr<IUserObject> propertyObject = ObjectRefOf(script, L"Property");
    ComPtr<IUserProperty> property;
    if (!instance || !propertyObject || FAILED(propertyObject->QueryInterface(IID_PPV_ARGS(property.put()))))
        return;
    BOOL current = FALSE;
    instance->GetValueBool(property.Get(), &current);
    VARIANT flipped;
    V_VT(&flipped) = VT_BOOL;
    V_BOOL(&flipped) = current ? VARIANT_FALSE : VARIANT_TRUE;
    instance->SetValue(property.Get(), &flipped);
    VARIANT old;
    V_VT(&old) = VT_I4;
    V_I4(&old) = current;
    // Checked is not stored here: OnGetValue computes it from the flipped Bool. The event is what
    // tells the tool bar, through OnUserInterfaceEvent, to show the new state.
    script->FirePropertyChangeByName(L"Checked", &flipped, &old, FALSE);
}

void CAcceleratorTable::OnGetValue(tagVornEvent* event) noexcept
{
    IUserObject* script = event->obj;
    if (!event->get.value || !SameNoCase(event->get.Name, L"Checked") || !DerivesFromId(script, kClassToggleBoolScript))
        return;
    // A toggle is checked while the Bool it flips is True.
    BOOL current = FALSE;
    const ComPtr<IUserObject> instance = ObjectRefOf(script, L"Instance");
    const ComPtr<IUserObject> propertyObject = ObjectRefOf(script, L"Property");
    ComPtr<IUserProperty> property;
    if (instance && propertyObject && SUCCEEDED(propertyObject->QueryInterface(IID_PPV_ARGS(property.put()))))
        instance->GetValueBool(property.Get(), &current);
    // The caller's value may hold a string or an object, which is released before the type is
    // overwritten.
    VariantClear(event->get.value);
    V_VT(event->get.value) = VT_BOOL;
    V_BOOL(event->get.value) = current ? VARIANT_TRUE : VARIANT_FALSE;
    event->handled = 1;
    event->preventDefault = 1;
}

std::optional<ContextMenuRequest> ContextMenuRequestOf(const tagVornCustomEvent& custom) noexcept
{
    if (!SameNoCase(custom.Name, L"contextmenu") || custom.numParams != 3 || !custom.paramValues)
        return std::nullopt;
    CVariant x, y, showDefault;
    // Parameters of other types are accepted if they convert: the text "120" gives 120. One that
    // does not convert drops the whole request.
    if (FAILED(VariantChangeType(x.put(), &custom.paramValues[0], 0, VT_I4)) ||
        FAILED(VariantChangeType(y.put(), &custom.paramValues[1], 0, VT_I4)) ||
        FAILED(VariantChangeType(showDefault.put(), &custom.paramValues[2], 0, VT_BOOL)))
        return std::nullopt;
    return ContextMenuRequest{V_I4(&x.Get()), V_I4(&y.Get()), V_BOOL(&showDefault.Get()) != VARIANT_FALSE};
}

void CAcceleratorTable::OnCustomEvent(tagVornEvent* event) noexcept
{
    const tagVornCustomEvent& custom = event->custom;
    if (!SameNoCase(custom.Name, L"contextmenu")) {
        OnStartDebugger(event);
        return;
    }
    const std::optional<ContextMenuRequest> request = ContextMenuRequestOf(custom);
    // The event is marked as handled only once its parameters are readable; a malformed one passes
    // on untouched.
    if (!request)
        return;
    event->handled = 1;
    event->preventDefault = 1;
    owner_.ShowObjectContextMenu(event->obj, request->x, request->y, request->showDefault);
}

void CAcceleratorTable::OnStartDebugger(tagVornEvent* event) noexcept
{
    const tagVornCustomEvent& custom = event->custom;
    if (!SameNoCase(custom.Name, L"StartDebugger") || custom.numParams != 2 || !custom.paramValues ||
        !DerivesFrom(event->obj, L"ScriptLanguage"))
        return;
    const ComPtr<IUserObject> script = ObjectOfValue(custom.paramValues[0]);
    const ComPtr<IUserObject> debugInfo = ObjectOfValue(custom.paramValues[1]);
    if (!script || !debugInfo)
        return;
    event->handled = 1;
    event->preventDefault = 1;
    // The paused script goes on or stops as the user left the editor.
    switch (owner_.DebugScript(script.Get(), debugInfo.Get())) {
    case 1:
        debugInfo->FireCustomEventByName(L"Resume", nullptr, 0);
        break;
    case 2:
        debugInfo->FireCustomEventByName(L"Stop", nullptr, 0);
        break;
    // Any other result, such as the 0 of an owner without its own DebugScript, sends neither
    // event.
    default:
        break;
    }
}

} // namespace kinovane::shell
