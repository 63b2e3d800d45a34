#include "XmlDocument.h"

#include "FileHandle.h"
#include "WholeFile.h"
#include "XmlReader.h"
#include "XmlUtf.h"

#include <new>
#include <vector>

CXmlElement* CXmlElementPool::Allocate()
{
    CXmlElement* element = pool_.Allocate();
    if (element)
        element->document_ = &owner_;
    return element;
}

CXmlDocument::CXmlDocument() : elements_(*this)
{
    document_ = this;
}

CXmlDocument::~CXmlDocument() = default;

namespace {
int ReadDocument(CXmlDocument& document, kinovane::CByteCursor& input, bool strict, bool tolerant = false)
{
    try {
        return CXmlReader(document, input, strict, tolerant).ReadDocument();
    } catch (const std::bad_alloc&) {
        // A name, text or attribute array that cannot grow ends the parse like
        // an element that cannot be allocated.
        return xmlOutOfMemory;
    }
}
} // namespace

int CXmlDocument::Parse(const char* buffer, std::size_t length, bool strict)
{
    kinovane::CByteCursor input(buffer, buffer ? length : 0);
    return ReadDocument(*this, input, strict);
}

int CXmlDocument::ParseTolerant(const char* buffer, std::size_t length)
{
    std::vector<char> utf8;
    try {
        if (Utf16ToUtf8(buffer, length, utf8)) {
            kinovane::CByteCursor input(utf8.data(), utf8.size());
            return ReadDocument(*this, input, false, true);
        }
    } catch (const std::bad_alloc&) {
        return xmlOutOfMemory;
    }
    kinovane::CByteCursor input(buffer, buffer ? length : 0);
    return ReadDocument(*this, input, false, true);
}

int CXmlDocument::ParseSource(CByteSource& source, bool strict)
{
    // The reader takes its bytes through the checked cursor, so the rest of
    // the source is gathered first; the source is then left just after the
    // last byte the reader used, as if it had read the source itself.
    const std::size_t start = source.Tell();
    std::vector<char> bytes;
    try {
        bytes.resize(source.Size() > start ? source.Size() - start : 0);
    } catch (const std::bad_alloc&) {
        return xmlOutOfMemory;
    }
    bytes.resize(source.Read(bytes.data(), bytes.size()));
    kinovane::CByteCursor input(bytes.data(), bytes.size());
    const int result = ReadDocument(*this, input, strict);
    source.Seek(static_cast<std::ptrdiff_t>(start + input.Position()), seekFromStart);
    return result;
}

int CXmlDocument::LoadFile(const char* path)
{
    if (!path)
        return xmlCannotOpen;
    const kinovane::CFileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        return xmlCannotOpen;
    std::vector<char> bytes;
    if (const HRESULT hr = kinovane::ReadWholeFile(file.Get(), bytes); FAILED(hr))
        return hr == E_OUTOFMEMORY ? xmlOutOfMemory : xmlCannotOpen;
    return Parse(bytes.data(), bytes.size(), true);
}
