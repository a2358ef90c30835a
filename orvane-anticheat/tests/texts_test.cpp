/*
 * Runs the catalogue check over the whole text table and prints any faults found, one to a line.
 */
#include "texts.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace orvane::anticheat {
namespace {

TEST(AnticheatTexts, EveryKeyHasBothLanguagesWithTheSamePlaceholders) {
    const auto faults = types::check_catalogue(texts::kTexts);
    EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
}

}  // namespace
}  // namespace orvane::anticheat
