/*
 * Turns the bytes of a text dotXSI file into a tree of templates by recursive descent.
 * ParseXsiText runs one Parser over the buffer: the header is checked first, then Template calls
 * itself for each nested template until the bytes run out. The parsing methods share one cursor,
 * which holds both the position and the failure, so a method that returns false leaves its reason
 * there for ParseXsiText to copy out. After a failure the tree still holds what was read up to
 * that point.
 */
#include "XsiText.h"

#include "ByteCursor.h"
#include "TextToFloat.h"

#include <cmath>
#include <cstring>

namespace kinovane::xsi {

namespace {

// A zero byte counts as blank, so zero padding between or after templates is skipped.
bool IsBlank(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0;
}

bool IsNameByte(std::uint8_t c)
{
    return !IsBlank(c) && c != '{' && c != '}' && c != ',' && c != '"';
}

// In a template's body this alone tells a value from a child, so a child's type cannot start with
// a digit, a sign or a dot.
bool IsNumberStart(std::uint8_t c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

bool IsNumberByte(std::uint8_t c)
{
    return IsNumberStart(c) || c == 'e' || c == 'E';
}

class Parser {
public:
    explicit Parser(std::span<const std::uint8_t> bytes) : in_(bytes.data(), bytes.size()), bytes_(bytes.data()) {}

    bool Run(XsiText& text)
    {
        if (!Header(text))
            return false;
        for (;;) {
            SkipBlanks();
            // Running out of bytes between templates is the normal end; a header with nothing
            // after it gives an empty list.
            if (in_.Remaining() == 0)
                return in_.Ok();
            text.templates.emplace_back();
            if (!Template(text.templates.back(), 1))
                return false;
        }
    }

    const ReadError& Error() const { return in_.Error(); }

private:
    // The next byte without taking it; 0 at the end.
    std::uint8_t Peek() const { return in_.Remaining() ? *at() : 0; }
    const std::uint8_t* at() const { return bytes_ + in_.Position(); }
    std::uint8_t Next() { return in_.U8(); }

    // The length of the run of bytes from the cursor for which `test` holds.
    template <class Test>
    std::size_t Run(Test&& test) const
    {
        // Bounded by what remains and leaving the cursor in place, so a caller can judge the
        // length before it takes the bytes.
        const std::uint8_t* from = at();
        const std::size_t left = in_.Remaining();
        std::size_t length = 0;
        while (length < left && test(from[length]))
            ++length;
        return length;
    }

    void SkipBlanks() { in_.Skip(Run(IsBlank)); }

    bool Header(XsiText& text)
    {
        // Sixteen bytes are "xsi ", four version digits, "txt" and a blank with four width digits:
        // 4 + 4 + 3 + 5.
        const std::uint8_t* head = in_.Take(16, "the dotXSI header ends early");
        if (!head)
            return false;
        const char* h = reinterpret_cast<const char*>(head);
        if (!in_.Check(std::memcmp(h, "xsi ", 4) == 0, ReadFault::Corrupt, "no dotXSI header"))
            return false;
        int version = 0;
        for (int i = 4; i < 8; ++i) {
            if (!in_.Check(h[i] >= '0' && h[i] <= '9', ReadFault::Corrupt, "the dotXSI version is no number"))
                return false;
            // "0300" goes 0, 3, 30, 300.
            version = version * 10 + (h[i] - '0');
        }
        if (!in_.Check(std::memcmp(h + 8, "txt", 3) == 0, ReadFault::Unsupported, "only the text form is read"))
            return false;
        // The width of the floats the file was written with: 32 or 64 bits.
        if (!in_.Check(std::memcmp(h + 11, " 0032", 5) == 0 || std::memcmp(h + 11, " 0064", 5) == 0,
                       ReadFault::Unsupported, "a float width other than 32 or 64 bits"))
            return false;
        text.version = version;
        return true;
    }

    std::string Word()
    {
        // After a failure Take can give null, which must not reach the string constructor.
        if (!in_.Ok())
            return {};
        const std::size_t length = Run(IsNameByte);
        return std::string(reinterpret_cast<const char*>(in_.Take(length)), length);
    }

    bool Template(XsiTemplate& node, int depth)
    {
        // Top templates have depth 1, so 64 levels pass and the 65th is refused; this bounds the
        // recursion on the call stack.
        if (!in_.Check(depth <= kXsiMaxDepth, ReadFault::LimitExceeded, "dotXSI templates nest too deep"))
            return false;
        node.at = in_.Position();
        node.type = Word();
        if (!in_.Check(!node.type.empty(), ReadFault::Corrupt, "a stray character where a template starts"))
            return false;
        SkipBlanks();
        if (Peek() != '{')
            node.name = Word();
        SkipBlanks();
        if (!in_.Check(Next() == '{' && in_.Ok(), ReadFault::Corrupt, "a template without its \"{\""))
            return false;
        // Commas are skipped wherever they stand, so none is required between values. Values and
        // children go to separate lists: each keeps its own order, but how the two were
        // interleaved is lost.
        for (;;) {
            SkipBlanks();
            if (!in_.Check(in_.Remaining() > 0, ReadFault::Truncated, "a template without its \"}\""))
                return false;
            const std::uint8_t c = Peek();
            if (c == '}') {
                Next();
                return true;
            }
            if (c == ',') {
                Next();
                continue;
            }
            if (c == '"') {
                // The reference to the new value stays valid because Text grows only `texts`, not
                // `values`.
                if (!Text(node, node.values.emplace_back()))
                    return false;
            } else if (IsNumberStart(c)) {
                if (!Number(node.values.emplace_back()))
                    return false;
            } else {
                node.children.emplace_back();
                if (!Template(node.children.back(), depth + 1))
                    return false;
            }
        }
    }

    bool Text(XsiTemplate& node, XsiValue& value)
    {
        Next();
        value.isText = true;
        // The text runs to the next quote, line ends included; there is no escape for a quote
        // inside it. A run as long as all that remains means no closing quote was found.
        const std::size_t length = Run([](std::uint8_t c) { return c != '"'; });
        if (!in_.Check(length < in_.Remaining(), ReadFault::Truncated, "a text without its closing quote"))
            return false;
        // Taken before the text is added, so the size is the index it will get: 0 for the first.
        value.text = std::uint32_t(node.texts.size());
        node.texts.emplace_back(reinterpret_cast<const char*>(in_.Take(length)), length);
        Next();
        return true;
    }

    bool Number(XsiValue& value)
    {
        const std::size_t length = Run(IsNumberByte);
        // At most 63 characters, which leaves room in `token` for the closing zero.
        if (!in_.Ok() || !in_.Check(length < 64, ReadFault::Corrupt, "a number too long"))
            return false;
        char token[64];
        std::memcpy(token, in_.Take(length), length);
        token[length] = 0;
        value.number = ParseCNumberPrefix(token);
        // A token such as "-" or "." passes the byte tests without holding a digit, and is refused
        // here.
        const bool digits = std::strpbrk(token, "0123456789") != nullptr;
        return in_.Check(digits && std::isfinite(value.number), ReadFault::Corrupt, "a value that is no number");
    }

    CByteCursor in_;
    const std::uint8_t* bytes_;
};

} // namespace

bool ParseXsiText(std::span<const std::uint8_t> bytes, XsiText& text, kit::FormatError& error)
{
    Parser parser(bytes);
    const bool ok = parser.Run(text);
    // Copied on success as well, so whatever `error` held before is overwritten.
    error = parser.Error();
    return ok;
}

} // namespace kinovane::xsi
