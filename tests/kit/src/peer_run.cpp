#include "orvane/testkit/peer_run.hpp"

#include <algorithm>
#include <sstream>

#include "orvane/testkit/peers.hpp"

namespace orvane::testkit {

namespace {

// Every line of `out` that is a report of the shared peer module.
template <class F>
void each_report(std::string_view out, F&& f) {
    std::size_t at = 0;
    while (at < out.size()) {
        auto end = out.find('\n', at);
        // A line still being written is read once it is complete.
        if (end == std::string_view::npos) break;
        const auto line = out.substr(at, end - at);
        at = end + 1;
        if (line.find("\"peer\"") == std::string_view::npos) continue;
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("peer") && j["peer"].is_string()) f(j);
    }
}

std::string command_text(const Peer& p) {
    std::string s = p.script;
    for (const auto& a : p.args) s += " " + a;
    return s;
}

std::string tail(std::string_view text, std::size_t n) {
    if (text.size() <= n) return std::string(text);
    return "..." + std::string(text.substr(text.size() - n));
}

// The ends of what the script printed, for a failure message.
std::string printed(std::string_view out, std::string_view err) {
    std::string s;
    if (!out.empty()) s += "\nstandard output: " + tail(out, 3000);
    if (!err.empty()) s += "\nstandard error: " + tail(err, 2000);
    return s;
}

}  // namespace

bool PeerResult::joined(std::string_view client) const {
    return std::find(spawned.begin(), spawned.end(), client) != spawned.end();
}

std::string PeerResult::describe() const {
    std::ostringstream s;
    if (timed_out)
        s << "killed at its time limit";
    else
        s << "exit code " << exit_code;
    if (failure) s << "; it failed: " << *failure;
    s << "; joined:";
    for (const auto& c : spawned) s << " " << c;
    s << printed(out, err);
    return s.str();
}

std::vector<std::string> spawned_clients(std::string_view out) {
    std::vector<std::string> names;
    each_report(out, [&](const nlohmann::json& j) {
        if (j["peer"] == "spawn" && j.contains("client") && j["client"].is_string())
            names.push_back(j["client"].get<std::string>());
    });
    return names;
}

PeerRun::PeerRun(Peer peer, const std::vector<std::string>& leading) : peer_(std::move(peer)) {
    if (auto missing = peers_missing()) {
        not_started_ = *missing;
        return;
    }
    auto args = leading;
    args.insert(args.end(), peer_.args.begin(), peer_.args.end());
    process_ = std::make_unique<ChildProcess>(node_command(peer_.script, args));
    if (!process_->started()) not_started_ = process_->wait(std::chrono::milliseconds(0)).err;
}

PeerRun::PeerRun(PeerRun&&) noexcept = default;
PeerRun& PeerRun::operator=(PeerRun&&) noexcept = default;
PeerRun::~PeerRun() = default;

::testing::AssertionResult PeerRun::wait_report(
    std::string_view what, const std::function<bool(const nlohmann::json&)>& match,
    std::chrono::milliseconds limit) {
    if (not_started_)
        return ::testing::AssertionFailure() << command_text(peer_) << ": " << *not_started_;
    const auto seen = [&](std::string_view out) {
        bool found = false;
        each_report(out, [&](const nlohmann::json& j) { found = found || match(j); });
        return found;
    };
    if (process_->wait_output(seen, limit)) return ::testing::AssertionSuccess();
    auto f = ::testing::AssertionFailure() << command_text(peer_) << ": ";
    if (process_->finished()) {
        // Ended first: its own failure line says why.
        std::string why;
        each_report(process_->output(), [&](const nlohmann::json& j) {
            if (j["peer"] == "fail" && j.contains("error")) why = j["error"].dump();
        });
        f << "the script ended before " << what << (why.empty() ? "" : ": ") << why;
    } else {
        f << "no " << what << " within " << std::chrono::duration<double>(limit).count() << " s";
    }
    return f << printed(process_->output(), process_->error_output());
}

::testing::AssertionResult PeerRun::wait_spawned(std::string_view client,
                                                 std::chrono::milliseconds limit) {
    return wait_report(
        std::string(client) + "'s spawn",
        [&](const nlohmann::json& j) {
            return j["peer"] == "spawn" && j.value("client", "") == client;
        },
        limit);
}

::testing::AssertionResult PeerRun::wait_mark(std::string_view name,
                                              std::chrono::milliseconds limit) {
    return wait_report(
        "the mark \"" + std::string(name) + "\"",
        [&](const nlohmann::json& j) { return j["peer"] == "mark" && j.value("mark", "") == name; },
        limit);
}

std::vector<std::string> PeerRun::spawned() const {
    return process_ ? spawned_clients(process_->output()) : std::vector<std::string>{};
}

bool PeerRun::tell(std::string_view line) {
    if (!process_) return false;
    return process_->write_input(std::string(line) + "\n");
}

PeerResult PeerRun::finish(std::source_location at) {
    PeerResult r;
    const auto report = [&](const std::string& text) {
        ADD_FAILURE_AT(at.file_name(), static_cast<int>(at.line()))
            << command_text(peer_) << ": " << text;
    };
    if (not_started_) {
        r.err = *not_started_;
        report(*not_started_);
        return r;
    }
    auto p = process_->wait(peer_.limit);
    r.exit_code = p.exit_code;
    r.timed_out = p.timed_out;
    r.out = std::move(p.out);
    r.err = std::move(p.err);
    bool has_result = false;
    each_report(r.out, [&](const nlohmann::json& j) {
        const auto& kind = j["peer"];
        if (kind == "spawn" && j.contains("client") && j["client"].is_string()) {
            r.spawned.push_back(j["client"].get<std::string>());
        } else if (kind == "fail") {
            r.failure = j.contains("error") && j["error"].is_string()
                            ? j["error"].get<std::string>()
                            : j.dump();
        } else if (kind == "result" && j.contains("result")) {
            r.value = j["result"];
            has_result = true;
        }
    });
    std::vector<std::string> missing;
    for (const auto& c : peer_.clients)
        if (!r.joined(c)) missing.push_back(c);
    r.ok = !r.timed_out && r.exit_code == 0 && !r.failure && has_result && missing.empty();
    if (r.ok) return r;
    std::string text;
    if (r.timed_out)
        text =
            "killed after " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(peer_.limit).count()) +
            " s";
    else if (r.exit_code != 0 || r.failure)
        text = "failed";
    else if (!has_result)
        text = "reported no result";
    for (const auto& c : missing) text += (text.empty() ? "" : "; ") + c + " never joined";
    report(text + " (" + r.describe() + ")");
    return r;
}

}  // namespace orvane::testkit
