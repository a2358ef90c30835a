// The digging packet: reach and game-mode rules, the anticheat's say on every
// step, plug-in vetoes, the break with its partner half and the chest it may
// take along; refused breaks are put right on the client.
#include <algorithm>
#include <array>
#include <cmath>
#include <ranges>

#include "orvane/anticheat/engine.hpp"
#include "orvane/anticheat/mining.hpp"
#include "orvane/common/saturate.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/anticheat_bridge/block_lookup.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/play/items.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/combat.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server::play::handler {

using namespace types::versions;

namespace {

namespace cb = protocol::packets::play::clientbound;
using types::BlockPos;
using types::GameMode;

// Squared distances from the eye to the block's centre, which saves a square root: 5.5 blocks
// gives 30.25 and 7.5 gives 56.25.
constexpr double kReachSq = 30.25;
constexpr double kCreativeReachSq = 56.25;
constexpr std::uint64_t kInstantEchoMs = 1500;

void remember_instant(ServerInner& server, ConnectedPlayer& p, const BlockPos& pos,
                      std::uint16_t state) {
    // One record per player: a second instant break overwrites the first, whose finish packet is
    // then no longer recognised.
    auto g = p.last_instant_break.lock();
    *g = DigProgress{pos, server.engine_ms(), types::BlockState(state)};
}

// The client finishing a dig the server already completed.
bool take_instant_echo(ServerInner& server, ConnectedPlayer& p, const BlockPos& pos) {
    // A match clears the record, so one break excuses one finish packet. Another position or an
    // expired record returns false and leaves it in place.
    auto g = p.last_instant_break.lock();
    if (!*g || (*g)->position != pos) return false;
    const std::uint64_t now = server.engine_ms();
    // The first test keeps the unsigned subtraction from wrapping when the clock reads earlier
    // than the record. For a break at 1000, a finish at 2500 is accepted and one at 2501 is not.
    if (now > (*g)->started_ms && now - (*g)->started_ms > kInstantEchoMs) return false;
    g->reset();
    return true;
}

// Shifts by one so that 0 can mean "never" for the readers of dig_started_ms: engine time 0 is
// stored as 1. The largest value stays as it is, since adding one would wrap it to 0.
std::uint64_t stamp(std::uint64_t ms) {
    return ms == UINT64_MAX ? ms : ms + 1;
}

// Sends what the world holds now, not what the caller saw earlier. The fallback serves when the
// lookup yields nothing; without one, no packet goes out.
void resend(ConnectedPlayer& p, const world::World& w, const BlockPos& pos,
            std::optional<std::uint16_t> fallback = std::nullopt) {
    auto s = w.get_block_if_loaded_or_empty(pos);
    if (!s) s = fallback;
    if (s) p.send(cb::BlockChange{pos, types::BlockState(*s)});
}

// The defaults describe a bare hand, and held_tool returns them for a missing item as well as for
// a stack with id or count below 1.
struct Held {
    std::int16_t tool = 0;
    std::uint8_t efficiency = 0;
};

Held held_tool(const std::optional<types::ItemStack>& item) {
    Held h;
    if (!item || item->item_id < 1 || item->count < 1) return h;
    h.tool = item->item_id;
    h.efficiency = combat::enchant_level(*item, 32);
    return h;
}

// Gathers the findings and turns them into a verdict with two answers for the caller: removed
// means stop at once, cancel means put the block back. Without an anticheat the verdict is a
// default one.
anticheat_bridge::BridgeVerdict dig_check(ServerInner& server,
                                          const std::shared_ptr<ConnectedPlayer>& p,
                                          const std::string& world, const BlockPos& pos,
                                          std::uint8_t status, std::uint8_t face, const Held& held,
                                          bool aqua) {
    if (!server.anticheat) return {};
    const anticheat_bridge::SingleWorldBlockLookup lookup(world, server.worlds.get());
    auto findings = server.anticheat->check_dig_with_tool_ext(
        p->uuid(), world, pos, lookup, status, face, held.tool, held.efficiency, aqua,
        server.engine_ms(), server.current_tick());
    return anticheat_bridge::process_violations(server, p, std::move(findings));
}

// Takes a block id, not a state; callers shift the state right by 4 first.
bool is_double_block(std::uint16_t id) {
    return id == 26 || id == 64 || id == 71 || id == 175 || (id >= 193 && id <= 197);
}

void break_block(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& p,
                 const std::string& world_name, world::World& w, const BlockPos& pos,
                 std::uint16_t state, bool instant) {
    if (instant) remember_instant(server, *p, pos, state);
    std::vector<anticheat::BlockBreak> removed{{pos, state}};
    // The partner may lie outside the world's height: the lower half of a stacked block at y 255
    // has its partner at 256.
    if (auto partner = double_block_partner_pos(pos, state);
        partner && partner->y >= 0 && partner->y <= 255) {
        // The mask ignores the low three bits, so 8 is left only for the same id with the opposite
        // half bit. 0x401 and 0x408 differ by 0x009, masked to 8, and match. Two lower halves,
        // 0x401 and 0x401, give 0, so the neighbour stays.
        if (auto s = w.get_block_if_loaded_or_empty(*partner); s && ((state ^ *s) & 0xFFF8) == 8)
            removed.emplace_back(*partner, *s);
    }
    // The breaks are on record before the world loses the blocks: a move
    // judged on another thread meanwhile sees either a block or its record.
    if (server.anticheat)
        server.anticheat->record_recent_block_breaks_by(world_name, removed, p->uuid());
    const std::uint16_t id = state >> 4;
    for (const auto& at : removed | std::views::keys) {
        w.set_block(at, 0);
        // Runs for the dug position and not for a partner, after the block has become air, with
        // the old state and 0 as the new one.
        if (at == pos && server.game && (id == 54 || id == 146 || id == 130))
            evict_replaced_chest(server.game->sim, world_name, pos, state, 0);
        broadcast_world(server, world_name, cb::BlockChange{at, types::AIR});
    }
}

void dig(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& p,
         const std::string& world_name, world::World& w, std::uint8_t status, const BlockPos& pos,
         std::uint8_t face) {
    // Anything but a start ends the dig, even if the packet is refused further down. arm_swing
    // reads this flag to tell digging swings from others.
    if (status != 0) p->digging.store(false, std::memory_order_release);
    if (pos.y < 0 || pos.y > 255) {
        p->digging.store(false, std::memory_order_release);
        return;
    }
    GameMode mode;
    std::optional<types::ItemStack> item;
    bool aqua = false, sneaking = false;
    double x = 0, y = 0, z = 0;
    {
        // Mode, item, helmet and position are copied under one lock, so they belong to the same
        // moment. It is released before the anticheat and the plug-ins run.
        auto s = p->state.read();
        mode = s->gamemode;
        const auto& inv = s->inventory;
        // The hotbar is slots 36 to 44; the clamp keeps a larger held slot from indexing past it.
        item = inv.slots[36 + std::min<std::size_t>(inv.held_slot, 8)];
        if (const auto& helmet = inv.slots[5]; helmet && helmet->item_id >= 1 && helmet->count >= 1)
            aqua = combat::enchant_level(*helmet, 6) > 0;
        x = s->location.x, y = s->location.y, z = s->location.z;
        sneaking = s->sneaking;
    }
    const bool dead = p->dead.load(std::memory_order_acquire);
    if (dead || mode == GameMode::Spectator) {
        p->digging.store(false, std::memory_order_release);
        // A dead player gets the block back, while a spectator's packet ends without an answer.
        if (dead) resend(*p, w, pos);
        return;
    }
    const std::uint64_t now = server.engine_ms();
    if (status == 0) {
        p->dig_started_ms.store(stamp(now), std::memory_order_release);
        p->digging.store(true, std::memory_order_release);
    }
    // While a teleport is pending the dig is not judged by reach or tool. The block is sent back,
    // and a start is reported as ignored so that the anticheat does not count on it.
    if (server.anticheat && server.anticheat->has_pending_teleport(p->uuid())) {
        if (status == 0) server.anticheat->on_ignored_dig_start(p->uuid(), pos, now);
        resend(*p, w, pos);
        return;
    }
    const Held held = held_tool(item);
    const double eye = y + eye_height(sneaking, p->protocol_version);
    const double d = block_center_dist_sq(x, eye, z, pos);
    const double limit = mode == GameMode::Creative ? kCreativeReachSq : kReachSq;
    const auto current = w.get_block_if_loaded_or_empty(pos);
    if (!current) return;
    // Written as a negated "within" so that a distance that is not a number is refused too; "d >
    // limit" would let it through.
    if (!(d <= limit)) {
        // The dig is refused whatever the verdict says, so the result is dropped; the call is
        // there for its findings. States 0 to 15 have block id 0, so 16 and up means not air.
        if (mode == GameMode::Survival && *current >= 16)
            (void)dig_check(server, p, world_name, pos, status, face, held, aqua);
        p->send(cb::BlockChange{pos, types::BlockState(*current)});
        return;
    }
    const std::uint16_t old_state = *current;
    // An instant break is completed on the start packet, yet the client may still send its finish.
    // That packet now meets air, and ending here keeps it from being judged as a new dig.
    if (status == 2 && face < 6) {
        if (auto again = w.get_block_if_loaded_or_empty(pos);
            again && *again < 16 && take_instant_echo(server, *p, pos))
            return;
    }
    if (status == 0) {
        plugin::PlayerInteractEvent event;
        // Plug-ins see no item for an empty hand, and a face outside 0 to 5 reaches them as 255.
        if (item && item->item_id >= 1 && item->count >= 1) event.item = item;
        event.block = pos;
        event.uuid = p->uuid();
        event.right_click = false;
        event.face = face < 6 ? face : 255;
        server.event_bus->fire(event);
        if (event.cancelled) {
            if (server.anticheat) server.anticheat->on_ignored_dig_start(p->uuid(), pos, now);
            resend(*p, w, pos, old_state);
            return;
        }
    }
    // Adventure breaks nothing further down, so its digs are not judged here.
    if (mode != GameMode::Adventure) {
        const auto verdict = dig_check(server, p, world_name, pos, status, face, held, aqua);
        if (verdict.removed) return;
        if (verdict.cancel) {
            resend(*p, w, pos, old_state);
            return;
        }
    }
    // Read again because plug-in handlers and the check ran since the first read. All that follows
    // uses this state; a block that has become air in the meantime needs no break.
    const auto read = w.get_block_if_loaded_or_empty(pos);
    if (!read || (*read >> 4) == 0) return;
    const std::uint16_t state = *read;
    const std::uint16_t id = state >> 4;
    bool unbreakable = false, instant = false;
    switch (mode) {
        case GameMode::Adventure:
            if (status != 1) resend(*p, w, pos, state);
            return;
        // Creative breaks on the start packet. The instant flag stays false, so no record for a
        // finish packet is kept.
        case GameMode::Creative:
            if (status != 0) return;
            break;
        default:
            if (status == 1) return;
            if (status == 2) {
                // A finish on such a block still goes through the break event, but the flag makes
                // the refusal below certain and the client gets its block back. A start on one
                // simply ends, as nothing is broken yet.
                unbreakable = is_survival_unbreakable_block(id);
                break;
            }
            if (is_survival_unbreakable_block(id)) return;
            {
                const auto [haste, fatigue] =
                    p->raw_mining_effect_amplifiers(server.current_tick());
                double px = 0, py = 0, pz = 0;
                bool ground = false;
                {
                    auto s = p->state.read();
                    px = s->location.x, py = s->location.y, pz = s->location.z;
                    ground = s->location.on_ground;
                }
                // The block one above the feet: at y 64.2 the feet are in 64 and the head in 65.
                // The saturating floor keeps huge coordinates within the integer range.
                const BlockPos head =
                    BlockPos{common::saturating_floor_i32(px), common::saturating_floor_i32(py),
                             common::saturating_floor_i32(pz)}
                        .offset(0, 1, 0);
                const auto h = w.get_block_if_loaded_or_empty(head);
                const bool in_water = h && ((*h >> 4) == 8 || (*h >> 4) == 9);
                // A block that takes longer is left alone here; its finish packet breaks it.
                if (!is_instant_break(id, held.tool, held.efficiency, haste, fatigue, ground,
                                      in_water))
                    return;
                instant = true;
            }
            break;
    }
    plugin::BlockBreakEvent event;
    event.uuid = p->uuid();
    event.pos = pos;
    event.block = types::BlockState(state);
    server.event_bus->fire(event);
    // Handlers may have moved the player to another world. Then nothing is broken, and nothing is
    // resent either, since the position would name a block in the wrong world.
    if (!unbreakable && !event.cancelled && p->current_world() == world_name) {
        break_block(server, p, world_name, w, pos, state, instant);
        return;
    }
    if (p->current_world() != world_name) return;
    resend(*p, w, pos, state);
    // The client already shows the hole; the movement checks must know.
    if (server.anticheat) server.anticheat->on_refused_block_break(p->uuid(), pos, now);
}

}  // namespace

