/*
 * Records the first refusal of a read and moves the position within the input; once a refusal
 * stands, neither changes the cursor any more.
 */
#include "ByteCursor.h"

namespace kinovane {

bool CByteCursor::Fail(ReadFault fault, const char* what) noexcept
{
    if (Ok()) {
        error_.fault = fault;
        error_.what = what ? what : "";
        error_.at = Position();
    }
    return false;
}

bool CByteCursor::Seek(std::size_t at, const char* what) noexcept
{
    if (!Ok())
        return false;
    if (at > Size())
        return Fail(ReadFault::Truncated, what);
    cur_ = begin_ + at;
    return true;
}

} // namespace kinovane
