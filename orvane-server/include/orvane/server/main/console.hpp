// The operator console: the thread "orvane-console" reads standard input line
// by line and runs each non-empty line as a command of the console sender.
// It ends at the end of input, on a read error, or at the first line read
// once the server is shutting down; the server never waits for it.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <string_view>

#include "orvane/plugin/command.hpp"

namespace orvane::server {

class RunningServer;

struct ConsoleHooks {
    std::function<bool()> is_shutting_down;
    // Runs the trimmed line as the console sender.
    std::function<plugin::CommandDispatchResult(std::string_view line)> dispatch;
};

// The loop itself, on any stream. A line that is not valid UTF-8 is skipped
// with a warning.
void console_loop(std::istream& in, const ConsoleHooks& hooks, bool english);

// Starts the detached console thread on standard input for the running server.
void start_console(std::shared_ptr<RunningServer> server, bool english);

}  // namespace orvane::server
