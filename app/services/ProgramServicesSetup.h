// What the program hands to the libraries below it: the undo manager of its
// component library to the undo handlers it makes, and its one icon cache to
// the object model. Neither library knows the other.
#pragma once

#include "tree/ProgramServices.h"
#include "undo/UndoHandler.h"

namespace kinovane {

// The undo manager and the group units of "LustranoUI.dll" beside the program.
UndoManagerSource ComponentUndoManagers();

// Gives the object model the program's icon cache for the icon files of its
// classes; answers the loader it had before.
IconFileLoader HandInIconCache();

} // namespace kinovane
