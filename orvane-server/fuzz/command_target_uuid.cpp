// Fuzzes the UUID of a command's player argument: whatever the text, the
// answer is a UUID or the ready-made refusal; a text that reads as a UUID
// gives exactly that UUID, in every mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/common/utf8.hpp"
#include "orvane/server/commands.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/types/profile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    testkit::FakeServer server;
    types::config::ServerConfig config;
    config.network.online_mode = (flags & 1) != 0;
    config.bungeecord.enabled = (flags & 2) != 0;
    server.set_config(config);
    server.set_language((flags & 4) != 0 ? types::ServerLanguage::En : types::ServerLanguage::Zh);
    if ((flags & 8) != 0) server.add_player("Steve");

    const auto got = server::resolve_target_uuid(server, text);
    if (auto online = server.get_player_by_name(text)) {
        if (got != online->uuid) std::abort();
    } else if (auto parsed = common::Uuid::parse(text)) {
        if (got != *parsed) std::abort();
    } else if (config.network.online_mode || config.bungeecord.enabled) {
        if (got || got.error().find(text) == std::string::npos) std::abort();
    } else if (got != types::offline_uuid(text)) {
        std::abort();
    }
    // The hyphenated form of whatever came out reads back to the same UUID.
    if (got && common::Uuid::parse(got->to_string()) != *got) std::abort();
    return 0;
}
