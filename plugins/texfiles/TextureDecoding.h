// Decoding a texture file's bytes with FreeImage in a process of its own.
//
// FreeImage's readers are third-party code that a damaged file can make
// fault, corrupt the heap or loop. None of that can be contained inside the
// program's process (a corrupted heap stays corrupted after any handler), so
// the bytes go to "TexFilesReader.exe", which decodes them and answers on its
// standard output; the plug-in ends it when it runs past its time and takes
// a fault, an exit without an answer or a damaged answer as a refusal. One
// reader serves one import after another while it stays sound; a new one is
// started after it ended.
#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kinovane {

inline constexpr wchar_t kTextureReaderName[] = L"TexFilesReader.exe";

// A request on the reader's standard input, little-endian: u32
// kTextureRequestMagic, u32 FreeImage format, u64 byte count, the bytes.
inline constexpr std::uint32_t kTextureRequestMagic = 0x5258544B; // "KTXR"

// The reader's answer on its standard output, little-endian:
//   u32 kTextureAnswerMagic, u32 TextureDecodeStatus, u32 message length,
//   the message (ANSI), u32 width, u32 height, then for a picture
//   width x height BGRA pixels, rows bottom-up, 4 x width bytes each.
inline constexpr std::uint32_t kTextureAnswerMagic = 0x4158544B; // "KTXA"

enum class TextureDecodeStatus : std::uint32_t {
    Loaded = 0,
    Warned = 1,  // a picture, with a message the user should see
    Refused = 2, // no picture; the message says why
};

struct DecodedTexture {
    TextureDecodeStatus status = TextureDecodeStatus::Refused;
    std::string message;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels; // BGRA, rows bottom-up
};

// Whether the reader of `format` reads exactly what the file states, so that
// a read past the end means the file ends early. The header checks find the
// end of the others' data themselves. Readers that fill a buffer
// ahead (JPEG, JPEG-2000, PCX, Targa, DDS) or read to the end by design (raw fax) do not.
bool ReaderStopsAtItsEnd(FREE_IMAGE_FORMAT format) noexcept;

// Has the reader decode the bytes, waiting at most `seconds`. One decode at
// a time in the process. Never throws for the reader's faults; throws
// std::bad_alloc when memory runs out here.
DecodedTexture DecodeInReaderProcess(FREE_IMAGE_FORMAT format, const std::vector<std::uint8_t>& bytes,
                                     unsigned seconds);

} // namespace kinovane
