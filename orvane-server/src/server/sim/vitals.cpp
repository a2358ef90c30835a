// The vitals phase. Each player's locks are taken one at a time; packets,
// events and calls into other parts happen with none held.
#include "orvane/server/sim/vitals.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "../player/record_lines.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/combat.hpp"
#include "orvane/server/sim/potions.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

// Runs one tick of bodily upkeep for each player in a snapshot. The order is fixed: hurt cooldown,
// effect expiry, regeneration, poison, wither, void damage, natural healing, then eating and
// drinking, with the dead flag read again along the way. Health and food sit under the state lock,
// while hurt state, effects, absorption and item use have locks of their own. Changes are made
// under a lock, the packet is copied out, and it is sent after release. Wither and void go through
// the damage_player hook, whereas poison has its own path here because it must leave health at 1.
constexpr std::int8_t kRegeneration = 10;
constexpr std::int8_t kResistance = 11;
constexpr std::int8_t kFireResistance = 12;
constexpr std::int8_t kPoison = 19;
constexpr std::int8_t kWither = 20;
constexpr std::int8_t kAbsorption = 22;
constexpr std::int8_t kInstantHealth = 6;
constexpr std::int8_t kInstantDamage = 7;

struct FoodRow {
    std::int16_t id;
    FoodValue value;
};

constexpr std::array<FoodRow, 24> kFoods{{
    {260, {4, 2.4F}}, {282, {6, 7.2F}},   {297, {5, 6.0F}}, {319, {3, 1.8F}}, {320, {8, 12.8F}},
    {322, {4, 9.6F}}, {349, {2, 0.4F}},   {350, {5, 6.0F}}, {357, {2, 0.4F}}, {360, {2, 1.2F}},
    {363, {3, 1.8F}}, {364, {8, 12.8F}},  {365, {2, 1.2F}}, {366, {6, 7.2F}}, {367, {4, 0.8F}},
    {391, {3, 3.6F}}, {392, {1, 0.6F}},   {393, {5, 6.0F}}, {400, {8, 4.8F}}, {411, {3, 1.8F}},
    {412, {5, 6.0F}}, {413, {10, 12.0F}}, {423, {2, 1.2F}}, {424, {6, 9.6F}},
}};

bool takes_damage(types::GameMode mode) {
    return mode == types::GameMode::Survival || mode == types::GameMode::Adventure;
}

// Halves the interval for each amplifier step: a base of 50 gives 50, 25, 12 and so on, down to 1.
// The result is never 0, since callers use it as a divisor. The cap of 31 keeps the shift within
// 32 bits.
std::uint8_t period(std::uint32_t base, std::int8_t amplifier) {
    const int a = std::min<int>(std::max<int>(amplifier, 0), 31);
    return static_cast<std::uint8_t>(std::max<std::uint32_t>(base >> a, 1));
}

// A copy taken under a single read lock, so its fields belong to the same moment. It can be out of
// date once the lock is gone, so writers test again under their own lock.
struct Body {
    float health = 0;
    std::int32_t food = 0;
    float saturation = 0;
    types::GameMode mode;
    bool invulnerable = false;
    types::Location location;
};

Body read_body(const ConnectedPlayer& p) {
    auto lock = p.state.read();
    return Body{
        lock->health,  lock->food, lock->saturation, lock->gamemode, lock->abilities.invulnerable,
        lock->location};
}

cb::UpdateHealth health_packet(const world::PlayerState& s) {
    return cb::UpdateHealth{s.health, s.food, s.saturation};
}

void broadcast_metadata(WorldSimContext& ctx, const PlayerPtr& p) {
    broadcast_world(ctx.server(), p->current_world(),
                    cb::EntityMetadataPacket{p->entity_id.raw(), p->current_metadata()});
}

