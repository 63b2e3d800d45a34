// The text form of FBX files: "Name: value, value {" records, ";"
// comments, quoted texts, numbers and words, and arrays written "*count {
// a: v, v, ... }". Read through the kit's scanner into the same records the
// binary reader gives; integers become 64-bit values and arrays of them
// 'l' arrays, other numbers doubles.
#include "FbxRecords.h"

#include "TextScanner.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace kinovane::fbx {

namespace {

// The line feed is left out because Values must see it to end a record; the carriage return counts
// as blank, so CRLF line ends read like plain ones.
int IsBlank(int c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r';
}

int IsQuote(int c) noexcept
{
    return (c & 0xFF) == '"';
}

// Letters, digits and the marks names and numbers use.
int IsWordChar(int c) noexcept
{
    // Masking brings a sign-extended byte back to 0 to 255, so the bytes of UTF-8 names, such as
    // 0xC3, pass the last test.
    c &= 0xFF;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '+' || c == '.' || c == '|' || c >= 0x80;
}

int IsNotWordChar(int c) noexcept
{
    return !IsWordChar(c);
}

// A recursive descent: List reads records, Values reads what follows a record's colon and calls
// List again for a braced block, and Array takes over after a '*'. Each returns false as soon as a
// step fails, so the first fault is the one kept.
class AsciiReader {
public:
    // The token buffer is one byte larger than the whole text, so even a token as long as the file
    // fits with its terminating zero.
    AsciiReader(std::span<const std::uint8_t> bytes, ReadError& error)
        : text_(bytes.begin(), bytes.end()), buffer_(bytes.size() + 1), error_(error)
    {
        in_.Attach(text_.data(), text_.size(), 1);
        token_.Attach(buffer_.data(), buffer_.size(), 0);
    }

    bool Run(FbxRecordList& top) { return List(top, 0, false); }

private:
    // Notes where the scanner stands and returns false, so a caller can fail and return in one
    // statement.
    bool Fail(ReadFault fault, const char* what)
    {
        error_.fault = fault;
        error_.what = what;
        error_.at = in_.Tell();
        return false;
    }

    // Looks without consuming. The byte is unsigned, so -1 for the end of the text can't be
    // mistaken for a byte such as 0xFF.
    int Next() const
    {
        unsigned char c = 0;
        return in_.Peek(&c, 1) == 1 ? c : -1;
    }

    // Spaces, line ends and comments.
    void SkipGaps()
    {
        // A comment is skipped up to its line end, which the next round takes as space; the loop
        // goes on because another comment may follow.
        for (;;) {
            in_.SkipWhile(IsSpace);
            if (Next() != ';')
                return;
            in_.SkipWhile(IsNotLineEnd);
        }
    }

    // An empty result means that no word character stood there. The callers turn that into a
    // fault, which also keeps their loops from standing still.
    std::string Word()
    {
        in_.ReadUntil(token_, IsNotWordChar, false, true, true);
        return token_.Text();
    }

    // Reads records until the text ends at the top level, or until the closing brace when braced
    // is true; the opening brace is already consumed.
    bool List(FbxRecordList& out, std::size_t depth, bool braced)
    {
        // Bounds the recursion through Values, so deeply nested braces end in a fault and not in
        // an exhausted stack.
        if (depth > kFbxMaxDepth)
            return Fail(ReadFault::LimitExceeded, "FBX records nested too deep");
        for (;;) {
            SkipGaps();
            const int c = Next();
            // The end of the text is a good end at the top level, but a truncation inside a block.
            if (c < 0)
                return !braced || Fail(ReadFault::Truncated, "an FBX block that is not closed");
            if (c == '}') {
                if (!braced)
                    return Fail(ReadFault::Corrupt, "an FBX block closed that was not opened");
                in_.Skip(1);
                return true;
            }
            // The record is filled in place. The reference holds because nothing is added to this
            // list until Values has returned.
            FbxRecord& record = out.emplace_back();
            record.name = Word();
            in_.SkipWhile(IsBlank);
            if (record.name.Empty() || Next() != ':')
                return Fail(ReadFault::Corrupt, "an FBX record without its name and colon");
            in_.Skip(1);
            if (!Values(record, depth))
                return false;
        }
    }

    // Values up to the line's end (a comma carries them on) or a block.
    bool Values(FbxRecord& record, std::size_t depth)
    {
        // True while another value may follow, as after a comma. "1,", a line end and "2" give two
        // values, while "1" and a line end finish the record.
        bool more = true;
        for (;;) {
            in_.SkipWhile(IsBlank);
            if (Next() == ';')
                in_.SkipWhile(IsNotLineEnd);
            const int c = Next();
            // The brace isn't consumed: it closes the enclosing block, and List must see it, as in
            // "{ A: 1 }" on one line.
            if (c < 0 || c == '}')
                return true;
            if (c == '\n') {
                in_.Skip(1);
                if (!more)
                    return true;
                continue;
            }
            if (c == '{') {
                in_.Skip(1);
                // Only a record with values before its brace gets the flag: "Layer: 8 {" sets it,
                // "Objects: {" doesn't.
                record.block = !record.values.empty();
                return List(record.children, depth + 1, true);
            }
            if (c == ',') {
                in_.Skip(1);
                more = true;
                continue;
            }
            if (!more)
                return Fail(ReadFault::Corrupt, "FBX values without a comma between them");
            more = false;
            if (c == '"') {
                in_.Skip(1);
                in_.ReadUntil(token_, IsQuote, false, true, true);
                // The scanner stops at the closing quote or at the end of the text, so anything
                // but a quote here means the text ran out.
                if (Next() != '"')
                    return Fail(ReadFault::Truncated, "an FBX text that is not closed");
                in_.Skip(1);
                FbxValue& value = record.values.emplace_back();
                value.type = 'S';
                const char* text = token_.Text();
                value.bytes.Assign(text, text + std::strlen(text));
            } else if (c == '*') {
                in_.Skip(1);
                if (!Array(record.values.emplace_back()))
                    return false;
            } else {
                const std::string word = Word();
                if (word.empty())
                    return Fail(ReadFault::Corrupt, "an FBX value of unknown kind");
                record.values.push_back(Scalar(word));
            }
        }
    }

