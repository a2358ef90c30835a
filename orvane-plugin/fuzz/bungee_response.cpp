// Fuzz target: answers on the BungeeCord channel. Parsing must never crash,
// and every Java string it reads must be valid UTF-8 that writes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "orvane/common/utf8.hpp"
#include "orvane/plugin/bungee_api.hpp"

using namespace orvane::plugin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::span<const std::uint8_t> cursor = bytes;
    if (auto text = read_utf(cursor)) {
        if (!orvane::common::is_valid_utf8(*text)) std::abort();
        std::vector<std::uint8_t> again;
        if (!write_utf(again, *text)) std::abort();
        if (again.size() > 2 + size) std::abort();
    }
    if (auto response = parse_bungee_response(bytes)) {
        if (const auto* list = std::get_if<BungeeResponse::PlayerList>(&response->value)) {
            for (const auto& name : list->players) {
                if (name.empty()) std::abort();
            }
        }
    }
    return 0;
}
