// The importers' one shape: a file is built only once read whole, with the
// file let go, and every way an import stops gives the format's answer with
// the reader's error as it was found.
#include "ByteCursor.h"
#include "FormatImport.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kinovane;
using kinovane::kit::FormatError;
using kinovane::testing::CScratchFolder;

// Pins both faces of an error, the number an import returns and the words shown for it. The place
// is given as a byte or as a line, and a line of 0 leaves it out of the words, as the row without
// vertices shows. A missing file and exhausted memory both read as "read error", yet their results
// differ, 2 against 3, so the result cannot be worked out from that wording.
TEST(FormatError, ImportResultsAndWords)
{
    struct Case {
        FormatError error;
        int result;
        const char* words;
    } cases[] = {
        {FormatError(), 0, "none"},
        {FormatError::AtByte(ReadFault::Truncated, "the data ends early", 12), 1,
         "truncated: the data ends early (byte 12)"},
        {FormatError::OnLine(ReadFault::Corrupt, "a face of two corners", 7), 1,
         "corrupt: a face of two corners (line 7)"},
        {FormatError::OnLine(ReadFault::Corrupt, "no vertices and no faces", 0), 1,
         "corrupt: no vertices and no faces"},
        {FormatError::AtByte(ReadFault::Unsupported, "version 5", 4), 1, "unsupported: version 5 (byte 4)"},
        {FormatError::AtByte(ReadFault::LimitExceeded, "too many bones", 40), 1,
         "limit exceeded: too many bones (byte 40)"},
        {FormatError::CannotOpen(), 2, "read error: the file cannot be opened"},
        {FormatError::OutOfMemory(), 3, "read error: out of memory"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::ImportResultOf(c.error), c.result) << c.words;
        EXPECT_EQ(kit::DescribeFormatError(c.error), c.words);
    }
}

TEST(FormatError, TakesTheCursorsRefusalWithItsPlace)
{
    // The first U32 takes bytes 0 to 3. The second would need bytes 4 to 7 but only 4 and 5 exist,
    // so the refusal is placed at 4, where the failed field starts, and not at 6, where the data
    // ends.
    const std::uint8_t bytes[6] = {1, 0, 0, 0, 9, 9};
    CByteCursor cursor(bytes, sizeof bytes);
    cursor.U32();
    cursor.U32();
    const FormatError error = cursor.Error();
    EXPECT_EQ(error.fault, ReadFault::Truncated);
    EXPECT_EQ(error.at, 4u);
    // A line of 0 marks an error whose place is a byte offset.
    EXPECT_EQ(error.line, 0);
    EXPECT_EQ(kit::ImportResultOf(error), 1);
}

class FormatImport : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        folder_.Write(name, std::vector<BYTE>(text.begin(), text.end()));
        return folder_.Path(name);
    }

    CScratchFolder folder_;
};

