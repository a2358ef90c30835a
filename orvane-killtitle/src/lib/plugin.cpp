// The kill-title plug-in object, its listeners and the recording of a kill.
#include "orvane/killtitle/plugin.hpp"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/dizeraz_api/api.hpp"
#include "orvane/dizeraz_api/events.hpp"
#include "orvane/killtitle/teams.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/plugin/services.hpp"
#include "texts.hpp"

namespace orvane::killtitle {

namespace {

using dizeraz_api::DizerazApi;
using plugin::EventPriority;
using types::ChatColor;
using types::ChatComponent;

constexpr common::log::Logger logger{"orvane_killtitle"};

// Holds each tier in both languages, so has_killtitle_prefix recognises a title whichever language
// it was rendered in. A tag that chat_title can yield but that is absent here would go
// unrecognised, and decorate_chat could then add it twice.
constexpr std::array<std::string_view, 8> title_words = {
    "[新兵]", "[Recruit]", "[悍将]", "[Fighter]", "[精锐]", "[Elite]", "[战神]", "[Warlord]"};

// Yields null when no DizerazApi is registered, so callers test the result before use. It is
// looked up anew for each event rather than kept.
std::shared_ptr<DizerazApi> dizeraz(const plugin::ServiceRegistry& services) {
    auto found = services.get<std::shared_ptr<DizerazApi>>();
    return found ? *found : nullptr;
}

// Changes the bytes A to Z and no others, so multi-byte UTF-8 characters in a world name pass
// through unchanged.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Removes the player's name from the team of their applied tier for every
// online viewer.
void withdraw_everywhere(plugin::ServerHandle& server, std::string_view name, KillTitleTier tier) {
    // The team comes from the tier that was applied, not from the current kill count: after a
    // promotion the count would point at a team the name was not yet put in.
    for (const auto& viewer : server.online_players())
        server.remove_tablist_team_entry(viewer.uuid, team_name(tier), name);
}

void decorate_chat(plugin::PlayerChatEvent& e, plugin::ServerHandle& server,
                   const KillTitleState& state) {
    // A cancelled message keeps whatever format it has.
    if (e.cancelled) return;
    const std::string title(chat_title(state.get_tier(e.uuid), server.language()));
    ChatComponent head = ChatComponent::from_legacy_str(title + " ");
    // With no format set, the whole line is built here: title, space, "Ann: " in white, then the
    // message in gray.
    if (!e.format) {
        e.format = ChatComponent::text("")
                       .extra(std::move(head))
                       .extra(ChatComponent::text(e.name + ": ").color(ChatColor::White))
                       .extra(ChatComponent::text(e.message).color(ChatColor::Gray));
        return;
    }
    // A format that already carries a title before the name is left alone, so the line does not
    // end up with two.
    if (has_killtitle_prefix(e.format->to_plain_text(), e.name, e.message)) return;
    // The existing format is moved behind the title, so its own styling survives. The move must
    // come after the prefix check, which still reads it.
    e.format = ChatComponent::text("").extra(std::move(head)).extra(std::move(*e.format));
}

// Copied by value into the listeners and delayed tasks. The shared pointers keep the state,
// server, services and scheduler alive for as long as such a callback exists.
struct Shared {
    std::shared_ptr<KillTitleState> state;
    std::shared_ptr<plugin::ServerHandle> server;
    std::shared_ptr<plugin::ServiceRegistry> services;
    std::shared_ptr<plugin::TaskScheduler> scheduler;
    std::string plugin_id;
};

void on_world_change(const Shared& s, const plugin::PlayerWorldChangeEvent& e) {
    KillTitleState& state = *s.state;
    if (is_lobby_world(e.to_world)) {
        // A move between two lobby worlds while the join is still queued is left to the join
        // drain. Going on would take the player out of the queue and sync at once.
        if (is_lobby_world(e.from_world) && state.is_pending_join(e.uuid)) return;
        state.remove_pending_join(e.uuid);
        state.synced_viewers.erase(e.uuid);
        // Coming from a non-lobby world, the recorded tier is forgotten as well. Between two
        // lobbies it is kept, so the record of the team the name sits in is not lost.
        if (!is_lobby_world(e.from_world)) state.applied_tiers.erase(e.uuid);
        sync_player_and_viewers(e.uuid, *s.server, *s.services, state);
    } else {
        state.synced_viewers.erase(e.uuid);
    }
    // exchange returns the old value, so a burst of world changes schedules one resync instead of
    // one for each player.
    if (!state.world_resync_scheduled.exchange(true)) {
        s.scheduler->run_later(s.plugin_id, 20, [s](plugin::ServerHandle& server) {
            // Cleared before the resync runs, so a world change that arrives from here on can
            // schedule another.
            s.state->world_resync_scheduled.store(false);
            resync_unsynced_players(server, *s.services, *s.state);
        });
    }
}

void on_game_start(const Shared& s, const dizeraz_api::DizerazGameStartEvent& e) {
    auto api = dizeraz(*s.services);
    if (!api) return;
    for (const auto& p : s.server->online_players()) {
        // Players in another arena, or in none, keep their titles.
        if (api->player_arena(p.uuid) != e.arena_id) continue;
        s.state->synced_viewers.erase(p.uuid);
        s.state->remove_pending_join(p.uuid);
        // remove hands back the tier it took out, which names the team to withdraw from. A player
        // with no applied tier needs no packets.
        if (auto old = s.state->applied_tiers.remove(p.uuid))
            withdraw_everywhere(*s.server, p.name, *old);
    }
}

void on_reconnect(const Shared& s, const dizeraz_api::DizerazReconnectEvent& e) {
    if (e.cancelled) return;
    // The name is needed for the team entries, so a player who is not found online is skipped.
    auto snapshot = s.server->get_player(e.player);
    if (!snapshot) return;
    KillTitleState& state = *s.state;
    state.synced_viewers.erase(e.player);
    state.remove_pending_join(e.player);
    if (auto old = state.applied_tiers.remove(e.player))
        withdraw_everywhere(*s.server, snapshot->name, *old);
    // The block above took this player's name off the viewers' lists; this one takes the other
    // arena members' names off the returning player's list.
    if (auto api = dizeraz(*s.services)) {
        for (const auto& other : s.server->online_players()) {
            if (other.uuid == e.player || api->player_arena(other.uuid) != e.arena_id) continue;
            if (auto tier = state.applied_tiers.get(other.uuid))
                s.server->remove_tablist_team_entry(e.player, team_name(*tier), other.name);
        }
    }
    // The id is copied because the delayed task runs after the event reference has ended.
    const Uuid player = e.player;
    s.scheduler->run_later(s.plugin_id, 5, [s, player](plugin::ServerHandle& server) {
        // Checked when the task runs, not when it is scheduled, since the player may have entered
        // a match in between. A player in an active match gets no title sync.
        if (!is_in_active_dizeraz_match(player, *s.services))
            sync_player_and_viewers(player, server, *s.services, *s.state);
    });
}

void on_quit(const Shared& s, const plugin::PlayerQuitEvent& e) {
    KillTitleState& state = *s.state;
    // Moves the cached count back into the persisted table, so the kills outlast the session.
    state.drop_player_from_cache(e.uuid);
    state.remove_pending_join(e.uuid);
    state.synced_viewers.erase(e.uuid);
    auto old = state.applied_tiers.remove(e.uuid);
    if (!old) return;
    for (const auto& viewer : s.server->online_players()) {
        // The leaving player needs no removal, and viewers not marked as synced are passed over.
        if (viewer.uuid == e.uuid || !state.synced_viewers.contains(viewer.uuid)) continue;
        s.server->remove_tablist_team_entry(viewer.uuid, team_name(*old), e.name);
    }
}

}  // namespace

// The switch covers the four tiers; the empty string after it is reached just for a value outside
// the enumeration.
std::string_view chat_title(KillTitleTier tier, types::ServerLanguage language) {
    switch (tier) {
        case KillTitleTier::Recruit:
            return texts::text("title.chat.recruit").in(language);
        case KillTitleTier::Fighter:
            return texts::text("title.chat.fighter").in(language);
        case KillTitleTier::Elite:
            return texts::text("title.chat.elite").in(language);
        case KillTitleTier::Warlord:
            return texts::text("title.chat.warlord").in(language);
    }
    return "";
}

// "lobby" may stand anywhere in the name, while "hub" and "world" must be the whole name, ignoring
// ASCII case. So "Main_Lobby" and "HUB" match, but "hub2" and "world_nether" do not.
bool is_lobby_world(std::string_view world) {
    if (world.empty()) return false;
    const std::string lower = ascii_lower(world);
    return lower == "dz_lobby" || lower.find("lobby") != std::string::npos || lower == "hub" ||
           lower == "world";
}

// Looks for a title in the part of the line before the player's name, so a tag typed in the
// message does not count. For "[Elite] Ann: hi" the message starts at 13, the name at 8, and the
// region "[Elite] " gives true. For "Ann: [Elite]" the region is empty and the result is false.
bool has_killtitle_prefix(std::string_view plain, std::string_view name, std::string_view message) {
    std::string_view head = plain;
    bool message_found = false;
    if (!message.empty()) {
        // The last occurrence is taken, because the message text may also appear earlier, for
        // instance inside the name.
        if (const auto at = plain.rfind(message); at != std::string_view::npos) {
            head = plain.substr(0, at);
            message_found = true;
        }
    }
    std::optional<std::string_view> region;
    if (!name.empty()) {
        // With the message cut off, the last name is the one nearest to it. Without that cut, the
        // first is taken, since later ones may lie in the typed text. head is a prefix of plain,
        // so the offset fits both.
        const auto at = message_found ? head.rfind(name) : plain.find(name);
        if (at != std::string_view::npos) region = plain.substr(0, at);
    }
    // Reached when the name is empty or does not appear, as with a format that shows another name.
    // The text before the first ": " then serves as the region, or the whole head if there is
    // none.
    if (!region) {
        if (const auto colon = head.find(": "); colon != std::string_view::npos) {
            region = head.substr(0, colon);
        } else {
            // Leading white space, ASCII and the common Unicode spaces alike.
            std::string_view rest = head;
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' ||
                                     rest.front() == '\n' || rest.front() == '\r'))
                rest.remove_prefix(1);
            region = rest;
        }
    }
    for (std::string_view word : title_words)
        if (region->find(word) != std::string_view::npos) return true;
    return false;
}

