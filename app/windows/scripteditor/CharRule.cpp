/*
 * Turns the text of a character rule into a tree of nodes and evaluates that tree against typed
 * text. Parse measures the text and hands it to ParseSpan, which reads one word after another,
 * takes the parenthesised argument where the word has one, and parses the argument of "not" and of
 * groups as a rule of its own. Once a span has been read, BindOperators folds its flat list so
 * that "and" and "or" own their neighbours. Matches then walks the finished tree without changing
 * it, so one parsed rule can be asked repeatedly.
 */
#include "CharRule.h"

#include "ByteCursor.h"
#include "TextConversion.h"

#include <cstring>
#include <cwctype>
#include <string_view>

namespace kinovane {

namespace {

// A word holds at most 15 letters; an argument at most 256 bytes, which also
// bounds how deeply arguments nest.
constexpr std::size_t kWordCapacity = 16;
constexpr std::size_t kArgumentCapacity = 256;

// Fixed byte values keep the parser independent of the locale, unlike the isw... tests in Matches.
bool IsWhite(std::uint8_t byte) noexcept
{
    return byte == 0 || byte == 9 || byte == 10 || byte == 13 || byte == 32;
}

bool IsLetter(std::uint8_t byte) noexcept
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// `name` must be lower-case letters: setting bit 0x20 maps 'A' (0x41) to 'a' (0x61) and leaves 'a'
// as it is.
bool SameWord(std::string_view word, std::string_view name) noexcept
{
    if (word.size() != name.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((word[i] | 0x20) != name[i])
            return false;
    return true;
}

void SkipWhite(CByteCursor& cursor) noexcept
{
    while (cursor.Remaining() && IsWhite(*cursor.Here()))
        cursor.Skip(1);
}

// The letters at the cursor; false when the text ends, or the word buffer
// fills, before another byte (which is left in place).
bool ReadWord(CByteCursor& cursor, std::string& word)
{
    word.clear();
    while (cursor.Remaining() && IsLetter(*cursor.Here())) {
        word.push_back(char(cursor.U8()));
        // The 15th letter makes size + 1 equal 16 and ends the parse, so 14 letters are the
        // longest word accepted.
        if (word.size() + 1 >= kWordCapacity)
            return false;
    }
    return cursor.Remaining() != 0;
}

// The argument at the cursor: the outer parentheses are left out, inner ones
// kept; "%" keeps the next byte as it is, so an escaped ")" neither ends the
// argument nor closes a nesting level.
std::string ReadArgument(CByteCursor& cursor)
{
    std::string argument;
    int depth = 0;
    while (cursor.Remaining()) {
        // Bytes before the first "(" are consumed but not stored. "(a(b)c)" gives "a(b)c": the
        // first "(" only raises the depth to 1, the inner pair is stored, and the last ")" finds
        // depth 1 and stops.
        std::uint8_t byte = cursor.U8();
        bool escaped = false;
        if (byte == '%') {
            if (!cursor.Remaining())
                break;
            byte = cursor.U8();
            escaped = true;
        }
        if (!escaped && byte == ')') {
            if (depth <= 1)
                break;
            --depth;
            // Bytes beyond the capacity are dropped but still counted for depth, so the cursor
            // ends up behind the matching parenthesis.
            if (argument.size() < kArgumentCapacity)
                argument.push_back(char(byte));
            continue;
        }
        if (depth >= 1 && argument.size() < kArgumentCapacity)
            argument.push_back(char(byte));
        if (byte == '(')
            ++depth;
    }
    return argument;
}

} // namespace

int CCharRule::Parse(const char* text)
{
    if (!text)
        return 0;
    ParseSpan(text, std::strlen(text));
    return 1;
}

void CCharRule::ParseSpan(const char* text, std::size_t size)
{
    CByteCursor cursor(text, size);
    std::string word;
    SkipWhite(cursor);
    // The word may be empty, as before a bare "(". ReadArgument then consumes at least one byte,
    // so each pass moves forward.
    while (ReadWord(cursor, word)) {
        CCharRule node;
        if (SameWord(word, "and")) {
            node.kind_ = Kind::And;
        } else if (SameWord(word, "or")) {
            node.kind_ = Kind::Or;
        } else {
            const std::string argument = ReadArgument(cursor);
            if (SameWord(word, "is")) {
                node.kind_ = Kind::Is;
                static constexpr struct {
                    std::string_view name;
                    Class kind;
                } kClasses[] = {{"alpha", Class::Alpha},
                                {"numeric", Class::Numeric},
                                {"alphanum", Class::Alphanum},
                                {"white", Class::White}};
                for (const auto& known : kClasses)
                    if (SameWord(argument, known.name))
                        node.class_ = known.kind;
                // Literal is the default class, so finding it here means that no class name
                // matched and the argument is text to compare.
                if (node.class_ == Class::Literal)
                    node.literal_ = AnsiToWide(std::string_view(argument));
            } else if (SameWord(word, "in")) {
                node.kind_ = Kind::In;
                node.literal_ = AnsiToWide(std::string_view(argument));
            } else {
                node.kind_ = SameWord(word, "not") ? Kind::Not : Kind::Group;
                // The recursion ends because an argument lacks at least its own outer "(", and so
                // is shorter than the text it came from.
                node.ParseSpan(argument.data(), argument.size());
            }
        }
        children_.push_back(std::move(node));
        SkipWhite(cursor);
    }
    BindOperators();
}

void CCharRule::BindOperators()
{
    std::size_t i = 0;
    while (i < children_.size()) {
        const Kind kind = children_[i].kind_;
        if (kind != Kind::And && kind != Kind::Or) {
            ++i;
            continue;
        }
        // An operator at either end has no operand on one side. It is erased without advancing, as
        // the next node moves into position i.
        if (i == 0 || i + 1 >= children_.size()) {
            children_.erase(children_.begin() + std::ptrdiff_t(i));
            continue;
        }
        CCharRule left = std::move(children_[i - 1]);
        CCharRule right = std::move(children_[i + 1]);
        CCharRule& op = children_[i];
        op.children_.clear();
        op.children_.push_back(std::move(left));
        op.children_.push_back(std::move(right));
        // The right operand goes first, which leaves position i - 1 valid for the left one. With x
        // or y or z, the first pass at i = 1 leaves [(x or y), or, z], and i = 1 is already the
        // second operator.
        children_.erase(children_.begin() + std::ptrdiff_t(i) + 1);
        children_.erase(children_.begin() + std::ptrdiff_t(i) - 1);
        // The operator now stands at i - 1: the scan goes on after it.
    }
}

bool CCharRule::Matches(const wchar_t* text) const
{
    if (!text)
        return false;
    const wchar_t c = text[0];
    switch (kind_) {
    case Kind::Group:
        // Only the first child decides: "is(x) is(y)" matches "x" but not "y".
        return !children_.empty() && children_.front().Matches(text);
    case Kind::Is:
        switch (class_) {
        case Class::Alpha:
            return iswalpha(c) != 0;
        case Class::Numeric:
            return iswdigit(c) != 0;
        case Class::Alphanum:
            return iswalnum(c) != 0;
        case Class::White:
            return iswspace(c) != 0;
        case Class::Literal:
            return literal_ == text;
        }
        return false;
    case Kind::In:
        return c != 0 && literal_.find(c) != std::wstring::npos;
    case Kind::Not:
        // The counts of children guard malformed rules: "not()" is false rather than true, and an
        // operator that was itself taken as an operand has no children and is false too.
        return children_.size() == 1 && !children_.front().Matches(text);
    case Kind::And:
        return children_.size() == 2 && children_[0].Matches(text) && children_[1].Matches(text);
    case Kind::Or:
        return children_.size() == 2 && (children_[0].Matches(text) || children_[1].Matches(text));
    }
    return false;
}

} // namespace kinovane
