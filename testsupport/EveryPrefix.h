// The truncation test every reader gets: each shorter prefix of a valid input
// is refused cleanly and changes nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace kinovane {

// Reads every prefix of 0 .. size - 1 bytes of `valid`, each of which must be
// refused with `snapshot()` as it was before the first; then the whole of
// `valid`, which must be accepted. `read(bytes)` answers whether the reader
// accepted them; `snapshot()` returns an equality-comparable picture of
// everything the reader may change. Stops at the first prefix that fails, so
// a broken reader reports once, with the prefix's length.
template <typename Read, typename Snapshot>
void ExpectEveryPrefixRefused(std::span<const std::uint8_t> valid, Read&& read, Snapshot&& snapshot)
{
    const auto before = snapshot();
    for (std::size_t length = 0; length < valid.size(); ++length) {
        const bool accepted = read(valid.first(length));
        if (accepted || !(snapshot() == before)) {
            ADD_FAILURE() << "the prefix of " << length << " of " << valid.size() << " bytes is "
                          << (accepted ? "accepted" : "refused but changed what was there");
            return;
        }
    }
    EXPECT_TRUE(read(valid)) << "the whole input (" << valid.size() << " bytes) is refused";
}

// For readers that change nothing outside what they return.
template <typename Read>
void ExpectEveryPrefixRefused(std::span<const std::uint8_t> valid, Read&& read)
{
    ExpectEveryPrefixRefused(valid, std::forward<Read>(read), [] { return 0; });
}

} // namespace kinovane
