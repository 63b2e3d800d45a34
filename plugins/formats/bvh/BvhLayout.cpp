/*
 * Parses BVH text into a BvhFile, line by line and without regard to upper or lower case in
 * keywords, and formats numbers for writing. ReadBvhFile clears both results and runs a Reader,
 * whose Hierarchy and Motion share one scanner: the first stops behind the "Frame Time:" line and
 * the second goes on from there. Hierarchy keeps a stack of open blocks and sums the channels, and
 * that sum is the row width Motion expects. The first failure ends the reading, with its message
 * and line number left in the error.
 */
#include "BvhLayout.h"

#include "TextScanner.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace kinovane::bvh {

namespace {

// A NUL byte counts as a blank, so it separates tokens instead of becoming part of a name or
// number.
bool IsBlank(char c)
{
    return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

std::string_view TrimStart(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return text.substr(at);
}

// The next token of `text`, which moves past it.
std::string_view NextToken(std::string_view& text)
{
    // An empty token means that nothing but blanks was left, which callers use as the end of the
    // line. The views point into the line buffer and are good only until the next line is read.
    text = TrimStart(text);
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end]))
        ++end;
    const std::string_view token = text.substr(0, end);
    text.remove_prefix(end);
    return token;
}

// The keyword must be given in lower case, as only the line's letters are lowered. This tests a
// prefix: what follows the keyword is the caller's to parse.
bool StartsWith(std::string_view line, std::string_view keyword)
{
    if (line.size() < keyword.size())
        return false;
    // The cast matters, because std::tolower is undefined for the negative values a plain char can
    // hold.
    for (std::size_t i = 0; i < keyword.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != keyword[i])
            return false;
    return true;
}

bool SameWord(std::string_view token, std::string_view word)
{
    return token.size() == word.size() && StartsWith(token, word);
}

// A number in the C form whatever the locale: ".0083333" has no leading zero.
bool Number(std::string_view token, double& value)
{
    // std::from_chars accepts a minus sign but no plus sign.
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    const auto [end, fault] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must be used up, so "4,5" fails at its comma. The finite test is needed
    // because from_chars also parses "nan" and "inf".
    return fault == std::errc() && end == token.data() + token.size() && std::isfinite(value);
}

// In the order of BvhChannel, so that an index in this table is the channel's code.
constexpr std::string_view kChannelNames[kMaxChannels] = {
    "xposition", "yposition", "zposition", "xrotation", "yrotation", "zrotation", "xscale", "yscale", "zscale"};

// Serves for one Read: the line number, the stack of blocks and the sums are never reset. It
// writes into the caller's file and error, and the bytes must outlive it.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, BvhFile& file, kit::FormatError& error)
        : token_(new unsigned char[bytes.size() + 1]), file_(file), error_(error)
    {
        // The file's bytes are read where they are, without a copy.
        lines_.AttachText(bytes.data(), bytes.size());
        // Room for a line as long as the file, left unwritten: only the
        // pages the longest line reaches are ever touched.
        line_.Attach(token_.get(), bytes.size() + 1, 0);
    }

    bool Read() { return Hierarchy() && Motion(); }

