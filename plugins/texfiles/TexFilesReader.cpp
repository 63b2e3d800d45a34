// TexFilesReader.exe: decodes one texture file's bytes with FreeImage for the
// TexFiles plug-in. Command line: the FreeImage format number. Standard input:
// the file's bytes. Standard output: the answer described in
// TextureDecoding.h. Whatever goes wrong ends this process only.
#include "TextureDecoding.h"
#include "TextureFileChecks.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

using namespace kinovane;

void WriteAll(const void* data, std::size_t size) noexcept
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 20));
        if (!WriteFile(out, bytes, chunk, &written, nullptr) || written == 0)
            TerminateProcess(GetCurrentProcess(), 3);
        bytes += written;
        size -= written;
    }
}

void WriteU32(std::uint32_t value) noexcept
{
    const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                   std::uint8_t(value >> 24)};
    WriteAll(bytes, 4);
}

// Writes the answer and ends the process at once: no destructor, no
// library detach runs after a reader may have damaged the heap.
[[noreturn]] void Answer(TextureDecodeStatus status, const std::string& message, FIBITMAP* picture) noexcept
{
    WriteU32(kTextureAnswerMagic);
    WriteU32(std::uint32_t(status));
    WriteU32(std::uint32_t(message.size()));
    WriteAll(message.data(), message.size());
    const std::uint32_t width = picture ? FreeImage_GetWidth(picture) : 0;
    const std::uint32_t height = picture ? FreeImage_GetHeight(picture) : 0;
    WriteU32(width);
    WriteU32(height);
    for (std::uint32_t row = 0; row < height; ++row)
        WriteAll(FreeImage_GetScanLine(picture, int(row)), std::size_t(width) * 4);
    FlushFileBuffers(GetStdHandle(STD_OUTPUT_HANDLE));
    TerminateProcess(GetCurrentProcess(), 0);
    std::_Exit(0);
}

[[noreturn]] void Refuse(const std::string& message) noexcept
{
    Answer(TextureDecodeStatus::Refused, message, nullptr);
}

// The file's bytes as FreeImage's stream: a read past the end is counted,
// and for a reader that stops at its end it ends the decode as "ends early"
// (a reader that is given nothing more may otherwise loop forever).
struct MemoryStream {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    bool exact = true;
    unsigned pastEnd = 0;
};

MemoryStream g_stream;
std::string g_messages;

unsigned DLL_CALLCONV ReadStream(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto& s = *static_cast<MemoryStream*>(handle);
    if (size == 0 || count == 0)
        return 0;
    const std::size_t left = s.position < s.size ? s.size - s.position : 0;
    const std::size_t whole = std::min<std::size_t>(count, left / size);
    std::memcpy(buffer, s.bytes + s.position, whole * size);
    s.position += whole * size;
    if (whole < count) {
        ++s.pastEnd;
        if (s.exact || s.pastEnd > 256)
            Refuse("ends early: the reader needed more data than the file holds");
    }
    return unsigned(whole);
}

unsigned DLL_CALLCONV WriteStream(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DLL_CALLCONV SeekStream(fi_handle handle, long offset, int origin)
{
    auto& s = *static_cast<MemoryStream*>(handle);
    const long long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? (long long)s.position : (long long)s.size;
    const long long target = base + offset;
    if (target < 0)
        return -1;
    s.position = std::size_t(target);
    return 0;
}

long DLL_CALLCONV TellStream(fi_handle handle)
{
    return long(static_cast<MemoryStream*>(handle)->position);
}

void DLL_CALLCONV KeepMessage(FREE_IMAGE_FORMAT, const char* message)
{
    if (!message || g_messages.size() > 1024)
        return;
    if (!g_messages.empty())
        g_messages += "; ";
    g_messages += message;
}

LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault)
{
    TerminateProcess(GetCurrentProcess(), fault && fault->ExceptionRecord ? fault->ExceptionRecord->ExceptionCode : 4);
    return EXCEPTION_EXECUTE_HANDLER;
}

void EndOnTerminate()
{
    TerminateProcess(GetCurrentProcess(), 5);
}

