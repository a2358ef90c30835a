// Node normalisation, grant matching and the default permission manager.
#include "orvane/plugin/permission.hpp"

#include <algorithm>
#include <mutex>

#include "orvane/common/utf8.hpp"

namespace orvane::plugin {
namespace {

// Answers whether a sender may use a dotted permission node. Query nodes are trimmed and
// lower-cased first, because the matcher compares exact characters; the most specific matching
// grant then decides, with a denial winning a tie. For a player the sources are tried in order:
// operator status, the player's own grants, then the defaults. Operators, grants and defaults each
// have their own lock, and no method here holds two of them at once.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Trimmed and lower-cased, or nothing when empty, ".*" or a negation: the
// nodes that no query may be granted.
std::optional<std::string> queryable_node(std::string_view node) {
    const std::string_view trimmed = common::trim_white_space(node);
    if (trimmed.empty()) return std::nullopt;
    std::string lowered = ascii_lower(trimmed);
    // Trimming has already happened, so " -a.b" is refused like "-a.b". A bare "*" passes.
    if (lowered == ".*" || lowered.starts_with('-')) return std::nullopt;
    return lowered;
}

// Whether `candidate` should replace the best match so far.
bool better(const PermissionMatch& candidate, bool candidate_deny, const PermissionMatch& best,
            bool best_deny) {
    // Kinds rank exact (2) over prefix (1) over "*" (0); within a kind the longer match wins, so
    // "a.b.*" (length 3) beats "a.*" (length 1).
    if (candidate.kind != best.kind) return candidate.kind > best.kind;
    if (candidate.length != best.length) return candidate.length > best.length;
    // On a full tie a denial replaces an allowance but never the reverse, so the verdict does not
    // depend on the iteration order of an unordered set.
    return candidate_deny && !best_deny;
}

// Keeps the best match seen so far together with its polarity. With "a.*" and "-a.b.*", the node
// "a.b.c" matches both, at lengths 1 and 3, and is denied; "a.c" matches only the first and is
// allowed.
template <class Range>
PermissionVerdict evaluate(const Range& grants, std::string_view node) {
    std::optional<PermissionMatch> best;
    bool best_deny = false;
    for (const std::string& entry : grants) {
        std::string_view grant = entry;
        bool deny = false;
        if (!grant.empty() && grant.front() == '-') {
            deny = true;
            // Entries passed in directly may have a gap after the minus sign. A lone "-" leaves an
            // empty grant, which matches nothing and is skipped.
            grant = common::trim_white_space(grant.substr(1));
        }
        const std::optional<PermissionMatch> match = match_specificity(grant, node);
        if (!match) continue;
        if (!best || better(*match, deny, *best, best_deny)) {
            best = match;
            best_deny = deny;
        }
    }
    // NoMatch stays distinct from Deny so that a caller can go on to another set of grants.
    if (!best) return PermissionVerdict::NoMatch;
    return best_deny ? PermissionVerdict::Deny : PermissionVerdict::Allow;
}

}  // namespace

// Produces the form in which nodes are stored and revoked. Denials are kept, unlike in
// queryable_node: " - A.B " becomes "-a.b", so revoking it removes the denial and leaves a plain
// "a.b" alone.
std::optional<std::string> normalize_node(std::string_view node) {
    const std::string_view trimmed = common::trim_white_space(node);
    if (trimmed.empty()) return std::nullopt;
    std::string lowered = ascii_lower(trimmed);
    if (lowered.starts_with('-')) {
        const std::string_view rest = common::trim_white_space(std::string_view(lowered).substr(1));
        // Refuses "-", "-.*" and doubled signs such as "--a" or "- -a". "-*" is accepted and acts
        // as the weakest possible denial.
        if (rest.empty() || rest == ".*" || rest.starts_with('-')) return std::nullopt;
        return "-" + std::string(rest);
    }
    if (lowered == ".*") return std::nullopt;
    return lowered;
}

// Expects both arguments already trimmed and lower-cased, with any minus sign taken off the grant
// by the caller.
std::optional<PermissionMatch> match_specificity(std::string_view grant, std::string_view node) {
    if (grant.empty() || node.empty() || grant.starts_with('-') || grant == ".*") {
        return std::nullopt;
    }
    if (grant == "*") return PermissionMatch{0, 0};
    if (grant == node) return PermissionMatch{2, node.size()};
    // Past this test the prefix holds at least one character.
    if (grant.size() <= 2 || !grant.ends_with(".*")) return std::nullopt;
    const std::string_view prefix = grant.substr(0, grant.size() - 2);
    // "a.b.*" covers "a.b" itself and "a.b.c" but not "a.bc", whose character after the prefix is
    // no dot. The size test comes first so that the index stays in range.
    if (node == prefix ||
        (node.size() > prefix.size() && node[prefix.size()] == '.' && node.starts_with(prefix))) {
        return PermissionMatch{1, prefix.size()};
    }
    return std::nullopt;
}

// Both sides must be queryable, so a denial such as "-a.b" matches nothing here.
bool matches_permission(std::string_view grant, std::string_view node) {
    const std::optional<std::string> g = queryable_node(grant);
    const std::optional<std::string> n = queryable_node(node);
    return g && n && match_specificity(*g, *n).has_value();
}

PermissionVerdict evaluate_permission_set(std::span<const std::string> grants,
                                          std::string_view node) {
    return evaluate(grants, node);
}

PermissionVerdict evaluate_permission_set(const std::unordered_set<std::string>& grants,
                                          std::string_view node) {
    return evaluate(grants, node);
}

bool console_has_permission(std::string_view node) {
    return queryable_node(node).has_value();
}

bool DefaultPermissionManager::has_permission(const CommandSender& sender,
                                              std::string_view node) const {
    if (sender.is_player()) return player_has_permission(sender.uuid, node);
    return console_has_permission(node);
}

bool DefaultPermissionManager::player_has_permission(const common::Uuid& player,
                                                     std::string_view node) const {
    // Checked before operator status, so even an operator gets false for an empty node, ".*" or
    // "-a".
    const std::optional<std::string> query = queryable_node(node);
    if (!query) return false;
    // Operators return before any grant is read, so a stored denial has no effect on them.
    if (is_op(player)) return true;
    {
        common::ReaderLock lock(grants_mutex_);
        if (auto it = grants_.find(player); it != grants_.end()) {
            // An explicit denial ends the search here; only NoMatch reaches the defaults.
            switch (evaluate(it->second, *query)) {
                case PermissionVerdict::Allow:
                    return true;
                case PermissionVerdict::Deny:
                    return false;
                case PermissionVerdict::NoMatch:
                    break;
            }
        }
    }
    common::ReaderLock lock(defaults_mutex_);
    // Deny and NoMatch both refuse at this last stage.
    return evaluate(defaults_, *query) == PermissionVerdict::Allow;
}

bool DefaultPermissionManager::is_op(const common::Uuid& player) const {
    common::ReaderLock lock(ops_mutex_);
    return ops_.contains(player);
}

void DefaultPermissionManager::add_op(const common::Uuid& player) {
    common::MutexLock lock(ops_mutex_);
    ops_.insert(player);
}

bool DefaultPermissionManager::remove_op(const common::Uuid& player) {
    common::MutexLock lock(ops_mutex_);
    return ops_.erase(player) != 0;
}

std::vector<common::Uuid> DefaultPermissionManager::list_ops() const {
    std::vector<common::Uuid> out;
    {
        common::ReaderLock lock(ops_mutex_);
        out.assign(ops_.begin(), ops_.end());
    }
    // Sorted after the lock is released, so writers wait only for the copy.
    std::sort(out.begin(), out.end());
    return out;
}

std::map<common::Uuid, std::vector<std::string>> DefaultPermissionManager::list_player_permissions()
    const {
    std::map<common::Uuid, std::vector<std::string>> out;
    common::ReaderLock lock(grants_mutex_);
    for (const auto& [player, nodes] : grants_) {
        if (nodes.empty()) continue;
        std::vector<std::string> list(nodes.begin(), nodes.end());
        std::sort(list.begin(), list.end());
        out.emplace(player, std::move(list));
    }
    return out;
}

bool DefaultPermissionManager::revoke_permission(const common::Uuid& player,
                                                 std::string_view node) {
    const std::optional<std::string> normal = normalize_node(node);
    if (!normal) return false;
    common::MutexLock lock(grants_mutex_);
    auto it = grants_.find(player);
    if (it == grants_.end()) return false;
    const bool removed = it->second.erase(*normal) != 0;
    // Drops the player's entry with its last node, so no empty set stays behind.
    if (it->second.empty()) grants_.erase(it);
    return removed;
}

bool DefaultPermissionManager::revoke_default(std::string_view node) {
    const std::optional<std::string> normal = normalize_node(node);
    if (!normal) return false;
    common::MutexLock lock(defaults_mutex_);
    return defaults_.erase(*normal) != 0;
}

void DefaultPermissionManager::clear_player(const common::Uuid& player) {
    {
        common::MutexLock lock(ops_mutex_);
        ops_.erase(player);
    }
    // Taken only after the operator lock is released; a reader in between sees a player without
    // operator status whose grants still exist.
    common::MutexLock lock(grants_mutex_);
    grants_.erase(player);
}

void DefaultPermissionManager::load_persisted(
    std::span<const common::Uuid> operators,
    const std::map<common::Uuid, std::vector<std::string>>& grants) {
    // All nodes are normalised before any lock is taken, so the locks cover only the insertions.
    // Unusable nodes are skipped, and a player left with none gets no entry.
    std::vector<std::pair<common::Uuid, std::vector<std::string>>> valid;
    for (const auto& [player, nodes] : grants) {
        std::vector<std::string> kept;
        for (const std::string& node : nodes) {
            if (std::optional<std::string> normal = normalize_node(node)) {
                kept.push_back(std::move(*normal));
            }
        }
        if (!kept.empty()) valid.emplace_back(player, std::move(kept));
    }
    if (!operators.empty()) {
        common::MutexLock lock(ops_mutex_);
        ops_.insert(operators.begin(), operators.end());
    }
    if (!valid.empty()) {
        common::MutexLock lock(grants_mutex_);
        // Merges into what is already stored. "A.B" and "a.b" have both become "a.b" by now and
        // end up as one element.
        for (auto& [player, nodes] : valid) {
            auto& set = grants_[player];
            for (std::string& node : nodes) set.insert(std::move(node));
        }
    }
}

}  // namespace orvane::plugin