// Counts one kill and announces it if it crosses a tier threshold. Going from 99 to 100 leads to a
// broadcast, from 100 to 101 does not.
void handle_recorded_kill(const Uuid& killer, const std::optional<std::string>& killer_name,
                          plugin::ServerHandle& server, const plugin::ServiceRegistry& services,
                          KillTitleState& state) {
    const auto [before, after] = state.record_kill(killer);
    // Relies on the tiers being declared in rising order. A count that has reached its maximum
    // gives equal tiers and stops here too.
    if (tier_for_kills(after) <= tier_for_kills(before)) return;
    // A promotion asks for a save at once; other kills wait for the timer set up in on_enable.
    state.request_async_flush();
    refresh_player_team(killer, server, services, state);
    const auto snapshot = server.get_player(killer);
    // Falls back from the online name to the name given by the event, then to the UUID text, so
    // the broadcast has something to show for an offline killer.
    const std::string name = snapshot ? snapshot->name : killer_name.value_or(killer.to_string());
    const types::Location at = snapshot ? snapshot->location : types::Location{};
    const auto language = server.language();
    const std::string_view title = chat_title(tier_for_kills(after), language);
    const std::string text = texts::text("rank_up.broadcast").format(language, name, after, title);
    server.broadcast(ChatComponent::from_legacy_str(text));
    server.play_sound(killer, "random.levelup", at.x, at.y, at.z, 1.0F, 1.0F);
}