double eye_height(bool sneaking, std::int32_t protocol) {
    if (!sneaking) return 1.62;
    return protocol >= v1_14 ? 1.27 : 1.54;
}

// Adding 0.5 moves from the block's corner to its centre. An eye at 65.62 straight above the
// centre of block y 64 is 1.12 away, so the result is about 1.25.
double block_center_dist_sq(double x, double y, double z, const BlockPos& b) {
    const double dx = x - (b.x + 0.5), dy = y - (b.y + 0.5), dz = z - (b.z + 0.5);
    return dx * dx + dy * dy + dz * dz;
}

// Says where the other half would be, not that it is there; callers must test the height and the
// block found. For id 26 the low two bits pick a horizontal step and the half bit reverses it:
// from x 10, state bits 1 lead to x 9 and bits 9 to x 11. Other double blocks step up or down.
std::optional<BlockPos> double_block_partner_pos(const BlockPos& pos, std::uint16_t state) {
    const std::uint16_t id = state >> 4;
    const bool upper = (state & 0x8) != 0;
    if (id == 26) {
        static constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> kOffsets{
            {{0, 1}, {-1, 0}, {0, -1}, {1, 0}}};
        const auto [dx, dz] = kOffsets[state & 3];
        return upper ? pos.offset(-dx, 0, -dz) : pos.offset(dx, 0, dz);
    }
    if (is_double_block(id) && id != 26) return pos.offset(0, upper ? -1 : 1, 0);
    return std::nullopt;
}

