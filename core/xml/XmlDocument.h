// An XML document: the element that receives the root element of the text,
// and the owner of every element and attribute record below it.
#pragma once

#include "ByteSource.h"
#include "XmlBlockPool.h"
#include "XmlElement.h"
#include "XmlResult.h"

#include <cstddef>

// Hands out elements that belong to one document, not yet linked anywhere.
class CXmlElementPool {
public:
    explicit CXmlElementPool(CXmlDocument& owner) : owner_(owner) {}
    // Null when no block can be allocated.
    CXmlElement* Allocate();

private:
    CXmlDocument& owner_;
    CXmlBlockPool<CXmlElement> pool_;
};

class CXmlDocument : public CXmlElement {
public:
    CXmlDocument();
    ~CXmlDocument();

    // Parses `length` bytes (8-bit text, no character-set conversion) into this
    // document and returns an eXmlResult. A document that already holds a tree
    // is appended to: the new root's tag, attributes and text are added to the
    // document's own, and its children follow the existing ones. A failed parse
    // keeps what it had added. Strict mode rejects stray bytes before the root
    // element and unknown or unterminated entities.
    int Parse(const char* buffer, std::size_t length, bool strict);
    // As Parse, reading from the current position of any byte source.
    int ParseSource(CByteSource& source, bool strict);
    // Reads the whole file ("rb", 8-bit path) and parses it in strict mode;
    // xmlCannotOpen, with the document unchanged, when it does not open.
    int LoadFile(const char* path);
    // The tolerant mode for documents written by other programs: a UTF-8
    // byte-order mark and stray bytes before the root are skipped, UTF-16 in
    // either byte order is read as UTF-8, and a document type declaration,
    // CDATA sections, character references, entities in text and text after
    // a child element are read (CXmlReader). Results as Parse.
    int ParseTolerant(const char* buffer, std::size_t length);

    CXmlElementPool& ElementPool() { return elements_; }
    CXmlBlockPool<CXmlAttribute>& AttributePool() { return attributes_; }

private:
    CXmlElementPool elements_;
    CXmlBlockPool<CXmlAttribute> attributes_;
};
