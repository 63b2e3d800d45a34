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
    // A number that is noted has one or two digits (no leading zero) right
    // after the base, which ends in no digit: the name is read so directly,
    // and most names are told apart by their length alone.
    const size_t digits = cut.size() - base_.size();
    if (cut.size() <= base_.size() || digits > 2)
        return;
    const wchar_t first = cut[base_.size()];
    const wchar_t last = cut.back();
    if (first < L'1' || first > L'9' || last < L'0' || last > L'9')
        return;
    const unsigned number = digits == 1 ? unsigned(first - L'0') : unsigned(first - L'0') * 10 + unsigned(last - L'0');
    if (number <= kMaxNames + 1 && NamesEqual(cut.substr(0, base_.size()), base_))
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
