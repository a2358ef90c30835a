// World entities' state that a viewer's full queue lost (a mob's name or
// place, a hologram line's text, an NPC's look or hidden name tag, a whole
// spawn, a rider's mount) reaches it as the entity then stands once its
// queue has room, on the wired game state.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include <fmt/format.h>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "orvane/server/tracking/world_entities.hpp"
#include "play_fixture.hpp"

namespace orvane::server::entitystate {
namespace {

namespace cb = protocol::packets::play::clientbound;
using protocol::EntityMetadata;
using protocol::packets::PlayClientbound;

// An entity as a 1.8 client shows it after the packets it was sent.
struct Shown {
    bool spawned = false;
    std::int32_t x = 0, y = 0, z = 0;
    std::int8_t yaw = 0, head = 0;
    std::string name{};
    std::int16_t item = 0;
    std::int32_t vehicle = -1;
    int spawns = 0;           // spawns of the id since its last destroy: a later one replaces it
    std::string profile{};    // a player figure's tab-list name
    bool tag_hidden = false;  // its name is in a team that shows no name tags
};

struct ShownTeam {
    bool hides_tags = false;
    std::set<std::string> members;
};

struct ClientView {
    std::map<std::int32_t, Shown> entities;
    std::map<common::Uuid, std::string> tab;
    std::map<std::string, ShownTeam> teams;
    int team_faults = 0;  // a team created twice, which a client refuses

    void take_team(const cb::Teams& t) {
        if (const auto* c = std::get_if<cb::team::Create>(&t.mode)) {
            if (teams.contains(t.name)) ++team_faults;
            teams[t.name] = {c->name_tag_visibility == "never",
                             {c->players.begin(), c->players.end()}};
        } else if (std::holds_alternative<cb::team::Remove>(t.mode)) {
            teams.erase(t.name);
        } else if (auto it = teams.find(t.name); it != teams.end()) {
            if (const auto* a = std::get_if<cb::team::AddPlayers>(&t.mode))
                it->second.members.insert(a->players.begin(), a->players.end());
            if (const auto* r = std::get_if<cb::team::RemovePlayers>(&t.mode))
                for (const auto& n : r->players) it->second.members.erase(n);
        }
        for (auto& [id, e] : entities) e.tag_hidden = tag_hidden(e.profile);
    }
    bool tag_hidden(const std::string& name) const {
        for (const auto& [_, team] : teams)
            if (team.hides_tags && team.members.contains(name)) return true;
        return false;
    }

