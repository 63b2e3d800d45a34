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

} // namespace kinovane
