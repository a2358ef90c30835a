// The commands that act on one online player: gamemode, tp and give.
#include <array>
#include <cmath>

#include "builtin.hpp"
#include "orvane/common/number_format.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/world/block.hpp"
#include "support.hpp"

namespace orvane::server::commands {

using plugin::PlayerSnapshot;

namespace {

std::string not_found(bool en, std::string_view typed) {
    return tr(en, "§cOnline player '{}' not found.", "§c未找到在线玩家 '{}'。", typed);
}

std::string_view mode_display_name(types::GameMode mode, bool en) {
    switch (mode) {
        case types::GameMode::Survival:
            return en ? "Survival" : "生存模式 (Survival)";
        case types::GameMode::Creative:
            return en ? "Creative" : "创造模式 (Creative)";
        case types::GameMode::Adventure:
            return en ? "Adventure" : "冒险模式 (Adventure)";
        case types::GameMode::Spectator:
            return en ? "Spectator" : "旁观模式 (Spectator)";
    }
    return {};
}

// A transfer the server refused ends the command like any failed operation.
Outcome transfer(const CommandContext& context, const PlayerSnapshot& who, const PlayerSnapshot& to,
                 bool en) {
    if (context.server->transfer_player_world(who.uuid, to.world, to.location)) return {};
    return common::fail(
        tr(en, "Could not move {} into world '{}'", "无法将 {} 移入世界 '{}'", who.name, to.world));
}

bool within_tp_bounds(double x, double y, double z) {
    constexpr double xz = 30'000'000.0;
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::abs(x) <= xz &&
           std::abs(z) <= xz && std::abs(y) <= 10'000.0;
}

struct Coordinates {
    double x = 0, y = 0, z = 0;
};

common::Result<Coordinates> parse_coordinates(std::span<const std::string> words, bool en) {
    auto x = parse_f64(words[0], en);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = parse_f64(words[1], en);
    if (!y) return std::unexpected(std::move(y.error()));
    auto z = parse_f64(words[2], en);
    if (!z) return std::unexpected(std::move(z.error()));
    return Coordinates{*x, *y, *z};
}

}  // namespace

// --- gamemode ---

CommandDescription GamemodeCommand::describe() const {
    return make_description("gamemode", {"gm"}, "Change a player's gamemode", "切换玩家的游戏模式",
                            "/gamemode <mode> [player]", "/gamemode <模式> [玩家名]",
                            "orvane.command.gamemode");
}

Outcome GamemodeCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    if (context.args.empty() || !context.server) {
        reply(context, tr(en, "§cUsage: /gamemode <survival|creative|adventure|spectator> [player]",
                          "§c用法：/gamemode <survival|creative|adventure|spectator> [玩家名]"));
        return {};
    }
    const auto mode = types::GameMode::from_str_name(context.args[0]);
    if (!mode) {
        reply(context,
              tr(en, "§cInvalid gamemode '{}'. Choose: survival, creative, adventure, spectator.",
                 "§c无效的游戏模式 '{}'，可选：survival、creative、adventure、spectator。",
                 context.args[0]));
        return {};
    }
    common::Uuid target;
    if (context.args.size() == 1) {
        if (context.sender.is_console()) {
            reply(context,
                  tr(en, "§cConsole must specify a target player: /gamemode <mode> <player>",
                     "§c控制台执行时必须指定目标玩家：/gamemode <模式> <玩家名>"));
            return {};
        }
        target = context.sender.uuid;
    } else {
        auto player = context.server->get_player_by_name(context.args[1]);
        if (!player) {
            reply(context, not_found(en, context.args[1]));
            return {};
        }
        target = player->uuid;
    }
    if (auto set = context.server->set_gamemode(target, *mode); !set) return set;
    reply(context, tr(en, "§aGamemode set to: {}", "§a已将游戏模式切换为：{}",
                      mode_display_name(*mode, en)));
    return {};
}

std::vector<std::string> GamemodeCommand::tab_complete(const CommandContext& context) {
    if (context.args.size() > 1) return complete_player_name(context, server_, 1);
    const std::string prefix = context.args.empty() ? "" : ascii_lower(context.args[0]);
    std::vector<std::string> out;
    for (std::string_view name : {"survival", "creative", "adventure", "spectator"})
        if (name.starts_with(prefix)) out.emplace_back(name);
    return out;
}

// --- tp ---

