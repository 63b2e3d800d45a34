// What the element writer and the document writer of schema XML share:
// the escaping of attribute values; whole writes to a stream come with it.
#pragma once

#include "StreamWrite.h"

#include <objidl.h>

#include <string>
#include <string_view>

namespace kinovane {

// An attribute value with the five characters that XML reserves written as
// entities; every other byte unchanged.
std::string EscapeXmlText(std::string_view text);

class CUserObject;

// Whether the object may be called `name`. Class and property names are
// written as tag and attribute names, where the bytes that end a name in
// the reader (whitespace, '/', '=') have no entity: a class or property is
// refused such a name when it is created or renamed. Other objects' names
// are written as values and may be anything.
bool AcceptsName(const CUserObject& object, std::wstring_view name) noexcept;

} // namespace kinovane
