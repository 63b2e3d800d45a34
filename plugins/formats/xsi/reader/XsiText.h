// The text form of dotXSI files as a tree of templates, our own reading of
// the published description: a header line "xsi 0300txt 0032" (the
// version, "txt", the float width), then templates written as
//
//   SI_Type optional-name { value, value, ... SI_Child name { ... } ... }
//
// whose values are numbers in the C form or quoted texts, separated by
// commas (a comma before "}" is allowed). The binary form is not read.
#pragma once

#include "FormatError.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kinovane::xsi {

// Templates nest no deeper than this; real scenes stay far below it.
inline constexpr int kXsiMaxDepth = 64;

// A number, or a text kept in its template's `texts` (most values are
// numbers: a value stays small).
struct XsiValue {
    double number = 0.0;
    std::uint32_t text = 0; // into XsiTemplate::texts
    bool isText = false;
};

struct XsiTemplate {
    std::string type; // "SI_Model", ...
    std::string name; // empty when the template has none
    std::vector<XsiValue> values;
    std::vector<std::string> texts;
    std::vector<XsiTemplate> children; // in file order
    std::size_t at = 0;                // where its type starts, for errors
};

struct XsiText {
    int version = 0; // 300 for "0300"
    std::vector<XsiTemplate> templates;
};

// False, with `error` saying why and where, for bytes that are not dotXSI
// text: no header, the binary form, an unterminated template or text, a
// stray character, a number that is no number or not finite, nesting past
// kXsiMaxDepth. Throws std::bad_alloc.
bool ParseXsiText(std::span<const std::uint8_t> bytes, XsiText& text, kit::FormatError& error);

} // namespace kinovane::xsi