// Heals by `amount` up to the maximum when 0 < health < 20; true when it healed.
bool heal(const PlayerPtr& p, float amount, bool require_alive_health) {
    std::optional<cb::UpdateHealth> packet;
    {
        auto lock = p->state.lock();
        const float h = lock->health;
        // Tested under the same lock as the write, so a death that came after the caller's own
        // check is not healed away. Without the flag the heal is applied at any health, still
        // capped at the maximum.
        if (require_alive_health && !(h > 0.0F && h < kMaxHealth)) return false;
        lock->health = std::min(h + amount, kMaxHealth);
        packet = health_packet(*lock);
    }
    p->send(*packet);
    return true;
}

// A slot number beyond the inventory reads as empty instead of indexing past the array.
std::optional<types::ItemStack> slot_item(const world::PlayerState& s, std::size_t slot) {
    if (slot >= world::kInventorySlots) return std::nullopt;
    return s.inventory.slots[slot];
}

// True while the item being used is still the one in hand. The count is left out on purpose of the
// comparison: a stack that grows or shrinks does not interrupt the use, as long as one item
// remains.
bool still_held(const world::PlayerState& s, const ActiveItemUse& use) {
    // Hotbar positions start at inventory slot 36, so held_slot 2 is slot 38. Switching to another
    // position ends the match even if the same item lies there.
    if (std::size_t{s.inventory.held_slot} + 36 != use.inventory_slot) return false;
    const auto item = slot_item(s, use.inventory_slot);
    if (!item || item->item_id <= 0 || item->count <= 0) return false;
    return item->item_id == use.item.item_id && item->damage == use.item.damage &&
           item->nbt == use.item.nbt;
}

// Unlike still_held, this compares the count too, so that taking a single item off the stack shows
// as a change. Two empty slots are equal.
bool same_slot(const std::optional<types::ItemStack>& a, const std::optional<types::ItemStack>& b) {
    if (!a || !b) return !a && !b;
    return a->item_id == b->item_id && a->damage == b->damage && a->count == b->count &&
           a->nbt == b->nbt;
}

void add_food(const PlayerPtr& p, std::int32_t food, float saturation) {
    cb::UpdateHealth packet;
    {
        auto lock = p->state.lock();
        lock->food = std::min(lock->food + food, 20);
        // Saturation may not exceed food, and the cap uses the food just raised. From food 5 and
        // saturation 3, adding 4 and 9.6 gives food 9 and saturation 9, not 12.6.
        lock->saturation = std::min(lock->saturation + saturation, static_cast<float>(lock->food));
        packet = health_packet(*lock);
    }
    p->send(packet);
}

// Applies what eating or drinking does. It leaves the inventory alone: the caller has already
// removed the item, or has decided to keep it for a creative player. The item passed in may be one
// that the consume event put in place of the original.
void finish_effects(WorldSimContext& ctx, const PlayerPtr& p, std::string_view sound,
                    const types::ItemStack& item) {
    const auto eid = p->entity_id.raw();
    p->send(cb::EntityStatus{eid, 9});
    const Body body = read_body(*p);
    broadcast_world(ctx.server(), p->current_world(),
                    cb::SoundEffect{std::string(sound), sim_units::sound_coord(body.location.x),
                                    sim_units::sound_coord(body.location.y),
                                    sim_units::sound_coord(body.location.z), 0.5F, 63});
    switch (item.item_id) {
        case 322:
            if (item.damage == 1) {
                ctx.hooks.add_potion_effect(p, kRegeneration, 4, 600);
                ctx.hooks.add_potion_effect(p, kAbsorption, 0, 2400);
                ctx.hooks.add_potion_effect(p, kResistance, 0, 6000);
                ctx.hooks.add_potion_effect(p, kFireResistance, 0, 6000);
            } else {
                ctx.hooks.add_potion_effect(p, kRegeneration, 1, 100);
                ctx.hooks.add_potion_effect(p, kAbsorption, 0, 2400);
            }
            // Shared by both variants of 322, which differ in effects but not in food. The return
            // keeps the table's row for 322 from feeding the player a second time.
            add_food(p, 4, 9.6F);
            return;
        case 335:
            ctx.sim.hooks.clear_potion_effects(p);
            return;
        case 373:
            for (const combat::ItemPotionEffect& e : combat::potion_effects_from_item(item)) {
                // Limits the shift: amplifier 1 heals 4 << 1 = 8 or harms 6 << 1 = 12, and from
                // amplifier 4 up the amounts stay at 64 and 96.
                const int level = std::min<int>(std::max<int>(e.amplifier, 0), 4);
                if (e.effect_id == kInstantHealth) {
                    heal(p, static_cast<float>(4 << level), false);
                } else if (e.effect_id == kInstantDamage) {
                    ctx.hooks.damage_player(p->uuid(), static_cast<float>(6 << level), std::nullopt,
                                            plugin::DamageCause::Effect);
                } else if (e.duration > 0) {
                    // Lasting effects receive the amplifier as read, not the limited level. An
                    // effect without duration is dropped.
                    ctx.hooks.add_potion_effect(p, e.effect_id, e.amplifier, e.duration);
                }
            }
            return;
        default:
            if (auto f = food_value(item.item_id)) add_food(p, f->food, f->saturation);
            return;
    }
}

