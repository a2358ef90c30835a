// The orvane-server program: everything but this entry point lives in the
// orvane_server library.
#include "orvane/server/main/console.hpp"
#include "orvane/server/main/options.hpp"
#include "orvane/server/startup.hpp"

int main(int argc, char** argv) {
    orvane::server::set_console_starter(&orvane::server::start_console);
    return orvane::server::program_main(
        argc, argv, [](const orvane::server::Cli& cli, orvane::types::config::ServerConfig config) {
            return orvane::server::async_main(cli, std::move(config));
        });
}
