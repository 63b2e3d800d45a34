// Context menus built from the ContextMenu objects of a root, with the
// "New" entries for the classes the object may hold.
#include "MenuManager.h"

#include "CommandObjects.h"
#include "OleValues.h"
#include "PopupMenus.h"
#include "classes/BuiltinClassIDs.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"
#include "undo/UndoDescription.h"

namespace kinovane::shell {

namespace {

// FilterType 1 offers the classes derived from the target without the target itself, and 2 offers
// the target alone. With another value, such as the 0 it starts from, the derived classes are
// offered as the root lists them.
constexpr LONG kFilterExclude = 1;
constexpr LONG kFilterSpecific = 2;

} // namespace

// Menu ids are positions in this list, so it may be emptied only when no menu built from it can
// still deliver a choice.
void CMenuManager::ReleaseCreateList() noexcept
{
    createList_.clear();
}

// Appends the items of each ContextMenu below the folders whose TargetClass fits the object, in
// the order of the folders. Null folders are skipped. Finding no match is still S_OK, so the
// caller can't tell an empty menu from the result.
HRESULT CMenuManager::AddContextMenus(HMENU menu, IUserObject* object, IUserObject* const* folders, size_t folderCount,
                                      bool includeClassMenus) noexcept
{
    // An object derives from its class's bases; its class, through its meta class, from "Class".
    ComPtr<IUserClass> objectClass;
    ComPtr<IUserObject> classObject;
    if (SUCCEEDED(object->GetClass(objectClass.put())) && objectClass)
        BestEffort(objectClass->QueryInterface(IID_PPV_ARGS(classObject.put())));
    // The vectors and strings below may throw, and an exception leaving a noexcept method would
    // end the program.
    try {
        for (size_t i = 0; i < folderCount; ++i) {
            if (!folders[i])
                continue;
            for (const ComPtr<IUserObject>& contextMenu : DescendantsOf(folders[i], 0)) {
                if (!DerivesFrom(contextMenu.Get(), L"ContextMenu"))
                    continue;
                const std::wstring target = TextOf(contextMenu.Get(), L"TargetClass");
                if (target.empty())
                    continue;
                // The default object menu of every class comes from the first folder alone, when asked for.
                if (SameNoCase(target.c_str(), L"Class") && (i != 0 || !includeClassMenus))
                    continue;
                // Compared with S_OK because a plain success test would also accept S_FALSE.
                if (object->DerivesFromName(target.c_str()) == S_OK ||
                    (classObject && classObject->DerivesFromName(target.c_str()) == S_OK))
                    FillMenu(menu, contextMenu.Get(), false, true);
            }
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Adds an owner-drawn item for each class that the object's class allows as a child. It fails when
// nothing was added, and ShowContextMenu takes that as the sign to remove the "New" pop-up.
HRESULT CMenuManager::AddCreateItems(HMENU menu, IUserObject* object) noexcept
{
    ComPtr<IUserClass> objectClass;
    ComPtr<IUserClassRoot> root;
    ComPtr<IEnumUserObjects> creates;
    LONG createCount = 0;
    if (!menu || !object || FAILED(object->GetClass(objectClass.put())) || !objectClass ||
        FAILED(object->GetRoot(root.put())) || !root ||
        FAILED(objectClass->ClassGetObjectsByClassID(kClassCreate, creates.put(), &createCount, 3)))
        return E_FAIL;
    bool added = false;
    try {
        for (const ComPtr<IUserObject>& create : DrainObjects(creates.Get())) {
            const ComPtr<IUserObject> target = ObjectRefOf(create.Get(), L"Target");
            ComPtr<IUserClass> targetClass;
            if (!target || FAILED(target->QueryInterface(IID_PPV_ARGS(targetClass.put()))))
                continue;
            LONG filter = 0;
            create->GetValueLongByName(L"FilterType", &filter);
            std::vector<ComPtr<IUserObject>> classes;
            if (filter == kFilterSpecific) {
                classes.push_back(target);
            } else {
                ComPtr<IEnumUserObjects> derived;
                LONG count = 0;
                if (SUCCEEDED(root->GetDerivedClasses(targetClass.Get(), derived.put(), &count)))
                    classes = DrainObjects(derived.Get());
                if (filter == kFilterExclude)
                    std::erase_if(classes,
                                  [&](const ComPtr<IUserObject>& c) { return SameComObject(c.Get(), target.Get()); });
            }
            HMENU into = menu;
            // A pop-up per target is used only when this target offers several classes and there
            // is more than one create entry. A single entry with five classes puts all five
            // straight into the menu, and a target with one class never gets a pop-up of its own.
            if (classes.size() > 1 && createCount > 1) {
                into = CreatePopupMenu();
                if (!into)
                    continue;
                AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(into), NameOf(target.Get()).c_str());
            }
            for (const ComPtr<IUserObject>& entry : classes) {
                // The id is taken before the class is added, so the first item gets kFirstCreateId
                // + 0 and the id leads back to the class. A class whose item can't be inserted
                // keeps its place in the list, or the ids after it would point to the wrong
                // classes.
                const UINT id = kFirstCreateId + UINT(createList_.size());
                createList_.push_back(entry);
                std::wstring caption = GetItemCaption(entry.Get());
                MENUITEMINFOW info{sizeof(info)};
                info.fMask = MIIM_ID | MIIM_DATA | MIIM_FTYPE | MIIM_STRING;
                info.fType = MFT_OWNERDRAW;
                info.wID = id;
                info.dwTypeData = caption.data();
                // This reference belongs to the menu item. When the insertion fails there is no
                // item to own it, so it is given back at once.
                info.dwItemData = reinterpret_cast<ULONG_PTR>(entry.CopyOut());
                if (!InsertMenuItemW(into, UINT(GetMenuItemCount(into)), TRUE, &info))
                    ReleaseReference(entry.Get());
                else
                    added = true;
            }
        }
    } catch (const std::bad_alloc&) {
        // Items added before memory ran out can still be chosen, so the menu counts as filled.
        return added ? S_OK : E_OUTOFMEMORY;
    }
    return added ? S_OK : E_FAIL;
}

// Builds, shows and destroys one menu. Returns the chosen id, or 0 when there is no object, no
// menu or no choice.
UINT CMenuManager::ShowContextMenu(HWND window, int x, int y, IUserObject* object, IUserObject* const* folders,
                                   size_t folderCount, bool includeClassMenus) noexcept
{
    if (!object)
        return 0;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    AddContextMenus(menu, object, folders, folderCount, includeClassMenus);
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_SUBMENU;
        if (!GetMenuItemInfoW(menu, UINT(position), TRUE, &info) || !info.hSubMenu)
            continue;
        if (!SameNoCase(NameOf(MenuObject(info.hSubMenu)).c_str(), L"New"))
            continue;
        // Nothing to create here: the "New" pop-up and the separator after it go.
        if (FAILED(AddCreateItems(info.hSubMenu, object))) {
            DeleteItemAt(menu, 0);
            DeleteItemAt(menu, 0);
        }
        // Only the first "New" pop-up is filled. After a removal, leaving the loop is also
        // necessary because count no longer fits the menu.
        break;
    }
    // Keeps the object alive while the menu is open, since it is needed again to create the child.
    const ComPtr<IUserObject> keep(object);
    const UINT chosen = TrackMenu(menu, POINT{x, y}, window);
    // The lower bound is tested first because the subtraction is unsigned and would wrap for
    // smaller ids. The id kFirstCreateId + 2 picks the third class.
    if (chosen >= kFirstCreateId && chosen - kFirstCreateId < createList_.size()) {
        ComPtr<IUserClass> cls;
        IUserObject* classObject = createList_[chosen - kFirstCreateId].Get();
        if (undoHandler_ && SUCCEEDED(classObject->QueryInterface(IID_PPV_ARGS(cls.put())))) {
            try {
                // The text is built before the group is opened, so running out of memory here
                // can't leave an undo group open.
                const std::wstring description = FormatUndoDescription(L"Create ", classObject);
                object->BeginUndoGroup(description.c_str());
                ComPtr<IUserObject> created;
                object->CreateChild(nullptr, cls.Get(), nullptr, created.put());
                object->EndUndoGroup(TRUE);
            } catch (const std::bad_alloc&) {
            }
        }
    } else if (chosen != 0) {
        // Sent and not posted: the handler gets the menu's handle and has to finish before the
        // menu is destroyed below.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(chosen, 0), reinterpret_cast<LPARAM>(menu));
    }
    ReleaseCreateList();
    DestroyMenuAndObjects(menu);
    return chosen;
}

} // namespace kinovane::shell
