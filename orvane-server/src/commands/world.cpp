// The commands on worlds and the server as a whole: time, setblock, save-all
// and stop.
#include <exception>
#include <optional>

#include <asio/post.hpp>

#include "builtin.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/runtime.hpp"
#include "orvane/server/server.hpp"
#include "orvane/world/block.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::server::commands {

namespace {

constexpr std::int64_t kDay = 24000;

std::int64_t reduce_time(std::int64_t ticks) {
    const std::int64_t r = ticks % kDay;
    return r < 0 ? r + kDay : r;
}

// Where a time command acts: a world the server state knows by name, or the
// default world through the server handle.
struct TimeTarget {
    std::shared_ptr<ServerInner> server;  // set with `world`
    std::optional<std::string> world;

    std::int64_t read(plugin::ServerHandle& handle) const {
        if (world) {
            if (auto found = server->worlds->get_world(*world)) return found->time_of_day();
        }
        return handle.world_time();
    }
    void write(plugin::ServerHandle& handle, std::int64_t ticks) const {
        if (world) {
            (void)server->set_world_time_in(*world, ticks);
        } else {
            handle.set_world_time(ticks);
        }
    }
};

}  // namespace

// --- time ---

CommandDescription TimeCommand::describe() const {
    return make_description("time", {}, texts::text("command.time.description"),
                            texts::text("command.time.usage"), "orvane.command.time");
}

Outcome TimeCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    const std::string usage(texts::text("cmd_world.usage_time_set_add").in(language));
    if (context.args.empty() || !context.server) {
        reply(context, usage);
        return {};
    }
    plugin::ServerHandle& handle = *context.server;

    TimeTarget target;
    if (context.sender.is_player()) {
        if (auto world = handle.player_world(context.sender.uuid)) {
            if (auto server = server_.lock(); server && server->worlds->get_world(*world)) {
                target.server = std::move(server);
                target.world = std::move(*world);
            }
        }
    }

    const std::string sub = ascii_lower(context.args[0]);
    if (sub == "set") {
        if (context.args.size() < 2) {
            reply(context, texts::text("cmd_world.usage_time_set_ticks").in(language));
            return {};
        }
        const std::string word = ascii_lower(context.args[1]);
        std::int64_t value = 0;
        if (word == "day") {
            value = 1000;
        } else if (word == "noon") {
            value = 6000;
        } else if (word == "night") {
            value = 13000;
        } else if (word == "midnight") {
            value = 18000;
        } else {
            auto parsed = parse_i64(word, language);
            if (!parsed) return std::unexpected(std::move(parsed.error()));
            value = *parsed;
        }
        const std::int64_t reduced = reduce_time(value);
        target.write(handle, reduced);
        reply(context, texts::text("cmd_world.world_time_set_ticks").format(language, reduced));
        return {};
    }
    if (sub == "add") {
        if (context.args.size() < 2) {
            reply(context, texts::text("cmd_world.usage_time_add_ticks").in(language));
            return {};
        }
        auto amount = parse_i64(context.args[1], language);
        if (!amount) return std::unexpected(std::move(amount.error()));
        std::int64_t current = 0;
        if (target.world) {
            current = target.server->world_time_in(*target.world).value_or(handle.world_time());
        } else {
            current = handle.world_time();
        }
        // Both reduced first, so the sum never overflows and lands where the exact sum would.
        const std::int64_t now = reduce_time(reduce_time(current) + reduce_time(*amount));
        target.write(handle, now);
        reply(context,
              texts::text("cmd_world.added_ticks_current_time").format(language, *amount, now));
        return {};
    }
    if (sub == "query") {
        reply(context, texts::text("cmd_world.current_world_time_ticks")
                           .format(language, target.read(handle)));
        return {};
    }
    reply(context, usage);
    return {};
}

// --- setblock ---

CommandDescription SetblockCommand::describe() const {
    return make_description("setblock", {}, texts::text("command.setblock.description"),
                            texts::text("command.setblock.usage"), "orvane.command.setblock");
}

