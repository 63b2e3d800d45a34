#include "tree/UniqueNameScan.h"

#include "tree/Naming.h"

namespace kinovane {

CUniqueNameScan::CUniqueNameScan(std::wstring_view wanted, size_t names) noexcept
    : wanted_(wanted), base_(UniqueNameBase(wanted))
{
    // Numbers up to names + 1 have at most two digits here; a numbered name
    // shorter than 63 characters keeps its whole base and reads back as
    // base and number.
    usable_ = names <= kMaxNames && base_.size() + 2 < kMaxNameLength;
}

void CUniqueNameScan::Note(std::wstring_view name) noexcept
{
    ++noted_;
    const std::wstring_view cut = CutName(name);
    if (!wantedTaken_ && NamesEqual(cut, CutName(wanted_)))
        wantedTaken_ = true;
    if (!baseTaken_ && NamesEqual(cut, base_))
        baseTaken_ = true;
    std::wstring_view base;
    const unsigned number = SplitNumberedName(cut, base);
    if (number >= 1 && number <= kMaxNames + 1 && NamesEqual(base, base_))
        numbers_ |= uint64_t(1) << number;
}

std::wstring CUniqueNameScan::Result() const
{
    if (!wantedTaken_)
        return std::wstring(wanted_);
    if (!baseTaken_)
        return std::wstring(base_);
    unsigned number = 1;
    while (number < 63 && (numbers_ & (uint64_t(1) << number)))
        ++number;
    return NumberedName(base_, number);
}

} // namespace kinovane