CommandDescription TpCommand::describe() const {
    return make_description("tp", {"teleport"},
                            "Teleport a player to coordinates or another player",
                            "将玩家传送至指定坐标或目标玩家位置", "/tp [player] <target | x y z>",
                            "/tp [目标玩家] <目标玩家 | x y z>", "orvane.command.tp");
}

Outcome TpCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    const auto& args = context.args;
    if (args.empty() || args.size() > 4 || !context.server) {
        reply(context, tr(en, "§cUsage: /tp [player] <target | x y z>",
                          "§c用法：/tp [目标玩家] <目标玩家 | x y z>"));
        return {};
    }
    plugin::ServerHandle& server = *context.server;

    if (args.size() == 1) {
        if (context.sender.is_console()) {
            reply(context, tr(en, "§cConsole must specify both source and destination players.",
                              "§c控制台执行时必须同时指定被传送玩家和目标玩家。"));
            return {};
        }
        auto target = server.get_player_by_name(args[0]);
        if (!target) {
            reply(context, not_found(en, args[0]));
            return {};
        }
        const auto world = server.player_world(context.sender.uuid);
        if (!world || *world != target->world) {
            PlayerSnapshot self;
            self.uuid = context.sender.uuid;
            self.name = context.sender.name;
            if (auto moved = transfer(context, self, *target, en); !moved) return moved;
        } else if (auto moved = server.teleport_player(context.sender.uuid, target->location);
                   !moved) {
            return moved;
        }
        reply(context,
              tr(en, "§aTeleported you to {}.", "§a已将你传送至 {} 的位置。", target->name));
        return {};
    }

    if (args.size() == 2) {
        auto who = server.get_player_by_name(args[0]);
        if (!who) {
            reply(context, not_found(en, args[0]));
            return {};
        }
        auto to = server.get_player_by_name(args[1]);
        if (!to) {
            reply(context, not_found(en, args[1]));
            return {};
        }
        if (who->world == to->world) {
            if (auto moved = server.teleport_player(who->uuid, to->location); !moved) return moved;
        } else if (auto moved = transfer(context, *who, *to, en); !moved) {
            return moved;
        }
        reply(context, tr(en, "§aTeleported {} to {}.", "§a已将 {} 传送至 {} 的位置。", who->name,
                          to->name));
        return {};
    }

    const std::string bad_bounds(tr(en, "§cInvalid coordinates or outside world bounds.",
                                    "§c传送坐标无效或超出合法世界边界。"));
    if (args.size() == 3) {
        if (context.sender.is_console()) {
            reply(context, tr(en, "§cConsole must specify a player: /tp <player> <x> <y> <z>",
                              "§c控制台执行时必须指定玩家名：/tp <玩家名> <x> <y> <z>"));
            return {};
        }
        auto at = parse_coordinates(args, en);
        if (!at) return std::unexpected(std::move(at.error()));
        if (!within_tp_bounds(at->x, at->y, at->z)) {
            reply(context, bad_bounds);
            return {};
        }
        types::Location target{at->x, at->y, at->z, 0.0F, 0.0F, false};
        if (auto self = server.get_player(context.sender.uuid)) {
            target.yaw = self->location.yaw;
            target.pitch = self->location.pitch;
        }
        if (auto moved = server.teleport_player(context.sender.uuid, target); !moved) return moved;
        reply(context,
              tr(en, "§aTeleported to ({}, {}, {}).", "§a已传送至坐标 ({}, {}, {})。",
                 common::format_f64(at->x), common::format_f64(at->y), common::format_f64(at->z)));
        return {};
    }

    auto who = server.get_player_by_name(args[0]);
    if (!who) {
        reply(context, not_found(en, args[0]));
        return {};
    }
    auto at = parse_coordinates(std::span(args).subspan(1), en);
    if (!at) return std::unexpected(std::move(at.error()));
    if (!within_tp_bounds(at->x, at->y, at->z)) {
        reply(context, bad_bounds);
        return {};
    }
    const types::Location target{at->x, at->y, at->z, who->location.yaw, who->location.pitch,
                                 false};
    if (auto moved = server.teleport_player(who->uuid, target); !moved) return moved;
    reply(context, tr(en, "§aTeleported {} to ({}, {}, {}).", "§a已将 {} 传送至坐标 ({}, {}, {})。",
                      who->name, common::format_f64(at->x), common::format_f64(at->y),
                      common::format_f64(at->z)));
    return {};
}

