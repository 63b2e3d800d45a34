// Small helpers over IStream shared by object streams, the native file and
// the clipboard: positions, counted ANSI strings and whole-file copies.
#pragma once

#include "StreamRead.h"
#include "StreamWrite.h"

#include <objidl.h>

#include <cstddef>

namespace kinovane {

// The low 32 bits of the stream's position (object streams keep 32-bit
// positions); 0xFFFFFFFF when the stream cannot tell.
DWORD GetStreamPos(IStream* stream) noexcept;
HRESULT RewindStream(IStream* stream) noexcept;
// Seeks to an absolute 32-bit position.
HRESULT SeekStream(IStream* stream, DWORD position) noexcept;
// The number of bytes in the stream; the position is left where it was.
HRESULT GetStreamSize(IStream* stream, ULONGLONG* size) noexcept;

// UI4 length, then the text's bytes without terminator. 0 on success, 1 when
// the stream took fewer bytes than given.
int WriteCountedString(IStream* stream, const char* text) noexcept;

// UI4 length L, then L bytes. The first bufferSize - 1 of them are kept and
// terminated; a longer text is cut and the rest of it skipped, so the stream
// ends up after the whole string and the buffer is never overrun. 0 on
// success; 1 and an empty buffer when the stream ends first.
int ReadCountedString(IStream* source, char* buffer, size_t bufferSize) noexcept;

// A new memory stream (a movable global block) holding the whole file,
// rewound. E_INVALIDARG for null arguments, E_HANDLE when the file cannot be
// opened, the read or memory error when the copy fails.
HRESULT LoadFileToStream(const wchar_t* path, IStream** out) noexcept;

// Writes the stream from its position to its end into the file. The bytes go
// to a new file beside it first, which replaces the file only when everything
// was written, so a failing write leaves the old file as it was. E_INVALIDARG
// for null arguments, E_HANDLE when the file cannot be created, else the
// error of the copy or of the replacement.
HRESULT SaveStreamToFile(const wchar_t* path, IStream* stream) noexcept;

} // namespace kinovane
