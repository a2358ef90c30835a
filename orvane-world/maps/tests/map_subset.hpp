// Which built-in maps the slow map tests visit: all eighteen in normal builds,
// one per team count under the address and undefined-behaviour sanitizers,
// where building a map costs ten times as much.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvane/world/original_maps/original_maps.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_MAP_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_MAP_TESTS_SANITIZED 1
#endif
#endif

namespace orvane::world::original_maps::testing_subset {

#ifdef ORVANE_MAP_TESTS_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

inline std::vector<std::string> slow_test_slugs() {
    std::vector<std::string> out;
    for (const auto& s : original_world_rows()) {
        if (!kSanitized || s.slug == "sunspire" || s.slug == "zevivade" || s.slug == "twin_keeps")
            out.emplace_back(s.slug);
    }
    return out;
}

}  // namespace orvane::world::original_maps::testing_subset