Outcome SetblockCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    const auto& args = context.args;
    if (args.size() < 4 || !context.server) {
        reply(context, texts::text("cmd_world.usage_setblock_x_y").in(language));
        return {};
    }
    auto x = parse_i32(args[0], language);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = parse_i32(args[1], language);
    if (!y) return std::unexpected(std::move(y.error()));
    auto z = parse_i32(args[2], language);
    if (!z) return std::unexpected(std::move(z.error()));
    constexpr std::int32_t xz = 30'000'000;
    if (*x < -xz || *x > xz || *z < -xz || *z > xz || *y < 0 || *y > 255) {
        reply(context, texts::text("cmd_world.coordinates_out_bounds_x").in(language));
        return {};
    }

    std::uint16_t id = 0;
    if (auto number = read_signed(args[3], 0, 65535, false)) {
        if (!world::block_name(static_cast<std::uint16_t>(*number))) {
            reply(context, texts::text("cmd_world.unknown_block_id").format(language, *number));
            return {};
        }
        id = static_cast<std::uint16_t>(*number);
    } else if (auto named = world::block_id_by_name(args[3])) {
        id = *named;
    } else {
        reply(context, texts::text("cmd_world.unknown_block").format(language, args[3]));
        return {};
    }
    std::uint8_t data = 0;
    if (args.size() > 4) {
        auto parsed = parse_u8(args[4], language);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        data = static_cast<std::uint8_t>(*parsed & 0x0F);
    }

    const types::BlockPos pos{*x, *y, *z};
    const auto state = types::BlockState::from_id_meta(id, data);
    const auto world = context.sender.is_player()
                           ? context.server->player_world(context.sender.uuid)
                           : std::nullopt;
    if (world) {
        if (!context.server->set_block_in(*world, pos, state)) {
            return common::fail(
                texts::text("cmd_world.could_not_place_block").format(language, *world));
        }
    } else if (auto placed = context.server->set_block(pos, state); !placed) {
        return placed;
    }
    // The Chinese text names the place before the block.
    const auto placed_at = texts::text("cmd_world.placed_block_at");
    reply(context, language == Language::En ? placed_at.format(language, id, data, *x, *y, *z)
                                            : placed_at.format(language, *x, *y, *z, id, data));
    return {};
}

// --- save-all ---

CommandDescription SaveAllCommand::describe() const {
    return make_description("save-all", {"save"}, texts::text("command.save-all.description"),
                            texts::text("command.save-all.usage"), "orvane.command.save");
}

Outcome SaveAllCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    if (!context.server) return {};
    // The gate the auto-save and the final save share: one save at a time.
    auto server = server_.lock();
    std::optional<SaveGate::Scope> running;
    if (server) {
        if (!server->save_gate.try_begin()) {
            reply(context, texts::text("cmd_world.save_already_running").in(language));
            return {};
        }
        running.emplace(server->save_gate);
    }

    if (!on_runtime_thread()) {
        if (auto saved = context.server->save_world(); !saved) return saved;
        reply(context, texts::text("cmd_world.saved_all_world_chunks").in(language));
        return {};
    }
    // From a connection task the disk work leaves for the blocking pool; the
    // worker keeps the server state (and so its gate) until it has answered.
    struct Held {
        std::shared_ptr<ServerInner> server;
        std::optional<SaveGate::Scope> running;  // ends before `server` goes
    };
    asio::post(blocking_pool(), [handle = context.server, sender = context.sender, language,
                                 held = Held{std::move(server), std::move(running)}] {
        std::string message;
        try {
            auto saved = handle->save_world();
            message =
                saved ? std::string(texts::text("cmd_world.saved_all_world_chunks").in(language))
                      : texts::text("cmd_world.failed_save_world_chunks")
                            .format(language, saved.error().message());
        } catch (const std::exception& e) {
            message = texts::text("cmd_world.failed_save_world_chunks")
                          .format(language, std::string_view(e.what()));
        }
        reply_to_sender(*handle, sender, types::ChatComponent::from_legacy_str(message));
    });
    return {};
}

// --- stop ---

CommandDescription StopCommand::describe() const {
    return make_description("stop", {"shutdown"}, texts::text("command.stop.description"),
                            texts::text("command.stop.usage"), "orvane.command.stop");
}

Outcome StopCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    reply(context, texts::text("cmd_world.shutting_down_server_safely").in(language));
    if (context.server) context.server->request_shutdown();
    return {};
}

}  // namespace orvane::server::commands
