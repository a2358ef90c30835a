// Server-wide information: version, settings, language, counts, time, worlds, plug-ins.
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"

namespace orvane::server {

std::string ServerApi::server_version() const {
    return "1.8.9";
}

// Returns a copy made while the read guard is held, so later changes to the live configuration
// don't reach the caller. Without a server the result is a default ServerConfig.
types::config::ServerConfig ServerApi::config() const {
    auto s = lock();
    if (!s) return {};
    auto guard = s->live_config.read();
    return *guard;
}

// Reads the language from config, not from live_config as config() does, so a change to the live
// settings doesn't show here.
types::ServerLanguage ServerApi::language() const {
    auto s = lock();
    if (!s) return types::ServerLanguage{};
    return s->config.language;
}

std::size_t ServerApi::online_player_count() const {
    auto s = lock();
    return s ? s->online_player_count() : 0;
}

std::int64_t ServerApi::world_time() const {
    auto s = lock();
    if (!s) return 0;
    auto w = s->worlds->get_world(s->default_world_name);
    return w ? w->time_of_day() : 0;
}

// Affects the default world only and does nothing when the server or that world is absent.
void ServerApi::set_world_time(std::int64_t time_of_day) {
    auto s = lock();
    if (!s) return;
    auto w = s->worlds->get_world(s->default_world_name);
    if (!w) return;
    // Set before the broadcast, which reads the time back from the world, so players get the value
    // the world really holds.
    w->set_time_of_day(time_of_day);
    broadcast_world(
        *s, s->default_world_name,
        protocol::packets::play::clientbound::TimeUpdate{w->world_age(), w->time_of_day()});
}

// Without a server this gives 20.0, not zero, so the result alone can't tell the two cases apart.
double ServerApi::tps() const {
    auto s = lock();
    return s ? s->current_tps() : 20.0;
}

void ServerApi::request_shutdown() {
    if (auto s = lock()) s->request_shutdown_signal();
}

std::vector<PluginMetadata> ServerApi::loaded_plugins() const {
    auto s = lock();
    return s ? s->plugin_metadata : std::vector<PluginMetadata>{};
}

std::vector<std::string> ServerApi::world_names() const {
    auto s = lock();
    return s ? s->worlds->world_names() : std::vector<std::string>{};
}

}  // namespace orvane::server
