// The example plug-in's player-facing texts.
#pragma once

#include <string_view>

#include "orvane/types/texts.hpp"

namespace orvane::example_plugin::texts {

inline constexpr types::TextCatalogue<21> kTexts{{
    // /hub.
    {"hub.description",
     {"连接到指定的 BungeeCord 大厅/子服", "Connect to a BungeeCord lobby or backend server"}},
    {"hub.usage", {"/hub [服务器名]", "/hub [server]"}},
    {"hub.players_only",
     {"只有玩家才能切换 BungeeCord 服务器。", "Only players can switch BungeeCord servers."}},
    {"hub.no_permission",
     {"你没有权限切换到非大厅子服（需要权限：{}）。",
      "You do not have permission to switch to non-lobby servers (requires {})."}},
    {"hub.connecting", {"正在将你传送至服务器 '{}'...", "Connecting you to server '{}'..."}},
    // /bcinfo and the proxy's answers.
    {"bcinfo.description",
     {"向 BungeeCord 请求当前子服与服务器列表",
      "Query BungeeCord for the current server and server list"}},
    {"bcinfo.usage", {"/bcinfo", "/bcinfo"}},
    {"bcinfo.no_relay",
     {"当前没有在线玩家可用于中继 BungeeCord 请求。",
      "No online players are available to relay the BungeeCord request."}},
    {"bcinfo.requested",
     {"已向 BungeeCord 请求当前子服与服务器列表信息。",
      "Requested current server and server list from BungeeCord."}},
    {"bcinfo.current_server", {"当前 BungeeCord 子服：{}", "Current BungeeCord server: {}"}},
    {"bcinfo.server_list", {"代理服务器列表：{}", "Proxy server list: {}"}},
    // /welcome.
    {"welcome.description",
     {"展示带有点击与悬停交互的欢迎横幅",
      "Display an interactive welcome banner with click and hover events"}},
    {"welcome.usage", {"/welcome [文本]", "/welcome [message]"}},
    {"welcome.default_text",
     {"欢迎来到 Orvane 全版本服务器！", "Welcome to the Orvane Multi-Version Server!"}},
    {"welcome.hover", {"点击自动填入 /hub lobby", "Click to suggest /hub lobby"}},
    // A player's join: the join line, the greeting around "Orvane", the title.
    {"join.message", {"{} 加入了服务器！", "{} joined the server!"}},
    {"join.greeting_head", {"欢迎来到 ", "Welcome to "}},
    {"join.greeting_tail", {"，{}！", ", {}!"}},
    {"join.title", {"欢迎光临！", "Welcome!"}},
    {"join.subtitle", {"祝你游玩愉快，{}", "Have fun playing, {}!"}},
    // The bedrock guard.
    {"bedrock.protected",
     {"基岩层受保护，无法破坏！", "Bedrock is protected and cannot be broken!"}},
}};

consteval types::LocalText text(std::string_view key) {
    return types::find_text(kTexts, key);
}

}  // namespace orvane::example_plugin::texts
