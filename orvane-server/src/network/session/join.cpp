// The join: spawn, the first chunks, the player record and its registration,
// the join burst, the remaining chunks, tab lists and the join announcement.
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "orvane/anticheat/engine.hpp"
#include "orvane/common/log.hpp"
#include "orvane/common/saturate.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/protocol/bungee.hpp"
#include "orvane/protocol/multiversion/packet_ids.hpp"
#include "orvane/protocol/multiversion/tags.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/chunks/neighbour_blocks.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/chunks/view.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/network/session.hpp"
#include "orvane/server/network/version_policy.hpp"
#include "orvane/server/network/write.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/roster.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "session_internal.hpp"
#include "texts.hpp"

namespace orvane::server::network {

using namespace types::versions;

namespace {

namespace cb = protocol::packets::play::clientbound;
constexpr common::log::Logger logger{"orvane_server"};
constexpr std::size_t kPlayFrameLimit = 262144;

common::Result<void> buffer(protocol::MinecraftStream& stream, VersionTranslator& translator,
                            const cb::PlayClientbound& packet) {
    return buffer_translated_only(stream, translator, packet);
}

cb::PlayerAbilities abilities_for_mode(types::GameMode mode) {
    cb::PlayerAbilities a;
    a.flying_speed = 0.05F;
    a.walking_speed = 0.1F;
    switch (mode) {
        case types::GameMode::Creative:
            a.invulnerable = a.allow_flying = a.creative_mode = true;
            break;
        case types::GameMode::Spectator:
            a.invulnerable = a.flying = a.allow_flying = true;
            break;
        default:
            break;
    }
    return a;
}

// This coroutine's frame lives as long as the play loop it hands over to, so what only the
// join needed is freed before then (a tab list of every player online, for one).
template <class T>
void release(T& value) {
    T().swap(value);
}

}  // namespace

std::string join_message_text(bool english, const std::string& name) {
    const auto language = texts::language_of(english);
    return texts::text("session.joined_game").format(language, name);
}

std::string quit_message_text(bool english, const std::string& name) {
    const auto language = texts::language_of(english);
    return texts::text("session.left_game").format(language, name);
}

common::Result<void> buffer_play_join_pre_chunks(protocol::MinecraftStream& stream,
                                                 VersionTranslator& translator,
                                                 const PreChunkRecord& r) {
    const world::World& w = *r.world;
    cb::JoinGame join;
    join.entity_id = r.entity_id.value;
    join.game_mode = r.game_mode;
    join.hardcore = r.hardcore;
    join.dimension = w.dimension();
    join.difficulty = w.difficulty();
    join.max_players = static_cast<std::uint8_t>(std::min<std::uint32_t>(r.max_players, 255));
    join.level_type = std::string(w.level_type());
    join.reduced_debug_info = false;
    if (auto ok = buffer(stream, translator, join); !ok) return ok;
    if (r.protocol <= v1_20) {
        if (auto ok = buffer(stream, translator,
                             cb::PluginMessage{"MC|Brand", protocol::bungeecord::encode_mc_brand(
                                                               "Orvane 1.8.9")});
            !ok)
            return ok;
    }
    if (r.protocol >= v1_13 && r.protocol <= v1_20) {
        // Framed from the one shared payload of the protocol, past the translator.
        const std::int32_t id =
            translator.clientbound_row()[protocol::multiversion::cb::UpdateTags];
        if (id >= 0) {
            const auto tags =
                protocol::multiversion::config_phase::encode_play_update_tags_cached(r.protocol);
            if (auto ok = stream.buffer_raw_packet(id, *tags); !ok)
                return std::unexpected(common::Error(ok.error().to_string()));
        }
    }
    if (auto ok = buffer(stream, translator, cb::ServerDifficulty{w.difficulty()}); !ok) return ok;
    cb::SpawnPosition spawn;
    spawn.position = {common::saturating_floor_i32(r.spawn_x),
                      common::saturating_floor_i32(r.spawn_y),
                      common::saturating_floor_i32(r.spawn_z)};
    if (auto ok = buffer(stream, translator, spawn); !ok) return ok;
    if (auto ok = buffer(stream, translator, abilities_for_mode(r.game_mode)); !ok) return ok;
    if (auto ok = buffer(stream, translator, cb::HeldItemChange{0}); !ok) return ok;
    if (auto ok = buffer(stream, translator, cb::TimeUpdate{w.world_age(), w.time_of_day()}); !ok)
        return ok;
    if (auto ok = buffer(stream, translator, cb::UpdateHealth{r.health, r.food, r.saturation}); !ok)
        return ok;
    cb::WindowItems items;
    items.window_id = 0;
    if (r.inventory) items.items.assign(r.inventory->begin(), r.inventory->end());
    if (auto ok = buffer(stream, translator, items); !ok) return ok;
    if (r.protocol >= v1_20_3) {
        if (auto ok = buffer(stream, translator, cb::ChangeGameState{13, 0.0F}); !ok) return ok;
    }
    if (r.protocol >= v1_14) {
        if (auto ok = buffer(stream, translator, cb::SetChunkCacheCenter{r.centre.x, r.centre.z});
            !ok)
            return ok;
    }
    return {};
}

common::Result<void> buffer_play_join_post_chunks(
    protocol::MinecraftStream& stream, VersionTranslator& translator, bool english,
    const std::vector<cb::PlayerListAddEntry>& entries, const types::Location& spawn,
    std::int32_t keepalive_id) {
    const auto language = texts::language_of(english);
    cb::player_list::AddPlayer add;
    add.entries = entries;
    if (auto ok =
            buffer(stream, translator, cb::PlayerListItem{cb::PlayerListAction{std::move(add)}});
        !ok)
        return ok;
    cb::PlayerPosLook pos;
    pos.x = spawn.x;
    pos.y = spawn.y;
    pos.z = spawn.z;
    pos.yaw = spawn.yaw;
    pos.pitch = spawn.pitch;
    pos.flags = 0;
    if (auto ok = buffer(stream, translator, pos); !ok) return ok;
    if (auto ok = buffer(stream, translator, cb::KeepAlive{keepalive_id}); !ok) return ok;
    cb::PlayerListHeaderFooter hf;
    hf.header = types::ChatComponent::from_legacy_str(
        texts::text("session.orvane_multi_version_server").in(language));
    hf.footer =
        types::ChatComponent::from_legacy_str(texts::text("session.minecraft_1_8_9").in(language));
    return buffer(stream, translator, hf);
}

asio::awaitable<common::Result<void>> run_join_and_play(JoinStart start) {
    ServerInner& server = *start.server;
    auto& stream = start.stream;
    auto& translator = start.translator;
    if (!server.chunks)
        co_return std::unexpected(common::Error("the chunk services are not set up"));
    ChunkServices& chunks = *server.chunks;
    // Only the settings the join reads: a whole copy would stay in the frame all session.
    struct JoinSettings {
        std::uint8_t view_distance = 0;
        std::uint64_t max_chunks_per_tick = 0;
        types::GameMode gamemode{};
        std::uint32_t max_players = 0;
        bool hardcore = false;
    } cfg;
    {
        auto lock = server.live_config.read();
        cfg.view_distance = lock->world.view_distance;
        cfg.max_chunks_per_tick = lock->performance.max_chunks_per_tick;
        cfg.gamemode = lock->world.gamemode;
        cfg.max_players = lock->network.max_players;
        cfg.hardcore = lock->world.hardcore;
    }

    // Every join starts at the default world's spawn, the view centred on its chunk.
    const std::string world_name = server.default_world_name;
    const std::shared_ptr<world::World> world = server.default_world();
    if (!world) co_return std::unexpected(common::Error("the default world is missing"));
    const types::Location spawn = world->spawn_location();
    const types::ChunkPos centre = chunk_of_position(spawn.x, spawn.z);
    const std::int32_t radius = view_radius(cfg.view_distance);
    const std::int32_t threshold =
        stream.codec.compression_enabled ? stream.codec.compression_threshold : -1;

    // The first chunks, at most one tick's worth, go out with the join burst.
    auto positions = chunks_in_radius(centre.x, centre.z, radius);
    const std::size_t limit = cfg.max_chunks_per_tick;
    const std::size_t n =
        limit == 0 ? positions.size() : std::min<std::size_t>(limit, positions.size());
    // Named, not a temporary: g++ 12 destroys temporaries passed into a co_await twice.
    std::vector<types::ChunkPos> first(positions.begin(),
                                       positions.begin() + static_cast<std::ptrdiff_t>(n));
    ChunkBatch batch = co_await get_or_encode_chunks_async(
        chunks, world_name, world, std::move(first), start.protocol, threshold);
    std::erase_if(batch, [](const auto& e) { return !e.second || e.second->empty(); });

    // The entity id (never below 1) and the starting state.
    types::EntityId entity_id = server.allocate_entity_id();
    while (entity_id.value < 1) entity_id = server.allocate_entity_id();
    const types::GameMode game_mode = cfg.gamemode;
    world::PlayerState state(entity_id.value, start.profile, spawn, game_mode, start.address);
    state.via_bungeecord = start.via_bungeecord;
    // The configured path knows the client's own settings already.
    state.view_distance = static_cast<std::uint8_t>(
        start.client_view_distance
            ? std::min<std::int32_t>(std::max<std::int32_t>(*start.client_view_distance, 2), radius)
            : radius);
    if (start.client_skin_parts) state.skin_parts = *start.client_skin_parts;
    if (start.client_brand) state.client_brand = std::move(start.client_brand);
    std::vector<types::ChunkPos> sent_positions;
    for (const auto& [pos, frames] : batch) {
        state.loaded_chunks.insert(pos);
        sent_positions.push_back(pos);
    }

    // The tab list the client starts with, the online set it was built from, and the
    // join keep-alive.
    std::vector<cb::PlayerListAddEntry> entries;
    {
        cb::PlayerListAddEntry own;
        own.uuid = start.profile.id;
        own.name = start.profile.name;
        own.properties = start.profile.properties;
        own.game_mode = game_mode;
        own.ping = 0;
        entries.push_back(std::move(own));
    }
    std::vector<common::Uuid> initial_online;
    for (const auto& p : server.all_players()) {
        entries.push_back(p->to_player_list_entry());
        initial_online.push_back(p->uuid());
    }
    const std::int32_t keepalive_id = server.next_keep_alive_id();
    const Instant keepalive_at = Clock::now();
    const world::InventorySlots inventory = state.inventory.slots;
    const float health = state.health, saturation = state.saturation;
    const std::int32_t food = state.food;

    // The online record; promoting the login reservation registers it.
    auto created = ConnectedPlayer::create(entity_id, start.profile, start.protocol,
                                           std::string(ProtocolVersion::name(start.protocol)),
                                           world_name, std::move(state));
    auto player = created.player;
    player->compression_threshold = threshold;
    player->english = start.english;
    if (start.protocol >= v1_13) {
        player->neighbour_blocks = std::make_shared<PlayerWorldBlocks>(
            server.worlds, std::weak_ptr<const ConnectedPlayer>(player));
        translator.neighbour_blocks = player->neighbour_blocks;
    }
    {
        std::vector<types::ChunkPos> loaded;
        {
            auto lock = player->state.read();
            loaded.assign(lock->loaded_chunks.begin(), lock->loaded_chunks.end());
        }
        record_loaded_chunks_sent(*player, loaded, chunks.now_ms());
    }
    {
        auto g = player->tab_entries_sent.lock();
        g->insert_all(initial_online);
        g->insert(player->uuid());
    }
    player->record_keepalive_sent(keepalive_id, keepalive_at);
    if (auto promoted = start.reservation.promote(player, player->name()); !promoted) {
        co_await send_login_disconnect(stream, translator, promoted.error());
        co_return common::Result<void>{};
    }
    if (start.guard) start.guard->release();
    PlayerSessionGuard session(start.server, player);
    {
        // Registered now, the player hears of every later block change, behind
        // the burst; a chunk changed since it was encoded goes in encoded anew.
        std::vector<types::ChunkPos> changed;
        for (const auto& [pos, frames] : batch)
            if (chunk_changed_since_encoded(*world, pos, frames)) changed.push_back(pos);
        if (!changed.empty()) {
            ChunkBatch fresh = co_await get_or_encode_chunks_async(
                chunks, world_name, world, std::move(changed), start.protocol, threshold);
            for (auto& [pos, frames] : fresh) {
                if (!frames || frames->empty()) continue;
                const auto at =
                    std::ranges::find(batch, pos, [](const auto& e) { return e.first; });
                if (at != batch.end()) at->second = std::move(frames);
            }
        }
    }
    if (server.anticheat) {
        auto& ac = *server.anticheat;
        ac.on_player_join(player->uuid(), player->name(), world_name, spawn, game_mode.to_u8());
        player->anticheat_ref = ac.player_ref(player->uuid());
        ac.set_player_protocol(player->uuid(), static_cast<std::uint32_t>(start.protocol));
        // Clients from protocol 107 on confirm the spawn teleport.
        ac.on_initial_spawn_teleport(player->uuid(), world_name, spawn, start.protocol >= v1_9);
    }

    // The join burst goes into one buffer, which the play loop flushes when it starts.
    bool closing = false;
    stream.codec.max_frame_size = kPlayFrameLimit;
    auto burst = [&]() -> common::Result<void> {
        // Clients of 764 and later had their login success before the configuration phase.
        if (start.protocol <= v1_20) {
            if (auto ok =
                    stream.buffer_raw_packet(start.login_success.id, start.login_success.payload);
                !ok)
                return std::unexpected(common::Error(ok.error().to_string()));
        }
        PreChunkRecord rec;
        rec.inventory = &inventory;
        rec.spawn_x = spawn.x;
        rec.spawn_y = spawn.y;
        rec.spawn_z = spawn.z;
        rec.max_players = cfg.max_players;
        rec.hardcore = cfg.hardcore;
        rec.world = world;
        rec.protocol = start.protocol;
        rec.entity_id = entity_id;
        rec.health = health;
        rec.food = food;
        rec.saturation = saturation;
        rec.centre = centre;
        rec.game_mode = game_mode;
        if (auto ok = buffer_play_join_pre_chunks(stream, translator, rec); !ok) return ok;
        for (const auto& [pos, frames] : batch)
            for (const auto& frame : *frames) stream.buffer_preframed(frame);
        return buffer_play_join_post_chunks(stream, translator, start.english, entries, spawn,
                                            keepalive_id);
    };
    if (auto ok = burst(); ok) {
        player->record_keepalive_written(keepalive_id, Clock::now());
    } else {
        logger.warn(
            "failed to buffer initial `< 1.20.2` Play join burst",
            {{"player", player->name()}, {"version", start.protocol}, {"error", ok.error()}});
        closing = true;
        session.set_announced(false);
    }
    // A transaction ping after the burst's keep-alive starts the round-trip measurement.
    if (!closing && server.anticheat) {
        auto& ac = *server.anticheat;
        if (const auto id = ac.next_transaction_id(player->uuid())) {
            ac.record_outbound_transaction(player->uuid(), *id, anticheat::tx::Marker{});
            ac.mark_keepalive_pair_tx(player->uuid(), *id);
            if (auto ok = buffer(stream, translator, cb::TransactionPing{*id}); !ok) closing = true;
        }
    }

    // The rest of the view goes through the chunk stream, with every chunk of the
    // first batch that could not be read (it is retried there, never sent empty).
    {
        std::unordered_set<types::ChunkPos> sent(sent_positions.begin(), sent_positions.end());
        std::vector<types::ChunkPos> rest;
        for (const auto& pos : positions)
            if (!sent.contains(pos)) rest.push_back(pos);
        if (!rest.empty()) {
            common::MutexLock sync(player->chunk_sync_lock);
            if (!player->closed.load(std::memory_order_acquire) &&
                player->current_world() == world_name &&
                player->teleport_epoch.load(std::memory_order_acquire) == 0)
                queue_player_chunk_stream(chunks, player, world_name, world, rest, true);
        }
    }

    // What the join sends to everyone wakes each of them once, when it is all queued.
    std::optional<OutboundWakeBatch> wakes(std::in_place);
    // The tab entries of players who joined since the list was built, removals
    // for those who left, then who sees whom. The others get this player's
    // entry with the join announcement below (or with its spawn, if sooner).
    const TrackingContext& tracking = server.game->tracking;
    UuidSet now_online;
    {
        const auto online = server.online_list();
        for (const auto& other : *online) {
            if (other == player) continue;
            now_online.insert(other->uuid());
            ensure_tab_player_sent(tracking, *player, *other);
        }
    }
    std::vector<common::Uuid> stale;
    for (const auto& u : initial_online)
        if (u != player->uuid() && !now_online.contains(u)) stale.push_back(u);
    if (!stale.empty()) {
        {
            auto g = player->tab_entries_sent.lock();
            for (const auto& u : stale) g->erase(u);
        }
        player->send(
            cb::PlayerListItem{cb::PlayerListAction{cb::player_list::RemovePlayer{stale}}});
    }
    sync_viewer_tracking(tracking, player);
    send_world_passenger_links_to(tracking, *player, world_name);
    sync_player_visibility_for_target(tracking, player);

    // The anticheat's bypass and staff alerts follow the player's rights.
    anticheat_bridge::sync_player_anticheat_perms(server, player->uuid());

    // The join announcement; no line for a join whose burst failed, whose client never saw
    // the world.
    std::optional<types::ChatComponent> join_line;
    if (!closing) {
        plugin::PlayerJoinEvent event;
        event.name = player->name();
        event.uuid = player->uuid();
        event.join_message =
            types::ChatComponent::from_legacy_str(join_message_text(start.english, player->name()));
        server.event_bus->fire(event);
        join_line = std::move(event.join_message);
    }
    announce_join(tracking, player, std::move(join_line));
    wakes.reset();

    release(entries);
    release(initial_online);
    release(now_online);
    release(stale);
    release(batch);
    release(positions);
    release(sent_positions);

    // Hand-over to the play loop.
    PlayLoopState loop;
    loop.teleports.last = play::LastTeleport{spawn.x, spawn.y, spawn.z, Clock::now()};
    loop.closing = closing;
    if (!closing && (player->closed.load(std::memory_order_acquire) || start.shutdown.get())) {
        co_await send_disconnect_with_fallback(stream, translator, *player, start.shutdown,
                                               start.english);
        loop.closing = true;
    }
    co_await run_play_loop(server, stream, translator, player, created.outbound, start.shutdown,
                           start.english, start.peer, loop);
    session.cleanup();
    co_return common::Result<void>{};
}

}  // namespace orvane::server::network
