// Key-binding files (".bind"): every Binding object of a user-interface root
// with the text of its Key and Modifiers, one line each:
//
//   <bindings>
//   	<binding path="./Schema/Scripts/FileScripts/New" key="N" modifiers="Ctrl"  />
//   </bindings>
//
// and the operations on all bindings of a root: clear them, load a file over
// them, and give them back their built-in keys.
#pragma once

#include "Kinovane_h.h"

#include <string>

namespace kinovane::shell {

// A file larger than this is no key-binding file.
inline constexpr size_t kMaxBindingFileSize = size_t(16) << 20;

// The file's text for the bindings of `root`; E_FAIL (and no text) when the
// root has no Binding class or its Key or Modifiers has no data type.
HRESULT FormatBindings(IUserObject* root, std::string& text) noexcept;
// Writes the bindings to `path`, replacing the file only once the new one is
// complete.
HRESULT SaveBindings(const wchar_t* path, IUserObject* root) noexcept;

// Every Binding of the root loses its key (Key -1, Modifiers 0).
void ClearBindings(IUserObject* root) noexcept;
// Reads the file and, only when it parses, clears every binding and applies
// the file's inside one undo group "Load Bindings". On failure nothing
// changes and `why` (when given) says what was wrong.
HRESULT LoadBindingsFile(const wchar_t* path, IUserObject* root, std::wstring* why = nullptr) noexcept;
// Gives every Binding of the root the keys of its counterpart in `defaults`
// (same "_guid", or else the same path), none when it has none; one undo
// group "Restore Default Bindings".
HRESULT RestoreDefaultBindings(IUserObject* root, IUserObject* defaults) noexcept;

} // namespace kinovane::shell