KillTitlePlugin::KillTitlePlugin()
    : KillTitlePlugin(std::filesystem::path(default_kill_titles_path)) {}

KillTitlePlugin::KillTitlePlugin(std::filesystem::path data_path)
    : state_(KillTitleState::with_max_persisted_entries(std::move(data_path),
                                                        max_persisted_kill_entries)) {}

std::unique_ptr<KillTitlePlugin> KillTitlePlugin::with_data_path(std::filesystem::path data_path) {
    return std::make_unique<KillTitlePlugin>(std::move(data_path));
}

// The running writer holds its own reference to the state, so dropping state_ would not end it. It
// is stopped here, and what is still unsaved is written.
KillTitlePlugin::~KillTitlePlugin() {
    state_->stop_background_flusher_and_flush();
}

plugin::PluginMetadata KillTitlePlugin::metadata() const {
    plugin::PluginMetadata m;
    m.id = "orvane-killtitle";
    m.name = "击杀称号";
    m.version = "0.1.0";
    m.authors = {"Orvane 开发团队 (the Orvane team)"};
    m.description = "根据玩家累计击杀自动晋升聊天与列表称号（新兵/悍将/精锐/战神）";
    m.api_version = plugin::plugin_api_version;
    return m;
}

plugin::LifecycleResult KillTitlePlugin::on_enable(const plugin::PluginContext& ctx) {
    KillTitleState& state = *state_;
    // Loading comes first: the cache fill below reads the persisted table, and a flush before the
    // load would have nothing of the file in it.
    state.load_from_disk();
    state.start_background_flusher();
    // Players already online at this point do not pass through the join listener below, so their
    // counts are cached here.
    for (const auto& p : ctx.server->online_players()) state.load_player_into_cache(p.uuid);
    resync_unsynced_players(*ctx.server, *ctx.services, state);

    const Shared s{state_, ctx.server, ctx.services, ctx.scheduler, ctx.plugin_id};
    // Picks up kills that brought no promotion, and saves that failed and left the state dirty.
    ctx.scheduler->run_timer(ctx.plugin_id, 100, 100, [state = state_](plugin::ServerHandle&) {
        if (state->is_dirty()) state->request_async_flush();
    });

    const auto& bus = *ctx.events;
    const std::string& id = ctx.plugin_id;
    bus.register_listener<plugin::PlayerJoinEvent>(
        id, EventPriority::Normal, [s](plugin::PlayerJoinEvent& e) {
            s.state->load_player_into_cache(e.uuid);
            // What was recorded for an earlier session says nothing about the new client's tab
            // list, so both records are dropped.
            s.state->synced_viewers.erase(e.uuid);
            s.state->applied_tiers.erase(e.uuid);
            // Queued before the flag is tested. take_pending_batch clears the flag under the queue
            // lock once no member is left, so this player is either seen by the running drain or
            // finds the flag clear and starts a new one.
            s.state->enqueue_pending_join(e.uuid);
            bool expected = false;
            if (s.state->join_drain_scheduled.compare_exchange_strong(expected, true))
                schedule_join_sync_drain(20, s.scheduler, s.plugin_id, s.services, s.state);
        });
    bus.register_listener<plugin::PlayerWorldChangeEvent>(
        id, EventPriority::Normal,
        [s](plugin::PlayerWorldChangeEvent& e) { on_world_change(s, e); });
    bus.register_listener<plugin::PlayerRespawnEvent>(
        id, EventPriority::Normal, [s](plugin::PlayerRespawnEvent& e) {
            const Uuid player = e.uuid;
            s.scheduler->run_later(s.plugin_id, 20, [s, player](plugin::ServerHandle& server) {
                refresh_player_team(player, server, *s.services, *s.state);
            });
        });
    bus.register_listener<dizeraz_api::DizerazGameStartEvent>(
        id, EventPriority::Normal,
        [s](dizeraz_api::DizerazGameStartEvent& e) { on_game_start(s, e); });
    bus.register_listener<dizeraz_api::DizerazReconnectEvent>(
        id, EventPriority::Monitor,
        [s](dizeraz_api::DizerazReconnectEvent& e) { on_reconnect(s, e); });
    bus.register_listener<dizeraz_api::DizerazGameEndEvent>(
        id, EventPriority::Normal, [s](dizeraz_api::DizerazGameEndEvent&) {
            // Several games ending close together share one delayed resync.
            if (s.state->game_end_resync_scheduled.exchange(true)) return;
            s.scheduler->run_later(s.plugin_id, 120, [s](plugin::ServerHandle& server) {
                s.state->game_end_resync_scheduled.store(false);
                resync_unsynced_players(server, *s.services, *s.state);
            });
        });
    bus.register_listener<dizeraz_api::DizerazArenaResetEvent>(
        id, EventPriority::Monitor, [s](dizeraz_api::DizerazArenaResetEvent&) {
            resync_unsynced_players(*s.server, *s.services, *s.state);
        });
    bus.register_listener<plugin::PlayerQuitEvent>(
        id, EventPriority::Normal, [s](plugin::PlayerQuitEvent& e) { on_quit(s, e); });
    bus.register_listener<plugin::PlayerChatEvent>(
        id, EventPriority::High,
        [s](plugin::PlayerChatEvent& e) { decorate_chat(e, *s.server, *s.state); });
    bus.register_listener<dizeraz_api::DizerazPlayerKillEvent>(
        id, EventPriority::Monitor, [s](dizeraz_api::DizerazPlayerKillEvent& e) {
            // Deaths without a killer and self-kills earn nothing.
            if (!e.killer || *e.killer == e.victim) return;
            handle_recorded_kill(*e.killer, e.killer_name, *s.server, *s.services, *s.state);
        });
    bus.register_listener<plugin::PlayerDeathEvent>(
        id, EventPriority::Monitor, [s](plugin::PlayerDeathEvent& e) {
            if (!e.killer || *e.killer == e.uuid) return;
            if (auto api = dizeraz(*s.services)) {
                // Kills with either player in an arena are left to the listener above; counting
                // them here too could score one kill twice. Without the API, this check is skipped
                // and the kill counts.
                if (api->player_arena(*e.killer) || api->player_arena(e.uuid)) return;
            }
            handle_recorded_kill(*e.killer, std::nullopt, *s.server, *s.services, *s.state);
        });
    logger.debug("kill titles enabled", {{"path", state.data_path().string()}});
    return {};
}

plugin::LifecycleResult KillTitlePlugin::on_disable(const plugin::PluginContext&) {
    KillTitleState& state = *state_;
    // Runs before the clearing below because the flush merges cached_kills into what it writes.
    state.stop_background_flusher_and_flush();
    state.cached_kills.clear();
    state.applied_tiers.clear();
    state.synced_viewers.clear();
    state.clear_pending();
    // A flag left set by a task that did not get to run would keep the next enable from scheduling
    // that work.
    state.join_drain_scheduled.store(false);
    state.world_resync_scheduled.store(false);
    state.game_end_resync_scheduled.store(false);
    return {};
}

}  // namespace orvane::killtitle