private:
    // Returns false, so that a check can report and leave in one statement; the line is the one
    // read last.
    bool Fail(const char* text, ReadFault fault = ReadFault::Corrupt)
    {
        error_ = kit::FormatError::OnLine(fault, text, number_);
        return false;
    }

    // The next non-empty line; false at the end of the text.
    bool NextLine(std::string_view& line)
    {
        lines_.SkipWhile(IsLineEnd);
        if (!lines_.Remaining())
            return false;
        lines_.ReadUntil(line_, IsLineEnd, true, false, true);
        ++number_;
        line = std::string_view(line_.Text(), line_.Tell());
        return true;
    }

    bool Hierarchy()
    {
        std::string_view line;
        while (NextLine(line)) {
            line = TrimStart(line);
            std::string_view rest = line;
            // An opening brace carries no information here, since the ROOT, JOINT or End Site line
            // before it has already opened the level.
            if (StartsWith(line, "hierarchy") || StartsWith(line, "{"))
                continue;
            if (StartsWith(line, "}")) {
                if (open_.empty())
                    return Fail("Unexpected }");
                open_.pop_back();
            } else if (StartsWith(line, "root")) {
                rest.remove_prefix(4);
                if (!Open(rest, true))
                    return false;
            } else if (StartsWith(line, "offset")) {
                if (open_.empty())
                    return Fail("Unexpected OFFSET");
                rest.remove_prefix(6);
                double values[3] = {};
                for (double& value : values)
                    if (!Number(NextToken(rest), value))
                        return Fail("OFFSET needs three numbers");
                // The offset of an End Site must be three valid numbers as well, but it is then
                // dropped, as no joint holds it.
                if (open_.back() >= 0)
                    for (int axis = 0; axis < 3; ++axis)
                        file_.joints[std::size_t(open_.back())].offset[axis] = float(values[axis]);
            } else if (StartsWith(line, "channels")) {
                if (open_.empty())
                    return Fail("Unexpected CHANNELS");
                if (open_.back() < 0)
                    return Fail("CHANNELS inside End Site");
                rest.remove_prefix(8);
                std::vector<int>& channels = file_.joints[std::size_t(open_.back())].channels;
                // The channels come from the names alone. The count in front of them matches no
                // name and is passed over, like any unknown word.
                for (std::string_view token = NextToken(rest); !token.empty(); token = NextToken(rest))
                    for (int code = 0; code < int(kMaxChannels); ++code)
                        if (SameWord(token, kChannelNames[code])) {
                            // Checked before adding, and on the joint's whole list, so several
                            // CHANNELS lines in one block share the limit of nine.
                            if (channels.size() == kMaxChannels)
                                return Fail("More than 9 channels", ReadFault::LimitExceeded);
                            channels.push_back(code);
                            ++file_.channelTotal;
                        }
            } else if (StartsWith(line, "joint")) {
                if (open_.empty())
                    return Fail("Unexpected JOINT");
                rest.remove_prefix(5);
                if (!Open(rest, false))
                    return false;
            } else if (StartsWith(line, "end site")) {
                if (open_.empty())
                    return Fail("Unexpected End Site");
                if (open_.size() == std::size_t(kMaxDepth))
                    return Fail("More than 256 levels", ReadFault::LimitExceeded);
                // The site takes up a level, so that its closing brace pops this entry and not the
                // joint around it.
                open_.push_back(-1);
            } else if (StartsWith(line, "frames:")) {
                rest.remove_prefix(7);
                double count = 0;
                if (!Number(NextToken(rest), count) || count < 0 || count != std::floor(count))
                    return Fail("Frames: needs a count of 0 or more");
                // Every frame line holds a value per channel and a line end.
                const double smallest = 2.0 * double(std::max<std::size_t>(file_.channelTotal, 1));
                // With 9 channels a frame takes at least 18 bytes: nine digits, eight blanks and a
                // line end. The extra 1 allows for a last line without an end. In double,
                // 2000000000 * 18 cannot overflow, and the cast below sees only counts that
                // passed.
                if (count * smallest > double(lines_.Remaining()) + 1.0)
                    return Fail("Frames: announces more frames than the file holds", ReadFault::Truncated);
                announced_ = std::size_t(count);
                hasFrames_ = true;
            } else if (StartsWith(line, "frame time:")) {
                rest.remove_prefix(11);
                if (!Number(NextToken(rest), file_.frameTime))
                    return Fail("Frame Time: needs a number");
                file_.hasFrameTime = true;
                // Ends the header, so a "Frames:" line has effect only if it comes earlier.
                return true;
            }
        }
        // Text that ends without "Frame Time:" is accepted as bones alone. Lines with no known
        // keyword, such as MOTION, were passed over.
        return true;
    }

    // A ROOT or JOINT line: a bone one level deeper.
    bool Open(std::string_view rest, bool root)
    {
        if (open_.size() == std::size_t(kMaxDepth))
            return Fail("More than 256 levels", ReadFault::LimitExceeded);
        if (file_.joints.size() == kMaxJoints)
            return Fail("More than 255 bones", ReadFault::LimitExceeded);
        std::string_view name = NextToken(rest);
        // "LeftArm:1" becomes "LeftArm". Without a colon find gives npos and the limit of 63
        // applies; a name that begins with a colon ends up empty and is refused.
        name = name.substr(0, std::min<std::size_t>(name.find(':'), 63));
        if (name.empty())
            return Fail(root ? "ROOT needs a name" : "JOINT needs a name");
        BvhJoint& joint = file_.joints.emplace_back();
        joint.name = std::string(name);
        joint.line = number_;
        // A root opened inside a block still starts a tree of its own.
        joint.parent = root ? -1 : open_.back();
        // A joint inside an End Site hangs from the nearest enclosing joint: with levels 0, 1, -1
        // its parent is 1. The search finds one, because the bottom level is opened by a ROOT.
        if (!root && joint.parent < 0)
            for (auto level = open_.rbegin(); level != open_.rend() && joint.parent < 0; ++level)
                joint.parent = *level;
        open_.push_back(int(file_.joints.size() - 1));
        return true;
    }

    bool Motion()
    {
        if (!file_.hasFrameTime)
            return true;
        std::string_view line;
        const std::size_t channels = file_.channelTotal;
        if (hasFrames_)
            file_.values.reserve(announced_ * channels);
        // The count is tested before a line is fetched, so the line after the last announced frame
        // is still there for the ignored count. Without "Frames:" each remaining line is a frame.
        while ((!hasFrames_ || file_.frames < announced_) && NextLine(line)) {
            for (std::size_t c = 0; c < channels; ++c) {
                double value = 0;
                const std::string_view token = NextToken(line);
                // Only missing values are an error; what a line holds beyond its channels is not
                // looked at.
                if (token.empty())
                    return Fail("A frame with fewer values than channels", ReadFault::Truncated);
                if (!Number(token, value))
                    return Fail("A value that is not a number");
                file_.values.push_back(float(value));
            }
            ++file_.frames;
        }
        if (hasFrames_ && file_.frames < announced_)
            return Fail("Fewer frames than Frames: announces", ReadFault::Truncated);
        while (NextLine(line))
            ++file_.ignoredLines;
        return true;
    }

    // Declared ahead of the scanners, so it is destroyed after line_, which works in this buffer.
    std::unique_ptr<unsigned char[]> token_;
    CTextScanner lines_, line_;
    BvhFile& file_;
    kit::FormatError& error_;
    int number_ = 0;
    // The joints of the open levels; -1 for an End Site.
    std::vector<int> open_;
    // Means something only with hasFrames_, which tells "Frames: 0" from a file without that line.
    std::size_t announced_ = 0;
    bool hasFrames_ = false;
};

} // namespace

bool ReadBvhFile(std::span<const std::uint8_t> bytes, BvhFile& file, kit::FormatError& error)
{
    // The reader only appends and adds up, so anything left from an earlier file would mix with
    // this one.
    file = BvhFile();
    error = kit::FormatError();
    Reader reader(bytes, file, error);
    return reader.Read();
}

std::string FormatG(double value)
{
    char buffer[32];
    // Six significant digits: 1234567 becomes "1.23457e+06". The longest results, such as
    // "-1.23457e-308", fit the buffer easily.
    const auto [end, fault] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (fault != std::errc())
        return "0";
    std::string text(buffer, end);
    // A negative zero is written without its sign.
    return text == "-0" ? "0" : text;
}

} // namespace kinovane::bvh
