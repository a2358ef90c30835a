// The commands that act on one online player: gamemode, tp and give.
#include <array>
#include <cmath>

#include "builtin.hpp"
#include "orvane/common/number_format.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/world/block.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::server::commands {

using plugin::PlayerSnapshot;

namespace {

// The shared reply of gamemode, tp and give when a name matches nobody online.
std::string not_found(Language language, std::string_view typed) {
    return texts::text("cmd_chat.online_player_not_found").format(language, typed);
}

// A value outside the four cases gives an empty view, so a new mode needs its case here or its
// reply will lack the name.
std::string_view mode_display_name(types::GameMode mode, Language language) {
    switch (mode) {
        case types::GameMode::Survival:
            return texts::text("cmd_player.survival").in(language);
        case types::GameMode::Creative:
            return texts::text("cmd_player.creative").in(language);
        case types::GameMode::Adventure:
            return texts::text("cmd_player.adventure").in(language);
        case types::GameMode::Spectator:
            return texts::text("cmd_player.spectator").in(language);
    }
    return {};
}

// A transfer the server refused ends the command like any failed operation.
Outcome transfer(const CommandContext& context, const PlayerSnapshot& who, const PlayerSnapshot& to,
                 Language language) {
    // The handle must not be null; the caller checks it. Of the moved player only the UUID and the
    // name are read, which lets tp pass a snapshot with just these two filled in.
    if (context.server->transfer_player_world(who.uuid, to.world, to.location)) return {};
    return common::fail(
        texts::text("cmd_player.could_not_move_into").format(language, who.name, to.world));
}

// The limits are inclusive and hold in both directions: x = -30000000 passes, x = 30000000.5 does
// not. Infinite values and NaN are refused, so they never reach a teleport.
bool within_tp_bounds(double x, double y, double z) {
    constexpr double xz = 30'000'000.0;
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::abs(x) <= xz &&
           std::abs(z) <= xz && std::abs(y) <= 10'000.0;
}

struct Coordinates {
    double x = 0, y = 0, z = 0;
};

// Reads exactly three words without checking the length, so the caller must supply at least that
// many. The first word that fails to parse decides the error, and the later ones are not looked
// at.
common::Result<Coordinates> parse_coordinates(std::span<const std::string> words,
                                              Language language) {
    auto x = parse_f64(words[0], language);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = parse_f64(words[1], language);
    if (!y) return std::unexpected(std::move(y.error()));
    auto z = parse_f64(words[2], language);
    if (!z) return std::unexpected(std::move(z.error()));
    return Coordinates{*x, *y, *z};
}

}  // namespace

// --- gamemode ---

CommandDescription GamemodeCommand::describe() const {
    return make_description("gamemode", {"gm"}, texts::text("command.gamemode.description"),
                            texts::text("command.gamemode.usage"), "orvane.command.gamemode");
}

Outcome GamemodeCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    if (context.args.empty() || !context.server) {
        reply(context, texts::text("cmd_player.usage_gamemode_survival_creative").in(language));
        return {};
    }
    // The mode is checked before the target, so a wrong mode is reported even if the player does
    // not exist either.
    const auto mode = types::GameMode::from_str_name(context.args[0]);
    if (!mode) {
        reply(context, texts::text("cmd_player.invalid_gamemode_choose_survival")
                           .format(language, context.args[0]));
        return {};
    }
    common::Uuid target;
    // Without a second word the sender is the target. The console has no player of its own and
    // must name one.
    if (context.args.size() == 1) {
        if (context.sender.is_console()) {
            reply(context, texts::text("cmd_player.console_must_specify_target").in(language));
            return {};
        }
        target = context.sender.uuid;
    } else {
        auto player = context.server->get_player_by_name(context.args[1]);
        if (!player) {
            reply(context, not_found(language, context.args[1]));
            return {};
        }
        target = player->uuid;
    }
    // A refusal from the server becomes the outcome of the command, and the success reply is sent
    // only after the change was accepted.
    if (auto set = context.server->set_gamemode(target, *mode); !set) return set;
    reply(context, texts::text("cmd_player.gamemode_set")
                       .format(language, mode_display_name(*mode, language)));
    return {};
}

std::vector<std::string> GamemodeCommand::tab_complete(const CommandContext& context) {
    // From the second word on the completion is for a player name. The first word is matched
    // against the four modes below.
    if (context.args.size() > 1) return complete_player_name(context, server_, 1);
    // An empty prefix matches all four modes, and "S" offers survival and spectator, because the
    // typed word is lower-cased first.
    const std::string prefix = context.args.empty() ? "" : ascii_lower(context.args[0]);
    std::vector<std::string> out;
    for (std::string_view name : {"survival", "creative", "adventure", "spectator"})
        if (name.starts_with(prefix)) out.emplace_back(name);
    return out;
}

// --- tp ---

CommandDescription TpCommand::describe() const {
    return make_description("tp", {"teleport"}, texts::text("command.tp.description"),
                            texts::text("command.tp.usage"), "orvane.command.tp");
}

