// Shared by the benchmarks that run a node driver script against the
// orvane-server program built next to them and read back its JSON report.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::bench {

inline long env_or(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

inline double num(const nlohmann::json& j, const char* key) {
    return j.contains(key) && j[key].is_number() ? j[key].get<double>() : -1.0;
}

class NodeDriver {
public:
    // `script` lives in bench/; the report goes to a fresh temporary file.
    NodeDriver(const char* script, const char* report_prefix)
        : program_(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvane-server"),
          script_(std::filesystem::path(ORVANE_BENCH_DIR) / script),
          report_(std::filesystem::temp_directory_path() /
                  (report_prefix +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                   ".json")) {}
    NodeDriver(const NodeDriver&) = delete;
    NodeDriver& operator=(const NodeDriver&) = delete;
    ~NodeDriver() {
        std::error_code ec;
        std::filesystem::remove(report_, ec);
    }

    // False, with the benchmark skipped, when the server program is missing.
    bool ready(benchmark::State& state) const {
        if (std::filesystem::exists(program_)) return true;
        state.SkipWithError("orvane-server is not built next to this benchmark");
        return false;
    }

    // Runs the script with `args`; the report, or nothing with the benchmark
    // skipped when the run failed or its report lacks `required_key`.
    std::optional<nlohmann::json> run(benchmark::State& state, const std::string& args,
                                      const char* required_key, const char* what) const {
        const std::string cmd = "node '" + script_.string() + "' --server '" + program_.string() +
                                "' " + args + " --json '" + report_.string() + "' 1>&2";
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError((std::string(what) + " failed").c_str());
            return std::nullopt;
        }
        std::ifstream in(report_);
        auto j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_discarded() || !j.contains(required_key)) {
            state.SkipWithError((std::string(what) + " wrote no report").c_str());
            return std::nullopt;
        }
        return j;
    }

private:
    std::filesystem::path program_;
    std::filesystem::path script_;
    std::filesystem::path report_;
};

}  // namespace orvane::bench
