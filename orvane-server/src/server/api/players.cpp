// Finding players and talking to them: lookups, chat lines, action bars,
// titles, broadcasts, kicks, plug-in messages, console lines, compass targets.
#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {
constexpr common::log::Logger logger{"orvane_server"};

// Keeps the order of the input. Snapshots are taken one after another, so the list does not show
// all players at a single instant.
std::vector<PlayerSnapshot> snapshots(const std::vector<PlayerRef>& players) {
    std::vector<PlayerSnapshot> out;
    out.reserve(players.size());
    for (const auto& p : players) out.push_back(p->snapshot());
    return out;
}
}  // namespace

namespace api {

// Builds the error that every failed per-player call in this class returns through not_online; the
// id goes into the text so the caller can tell which player was meant.
common::Error offline_player_error(bool english, const common::Uuid& player) {
    const auto language = texts::language_of(english);
    return common::Error(texts::text("api.player_not_online").format(language, player.to_string()));
}

// The level is tested first, so the plain text is not built when nothing would be logged. A text
// with no plain content is left out of the log but still goes to the players.
void broadcast(ServerInner& server, const types::ChatComponent& text) {
    if (logger.enabled(common::log::Level::info)) {
        const std::string plain = text.to_plain_text();
        if (!plain.empty())
            logger.info(
                fmt::format("[{}] {}", texts::text("api.chat").in(server.config.language), plain));
    }
    broadcast_packet(server, cb::ChatMessage{text, cb::ChatPosition::Chat});
}

// Writes to the log only and sends no packet. Unlike broadcast, it logs a line even when the plain
// text is empty.
void send_console_message(ServerInner& server, const types::ChatComponent& text) {
    if (!logger.enabled(common::log::Level::info)) return;
    logger.info(fmt::format("[{}] {}", texts::text("api.console").in(server.config.language),
                            text.to_plain_text()));
}

// The order matters to the client: a title packet starts the display, so the times and the
// subtitle have to arrive before it. An absent part sends nothing; with a subtitle alone, the
// client stores it until a title comes. The three times are in ticks, so 20 is one second.
void send_title(ConnectedPlayer& player, const std::optional<types::ChatComponent>& title,
                const std::optional<types::ChatComponent>& subtitle, std::int32_t fade_in,
                std::int32_t stay, std::int32_t fade_out) {
    player.send(cb::Title{cb::title::SetTimes{fade_in, stay, fade_out}});
    if (subtitle) player.send(cb::Title{cb::title::SetSubtitle{*subtitle}});
    if (title) player.send(cb::Title{cb::title::SetTitle{*title}});
}

}  // namespace api

// Returns an error in every case, which lets callers write it as their return statement. It takes
// the server again itself, and with no server it passes false for the English flag instead of
// reading the configuration.
common::Result<void> ServerApi::not_online(const Uuid& player) const {
    auto s = lock();
    return std::unexpected(api::offline_player_error(s && s->english(), player));
}

// An empty list can mean that nobody is online or that the server is gone.
std::vector<PlayerSnapshot> ServerApi::online_players() const {
    auto s = lock();
    return s ? snapshots(s->all_players()) : std::vector<PlayerSnapshot>{};
}

std::vector<PlayerSnapshot> ServerApi::online_players_in_world(std::string_view world) const {
    auto s = lock();
    return s ? snapshots(players_in_world(*s, std::string(world))) : std::vector<PlayerSnapshot>{};
}

// Hands out a snapshot instead of the live player, so later changes to the player do not show in
// it.
std::optional<PlayerSnapshot> ServerApi::get_player(const Uuid& player) const {
    auto s = lock();
    if (!s) return std::nullopt;
    auto p = online_player(*s, player);
    if (!p) return std::nullopt;
    return p->snapshot();
}