bool is_survival_unbreakable_block(std::uint16_t id) {
    switch (id) {
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 36:
        case 90:
        case 119:
        case 120:
        case 137:
        case 166:
            return true;
        default:
            return false;
    }
}

// The 1.8 rule for a start packet that breaks at once: damage per tick of the
// held tool, enchantment and effects reaching the block's hardness.
bool is_instant_break(std::uint16_t id, std::int16_t tool_id, std::uint8_t efficiency,
                      std::optional<std::uint8_t> haste, std::optional<std::uint8_t> fatigue,
                      bool on_ground, bool head_in_water) {
    // The clamp comes before the cast: -1 would otherwise become 65535, and now counts as 0, the
    // bare hand.
    const auto item = static_cast<std::uint16_t>(std::max<std::int16_t>(tool_id, 0));
    return anticheat::is_vanilla_instant_break(id, item, efficiency, haste, fatigue, on_ground,
                                               head_in_water);
}

// Puts back both halves of a block the client has already changed on its side. Each half is also
// reported as a cancelled placement, so the anticheat does not go on with the client's version.
void revert_client_toggleable_block(ServerInner& server,
                                    const std::shared_ptr<ConnectedPlayer>& player,
                                    const world::World& w, const BlockPos& pos, std::uint16_t state,
                                    std::uint64_t now_ms) {
    player->send(cb::BlockChange{pos, types::BlockState(state)});
    if (server.anticheat) server.anticheat->on_cancelled_block_place(player->uuid(), pos, now_ms);
    if (!is_double_block(state >> 4)) return;
    const auto partner = double_block_partner_pos(pos, state);
    if (!partner || partner->y < 0 || partner->y > 255) return;
    // The partner is sent as the world has it, matching half or not, because the aim is to show
    // the true block.
    const auto s = w.get_block_if_loaded_or_empty(*partner);
    if (!s) return;
    player->send(cb::BlockChange{*partner, types::BlockState(*s)});
    if (server.anticheat)
        server.anticheat->on_cancelled_block_place(player->uuid(), *partner, now_ms);
}