// Each way an import ends, with the error the answer is given and whether
// the records reached the build.
TEST_F(FormatImport, EachStepsEndGivesTheFormatsAnswer)
{
    // Each step names where the import is made to stop; Build lets it run to its end. The missing
    // file uses Build too, so that only the failed opening can keep its records from being built.
    enum class Step { Refuse, RefuseSilently, ReadThrows, Build, BuildThrows };
    struct Case {
        const char* what;
        bool missing;
        Step step;
        int result;
        bool built;
        // Empty where the answer must not be called at all, which holds only for the import that
        // succeeds.
        std::optional<FormatError> answered;
    } cases[] = {
        {"a missing file", true, Step::Build, 2, false, FormatError::CannotOpen()},
        {"a refused file", false, Step::Refuse, 1, false, FormatError::OnLine(ReadFault::Corrupt, "a bad line", 2)},
        {"a file refused without a word", false, Step::RefuseSilently, 1, false,
         FormatError::AtByte(ReadFault::Corrupt, "the file is refused", 0)},
        {"memory out while reading", false, Step::ReadThrows, 3, false, FormatError::OutOfMemory()},
        {"a build", false, Step::Build, 7, true, std::nullopt},
        {"memory out while building", false, Step::BuildThrows, 3, true, FormatError::OutOfMemory()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The missing name is never written to the folder, so opening it fails before any step
        // runs.
        const std::string path = c.missing ? folder_.Path("none.txt") : Write("file.txt", "one\ntwo\n");
        bool built = false;
        std::optional<FormatError> answered;
        const int result = kit::ImportFile<std::string>(
            path.c_str(),
            [&](std::span<const std::uint8_t> bytes, std::string& records, FormatError& error) {
                // Filled before any refusal or throw, so a build wrongly run afterwards would find
                // the full text and set `built`.
                records.assign(bytes.begin(), bytes.end());
                if (c.step == Step::ReadThrows)
                    throw std::bad_alloc();
                if (c.step == Step::Refuse)
                    error = FormatError::OnLine(ReadFault::Corrupt, "a bad line", 2);
                // RefuseSilently returns false with `error` still empty, and ReadRecords then puts
                // in its own "the file is refused" at byte 0.
                return c.step != Step::Refuse && c.step != Step::RefuseSilently;
            },
            [&](std::string& records) {
                // Set before the throw, so the row whose build runs out of memory still expects
                // `built` to be true beside its result of 3.
                built = records == "one\ntwo\n";
                if (c.step == Step::BuildThrows)
                    throw std::bad_alloc();
                // No result of ImportResultOf in the table above is 7, so getting it back shows
                // that the build's own value is passed on unchanged.
                return 7;
            },
            [&](const FormatError& error) {
                answered = error;
                return kit::ImportResultOf(error);
            });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(built, c.built);
        // Stops the test on a mismatch, because the comparison below reads both optionals once
        // `answered` is set.
        ASSERT_EQ(answered.has_value(), c.answered.has_value());
        if (answered) {
            EXPECT_EQ(kit::DescribeFormatError(*answered), kit::DescribeFormatError(*c.answered));
            EXPECT_EQ(answered->cause, c.answered->cause);
        }
    }
}

// Bytes in memory take the same steps and answers as a file.
TEST(FormatImportBytes, RefusesOrBuildsAsAFileWould)
{
    const std::string text = "one\ntwo\n";
    for (const bool good : {false, true}) {
        bool built = false;
        // Given no answer step, this overload falls back on ImportResultOf, which turns the
        // truncated text into 1.
        const int result = kit::ImportBytes<std::string>(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
            [&](std::span<const std::uint8_t> bytes, std::string& records, FormatError& error) {
                records.assign(bytes.begin(), bytes.end());
                if (!good)
                    error = FormatError::OnLine(ReadFault::Truncated, "a line ends early", 2);
                return good;
            },
            [&](std::string& records) {
                built = records == text;
                return 0;
            });
        EXPECT_EQ(result, good ? 0 : 1);
        EXPECT_EQ(built, good);
    }
}

// The records are built after the file is let go: a build may write it.
TEST_F(FormatImport, BuildsWithTheFileReleased)
{
    // At this size the file may be viewed through a mapping instead of read into memory, and a
    // mapping must be gone too before the build runs.
    const std::string path = Write("big.bin", std::string(kit::CFileBytes::kViewFrom + 1, 'x'));
    std::size_t seen = 0;
    const int result = kit::ImportFile<std::size_t>(
        path.c_str(),
        [](std::span<const std::uint8_t> bytes, std::size_t& records, FormatError&) {
            // Only the size is kept, since the span points into the file's bytes and those are
            // gone once the build starts.
            records = bytes.size();
            return true;
        },
        [&](std::size_t& records) {
            seen = records;
            // Opening for writing fails while another handle that does not share writing is open,
            // so success shows the import has let go. OPEN_EXISTING neither creates the file nor
            // empties it.
            const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            const bool free = writer != INVALID_HANDLE_VALUE;
            if (free)
                CloseHandle(writer);
            // 5 lies outside the results 1 to 3 of an import stopped earlier, so a failure here
            // points at the file still being held.
            return free ? 0 : 5;
        });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen, kit::CFileBytes::kViewFrom + 1);
}

} // namespace
