// The menu manager's command IDs, the menus built from their objects, and
// the commands chosen in them.
#include "MenuManager.h"

#include "CommandObjects.h"
#include "TextConversion.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"
#include "classes/BuiltinClassIDs.h"
#include "tree/ProgramServices.h"
#include "tree/TreeHelpers.h"
#include "undo/UndoHandler.h"

#include <cstdio>
#include <set>

namespace kinovane::shell {

namespace {

// Keeps one reference of the object for an item's or a pop-up's data.
ULONG_PTR HeldData(IUserObject* object) noexcept
{
    return reinterpret_cast<ULONG_PTR>(NewReference(object));
}

void ReleaseData(ULONG_PTR data) noexcept
{
    ReleaseReference(reinterpret_cast<IUserObject*>(data));
}

// The position of the item showing `object`, -1 for none.
int FindItem(HMENU menu, IUserObject* object) noexcept
{
    // A failing GetMenuItemCount answers -1, so the loop does not run and the menu counts as
    // having no such item.
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        if (CMenuManager::ItemObject(menu, UINT(position), true) == object)
            return position;
    }
    return -1;
}

} // namespace

CMenuManager::CMenuManager(IMenuOwner& owner) noexcept : owner_(owner)
{
    icons_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 256, 1024);
}

// The buttons go before the image list they draw from. Menus filled by the manager are not touched
// here; whoever owns such a menu ends it with DestroyMenuAndObjects.
CMenuManager::~CMenuManager()
{
    DetachToolbar();
    ReleaseCreateList();
    if (icons_)
        ImageList_Destroy(icons_);
}

void CMenuManager::SetUndoHandler(CUndoHandler* handler) noexcept
{
    undoHandler_ = ComPtr<CUndoHandler>(handler);
}

UINT CMenuManager::NextCommandId() noexcept
{
    // The counter is raised before it is used, so the first ID is 50001. After 59999 it reaches
    // 60000 and goes back to 50000, which keeps item IDs below those of the recent files.
    if (++nextItemId_ >= kItemIdWrap)
        nextItemId_ = kFirstItemId;
    return nextItemId_;
}