std::vector<std::string> TpCommand::tab_complete(const CommandContext& context) {
    const std::size_t last = context.args.empty() ? 0 : context.args.size() - 1;
    return complete_player_name(context, server_, last);
}

// --- give ---

namespace {

struct NamedItem {
    std::string_view name;
    std::int16_t id;
};

constexpr std::array<NamedItem, 23> kItemNames{{
    {"bow", 261},           {"arrow", 262},       {"diamond", 264},      {"iron_ingot", 265},
    {"gold_ingot", 266},    {"iron_sword", 267},  {"wooden_sword", 268}, {"stone_sword", 272},
    {"diamond_sword", 276}, {"stick", 280},       {"golden_apple", 322}, {"water_bucket", 326},
    {"snowball", 332},      {"milk_bucket", 335}, {"egg", 344},          {"compass", 345},
    {"bed", 355},           {"shears", 359},      {"ender_pearl", 368},  {"potion", 373},
    {"fire_charge", 385},   {"emerald", 388},     {"nether_star", 399},
}};

bool accepted_item_id(std::int64_t id) {
    if (id <= 0) return false;
    if (id < world::kNamedBlockIds)
        return world::block_name(static_cast<std::uint16_t>(id)).has_value();
    return (id >= 256 && id <= 431) || (id >= 2256 && id <= 2267);
}

std::optional<std::int16_t> item_by_name(std::string_view word) {
    std::string name = ascii_lower(common::trim_white_space(word));
    if (name.starts_with("minecraft:")) name.erase(0, 10);
    for (const auto& item : kItemNames)
        if (item.name == name) return item.id;
    return std::nullopt;
}

}  // namespace

CommandDescription GiveCommand::describe() const {
    return make_description("give", {}, "Give an item to a player", "给予指定玩家物品",
                            "/give <player> <item> [amount] [data]",
                            "/give <玩家名> <物品ID或名称> [数量] [耐久/数据值]",
                            "orvane.command.give");
}

Outcome GiveCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    const auto& args = context.args;
    if (args.size() < 2 || !context.server) {
        reply(context, tr(en, "§cUsage: /give <player> <item> [amount] [data]",
                          "§c用法：/give <玩家名> <物品ID或名称> [数量] [耐久/数据值]"));
        return {};
    }
    auto player = context.server->get_player_by_name(args[0]);
    if (!player) {
        reply(context, not_found(en, args[0]));
        return {};
    }

    std::int16_t id = 0;
    if (auto number = read_signed(args[1], INT16_MIN, INT16_MAX, true)) {
        if (!accepted_item_id(*number)) {
            reply(context, tr(en, "§cInvalid item ID '{}' (not a valid 1.8.9 item or block ID).",
                              "§c无效物品 ID '{}'（非合法 1.8.9 物品或方块 ID）。", *number));
            return {};
        }
        id = static_cast<std::int16_t>(*number);
    } else if (auto named = item_by_name(args[1])) {
        id = *named;
    } else {
        const auto block = world::block_id_by_name(args[1]);
        if (!block) {
            reply(context, tr(en, "§cUnknown item '{}'.", "§c无效物品 '{}'。", args[1]));
            return {};
        }
        if (*block == 0) {
            reply(context, tr(en, "§cCannot give air (0).", "§c不能给予空气物品 (0)。"));
            return {};
        }
        id = static_cast<std::int16_t>(*block);
    }

    std::int32_t amount = 1;
    if (args.size() > 2) {
        auto parsed = parse_i32(args[2], en);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        amount = std::clamp(*parsed, 1, 64);
    }
    std::int16_t data = 0;
    if (args.size() > 3) {
        auto parsed = parse_i16(args[3], en);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        data = *parsed;
    }

    const types::ItemStack item{id, static_cast<std::int8_t>(amount), data, std::nullopt};
    if (context.server->give_item(player->uuid, item)) {
        reply(context, tr(en, "§aGave {} x{} item (ID {}:{}).",
                          "§a已给予 {} {} 个物品（ID {}:{}）。", player->name, amount, id, data));
    } else {
        reply(context,
              tr(en, "§cFailed to give item: {}'s inventory is full or player went offline.",
                 "§c玩家 {} 的背包已满或已离线，未能发放物品。", player->name));
    }
    return {};
}

}  // namespace orvane::server::commands