// A floating-point picture as 8 bits a channel, each value clamped to 0 to 1.
FIBITMAP* FloatTo32Bits(FIBITMAP* image)
{
    FIBITMAP* rgba = FreeImage_ConvertToType(image, FIT_RGBAF);
    if (!rgba)
        return nullptr;
    const unsigned width = FreeImage_GetWidth(rgba), height = FreeImage_GetHeight(rgba);
    FIBITMAP* result = FreeImage_Allocate(int(width), int(height), 32);
    if (result) {
        for (unsigned y = 0; y < height; ++y) {
            const auto* from = reinterpret_cast<const FIRGBAF*>(FreeImage_GetScanLine(rgba, int(y)));
            BYTE* to = FreeImage_GetScanLine(result, int(y));
            const auto byte = [](float value) {
                return BYTE(value >= 1.0f ? 255 : value > 0.0f ? int(value * 255.0f + 0.5f) : 0);
            };
            for (unsigned x = 0; x < width; ++x) {
                to[4 * x + FI_RGBA_RED] = byte(from[x].red);
                to[4 * x + FI_RGBA_GREEN] = byte(from[x].green);
                to[4 * x + FI_RGBA_BLUE] = byte(from[x].blue);
                to[4 * x + FI_RGBA_ALPHA] = byte(from[x].alpha);
            }
        }
    }
    FreeImage_Unload(rgba);
    return result;
}

int Run(int format)
{
    std::vector<std::uint8_t> bytes;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        std::uint8_t chunk[65536];
        DWORD got = 0;
        if (!ReadFile(in, chunk, sizeof chunk, &got, nullptr) || got == 0)
            break;
        if (bytes.size() + got > kMaxTextureFileBytes)
            Refuse("is larger than the largest texture file read");
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const auto fif = FREE_IMAGE_FORMAT(format);
    // The plug-in checked the header; the reader checks again, as it may be
    // started by anyone.
    const TextureFileCheck check = CheckTextureFile(fif, bytes.data(), bytes.size());
    if (!check.ok)
        Refuse(check.reason);

    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(KeepMessage);
    g_stream = MemoryStream{bytes.data(), bytes.size(), 0, ReaderStopsAtItsEnd(fif), 0};
    FreeImageIO io{ReadStream, WriteStream, SeekStream, TellStream};
    FIBITMAP* loaded = FreeImage_LoadFromHandle(fif, &io, fi_handle(&g_stream), 0);
    if (!g_messages.empty())
        Refuse("is damaged: " + g_messages);
    if (!loaded)
        Refuse("could not be read in the \"" + std::string(FormatName(fif)) + "\" format");
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(loaded);
    FIBITMAP* picture = type == FIT_RGBF || type == FIT_RGBAF || type == FIT_FLOAT ? FloatTo32Bits(loaded)
                                                                                   : FreeImage_ConvertTo32Bits(loaded);
    if (!picture)
        Refuse("holds a kind of picture that cannot be converted to 32 bits a pixel");
    if (FreeImage_GetWidth(picture) == 0 || FreeImage_GetHeight(picture) == 0 ||
        FreeImage_GetWidth(picture) > kMaxTextureSide || FreeImage_GetHeight(picture) > kMaxTextureSide ||
        std::uint64_t(FreeImage_GetWidth(picture)) * FreeImage_GetHeight(picture) > kMaxTexturePixels)
        Refuse("gives a picture beyond the size limits");
    if (fif == FIF_FAXG3)
        Answer(TextureDecodeStatus::Warned,
               "was read, but raw fax data does not state its size, so a missing end cannot be told", picture);
    if (!ReaderStopsAtItsEnd(fif) && g_stream.pastEnd > 0 && fif != FIF_JPEG && fif != FIF_J2K && fif != FIF_JP2)
        Answer(TextureDecodeStatus::Warned, "was read, but it may end early", picture);
    Answer(TextureDecodeStatus::Loaded, {}, picture);
}

} // namespace

int main(int argc, char** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnFault);
    std::set_terminate(EndOnTerminate);
    if (argc != 2)
        return 2;
    try {
        return Run(std::atoi(argv[1]));
    } catch (const std::exception& error) {
        Refuse(std::string("made the reader fail: ") + error.what());
    } catch (...) {
        Refuse("made the reader fail");
    }
}
