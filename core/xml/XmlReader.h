// The byte-level reader that fills a document from a byte source.
#pragma once

#include "ByteCursor.h"
#include "XmlElement.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CXmlDocument;

// Reads one byte at a time through the checked cursor, seeking back where a
// byte belongs to what follows. It knows elements, quoted attributes with five
// named entities, text, comments and processing instructions; nothing else of
// XML. Where the input ends early the cursor holds why, and the reader answers
// xmlUnexpectedEnd.
//
// The tolerant mode reads what files written by other programs hold beyond
// that: a document type declaration (skipped), CDATA sections and text after
// a child element (both added to the element's text), numeric character
// references (written as UTF-8) and entities in text. It is never strict.
class CXmlReader {
public:
    CXmlReader(CXmlDocument& document, kinovane::CByteCursor& input, bool strict, bool tolerant = false);

    // Skips what may precede the root element and reads the root element into
    // the document itself; what follows the root element is never read.
    int ReadDocument();

private:
    int ReadElement(CXmlElement& element, int level);
    int ReadComment();
    int ReadInstruction();
    int ReadName(std::string& name);
    int ReadText(std::string& text, bool later = false);
    int ReadCData(std::string& text);
    int ReadDocumentType();
    int ReadAttribute(CXmlAttribute& attribute);
    int ReadEntity(std::string& decoded);
    // True, with the bytes consumed, when the input goes on with `expected`.
    bool TakeIf(std::string_view expected);

    bool Next(unsigned char& byte)
    {
        const std::uint8_t* at = input_.Take(1, "the XML text ends early");
        byte = at ? *at : 0;
        return at != nullptr;
    }
    // The next `count` bytes in place; null at the end of the input.
    const char* NextBytes(std::size_t count)
    {
        return reinterpret_cast<const char*>(input_.Take(count, "the XML text ends early"));
    }
    std::size_t Tell() const { return input_.Position(); }
    // Only positions already read are returned to, so the seek cannot fail.
    void SeekTo(std::size_t position) { input_.Seek(position); }

    CXmlDocument& document_;
    kinovane::CByteCursor& input_;
    bool strict_;
    bool tolerant_;
};
