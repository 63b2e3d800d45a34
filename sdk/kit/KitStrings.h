// The text helpers the format plug-ins share: conversions between wide and
// 8-bit texts in the ANSI code page, bounded copies into fixed buffers and
// the program-folder path. Lengths count characters; a negative length means
// the whole text up to its terminator, and a null text reads as "". The
// conversions are the system's own through core/system's TextConversion.
#pragma once

#include <cstddef>
#include <memory>

namespace kinovane::kit {

// New zero-terminated texts holding the whole conversion (a multi-byte
// character never loses the text's tail); null when memory runs out.
std::unique_ptr<char[]> WideToAnsiAlloc(const wchar_t* text, int length) noexcept;
std::unique_ptr<wchar_t[]> AnsiToWideAlloc(const char* text, int length) noexcept;
// A copy of length bytes (or the whole text) and a terminator.
std::unique_ptr<char[]> DupAnsiString(const char* text, int length) noexcept;

// The conversion into a buffer of `size` characters: cut to size - 1 and
// always terminated; nothing is written when size is below 1. Returns the buffer.
char* WideToAnsiBuf(char* buffer, int size, const wchar_t* text, int length) noexcept;
wchar_t* AnsiToWideBuf(wchar_t* buffer, int size, const char* text, int length) noexcept;

// At most size - 1 bytes of the text, always terminated; returns the number
// copied (0 and nothing written when the buffer is null or size is below 1).
int CopyStringToBuffer(char* buffer, int size, const char* text, int length) noexcept;
int CopyStringInto(char* buffer, const char* text, int size, int length) noexcept;

// Texts kept inside the object, always terminated.
template <class Char, int Capacity>
class CFixedText {
public:
    CFixedText() noexcept { text_[0] = 0; }
    // Appends what fits of the text; a null text or a full string does nothing.
    void Append(const Char* text, int length = -1) noexcept;
    const Char* Get() const noexcept { return text_; }
    int Length() const noexcept { return length_; }
    static constexpr int kCapacity = Capacity;

private:
    Char text_[Capacity];
    int length_ = 0;
};
using CFixedString = CFixedText<char, 256>;
using CFixedWString = CFixedText<wchar_t, 1024>;

// The program's folder (the host's executable, not the plug-in) with its
// last backslash, in the ANSI code page, into the buffer. Returns the
// position of that backslash in the buffer; null, with "" in the buffer,
// when the folder cannot be read or does not fit.
char* GetModuleFolder(char* buffer, int size) noexcept;
// The program folder followed by the relative path ("fileschema\\x.xml"),
// cut to the buffer and terminated; false when it did not fit whole.
bool GetProgramFilePath(const char* relativePath, char* buffer, int size) noexcept;
template <std::size_t N>
bool GetProgramFilePath(const char* relativePath, char (&buffer)[N]) noexcept
{
    return GetProgramFilePath(relativePath, buffer, int(N));
}

} // namespace kinovane::kit
