// Exporting part of a root's schema: the user ticks the objects in the check
// tree and names the file; the ticked objects are marked, the schema written
// with the mark as its filter and the mark cleared again, all under the tree
// lock so that nothing else sees or changes the marks meanwhile.
#pragma once

#include "Kinovane_h.h"

namespace kinovane::shell {

// Runs the whole export over `owner`; nothing happens when the user cancels
// the check tree or the file dialog. A file that cannot be written is
// reported. True when a file was written.
bool ExportCheckedSchema(HWND owner, IUserClassRoot* root) noexcept;

} // namespace kinovane::shell