    void take_metadata(Shown& e, const EntityMetadata& m) {
        if (const auto* v = m.get(EntityMetadata::kCustomName)) e.name = std::get<std::string>(*v);
        if (const auto* v = m.get(EntityMetadata::kItemSlot))
            if (const auto* item = std::get_if<std::optional<types::ItemStack>>(v))
                e.item = *item ? (*item)->item_id : std::int16_t{0};
    }
    void spawn(std::int32_t id, Shown e) {
        e.spawns = entities[id].spawns + 1;
        entities[id] = std::move(e);
    }
    void apply(const PlayClientbound& p) {
        if (const auto* s = std::get_if<cb::SpawnMob>(&p)) {
            Shown e{.spawned = true,
                    .x = s->x,
                    .y = s->y,
                    .z = s->z,
                    .yaw = s->yaw,
                    .head = s->head_pitch};
            take_metadata(e, s->metadata);
            spawn(s->entity_id, std::move(e));
        } else if (const auto* o = std::get_if<cb::SpawnObject>(&p)) {
            spawn(o->entity_id,
                  Shown{.spawned = true, .x = o->x, .y = o->y, .z = o->z, .yaw = o->yaw});
        } else if (const auto* pl = std::get_if<cb::SpawnPlayer>(&p)) {
            Shown e{.spawned = true, .x = pl->x, .y = pl->y, .z = pl->z, .yaw = pl->yaw};
            e.profile = tab[pl->uuid];
            e.tag_hidden = tag_hidden(e.profile);
            spawn(pl->entity_id, std::move(e));
        } else if (const auto* li = std::get_if<cb::PlayerListItem>(&p)) {
            if (const auto* add = std::get_if<cb::player_list::AddPlayer>(&li->action))
                for (const auto& entry : add->entries) tab[entry.uuid] = entry.name;
        } else if (const auto* t = std::get_if<cb::Teams>(&p)) {
            take_team(*t);
        } else if (const auto* d = std::get_if<cb::DestroyEntities>(&p)) {
            for (const std::int32_t id : d->entity_ids) entities.erase(id);
        } else if (const auto* a = std::get_if<cb::AttachEntity>(&p)) {
            if (auto* e = known(a->entity_id); e && !a->leash) e->vehicle = a->vehicle_id;
        } else if (const auto* tp = std::get_if<cb::EntityTeleport>(&p)) {
            if (auto* e = known(tp->entity_id))
                e->x = tp->x, e->y = tp->y, e->z = tp->z, e->yaw = tp->yaw;
        } else if (const auto* r = std::get_if<cb::EntityRelMove>(&p)) {
            if (auto* e = known(r->entity_id)) e->x += r->dx, e->y += r->dy, e->z += r->dz;
        } else if (const auto* lr = std::get_if<cb::EntityLookRelMove>(&p)) {
            if (auto* e = known(lr->entity_id))
                e->x += lr->dx, e->y += lr->dy, e->z += lr->dz, e->yaw = lr->yaw;
        } else if (const auto* l = std::get_if<cb::EntityLook>(&p)) {
            if (auto* e = known(l->entity_id)) e->yaw = l->yaw;
        } else if (const auto* h = std::get_if<cb::EntityHeadLook>(&p)) {
            if (auto* e = known(h->entity_id)) e->head = h->head_yaw;
        } else if (const auto* m = std::get_if<cb::EntityMetadataPacket>(&p)) {
            if (auto* e = known(m->entity_id)) take_metadata(*e, m->metadata);
        }
    }
    Shown* known(std::int32_t id) {
        const auto it = entities.find(id);
        return it == entities.end() ? nullptr : &it->second;
    }
};

// A viewer on the wired game state, its queue read back into a client view.
struct Viewer {
    playtest::Client* joined = nullptr;
    ClientView client;

    // Applies what was queued since the last call; gives how many packets.
    std::size_t see() {
        const auto packets = joined->drain();
        for (const auto& p : packets) client.apply(p);
        return packets.size();
    }
    const PlayerPtr& player() const { return joined->player; }
};

class EntityState : public playtest::PlayFixture {
public:
    using PlayFixture::server;

    void SetUp() override {
        PlayFixture::SetUp();
        for (const char* name : {"Watcher", "Keeper"})
            viewers.push_back(Viewer{&join(name, {0.5, 4, 0.5, 0, 0, true}), {}});
        see();
    }
    GameState& game() { return *server.game; }
    // Two more players, a rider and his mount, who also watch; joined once.
    types::EntityId rider() {
        if (riders.empty())
            for (const char* name : {"Rider", "Mount"}) {
                riders.push_back(&join(name, {1.5, 4, 1.5, 0, 0, true}));
                viewers.push_back(Viewer{riders.back(), {}});
            }
        return riders[0]->player->entity_id;
    }
    void ride(bool mounted) {
        const common::Uuid mount = riders[1]->player->uuid();
        if (mounted)
            ASSERT_TRUE(api::set_passenger(server, game(), mount, riders[0]->player->uuid()));
        else
            api::eject_passenger(game(), mount);
    }
    // The congested viewer; the other misses nothing, and shows how the client should.
    Viewer& watcher() { return viewers[0]; }
    Viewer& keeper() { return viewers[1]; }
    void see() {
        for (auto& v : viewers) v.see();
    }
    // `room`: entries left free, for the packets a client cannot do without.
    void fill_watchers_queue(std::uint32_t room = 0) {
        OutboundPacket filler =
            OutboundPacket::preframed(std::make_shared<const protocol::Bytes>(),
                                      static_cast<std::uint32_t>(kOutboundQueueEntries) - room);
        ASSERT_EQ(watcher().player()->outbound.try_push(filler), SendResult::sent);
        watcher().player()->consecutive_full = 0;
    }
    void resend() {
        const std::vector<PlayerPtr> snapshot{watcher().player(), keeper().player()};
        resend_missed_state_with_snapshot(game().tracking, snapshot);
    }

