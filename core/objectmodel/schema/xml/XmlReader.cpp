#include "XmlReader.h"

#include "XmlDocument.h"
#include "XmlResult.h"
#include "XmlText.h"

#include <cstring>
#include <string_view>

namespace {
// What an element read reports when it turned out to be no element. Both are
// consumed and dropped wherever they appear.
constexpr int kReadComment = 1;
constexpr int kReadInstruction = 2;

// An entity name ends with ';' within this many bytes.
constexpr int kEntityMaxBytes = 9;

struct NamedEntity {
    std::string_view name;
    char character;
};
constexpr NamedEntity kNamedEntities[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'},
};

// Text starts at its first byte that is none of these.
constexpr bool IsLeadingTextSpace(unsigned char byte)
{
    return byte == 0 || IsXmlWhitespace(byte);
}
} // namespace

CXmlReader::CXmlReader(CXmlDocument& document, kinovane::CByteCursor& input, bool strict)
    : document_(document), input_(input), strict_(strict)
{
}

int CXmlReader::ReadDocument()
{
    for (;;) {
        unsigned char byte;
        do {
            if (!Next(byte))
                return xmlUnexpectedEnd;
        } while (IsXmlWhitespace(byte));

        if (byte == '<') {
            const int result = ReadElement(document_, 1);
            if (result == kReadComment || result == kReadInstruction)
                continue;
            return result;
        }
        if (strict_)
            return xmlSyntaxError;
    }
}

// `level` is 1 for the root element. The '<' has been consumed.
int CXmlReader::ReadElement(CXmlElement& element, int level)
{
    const std::size_t afterOpen = Tell();
    unsigned char byte;
    if (!Next(byte))
        return xmlUnexpectedEnd;
    if (byte == '!')
        return ReadComment();
    if (byte == '?')
        return ReadInstruction();
    if (level > kXmlMaxDepth)
        return xmlTooDeep;
    SeekTo(afterOpen);

    // When the document is appended to, its tag already holds the earlier
    // root's; the closing tag has to match what this parse read.
    const std::size_t tagStart = element.tag_.size();
    if (int result = ReadName(element.tag_))
        return result;

    std::string closingName;
    bool inStartTag = true;
    bool closed = false;
    for (;;) {
        const std::size_t position = Tell();
        if (!Next(byte))
            return xmlUnexpectedEnd;
        if (IsXmlWhitespace(byte))
            continue;

        if (byte == '/') {
            // "/>" only ends an element whose start tag is still open; after the
            // content or a closing name it would accept a mismatched end.
            if (!inStartTag)
                return xmlSyntaxError;
            if (!Next(byte))
                return xmlUnexpectedEnd;
            return byte == '>' ? xmlOk : xmlSyntaxError;
        }

        if (byte == '<') {
            if (!Next(byte))
                return xmlUnexpectedEnd;
            if (byte == '/') {
                closingName.clear();
                if (int result = ReadName(closingName))
                    return result;
                closed = true;
                continue;
            }
            SeekTo(position + 1);
            CXmlElement* child = document_.ElementPool().Allocate();
            if (!child)
                return xmlOutOfMemory;
            element.AppendChild(child);
            const int result = ReadElement(*child, level + 1);
            if (result == kReadComment || result == kReadInstruction) {
                element.UnlinkChild(child);
                continue;
            }
            if (result != xmlOk)
                return result;
            continue;
        }

        if (byte == '>') {
            if (!closed) {
                inStartTag = false;
                if (int result = ReadText(element.text_))
                    return result;
                continue;
            }
            const std::string_view tag = std::string_view(element.tag_).substr(tagStart);
            return !tag.empty() && tag == closingName ? xmlOk : xmlSyntaxError;
        }

        SeekTo(position);
        CXmlAttribute* attribute = document_.AttributePool().Allocate();
        if (!attribute)
            return xmlOutOfMemory;
        if (!element.AppendAttribute(attribute))
            return xmlOutOfMemory;
        if (int result = ReadAttribute(*attribute))
            return result;
        if (EqualsNoCase(attribute->name, "name"))
            element.CacheName(attribute->value);
    }
}

