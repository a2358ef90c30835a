// The vitals phase. Each player's locks are taken one at a time; packets,
// events and calls into other parts happen with none held.
#include "orvane/server/sim/vitals.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "orvane/server/registry.hpp"
#include "orvane/server/sim/combat.hpp"
#include "orvane/server/sim/potions.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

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

std::uint8_t period(std::uint32_t base, std::int8_t amplifier) {
    const int a = std::min<int>(std::max<int>(amplifier, 0), 31);
    return static_cast<std::uint8_t>(std::max<std::uint32_t>(base >> a, 1));
}

struct Body {
    float health = 0;
    std::int32_t food = 0;
    float saturation = 0;
    types::GameMode mode;
    bool invulnerable = false;
    types::Location location;
};

Body read_body(const ConnectedPlayer& p) {
    std::shared_lock lock(p.state_mutex);
    return Body{p.state.health,
                p.state.food,
                p.state.saturation,
                p.state.gamemode,
                p.state.abilities.invulnerable,
                p.state.location};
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
        std::unique_lock lock(p->state_mutex);
        const float h = p->state.health;
        if (require_alive_health && !(h > 0.0F && h < kMaxHealth)) return false;
        p->state.health = std::min(h + amount, kMaxHealth);
        packet = health_packet(p->state);
    }
    p->send(*packet);
    return true;
}

std::optional<types::ItemStack> slot_item(const world::PlayerState& s, std::size_t slot) {
    if (slot >= world::kInventorySlots) return std::nullopt;
    return s.inventory.slots[slot];
}

bool still_held(const world::PlayerState& s, const ActiveItemUse& use) {
    if (std::size_t{s.inventory.held_slot} + 36 != use.inventory_slot) return false;
    const auto item = slot_item(s, use.inventory_slot);
    if (!item || item->item_id <= 0 || item->count <= 0) return false;
    return item->item_id == use.item.item_id && item->damage == use.item.damage &&
           item->nbt == use.item.nbt;
}

bool same_slot(const std::optional<types::ItemStack>& a, const std::optional<types::ItemStack>& b) {
    if (!a || !b) return !a && !b;
    return a->item_id == b->item_id && a->damage == b->damage && a->count == b->count &&
           a->nbt == b->nbt;
}

void add_food(const PlayerPtr& p, std::int32_t food, float saturation) {
    cb::UpdateHealth packet;
    {
        std::unique_lock lock(p->state_mutex);
        p->state.food = std::min(p->state.food + food, 20);
        p->state.saturation =
            std::min(p->state.saturation + saturation, static_cast<float>(p->state.food));
        packet = health_packet(p->state);
    }
    p->send(packet);
}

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
            add_food(p, 4, 9.6F);
            return;
        case 335:
            ctx.sim.hooks.clear_potion_effects(p);
            return;
        case 373:
            for (const combat::ItemPotionEffect& e : combat::potion_effects_from_item(item)) {
                const int level = std::min<int>(std::max<int>(e.amplifier, 0), 4);
                if (e.effect_id == kInstantHealth) {
                    heal(p, static_cast<float>(4 << level), false);
                } else if (e.effect_id == kInstantDamage) {
                    ctx.hooks.damage_player(p->uuid(), static_cast<float>(6 << level), std::nullopt,
                                            plugin::DamageCause::Effect);
                } else if (e.duration > 0) {
                    ctx.hooks.add_potion_effect(p, e.effect_id, e.amplifier, e.duration);
                }
            }
            return;
        default:
            if (auto f = food_value(item.item_id)) add_food(p, f->food, f->saturation);
            return;
    }
}

