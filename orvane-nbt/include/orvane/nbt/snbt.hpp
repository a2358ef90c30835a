// SNBT, the one-line text form of NBT values (writer only). This is also the
// standard text output of NbtTag and NbtCompound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "orvane/nbt/tag.hpp"

namespace orvane::nbt::snbt {

// Values nested deeper than this are written as the string "...".
inline constexpr std::size_t max_depth = 512;

std::string to_snbt(const NbtTag& tag);
std::string to_snbt(const NbtCompound& compound);

// Append to `out`; none of them fails.
void write_tag_snbt(const NbtTag& tag, std::string& out, std::size_t depth);
void write_compound_snbt(const NbtCompound& compound, std::string& out, std::size_t depth);
void write_quoted_str(std::string_view text, std::string& out);

}  // namespace orvane::nbt::snbt
