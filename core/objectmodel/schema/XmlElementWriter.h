// What the element writer and the document writer of schema XML share:
// the escaping of attribute values; whole writes to a stream come with it.
#pragma once

#include "StreamWrite.h"

#include <objidl.h>

#include <string>
#include <string_view>

struct IUserObject;
struct IUserProperty;

namespace kinovane {

// An attribute value with the five characters that XML reserves written as
// entities; every other byte unchanged.
std::string EscapeXmlText(std::string_view text);
std::wstring EscapeXmlText(std::wstring_view text);

// A property name as an attribute name: cut to the longest name, in ANSI,
// escaped like any text.
std::string XmlName(std::wstring_view name);
// Appends one attribute as the writer writes them: the name, '=', the
// escaped value in double quotes and a blank.
void AppendXmlAttribute(std::string& out, std::string_view name, std::string_view escapedValue);

// Whether `name` holds none of the bytes that end a name in the reader.
bool IsXmlNameText(std::wstring_view name) noexcept;

// Whether values of the data type stay out of saved files: its
// "DataTypeFlags" (`dataTypeFlags`, the property of the class DataType; may
// be null) has NoPersist.
bool IsNoPersistDataType(IUserObject* dataType, IUserProperty* dataTypeFlags) noexcept;

class CUserObject;

// Whether the object may be called `name`. Class and property names are
// written as tag and attribute names, where the bytes that end a name in
// the reader (whitespace, '/', '=') have no entity: a class or property is
// refused such a name when it is created or renamed. Other objects' names
// are written as values and may be anything.
bool AcceptsName(const CUserObject& object, std::wstring_view name) noexcept;

} // namespace kinovane