// Deals one point of poison damage after armor and resistance. The hurt state is examined twice,
// before and after the event, because no lock is held while handlers run.
void poison_hit(WorldSimContext& ctx, const PlayerPtr& p, std::uint64_t tick) {
    std::array<std::optional<types::ItemStack>, 4> armor;
    {
        auto lock = p->state.read();
        // Armor is in inventory slots 5 to 8.
        for (std::size_t i = 0; i < 4; ++i) armor[i] = lock->inventory.slots[5 + i];
    }
    const std::uint8_t epf = combat::compute_protection_epf(armor, plugin::DamageCause::Effect);
    // Each protection point takes off 3 percent: 10 points leave 0.7, and from 34 points on
    // nothing is left.
    double factor = epf != 0 ? std::max(1.0 - 0.03 * epf, 0.0) : 1.0;
    if (auto res = p->effect_amplifier(kResistance, tick)) {
        const int a = std::max<int>(static_cast<std::int8_t>(*res), 0);
        // Multiplied with the armor factor: amplifier 0 leaves 0.8, and amplifier 4 leaves 0,
        // which ends the hit at the next test.
        factor *= std::max(1.0 - 0.2 * (a + 1), 0.0);
    }
    const float hit = static_cast<float>(1.0 * factor);
    if (!(hit > 0.0F) || !std::isfinite(hit)) return;
    {
        auto g = p->hurt_state.lock();
        // A hit no stronger than the last one is dropped while more than 10 hurt ticks remain, and
        // no event is fired for it.
        if (g->last_damage >= hit && g->hurt_ticks > 10) return;
    }
    plugin::PlayerDamageEvent event;
    event.uuid = p->uuid();
    event.amount = hit;
    event.cause = plugin::DamageCause::Effect;
    ctx.server().event_bus->fire(event);
    // Handlers may have rewritten the amount, so it is checked afresh. The negated comparison also
    // turns away NaN.
    if (event.cancelled || !(event.amount > 0.0F) || !std::isfinite(event.amount)) return;
    // The player may have died while the handlers ran.
    if (p->dead.load(std::memory_order_acquire)) return;

    bool full = false;
    float applied = event.amount;
    {
        auto g = p->hurt_state.lock();
        if (g->hurt_ticks <= 10) {
            full = true;
            g->hurt_ticks = 20;
        } else {
            // Within the cooldown only the excess over the last hit counts: 1.5 after 1.0 applies
            // 0.5. The cooldown is not restarted, but the stronger hit becomes the new mark to
            // beat.
            applied = event.amount - g->last_damage;
            if (!(applied > 0.0F)) return;
        }
        g->last_damage = event.amount;
    }
    float absorption_before = 0;
    {
        auto g = p->absorption.lock();
        absorption_before = *g;
        if (*g > 0) {
            // Absorption is used up before health: 1.0 damage against 0.4 absorption leaves 0.6
            // for health.
            const float soak = std::min(applied, *g);
            *g = std::max(*g - soak, 0.0F);
            applied -= soak;
        }
    }
    cb::UpdateHealth packet;
    types::Location at;
    {
        auto lock = p->state.lock();
        // Health of 1.5 hit for 1.0 stops at 1, so poison alone does not kill.
        lock->health = std::max(lock->health - applied, 1.0F);
        packet = health_packet(*lock);
        at = lock->location;
    }
    if (absorption_before > 0) broadcast_metadata(ctx, p);
    p->send(packet);
    // A hit that only topped up an earlier one changes health without the hurt status or sound.
    if (!full) return;
    const std::string world = p->current_world();
    broadcast_world(ctx.server(), world, cb::EntityStatus{p->entity_id.raw(), 2});
    const float pitch = 0.85F + 0.3F * ctx.hooks.random_unit();
    ctx.sim.hooks.play_sound_world(world, "game.player.hurt", at.x, at.y, at.z, 1.0F, pitch);
}

