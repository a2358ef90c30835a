// Fuzzes the cut of sidebar and team texts for 1.8 clients: the first byte is
// the limit, the rest the text. The answer is a prefix that ends on a
// character boundary, fits the limit, keeps a text that already fits and
// never ends in a section sign when it was cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orvane/common/utf8.hpp"
#include "orvane/server/tracking/npc_view.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    if (size == 0) return 0;
    const std::size_t limit = data[0] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string out = server::clamp_legacy_scoreboard_str(text, limit);
    if (!text.starts_with(out)) std::abort();
    if (!common::is_valid_utf8(text)) return 0;
    const std::size_t units = common::utf16_length(text);
    if (units <= limit) {
        if (out != text) std::abort();
        return 0;
    }
    if (common::utf16_length(out) > limit) std::abort();
    if (!common::is_valid_utf8(out)) std::abort();
    if (out.ends_with("\xC2\xA7")) std::abort();
    // Nothing longer would have fitted: the next character (after any cut section signs) overflows.
    std::string_view after = text.substr(out.size());
    while (after.starts_with("\xC2\xA7")) after.remove_prefix(2);
    if (!after.empty()) {
        const auto lead = static_cast<unsigned char>(after[0]);
        const std::size_t need = lead >= 0xF0 ? 2 : 1;
        const std::size_t used = common::utf16_length(text.substr(0, text.size() - after.size()));
        if (used + need <= limit) std::abort();
    }
    return 0;
}
