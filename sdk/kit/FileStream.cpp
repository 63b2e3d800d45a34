/*
 * Reads, writes, seeks and queries go to the C runtime while a file is held; without one they
 * answer 0 bytes or -1 instead of passing it a null pointer.
 */
#include "FileStream.h"

#include <io.h>

CFileStream::CFileStream(const char* path, const char* mode) noexcept
{
    if (path && *path && mode)
        file_ = fopen(path, mode);
}

CFileStream::~CFileStream()
{
    Close();
}

int CFileStream::Close() noexcept
{
    if (owned_ && file_)
        fclose(file_);
    // Cleared whether or not the file is owned, so the destructor's Close after an explicit one
    // finds nothing to close.
    file_ = nullptr;
    return 0;
}

size_t CFileStream::Read(void* buffer, size_t count) noexcept
{
    return file_ && buffer ? fread(buffer, 1, count, file_) : 0;
}

size_t CFileStream::Write(const void* buffer, size_t count) noexcept
{
    return file_ && buffer ? fwrite(buffer, 1, count, file_) : 0;
}

int CFileStream::Seek(long offset, int origin) noexcept
{
    return file_ ? fseek(file_, offset, origin) : -1;
}

long CFileStream::Tell() noexcept
{
    return file_ ? ftell(file_) : -1;
}

long CFileStream::GetLength() noexcept
{
    return file_ ? _filelength(_fileno(file_)) : -1;
}
