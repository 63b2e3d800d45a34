// The byte-level reader that fills a document from a byte source.
#pragma once

#include "ByteSource.h"
#include "XmlElement.h"

#include <cstddef>
#include <string>

class CXmlDocument;

// Reads one byte at a time, seeking back where a byte belongs to what follows.
// It knows elements, quoted attributes with five named entities, text,
// comments and processing instructions; nothing else of XML.
class CXmlReader
{
public:
    CXmlReader(CXmlDocument& document, CByteSource& source, bool strict);

    // Skips what may precede the root element and reads the root element into
    // the document itself; what follows the root element is never read.
    int ReadDocument();

private:
    int ReadElement(CXmlElement& element, int level);
    int ReadComment();
    int ReadInstruction();
    int ReadName(std::string& name);
    int ReadText(std::string& text);
    int ReadAttribute(CXmlAttribute& attribute);
    int ReadEntity(char& decoded);

    bool Next(unsigned char& byte) { return m_source.Read(&byte, 1) == 1; }
    std::size_t Tell() const { return m_source.Tell(); }
    void SeekTo(std::size_t position) { m_source.Seek(static_cast<std::ptrdiff_t>(position), seekFromStart); }

    CXmlDocument& m_document;
    CByteSource& m_source;
    bool m_strict;
};
