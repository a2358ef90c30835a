// Fuzzes the parser of BungeeCord's forwarded host field; what it accepts
// must format back to a field that parses to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/protocol/bungee.hpp"

using namespace orvane::protocol::bungeecord;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view field(reinterpret_cast<const char*>(data), size);
    auto parsed = parse_bungeecord_handshake(field);
    if (!parsed) {
        (void)parsed.error().to_string();
        return 0;
    }
    auto again = parse_bungeecord_handshake(format_bungeecord_handshake(*parsed));
    if (!again || !(*again == *parsed)) std::abort();
    return 0;
}