    std::vector<Viewer> viewers;
    std::vector<playtest::Client*> riders;
};

types::Location at_step(int step) {
    return {0.5 + step * 0.75, 4, 0.5 + step * 0.25, static_cast<float>(step * 40), 0, true};
}

types::EntityId mount_or_dismount(EntityState& t, bool mount_first, int step) {
    t.ride((step % 2 == 1) == mount_first);
    return t.rider();
}

std::string place(const Shown& e) {
    return fmt::format("spawned {} at {},{},{} yaw {} head {}", e.spawned, e.x, e.y, e.z, e.yaw,
                       e.head);
}

// Each row makes an entity of its kind, seen by both viewers, and changes it
// at `step` 1, 2, ... (`make` none: step 1 spawns it); `read` is the part of
// the client's view the change shows in; `room` is what the full queue still
// takes of the change.
struct Row {
    const char* what;
    std::function<types::EntityId(EntityState&)> make;
    std::function<types::EntityId(EntityState&, types::EntityId, int)> step;
    std::function<std::string(const Shown&)> read;
    std::uint32_t room = 0;
};

// The watcher's full queue lost the change of a row's entity: once the tick's
// pass finds room its client shows the entity as the keeper's does, who missed
// nothing, also when a newer change got through first. A pass while the queue
// is still full keeps the note and counts nothing towards the drop streak.
TEST_F(EntityState, ALostChangeOfAWorldEntityReachesTheViewerAsTheEntityStands) {
    const auto mob = [](EntityState& t) {
        return api::spawn_mob(t.server, t.game(), "world", 54, at_step(0), std::nullopt);
    };
    const auto walk = [](EntityState& t, types::EntityId id, int step) {
        api::move_entity(t.server, t.game(), "world", id, at_step(step), std::nullopt);
        return id;
    };
    const Row rows[] = {
        {"a mob's name", mob,
         [](EntityState& t, types::EntityId id, int step) {
             api::update_mob_name(t.server, t.game(), "world", id,
                                  step == 2 ? std::string("§aGuard") : std::string());
             return id;
         },
         [](const Shown& e) { return e.name; }},
        {"a mob's step", mob, walk, place},
        {"a mob's long walk", mob,
         [](EntityState& t, types::EntityId id, int step) {
             types::Location to = at_step(step);
             to.z += step * 5.0;  // too far for a relative move
             api::move_entity(t.server, t.game(), "world", id, to, std::nullopt);
             return id;
         },
         place},
        {"an object's step",
         [](EntityState& t) {
             return api::spawn_object(t.server, t.game(), "world", 1, at_step(0), 0, 0, 0, 0);
         },
         walk, place},
        {"a hologram line's text",
         [](EntityState& t) {
             return api::spawn_hologram(
                 t.server, t.game(),
                 types::HologramSpec::create("beds", "world", at_step(1), {"§eBeds left: 4"}))[0];
         },
         [](EntityState& t, types::EntityId id, int step) {
             const std::string text = fmt::format("§eBeds left: {}", 4 - step);
             api::update_hologram(t.server, t.game(), std::span(&id, 1), std::span(&text, 1));
             return id;
         },
         [](const Shown& e) { return e.name; }},
        {"an NPC's look",
         [](EntityState& t) {
             return api::spawn_npc(t.server, t.game(),
                                   types::NpcSpec::create("shop", "§6Shop", "world", at_step(1)));
         },
         [](EntityState& t, types::EntityId id, int step) {
             api::update_npc_look(t.server, t.game(), id, static_cast<float>(step * 50),
                                  static_cast<float>(step * 5));
             return id;
         },
         [](const Shown& e) { return fmt::format("yaw {} head {}", e.yaw, e.head); }},
        {"a mob's spawn", nullptr,
         [](EntityState& t, types::EntityId id, int step) {
             if (step == 1)
                 return api::spawn_mob(t.server, t.game(), "world", 54, at_step(1),
                                       std::string("§cRaider"));
             api::update_mob_name(t.server, t.game(), "world", id,
                                  fmt::format("§cRaider {}", step));
             return id;
         },
         [](const Shown& e) { return fmt::format("{} name {}", place(e), e.name); }},
        {"an object's spawn", nullptr,
         [](EntityState& t, types::EntityId id, int step) {
             if (step == 1)
                 return api::spawn_object(t.server, t.game(), "world", 1, at_step(1), 0, 0, 0, 0);
             api::move_entity(t.server, t.game(), "world", id, at_step(step), std::nullopt);
             return id;
         },
         place},
        {"a hologram line's spawn", nullptr,
         [](EntityState& t, types::EntityId id, int step) {
             const std::string text = fmt::format("§eBeds left: {}", 5 - step);
             if (step == 1)
                 return api::spawn_hologram(
                     t.server, t.game(),
                     types::HologramSpec::create("beds", "world", at_step(1), {text}))[0];
             api::update_hologram(t.server, t.game(), std::span(&id, 1), std::span(&text, 1));
             return id;
         },
         [](const Shown& e) { return fmt::format("{} name {}", place(e), e.name); }},
        {"a rider's dismount", [](EntityState& t) { return t.rider(); },
         [](EntityState& t, types::EntityId, int step) { return mount_or_dismount(t, true, step); },
         [](const Shown& e) { return fmt::format("rides {}", e.vehicle); }},
        {"a rider's mount", [](EntityState& t) { return t.rider(); },
         [](EntityState& t, types::EntityId, int step) {
             return mount_or_dismount(t, false, step);
         },
         [](const Shown& e) { return fmt::format("rides {}", e.vehicle); }},
        {"a dropped item's spawn", nullptr,
         [](EntityState& t, types::EntityId id, int step) {
             if (step == 1)
                 return spawn_dropped_item_with_delay(
                     t.game().world_sim, "world", {1.5, 4.125, 1.5, 0, 0, true},
                     types::ItemStack{264, 1, 0, std::nullopt}, 0, 0, 0, 40);
             return id;  // nothing newer to tell
         },
         [](const Shown& e) { return fmt::format("{} item {}", place(e), e.item); }},
        // The tab entry and figure get in; the head look and the team that hides the tag do not.
        {"an NPC's hidden name tag", nullptr,
         [](EntityState& t, types::EntityId id, int step) {
             if (step == 1)
                 return api::spawn_npc(
                     t.server, t.game(),
                     types::NpcSpec::create("shop", "§6Shop", "world", at_step(1)));
             api::update_npc_look(t.server, t.game(), id, static_cast<float>(step * 50), 0);
             return id;
         },
         [](const Shown& e) {
             return fmt::format("{} {} hidden {}", place(e), e.profile, e.tag_hidden);
         },
         2},
    };
    for (const Row& row : rows) {
        for (const bool newer_got_through : {false, true}) {
            SCOPED_TRACE(fmt::format("{}{}", row.what,
                                     newer_got_through ? ", a newer change got through" : ""));
            int step = 0;
            types::EntityId id = row.make ? row.make(*this) : types::EntityId{};
            if (row.make) id = row.step(*this, id, ++step);
            see();
            const auto shown = [&](Viewer& v) { return row.read(v.client.entities[id.raw()]); };
            fill_watchers_queue(row.room);
            id = row.step(*this, id, ++step);
            const std::uint32_t streak = watcher().player()->consecutive_full.load();
            EXPECT_GE(streak, 1U);
            EXPECT_EQ(server.viewers_missing_state.load(), 1U);
            keeper().see();
            EXPECT_NE(shown(watcher()), shown(keeper()));
            resend();  // still full
            EXPECT_EQ(watcher().player()->consecutive_full.load(), streak);
            std::vector<OutboundPacket> drained;
            watcher().joined->rx.try_recv_many(drained, 16);
            ASSERT_EQ(drained.size(), 1U + row.room);  // the filler, then what got in
            for (const auto& entry : drained)
                if (const auto* p = entry.packet()) watcher().client.apply(*p);
            if (newer_got_through) {
                id = row.step(*this, id, ++step);
                see();
            }
            resend();
            see();
            EXPECT_EQ(shown(watcher()), shown(keeper()));
            EXPECT_TRUE(watcher().client.entities[id.raw()].spawned);
            EXPECT_EQ(watcher().client.entities[id.raw()].spawns, 1);
            EXPECT_EQ(server.viewers_missing_state.load(), 0U);
            EXPECT_FALSE(watcher().player()->state_missed.load());
            resend();
            EXPECT_EQ(watcher().see(), 0U);
            EXPECT_EQ(watcher().client.team_faults, 0);
            api::despawn_entity(server, game(), id);
            see();
        }
    }
}

// A step into a chunk the watcher has loaded spawns the mob for it where the
// step ends: the step itself must not move it on from there.
TEST_F(EntityState, AStepIntoAViewersChunkShowsTheMobWhereItWent) {
    {
        auto lock = watcher().player()->state.lock();
        lock->loaded_chunks.clear();
        lock->loaded_chunks.insert({0, 0});
    }
    const types::Location from{-0.5, 4, 0.5, 0, 0, true}, to{0.25, 4, 0.5, 0, 0, true};
    const auto id = api::spawn_mob(server, game(), "world", 54, from, std::nullopt);
    see();
    EXPECT_FALSE(watcher().client.entities[id.raw()].spawned);
    api::move_entity(server, game(), "world", id, to, std::nullopt);
    see();
    for (Viewer* v : {&watcher(), &keeper()}) {
        const Shown& e = v->client.entities[id.raw()];
        EXPECT_TRUE(e.spawned) << v->player()->name();
        EXPECT_EQ(e.x, entities::fixed_point(to.x)) << v->player()->name();
    }
}

// Another thread's move of the mob is written but not yet broadcast when the
// tick's pass comes to re-send the mob's lost place: the pass waits for it, or
// the client would take the move twice, once in the teleport and once on top.
// Another mob's move in flight holds nothing back.
TEST_F(EntityState, ALostPlaceWaitsForAMoveOfItsOwnWrittenButNotYetTold) {
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "its own move" : "another mob's move");
        const auto id = api::spawn_mob(server, game(), "world", 54, at_step(0), std::nullopt);
        const auto other = api::spawn_mob(server, game(), "world", 54, at_step(4), std::nullopt);
        see();
        fill_watchers_queue();
        api::move_entity(server, game(), "world", id, at_step(1), std::nullopt);
        keeper().see();
        std::vector<OutboundPacket> drained;
        watcher().joined->rx.try_recv_many(drained, 16);
        ASSERT_EQ(server.viewers_missing_state.load(), 1U);

