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
    return make_description("time", {}, "Query or change the world time", "查询或修改当前世界时间",
                            "/time <set|add|query> [value]", "/time <set|add|query> [数值]",
                            "orvane.command.time");
}

Outcome TimeCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    const std::string usage(
        tr(en, "§cUsage: /time <set|add|query> [value]", "§c用法：/time <set|add|query> [数值]"));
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
            reply(context, tr(en, "§cUsage: /time set <ticks|day|noon|night|midnight>",
                              "§c用法：/time set <ticks|day|noon|night|midnight>"));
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
            auto parsed = parse_i64(word, en);
            if (!parsed) return std::unexpected(std::move(parsed.error()));
            value = *parsed;
        }
        const std::int64_t reduced = reduce_time(value);
        target.write(handle, reduced);
        reply(context,
              tr(en, "§aWorld time set to {} ticks", "§a已将世界时间设置为：{} ticks", reduced));
        return {};
    }
    if (sub == "add") {
        if (context.args.size() < 2) {
            reply(context, tr(en, "§cUsage: /time add <ticks>", "§c用法：/time add <ticks>"));
            return {};
        }
        auto amount = parse_i64(context.args[1], en);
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
        reply(context, tr(en, "§aAdded {} ticks (current time: {} ticks)",
                          "§a已增加 {} ticks（当前世界时间：{} ticks）", *amount, now));
        return {};
    }
    if (sub == "query") {
        reply(context, tr(en, "§aCurrent world time: {} ticks", "§a当前世界时间：{} ticks",
                          target.read(handle)));
        return {};
    }
    reply(context, usage);
    return {};
}

// --- setblock ---

CommandDescription SetblockCommand::describe() const {
    return make_description("setblock", {}, "Place a block at coordinates",
                            "在指定世界坐标放置方块", "/setblock <x> <y> <z> <block> [data]",
                            "/setblock <x> <y> <z> <方块ID或名称> [数据值]",
                            "orvane.command.setblock");
}

Outcome SetblockCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    const auto& args = context.args;
    if (args.size() < 4 || !context.server) {
        reply(context, tr(en, "§cUsage: /setblock <x> <y> <z> <block> [data]",
                          "§c用法：/setblock <x> <y> <z> <方块ID或名称> [数据值]"));
        return {};
    }
    auto x = parse_i32(args[0], en);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = parse_i32(args[1], en);
    if (!y) return std::unexpected(std::move(y.error()));
    auto z = parse_i32(args[2], en);
    if (!z) return std::unexpected(std::move(z.error()));
    constexpr std::int32_t xz = 30'000'000;
    if (*x < -xz || *x > xz || *z < -xz || *z > xz || *y < 0 || *y > 255) {
        reply(context,
              tr(en, "§cCoordinates out of bounds (X/Z within ±30000000, Y within 0..256).",
                 "§c坐标超出合法世界边界（X/Z 须在 ±30000000 内，Y 须在 0..256 内）。"));
        return {};
    }

    std::uint16_t id = 0;
    if (auto number = read_signed(args[3], 0, 65535, false)) {
        if (!world::block_name(static_cast<std::uint16_t>(*number))) {
            reply(context, tr(en, "§cUnknown block ID '{}'.", "§c未知方块 ID '{}'。", *number));
            return {};
        }
        id = static_cast<std::uint16_t>(*number);
    } else if (auto named = world::block_id_by_name(args[3])) {
        id = *named;
    } else {
        reply(context, tr(en, "§cUnknown block '{}'.", "§c未知方块 '{}'。", args[3]));
        return {};
    }
    std::uint8_t data = 0;
    if (args.size() > 4) {
        auto parsed = parse_u8(args[4], en);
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
            return common::fail(tr(en, "Could not place the block in world '{}'",
                                   "无法在世界 '{}' 放置方块", *world));
        }
    } else if (auto placed = context.server->set_block(pos, state); !placed) {
        return placed;
    }
    reply(context, tr(en, "§aPlaced block {}:{} at ({}, {}, {}).",
                      "§a已在 ({2}, {3}, {4}) 放置方块 {0}:{1}。", id, data, *x, *y, *z));
    return {};
}

// --- save-all ---

CommandDescription SaveAllCommand::describe() const {
    return make_description("save-all", {"save"}, "Save all modified world chunks to disk",
                            "立即将所有已修改的区块保存至磁盘", "/save-all", "/save-all",
                            "orvane.command.save");
}

Outcome SaveAllCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    if (!context.server) return {};
    // The gate the auto-save and the final save share: one save at a time.
    auto server = server_.lock();
    std::optional<SaveGate::Scope> running;
    if (server) {
        if (!server->save_gate.try_begin()) {
            reply(context, tr(en, "§eA save is already running.", "§e已有保存任务正在进行。"));
            return {};
        }
        running.emplace(server->save_gate);
    }

    if (!on_runtime_thread()) {
        if (auto saved = context.server->save_world(); !saved) return saved;
        reply(context, tr(en, "§aSaved all world chunks.", "§a已保存所有世界区块数据。"));
        return {};
    }
    // From a connection task the disk work leaves for the blocking pool; the
    // worker keeps the server state (and so its gate) until it has answered.
    struct Held {
        std::shared_ptr<ServerInner> server;
        std::optional<SaveGate::Scope> running;  // ends before `server` goes
    };
    asio::post(blocking_pool(), [handle = context.server, sender = context.sender, en,
                                 held = Held{std::move(server), std::move(running)}] {
        std::string message;
        try {
            auto saved = handle->save_world();
            message =
                saved
                    ? std::string(tr(en, "§aSaved all world chunks.", "§a已保存所有世界区块数据。"))
                    : tr(en, "§cFailed to save world chunks: {}", "§c保存世界区块数据失败：{}",
                         saved.error().message());
        } catch (const std::exception& e) {
            message = tr(en, "§cFailed to save world chunks: {}", "§c保存世界区块数据失败：{}",
                         std::string_view(e.what()));
        }
        reply_to_sender(*handle, sender, types::ChatComponent::from_legacy_str(message));
    });
    return {};
}

// --- stop ---

CommandDescription StopCommand::describe() const {
    return make_description("stop", {"shutdown"}, "Save worlds and gracefully stop the server",
                            "安全保存世界并关闭服务器", "/stop", "/stop", "orvane.command.stop");
}

Outcome StopCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    reply(context, tr(en, "§eShutting down the server safely...", "§e正在安全关闭服务器..."));
    if (context.server) context.server->request_shutdown();
    return {};
}

}  // namespace orvane::server::commands
