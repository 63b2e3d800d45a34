/*
 * Writes a filled character to a temporary file, reads it into a second, fresh character, and
 * expects equal text dumps of both trees and no reported message, once saving and loading have
 * each succeeded.
 */
#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "UghFile.h"

namespace kinovane::testing {
namespace {

TEST(UghRoundTrip, AFilledCharacterLoadsIntoAFreshOneEqualApartFromIDs)
{
    ReportedMessages messages;
    TempFile file("roundtrip.ugh");
    OwnedCharacter saved;
    Fill(saved.Get());
    ASSERT_EQ(WriteUghFile(file.Path(), saved.Get(), nullptr, nullptr), kUghOk);

    OwnedCharacter loaded;
    ASSERT_EQ(ReadUghFile(file.Path(), loaded.Get(), nullptr, nullptr), kUghOk);
    const std::vector<std::string> before = Dump(saved.Top());
    const std::vector<std::string> after = Dump(loaded.Top());
    EXPECT_EQ(before, after) << DumpDifference(before, after);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
} // namespace kinovane::testing
