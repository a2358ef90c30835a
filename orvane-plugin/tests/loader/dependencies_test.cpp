// Enable order of plug-ins from their dependencies and the preferred order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvane/plugin/loader.hpp"

namespace orvane::plugin {
namespace {

struct Spec {
    std::string id;
    std::vector<std::string> deps;
};

// An empty error marks a case that must succeed. When error is set, order is not looked at.
struct OrderCase {
    const char* name;
    std::vector<Spec> plugins;
    std::vector<std::string> preferred;
    std::vector<std::string> order;  // expected on success
    std::string error;               // expected on failure
};

// Keeps the order of the specs, because the position in the vector serves as the registration
// order that breaks ties.
std::vector<PluginMetadata> to_metadata(const std::vector<Spec>& specs) {
    std::vector<PluginMetadata> out;
    for (const Spec& s : specs) {
        PluginMetadata m;
        m.id = s.id;
        m.dependencies = s.deps;
        m.api_version = 1;
        out.push_back(m);
    }
    return out;
}

class OrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderTest, GivesOrderOrError) {
    const OrderCase& c = GetParam();
    auto result = resolve_dependencies_with_order(to_metadata(c.plugins), c.preferred);
    if (c.error.empty()) {
        // Asserted so that a failed result is not dereferenced on the next line.
        ASSERT_TRUE(result.has_value()) << result.error().full();
        EXPECT_EQ(*result, c.order);
    } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().full(), c.error);
    }
}

// Preference only chooses among plug-ins whose dependencies are already placed: with a preferred
// but needing b, the result is b, a. Checks follow registration order, so self_dependency reports
// a's own cycle before b's missing dependency, and the reverse layout reports the missing one
// first. In the last case c is not part of the cycle but waits on a and is listed with it, while d
// is free and left out.
const OrderCase order_cases[] = {
    {"empty", {}, {}, {}, ""},
    {"registration_order", {{"a", {}}, {"b", {}}, {"c", {}}}, {}, {"a", "b", "c"}, ""},
    {"preferred_first", {{"a", {}}, {"b", {}}, {"c", {}}}, {"c"}, {"c", "a", "b"}, ""},
    {"dependency_beats_preference", {{"a", {"b"}}, {"b", {}}}, {"a"}, {"b", "a"}, ""},
    {"dependency_registered_later", {{"a", {"b"}}, {"b", {}}}, {}, {"b", "a"}, ""},
    {"repeated_dependency_counts_once", {{"a", {"b", "b"}}, {"b", {}}}, {}, {"b", "a"}, ""},
    {"preferred_twice_keeps_first",
     {{"a", {}}, {"b", {}}, {"c", {}}},
     {"b", "c", "b"},
     {"b", "c", "a"},
     ""},
    {"preferred_unknown_ignored", {{"a", {}}, {"b", {}}}, {"zzz", "b"}, {"b", "a"}, ""},
    {"chain", {{"c", {"b"}}, {"b", {"a"}}, {"a", {}}}, {}, {"a", "b", "c"}, ""},
    {"ids_compared_exactly", {{" a", {}}, {"a", {" a"}}}, {}, {" a", "a"}, ""},
    {"duplicate_id", {{"a", {}}, {"b", {}}, {"a", {}}}, {}, {}, "duplicate plugin id 'a'"},
    {"self_dependency",
     {{"a", {"a"}}, {"b", {"missing"}}},
     {},
     {},
     "cyclic plugin dependency detected involving 'a'"},
    {"missing_dependency",
     {{"a", {}}, {"b", {"x"}}},
     {},
     {},
     "plugin 'b' requires missing dependency 'x'"},
    {"missing_reported_before_later_self_cycle",
     {{"a", {"x"}}, {"b", {"b"}}},
     {},
     {},
     "plugin 'a' requires missing dependency 'x'"},
    {"cycle_lists_dependents_in_registration_order",
     {{"a", {"b"}}, {"b", {"a"}}, {"c", {"a"}}, {"d", {}}},
     {},
     {},
     "cyclic plugin dependency detected involving: a, b, c"},
};

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OrderTest, testing::ValuesIn(order_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ResolveDependencies, IsTheOrderWithoutPreferences) {
    // Registered as b, a, c. At first a and c are ready and a comes earlier, so a is taken; that
    // frees b, which was registered before c.
    auto result = resolve_dependencies(to_metadata({{"b", {"a"}}, {"a", {}}, {"c", {}}}));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result,
              (std::vector<std::string>{"a", "b", "c"}));  // b is ready before c once a is taken
}

TEST(ResolveDependencies, ReadyPluginsFollowPreferenceThenRegistration) {
    // b and d become ready when a is taken; the listed d goes first.
    auto result = resolve_dependencies_with_order(
        to_metadata({{"a", {}}, {"b", {"a"}}, {"c", {}}, {"d", {"a"}}}), {"a", "d"});
    ASSERT_TRUE(result.has_value());
    // Once a is placed, b, c and d are all ready. Only d is in the preferred list, so it goes
    // next, and b and c follow as registered.
    EXPECT_EQ(*result, (std::vector<std::string>{"a", "d", "b", "c"}));
}

}  // namespace
}  // namespace orvane::plugin