// Counts consecutive qualifying ticks and heals one point when the count reaches
// kNaturalRegenTicks. Losing the conditions for a single tick throws the progress away.
void natural_regen(const PlayerPtr& p, bool spared) {
    bool qualifies = false;
    if (!spared) {
        const Body body = read_body(*p);
        qualifies = takes_damage(body.mode) && body.health > 0.0F && body.health < kMaxHealth &&
                    body.food >= kNaturalRegenMinFood;
    }
    auto& count = p->regen_ticks;
    std::uint16_t was = count.load(std::memory_order_acquire);
    if (!qualifies) {
        // Only a death or a respawn writes beside this pass, and only a 0.
        if (was != 0) count.store(0, std::memory_order_release);
        return;
    }
    // A death's or a respawn's 0 between the read and the count is counted from.
    std::uint16_t next = 0;
    bool due = false;
    do {
        // Stays at the maximum rather than wrapping around to 0.
        next = was < std::numeric_limits<std::uint16_t>::max() ? static_cast<std::uint16_t>(was + 1)
                                                               : was;
        due = next >= kNaturalRegenTicks;
        // The count restarts in the same exchange that finds it due, so one full count gives one
        // heal.
        if (due) next = 0;
    } while (!count.compare_exchange_weak(was, next, std::memory_order_acq_rel,
                                          std::memory_order_acquire));
    // Health is tested again inside heal, since the reading above is no longer covered by a lock.
    if (due) heal(p, 1.0F, true);
}

