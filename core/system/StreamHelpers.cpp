/*
 * Builds positions, sizes, counted strings and whole-file copies on the Seek, Read and Write of an
 * IStream. Loading fills a memory stream chunk by chunk and hands it out only once it is complete
 * and rewound. Saving gives CopyStreamToFile to SaveFileReplacing, which supplies the handle to
 * write to; the copy starts where the stream stands, so a caller who wants all of it rewinds
 * first. Failures are HRESULTs, except that the string functions answer 1 and GetStreamPos answers
 * 0xFFFFFFFF.
 */
#include "StreamHelpers.h"

#include "FileHandle.h"
#include "FileSave.h"
#include "WholeFile.h"
#include "com/ComPtr.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace kinovane {

namespace {

constexpr DWORD kSaveChunk = 65536;

HRESULT CopyStreamToFile(IStream* stream, HANDLE file) noexcept
{
    // The function is noexcept, so a throwing new would end the program; this way it becomes an
    // error code.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kSaveChunk]);
    if (!buffer)
        return E_OUTOFMEMORY;
    for (;;) {
        ULONG got = 0;
        if (HRESULT hr = stream->Read(buffer.get(), kSaveChunk, &got); FAILED(hr))
            return hr;
        // Only a count of 0 ends the copy, not a short read: 150000 bytes arrive at best as 65536,
        // 65536, 18928 and then 0.
        if (got == 0)
            return S_OK;
        if (HRESULT hr = WriteAllBytes(file, buffer.get(), got); FAILED(hr))
            return hr;
    }
}

} // namespace

DWORD GetStreamPos(IStream* stream) noexcept
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    if (!stream || FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &position)))
        return 0xFFFFFFFFu;
    return DWORD(position.QuadPart);
}

HRESULT RewindStream(IStream* stream) noexcept
{
    return SeekStream(stream, 0);
}

HRESULT SeekStream(IStream* stream, DWORD position) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    LARGE_INTEGER target;
    // Widened from unsigned to signed 64 bits, so positions of 2 GB and more stay positive.
    target.QuadPart = position;
    return stream->Seek(target, STREAM_SEEK_SET, nullptr);
}

HRESULT GetStreamSize(IStream* stream, ULONGLONG* size) noexcept
{
    if (!stream || !size)
        return E_INVALIDARG;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER here{}, end{};
    if (HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &here); FAILED(hr))
        return hr;
    if (HRESULT hr = stream->Seek(zero, STREAM_SEEK_END, &end); FAILED(hr))
        return hr;
    // The position is restored before the size is given out; when this last seek fails, the stream
    // stays at its end and the caller's size is untouched.
    LARGE_INTEGER back;
    back.QuadPart = LONGLONG(here.QuadPart);
    if (HRESULT hr = stream->Seek(back, STREAM_SEEK_SET, nullptr); FAILED(hr))
        return hr;
    *size = end.QuadPart;
    return S_OK;
}

int WriteCountedString(IStream* stream, const char* text) noexcept
{
    if (!stream)
        return 1;
    // A null text is written like an empty one: four zero bytes and nothing after them.
    const DWORD length = text ? DWORD(std::strlen(text)) : 0;
    if (FAILED(WriteExact(stream, &length, sizeof length)))
        return 1;
    return (length == 0 || SUCCEEDED(WriteExact(stream, text, length))) ? 0 : 1;
}

int ReadCountedString(IStream* source, char* buffer, size_t bufferSize) noexcept
{
    if (!buffer || bufferSize == 0)
        return 1;
    buffer[0] = '\0';
    uint32_t length = 0; // little-endian in the stream, as in memory
    if (!source || FAILED(ReadExact(source, &length, sizeof length)))
        return 1;
    // One byte is kept back for the terminator: a length of 10 with a buffer of 5 keeps 4 and
    // skips 6.
    const size_t kept = length < bufferSize - 1 ? length : bufferSize - 1;
    if (FAILED(ReadExact(source, buffer, kept))) {
        buffer[0] = '\0';
        return 1;
    }
    buffer[kept] = '\0';
    if (length > kept) {
        // The rest of an over-long text is stepped over, not read anywhere.
        LARGE_INTEGER skip;
        skip.QuadPart = LONGLONG(length - kept);
        ULARGE_INTEGER after{};
        ULONGLONG size = 0;
        // A seek past the end may succeed, so a text that the stream cuts off would go unnoticed
        // without this check. With 6 bytes to skip from position 8 in a stream of 12, 14 is more
        // than 12 and the read fails.
        const DWORD here = GetStreamPos(source);
        if (FAILED(GetStreamSize(source, &size)) || ULONGLONG(here) + ULONGLONG(skip.QuadPart) > size ||
            FAILED(source->Seek(skip, STREAM_SEEK_CUR, &after))) {
            buffer[0] = '\0';
            return 1;
        }
    }
    return 0;
}

HRESULT LoadFileToStream(const wchar_t* path, IStream** out) noexcept
{
    if (!path || !out)
        return E_INVALIDARG;
    *out = nullptr;
    ComPtr<IStream> stream;
    if (HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.put()); FAILED(hr))
        return hr;
    // Share mode 0 keeps others from opening the file during the read, and the open fails if it is
    // already in use.
    CFileHandle file(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        return E_HANDLE;
    // The block takes the file's size at once: grown by every chunk, a large
    // file would be copied again and again.
    LARGE_INTEGER fileSize{};
    // An empty file, or one whose size cannot be told, skips this step and the stream grows as it
    // is written.
    if (GetFileSizeEx(file.Get(), &fileSize) && fileSize.QuadPart > 0) {
        ULARGE_INTEGER size;
        size.QuadPart = ULONGLONG(fileSize.QuadPart);
        if (HRESULT hr = stream->SetSize(size); FAILED(hr))
            return hr;
    }
    ULONGLONG total = 0;
    // A file that cannot be read whole is not handed out in part.
    if (HRESULT hr = ReadFileChunks(file.Get(),
                                    [&](const unsigned char* bytes, DWORD count) {
                                        total += count;
                                        return WriteExact(stream.Get(), bytes, count);
                                    });
        FAILED(hr))
        return hr;
    file.Close();
    // A file that shrank while it was read holds what was read, no more.
    ULARGE_INTEGER read;
    read.QuadPart = total;
    if (HRESULT hr = stream->SetSize(read); FAILED(hr))
        return hr;
    // Writing left the position at the end, where a reader would get nothing.
    RewindStream(stream.Get());
    *out = stream.Detach();
    return S_OK;
}

HRESULT SaveStreamToFile(const wchar_t* path, IStream* stream) noexcept
{
    if (!path || !stream)
        return E_INVALIDARG;
    return SaveFileReplacing(path, [stream](HANDLE file) { return CopyStreamToFile(stream, file); });
}

} // namespace kinovane
