// The orvane-server program of this build run in its own folder, its console
// on standard input and its log collected, for the live tests that play on it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/testkit/process.hpp"

namespace orvane::dizeraz_live {

class ServerProgram {
public:
    ServerProgram(const std::filesystem::path& dir, const std::vector<std::string>& args) {
        std::string line = "cd \"$0\" && exec \"$1\"";
        for (std::size_t i = 0; i < args.size(); ++i) line += " \"$" + std::to_string(i + 2) + "\"";
        std::vector<std::string> argv{"/bin/sh", "-c", line + " 2>&1", dir.string(),
                                      ORVANE_SERVER_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        process_ = std::make_unique<testkit::ChildProcess>(std::move(argv));
    }
    ~ServerProgram() { stop(); }

    // The port once the listener is up; 0 when the program never got there.
    std::uint16_t wait_listening(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        static const std::regex bind(R"(listening for connections.* bind=127\.0\.0\.1:(\d+))");
        std::smatch m;
        process_->wait_output(
            [&](std::string_view out) {
                const std::string text(out);
                return std::regex_search(text, m, bind);
            },
            limit);
        const std::string text = process_->output();
        if (!std::regex_search(text, m, bind)) return 0;
        return static_cast<std::uint16_t>(std::stoi(m[1].str()));
    }
    // Waits until the log holds `needle`.
    bool wait_said(std::string_view needle, std::chrono::milliseconds limit) {
        return process_->wait_output(
            [&](std::string_view out) { return out.find(needle) != std::string_view::npos; },
            limit);
    }
    bool said(std::string_view needle) const {
        return process_->output().find(needle) != std::string::npos;
    }
    std::string log() const { return process_->output(); }
    bool console(std::string_view line) { return process_->write_input(std::string(line) + "\n"); }
    // SIGKILL, as a crash would end it.
    void kill() {
        stopped_ = true;
        process_.reset();
    }
    // "stop" on the console, then the end of the program.
    testkit::ProcessResult stop() {
        if (!process_ || stopped_) return {};
        stopped_ = true;
        process_->write_input("stop\n");
        return process_->wait(std::chrono::seconds(60));
    }

private:
    std::unique_ptr<testkit::ChildProcess> process_;
    bool stopped_ = false;
};

// The end of a long log, for failure messages.
inline std::string tail(const std::string& log) {
    return log.size() > 6000 ? log.substr(log.size() - 6000) : log;
}

}  // namespace orvane::dizeraz_live
