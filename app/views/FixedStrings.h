// Appending into fixed text buffers that other parts of the program share:
// 256-character ANSI buffers and 64-character wide ones, always terminated,
// never overrun.
#pragma once

#include <cstddef>

namespace kinovane {

inline constexpr std::size_t kFixedTextSize = 256;
inline constexpr std::size_t kFixedWideSize = 64;

// Appends at most 255 minus the buffer's current length characters of
// `text` (`length` -1: up to its terminator) and terminates. Answers the
// number appended; a null text answers 0 and changes nothing.
int StrAppend256(char* buffer, const char* text, int length);
// `first` followed by `second`, cut to 255 characters, into `result`.
void StrConcat256(const char* first, char* result, const char* second);
// As StrAppend256 for a 64-character wide buffer; a full buffer answers its
// old length.
int AppendWide(wchar_t* buffer, const wchar_t* text, int length);

} // namespace kinovane
