#include "orvane/testkit/peers.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::testkit {

std::filesystem::path peers_dir() {
    if (const char* env = std::getenv("ORVANE_PEERS_DIR"); env && *env) return env;
    return ORVANE_DEFAULT_PEERS_DIR;
}

std::optional<std::string> peers_missing() {
    const auto modules = peers_dir() / "node_modules";
    std::error_code ec;
    if (std::filesystem::is_directory(modules, ec)) return std::nullopt;
    return "the node test peers are not installed (no " + modules.string() +
           "): run scripts/peers.sh";
}

std::vector<std::string> node_command(std::string_view script,
                                      const std::vector<std::string>& args) {
    std::vector<std::string> argv{"node", (peers_dir() / script).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + path.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

NodeResult run_node(std::string_view script, const std::vector<std::string>& args,
                    std::string_view input, std::chrono::milliseconds limit) {
    if (auto missing = peers_missing()) {
        NodeResult r;
        r.err = *missing;
        return r;
    }
    ChildProcess node(node_command(script, args));
    node.write_input(input);
    node.close_input();
    auto r = node.wait(limit);
    if (r.timed_out)
        r.err += "\nnode " + std::string(script) + " was killed after " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                 " s";
    return r;
}

}  // namespace orvane::testkit
