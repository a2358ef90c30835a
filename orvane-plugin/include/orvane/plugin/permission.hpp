// Permissions: may a command sender or a player use a dotted permission node,
// and is a player an operator. Decided by operator status first, then the
// player's own grants, then the default nodes, with wildcard ("a.b.*",
// "*") and negated ("-a.b") grants and a fixed order of specificity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/lock_ranks.hpp"

namespace orvane::plugin {

// The normal form of a node (trimmed, ASCII lower case, "- x" as "-x"), or
// nothing for an invalid node: empty, ".*", a lone "-", or "-" followed by
// "-" or ".*".
std::optional<std::string> normalize_node(std::string_view node);

// How specifically one plain grant covers a node: kind 0 for "*", 1 for a
// wildcard "prefix.*" (length: the prefix's), 2 for an exact grant (length:
// the node's). Both texts are taken as they are.
struct PermissionMatch {
    std::uint8_t kind = 0;
    std::size_t length = 0;
    friend bool operator==(const PermissionMatch&, const PermissionMatch&) = default;
};
std::optional<PermissionMatch> match_specificity(std::string_view grant, std::string_view node);

// Whether one plain grant covers a node, both trimmed and lower-cased first.
// A negated grant never matches here.
bool matches_permission(std::string_view grant, std::string_view node);

enum class PermissionVerdict : std::uint8_t { Allow, Deny, NoMatch };

// The verdict of a set of grants (negations with their "-") for a trimmed,
// lower-cased node. Depends only on the content, never on the order.
PermissionVerdict evaluate_permission_set(std::span<const std::string> grants,
                                          std::string_view node);
PermissionVerdict evaluate_permission_set(const std::unordered_set<std::string>& grants,
                                          std::string_view node);

// The console's answer: every node but an empty one, ".*" and negations.
bool console_has_permission(std::string_view node);

// The permission interface, reached through its table of operations from every
// module. Operations in table order; none fails.
class PermissionProvider {
public:
    virtual ~PermissionProvider() = default;

    // A player sender is checked with player_has_permission; the console with
    // console_has_permission.
    virtual bool has_permission(const CommandSender& sender, std::string_view node) const = 0;
    virtual bool player_has_permission(const common::Uuid& player, std::string_view node) const = 0;
    virtual bool is_op(const common::Uuid& player) const = 0;

protected:
    PermissionProvider() = default;
    PermissionProvider(const PermissionProvider&) = default;
    PermissionProvider& operator=(const PermissionProvider&) = default;
};

// The server's one permission provider. Three collections, each behind its own
// reader-writer lock; no operation holds two of the locks at once. Nodes in the
// grant map and the default set are always normalised; a player's grant set is
// never empty (his entry goes with his last grant).
class DefaultPermissionManager final : public PermissionProvider {
public:
    DefaultPermissionManager() = default;
    DefaultPermissionManager(const DefaultPermissionManager&) = delete;
    DefaultPermissionManager& operator=(const DefaultPermissionManager&) = delete;

    bool has_permission(const CommandSender& sender, std::string_view node) const override;
    bool player_has_permission(const common::Uuid& player, std::string_view node) const override;
    bool is_op(const common::Uuid& player) const override;

    void add_op(const common::Uuid& player);
    bool remove_op(const common::Uuid& player);
    // Ascending by the UUID's bytes.
    std::vector<common::Uuid> list_ops() const;
    // Each player's nodes sorted byte-wise.
    std::map<common::Uuid, std::vector<std::string>> list_player_permissions() const;
    bool revoke_permission(const common::Uuid& player, std::string_view node);
    bool revoke_default(std::string_view node);
    void clear_player(const common::Uuid& player);

    // Merges what the operator file held: adds the operators, and each player's
    // valid nodes (normalised) to his grants. Only adds; takes no lock for an
    // empty part.
    void load_persisted(std::span<const common::Uuid> operators,
                        const std::map<common::Uuid, std::vector<std::string>>& grants);

private:
    mutable common::RankedSharedMutex ops_mutex_{ranks::permission_ops};
    std::unordered_set<common::Uuid> ops_ ORVANE_GUARDED_BY(ops_mutex_);

    mutable common::RankedSharedMutex grants_mutex_{ranks::permission_grants};
    std::unordered_map<common::Uuid, std::unordered_set<std::string>> grants_
        ORVANE_GUARDED_BY(grants_mutex_);

    mutable common::RankedSharedMutex defaults_mutex_{ranks::permission_defaults};
    std::unordered_set<std::string> defaults_ ORVANE_GUARDED_BY(defaults_mutex_);
};

}  // namespace orvane::plugin
