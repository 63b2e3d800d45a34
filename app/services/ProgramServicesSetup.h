// What the program hands to the libraries below it: the undo manager of its
// component library to the undo handlers it makes, its one icon cache and
// the property browser's reading of compiled tools to the object model.
// None of these libraries knows the others.
#pragma once

#include "native/ToolSettings.h"
#include "tree/ProgramServices.h"
#include "undo/UndoHandler.h"

namespace kinovane {

// The undo manager and the group units of "LustranoUI.dll" beside the program.
UndoManagerSource ComponentUndoManagers();

// Gives the object model the program's icon cache for the icon files of its
// classes; answers the loader it had before.
IconFileLoader HandInIconCache();

// Gives the tool wrappers the settings of their tools as the object loader
// of "Properties.dll" beside the program reads them; answers the reader it
// had before.
ToolSettingsReader HandInToolSettingsReader();

} // namespace kinovane
