// Small readings of the tool box's schema objects that the pane and the
// "Customize Tools" dialog share: names, classes, shortcut targets and
// neighbours.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <string>
#include <vector>

namespace kinovane::tools {

// Fixed class IDs of the user-interface schema.
inline constexpr DWORD kClassTool = 30;
inline constexpr DWORD kClassToolCategory = 17;
// Names in the lists keep at most this many characters.
inline constexpr size_t kNameLimit = 63;
// What the pane and the dialog hear of the display list and its children.
inline constexpr DWORD kListEvents = eventConstructor | eventDestructor | eventMove | eventProperty;

// Names of methods, events and properties compare without regard to case.
bool IsNamed(const wchar_t* name, const wchar_t* wanted) noexcept;
bool Derives(IUserObject* object, DWORD classId) noexcept;
// The object's name, at most 63 characters; empty without an object.
std::wstring ShortName(IUserObject* object);
// A shortcut's "Target"; null when it has none.
ComPtr<IUserObject> TargetOf(IUserObject* shortcut) noexcept;
ComPtr<IUserObject> ObjectOf(IUnknown* unknown) noexcept;
ComPtr<IUserObject> ParentOf(IUserObject* object) noexcept;
// The children of `parent` that derive from the class, in order.
std::vector<ComPtr<IUserObject>> ChildrenOfClass(IUserObject* parent, DWORD classId);
// The nearest sibling after (or before) the object that derives from the class.
ComPtr<IUserObject> NextSiblingOfClass(IUserObject* object, DWORD classId) noexcept;
ComPtr<IUserObject> PreviousSiblingOfClass(IUserObject* object, DWORD classId) noexcept;

} // namespace kinovane::tools