        const types::EntityId mover = own ? id : other;
        // A step without a turn, told by a relative move alone.
        const types::Location from = at_step(own ? 1 : 4);
        types::Location to = at_step(own ? 2 : 5);
        to.yaw = from.yaw;
        game().entities.mobs.with_value(mover, [&](entities::MobEntry& m) {
            m.location = to;
            ++m.moves.written;
            ++m.moves.in_flight;
        });
        resend();
        if (own) {
            EXPECT_EQ(watcher().see(), 0U);
        } else {
            watcher().see();
            EXPECT_EQ(watcher().client.entities[id.raw()].x, entities::fixed_point(at_step(1).x));
            EXPECT_EQ(server.viewers_missing_state.load(), 0U);
        }
        const auto d = [](double a, double b) {
            return static_cast<std::int8_t>(entities::fixed_point(b) - entities::fixed_point(a));
        };
        broadcast_world(server, "world",
                        cb::EntityRelMove{mover.raw(), d(from.x, to.x), d(from.y, to.y),
                                          d(from.z, to.z), true});
        game().entities.mobs.with_value(mover, [](entities::MobEntry& m) { --m.moves.in_flight; });
        resend();
        see();
        for (const auto e : {id, other}) {
            const Shown& shown = watcher().client.entities[e.raw()];
            EXPECT_EQ(place(shown), place(keeper().client.entities[e.raw()]));
            EXPECT_EQ(shown.x, entities::fixed_point(game().entities.mobs.get(e)->location.x));
        }
        EXPECT_EQ(server.viewers_missing_state.load(), 0U);
        for (const auto e : {id, other}) api::despawn_entity(server, game(), e);
        see();
    }
}

