// Runs the node scripts in tests/peers, the real client libraries that
// cross-check what the C++ side writes and reads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testkit {

struct NodeResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// The folder holding package.json and node_modules of the test peers.
std::filesystem::path peers_dir();

// Runs `node <peers_dir>/<script> args...` with `input` on standard input.
NodeResult run_node(std::string_view script, const std::vector<std::string>& args = {},
                    std::string_view input = {});

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orvane::testkit