Outcome TpCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    const auto& args = context.args;
    // The number of words picks the form: one moves the sender to a player, two move one player to
    // another, three move the sender to coordinates, four move a named player to coordinates. Each
    // of the first three returns within its own block, so the code at the end runs with exactly
    // four.
    if (args.empty() || args.size() > 4 || !context.server) {
        reply(context, texts::text("cmd_player.usage_tp_player_target").in(language));
        return {};
    }
    plugin::ServerHandle& server = *context.server;

    if (args.size() == 1) {
        if (context.sender.is_console()) {
            reply(context, texts::text("cmd_player.console_must_specify_both").in(language));
            return {};
        }
        auto target = server.get_player_by_name(args[0]);
        if (!target) {
            reply(context, not_found(language, args[0]));
            return {};
        }
        const auto world = server.player_world(context.sender.uuid);
        // Only a known and equal world allows the plain teleport. If the sender's world cannot be
        // told, the transfer is used, since it names the destination world explicitly.
        if (!world || *world != target->world) {
            PlayerSnapshot self;
            self.uuid = context.sender.uuid;
            self.name = context.sender.name;
            if (auto moved = transfer(context, self, *target, language); !moved) return moved;
        } else if (auto moved = server.teleport_player(context.sender.uuid, target->location);
                   !moved) {
            return moved;
        }
        reply(context, texts::text("cmd_player.teleported").format(language, target->name));
        return {};
    }

    if (args.size() == 2) {
        auto who = server.get_player_by_name(args[0]);
        if (!who) {
            reply(context, not_found(language, args[0]));
            return {};
        }
        auto to = server.get_player_by_name(args[1]);
        if (!to) {
            reply(context, not_found(language, args[1]));
            return {};
        }
        // The destination is the location from the lookup above, so a target who keeps walking is
        // met where he stood then.
        if (who->world == to->world) {
            if (auto moved = server.teleport_player(who->uuid, to->location); !moved) return moved;
        } else if (auto moved = transfer(context, *who, *to, language); !moved) {
            return moved;
        }
        reply(context,
              texts::text("cmd_player.teleported_2").format(language, who->name, to->name));
        return {};
    }

    // Built once for the two coordinate forms that follow.
    const std::string bad_bounds(
        texts::text("cmd_player.invalid_coordinates_outside_world").in(language));
    if (args.size() == 3) {
        if (context.sender.is_console()) {
            reply(context, texts::text("cmd_player.console_must_specify_player").in(language));
            return {};
        }
        auto at = parse_coordinates(args, language);
        // A word that is not a number fails the command, whereas a number out of range only gets a
        // reply and the command ends as a success.
        if (!at) return std::unexpected(std::move(at.error()));
        if (!within_tp_bounds(at->x, at->y, at->z)) {
            reply(context, bad_bounds);
            return {};
        }
        types::Location target{at->x, at->y, at->z, 0.0F, 0.0F, false};
        // Keeps the direction the player is looking in. If no snapshot is found, yaw and pitch
        // stay 0.
        if (auto self = server.get_player(context.sender.uuid)) {
            target.yaw = self->location.yaw;
            target.pitch = self->location.pitch;
        }
        // No world is passed along, unlike in transfer(), so the coordinates are not tied to a
        // world by this command.
        if (auto moved = server.teleport_player(context.sender.uuid, target); !moved) return moved;
        reply(context, texts::text("cmd_player.teleported_3")
                           .format(language, common::format_f64(at->x), common::format_f64(at->y),
                                   common::format_f64(at->z)));
        return {};
    }

    auto who = server.get_player_by_name(args[0]);
    if (!who) {
        reply(context, not_found(language, args[0]));
        return {};
    }
    // Skipping the player's name leaves exactly the three words parse_coordinates() reads.
    auto at = parse_coordinates(std::span(args).subspan(1), language);
    if (!at) return std::unexpected(std::move(at.error()));
    if (!within_tp_bounds(at->x, at->y, at->z)) {
        reply(context, bad_bounds);
        return {};
    }
    // The view direction comes from the snapshot of the moved player, so the teleport does not
    // turn him.
    const types::Location target{at->x, at->y, at->z, who->location.yaw, who->location.pitch,
                                 false};
    if (auto moved = server.teleport_player(who->uuid, target); !moved) return moved;
    reply(context, texts::text("cmd_player.teleported_4")
                       .format(language, who->name, common::format_f64(at->x),
                               common::format_f64(at->y), common::format_f64(at->z)));
    return {};
}

std::vector<std::string> TpCommand::tab_complete(const CommandContext& context) {
    // The test for an empty list keeps the unsigned subtraction from wrapping round. Whatever word
    // is being typed is completed as a player name, so coordinates get no suggestions of their
    // own.
    const std::size_t last = context.args.empty() ? 0 : context.args.size() - 1;
    return complete_player_name(context, server_, last);
}