void handle_digging(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                    std::uint8_t status, const BlockPos& position, std::uint8_t face) {
    const std::string world_name = player->current_world();
    auto w = server.worlds->get_world(world_name);
    if (!w) return;
    // Only 0, 1 and 2 concern a block and go through the reach rules. Statuses 3 to 6 act on the
    // player's items and ignore position and face.
    switch (status) {
        case 3:
        case 4:
            drop_held_item(server, player, status == 3);
            return;
        case 5:
            release_used_item(server, player);
            return;
        case 6:
            swap_hands(server, player);
            return;
        case 0:
        case 1:
        case 2:
            dig(server, player, world_name, *w, status, position, face);
            return;
        default:
            if (server.anticheat) {
                // Other statuses change nothing in the world. They are shown to the anticheat
                // without a tool, and the verdict is not needed.
                const anticheat_bridge::SingleWorldBlockLookup lookup(world_name,
                                                                      server.worlds.get());
                auto findings = server.anticheat->check_dig_with_tool(
                    player->uuid(), world_name, position, lookup, status, face, std::nullopt, 0,
                    server.engine_ms(), server.current_tick());
                (void)anticheat_bridge::process_violations(server, player, std::move(findings));
            }
            return;
    }
}

}  // namespace orvane::server::play::handler
