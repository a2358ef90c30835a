// Dependency ordering of plug-ins: a topological order that, where the
// dependencies leave a choice, follows the operator's preferred ids and then
// registration order.
#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "orvane/plugin/loader.hpp"

namespace orvane::plugin {

common::Result<std::vector<std::string>> resolve_dependencies_with_order(
    const std::vector<PluginMetadata>& plugins, const std::vector<std::string>& preferred) {
    const std::size_t n = plugins.size();

    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!index.emplace(plugins[i].id, i).second)
            return common::fail(fmt::format("duplicate plugin id '{}'", plugins[i].id));
    }

    std::unordered_map<std::string_view, std::size_t> preference;
    for (std::size_t p = 0; p < preferred.size(); ++p) preference.emplace(preferred[p], p);

    std::vector<std::size_t> unmet(n, 0);
    std::vector<std::vector<std::size_t>> dependents(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& deps = plugins[i].dependencies;
        for (std::size_t k = 0; k < deps.size(); ++k) {
            bool repeated = false;
            for (std::size_t j = 0; j < k && !repeated; ++j) repeated = deps[j] == deps[k];
            if (repeated) continue;
            if (deps[k] == plugins[i].id)
                return common::fail(
                    fmt::format("cyclic plugin dependency detected involving '{}'", plugins[i].id));
            auto found = index.find(deps[k]);
            if (found == index.end())
                return common::fail(fmt::format("plugin '{}' requires missing dependency '{}'",
                                                plugins[i].id, deps[k]));
            dependents[found->second].push_back(i);
            ++unmet[i];
        }
    }

    auto priority_of = [&](std::size_t i) -> std::uint64_t {
        auto found = preference.find(plugins[i].id);
        return found == preference.end() ? std::numeric_limits<std::uint64_t>::max()
                                         : static_cast<std::uint64_t>(found->second);
    };

    // Smallest (priority, registration index) first.
    std::set<std::pair<std::uint64_t, std::size_t>> ready;
    for (std::size_t i = 0; i < n; ++i)
        if (unmet[i] == 0) ready.emplace(priority_of(i), i);

    std::vector<std::string> order;
    order.reserve(n);
    while (!ready.empty()) {
        const std::size_t i = ready.begin()->second;
        ready.erase(ready.begin());
        order.push_back(plugins[i].id);
        for (std::size_t d : dependents[i])
            if (--unmet[d] == 0) ready.emplace(priority_of(d), d);
    }

    if (order.size() < n) {
        std::string stuck;
        for (std::size_t i = 0; i < n; ++i) {
            if (unmet[i] == 0) continue;
            if (!stuck.empty()) stuck += ", ";
            stuck += plugins[i].id;
        }
        return common::fail(fmt::format("cyclic plugin dependency detected involving: {}", stuck));
    }
    return order;
}

common::Result<std::vector<std::string>> resolve_dependencies(
    const std::vector<PluginMetadata>& plugins) {
    return resolve_dependencies_with_order(plugins, {});
}

}  // namespace orvane::plugin
