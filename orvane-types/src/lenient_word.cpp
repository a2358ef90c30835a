// Lenient word folding shared by the enumeration readers.
#include "lenient_word.hpp"

#include "orvane/common/utf8.hpp"

namespace orvane::types::detail {

std::string fold_lenient_word(std::string_view text) {
    std::string out(common::trim_white_space(text));
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

}  // namespace orvane::types::detail