std::optional<UINT> CMenuManager::GetScriptCommandId(IUserObject* script) noexcept
{
    if (!DerivesFromId(script, kClassUIScript))
        return NextCommandId();
    if (!BoolOf(script, L"GenerateID", false)) {
        // WM_COMMAND carries 16 bits of ID, so only the low word is used: 70000 would become 4464.
        // An unreadable CommandID leaves 0, for which InsertMenuObject takes an item ID instead.
        LONG id = 0;
        script->GetValueLongByName(L"CommandID", &id);
        return UINT(LOWORD(id));
    }
    std::set<LONG> taken;
    try {
        // The IDs in use are collected from the scripts at any depth below the folder, so one
        // script in a subfolder also blocks its ID.
        for (const ComPtr<IUserObject>& other :
             DescendantsOf(ObjectAt(TopOf(script).Get(), L"./Schema/Scripts").Get(), kClassUIScript)) {
            LONG id = 0;
            if (SUCCEEDED(other->GetValueLongByName(L"CommandID", &id)))
                taken.insert(id);
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const auto wrap = [](UINT id) { return id >= kScriptIdWrap ? kFirstScriptId : id; };
    UINT candidate = wrap(nextScriptId_);
    // Each ID of the range is tried once; when all are taken there is none to give.
    for (UINT tries = 0; taken.count(LONG(candidate)) != 0; ++tries) {
        if (tries >= kScriptIdWrap - kFirstScriptId)
            return std::nullopt;
        candidate = wrap(candidate + 1);
    }
    // The next search starts behind the ID just given: after 35001 it starts at 35002, and after
    // 49999 at 35000 again.
    nextScriptId_ = wrap(candidate + 1);
    // The ID is the script's from now on and is saved with it, but giving it
    // is no step of the user's to undo.
    script->PreventUndoUnits(TRUE);
    SetLong(script, L"CommandID", LONG(candidate));
    // With GenerateID off, the next call returns early with the stored CommandID, so the script
    // keeps its ID each time a menu is rebuilt.
    SetBool(script, L"GenerateID", false);
    script->PreventUndoUnits(FALSE);
    return candidate;
}

// ---- Menus ----

IUserObject* CMenuManager::ItemObject(HMENU menu, UINT item, bool byPosition) noexcept
{
    // The pointer comes straight from the item's data and stays good only while the item exists. A
    // caller that may change the menu takes its own reference first, as OnCommand does.
    MENUITEMINFOW info{sizeof(info)};
    info.fMask = MIIM_DATA;
    if (!menu || !GetMenuItemInfoW(menu, item, byPosition, &info))
        return nullptr;
    return reinterpret_cast<IUserObject*>(info.dwItemData);
}

IUserObject* CMenuManager::MenuObject(HMENU menu) noexcept
{
    MENUINFO info{sizeof(info)};
    info.fMask = MIM_MENUDATA;
    if (!menu || !GetMenuInfo(menu, &info))
        return nullptr;
    return reinterpret_cast<IUserObject*>(info.dwMenuData);
}

void CMenuManager::DeleteItemAt(HMENU menu, int position) noexcept
{
    MENUITEMINFOW info{sizeof(info)};
    info.fMask = MIIM_DATA | MIIM_SUBMENU;
    if (!menu || !GetMenuItemInfoW(menu, UINT(position), TRUE, &info))
        return;
    // A Menu object is referenced twice, by its pop-up's menu data and by the item's data. Both
    // are let go, the pop-up's contents first, while the handles can still be read; DeleteMenu
    // below destroys the pop-up.
    if (info.hSubMenu) {
        ClearMenu(info.hSubMenu);
        ReleaseData(reinterpret_cast<ULONG_PTR>(MenuObject(info.hSubMenu)));
    }
    ReleaseData(info.dwItemData);
    // Deleting the item destroys its pop-up too.
    DeleteMenu(menu, UINT(position), MF_BYPOSITION);
}

void CMenuManager::ClearMenu(HMENU menu) noexcept
{
    if (!menu)
        return;
    // Going from the last position to the first keeps the remaining positions valid. Counting
    // upwards, deleting position 0 would move the next item into its place and the loop would skip
    // it.
    for (int position = GetMenuItemCount(menu) - 1; position >= 0; --position)
        DeleteItemAt(menu, position);
}

void CMenuManager::DestroyMenuAndObjects(HMENU menu) noexcept
{
    if (!menu)
        return;
    // DestroyMenu knows nothing of the references stored in item data, so they are let go while
    // the items still exist.
    ClearMenu(menu);
    DestroyMenu(menu);
}

void CMenuManager::FillRecentFiles(HMENU menu) noexcept
{
    // The placeholder has ID 0 and is greyed, so it cannot be chosen.
    if (recentFiles_.empty()) {
        AppendMenuW(menu, MF_STRING | MF_DISABLED | MF_GRAYED, 0, L"(empty)");
        return;
    }
    // The list holds the newest file last and the menu shows it first. The ID follows the index in
    // the list, not the position in the menu: two files appear as 61001 and then 61000, which
    // OnCommand turns back into the index.
    for (size_t i = recentFiles_.size(); i-- > 0;) {
        const std::string& entry = recentFiles_[i];
        // An entry may carry an importer after a '$': "C:\two.obj$Import_obj" shows as
        // "C:\two.obj". Without a '$', find answers npos and substr keeps the whole entry.
        const std::string path = entry.substr(0, entry.find('$'));
        AppendMenuA(menu, MF_STRING, kFirstRecentFileId + i, path.c_str());
    }
}

HRESULT CMenuManager::FillMenu(HMENU menu, IUserObject* object, bool clearFirst, bool buildSubmenusNow) noexcept
{
    if (!menu || !object)
        return E_FAIL;
    if (clearFirst)
        ClearMenu(menu);
    // This menu is known by its name, not by its class. Its entries come from the manager's list,
    // and children of the object are not shown.
    if (SameNoCase(NameOf(object).c_str(), L"RecentFiles")) {
        FillRecentFiles(menu);
        return S_OK;
    }
    try {
        // The result of a single insert is not looked at, so a child that cannot be shown is left
        // out and the others still follow.
        for (const ComPtr<IUserObject>& child : ChildrenOf(object))
            InsertMenuObject(menu, child.Get(), nullptr, buildSubmenusNow);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The class of the object decides what is inserted; an object of a class not named here is passed
// over with S_OK. The item's data holds the object, and that is where OnMeasureItem, OnDrawItem
// and OnCommand find it again.
HRESULT CMenuManager::InsertMenuObject(HMENU menu, IUserObject* object, IUserObject* insertBefore,
                                       bool buildSubmenusNow) noexcept
{
    if (!menu || !object)
        return E_FAIL;
    MENUITEMINFOW info{sizeof(info)};
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_FTYPE | MIIM_STRING;
    info.fType = MFT_OWNERDRAW;
    info.fState = MFS_ENABLED;
    if (DerivesFrom(object, L"MenuItem")) {
        if (ComPtr<IUserObject> script = ScriptOf(object)) {
            if (!BoolOf(script.Get(), L"Enabled", true))
                info.fState = MFS_DISABLED | MFS_GRAYED;
            if (BoolOf(script.Get(), L"Checked", false))
                info.fState |= MFS_CHECKED;
            // When no script ID is free the item still appears: the 0 is replaced below by an item
            // ID.
            info.wID = GetScriptCommandId(script.Get()).value_or(0);
        }
    } else if (DerivesFrom(object, L"Menu")) {
        HMENU popup = CreatePopupMenu();
        if (!popup)
            return E_OUTOFMEMORY;
        MENUINFO data{sizeof(data)};
        data.fMask = MIM_MENUDATA;
        data.dwMenuData = HeldData(object);
        SetMenuInfo(popup, &data);
        // Without this the pop-up stays empty until it opens, when OnInitMenuPopup finds the
        // object in the menu data and fills it.
        if (buildSubmenusNow)
            FillMenu(popup, object, false, true);
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = popup;
    } else if (DerivesFrom(object, L"MenuGroup")) {
        // A group shows its children inline, before the same item.
        try {
            // Since the anchor stays the same, the order is kept: children A and B before X give
            // "A X" and then "A B X". With no anchor each child goes to the end.
            for (const ComPtr<IUserObject>& child : ChildrenOf(object))
                InsertMenuObject(menu, child.Get(), insertBefore, buildSubmenusNow);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    } else if (DerivesFrom(object, L"Separator")) {
        info.fType |= MFT_SEPARATOR;
        info.fState = MFS_DISABLED | MFS_GRAYED;
    } else {
        return S_OK;
    }
    // Menus, separators and items without a script or without a usable script ID arrive here with
    // 0 and get a generated ID.
    if (info.wID == 0)
        info.wID = NextCommandId();
    // A separator shows no text.
    std::wstring caption = (info.fType & MFT_SEPARATOR) ? std::wstring() : GetItemCaption(object);
    if (caption.empty())
        info.fMask &= ~MIIM_STRING;
    info.dwTypeData = caption.data();
    info.dwItemData = HeldData(object);
    // If the object to insert before has no item in this menu, the new item goes to the end.
    const int before = insertBefore ? FindItem(menu, insertBefore) : -1;
    const UINT position = before >= 0 ? UINT(before) : UINT(GetMenuItemCount(menu));
    if (!InsertMenuItemW(menu, position, TRUE, &info)) {
        ReleaseData(info.dwItemData);
        if (info.hSubMenu)
            DestroyMenuAndObjects(info.hSubMenu);
        return E_FAIL;
    }
    return S_OK;
}

bool CMenuManager::RemoveMenuObject(HMENU menu, IUserObject* object) noexcept
{
    const int position = menu && object ? FindItem(menu, object) : -1;
    if (position < 0)
        return false;
    DeleteItemAt(menu, position);
    return true;
}

void CMenuManager::RefreshTopLevelMenuItem(HMENU menu, IUserObject* object) noexcept
{
    // The item is held while it is taken out and put back.
    const ComPtr<IUserObject> keep(object);
    RemoveMenuObject(menu, object);
    // Inserting anew reads the caption and the script's state again. The new pop-up is empty and
    // is filled the next time it opens.
    InsertMenuObject(menu, object, NextSiblingOf(object).Get(), false);
}

// Only a direct child of the bar object counts. The objects are compared by COM identity, since
// two interface pointers to one object may differ.
bool CMenuManager::IsOnMenuBar(IUserObject* object) noexcept
{
    const ComPtr<IUserObject> bar = owner_.OwnerMainMenu();
    const ComPtr<IUserObject> parent = ParentOf(object);
    return bar && parent && SameComObject(bar.Get(), parent.Get());
}

bool CMenuManager::OnInitMenuPopup(HMENU popup) noexcept
{
    IUserObject* object = MenuObject(popup);
    const ComPtr<IUserObject> bar = owner_.OwnerMainMenu();
    // Pop-ups without an object, or whose object is not below the owner's menu bar, are declined
    // and keep the items they have.
    if (!object || !bar || object->IsChildOf(bar.Get()) != S_OK)
        return false;
    // The pop-up is rebuilt at each opening, one level deep, so script states and captions are as
    // fresh as the opening itself; changes made while it is shown wait for the next one.
    FillMenu(popup, object, true, false);
    return true;
}

std::wstring CMenuManager::GetItemCaption(IUserObject* object) noexcept
{
    try {
        std::wstring name = NameOf(object);
        // With an undo handler set, these two items show the handler's current text instead of
        // their Caption, and they are recognised by name. Without a handler they are treated like
        // the others.
        if (undoHandler_ && (SameNoCase(name.c_str(), L"Undo") || SameNoCase(name.c_str(), L"Redo"))) {
            wchar_t text[kCaptionSize] = {};
            if (SameNoCase(name.c_str(), L"Undo"))
                undoHandler_->GetUndoText(text, kCaptionSize);
            else
                undoHandler_->GetRedoText(text, kCaptionSize);
            return text;
        }
        std::wstring caption = TextOf(object, L"Caption");
        // At most 255 characters are kept, one fewer than kCaptionSize, as a buffer of that size
        // with its terminator would hold.
        if (caption.size() >= kCaptionSize)
            caption.resize(kCaptionSize - 1);
        return caption.empty() ? name : caption;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::wstring CMenuManager::GetAcceleratorText(IUserObject* item) noexcept
{
    try {
        const ComPtr<IUserObject> script = ScriptOf(item);
        if (!DerivesFromId(script.Get(), kClassUIScript))
            return {};
        return AnsiToWide(FormatBinding(script.Get()));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// ---- Commands ----

IUserObject* CMenuManager::GetMenuItemObject(HMENU menu, UINT id) noexcept
{
    if (!menu)
        menu = GetMenu(owner_.OwnerWindow());
    // Looking up by ID also searches the pop-ups below the menu, but an item of a bar pop-up can
    // only be found once the pop-up has been filled.
    return IsMenu(menu) ? ItemObject(menu, id, false) : nullptr;
}

bool CMenuManager::OnCommand(WPARAM wParam, LPARAM lParam, bool reportUnlinked) noexcept
{
    const UINT id = LOWORD(wParam);
    // The first test keeps the unsigned subtraction from wrapping. With three files 61000 to 61002
    // are taken here, and 61003 goes on to the item lookup.
    if (id >= kFirstRecentFileId && id - kFirstRecentFileId < recentFiles_.size()) {
        const size_t index = id - kFirstRecentFileId;
        // The index is tested again after the call because the owner may have replaced the list
        // through SetRecentFiles while opening the file.
        if (!owner_.OpenRecentFile(index) && index < recentFiles_.size())
            recentFiles_.erase(recentFiles_.begin() + ptrdiff_t(index));
        return true;
    }
    const bool fromToolbar = toolbar_ && reinterpret_cast<HWND>(lParam) == toolbar_;
    IUserObject* object = nullptr;
    if (fromToolbar)
        object = GetToolButtonObject(id);
    else if (!lParam || IsMenu(reinterpret_cast<HMENU>(lParam)))
        object = GetMenuItemObject(reinterpret_cast<HMENU>(lParam), id);
    if (!object)
        return false;
    // Running the script may rebuild the menu or tool bar and delete the item, so its object is
    // held until the call is over.
    const ComPtr<IUserObject> keep(object);
    const ComPtr<IUserObject> script = ScriptOf(object);
    if (!script) {
        if (reportUnlinked) {
            wchar_t text[64];
            swprintf(text, 64, L"%ls is not linked to a script.", fromToolbar ? L"Tool button" : L"Menu item");
            ReportMessage(owner_.OwnerWindow(), text, L"Error", MB_OK);
        }
        return true;
    }
    VARIANT invoke;
    // Writing the property is what runs the script. A VT_I2 value owns no memory, so the variant
    // needs no clearing.
    V_VT(&invoke) = VT_I2;
    V_I2(&invoke) = -1;
    script->SetValueByName(L"Invoke", &invoke);
    return true;
}

void CMenuManager::SetScriptEnabled(IUserObject* scripts, const wchar_t* path, LONG value) noexcept
{
    if (const ComPtr<IUserObject> script = ObjectAt(scripts, path))
        SetLong(script.Get(), L"Enabled", value);
}

void CMenuManager::SetScriptChecked(IUserObject* scripts, const wchar_t* path, LONG value) noexcept
{
    if (const ComPtr<IUserObject> script = ObjectAt(scripts, path))
        SetLong(script.Get(), L"Checked", value);
}

} // namespace kinovane::shell