// The name is lower-cased before the lookup, so "Alex" and "ALEX" find the same player. The
// registry function must be given the lower-cased form.
std::optional<PlayerSnapshot> ServerApi::get_player_by_name(std::string_view name) const {
    auto s = lock();
    if (!s) return std::nullopt;
    auto p = player_by_name(*s, lower_case_name(name));
    if (!p) return std::nullopt;
    return p->snapshot();
}

// An empty result covers both an offline player and a server that is gone; the two version getters
// below behave alike.
std::optional<std::string> ServerApi::player_world(const Uuid& player) const {
    auto s = lock();
    if (!s) return std::nullopt;
    auto p = online_player(*s, player);
    if (!p) return std::nullopt;
    return p->current_world();
}

std::optional<std::int32_t> ServerApi::player_protocol_version(const Uuid& player) const {
    auto s = lock();
    if (!s) return std::nullopt;
    auto p = online_player(*s, player);
    if (!p) return std::nullopt;
    return p->protocol_version;
}

std::optional<std::string> ServerApi::player_version_name(const Uuid& player) const {
    auto s = lock();
    if (!s) return std::nullopt;
    auto p = online_player(*s, player);
    if (!p) return std::nullopt;
    return p->version_name;
}

// The conditional keeps a null server from being dereferenced and folds both failures into one
// null player. Success means the packet was handed to the connection, not that the client has
// shown it. The other calls that return a result follow the same pattern.
common::Result<void> ServerApi::send_message(const Uuid& player, const types::ChatComponent& text) {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    if (!p) return not_online(player);
    p->send(cb::ChatMessage{text, cb::ChatPosition::Chat});
    return {};
}

// Uses the same packet as a chat line; only the position field makes the client draw it above the
// hotbar.
common::Result<void> ServerApi::send_action_bar(const Uuid& player,
                                                const types::ChatComponent& text) {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    if (!p) return not_online(player);
    p->send(cb::ChatMessage{text, cb::ChatPosition::ActionBar});
    return {};
}

common::Result<void> ServerApi::send_title(const Uuid& player,
                                           const std::optional<types::ChatComponent>& title,
                                           const std::optional<types::ChatComponent>& subtitle,
                                           std::int32_t fade_in, std::int32_t stay,
                                           std::int32_t fade_out) {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    if (!p) return not_online(player);
    api::send_title(*p, title, subtitle, fade_in, stay, fade_out);
    return {};
}

// Does nothing when the server is gone, as there is no result to report it through.
void ServerApi::broadcast(const types::ChatComponent& text) {
    if (auto s = lock()) api::broadcast(*s, text);
}

// The lookup comes first, so kicking a player who has already left returns the offline error.
common::Result<void> ServerApi::kick_player(const Uuid& player,
                                            const types::ChatComponent& reason) {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    if (!p) return not_online(player);
    p->kick(reason);
    return {};
}

// Channel and payload are passed on as given; their format is for the caller and the client's mod
// or plug-in to agree on.
common::Result<void> ServerApi::send_plugin_message(const Uuid& player, std::string_view channel,
                                                    std::span<const std::uint8_t> payload) {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    if (!p) return not_online(player);
    p->send(cb::PluginMessage{std::string(channel), {payload.begin(), payload.end()}});
    return {};
}

void ServerApi::send_console_message(const types::ChatComponent& text) {
    auto s = lock();
    if (s) {
        // The normal path takes its label from the configured language. Without a server there is
        // no configuration to read, so the branch below uses a fixed label and the line still
        // reaches the log.
        api::send_console_message(*s, text);
    } else if (logger.enabled(common::log::Level::info)) {
        logger.info(fmt::format("[控制台] {}", text.to_plain_text()));
    }
}

// Has no result, so a target for an offline player is dropped silently.
void ServerApi::set_compass_target(const Uuid& player, types::BlockPos target) {
    auto s = lock();
    if (auto p = s ? online_player(*s, player) : nullptr) p->send(cb::SpawnPosition{target});
}

}  // namespace orvane::server
