// The record of a schema extension that the document writer passes down: the
// root element of a saved schema carries its name, guid and version, and an
// empty "_version" value is written as the extension's version.
#pragma once

#include <string>

namespace kinovane {

struct SchemaExtensionRecord {
    // Non-zero: an empty "_version" value is written as `version`.
    unsigned char flag = 0;
    // 8-bit texts in the current code page, each at most 63 bytes.
    std::string name;
    std::string guid;
    std::string version;
};

} // namespace kinovane
