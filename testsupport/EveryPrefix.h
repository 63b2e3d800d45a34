// The truncation test every reader gets: each shorter prefix of a valid input
// is refused cleanly and changes nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace kinovane {

// What a reader must answer to one prefix.
enum class PrefixAnswer {
    Refused,  // refused, with `snapshot()` as it was before the first prefix
    Accepted, // accepted (a format whose last blocks are optional)
    Either,   // either; `read` checks what it made of an accepted one itself
};

// Reads every prefix of 0 .. size - 1 bytes of `valid` and holds each
// answer to `expected(length)`; then the whole of `valid`, which must be
// accepted. `read(bytes)` answers whether the reader accepted them;
// `snapshot()` returns an equality-comparable picture of everything the
// reader may change, which a refused prefix leaves as it was before the
// first (a reader whose accepted prefixes change it starts each read on a
// fresh target). Stops at the first prefix that fails, so a broken reader
// reports once, with the prefix's length.
template <typename Read, typename Snapshot, typename Expected>
void ExpectEveryPrefix(std::span<const std::uint8_t> valid, Read&& read, Snapshot&& snapshot, Expected&& expected)
{
    const auto before = snapshot();
    for (std::size_t length = 0; length < valid.size(); ++length) {
        const PrefixAnswer answer = expected(length);
        const bool accepted = read(valid.first(length));
        const char* fault = nullptr;
        if (accepted && answer == PrefixAnswer::Refused)
            fault = "accepted";
        else if (!accepted && answer == PrefixAnswer::Accepted)
            fault = "refused";
        else if (!accepted && !(snapshot() == before))
            fault = "refused but changed what was there";
        if (fault) {
            ADD_FAILURE() << "the prefix of " << length << " of " << valid.size() << " bytes is " << fault;
            return;
        }
    }
    EXPECT_TRUE(read(valid)) << "the whole input (" << valid.size() << " bytes) is refused";
}

// Every prefix refused.
template <typename Read, typename Snapshot>
void ExpectEveryPrefixRefused(std::span<const std::uint8_t> valid, Read&& read, Snapshot&& snapshot)
{
    ExpectEveryPrefix(valid, std::forward<Read>(read), std::forward<Snapshot>(snapshot),
                      [](std::size_t) { return PrefixAnswer::Refused; });
}

// For readers that change nothing outside what they return.
template <typename Read>
void ExpectEveryPrefixRefused(std::span<const std::uint8_t> valid, Read&& read)
{
    ExpectEveryPrefixRefused(valid, std::forward<Read>(read), [] { return 0; });
}

// The bytes of a text, for the readers of text formats.
inline std::span<const std::uint8_t> TextBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace kinovane
