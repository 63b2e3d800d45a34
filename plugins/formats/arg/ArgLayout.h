// The ARG file's bytes: read into records through the checked cursor, and
// written from records.
#pragma once

#include "ArgRecords.h"
#include "FormatError.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kinovane::arg {

// Bones nested deeper than this are refused: the character holds no more.
constexpr int kMaxBoneDepth = 255;
// Faces index their vertices in 16 bits.
constexpr std::size_t kMaxVertices = 65536;

// Reads a whole file. False, with the reason in `error` and `file` left as
// whatever was read by then, when the bytes are not an ARG file this reader
// takes: another version or magic, a file that ends early, a count beyond
// the bytes left or negative, bones nested too deeply, a face that names a
// vertex the file does not hold.
bool ReadArgFile(std::span<const std::uint8_t> bytes, ArgFile& file, kit::FormatError& error);

// The file's bytes in the layout of `version` (1.2 unless 1.1 is asked for:
// 84-byte faces and no group section). Throws std::bad_alloc.
std::vector<std::uint8_t> WriteArgFile(const ArgFile& file, std::uint32_t version = kVersion12);

} // namespace kinovane::arg
