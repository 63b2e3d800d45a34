// The whole-file reads and writes of the format plug-ins: a reader takes
// the file into memory before it checks anything, a writer builds its bytes
// first and replaces the target only with a complete file.
#pragma once

#include <cstdint>
#include <vector>

namespace kinovane::kit {

// 0 with the file's bytes, 2 when it cannot be opened, 3 when memory runs
// out. Throws nothing.
int ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) noexcept;

// 0 once `bytes` took the place of the file at `path` (written beside it
// first, so a failure leaves any old file as it was), 2 when it cannot be
// written, 3 when memory runs out. Throws nothing.
int SaveBytesReplacing(const char* path, const std::vector<std::uint8_t>& bytes) noexcept;

} // namespace kinovane::kit
