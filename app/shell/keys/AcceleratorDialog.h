// The "Set Accelerator Key" dialog: one bindable object gets a key and its
// modifiers; a key that another object holds is taken from it only when the
// user agrees.
#pragma once

#include "Kinovane_h.h"

namespace kinovane::shell {

inline constexpr UINT kSetAcceleratorDialog = 392;
inline constexpr int kAcceleratorKeyCombo = 379;
inline constexpr int kAcceleratorCtrl = 376;
inline constexpr int kAcceleratorAlt = 377;
inline constexpr int kAcceleratorShift = 378;
inline constexpr int kAcceleratorClear = 282;

// The OK of the dialog: `key` (-1 for none) and `modifiers` for `object`. A
// key with exactly these modifiers on another Binding of the root is first
// offered to the user ("Duplicate Accelerator"); No changes nothing and
// answers false. Otherwise the other object loses the key and `object`
// takes it, both in one undo group "Set Accelerator"; true.
bool AssignAccelerator(HWND owner, IUserObject* object, LONG key, DWORD modifiers) noexcept;

// Runs the dialog over `owner`; IDOK once the object has its new key, IDCANCEL otherwise.
INT_PTR RunSetAcceleratorDialog(HWND owner, IUserObject* object) noexcept;

} // namespace kinovane::shell
