/*
 * Builds the errors that readers return and turns them into an importer's result code or a line of
 * text. The factories set only the fields that apply and leave the rest at their defaults, which
 * is how the text later tells a line from a byte offset.
 */
#include "FormatError.h"

namespace kinovane::kit {

FormatError FormatError::AtByte(ReadFault fault, const char* what, std::size_t at) noexcept
{
    FormatError error;
    error.fault = fault;
    error.what = what;
    error.at = at;
    return error;
}

FormatError FormatError::OnLine(ReadFault fault, const char* what, int line) noexcept
{
    FormatError error;
    error.fault = fault;
    error.what = what;
    error.line = line;
    return error;
}

FormatError FormatError::CannotOpen() noexcept
{
    FormatError error;
    error.fault = ReadFault::Io;
    error.what = "the file cannot be opened";
    return error;
}

FormatError FormatError::OutOfMemory() noexcept
{
    FormatError error;
    error.fault = ReadFault::Io;
    error.what = "out of memory";
    error.cause = E_OUTOFMEMORY;
    return error;
}

int ImportResultOf(const FormatError& error) noexcept
{
    if (!error.Failed())
        return 0;
    // Asked before the fault alone: running out of memory is an Io fault too and would otherwise
    // come out as 2.
    if (error.IsOutOfMemory())
        return 3;
    return error.fault == ReadFault::Io ? 2 : 1;
}

std::string DescribeFormatError(const FormatError& error)
{
    std::string text = ReadFaultName(error.fault);
    if (!error.Failed())
        return text;
    if (error.what && *error.what)
        text.append(": ").append(error.what);
    // A line wins over a byte offset. With 0 in both no place is added, so a refusal at byte 0
    // shows none.
    if (error.line > 0)
        text.append(" (line ").append(std::to_string(error.line)).append(")");
    else if (error.at > 0)
        text.append(" (byte ").append(std::to_string(error.at)).append(")");
    return text;
}

} // namespace kinovane::kit
