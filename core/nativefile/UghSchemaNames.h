// The names of the schema a parsed file carries, held against the classes the
// target character has built in. A class is saved under its fixed ID with its
// name, and its properties by name: a file that gives a built-in class's ID
// another name, or renames one of its properties (a known one missing where
// an unknown one stands), is damaged. Taken as it is, the load would make a
// second class or a second key property, whose objects do not read back.
#pragma once

#include "UghDocument.h"

#include <string>

namespace kinovane {

// False, with what is wrong in `why`, for such a file.
bool BuiltInSchemaNamesHold(CUghDocument& document, IUserObject* target, std::string& why);

} // namespace kinovane
