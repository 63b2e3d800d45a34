// The "Bindings" dialog: every bindable object of the user interface with its
// key, filtered by class; keys are edited one by one ("Edit..."), loaded from
// and saved to ".bind" files, or reset to the built-in ones. The list follows
// every change of a binding while it is open.
#pragma once

#include "Kinovane_h.h"

#include <functional>

namespace kinovane::shell {

inline constexpr UINT kBindingsDialog = 441;
inline constexpr int kBindingsClassCombo = 212;
inline constexpr int kBindingsList = 202;
inline constexpr int kBindingsLabel = 1032;
inline constexpr int kBindingsLoad = 1015;
inline constexpr int kBindingsSave = 1016;
inline constexpr int kBindingsReset = 1017;
inline constexpr int kBindingsEdit = 1019;

// Gives every binding of the root its built-in key (the frame builds the
// built-in user interface for it).
using BindingsReset = std::function<HRESULT(IUserObject* root)>;

// Asks for a ".bind" file and loads it over the root's bindings; a file that
// cannot be read changes nothing and the user is told why.
void LoadBindings(HWND owner, IUserObject* root) noexcept;
// Asks for a ".bind" file to write the root's bindings to.
void SaveBindingsAs(HWND owner, IUserObject* root) noexcept;

// Runs the dialog over the host's user interface; it ends with IDCANCEL.
INT_PTR RunBindingsDialog(HWND owner, IEditCharacter* host, BindingsReset reset) noexcept;

} // namespace kinovane::shell
