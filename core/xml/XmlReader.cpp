#include "XmlReader.h"

#include "XmlDocument.h"
#include "XmlResult.h"
#include "XmlText.h"
#include "XmlUtf.h"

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

// The code point of "#233" or "#xFC"; 0 for anything else, a surrogate or a
// number beyond Unicode.
char32_t CharacterReference(std::string_view entity)
{
    if (entity.size() < 2 || entity[0] != '#')
        return 0;
    const bool hex = entity[1] == 'x' || entity[1] == 'X';
    std::string_view digits = entity.substr(hex ? 2 : 1);
    if (digits.empty())
        return 0;
    char32_t code = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return 0;
        code = code * (hex ? 16 : 10) + char32_t(digit);
        if (code > 0x10FFFF)
            return 0;
    }
    return code >= 0xD800 && code <= 0xDFFF ? 0 : code;
}

// Text starts at its first byte that is none of these.
constexpr bool IsLeadingTextSpace(unsigned char byte)
{
    return byte == 0 || IsXmlWhitespace(byte);
}
} // namespace

CXmlReader::CXmlReader(CXmlDocument& document, kinovane::CByteCursor& input, bool strict, bool tolerant)
    : document_(document), input_(input), strict_(strict && !tolerant), tolerant_(tolerant)
{
}

bool CXmlReader::TakeIf(std::string_view expected)
{
    const std::size_t position = Tell();
    if (input_.Remaining() < expected.size())
        return false;
    if (std::memcmp(NextBytes(expected.size()), expected.data(), expected.size()) == 0)
        return true;
    SeekTo(position);
    return false;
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
    if (byte == '!') {
        if (tolerant_ && TakeIf("DOCTYPE"))
            return ReadDocumentType();
        return ReadComment();
    }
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
        if (tolerant_ && !inStartTag && !closed && byte != '<') {
            SeekTo(position);
            if (int result = ReadText(element.text_, true))
                return result;
            continue;
        }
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
            if (tolerant_ && byte == '!' && TakeIf("[CDATA[")) {
                if (int result = ReadCData(element.text_))
                    return result;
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
        if (byte == '&') {
            if (int result = ReadEntity(name))
                return result;
            continue;
        }
        name.push_back(static_cast<char>(byte));
    }
}

// Appends character data up to the next '<', which is left to be read. Leading
// spaces are dropped, trailing ones kept; entities are decoded in text only by
// the tolerant mode. Text after a child element (`later`, tolerant mode) keeps
// the spaces before it, which may be all that parts two numbers, and a run of
// nothing but spaces between two children adds nothing.
int CXmlReader::ReadText(std::string& text, bool later)
{
    std::string run;
    std::string& into = later ? run : text;
    bool leading = !later, printable = false;
    for (;;) {
        // Runs of plain characters are taken whole: array texts are most of
        // a document's bytes.
        const std::uint8_t* rest = input_.Take(0);
        const std::size_t left = input_.Remaining();
        if (!rest || left == 0) {
            unsigned char byte;
            Next(byte);
            return xmlUnexpectedEnd;
        }
        std::size_t length = 0;
        if (leading) {
            while (length < left && IsLeadingTextSpace(rest[length]))
                ++length;
            leading = length == left;
            input_.Take(length);
            continue;
        }
        while (length < left && rest[length] != '<' && rest[length] != '&')
            ++length;
        if (length > 0) {
            for (std::size_t i = 0; i < length && !printable; ++i)
                printable = !IsLeadingTextSpace(rest[i]);
            into.append(reinterpret_cast<const char*>(rest), length);
            input_.Take(length);
            continue;
        }
        if (rest[0] == '<')
            break;
        input_.Take(1);
        printable = true;
        if (!tolerant_) {
            into.push_back('&');
        } else if (int result = ReadEntity(into)) {
            return result;
        }
    }
    if (later && printable)
        text += run;
    return xmlOk;
}

// "<![CDATA[" has been consumed; the section's bytes join the text as written.
int CXmlReader::ReadCData(std::string& text)
{
    for (;;) {
        unsigned char byte;
        if (!Next(byte))
            return xmlUnexpectedEnd;
        if (byte == ']' && TakeIf("]>"))
            return xmlOk;
        text.push_back(static_cast<char>(byte));
    }
}

// "<!DOCTYPE" has been consumed. The declaration, its internal subset in
// brackets and quoted literals included, is passed over unread.
int CXmlReader::ReadDocumentType()
{
    int depth = 0;
    unsigned char quote = 0;
    for (;;) {
        unsigned char byte;
        if (!Next(byte))
            return xmlUnexpectedEnd;
        if (quote) {
            if (byte == quote)
                quote = 0;
        } else if (byte == '"' || byte == '\'') {
            quote = byte;
        } else if (byte == '[') {
            ++depth;
        } else if (byte == ']') {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (byte == '>' && depth == 0) {
            return kReadComment;
        }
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
        if (byte == '&') {
            if (int result = ReadEntity(attribute.name))
                return result;
            continue;
        }
        attribute.name.push_back(static_cast<char>(byte));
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
        if (byte == '&') {
            if (int result = ReadEntity(attribute.value))
                return result;
            continue;
        }
        attribute.value.push_back(static_cast<char>(byte));
    }
}

// The '&' has been consumed; the character is appended to `decoded`. In
// non-strict mode an unknown or unterminated entity stands for the last byte
// read; the tolerant mode also reads character references ("&#233;",
// "&#xFC;"), written as UTF-8.
int CXmlReader::ReadEntity(std::string& decoded)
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
                decoded.push_back(known.character);
                return xmlOk;
            }
        }
        if (char32_t code = CharacterReference(entity); tolerant_ && code != 0) {
            AppendUtf8(decoded, code);
            return xmlOk;
        }
    }
    if (strict_)
        return xmlSyntaxError;
    decoded.push_back(static_cast<char>(byte));
    return xmlOk;
}
