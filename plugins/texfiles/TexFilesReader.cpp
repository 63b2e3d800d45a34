// TexFilesReader.exe: decodes texture files' bytes with FreeImage for the
// TexFiles plug-in, one request after another on its standard input, each
// answered on its standard output (TextureDecoding.h). A fault ends this
// process only. After a decode that read past the file's end in a loop, or
// when a heap no longer validates, it answers and ends itself, so that no
// damage carries over to the next file. A damaged file can also steer a
// reader into allocating without end; a watch on the process's memory
// answers for it and ends the process before the machine runs out.
#include "BitmapRunLength.h"
#include "TextureDecoding.h"
#include "TextureFileChecks.h"

#include <windows.h>

#include <malloc.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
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

// Each request gets exactly one answer, from the decoding thread or from the
// memory watch: the lock and the open flag keep the two from both answering.
std::mutex g_answerLock;
bool g_requestOpen = false;

// Writes the answer, with the lock held. With `end`, the process ends right
// after it: no destructor and no library detach runs after a reader may have
// damaged the heap.
void WriteAnswer(TextureDecodeStatus status, const std::string& message, FIBITMAP* picture, bool end) noexcept
{
    g_requestOpen = false;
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
    if (end) {
        TerminateProcess(GetCurrentProcess(), 0);
        std::_Exit(0);
    }
}

void Answer(TextureDecodeStatus status, const std::string& message, FIBITMAP* picture, bool end = false) noexcept
{
    const std::lock_guard<std::mutex> hold(g_answerLock);
    WriteAnswer(status, message, picture, end);
}

// The file's bytes as FreeImage's stream. A read past the end is counted and
// gives nothing; a reader that goes on reading past the end is in a loop that
// nothing in the file will end, so the answer is given there and the process ends.
struct MemoryStream {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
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
    if (whole < count && ++s.pastEnd > 256)
        Answer(TextureDecodeStatus::Refused, "ends early: the reader needed more data than the file holds", nullptr,
               true);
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

// The heaps the readers allocate from: the process's and the C library's.
bool HeapsValid() noexcept
{
    return HeapValidate(GetProcessHeap(), 0, nullptr) &&
           HeapValidate(reinterpret_cast<HANDLE>(_get_heap_handle()), 0, nullptr);
}

// One request, answered; false when the process must end.
bool Decode(FREE_IMAGE_FORMAT fif, std::vector<std::uint8_t>& bytes)
{
    // The plug-in checked the header; the reader checks again, as anyone may start it.
    const TextureFileCheck check = CheckTextureFile(fif, bytes.data(), bytes.size());
    if (!check.ok) {
        Answer(TextureDecodeStatus::Refused, check.reason, nullptr);
        return true;
    }
    if (fif == FIF_BMP) {
        std::vector<std::uint8_t> plain;
        std::string reason;
        if (!ExpandRunLengthBitmap(bytes.data(), bytes.size(), plain, reason)) {
            Answer(TextureDecodeStatus::Refused, reason, nullptr);
            return true;
        }
        if (plain.empty())
            MoveBitmapMasks(bytes.data(), bytes.size(), plain);
        if (!plain.empty())
            bytes.swap(plain);
    }
    g_messages.clear();
    g_stream = MemoryStream{bytes.data(), bytes.size(), 0, 0};
    FreeImageIO io{ReadStream, WriteStream, SeekStream, TellStream};
    FIBITMAP* loaded = FreeImage_LoadFromHandle(fif, &io, fi_handle(&g_stream), 0);
    const auto refuse = [&](const std::string& message) {
        if (loaded)
            FreeImage_Unload(loaded);
        Answer(TextureDecodeStatus::Refused, message, nullptr);
        return HeapsValid();
    };
    // Raw fax rows run until the data stops, so the reader's complaints at
    // the end say nothing of a cut: such a picture loads with a warning.
    if (!g_messages.empty() && !(fif == FIF_FAXG3 && loaded))
        return refuse("is damaged: " + g_messages);
    if (g_stream.pastEnd > 0 && ReaderStopsAtItsEnd(fif))
        return refuse("ends early: the reader needed more data than the file holds");
    if (!loaded)
        return refuse("could not be read in the \"" + std::string(FormatName(fif)) + "\" format");
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(loaded);
    FIBITMAP* picture = type == FIT_RGBF || type == FIT_RGBAF || type == FIT_FLOAT ? FloatTo32Bits(loaded)
                                                                                   : FreeImage_ConvertTo32Bits(loaded);
    FreeImage_Unload(loaded);
    loaded = nullptr;
    // FreeImage takes a float map's rows top first; they run bottom first.
    if (picture && fif == FIF_PFM)
        FreeImage_FlipVertical(picture);
    if (!picture)
        return refuse("holds a kind of picture that cannot be converted to 32 bits a pixel");
    const unsigned width = FreeImage_GetWidth(picture), height = FreeImage_GetHeight(picture);
    if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide ||
        std::uint64_t(width) * height > kMaxTexturePixels) {
        FreeImage_Unload(picture);
        return refuse("gives a picture beyond the size limits");
    }
    if (fif == FIF_FAXG3)
        Answer(TextureDecodeStatus::Warned,
               "was read, but raw fax data does not state its size, so a missing end cannot be told", picture);
    else
        Answer(TextureDecodeStatus::Loaded, {}, picture);
    FreeImage_Unload(picture);
    return HeapsValid();
}

