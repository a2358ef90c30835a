// Building the server state from the validated settings.
#include "orvane/server/builder.hpp"

#include <fstream>
#include <system_error>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/common/log.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/server/auth/rsa_key_pair.hpp"
#include "orvane/server/auth/session.hpp"
#include "orvane/server/chunk_pool.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/server/commands.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/network/write.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/world/anvil.hpp"
#include "orvane/world/world.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace fs = std::filesystem;

namespace {

// Collects settings and parts through chained calls, then turns them into a Server in one pass.
// Each with_ method and build() consume the builder, so calls chain on a temporary or a moved
// object. build() validates, picks and registers the worlds, gathers plug-ins, fills the shared
// ServerInner record and enables the plug-ins last, when everything they can reach through the
// handle is in place. Most failures end the build with an error, but a plug-in library that does
// not load is only logged.
constexpr common::log::Logger logger{"orvane_server::server"};
// The limit is for the raw file; base64 turns every 3 bytes into 4 characters, so 65536 bytes
// become 87384.
constexpr std::uintmax_t kMaxIconBytes = 65536;

bool is_dir(const fs::path& p) {
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be checked is simply not
    // a directory.
    return fs::is_directory(p, ec);
}

// The presence of a region subfolder decides, even if that subfolder is empty.
bool has_region_dir(const fs::path& folder) {
    return is_dir(folder / "region");
}

// Folds only A to Z and ignores the locale; other bytes must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<world::WorldGenerator> build_world_generator(std::string_view level_type,
                                                             std::int64_t seed,
                                                             bool generate_structures) {
    // Spaces and letter case do not matter for this one name, so " Empty " also gives the empty
    // generator. Any other name is passed on untrimmed.
    if (ascii_iequals(common::trim_white_space(level_type), "empty"))
        return std::make_shared<world::EmptyGenerator>();
    // The cast keeps the seed's bits: -1 becomes 18446744073709551615.
    return world::create_generator_with_structures(level_type, static_cast<std::uint64_t>(seed),
                                                   generate_structures);
}

