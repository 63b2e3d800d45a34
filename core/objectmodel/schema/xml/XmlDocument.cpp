#include "XmlDocument.h"

#include "GrowingByteSink.h"
#include "MemoryByteSource.h"
#include "XmlReader.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

CXmlElement* CXmlElementPool::Allocate()
{
    CXmlElement* element = m_pool.Allocate();
    if (element)
        element->m_document = &m_owner;
    return element;
}

CXmlDocument::CXmlDocument() : m_elements(*this)
{
    m_document = this;
}

CXmlDocument::~CXmlDocument() = default;

int CXmlDocument::Parse(const char* buffer, std::size_t length, bool strict)
{
    CMemoryByteSource source(static_cast<const void*>(buffer), length);
    return ParseSource(source, strict);
}

int CXmlDocument::ParseSource(CByteSource& source, bool strict)
{
    try
    {
        return CXmlReader(*this, source, strict).ReadDocument();
    }
    catch (const std::bad_alloc&)
    {
        // A name, text or attribute array that cannot grow ends the parse like
        // an element that cannot be allocated.
        return xmlOutOfMemory;
    }
}

namespace
{
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file into `sink`; false when the buffer cannot grow.
bool ReadWholeFile(std::FILE* file, CGrowingByteSink& sink)
{
    // The length only sizes the buffer up front; reading goes on to the end of
    // the file whatever it says.
    if (std::fseek(file, 0, SEEK_END) == 0)
    {
        const long length = std::ftell(file);
        if (length > 0 && !sink.Grow(static_cast<std::size_t>(length)))
            return false;
        std::fseek(file, 0, SEEK_SET);
    }
    std::vector<char> chunk(64 * 1024);
    std::size_t count;
    while ((count = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        if (sink.Write(chunk.data(), count) != count)
            return false;
    return true;
}
} // namespace

int CXmlDocument::LoadFile(const char* path)
{
    if (!path)
        return xmlCannotOpen;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file)
        return xmlCannotOpen;
    CGrowingByteSink sink;
    try
    {
        if (!ReadWholeFile(file.get(), sink))
            return xmlOutOfMemory;
    }
    catch (const std::bad_alloc&)
    {
        return xmlOutOfMemory;
    }
    file.reset();
    sink.Seek(0, seekFromStart);
    return ParseSource(sink, true);
}
