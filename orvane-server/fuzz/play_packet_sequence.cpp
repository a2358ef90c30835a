// Runs arbitrary sequences of window, drop, held-slot, creative, movement and
// chest-opening packets of two survival players through handle_play_packet
// on an in-process server (flat world, a shared chest, an ender chest, the
// scripted anticheat engine), closing the second player part-way through as
// a disconnect does. After every sequence:
//   - every item is still somewhere: inventories, cursors, the chest, the
//     ender chests or the dropped items, counted by id, damage and NBT;
//   - once the queues are drained, as the connection does, no teleport is
//     left pending;
//   - nothing was queued for the closed player after he closed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "orvane/common/log.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/network/session.hpp"
#include "orvane/server/play/handler.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/testkit/scripted_anticheat.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
namespace sb = protocol::packets::play::serverbound;
namespace cb = protocol::packets::play::clientbound;
using types::BlockPos;
using types::ItemStack;

constexpr BlockPos kChest{2, 4, 0};
constexpr BlockPos kEnderChest{-2, 4, 0};

// A stone named "Orvane": the same id as plain stone, other NBT.
const std::vector<std::uint8_t> kNamed{0x0A, 0x00, 0x00, 0x0A, 0x00, 0x07, 'd', 'i', 's',  'p',
                                       'l',  'a',  'y',  0x08, 0x00, 0x04, 'N', 'a', 'm',  'e',
                                       0x00, 0x06, 'O',  'r',  'v',  'a',  'n', 'e', 0x00, 0x00};

// What the players start with and what the packets may claim.
std::vector<ItemStack> item_kinds() {
    return {
        {1, 1, 0, std::nullopt},    // stone
        {1, 1, 0, kNamed},          // the named stone
        {3, 1, 0, std::nullopt},    // dirt
        {262, 1, 0, std::nullopt},  // arrows
        {276, 1, 0, std::nullopt},  // a diamond sword
        {306, 1, 0, std::nullopt},  // an iron helmet
        {311, 1, 0, std::nullopt},  // a diamond chestplate
        {313, 1, 0, std::nullopt},  // diamond boots
    };
}

using Key = std::tuple<std::int16_t, std::int16_t, std::vector<std::uint8_t>>;
using Tally = std::map<Key, std::int64_t>;

void add(Tally& t, const std::optional<ItemStack>& s) {
    if (!s || s->item_id < 1 || s->count < 1) return;
    t[Key{s->item_id, s->damage, s->nbt.value_or(std::vector<std::uint8_t>{})}] += s->count;
}

struct Client {
    PlayerPtr player;
    OutboundReceiver rx;
    bool closed = false;
};

struct World {
    std::shared_ptr<ServerInner> owner;
    ServerInner& server;
    std::shared_ptr<testkit::ScriptedAnticheat> ac = std::make_shared<testkit::ScriptedAnticheat>();
    std::shared_ptr<world::World> world;

    World() : owner(std::make_shared<ServerInner>(types::config::ServerConfig{})), server(*owner) {
        if (auto quiet = common::log::Filter::parse("off")) common::log::set_filter(*quiet);
        server.handle = std::make_shared<ServerApi>(owner);
        server.permissions = std::make_shared<plugin::DefaultPermissionManager>();
        world =
            world::World::create("world", std::make_shared<world::FlatGenerator>(), std::nullopt,
                                 types::Difficulty::Normal, types::Dimension::Overworld);
        for (int cx = -2; cx <= 1; ++cx)
            for (int cz = -2; cz <= 1; ++cz) world->ensure_chunk_loaded(cx, cz);
        if (!server.worlds->register_world("world", world)) std::abort();
        server.default_world_name = "world";
        server.anticheat = ac;
        install_game_state(server);
        world->set_block(kChest, types::BlockState::from_id_meta(54, 0).raw());
        world->set_block(kEnderChest, types::BlockState::from_id_meta(130, 0).raw());
    }