// Gives the icon as a data URI, or nothing on any failure, in which case the server starts without
// one. Only a size out of range is logged; a file that is absent or unreadable is passed over
// silently.
std::optional<std::string> load_server_icon(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    if (size == 0 || size > kMaxIconBytes) {
        logger.warn("忽略异常大小的服务器图标文件（最大支持 64 KiB）",
                    {{"path", path.string()}, {"size", static_cast<std::uint64_t>(size)}});
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the limit is requested, so a file that grew after the size check shows up
    // as 65537 bytes read and is refused, not cut short.
    std::vector<std::uint8_t> bytes(kMaxIconBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Reaching the end of the file early is the normal case and sets the stream's fail bit, so
    // only bad() is treated as a read error.
    if (in.bad()) return std::nullopt;
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > kMaxIconBytes) return std::nullopt;
    bytes.resize(got);
    return "data:image/png;base64," + network::encode_base64(bytes);
}

ServerBuilder ServerBuilder::with_config_path(fs::path path) && {
    config_path_ = std::move(path);
    return std::move(*this);
}
// build() hands this folder to the record only while saving is on.
ServerBuilder ServerBuilder::with_data_dir(fs::path path) && {
    data_dir_ = std::move(path);
    return std::move(*this);
}
// Also switches saving on, so the order of calls matters: with_saving(false) before this call is
// overridden, after it the call wins.
ServerBuilder ServerBuilder::with_level_world_dir(fs::path path) && {
    level_world_dir_ = std::move(path);
    save_enabled_ = true;
    return std::move(*this);
}
ServerBuilder ServerBuilder::with_plugin(std::unique_ptr<plugin::Plugin> plugin) && {
    plugins_.push_back(std::move(plugin));
    return std::move(*this);
}
// These are held apart from the given plug-ins because build() must first know which ids are
// taken.
ServerBuilder ServerBuilder::with_fallback_plugin(std::unique_ptr<plugin::Plugin> plugin) && {
    fallback_plugins_.push_back(std::move(plugin));
    return std::move(*this);
}
ServerBuilder ServerBuilder::with_auth_provider(
    std::shared_ptr<const auth::SessionVerifier> verifier) && {
    auth_provider_ = std::move(verifier);
    return std::move(*this);
}
ServerBuilder ServerBuilder::with_anticheat(std::shared_ptr<anticheat::AnticheatEngine> engine) && {
    anticheat_ = std::move(engine);
    return std::move(*this);
}
ServerBuilder ServerBuilder::with_saving(bool enabled) && {
    save_enabled_ = enabled;
    return std::move(*this);
}

common::Result<Server> ServerBuilder::build() && {
    // The local takes over everything, so the parts not yet handed on are released on each early
    // return. cfg refers into it, so config_ must stay in place until the end.
    ServerBuilder self = std::move(*this);
    const ServerConfig& cfg = self.config_;
    const auto language = cfg.language;

    // The settings are checked again: a builder may be given them without start-up.
    if (auto valid = cfg.validate(); !valid) {
        return std::unexpected(common::Error(
            fmt::format("{}{}", texts::text("start.server_config_validation_failed").in(language),
                        valid.error())));
    }

    // The default world is the lobby world when one is set, else the level world.
    const std::string d = cfg.world.lobby_world.value_or(cfg.world.level_name);
    // With lobby "hub" and level "world", d is "hub" and l is "world". With no lobby, or one named
    // like the level, d equals l and a single world serves as both.
    const std::string& l = cfg.world.level_name;
    auto worlds = std::make_shared<world::WorldManager>();
    auto generator =
        build_world_generator(cfg.world.level_type, cfg.world.seed, cfg.world.generate_structures);

    // The default world's folder: one holding region files wins over an empty one.
    const fs::path configured = fs::path(cfg.world.maps_dir) / d;
    // A relative path, looked up from the working directory and considered only for a lobby.
    const fs::path fallback = fs::path("maps") / d;
    // Stays empty if no test matches. For lobby "hub" and maps_dir "data/maps", a bare
    // data/maps/hub loses to a maps/hub with a region folder, but is taken if maps/hub has none.
    std::optional<fs::path> candidate;
    if (has_region_dir(configured))
        candidate = configured;
    else if (cfg.world.lobby_world && has_region_dir(fallback))
        candidate = fallback;
    else if (is_dir(configured))
        candidate = configured;
    fs::path folder;
    // When one world serves as both, a level folder given explicitly beats any candidate. Without
    // a lobby or candidate, the folder is the world's name relative to the working directory.
    if (d == l) {
        if (self.level_world_dir_)
            folder = *self.level_world_dir_;
        else if (candidate)
            folder = *candidate;
        else if (cfg.world.lobby_world)
            folder = configured;
        else
            folder = fs::path(d);
    } else {
        // The level folder is left out here, since it belongs to the separate level world
        // registered further down.
        folder = candidate.value_or(configured);
    }

    // A lobby map with region files is loaded read-only and never generated.
    std::shared_ptr<world::World> default_world;
    if (cfg.world.lobby_world && has_region_dir(folder)) {
        // The map's storage is attached even with saving off, because its chunks have to be read
        // from it. The empty generator keeps terrain from being made up around them.
        default_world = world::World::create(d, std::make_shared<world::EmptyGenerator>(),
                                             world::AnvilStorage(folder), cfg.world.difficulty,
                                             types::Dimension::Overworld);
        default_world->set_read_only(true);
    } else {
        std::optional<world::AnvilStorage> storage;
        // With saving off the world gets no storage, even if the chosen folder exists.
        if (self.save_enabled_) storage.emplace(folder);
        default_world = world::World::create(d, generator, std::move(storage), cfg.world.difficulty,
                                             types::Dimension::Overworld);
    }
    if (!cfg.world.lobby_world) {
        const auto& w = cfg.world;
        // 0, 64, 0 stands for a spawn that was not configured, so the world keeps its own. So does
        // a height outside 0 to 255.
        const bool is_default_spawn = w.spawn_x == 0 && w.spawn_y == 64 && w.spawn_z == 0;
        if (!is_default_spawn && w.spawn_y >= 0 && w.spawn_y <= 255) {
            types::Location spawn;
            // Half a block moves the spawn from the block's corner to its middle: 10 gives 10.5
            // and -3 gives -2.5. The height is used as it is.
            spawn.x = w.spawn_x + 0.5;
            spawn.y = w.spawn_y;
            spawn.z = w.spawn_z + 0.5;
            spawn.yaw = 0;
            spawn.pitch = 0;
            spawn.on_ground = true;
            default_world->set_spawn_location(spawn);
        }
    }
    if (auto ok = worlds->register_world(d, default_world); !ok)
        return std::unexpected(
            common::Error(ok.error().message()).context("failed to register the default world"));

    // Beside a lobby, the level world exists only when its folder was given.
    if (d != l && self.level_world_dir_) {
        std::optional<world::AnvilStorage> storage;
        // A folder was given, yet a later with_saving(false) still leaves this world without
        // storage.
        if (self.save_enabled_) storage.emplace(*self.level_world_dir_);
        auto level = world::World::create(l, generator, std::move(storage), cfg.world.difficulty,
                                          types::Dimension::Overworld);
        if (auto ok = worlds->register_world(l, level); !ok)
            return std::unexpected(
                common::Error(ok.error().message()).context("failed to register the level world"));
    }

    // Plug-ins: the given ones, the libraries of the plug-ins folder, then each
    // built-in fallback whose id no library already has.
    auto manager = std::make_unique<plugin::PluginManager>();
    for (auto& p : self.plugins_) {
        if (auto r = manager->register_static(std::move(p)); !r)
            return std::unexpected(std::move(r.error()));
    }
    // A plug-in folder that does not exist is skipped without a message.
    if (cfg.plugins.enabled && is_dir(cfg.plugins.directory)) {
        // Each library has its own result, so one that fails does not keep the others from
        // loading.
        for (auto& r : manager->load_directory(cfg.plugins.directory)) {
            if (r) {
                logger.info(texts::text("start.loaded_dynamic_plugin").in(language),
                            {{"plugin_id", r->id}, {"version", r->version}});
            } else {
                logger.error(texts::text("start.failed_load_dynamic_plugin").in(language),
                             {{"error", r.error()}});
            }
        }
    }
    for (auto& p : self.fallback_plugins_) {
        // Read before the plug-in is moved into the manager, after which p is empty.
        const auto meta = p->metadata();
        bool taken = false;
        for (const auto& m : manager->loaded_metadata()) taken = taken || m.id == meta.id;
        if (taken) continue;
        if (auto r = manager->register_static(std::move(p)); !r)
            return std::unexpected(std::move(r.error()));
    }

    auto inner = std::make_shared<ServerInner>(cfg);
    inner->config_path = self.config_path_;
    inner->worlds = worlds;
    inner->default_world_name = d;
    inner->save_enabled = self.save_enabled_;
    // These parts are taken from the manager now, because the services and commands set up below
    // come before the manager itself moves into the record.
    inner->event_bus = manager->events();
    inner->commands = manager->commands();
    inner->scheduler = manager->scheduler();
    inner->permissions = manager->permissions();
    inner->services = manager->services();
    inner->plugin_metadata = manager->loaded_metadata();

    // The operator and ban lists, read from the data folder when saving is on.
    if (self.save_enabled_) inner->data_dir = self.data_dir_;
    // The record owns the operator list, which keeps this callback. A shared pointer in the
    // capture would form a cycle and the record would never be freed.
    std::weak_ptr<ServerInner> weak = inner;
    inner->operators = std::make_shared<OperatorList>(
        inner->data_dir, inner->save_enabled, inner->permissions,
        [weak](const common::Uuid& uuid) -> std::optional<std::string> {
            auto server = weak.lock();
            if (!server) return std::nullopt;
            // Names come from connected players only; for anyone else the callback has no answer.
            auto player = server->players.get(uuid);
            if (!player) return std::nullopt;
            return (*player)->name();
        });
    inner->ban_list = std::make_shared<BanList>(inner->data_dir, inner->save_enabled);
    // Saving may be on without a data folder, in which case nothing is loaded into either list.
    if (inner->data_dir) {
        inner->operators->load(persistence::load_persisted_permissions(*inner->data_dir));
        inner->ban_list->load(persistence::load_persisted_bans(*inner->data_dir));
    }

    // The admission limit comes with the record; the chunk load pool has two threads
    // unless the settings name a count.
    const std::uint64_t pool_threads =
        cfg.performance.chunk_load_threads == 0 ? 2 : cfg.performance.chunk_load_threads;
    inner->chunk_pool = std::make_shared<ChunkLoadPool>(static_cast<std::size_t>(pool_threads));
    // The anticheat engine: the one given, else one built from the settings.
    inner->anticheat = self.anticheat_
                           ? std::move(self.anticheat_)
                           : anticheat::CheckEngine::with_language(
                                 cfg.anticheat, cfg.language == types::ServerLanguage::En);
    // The login key pair; start-up stops when it cannot be made.
    auto key = auth::RsaKeyPair::generate();
    if (!key) return std::unexpected(std::move(key.error()));
    inner->rsa_key = std::make_shared<const auth::RsaKeyPair>(std::move(*key));
    // The authentication queue (16 permits) comes with the record.

    if (cfg.network.favicon_path) inner->favicon = load_server_icon(*cfg.network.favicon_path);

    // Without a verifier, online mode refuses every login rather than letting one in
    // unverified.
    if (self.auth_provider_) {
        inner->session_verifier = self.auth_provider_;
    } else if (cfg.network.online_mode && !cfg.bungeecord.enabled) {
        // Reached only with bungeecord off; with it on, online mode falls through to the offline
        // verifier. The build itself goes on after this error.
        logger.error(texts::text("start.online_mode_but_no").in(language));
        inner->session_verifier = std::make_shared<const auth::UnconfiguredOnlineSessionVerifier>();
    } else {
        inner->session_verifier = std::make_shared<const auth::OfflineSessionVerifier>();
    }
    // Signals, live settings and the empty registries come with the record.
    inner->chunk_wire_cache = std::make_shared<ChunkWireCache>(8192);
    // The chunk services and the anticheat must be set before install_game_state, which checks for
    // both once and links only what it finds.
    inner->chunks = make_chunk_services(*inner);
    install_game_state(*inner);

    inner->handle = std::make_shared<ServerApi>(inner);

    // Built-in commands exist before any plug-in is enabled, so a plug-in may replace one.
    register_builtin_commands(inner);

    // Plug-ins are enabled under the plug-in lock, in dependency order.
    {
        // From here the manager lives in the record and the local pointer is empty. The guard is
        // released at the end of this block, before inner is moved into the Server.
        auto lock = inner->plugin_manager.lock();
        *lock = std::move(manager);
        {
            // Plug-ins receive the handle here, which is why it is created earlier.
            auto enabled = (*lock)->enable_all_with_order(cfg.plugins.directory, inner->handle,
                                                          cfg.plugins.load_order);
            if (!enabled) return std::unexpected(std::move(enabled.error()));
        }
    }
    return Server(std::move(inner));
}

}  // namespace orvane::server