bool ReadExact(HANDLE in, void* buffer, std::size_t size) noexcept
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(in, bytes, DWORD(std::min<std::size_t>(size, 1u << 20)), &got, nullptr) || got == 0)
            return false;
        bytes += got;
        size -= got;
    }
    return true;
}

// The largest picture the checks let through, 8192 x 8192 as floats, takes
// 1 GB, its conversion as much again and the file up to 512 MB; a reader
// that holds more than this is being steered by the file.
constexpr SIZE_T kMaxReaderMemory = SIZE_T(4) << 30;

DWORD WINAPI WatchMemory(void*)
{
    for (;;) {
        Sleep(20);
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ||
            counters.WorkingSetSize <= kMaxReaderMemory)
            continue;
        const std::lock_guard<std::mutex> hold(g_answerLock);
        // Between requests the memory is an answer's, freed before the next.
        if (g_requestOpen)
            WriteAnswer(TextureDecodeStatus::Refused,
                        "needs more memory than a texture may take: the file steers the reader", nullptr, true);
    }
}

int Serve()
{
    if (HANDLE watch = CreateThread(nullptr, 64 * 1024, WatchMemory, nullptr, 0, nullptr))
        CloseHandle(watch);
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(KeepMessage);
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        std::uint8_t header[16];
        if (!ReadExact(in, header, sizeof header))
            return 0; // the plug-in let go of the reader
        std::uint32_t magic = 0, format = 0;
        std::uint64_t size = 0;
        std::memcpy(&magic, header, 4);
        std::memcpy(&format, header + 4, 4);
        std::memcpy(&size, header + 8, 8);
        if (magic != kTextureRequestMagic || size > kMaxTextureFileBytes)
            return 2;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        if (!ReadExact(in, bytes.data(), bytes.size()))
            return 0;
        {
            const std::lock_guard<std::mutex> hold(g_answerLock);
            g_requestOpen = true;
        }
        if (!Decode(FREE_IMAGE_FORMAT(int(format)), bytes))
            TerminateProcess(GetCurrentProcess(), 0);
    }
}

} // namespace

int main()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnFault);
    std::set_terminate(EndOnTerminate);
    try {
        return Serve();
    } catch (const std::exception& error) {
        Answer(TextureDecodeStatus::Refused, std::string("made the reader fail: ") + error.what(), nullptr, true);
    } catch (...) {
        Answer(TextureDecodeStatus::Refused, "made the reader fail", nullptr, true);
    }
    return 1;
}
