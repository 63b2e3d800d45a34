// Why a format reader refused a file: the one error every reader of the
// format plug-ins fills, whether it reads bytes or lines. It stays a record
// up to the importer's boundary, where ImportFile (FormatImport.h) turns it
// into the format's result.
#pragma once

#include "ReadError.h"

#include <windows.h>

#include <cstddef>
#include <string>

namespace kinovane::kit {

// The cursor's error (fault, a static text, the byte offset `at`, the
// stream's result for ReadFault::Io) with the line a text reader found the
// fault on. A binary reader's place is `at` and its `line` stays 0; a text
// reader's is `line` (counted from 1) and its `at` stays 0. The text is a
// static one, as the cursor's: the reader never builds it, so refusing
// costs nothing and cannot fail.
struct FormatError : ReadError {
    int line = 0;

    FormatError() = default;
    // A binary reader hands its cursor's error on as it is.
    FormatError(const ReadError& error) noexcept : ReadError(error) {}

    // A binary reader's refusal at byte `at` of the file.
    static FormatError AtByte(ReadFault fault, const char* what, std::size_t at) noexcept;
    // A text reader's refusal on line `line` (from 1; 0 for one that
    // belongs to no line, such as an empty file).
    static FormatError OnLine(ReadFault fault, const char* what, int line) noexcept;
    // The file cannot be opened or read.
    static FormatError CannotOpen() noexcept;
    // Memory ran out while reading or building.
    static FormatError OutOfMemory() noexcept;

    bool IsOutOfMemory() const noexcept { return fault == ReadFault::Io && cause == E_OUTOFMEMORY; }
};

// What the format plug-ins' importers answer for an error, unless a format
// says otherwise: 0 for none, 3 when memory ran out, 2 for a file that
// cannot be opened or read, 1 for one that is refused (truncated, corrupt,
// unsupported, beyond a limit or cancelled).
int ImportResultOf(const FormatError& error) noexcept;

// The error in words for logs and test messages, such as "corrupt: a face
// index beyond the points (byte 1234)" or "corrupt: a face of two corners
// (line 7)"; without a place when it has none (line and byte 0); "none"
// for none. Throws std::bad_alloc.
std::string DescribeFormatError(const FormatError& error);

} // namespace kinovane::kit
