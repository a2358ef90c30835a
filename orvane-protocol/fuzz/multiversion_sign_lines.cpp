// Fuzzes the sign-line readers: byte 0 odd reads the rest as the NBT of a 1.8
// sign, even as one stored line (JSON or legacy text). Every line read must
// write as JSON that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "multiversion/chunk_translator/entity_rules.hpp"
#include "orvane/protocol/multiversion/chunk_translator.hpp"

namespace {

void check(const orvane::types::ChatComponent& line) {
    using orvane::types::ChatComponent;
    if (!ChatComponent::from_json_str(line.to_json_string())) std::abort();
    (void)line.to_json_string_legacy();
    (void)line.to_plain_text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol::multiversion;
    if (size < 1) return 0;
    if (data[0] & 1) {
        if (auto lines = extract_sign_lines_from_nbt({data + 1, size - 1}))
            for (const auto& line : *lines) check(line);
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    check(chunk::parse_sign_line_component(text));
    return 0;
}