// The pass finds room for a lost spawn's first packet but not for the stack
// after it: the client holds the item from then on and is sent only the
// stack, never the same id spawned a second time.
TEST_F(EntityState, ASpawnThatGotThroughInPartIsNotSentAgain) {
    fill_watchers_queue();
    const auto id =
        spawn_dropped_item_with_delay(game().world_sim, "world", {1.5, 4.125, 1.5, 0, 0, true},
                                      types::ItemStack{264, 1, 0, std::nullopt}, 0, 0, 0, 40);
    keeper().see();
    std::vector<OutboundPacket> drained;
    watcher().joined->rx.try_recv_many(drained, 16);
    ASSERT_EQ(server.viewers_missing_state.load(), 1U);

    OutboundPacket room_for_one =
        OutboundPacket::preframed(std::make_shared<const protocol::Bytes>(),
                                  static_cast<std::uint32_t>(kOutboundQueueEntries - 1));
    ASSERT_EQ(watcher().player()->outbound.try_push(room_for_one), SendResult::sent);
    resend();
    drained.clear();
    watcher().joined->rx.try_recv_many(drained, 1);  // the filler
    watcher().see();
    EXPECT_EQ(watcher().client.entities[id.raw()].spawns, 1);
    EXPECT_EQ(watcher().client.entities[id.raw()].item, 0);
    EXPECT_EQ(server.viewers_missing_state.load(), 1U);

    resend();
    watcher().see();
    const Shown& shown = watcher().client.entities[id.raw()];
    EXPECT_EQ(shown.spawns, 1);
    EXPECT_EQ(fmt::format("{} item {}", place(shown), shown.item),
              fmt::format("{} item {}", place(keeper().client.entities[id.raw()]),
                          keeper().client.entities[id.raw()].item));
    EXPECT_EQ(shown.item, 264);
    EXPECT_EQ(server.viewers_missing_state.load(), 0U);
}