void poison_hit(WorldSimContext& ctx, const PlayerPtr& p, std::uint64_t tick) {
    std::array<std::optional<types::ItemStack>, 4> armor;
    {
        std::shared_lock lock(p->state_mutex);
        for (std::size_t i = 0; i < 4; ++i) armor[i] = p->state.inventory.slots[5 + i];
    }
    const std::uint8_t epf = combat::compute_protection_epf(armor, plugin::DamageCause::Effect);
    double factor = epf != 0 ? std::max(1.0 - 0.03 * epf, 0.0) : 1.0;
    if (auto res = p->effect_amplifier(kResistance, tick)) {
        const int a = std::max<int>(static_cast<std::int8_t>(*res), 0);
        factor *= std::max(1.0 - 0.2 * (a + 1), 0.0);
    }
    const float hit = static_cast<float>(1.0 * factor);
    if (!(hit > 0.0F) || !std::isfinite(hit)) return;
    {
        std::lock_guard g(p->hurt_state_mutex);
        if (p->hurt_state.last_damage >= hit && p->hurt_state.hurt_ticks > 10) return;
    }
    plugin::PlayerDamageEvent event;
    event.uuid = p->uuid();
    event.amount = hit;
    event.cause = plugin::DamageCause::Effect;
    ctx.server().event_bus->fire(event);
    if (event.cancelled || !(event.amount > 0.0F) || !std::isfinite(event.amount)) return;
    if (p->dead.load(std::memory_order_acquire)) return;

    bool full = false;
    float applied = event.amount;
    {
        std::lock_guard g(p->hurt_state_mutex);
        if (p->hurt_state.hurt_ticks <= 10) {
            full = true;
            p->hurt_state.hurt_ticks = 20;
        } else {
            applied = event.amount - p->hurt_state.last_damage;
            if (!(applied > 0.0F)) return;
        }
        p->hurt_state.last_damage = event.amount;
    }
    float absorption_before = 0;
    {
        std::lock_guard g(p->absorption_mutex);
        absorption_before = p->absorption;
        if (p->absorption > 0) {
            const float soak = std::min(applied, p->absorption);
            p->absorption = std::max(p->absorption - soak, 0.0F);
            applied -= soak;
        }
    }
    cb::UpdateHealth packet;
    types::Location at;
    {
        std::unique_lock lock(p->state_mutex);
        p->state.health = std::max(p->state.health - applied, 1.0F);
        packet = health_packet(p->state);
        at = p->state.location;
    }
    if (absorption_before > 0) broadcast_metadata(ctx, p);
    p->send(packet);
    if (!full) return;
    const std::string world = p->current_world();
    broadcast_world(ctx.server(), world, cb::EntityStatus{p->entity_id.raw(), 2});
    const float pitch = 0.85F + 0.3F * ctx.hooks.random_unit();
    ctx.sim.hooks.play_sound_world(world, "game.player.hurt", at.x, at.y, at.z, 1.0F, pitch);
}

void natural_regen(const PlayerPtr& p) {
    const Body body = read_body(*p);
    const bool qualifies = takes_damage(body.mode) && body.health > 0.0F &&
                           body.health < kMaxHealth && body.food >= kNaturalRegenMinFood;
    bool due = false;
    {
        std::lock_guard g(p->regen_ticks_mutex);
        if (!qualifies) {
            p->regen_ticks = 0;
            return;
        }
        if (p->regen_ticks < std::numeric_limits<std::uint16_t>::max()) ++p->regen_ticks;
        if (p->regen_ticks >= kNaturalRegenTicks) {
            p->regen_ticks = 0;
            due = true;
        }
    }
    if (due) heal(p, 1.0F, true);
}

void consume_step(WorldSimContext& ctx, const PlayerPtr& p, std::uint64_t tick) {
    std::optional<ActiveItemUse> use;
    {
        std::lock_guard g(p->active_item_use_mutex);
        use = p->active_item_use;
    }
    if (!use) return;
    bool valid = false;
    bool spectator = false;
    {
        std::shared_lock lock(p->state_mutex);
        valid = still_held(p->state, *use);
        spectator = p->state.gamemode == types::GameMode::Spectator;
    }
    if (!valid || spectator) {
        ctx.sim.hooks.clear_active_item_use(p);
        return;
    }
    if (use->kind != 1) return;
    const std::uint64_t duration = use->duration;
    const std::uint64_t due = use->start_tick > std::numeric_limits<std::uint64_t>::max() - duration
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : use->start_tick + duration;
    if (tick < due) return;

    const std::size_t slot = use->inventory_slot;
    std::optional<types::ItemStack> before;
    {
        std::shared_lock lock(p->state_mutex);
        before = slot_item(p->state, slot);
    }
    ctx.sim.hooks.clear_active_item_use(p);
    plugin::PlayerItemConsumeEvent event;
    event.item = use->item;
    event.uuid = p->uuid();
    event.slot = slot;
    ctx.server().event_bus->fire(event);
    const types::ItemStack item = event.item.value_or(types::ItemStack{});
    const std::string_view sound =
        item.item_id == 373 || item.item_id == 335 ? "random.drink" : "random.burp";

    if (event.cancelled) {
        std::optional<types::ItemStack> after;
        {
            std::shared_lock lock(p->state_mutex);
            after = slot_item(p->state, slot);
        }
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
        std::shared_lock lock(p->state_mutex);
        creative = p->state.gamemode == types::GameMode::Creative;
        valid = still_held(p->state, *use);
    }
    if (creative) {
        if (valid) finish_effects(ctx, p, sound, item);
        return;
    }
    std::optional<types::ItemStack> remaining;
    {
        std::unique_lock lock(p->state_mutex);
        if (!still_held(p->state, *use)) return;
        remaining = p->state.inventory.slots[slot];
        remaining->count = static_cast<std::int8_t>(remaining->count - 1);
        if (remaining->count <= 0) remaining.reset();
        p->state.inventory.set_slot(slot, remaining);
    }
    p->send(cb::SetSlot{0, static_cast<std::int16_t>(slot), remaining});
    broadcast_world_except(ctx.server(), p->current_world(), p->uuid(),
                           cb::EntityEquipment{p->entity_id.raw(), 0, remaining});
    finish_effects(ctx, p, sound, item);
}

