#include "orvane/testkit/peers.hpp"

#include "orvane/testkit/temp_dir.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::testkit {

namespace {

std::string shell_quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

}  // namespace

std::filesystem::path peers_dir() {
    if (const char* env = std::getenv("ORVANE_PEERS_DIR"); env && *env) return env;
    return ORVANE_DEFAULT_PEERS_DIR;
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
                    std::string_view input) {
    TempDir tmp;
    write_file(tmp / "stdin", input);
    std::string cmd = "node " + shell_quote((peers_dir() / script).string());
    for (const auto& a : args) cmd += " " + shell_quote(a);
    cmd += " < " + shell_quote((tmp / "stdin").string());
    cmd += " > " + shell_quote((tmp / "stdout").string());
    cmd += " 2> " + shell_quote((tmp / "stderr").string());
    NodeResult r;
    int status = std::system(cmd.c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(tmp / "stdout");
    r.err = read_file(tmp / "stderr");
    return r;
}

}  // namespace orvane::testkit
