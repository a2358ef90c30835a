// Reading "dizeraz.toml" with the record binder; the rewards table takes
// `play_xp` as a second name of `participation_xp`.
#include "orvane/dizeraz_api/models/config.hpp"

namespace orvane::dizeraz_api {
namespace {

// The rewards table as the binder reads it; `play_xp` is handled around it.
struct RewardsFields : RewardsConfig {};

}  // namespace
}  // namespace orvane::dizeraz_api

namespace orvane::common {

// Tells the record binder which keys of the global configuration file belong to which members, and
// reads the file through it. DizerazGlobalConfig::from_toml starts the read; the top-level record
// then leads to the phase schedule, which is a plain record, and to the rewards, which have a
// codec of their own. That codec settles the `play_xp` alias and leaves the remaining keys to a
// record bound to RewardsFields. The specializations must stay above from_toml, because C++
// requires them to be declared before the first use that would instantiate them.
template <>
struct TomlRecord<dizeraz_api::PhaseScheduleConfig> {
    using T = dizeraz_api::PhaseScheduleConfig;
    static constexpr std::string_view name = "PhaseScheduleConfig";
    static constexpr auto fields() {
        return std::tuple{toml_field("diamond_ii_secs", &T::diamond_ii_secs),
                          toml_field("emerald_ii_secs", &T::emerald_ii_secs),
                          toml_field("diamond_iii_secs", &T::diamond_iii_secs),
                          toml_field("emerald_iii_secs", &T::emerald_iii_secs),
                          toml_field("bed_destruction_secs", &T::bed_destruction_secs),
                          toml_field("sudden_death_secs", &T::sudden_death_secs),
                          toml_field("game_over_secs", &T::game_over_secs)};
    }
};

// Bound to the local RewardsFields while the members are those of its base. This leaves
// RewardsConfig itself to the codec below, which can then call the record reader for the fields.
template <>
struct TomlRecord<dizeraz_api::RewardsFields> {
    using T = dizeraz_api::RewardsConfig;
    static constexpr std::string_view name = "RewardsConfig";
    static constexpr auto fields() {
        return std::tuple{toml_field("win_coins", &T::win_coins),
                          toml_field("kill_coins", &T::kill_coins),
                          toml_field("final_kill_coins", &T::final_kill_coins),
                          toml_field("bed_break_coins", &T::bed_break_coins),
                          toml_field("win_xp", &T::win_xp),
                          toml_field("kill_xp", &T::kill_xp),
                          toml_field("final_kill_xp", &T::final_kill_xp),
                          toml_field("bed_break_xp", &T::bed_break_xp),
                          toml_field("participation_xp", &T::participation_xp)};
    }
};

template <>
struct TomlCodec<dizeraz_api::RewardsConfig> {
    // Works on a local copy and assigns `out` only at the end, so a failed read leaves the
    // caller's rewards as they were.
    static std::expected<void, TomlError> read(const TomlNode& node,
                                               dizeraz_api::RewardsConfig& out) {
        std::optional<TomlNode> alias;
        // Keys can be looked up only in a table; a node of another kind goes on to read_record
        // without an alias.
        if (node.kind() == TomlNode::Kind::Table) {
            alias = node.get("play_xp");
            if (alias && node.get("participation_xp")) {
                // Whichever comes second in the file is the doubled one.
                const TomlNode second = [&] {
                    // The key was found by the condition just above, so the optional holds a node.
                    const TomlNode other = *node.get("participation_xp");
                    const TomlSpan a = alias->span();
                    const TomlSpan b = other.span();
                    return (a.line > b.line || (a.line == b.line && a.column > b.column)) ? *alias
                                                                                          : other;
                }();
                return std::unexpected(
                    TomlError("duplicate field `participation_xp`", second.span())
                        .under_key(second.span().line == alias->span().line &&
                                           second.span().column == alias->span().column
                                       ? "play_xp"
                                       : "participation_xp"));
            }
        }
        dizeraz_api::RewardsFields fields;
        if (auto r = toml_detail::read_record<dizeraz_api::RewardsFields>(node, fields); !r)
            return r;
        if (alias) {
            // Runs after the record is read. Since both keys together were refused above, this
            // replaces only the default of `participation_xp`, not a value from the file.
            if (auto r = toml_read(*alias, fields.participation_xp); !r)
                return std::unexpected(std::move(r.error()).under_key("play_xp"));
        }
        // Copies just the RewardsConfig base; RewardsFields adds no members, so nothing is lost.
        out = fields;
        return {};
    }
    // Reading is the only direction supported, so this returns an error whatever the rewards hold.
    static std::expected<TomlValue, TomlWriteError> write(const dizeraz_api::RewardsConfig&) {
        return std::unexpected(TomlWriteError{"the rewards table is never written"});
    }
};

// `phase_schedule` and `rewards` are nested tables: the first is described by its record, the
// second goes through the codec with the alias.
template <>
struct TomlRecord<dizeraz_api::DizerazGlobalConfig> {
    using T = dizeraz_api::DizerazGlobalConfig;
    static constexpr std::string_view name = "DizerazGlobalConfig";
    static constexpr auto fields() {
        return std::tuple{toml_field("lobby_world", &T::lobby_world),
                          toml_field("stats_file", &T::stats_file),
                          toml_field("arenas_dir", &T::arenas_dir),
                          toml_field("countdown_seconds", &T::countdown_seconds),
                          toml_field("fast_countdown_seconds", &T::fast_countdown_seconds),
                          toml_field("respawn_seconds", &T::respawn_seconds),
                          toml_field("reconnect_grace_seconds", &T::reconnect_grace_seconds),
                          toml_field("kill_credit_seconds", &T::kill_credit_seconds),
                          toml_field("void_kill_y", &T::void_kill_y),
                          toml_field("phase_schedule", &T::phase_schedule),
                          toml_field("rewards", &T::rewards)};
    }
};

}  // namespace orvane::common

namespace orvane::dizeraz_api {

// Errors from the nested tables come back through the same result, so the caller gets either a
// whole configuration or one TomlError.
std::expected<DizerazGlobalConfig, common::TomlError> DizerazGlobalConfig::from_toml(
    std::string_view text) {
    return common::read_toml<DizerazGlobalConfig>(text);
}

}  // namespace orvane::dizeraz_api
