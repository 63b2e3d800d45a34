// Byte streams over a C runtime file for the plug-ins and the program: the
// caller owns them, usually on the stack, and tests IsOpen before anything
// else.
#pragma once

#include <cstdio>

class CFileStream {
public:
    // Opens `path` with fopen and `mode` ("rb", "wb", ...); a null or empty
    // path opens nothing.
    CFileStream(const char* path, const char* mode) noexcept;
    virtual ~CFileStream();
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    virtual bool IsOpen() const noexcept { return file_ != nullptr; }
    // Closes the file when the stream owns it; 0.
    virtual int Close() noexcept;
    // The number of bytes transferred.
    virtual size_t Read(void* buffer, size_t count) noexcept;
    virtual size_t Write(const void* buffer, size_t count) noexcept;
    // Origin 0 start, 1 current, 2 end; 0 on success.
    virtual int Seek(long offset, int origin) noexcept;
    virtual long Tell() noexcept;
    virtual long GetLength() noexcept;

protected:
    bool owned_ = true;
    FILE* file_ = nullptr;
};

// A file stream the exporters write through: reading gives nothing.
class COutFileStream : public CFileStream {
public:
    using CFileStream::CFileStream;
    size_t Read(void*, size_t) noexcept override { return 0; }
};
