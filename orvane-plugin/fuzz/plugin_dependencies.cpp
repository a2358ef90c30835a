// Fuzz target: dependency ordering over arbitrary plug-in lists. Input lines
// are "id:dep,dep,..."; a line starting with '>' lists preferred ids.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/plugin/loader.hpp"

namespace {
// Cuts at each separator and drops empty pieces: "a,,b," gives "a" and "b". After the final comma
// start equals the size, find returns npos and the loop ends.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t end = s.find(sep, start);
        const std::size_t stop = end == std::string_view::npos ? s.size() : end;
        if (stop > start) out.emplace_back(s.substr(start, stop - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<orvane::plugin::PluginMetadata> plugins;
    std::vector<std::string> preferred;
    for (const std::string& line : split(text, '\n')) {
        // split() yields no empty lines, so there is a first character to read.
        if (line[0] == '>') {
            for (auto& id : split(std::string_view(line).substr(1), ',')) preferred.push_back(id);
            continue;
        }
        orvane::plugin::PluginMetadata m;
        const std::size_t colon = line.find(':');
        // Without a colon the position is npos and substr takes the whole line as the id. "a:b,c"
        // gives id "a" with dependencies "b" and "c"; ":b" gives an empty id.
        m.id = line.substr(0, colon);
        if (colon != std::string::npos)
            m.dependencies = split(std::string_view(line).substr(colon + 1), ',');
        plugins.push_back(std::move(m));
    }
    auto order = orvane::plugin::resolve_dependencies_with_order(plugins, preferred);
    // A refused list is a valid outcome. An order that is returned must have as many entries as
    // the input has plug-ins, repeated ids included.
    if (order && order->size() != plugins.size()) __builtin_trap();
    return 0;
}
