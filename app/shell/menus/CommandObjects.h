// Small readers of user-interface objects that the menu manager, the
// user-interface listener and the command states share.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <string>
#include <vector>

namespace kinovane::shell {

bool SameNoCase(const wchar_t* first, const wchar_t* second) noexcept;
bool DerivesFrom(IUserObject* object, const wchar_t* className) noexcept;
bool DerivesFromId(IUserObject* object, DWORD classId) noexcept;
// A double-clicked script opens the editor of its "ScriptCode" over `owner`:
// true with the editor's answer in `result`; false when the object is no
// script with that property.
bool EditScriptCode(HWND owner, IUserObject* object, HRESULT& result) noexcept;
// The object's name cut to 64 characters; empty without one.
std::wstring NameOf(IUserObject* object);
std::wstring TextOf(IUserObject* object, const wchar_t* property);
// Whether the object's class (inherited properties included) has the property.
bool HasProperty(IUserObject* object, const wchar_t* property) noexcept;
// The Bool property, `fallback` when it cannot be read.
bool BoolOf(IUserObject* object, const wchar_t* property, bool fallback) noexcept;
ComPtr<IUserObject> ObjectRefOf(IUserObject* object, const wchar_t* property) noexcept;
// The item's or button's script; null without one.
inline ComPtr<IUserObject> ScriptOf(IUserObject* item) noexcept
{
    return ObjectRefOf(item, L"Script");
}
// The user object a VT_DISPATCH or VT_UNKNOWN value holds; null for any other value.
ComPtr<IUserObject> ObjectOfValue(const VARIANT& value) noexcept;
ComPtr<IUserObject> ParentOf(IUserObject* object) noexcept;
ComPtr<IUserObject> NextSiblingOf(IUserObject* object) noexcept;
ComPtr<IUserObject> FirstChildOf(IUserObject* object) noexcept;
std::vector<ComPtr<IUserObject>> ChildrenOf(IUserObject* object);
// The object at a path from `from`; null when there is none.
ComPtr<IUserObject> ObjectAt(IUserObject* from, const wchar_t* path) noexcept;
// The top object of the object's root.
ComPtr<IUserObject> TopOf(IUserObject* object) noexcept;
// The objects of a snapshot, in its order.
std::vector<ComPtr<IUserObject>> DrainObjects(IEnumUserObjects* items);
// Every object below `from` at any depth (tree order) deriving from the class.
std::vector<ComPtr<IUserObject>> DescendantsOf(IUserObject* from, DWORD classId);
// Sets a property to a VT_I4 or VT_BOOL value.
HRESULT SetLong(IUserObject* object, const wchar_t* property, LONG value) noexcept;
HRESULT SetBool(IUserObject* object, const wchar_t* property, bool value) noexcept;

} // namespace kinovane::shell