    // Tries an integer, then a double, and accepts either only if it uses the whole word: "12"
    // becomes 'L', "1.5" becomes 'D' and "T" stays text. An integer too large for 64 bits falls
    // through to the double.
    static FbxValue Scalar(const std::string& word)
    {
        FbxValue value;
        const char* end = word.data() + word.size();
        std::int64_t integer = 0;
        if (auto [at, ec] = std::from_chars(word.data(), end, integer); ec == std::errc() && at == end) {
            value.type = 'L';
            value.integer = integer;
            return value;
        }
        double real = 0.0;
        if (auto [at, ec] = std::from_chars(word.data(), end, real); ec == std::errc() && at == end) {
            value.type = 'D';
            value.real = real;
            return value;
        }
        value.type = 'S'; // a bare word, such as a shading letter
        value.bytes.Assign(word.begin(), word.end());
        return value;
    }

    // Starts after the '*' and reads the count, the block and its "a:" elements, consuming the
    // closing brace.
    bool Array(FbxValue& value)
    {
        const std::string count = Word();
        std::uint64_t declared = 0;
        if (auto [at, ec] = std::from_chars(count.data(), count.data() + count.size(), declared);
            ec != std::errc() || at != count.data() + count.size())
            return Fail(ReadFault::Corrupt, "an FBX array without its count");
        // Each element takes at least two characters of text.
        if (declared > in_.Remaining() / 2 + 1 || declared > kFbxMaxArrayBytes / 8)
            return Fail(ReadFault::LimitExceeded, "an FBX array longer than its file");
        SkipGaps();
        if (Next() != '{')
            return Fail(ReadFault::Corrupt, "an FBX array without its block");
        in_.Skip(1);
        SkipGaps();
        if (Word() != "a")
            return Fail(ReadFault::Corrupt, "an FBX array without its elements");
        in_.SkipWhile(IsBlank);
        if (Next() != ':')
            return Fail(ReadFault::Corrupt, "an FBX array without its elements");
        in_.Skip(1);
        std::vector<std::int64_t> integers;
        std::vector<double> reals;
        bool real = false;
        // The count has passed both limits above, so the memory reserved here is bounded by the
        // text that is left.
        integers.reserve(std::size_t(declared));
        for (;;) {
            SkipGaps();
            const int c = Next();
            if (c == '}') {
                in_.Skip(1);
                break;
            }
            if (c == ',') {
                in_.Skip(1);
                continue;
            }
            if (c < 0)
                return Fail(ReadFault::Truncated, "an FBX array that is not closed");
            const std::string word = Word();
            const FbxValue element = Scalar(word);
            if (element.type == 'S')
                return Fail(ReadFault::Corrupt, "an FBX array element that is not a number");
            // The first double turns the whole array into doubles: "1, 2, 0.5" holds integers {1,
            // 2}, which are copied to the reals before 0.5 joins them.
            if (element.type == 'D' && !real) {
                real = true;
                reals.assign(integers.begin(), integers.end());
            }
            if (real)
                reals.push_back(element.type == 'D' ? element.real : double(element.integer));
            else
                integers.push_back(element.integer);
            // Checked after each element, so an overlong array stops at its first surplus number
            // and doesn't grow further.
            if ((real ? reals.size() : integers.size()) > declared)
                return Fail(ReadFault::Corrupt, "an FBX array longer than its count");
        }
        const std::size_t got = real ? reals.size() : integers.size();
        if (got != declared)
            return Fail(ReadFault::Corrupt, "an FBX array shorter than its count");
        // Built through a temporary record's own methods, so the value has the same form as one
        // added by Doubles or Longs.
        value = real ? FbxRecord().Doubles(reals).values[0] : FbxRecord().Longs(integers).values[0];
        return true;
    }

    std::vector<std::uint8_t> text_;
    std::vector<std::uint8_t> buffer_;
    CTextScanner in_, token_;
    ReadError& error_;
};

} // namespace

// The list is emptied before the read and again on a fault, so a caller never sees the records
// read before the fault.
bool ReadFbxText(std::span<const std::uint8_t> bytes, FbxRecordList& top, ReadError& error)
{
    top.clear();
    if (AsciiReader(bytes, error).Run(top))
        return true;
    top.clear();
    return false;
}

} // namespace kinovane::fbx
