// The lenient reading of a typed or imported word: Unicode white space removed at
// both ends and ASCII letters lower-cased, ready to compare with a fixed list.
#pragma once

#include <string>
#include <string_view>

namespace orvane::types::detail {

// Empty when nothing but white space is left.
std::string fold_lenient_word(std::string_view text);

}  // namespace orvane::types::detail
