// The console thread: standard input lines dispatched through the command
// registry as the console sender, with the outcome logged.
#include "orvane/server/main/console.hpp"

#include <pthread.h>

#include <iostream>
#include <string>
#include <thread>

#include "orvane/common/log.hpp"
#include "orvane/common/log_text.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/server/running.hpp"
#include "orvane/server/server.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace log = common::log;
using Kind = plugin::CommandDispatchResult::Kind;

namespace {

// Reads lines from a stream, runs each as a command through a dispatch hook and logs the outcomes
// that are not successes. The loop reaches the server only through its hooks, which start_console
// builds over the running server before it runs the loop on standard input in a detached thread.
// It ends at the end of input, or at the first line read after shutdown began.
constexpr log::Logger logger{"orvane_server"};

}  // namespace

void console_loop(std::istream& in, const ConsoleHooks& hooks, bool english) {
    const auto language = texts::language_of(english);
    std::string line;
    while (std::getline(in, line)) {
        // std::getline removes only the line feed, so a line ending in CRLF still carries the
        // carriage return: "help\r" becomes "help".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The line that arrives after shutdown began is not run.
        if (hooks.is_shutting_down && hooks.is_shutting_down()) return;
        // Checked before the text reaches the dispatcher or the log; the warning gives only the
        // size, so the undecodable bytes are not printed.
        if (!common::is_valid_utf8(line)) {
            logger.warn(texts::text("start.skipping_console_line_not").in(language),
                        {{"size", line.size()}});
            continue;
        }
        // This is a view into the line buffer, which the next std::getline overwrites, so it is
        // good only for this pass of the loop.
        const std::string_view text = common::trim_white_space(line);
        if (text.empty()) continue;
        const plugin::CommandDispatchResult result = hooks.dispatch(text);
        switch (result.kind) {
            case Kind::Executed:
                break;
            case Kind::UnknownCommand:
                logger.warn(texts::text("start.unknown_command_type_help")
                                .format(language, common::log::cut_for_log(result.text)));
                break;
            case Kind::NoPermission:
                logger.warn(texts::text("start.missing_permission")
                                .format(language, common::log::cut_for_log(result.text)));
                break;
            case Kind::Failed:
                // The error may repeat an argument of any length.
                logger.error(texts::text("start.command_execution_error")
                                 .format(language, common::log::cut_for_log(result.text)));
                break;
        }
    }
}

void start_console(std::shared_ptr<RunningServer> server, bool english) {
    // Detached because a thread blocked in a read of standard input can't be joined until a line
    // or the end of input arrives. The lambda owns a shared pointer, so the running server
    // outlives this function for as long as the loop runs.
    std::thread([server = std::move(server), english] {
        pthread_setname_np(pthread_self(), "orvane-console");
        // Held for the thread's life, as the server state's plug-in face.
        const std::shared_ptr<plugin::ServerHandle> handle = server->server()->handle;
        ConsoleHooks hooks;
        // Both hooks capture the thread lambda's own pointer by reference, which holds because
        // they are used and destroyed inside that lambda.
        hooks.is_shutting_down = [&server] { return server->is_shutting_down(); };
        hooks.dispatch = [&server](std::string_view line) {
            const std::shared_ptr<ServerInner>& inner = server->server();
            // Each line takes its own shared pointers, which keep these objects alive until the
            // dispatch returns.
            const std::shared_ptr<plugin::CommandRegistry> commands = inner->commands;
            const std::shared_ptr<plugin::ServerHandle> line_handle = inner->handle;
            const std::shared_ptr<plugin::PermissionProvider> permissions = inner->permissions;
            const std::shared_ptr<plugin::ServiceRegistry> services = inner->services;
            return commands->dispatch_with_services(plugin::CommandSender::console(), line,
                                                    line_handle, permissions, line_handle,
                                                    services);
        };
        console_loop(std::cin, hooks, english);
    }).detach();
}

}  // namespace orvane::server