// --- give ---

namespace {

struct NamedItem {
    std::string_view name;
    std::int16_t id;
};

// Names are lower case and without "minecraft:", the form item_by_name() compares. The array size
// must follow the rows: a spare slot would hold an empty name with id 0, and an empty word would
// match it.
constexpr std::array<NamedItem, 23> kItemNames{{
    {"bow", 261},           {"arrow", 262},       {"diamond", 264},      {"iron_ingot", 265},
    {"gold_ingot", 266},    {"iron_sword", 267},  {"wooden_sword", 268}, {"stone_sword", 272},
    {"diamond_sword", 276}, {"stick", 280},       {"golden_apple", 322}, {"water_bucket", 326},
    {"snowball", 332},      {"milk_bucket", 335}, {"egg", 344},          {"compass", 345},
    {"bed", 355},           {"shears", 359},      {"ender_pearl", 368},  {"potion", 373},
    {"fire_charge", 385},   {"emerald", 388},     {"nether_star", 399},
}};

// Below kNamedBlockIds an id counts only if a block has a name for it, so gaps there are refused.
// Above that, two inclusive ranges pass: 2267 is accepted, 2268 is not. Zero and negative ids are
// turned away first, which also keeps the cast to an unsigned type from changing the value.
bool accepted_item_id(std::int64_t id) {
    if (id <= 0) return false;
    if (id < world::kNamedBlockIds)
        return world::block_name(static_cast<std::uint16_t>(id)).has_value();
    return (id >= 256 && id <= 431) || (id >= 2256 && id <= 2267);
}

std::optional<std::int16_t> item_by_name(std::string_view word) {
    // Trimming and lower-casing come before the prefix test, so " Minecraft:Bow" also loses its
    // ten-character prefix and is found as "bow", id 261.
    std::string name = ascii_lower(common::trim_white_space(word));
    if (name.starts_with("minecraft:")) name.erase(0, 10);
    for (const auto& item : kItemNames)
        if (item.name == name) return item.id;
    return std::nullopt;
}

}  // namespace

CommandDescription GiveCommand::describe() const {
    return make_description("give", {}, texts::text("command.give.description"),
                            texts::text("command.give.usage"), "orvane.command.give");
}

Outcome GiveCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    const auto& args = context.args;
    if (args.size() < 2 || !context.server) {
        reply(context, texts::text("cmd_player.usage_give_player_item").in(language));
        return {};
    }
    auto player = context.server->get_player_by_name(args[0]);
    if (!player) {
        reply(context, not_found(language, args[0]));
        return {};
    }

    std::int16_t id = 0;
    // The item word is tried as a number, then in the item table, then as a block name. The order
    // matters where a word could be both: "bed" gives 355 from the table before any block is asked
    // for. Only numbers go through accepted_item_id().
    if (auto number = read_signed(args[1], INT16_MIN, INT16_MAX, true)) {
        if (!accepted_item_id(*number)) {
            reply(context, texts::text("cmd_player.invalid_item_id_not").format(language, *number));
            return {};
        }
        // The reader was given the limits of a 16-bit value, so the cast loses nothing.
        id = static_cast<std::int16_t>(*number);
    } else if (auto named = item_by_name(args[1])) {
        id = *named;
    } else {
        const auto block = world::block_id_by_name(args[1]);
        if (!block) {
            reply(context, texts::text("cmd_player.unknown_item").format(language, args[1]));
            return {};
        }
        // Block id 0 is air, which a typed name can reach. A typed 0 has already been refused by
        // accepted_item_id().
        if (*block == 0) {
            reply(context, texts::text("cmd_player.cannot_give_air_0").in(language));
            return {};
        }
        id = static_cast<std::int16_t>(*block);
    }

    std::int32_t amount = 1;
    if (args.size() > 2) {
        auto parsed = parse_i32(args[2], language);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        // The amount is limited to one stack without a message: 0 and -5 become 1, 500 becomes 64.
        // This also makes it fit the 8-bit count of the item. A word that is not a number is an
        // error instead.
        amount = std::clamp(*parsed, 1, 64);
    }
    std::int16_t data = 0;
    if (args.size() > 3) {
        auto parsed = parse_i16(args[3], language);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        // The data value is taken as typed within 16 bits; unlike the amount it is not clamped or
        // matched to the item.
        data = *parsed;
    }

    const types::ItemStack item{id, static_cast<std::int8_t>(amount), data, std::nullopt};
    // A refused item is told to the sender in a reply, and the command still ends as a success,
    // unlike a refused teleport or mode change. The reply shows the amount after clamping and the
    // id the word was resolved to.
    if (context.server->give_item(player->uuid, item)) {
        reply(context, texts::text("cmd_player.gave_x_item_id")
                           .format(language, player->name, amount, id, data));
    } else {
        reply(context, texts::text("cmd_player.failed_give_item_s").format(language, player->name));
    }
    return {};
}

}  // namespace orvane::server::commands