// Carries an item use to its end. A use whose item left the hand is cancelled, one that is not yet
// due waits for a later tick, and a finished one fires the event, takes one item unless the player
// is creative, and applies the effects.
void consume_step(WorldSimContext& ctx, const PlayerPtr& p, std::uint64_t tick) {
    if (!p->active_item_use.flagged()) return;
    std::optional<ActiveItemUse> use;
    {
        auto g = std::as_const(*p).active_item_use.lock();
        use = *g;
    }
    if (!use) return;
    bool valid = false;
    bool spectator = false;
    {
        auto lock = p->state.read();
        valid = still_held(*lock, *use);
        spectator = lock->gamemode == types::GameMode::Spectator;
    }
    if (!valid || spectator) {
        ctx.sim.hooks.clear_active_item_use(p);
        return;
    }
    // Uses of another kind stay active: they are only watched for a lost item above.
    if (use->kind != 1) return;
    // The sum stops at the maximum, since a wrapped due tick would lie in the past and finish the
    // use at once.
    const std::uint64_t duration = use->duration;
    const std::uint64_t due = use->start_tick > std::numeric_limits<std::uint64_t>::max() - duration
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : use->start_tick + duration;
    if (tick < due) return;

    const std::size_t slot = use->inventory_slot;
    // Taken before the event, so that a cancelled one can be judged by whether the slot changed.
    std::optional<types::ItemStack> before;
    {
        auto lock = p->state.read();
        before = slot_item(*lock, slot);
    }
    // Cleared before the event is fired, so the same use is not completed again on the next tick.
    ctx.sim.hooks.clear_active_item_use(p);
    plugin::PlayerItemConsumeEvent event;
    event.item = use->item;
    event.uuid = p->uuid();
    event.slot = slot;
    ctx.server().event_bus->fire(event);
    // Sound and effects follow the event's item, while the item taken from the slot is still
    // matched against the original use. An event left with no item falls back to a default stack.
    const types::ItemStack item = event.item.value_or(types::ItemStack{});
    const std::string_view sound =
        item.item_id == 373 || item.item_id == 335 ? "random.drink" : "random.burp";

    if (event.cancelled) {
        std::optional<types::ItemStack> after;
        {
            auto lock = p->state.read();
            after = slot_item(*lock, slot);
        }
        // After a cancelled event an untouched slot means nothing was consumed, so nothing is
        // shown. If a handler changed the slot itself, the client still gets the finish status and
        // the sound, but no effects are applied.
        if (same_slot(before, after)) return;
        p->send(cb::EntityStatus{p->entity_id.raw(), 9});
        const Body body = read_body(*p);
        broadcast_world(ctx.server(), p->current_world(),
                        cb::SoundEffect{std::string(sound), sim_units::sound_coord(body.location.x),
                                        sim_units::sound_coord(body.location.y),
                                        sim_units::sound_coord(body.location.z), 0.5F, 63});
        return;
    }

    bool creative = false;
    {
        auto lock = p->state.read();
        creative = lock->gamemode == types::GameMode::Creative;
        // Read again because handlers may have changed the game mode or the inventory.
        valid = still_held(*lock, *use);
    }
    if (creative) {
        if (valid) finish_effects(ctx, p, sound, item);
        return;
    }
    std::optional<types::ItemStack> remaining;
    {
        auto lock = p->state.lock();
        // The final check shares the write lock with the removal, so the item cannot be swapped
        // between the two.
        if (!still_held(*lock, *use)) return;
        const auto& held = lock->inventory.slots[slot];
        if (!held) return;
        types::ItemStack left = *held;
        left.count = static_cast<std::int8_t>(left.count - 1);
        // Taking the last item leaves remaining empty, which clears the slot and is also what both
        // packets below carry.
        if (left.count > 0) remaining = left;
        lock->inventory.set_slot(slot, remaining);
    }
    p->send(cb::SetSlot{0, static_cast<std::int16_t>(slot), remaining});
    // The player himself is left out, as the slot packet above already told him.
    broadcast_world_except(ctx.server(), p->current_world(), p->uuid(),
                           cb::EntityEquipment{p->entity_id.raw(), 0, remaining});
    finish_effects(ctx, p, sound, item);
}

