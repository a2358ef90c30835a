// title_case_id: upper-cases the first character of each piece of an id with
// the full Unicode mapping (ICU), which may turn one character into several.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "orvane/dizeraz_api/models/enums.hpp"

namespace orvane::dizeraz_api {
namespace {

// Appends `piece` with its first code point upper-cased; a piece that does not
// start with a well-formed UTF-8 sequence is appended unchanged.
void append_capitalised(std::string& out, std::string_view piece) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
    const auto length = static_cast<std::int32_t>(piece.size());
    std::int32_t next = 0;
    UChar32 first = 0;
    U8_NEXT(bytes, next, length, first);
    if (first < 0) {
        out.append(piece);
        return;
    }
    UChar source[2];
    std::int32_t source_length = 0;
    UBool failed = false;
    U16_APPEND(source, source_length, 2, first, failed);
    UChar upper[8];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t upper_length = u_strToUpper(upper, 8, source, source_length, "", &status);
    if (failed || U_FAILURE(status) || upper_length > 8) {
        out.append(piece);
        return;
    }
    for (std::int32_t i = 0; i < upper_length;) {
        UChar32 c = 0;
        U16_NEXT(upper, i, upper_length, c);
        std::uint8_t encoded[4];
        std::int32_t n = 0;
        U8_APPEND_UNSAFE(encoded, n, c);
        out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n));
    }
    out.append(piece.substr(static_cast<std::size_t>(next)));
}

}  // namespace

std::string title_case_id(std::string_view id) {
    std::string out;
    std::size_t start = 0;
    while (start <= id.size()) {
        std::size_t end = id.find_first_of("_-", start);
        if (end == std::string_view::npos) end = id.size();
        const std::string_view piece = id.substr(start, end - start);
        if (!piece.empty()) {
            if (!out.empty()) out.push_back(' ');
            append_capitalised(out, piece);
        }
        start = end + 1;
    }
    return out;
}

}  // namespace orvane::dizeraz_api
