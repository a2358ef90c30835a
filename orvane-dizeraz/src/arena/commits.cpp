// The second half of shop and upgrade purchases, done under the arena lock
// after their events went through: checked again, delivered or refunded, the
// windows redrawn. Also the chest rule, the shout cooldown and blocks placed
// by outside code.
#include "orvane/dizeraz/shop/currency.hpp"
#include "orvane/dizeraz/shop/purchase.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

// Gives back exactly what was paid; a free item skips the call.
void refund(plugin::ServerHandle& server, const Uuid& player, dizeraz_api::Currency currency,
            std::uint8_t paid) {
    if (paid > 0) (void)shop::give_currency_chunks(server, player, currency, paid);
}

}  // namespace

// The begin step either settles the purchase itself or hands back a plan with providers to ask.
// They are asked in order: an error returns the price and ends it, true means the provider has
// dealt with the item, false passes it on. If none takes it, the arena delivers it itself.
bool ArenaRuntime::commit_shop_purchase_under_lock(const Uuid& player, std::string_view item_id,
                                                   dizeraz_api::Currency currency,
                                                   std::uint8_t paid, std::uint8_t pickaxe_tier,
                                                   std::uint8_t axe_tier, bool use_hotbar,
                                                   std::uint8_t hotbar, const SharedHooks* hooks,
                                                   plugin::ServerHandle& server) {
    ShopPurchaseBegin begun = begin_shop_purchase_under_lock(
        player, item_id, currency, paid, pickaxe_tier, axe_tier, use_hotbar, hotbar, hooks, server);
    if (const auto* done = std::get_if<ShopPurchaseDone>(&begun)) return done->bought;
    const auto& plan = std::get<ShopPurchaseCommitPlan>(begun);
    for (const auto& provider : plan.providers) {
        common::Result<bool> r = false;
        try {
            r = provider->handle_purchase(config.id, player, plan.item.id, server);
        } catch (...) {
            // An exception is turned into an ordinary failure, so both take the same path to the
            // refund and the buyer does not lose the price.
            r = common::fail("the shop category provider threw");
        }
        if (!r) {
            kLog.warn(
                "A shop category provider failed a paid purchase; the price goes back",
                {{"arena", config.id}, {"item", plan.item.id}, {"error", r.error().message()}});
            refund(server, player, currency, paid);
            shop::play_shop_feedback_sound(server, player, false);
            refresh_open_shop(player, hooks, server);
            return false;
        }
        if (*r) {
            shop::play_shop_feedback_sound(server, player, true);
            refresh_open_shop(player, hooks, server);
            return true;
        }
    }
    return finish_paid_shop_purchase_under_lock(player, plan.item, currency, paid, pickaxe_tier,
                                                axe_tier, use_hotbar, hotbar, hooks, server);
}

// Runs after payment, so each refusal before the delivery call has to give the price back.
bool ArenaRuntime::finish_paid_shop_purchase_under_lock(
    const Uuid& player, const dizeraz_api::ShopItemDef& def, dizeraz_api::Currency currency,
    std::uint8_t paid, std::uint8_t pickaxe_tier, std::uint8_t axe_tier, bool use_hotbar,
    std::uint8_t hotbar, const SharedHooks* hooks, plugin::ServerHandle& server) {
    // Nothing delivered means the price goes back, also to a buyer who died,
    // was eliminated or left meanwhile.
    if (!may_act(player)) {
        refund(server, player, currency, paid);
        return false;
    }
    // Relies on the may_act check above, since at() throws for an unknown player.
    MatchPlayerState& p = players.at(player);
    // Price and item belong to the tier seen at the click. If two clicks were both planned at
    // pickaxe tier 1 and the first has raised it to 2, the second no longer fits and is refunded.
    const bool stale = (def.id == "axe_upgrade" && p.gear.axe_tier != axe_tier) ||
                       (def.id == "pickaxe_upgrade" && p.gear.pickaxe_tier != pickaxe_tier);
    if (stale || !shop::check_permanent_gear_guard(server, player, def.id, p.gear)) {
        refund(server, player, currency, paid);
        shop::play_shop_feedback_sound(server, player, false);
        refresh_open_shop(player, hooks, server);
        return false;
    }
    const TeamColor color = p.team.value_or(TeamColor::Red);
    // The team's upgrades go along so that new gear can be delivered with them. If the team is not
    // found, the levels keep their defaults.
    shop::TeamLevels levels;
    if (const auto t = teams.find(color); t != teams.end()) {
        levels.sharpness = t->second.upgrades.sharpness ? 1 : 0;
        levels.protection = t->second.upgrades.armor_level;
    }
    // Delivery works on a copy, so a failed one leaves the recorded gear as it was.
    PermanentGear work = p.gear;
    const bool delivered =
        shop::deliver_paid_shop_item(server, player, color, def, currency, paid, work, levels,
                                     use_hotbar ? shop::HotbarChoice(hotbar) : std::nullopt);
    if (!delivered) return false;
    // Asked again after delivery, because the record is looked up anew and must still belong to a
    // player in play.
    if (may_act(player)) players.at(player).gear = work;
    refresh_open_shop(player, hooks, server);
    return true;
}

