// The one-pass unique name among a few siblings against the numbered search
// it stands in for.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "tree/Naming.h"
#include "tree/UniqueNameScan.h"

namespace kinovane {
namespace {

// The numbered search over the same names, as siblings compare them.
std::wstring Searched(const std::vector<std::wstring>& names, std::wstring_view wanted)
{
    return MakeUniqueNameWith(wanted, [&](std::wstring_view name) {
        for (const auto& n : names)
            if (NamesEqual(CutName(n), CutName(name)))
                return true;
        return false;
    });
}

// Empty when the scan declines the case.
std::optional<std::wstring> Scanned(const std::vector<std::wstring>& names, std::wstring_view wanted)
{
    CUniqueNameScan scan(wanted, names.size());
    if (!scan.Usable())
        return std::nullopt;
    for (const auto& n : names)
        scan.Note(n);
    return scan.Result();
}

TEST(UniqueNameScan, Cases)
{
    struct Case {
        std::vector<std::wstring> siblings;
        std::wstring wanted;
        std::wstring expected;
    };
    const std::wstring long60(60, L'x');
    const Case cases[] = {
        {{}, L"Node", L"Node"},
        {{L"Node"}, L"Node", L"Node1"},
        {{L"node", L"NODE1", L"Node3"}, L"Node", L"Node2"},
        {{L"Node1", L"Node2"}, L"Node2", L"Node"},
        {{L"Node", L"Node01", L"Node0"}, L"Node", L"Node1"}, // leading zeros name no number
        {{L"Node", L"Node1", L"Nodes2"}, L"Node", L"Node2"},
        {{L"123", L""}, L"123", L"1"},
        {{long60 + L"1"}, long60, long60},
        {{long60, long60 + L"1", long60 + L"2"}, long60, long60 + L"3"},
        {{L"\u00c4b"}, L"\u00e4b", L"\u00e4b"}, // only A to Z fold
    };
    for (const Case& c : cases) {
        const auto scanned = Scanned(c.siblings, c.wanted);
        ASSERT_TRUE(scanned.has_value()) << c.wanted.size();
        EXPECT_EQ(*scanned, c.expected) << c.wanted.size();
        EXPECT_EQ(Searched(c.siblings, c.wanted), c.expected) << c.wanted.size();
    }
}

TEST(UniqueNameScan, DeclinesWhatItCannotDecide)
{
    // A base whose numbered names would be cut, and more names than numbers it notes.
    EXPECT_FALSE(CUniqueNameScan(std::wstring(61, L'x'), 3).Usable());
    EXPECT_FALSE(CUniqueNameScan(L"Node", CUniqueNameScan::kMaxNames + 1).Usable());
    CUniqueNameScan scan(L"Node", 1);
    scan.Note(L"Node");
    for (size_t i = 0; i < CUniqueNameScan::kMaxNames; ++i)
        scan.Note(L"Node" + std::to_wstring(i + 1));
    EXPECT_TRUE(scan.Overflowed());
}

// Random sibling sets built from few pieces, so that names clash often:
// case, digits, leading zeros, long bases and names past 63 characters.
TEST(UniqueNameScan, AgreesWithTheNumberedSearch)
{
    const std::wstring pieces[] = {L"a", L"A", L"b", L"1", L"0", L"2", L"12", std::wstring(58, L'z')};
    std::mt19937 random(2024);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<size_t> length(0, 3);
    std::uniform_int_distribution<size_t> count(0, CUniqueNameScan::kMaxNames);
    auto name = [&] {
        std::wstring made;
        for (size_t n = length(random); n > 0; --n)
            made += pieces[piece(random)];
        return made;
    };
    int decided = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::wstring> siblings(count(random) % 12);
        for (auto& s : siblings)
            s = name();
        // Often the numbered forms of one base, so that the numbers matter.
        const std::wstring wanted = name();
        for (size_t n = random() % 8; n > 0; --n)
            siblings.push_back(std::wstring(UniqueNameBase(wanted)) + std::to_wstring(random() % 9 + 1));
        if (random() % 2)
            siblings.push_back(wanted);
        const auto scanned = Scanned(siblings, wanted);
        if (!scanned)
            continue;
        ++decided;
        ASSERT_EQ(*scanned, Searched(siblings, wanted)) << round;
    }
    EXPECT_GT(decided, 2000);
}

} // namespace
} // namespace kinovane