// "<!" has been consumed.
int CXmlReader::ReadComment()
{
    const char* opening = NextBytes(2);
    if (!opening)
        return xmlUnexpectedEnd;
    if (opening[0] != '-' || opening[1] != '-')
        return xmlSyntaxError;
    for (;;) {
        const char* window = NextBytes(3);
        if (!window)
            return xmlUnexpectedEnd;
        if (std::memcmp(window, "-->", 3) == 0)
            return kReadComment;
        SeekTo(Tell() - 2);
    }
}

// "<?" has been consumed.
int CXmlReader::ReadInstruction()
{
    for (;;) {
        const char* window = NextBytes(2);
        if (!window)
            return xmlUnexpectedEnd;
        if (window[0] == '?' && window[1] == '>')
            return kReadInstruction;
        SeekTo(Tell() - 1);
    }
}

// Appends bytes up to whitespace (consumed), '/' or '>' (left to be read).
int CXmlReader::ReadName(std::string& name)
{
    for (;;) {
        const std::size_t position = Tell();
        unsigned char byte;
        if (!Next(byte))
            return xmlUnexpectedEnd;
        if (IsXmlWhitespace(byte))
            return xmlOk;
        if (byte == '/' || byte == '>') {
            SeekTo(position);
            return xmlOk;
        }
        char character = static_cast<char>(byte);
        if (byte == '&') {
            if (int result = ReadEntity(character))
                return result;
        }
        name.push_back(character);
    }
}

// Appends character data up to the next '<', which is left to be read. Leading
// spaces are dropped, trailing ones kept; entities are not decoded in text.
int CXmlReader::ReadText(std::string& text)
{
    bool leading = true;
    for (;;) {
        const std::size_t position = Tell();
        unsigned char byte;
        if (!Next(byte))
            return xmlUnexpectedEnd;
        if (byte == '<') {
            SeekTo(position);
            return xmlOk;
        }
        if (leading && IsLeadingTextSpace(byte))
            continue;
        leading = false;
        text.push_back(static_cast<char>(byte));
    }
}

// name="value" or name='value'. Everything before the '=' is the name,
// whitespace included; nothing may stand between '=' and the quote.
int CXmlReader::ReadAttribute(CXmlAttribute& attribute)
{
    unsigned char byte;
    for (;;) {
        if (!Next(byte))
            return xmlUnexpectedEnd;
        if (byte == '=')
            break;
        char character = static_cast<char>(byte);
        if (byte == '&') {
            if (int result = ReadEntity(character))
                return result;
        }
        attribute.name.push_back(character);
    }

    unsigned char quote;
    if (!Next(quote))
        return xmlUnexpectedEnd;
    if (quote != '"' && quote != '\'')
        return xmlSyntaxError;

    for (;;) {
        if (!Next(byte))
            return xmlUnexpectedEnd;
        if (byte == quote)
            return xmlOk;
        char character = static_cast<char>(byte);
        if (byte == '&') {
            if (int result = ReadEntity(character))
                return result;
        }
        attribute.value.push_back(character);
    }
}

// The '&' has been consumed. In non-strict mode an unknown or unterminated
// entity stands for the last byte read.
int CXmlReader::ReadEntity(char& decoded)
{
    char name[kEntityMaxBytes];
    std::size_t length = 0;
    unsigned char byte = 0;
    bool terminated = false;
    for (int i = 0; i < kEntityMaxBytes; ++i) {
        if (!Next(byte))
            return xmlUnexpectedEnd;
        if (byte == ';') {
            terminated = true;
            break;
        }
        name[length++] = static_cast<char>(byte);
    }
    if (!terminated && strict_)
        return xmlSyntaxError;

    if (terminated) {
        const std::string_view entity(name, length);
        for (const NamedEntity& known : kNamedEntities) {
            if (known.name == entity) {
                decoded = known.character;
                return xmlOk;
            }
        }
    }
    if (strict_)
        return xmlSyntaxError;
    decoded = static_cast<char>(byte);
    return xmlOk;
}