// Everything that can be refused without cost is tested before the payment. Once the diamonds are
// taken, a commit that fails has to give them back.
UpgradeCommitOutcome ArenaRuntime::commit_upgrade_purchase_under_lock(
    const Uuid& player, TeamColor team, const upgrades::PreparedUpgrade& prepared,
    std::uint8_t price, const SharedHooks* hooks, plugin::ServerHandle& server) {
    // The team must still be the one the upgrade was planned for, or the buyer would pay for
    // another team.
    if (!may_act(player) || players.at(player).team != team) return UpgradeRefused{};
    const auto t = teams.find(team);
    // The team's levels may have changed since the plan, for instance through a team mate's
    // purchase. The window is redrawn to show the present ones.
    if (t == teams.end() || !upgrades::can_commit_prepared_upgrade(prepared, t->second.upgrades)) {
        refresh_open_upgrades(player, hooks, server);
        return UpgradeRefused{};
    }
    // Item 264 is the diamond, the same currency the refund below gives back. A false result ends
    // the purchase with no refund.
    if (!server.consume_items_atomic(player, 264, price)) return UpgradeRefused{};
    std::vector<std::shared_ptr<dizeraz_api::TeamUpgradeHandler>> ups;
    std::vector<std::shared_ptr<dizeraz_api::CustomTrapHandler>> traps;
    if (hooks) {
        // Held only while the lists are copied, so the handlers run later without this lock.
        common::ReaderLock lock(hooks->lock);
        ups = hooks->hooks.team_upgrades;
        traps = hooks->hooks.trap_handlers;
    }
    const std::vector<Uuid> in_play = members_in_play(team);
    const std::vector<Uuid> in_game = members_in_game(team);
    upgrades::CommitOutcome out;
    try {
        out = upgrades::commit_prepared_upgrade(server, prepared, t->second.upgrades, in_play,
                                                in_game, ups, traps);
    } catch (...) {
        kLog.warn("A team upgrade handler threw during the commit", {{"arena", config.id}});
        // Resetting the result sends a throwing handler down the refund path below.
        out = {};
    }
    if (!out.committed) {
        refund(server, player, dizeraz_api::Currency::Diamond, price);
        refresh_open_upgrades(player, hooks, server);
        return UpgradeRefused{};
    }
    // Comes after the commit because it reads the new armor_level. Each member in play keeps his
    // own armour tier and gets the team's new protection.
    if (prepared.upgrade_id == "reinforced_armor")
        for (const Uuid& u : in_play)
            shop::equip_team_armor_with_prot(server, u, team, players.at(u).gear.armor_tier,
                                             t->second.upgrades.armor_level);
    // The upgrades belong to the whole team, so team mates with the window open must see the
    // change too.
    for (const Uuid& u : in_play) refresh_open_upgrades(u, hooks, server);
    snapshot_dirty = true;
    UpgradeCommitted done;
    // The hook is handed back with the players it concerns and is not called here, which leaves
    // the call to the caller.
    if (out.hook) done.hook = CommittedUpgradeHook{in_play, out.hook->handler, out.hook->level};
    return done;
}

