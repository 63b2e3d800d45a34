// A character rule: a small boolean expression over one typed character,
// such as "not(is(alphanum) or is(_))". Script languages give one as the
// "end" of an accessor in their syntax; the script editor compiles it once
// and closes an open member list when a typed character satisfies it.
//
// The language: is(alpha|numeric|alphanum|white) tests a character class,
// is(text) compares the whole text, in(chars) looks for the character in a
// set, not(rule) negates, a bare "(rule)" (or any other word) groups, and
// "and" / "or" bind strictly left to right without precedence. "%" escapes
// the next byte of an argument, so "is(%))" compares with ")".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kinovane {

class CCharRule {
public:
    enum class Kind { Group, Is, In, Not, And, Or };
    enum class Class { Literal, Alpha, Numeric, Alphanum, White };

    explicit CCharRule(Kind kind = Kind::Group) noexcept : kind_(kind) {}

    // Appends the nodes `text` describes to this node's children: 0 when the
    // text is missing, otherwise 1. What cannot be read is left out (a word
    // of 15 letters or more, or one the text ends in, ends the parse there;
    // an "and" or "or" without both neighbours is dropped).
    int Parse(const char* text);
    // Whether the first character of `text` satisfies the rule; a literal
    // compares the whole text. A group without children, like a missing
    // text, is false.
    bool Matches(const wchar_t* text) const;

    Kind GetKind() const noexcept { return kind_; }
    Class GetClass() const noexcept { return class_; }
    const std::wstring& Literal() const noexcept { return literal_; }
    const std::vector<CCharRule>& Children() const noexcept { return children_; }

private:
    void ParseSpan(const char* text, std::size_t size);
    void BindOperators();

    Kind kind_;
    Class class_ = Class::Literal;
    std::wstring literal_;
    std::vector<CCharRule> children_;
};

} // namespace kinovane
