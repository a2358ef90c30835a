// Fuzzes UTF-8 validation, White_Space trimming and UTF-16 length on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/common/utf8.hpp"

using namespace orvane::common;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = is_valid_utf8(text);
    const std::string_view trimmed = trim_white_space(text);
    // The result lies inside the input and trimming again changes nothing.
    if (trimmed.size() > text.size()) std::abort();
    if (!trimmed.empty() && (trimmed.data() < text.data() ||
                             trimmed.data() + trimmed.size() > text.data() + text.size()))
        std::abort();
    if (trim_white_space(trimmed) != trimmed) std::abort();
    // Removing complete characters from the ends keeps valid text valid.
    if (valid && !is_valid_utf8(trimmed)) std::abort();
    if (utf16_length(text) > 2 * size) std::abort();
    if (valid && utf16_length(text) > size) std::abort();
    return 0;
}