    Client join(const std::string& name, std::int32_t id, double x) {
        auto profile = types::GameProfile::offline(name);
        world::PlayerState state(
            id, profile, {x, 4, 0.5, 0, 0, true}, types::GameMode::Survival,
            world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        for (int cx = -2; cx <= 1; ++cx)
            for (int cz = -2; cz <= 1; ++cz) state.loaded_chunks.insert({cx, cz});
        auto created = ConnectedPlayer::create(types::EntityId(id), profile, 47, "1.8.9", "world",
                                               std::move(state));
        register_online_player(server, created.player, lower_case_name(name));
        sync_viewer_tracking(server.game->tracking, created.player);
        sync_player_visibility_for_target(server.game->tracking, created.player);
        return Client{created.player, std::move(created.outbound)};
    }

    Tally tally(const std::vector<Client*>& clients) {
        Tally t;
        for (Client* c : clients) {
            for (const auto& s : c->player->state.read()->inventory.slots) add(t, s);
            add(t, *c->player->cursor_item.lock());
            for (const auto& s : ender_chest_arc(server.game->sim, c->player->uuid())->copy())
                add(t, s);
        }
        for (const auto& s : chest_container_arc(server.game->sim, "world", kChest)->copy())
            add(t, s);
        server.game->entities.dropped_items.for_each(
            [&](const types::EntityId&, const auto& entry) { add(t, entry.item); });
        return t;
    }
};

World& shared_world() {
    static World* w = new World();  // lives for the whole run
    return *w;
}

std::optional<ItemStack> claimed_item(FuzzedDataProvider& in, const std::vector<ItemStack>& kinds) {
    if (in.ConsumeBool()) return std::nullopt;
    ItemStack s = kinds[in.ConsumeIntegralInRange<std::size_t>(0, kinds.size() - 1)];
    s.count = in.ConsumeIntegralInRange<std::int8_t>(-1, 65);
    return s;
}

// Empties the queue as the connection's writer does; the number of entries.
std::size_t drain(Client& c) {
    std::vector<OutboundPacket> entries;
    std::size_t n = 0;
    while (std::size_t got = c.rx.try_recv_many(entries, 4096)) n += got;
    for (auto& e : entries) {
        if (e.kind() != OutboundPacket::Kind::Packet) continue;
        if (std::holds_alternative<cb::PlayerPosLook>(*e.packet())) {
            std::int32_t v = c.player->pending_teleports.load();
            while (v > 0 && !c.player->pending_teleports.compare_exchange_weak(v, v - 1)) {
            }
        }
    }
    return n;
}

sb::PlayServerbound next_packet(FuzzedDataProvider& in, const std::vector<ItemStack>& kinds) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
        case 1:
        case 2: {
            // Window 0, the chest's 50 (or whatever the server gave) or another id.
            const std::uint8_t window = in.PickValueInArray<std::uint8_t>({0, 0, 50, 50, 51, 1});
            // Mostly the slots of a chest window, sometimes outside or anything.
            std::int16_t slot = in.ConsumeIntegralInRange<std::int16_t>(-1, 62);
            switch (in.ConsumeIntegralInRange<int>(0, 7)) {
                case 0:
                    slot = -999;
                    break;
                case 1:
                    slot = in.ConsumeIntegral<std::int16_t>();
                    break;
                default:
                    break;
            }
            const std::int8_t mode = in.ConsumeIntegralInRange<std::int8_t>(-1, 7);
            const std::int8_t button = in.ConsumeIntegralInRange<std::int8_t>(-1, 9);
            return sb::ClickWindow{window, slot,
                                   button, in.ConsumeIntegral<std::int16_t>(),
                                   mode,   claimed_item(in, kinds)};
        }
        case 3:
            return sb::CloseWindow{in.PickValueInArray<std::uint8_t>({0, 50, 51})};
        case 4:
            return sb::HeldItemChange{in.ConsumeIntegralInRange<std::int16_t>(-1, 9)};
        case 5:
            // Drop the held stack or one item; release a held use.
            return sb::PlayerDigging{in.PickValueInArray<std::uint8_t>({3, 4, 5}), {0, 0, 0}, 0};
        case 6: {
            // A right click on the chest or the ender chest opens it; in the air
            // it uses the held item (armour goes on).
            const int target = in.ConsumeIntegralInRange<int>(0, 2);
            const BlockPos at = target == 0   ? kChest
                                : target == 1 ? kEnderChest
                                              : BlockPos{-1, -1, -1};
            return sb::PlayerBlockPlacement{
                at, static_cast<std::int8_t>(target == 2 ? -1 : 1), claimed_item(in, kinds), 8, 8,
                8};
        }
        case 7:
            // A survival player's creative packets change nothing.
            return sb::CreativeInventoryAction{in.ConsumeIntegralInRange<std::int16_t>(-1, 46),
                                               claimed_item(in, kinds)};
        default: {
            // Near the chest or out of its reach.
            return sb::PlayerPosition{in.ConsumeFloatingPointInRange<double>(-9, 9), 4.0,
                                      in.ConsumeFloatingPointInRange<double>(-9, 9), true};
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = shared_world();
    FuzzedDataProvider in(data, size);
    const auto kinds = item_kinds();
    Client a = w.join("Orvane", 900, 0.5);
    Client b = w.join("DizEraz", 901, 1.5);
    // Fresh contents: each player's starting stacks, a few in the chest.
    for (Client* c : {&a, &b}) {
        c->player->state.lock()->inventory.slots.fill(std::nullopt);
        ender_chest_arc(w.server.game->sim, c->player->uuid())->slots.fill(std::nullopt);
        for (std::size_t i = 0; i < 6; ++i) {
            ItemStack s = kinds[in.ConsumeIntegralInRange<std::size_t>(0, kinds.size() - 1)];
            s.count = static_cast<std::int8_t>(
                in.ConsumeIntegralInRange<int>(1, ItemStack::max_stack_size(s.item_id)));
            c->player->state.lock()
                ->inventory.slots[in.ConsumeIntegralInRange<std::size_t>(9, 44)] = s;
        }
    }
    {
        auto chest = chest_container_arc(w.server.game->sim, "world", kChest);
        std::lock_guard g(chest->mutex);
        chest->slots.fill(std::nullopt);
        chest->slots[0] = ItemStack{1, 64, 0, std::nullopt};
        chest->slots[1] = ItemStack{1, 20, 0, kNamed};
        chest->slots[5] = ItemStack{262, 33, 0, std::nullopt};
    }
    const Tally before = w.tally({&a, &b});

    std::size_t steps = 0;
    while (in.remaining_bytes() > 0 && steps++ < 64) {
        const int who = in.ConsumeIntegralInRange<int>(0, 9);
        if (who == 9 && !b.closed) {
            // The second player leaves as a disconnect tears him down.
            drain(b);
            network::PlayerSessionGuard guard(w.owner, b.player);
            guard.cleanup();
            b.closed = true;
            drain(b);  // what the teardown itself queued before the close
            continue;
        }
        if (who == 8) {
            (void)w.server.handle->teleport_player(a.player->uuid(), {0.5, 4, 0.5, 0, 0, true});
            continue;
        }
        Client& c = who < 5 || b.closed ? a : b;
        play::handler::handle_play_packet(w.server, c.player, next_packet(in, kinds));
        if (in.ConsumeBool()) drain(c);
    }
    // The tick's refresh of chest viewers runs between packets in the server.
    flush_dirty_chest_viewers(w.server.game->sim);

    drain(a);
    if (b.closed) {
        if (drain(b) != 0) std::abort();  // queued for a player after his close
    } else {
        drain(b);
    }
    if (w.tally({&a, &b}) != before) std::abort();  // an item came or went
    if (a.player->pending_teleports.load() != 0 || b.player->pending_teleports.load() != 0)
        std::abort();

    // Leave as the connection would, and clear what stays in the world.
    for (Client* c : {&a, &b}) {
        if (c->closed) continue;
        network::PlayerSessionGuard guard(w.owner, c->player);
        guard.cleanup();
    }
    despawn_dropped_items_in_world(w.server.game->world_sim, "world");
    w.ac->clear_calls();
    return 0;
}
