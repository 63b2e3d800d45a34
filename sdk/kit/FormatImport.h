// Every importer of the format plug-ins in one shape, so that none of them
// touches the character before the whole file is known to be good:
//
//   1. the file is opened (CFileBytes: read into memory or viewed, its bytes
//      unchanging while they are read);
//   2. `read` checks the whole of it into the format's records, taking its
//      fields through the checked cursor (CByteCursor) or the text scanner,
//      and makes nothing; it refuses with a FormatError;
//   3. the file is let go (a build may write it);
//   4. `build` makes the records in the target: what it makes is made apart
//      and linked into the target only once complete, so that a build that
//      fails leaves the target as it was; its result is the import's;
//   5. any error on the way (a file that cannot be opened, a refusal, memory
//      running out in either step) becomes the format's result through
//      `answer`, which may also tell the user.
#pragma once

#include "FormatError.h"
#include "FormatFiles.h"

#include <cstdint>
#include <new>
#include <span>

namespace kinovane::kit {

namespace detail {

// Step 5: an answer that itself runs out of memory (telling the user) gives
// the result for that.
template <class Answer>
int Answered(Answer& answer, const FormatError& error) noexcept
{
    try {
        return answer(error);
    } catch (const std::bad_alloc&) {
        return ImportResultOf(FormatError::OutOfMemory());
    }
}

// Step 2: true with the records read; false with `result`, the answer.
template <class Records, class Read, class Answer>
bool ReadRecords(std::span<const std::uint8_t> bytes, Records& records, Read& read, Answer& answer, int& result)
{
    FormatError error;
    try {
        if (read(bytes, records, error))
            return true;
        if (!error.Failed())
            error = FormatError::AtByte(ReadFault::Corrupt, "the file is refused", 0);
    } catch (const std::bad_alloc&) {
        error = FormatError::OutOfMemory();
    }
    result = Answered(answer, error);
    return false;
}

// Step 4.
template <class Records, class Build, class Answer>
int BuildRecords(Records& records, Build& build, Answer& answer)
{
    try {
        return build(records);
    } catch (const std::bad_alloc&) {
        return Answered(answer, FormatError::OutOfMemory());
    }
}

} // namespace detail

// The steps above, for records of type `Records` (made empty first):
//   read(std::span<const std::uint8_t> bytes, Records& records, FormatError& error) -> bool:
//       true once the whole file is read into `records`; false with `error`
//       filled (left empty, it is taken as a corrupt file). May throw
//       std::bad_alloc.
//   build(Records& records) -> int: the result of the import once the file
//       was read. May throw std::bad_alloc; may take from the records.
//   answer(const FormatError& error) -> int: the result for an error, never
//       one that is none; one that throws std::bad_alloc gives 3.
// Returns the build's result, or the answer to what stopped the import
// before it. Throws only what the steps throw besides std::bad_alloc.
template <class Records, class Read, class Build, class Answer>
int ImportFile(const char* path, Read&& read, Build&& build, Answer&& answer)
{
    Records records;
    {
        CFileBytes file;
        if (const int code = file.Open(path); code != 0)
            return detail::Answered(answer, code == 3 ? FormatError::OutOfMemory() : FormatError::CannotOpen());
        int refused = 0;
        if (!detail::ReadRecords(file.Bytes(), records, read, answer, refused))
            return refused;
    }
    return detail::BuildRecords(records, build, answer);
}

// The same with the results every format gives unless it says otherwise
// (ImportResultOf): 1 for a refused file, 2 for one that cannot be opened,
// 3 when memory runs out.
template <class Records, class Read, class Build>
int ImportFile(const char* path, Read&& read, Build&& build)
{
    return ImportFile<Records>(path, read, build, ImportResultOf);
}

// Steps 2, 4 and 5 over bytes in memory (a document the caller holds, a
// test's text), with the steps and results of ImportFile.
template <class Records, class Read, class Build, class Answer>
int ImportBytes(std::span<const std::uint8_t> bytes, Read&& read, Build&& build, Answer&& answer)
{
    Records records;
    int refused = 0;
    if (!detail::ReadRecords(bytes, records, read, answer, refused))
        return refused;
    return detail::BuildRecords(records, build, answer);
}

template <class Records, class Read, class Build>
int ImportBytes(std::span<const std::uint8_t> bytes, Read&& read, Build&& build)
{
    return ImportBytes<Records>(bytes, read, build, ImportResultOf);
}

} // namespace kinovane::kit
