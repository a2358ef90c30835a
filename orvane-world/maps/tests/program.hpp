// Runs the orvane-maps program from the map tests, and turns NBT into the JSON
// that prismarine-nbt's simplify makes of it.
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "orvane/nbt/tag.hpp"

namespace orvane::world::maps_test {

struct ProgramRun {
    // Stays -1 when the pipe cannot be opened. Otherwise it holds the raw pclose result, which on
    // POSIX is a wait status and not an exit code: on Linux an exit with 1 reads as 256.
    int status = -1;
    std::string out;  // standard output and standard error together
};

inline ProgramRun run_maps_program(const std::string& args) {
    ProgramRun run;
    // Only the program path is quoted here. args reaches the shell as written, so callers quote
    // their own paths where they hold spaces.
    const std::string command = fmt::format("'{}' {} 2>&1", ORVANE_MAPS_PROGRAM, args);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buf{};
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;)
        run.out.append(buf.data(), n);
    run.status = ::pclose(pipe);
    return run;
}

inline nlohmann::json simplified(const nbt::NbtTag& tag) {
    using nlohmann::json;
    // Each accessor yields a value only for its own kind of tag, so the chain picks the JSON form.
    if (auto v = tag.as_byte()) return *v;
    if (auto v = tag.as_short()) return *v;
    if (auto v = tag.as_int()) return *v;
    if (auto v = tag.as_long()) return *v;
    if (auto v = tag.as_float()) return *v;
    if (auto v = tag.as_double()) return *v;
    if (const auto* s = tag.as_string()) return *s;
    if (const auto* list = tag.as_list()) {
        json out = json::array();
        for (const auto& item : *list) out.push_back(simplified(item));
        return out;
    }
    if (const auto* c = tag.as_compound()) {
        json out = json::object();
        for (const auto& [k, v] : *c) out[k] = simplified(v);
        return out;
    }
    // A tag that no accessor above accepts becomes JSON null, not an error.
    return nullptr;
}

inline nlohmann::json simplified(const nbt::NbtCompound& c) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, v] : c) out[k] = simplified(v);
    return out;
}

}  // namespace orvane::world::maps_test
