// Fuzzes the text helpers on arbitrary UTF-8: arena titles and English names,
// typed-name readers and colour-code stripping.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/common/utf8.hpp"
#include "orvane/dizeraz_api/models/arena_config.hpp"

using namespace orvane::dizeraz_api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first newline splits the input, so "ab\ncd" gives the id "ab" and the display name "cd".
    // Without a newline both are the whole text, which still exercises both helpers.
    const std::size_t cut = text.find('\n');
    const std::string_view id = text.substr(0, cut);
    const std::string_view display = cut == std::string_view::npos ? text : text.substr(cut + 1);
    const std::string title = title_case_id(id);
    const std::string english = extract_english_arena_name(id, display);
    // Valid text stays valid.
    if (orvane::common::is_valid_utf8(text) &&
        (!orvane::common::is_valid_utf8(title) || !orvane::common::is_valid_utf8(english)))
        std::abort();
    (void)TeamColor::from_name(text);
    (void)DizerazMode::from_str_name(text).localized_display_name(true);
    // The result is a view that must not outlive the fuzz data. Stripping can remove characters
    // but not add any, so a longer result aborts the run.
    const std::string_view stripped = strip_leading_color_codes(text);
    if (stripped.size() > text.size()) std::abort();
    return 0;
}
