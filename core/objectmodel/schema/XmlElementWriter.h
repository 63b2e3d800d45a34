// What the element writer and the document writer of schema XML share:
// the escaping of attribute values and whole writes to a stream.
#pragma once

#include <objidl.h>

#include <string>
#include <string_view>

namespace kinovane {

// An attribute value with the five characters that XML reserves written as
// entities; every other byte unchanged.
std::string EscapeXmlText(std::string_view text);

// Writes all the bytes or fails: a short write is reported as STG_E_MEDIUMFULL.
HRESULT WriteStreamBytes(IStream* stream, std::string_view bytes) noexcept;

} // namespace kinovane