void tick_one(WorldSimContext& ctx, const PlayerPtr& p, std::uint64_t tick, bool tenth_tick) {
    if (p->dead.load(std::memory_order_acquire)) return;

    {
        std::lock_guard g(p->hurt_state_mutex);
        if (p->hurt_state.hurt_ticks > 0) {
            --p->hurt_state.hurt_ticks;
            if (p->hurt_state.hurt_ticks == 0) p->hurt_state.last_damage = 0;
        }
    }

    std::vector<std::int8_t> ended;
    std::optional<std::int8_t> regen, poison, wither;
    {
        std::lock_guard g(p->potion_effects_mutex);
        if (!p->potion_effects.empty()) {
            for (auto it = p->potion_effects.begin(); it != p->potion_effects.end();) {
                if (it->second.second <= tick) {
                    ended.push_back(it->first);
                    it = p->potion_effects.erase(it);
                } else {
                    ++it;
                }
            }
            const auto amp = [&](std::int8_t id) -> std::optional<std::int8_t> {
                auto it = p->potion_effects.find(id);
                if (it == p->potion_effects.end()) return std::nullopt;
                return std::max<std::int8_t>(it->second.first, 0);
            };
            regen = amp(kRegeneration);
            poison = amp(kPoison);
            wither = amp(kWither);
        }
    }
    if (!ended.empty()) {
        {
            std::lock_guard g(p->active_effect_ids_mutex);
            for (std::int8_t id : ended) p->active_effect_ids.erase(id);
        }
        for (std::int8_t id : ended) {
            if (id == kAbsorption) {
                std::lock_guard g(p->absorption_mutex);
                p->absorption = 0.0F;
            }
            p->send(cb::RemoveEntityEffect{p->entity_id.raw(), id});
            ctx.hooks.anticheat_remove_potion_effect(p->uuid(), id);
        }
        broadcast_metadata(ctx, p);
    }

    if (regen && tick % period(50, *regen) == 0) heal(p, 1.0F, true);

    if (poison && tick % period(25, *poison) == 0) {
        const Body body = read_body(*p);
        if (takes_damage(body.mode) && !body.invulnerable && body.health > 1.0F)
            poison_hit(ctx, p, tick);
    }

    if (wither && tick % period(40, *wither) == 0) {
        const Body body = read_body(*p);
        if (takes_damage(body.mode) && !body.invulnerable)
            ctx.hooks.damage_player(p->uuid(), 1.0F, std::nullopt, plugin::DamageCause::Effect);
    }

    if (tenth_tick && !p->dead.load(std::memory_order_acquire)) {
        const Body body = read_body(*p);
        if (body.location.y < kVoidY && body.mode != types::GameMode::Creative &&
            body.mode != types::GameMode::Spectator)
            ctx.hooks.damage_player(p->uuid(), 4.0F, std::nullopt, plugin::DamageCause::Void);
    }

    if (p->dead.load(std::memory_order_acquire)) return;
    natural_regen(p);
    consume_step(ctx, p, tick);
}

}  // namespace

std::optional<FoodValue> food_value(std::int16_t item_id) {
    for (const FoodRow& row : kFoods) {
        if (row.id == item_id) return row.value;
    }
    return std::nullopt;
}

void tick_player_vitals_with_snapshot(WorldSimContext& ctx, std::uint64_t tick,
                                      std::span<const PlayerPtr> snapshot) {
    const bool tenth_tick = tick % 10 == 0;
    for (const PlayerPtr& p : snapshot) tick_one(ctx, p, tick, tenth_tick);
}

}  // namespace orvane::server
