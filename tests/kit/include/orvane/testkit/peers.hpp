// Runs the node scripts in tests/peers, the real client libraries that
// cross-check what the C++ side writes and reads.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/testkit/process.hpp"

namespace orvane::testkit {

using NodeResult = ProcessResult;

// The folder holding package.json and node_modules of the test peers.
std::filesystem::path peers_dir();

// Why the peers cannot run (their packages are not installed), or nothing.
std::optional<std::string> peers_missing();

// `node <peers_dir>/<script> args...`
std::vector<std::string> node_command(std::string_view script,
                                      const std::vector<std::string>& args);

// Runs `node <peers_dir>/<script> args...` with `input` on standard input;
// past `limit` the script is killed and the result says it timed out.
NodeResult run_node(std::string_view script, const std::vector<std::string>& args = {},
                    std::string_view input = {},
                    std::chrono::milliseconds limit = std::chrono::minutes(3));

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orvane::testkit