// True refuses the opening. Blocks other than the three container ids are left alone, and block
// 130 is open to any player who may act during play.
bool ArenaRuntime::should_cancel_container_interact_with_item(const Uuid& player, BlockPos pos,
                                                              std::optional<types::ItemStack> held,
                                                              plugin::ServerHandle& server) {
    const types::ServerLanguage language = server.language();
    const std::uint16_t block = server.get_block_in(config.world_name, pos).id();
    if (block != 54 && block != 130 && block != 146) return false;
    if (state != ArenaState::Playing) return true;
    if (!may_act(player)) return true;
    if (block == 130) return false;
    // Sneaking with something in the hand is let through, as that click uses the held item on the
    // block. With an empty hand the distance rule below still applies.
    if (server.is_player_sneaking(player)) {
        if (!held)
            if (const auto snap = server.get_player(player))
                held = server.get_player_slot(player, 36U + snap->held_slot);
        if (held && held->item_id > 0 && held->count > 0) return false;
    }
    const double cx = pos.x + 0.5, cy = pos.y + 0.5, cz = pos.z + 0.5;
    auto d2 = [&](const Location& l) {
        const double dx = l.x - cx, dy = l.y - cy, dz = l.z - cz;
        return dx * dx + dy * dy + dz * dz;
    };
    const std::optional<TeamColor> own = players.at(player).team;
    // Infinity stands for having no base, so a player without a team is refused at any living
    // team's chest within range.
    double own_d = std::numeric_limits<double>::infinity();
    if (own)
        if (const auto t = teams.find(*own); t != teams.end())
            own_d = std::min(d2(t->second.spawn), d2(t->second.forge));
    // A chest counts as another team's when that base is within 16 blocks (256.0 is the square)
    // and nearer than one's own. At 10 blocks from theirs and 14 from ours, 100 < 196 refuses; at
    // 8 from ours, 64 lets it open. Eliminated teams no longer guard theirs.
    for (const auto& [c, t] : teams) {
        if ((own && c == *own) || t.eliminated) continue;
        const double d = std::min(d2(t.spawn), d2(t.forge));
        if (d <= 256.0 && d < own_d) {
            (void)server.send_message(
                player,
                colored(std::string(texts::text("arena.commits.you_can_t_open").in(language)),
                        types::ChatColor::Red));
            return true;
        }
    }
    return false;
}

// With no held item given, the check reads the hand from the server if the player is sneaking.
bool ArenaRuntime::should_cancel_container_interact(const Uuid& player, BlockPos pos,
                                                    plugin::ServerHandle& server) {
    return should_cancel_container_interact_with_item(player, pos, std::nullopt, server);
}

// Returns the seconds left, or nothing when the shout may go out. Only a permitted shout is
// recorded, so trying too early does not extend the wait.
ShoutCheck ArenaRuntime::check_and_record_shout_cooldown(const Uuid& player) {
    const auto it = shout_cooldowns.find(player);
    if (it != shout_cooldowns.end()) {
        // A recorded tick later than the present one counts as 0 passed, because the unsigned
        // subtraction would wrap to a huge number and end the cooldown.
        const std::uint64_t since = tick >= it->second ? tick - it->second : 0;
        // Rounds up to whole seconds at 20 ticks each: just after a shout (1219 - 0) / 20 is 60,
        // and with one tick left (1219 - 1199) / 20 is still 1, not 0.
        if (since < 1200) return static_cast<std::uint16_t>((1219 - since) / 20);
    }
    shout_cooldowns[player] = tick;
    return std::nullopt;
}

// The result is true whatever stood at the position.
bool ArenaRuntime::register_placed_block_with_server(BlockPos pos, plugin::ServerHandle& server) {
    register_placed_block_in_world(pos, server);
    return true;
}

void ArenaRuntime::register_placed_blocks_batch_with_server(std::span<const BlockPos> positions,
                                                            plugin::ServerHandle& server) {
    // Handled one by one in the given order, so each position that displaces registered water
    // starts its own drain.
    for (const BlockPos& p : positions) register_placed_block_in_world(p, server);
}

}  // namespace orvane::dizeraz