// Runs the whole upkeep of one player in a fixed order. Effects are swept before they act, so one
// that ends on this tick does nothing more.
void tick_one(WorldSimContext& ctx, const PlayerPtr& p, std::uint64_t tick, bool tenth_tick) {
    if (p->dead.load(std::memory_order_acquire)) return;

    // Most players are not hurt and have no effects: their flags, kept by
    // every write, spare the locks.
    if (p->hurt_state.flagged()) {
        auto g = p->hurt_state.lock();
        if (g->hurt_ticks > 0) {
            --g->hurt_ticks;
            // Forgetting the last hit along with the cooldown lets the next one count in full.
            if (g->hurt_ticks == 0) g->last_damage = 0;
        }
    }

    std::vector<std::int8_t> ended;
    std::optional<std::int8_t> regen, poison, wither;
    if (p->potion_effects.flagged()) {
        auto g = p->potion_effects.lock();
        if (!g->empty()) {
            for (auto it = g->begin(); it != g->end();) {
                // An effect is over on the tick equal to its expiry: one set to expire at 500 last
                // acts on tick 499.
                if (it->second.second <= tick) {
                    ended.push_back(it->first);
                    it = g->erase(it);
                } else {
                    ++it;
                }
            }
            // Amplifiers are copied out here, so the healing and damage below run without the
            // effects lock.
            const auto amp = [&](std::int8_t id) -> std::optional<std::int8_t> {
                auto it = g->find(id);
                if (it == g->end()) return std::nullopt;
                return std::max<std::int8_t>(it->second.first, 0);
            };
            regen = amp(kRegeneration);
            poison = amp(kPoison);
            wither = amp(kWither);
        }
    }
    if (!ended.empty()) {
        {
            auto g = p->active_effect_ids.lock();
            for (std::int8_t id : ended) g->erase(id);
        }
        for (std::int8_t id : ended) {
            if (id == kAbsorption) {
                // Absorption that was not used up ends together with its effect.
                auto g = p->absorption.lock();
                *g = 0.0F;
            }
            p->send(cb::RemoveEntityEffect{p->entity_id.raw(), id});
            ctx.hooks.anticheat_remove_potion_effect(p->uuid(), id);
        }
        if (std::ranges::any_of(ended, api::changes_movement_speed))
            api::send_movement_speed(*p, tick);
        broadcast_metadata(ctx, p);
    }

    // Paced by the server's tick, not by when the effect began, so amplifier 1 heals on multiples
    // of 25 for everyone who has it.
    if (regen && tick % period(50, *regen) == 0) heal(p, 1.0F, true);

    if (poison && tick % period(25, *poison) == 0) {
        const Body body = read_body(*p);
        // Health must be above 1, the floor that poison_hit keeps, or the hit would have nothing
        // to take.
        if (takes_damage(body.mode) && !body.invulnerable && body.health > 1.0F)
            poison_hit(ctx, p, tick);
    }

    if (wither && tick % period(40, *wither) == 0) {
        const Body body = read_body(*p);
        // Wither has no health condition here, unlike poison.
        if (takes_damage(body.mode) && !body.invulnerable)
            ctx.hooks.damage_player(p->uuid(), 1.0F, std::nullopt, plugin::DamageCause::Effect);
    }

    // A creative or spectating player neither heals naturally nor takes the
    // void's damage: his mode, read without the state's lock, spares the read.
    const bool spared = !takes_damage(p->state.unlocked_gamemode());

    if (tenth_tick && !spared && !p->dead.load(std::memory_order_acquire)) {
        const Body body = read_body(*p);
        // The mode is tested again from the locked copy, because the reading behind spared was
        // made without the lock.
        if (body.location.y < kVoidY && body.mode != types::GameMode::Creative &&
            body.mode != types::GameMode::Spectator)
            ctx.hooks.damage_player(p->uuid(), 4.0F, std::nullopt, plugin::DamageCause::Void);
    }

    // Wither or void damage above may have killed the player, and a dead one must neither heal nor
    // finish a meal.
    if (p->dead.load(std::memory_order_acquire)) return;
    natural_regen(p, spared);
    consume_step(ctx, p, tick);
}

}  // namespace

// Gives nothing for an item outside the table, which finish_effects treats as restoring no food.
std::optional<FoodValue> food_value(std::int16_t item_id) {
    for (const FoodRow& row : kFoods) {
        if (row.id == item_id) return row.value;
    }
    return std::nullopt;
}

void tick_player_vitals_with_snapshot(WorldSimContext& ctx, std::uint64_t tick,
                                      std::span<const PlayerPtr> snapshot) {
    const bool tenth_tick = tick % 10 == 0;
    // Each player's turn reads his flags and his state, all on lines his
    // connection wrote since: fetched a few players ahead.
    constexpr std::size_t kAhead = 4;
    // The bounds check lets both loops below ask for players past the end. Prefetching is only a
    // hint, so the outcome of the tick does not depend on it.
    const auto fetch = [&](std::size_t i) {
        if (i >= snapshot.size()) return;
        const ConnectedPlayer& p = *snapshot[i];
        __builtin_prefetch(&p.dead);
        __builtin_prefetch(&p.hurt_state);
        __builtin_prefetch(&p.regen_ticks);
        __builtin_prefetch(&p.potion_effects);
        __builtin_prefetch(&p.active_item_use);
        fetch_state_lines(p, StateLines::vitals);
    };
    // Covers players 0 to 3. The main loop then starts with player 4 while it works on player 0,
    // so each player is fetched once.
    for (std::size_t i = 0; i < kAhead; ++i) fetch(i);
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        fetch(i + kAhead);
        tick_one(ctx, snapshot[i], tick, tenth_tick);
    }
}

}  // namespace orvane::server