// An NPC's spawn is never lost unseen: its tab entry and its figure are
// packets a client's view cannot do without, so a full queue that meets them
// disconnects the watcher, who joins again to NPCs sent whole, and leaves no
// note for the tick's pass to send.
TEST_F(EntityState, AnNpcsSpawnThatMeetsAFullQueueDisconnectsTheViewer) {
    fill_watchers_queue();
    const auto id = api::spawn_npc(server, game(),
                                   types::NpcSpec::create("shop", "§6Shop", "world", at_step(1)));
    keeper().see();
    EXPECT_TRUE(keeper().client.entities[id.raw()].spawned);
    EXPECT_TRUE(watcher().player()->is_closing());
    EXPECT_TRUE(watcher().player()->take_kick_reason().has_value());
    EXPECT_EQ(server.viewers_missing_state.load(), 0U);
}

// The watcher's full queue lost a mob's spawn; the mob then left its view and
// came back once its queue had room, spawned anew: that spawn is the one the
// client holds, and the lost one is not sent on top of it.
TEST_F(EntityState, ALostSpawnOfAMobThatLeftAndCameBackIsNotSentOnTopOfItsNewOne) {
    fill_watchers_queue();
    const auto id = api::spawn_mob(server, game(), "world", 54, at_step(1), std::nullopt);
    std::vector<OutboundPacket> drained;
    watcher().joined->rx.try_recv_many(drained, 16);
    ASSERT_EQ(server.viewers_missing_state.load(), 1U);
    for (const bool loaded : {false, true}) {
        watcher().joined->edit([&](world::PlayerState& s) {
            if (loaded)
                s.loaded_chunks.insert({0, 0});
            else
                s.loaded_chunks.erase({0, 0});
        });
        send_world_entities_to(game().tracking, *watcher().player(), "world");
    }
    resend();
    see();
    EXPECT_TRUE(watcher().client.entities[id.raw()].spawned);
    EXPECT_EQ(watcher().client.entities[id.raw()].spawns, 1);
    EXPECT_EQ(server.viewers_missing_state.load(), 0U);
}

}  // namespace
}  // namespace orvane::server::entitystate
