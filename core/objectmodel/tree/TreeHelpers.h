// Helpers that the object model and the code around it share: bone names and
// bone IDs of a skeleton, the display text of a key binding, the preferences
// kept in the user-interface tree, and the check state of a tree-view item.
#pragma once

#include "Kinovane_h.h"

#include <commctrl.h>

#include <string>

namespace kinovane {

// What the bone helpers need of a skeleton: the bone registered under an ID.
// Bone IDs are 1 to 255; 0 means no bone.
class IBoneTable {
public:
    // S_OK with the bone (one reference); E_FAIL and null when no bone has the ID.
    virtual HRESULT GetBoneByID(ULONG id, IUnknown** bone) noexcept = 0;

protected:
    ~IBoneTable() = default;
};

// A name for `object` that no other bone of the skeleton has (the rule of
// MakeUniqueName). E_INVALIDARG without a skeleton.
HRESULT MakeUniqueNameByIndex(IBoneTable* skeleton, IUnknown* object, const wchar_t* wanted, BSTR* out) noexcept;
// `wanted` when it is free or already `object`'s, else the first free ID; 0
// asks for the first free ID. `out` is 0 when all 255 are taken.
HRESULT ValidateOrAllocateID(IBoneTable* skeleton, IUnknown* object, BYTE wanted, BYTE* out) noexcept;
// The smallest ID from 1 to 255 that no bone has; 0 when none is free or
// there is no skeleton.
BYTE FirstFreeID(IBoneTable* skeleton) noexcept;

// The text a menu shows for a key binding object ("Ctrl+Shift+A", "F1"): its
// "Modifiers" flag names joined by '+', then the name of its "Key"; empty for
// a binding without a key. ANSI text of at most 255 characters.
std::string FormatBinding(IUserObject* binding);

// The object at `path` in the host's user-interface tree; E_FAIL when the host
// has no user-interface root or the path finds nothing.
HRESULT GetUIObject(IEditCharacter* host, const wchar_t* path, IUserObject** out) noexcept;
// The value of a property of that object (preferences under "./Schema/Preferences").
HRESULT GetUIValue(IEditCharacter* host, const wchar_t* path, const wchar_t* name, VARIANT* out) noexcept;
// The value converted; `out` is 0 unless everything succeeds. True reads as -1.
HRESULT GetUIValueBool(IEditCharacter* host, const wchar_t* path, const wchar_t* name, LONG* out) noexcept;
HRESULT GetUIValueInt(IEditCharacter* host, const wchar_t* path, const wchar_t* name, LONG* out) noexcept;
HRESULT GetUIValueUInt(IEditCharacter* host, const wchar_t* path, const wchar_t* name, ULONG* out) noexcept;
HRESULT SetUIValue(IEditCharacter* host, const wchar_t* path, const wchar_t* name, VARIANT* value) noexcept;

// Whether the item of a check-box tree view shows the checked image.
bool IsTreeItemChecked(HWND tree, HTREEITEM item) noexcept;

} // namespace kinovane
