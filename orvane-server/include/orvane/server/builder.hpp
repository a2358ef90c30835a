// ServerBuilder: gathers what start-up decides (settings, their file, the
// data and world directories, the plug-ins) and builds the complete server
// state. Every failure of this stage happens before a socket is opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/plugin/plugin.hpp"
#include "orvane/server/listener.hpp"
#include "orvane/server/server.hpp"
#include "orvane/world/generator.hpp"

namespace orvane::server {

namespace auth {
class SessionVerifier;
}

// "empty" (trimmed, any ASCII case) gives the empty generator; everything
// else goes to the world component's generator table.
std::shared_ptr<world::WorldGenerator> build_world_generator(std::string_view level_type,
                                                             std::int64_t seed,
                                                             bool generate_structures);

// The icon text for a status answer from the file at `path`, or none.
std::optional<std::string> load_server_icon(const std::filesystem::path& path);

class ServerBuilder {
public:
    explicit ServerBuilder(ServerConfig config) : config_(std::move(config)) {}

    ServerBuilder with_config_path(std::filesystem::path path) &&;
    ServerBuilder with_data_dir(std::filesystem::path path) &&;
    ServerBuilder with_level_world_dir(std::filesystem::path path) &&;
    ServerBuilder with_plugin(std::unique_ptr<plugin::Plugin> plugin) &&;
    ServerBuilder with_fallback_plugin(std::unique_ptr<plugin::Plugin> plugin) &&;
    // Replaces any verifier given before.
    ServerBuilder with_auth_provider(std::shared_ptr<const auth::SessionVerifier> verifier) &&;
    // The anticheat engine the server feeds; without one every anticheat call
    // is skipped. Replaces any engine given before.
    ServerBuilder with_anticheat(std::shared_ptr<anticheat::AnticheatEngine> engine) &&;
    // Whether world storage, the state files and every later save are on (default on).
    ServerBuilder with_saving(bool enabled) &&;

    // Consumes the builder whatever the outcome.
    common::Result<Server> build() &&;

private:
    ServerConfig config_;
    std::filesystem::path config_path_ = "server.toml";
    std::vector<std::unique_ptr<plugin::Plugin>> plugins_;
    std::vector<std::unique_ptr<plugin::Plugin>> fallback_plugins_;
    std::optional<std::filesystem::path> level_world_dir_;
    std::optional<std::filesystem::path> data_dir_;
    std::shared_ptr<const auth::SessionVerifier> auth_provider_;
    std::shared_ptr<anticheat::AnticheatEngine> anticheat_;
    bool save_enabled_ = true;
};

}  // namespace orvane::server
