// Permission nodes: normalisation, grant specificity, the manager's verdicts
// and the loading of persisted operators and grants.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvane/plugin/permission.hpp"

namespace orvane::plugin {
namespace {

using common::Uuid;

// The ids differ only in the last byte, so player_uuid(1) sorts before player_uuid(2). The checks
// on sorted lists rely on this.
Uuid player_uuid(std::uint8_t n) {
    Uuid u;
    u.bytes[15] = n;
    return u;
}

// An expected value of nullopt means that the node is refused, not that it becomes empty.
struct NormalizeCase {
    std::string input;
    std::optional<std::string> expected;
};

// Outer blanks go, ASCII letters become lower case, and blanks after a leading minus are dropped,
// so "- Foo.Bar" gives "-foo.bar". Refused are nodes with nothing left, a bare ".*" with no
// prefix, and a second minus, even one that appears only after the blanks are removed, as in "-
// -a".
TEST(NormalizeNode, Cases) {
    const std::vector<NormalizeCase> cases = {
        {"orvane.command.stop", "orvane.command.stop"},
        {"  Orvane.Command.Stop \t", "orvane.command.stop"},
        {"- Foo.Bar", "-foo.bar"},
        {"-foo", "-foo"},
        {"*", "*"},
        {"a.b.*", "a.b.*"},
        {"\xC3\x84rger", "\xC3\x84rger"},    // non-ASCII letters stay as they are
        {"\xE3\x80\x80x\xE3\x80\x80", "x"},  // ideographic space is white space
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".*", std::nullopt},
        {"-", std::nullopt},
        {"- ", std::nullopt},
        {"--a", std::nullopt},
        {"- -a", std::nullopt},
        {"-.*", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_node(c.input), c.expected) << "input: '" << c.input << "'";
    }
}

// An expected value of nullopt means that the grant does not cover the node at all, which is
// different from the weakest match, {0, 0}.
struct SpecificityCase {
    std::string grant;
    std::string node;
    std::optional<PermissionMatch> expected;
};

// The first number ranks the kind of grant: 0 for "*", 1 for a prefix ending in ".*", 2 for an
// exact match. The second is the length that counts, without the ".*", so "a.b.*" gives 3 for
// "a.b". A star counts as a wildcard only alone or as the last part, so "a.*.c" matches just
// itself, with length 5. A prefix must end at a dot, which is why "a.b.*" does not cover "a.bc".
TEST(MatchSpecificity, Cases) {
    const std::vector<SpecificityCase> cases = {
        {"*", "anything", PermissionMatch{0, 0}},
        {"a.b", "a.b", PermissionMatch{2, 3}},
        {"a.b.*", "a.b", PermissionMatch{1, 3}},
        {"a.b.*", "a.b.c", PermissionMatch{1, 3}},
        {"a.b.*", "a.b.c.d", PermissionMatch{1, 3}},
        {"a.b.*", "a.bc", std::nullopt},
        {"a.b.*", "a", std::nullopt},
        {"a*", "ab", std::nullopt},
        {"a.*.c", "a.b.c", std::nullopt},
        {"a.*.c", "a.*.c", PermissionMatch{2, 5}},
        {".*", ".*", std::nullopt},
        {"-a", "-a", std::nullopt},
        {"", "a", std::nullopt},
        {"a", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_specificity(c.grant, c.node), c.expected) << c.grant << " vs " << c.node;
    }
}

// Both sides are normalised first, so " A.B.* " covers "a.b.C". A minus on either side gives
// false, even where the rest would match.
TEST(MatchesPermission, TrimsLowerCasesAndRefusesNegations) {
    EXPECT_TRUE(matches_permission(" A.B.* ", "a.b.C"));
    EXPECT_FALSE(matches_permission("-a.b", "a.b"));
    EXPECT_FALSE(matches_permission("a.b", "-a.b"));
    EXPECT_FALSE(matches_permission(".*", "a"));
    EXPECT_FALSE(matches_permission("  ", "a"));
}

// The most specific matching grant wins, and a tie goes to the denial. For "orvane.command.stop",
// "orvane.*" matches with length 6 and "-orvane.command.*" with 14, so the result is Deny. "-*"
// ranks below any prefix, so "a.b.*" still allows "a.b.c", while "x" is left with the denial. With
// no matching grant the result is NoMatch, not Deny.
TEST(EvaluatePermissionSet, ResultDoesNotDependOnOrder) {
    struct Case {
        std::vector<std::string> grants;
        std::string node;
        PermissionVerdict expected;
    };
    const std::vector<Case> cases = {
        {{"orvane.command.*", "-orvane.command.stop"},
         "orvane.command.stop",
         PermissionVerdict::Deny},
        {{"orvane.command.*", "-orvane.command.stop"},
         "orvane.command.tp",
         PermissionVerdict::Allow},
        {{"orvane.command.*", "-orvane.command.stop"}, "orvane.command", PermissionVerdict::Allow},
        {{"orvane.command.*", "-orvane.command.stop"},
         "orvane.commandx",
         PermissionVerdict::NoMatch},
        {{"orvane.*", "-orvane.command.*"}, "orvane.command.stop", PermissionVerdict::Deny},
        {{"orvane.*", "-orvane.command.*"}, "orvane.lobby.build", PermissionVerdict::Allow},
        {{"a.b", "-a.b"}, "a.b", PermissionVerdict::Deny},
        {{"-*", "a.b.*"}, "a.b.c", PermissionVerdict::Allow},
        {{"-*", "a.b.*"}, "x", PermissionVerdict::Deny},
        {{"- a.b"}, "a.b", PermissionVerdict::Deny},
        {{}, "a", PermissionVerdict::NoMatch},
    };
    for (const auto& c : cases) {
        std::vector<std::string> forward = c.grants;
        // The same grants in reverse order must give the same verdict, so a result that depended
        // on the first or last match would fail here.
        std::vector<std::string> backward(c.grants.rbegin(), c.grants.rend());
        EXPECT_EQ(evaluate_permission_set(forward, c.node), c.expected) << c.node;
        EXPECT_EQ(evaluate_permission_set(backward, c.node), c.expected) << c.node;
    }
}

class ManagerTest : public ::testing::Test {
protected:
    // Goes through load_persisted, so nodes are normalised, invalid ones are dropped without an
    // error, and the rest are added to what the player already holds.
    void grant(const Uuid& player, std::vector<std::string> nodes) {
        manager.load_persisted({}, {{player, std::move(nodes)}});
    }
    DefaultPermissionManager manager;
    Uuid alice = player_uuid(1);
    Uuid bob = player_uuid(2);
};

// The node is checked before anything else, so being an operator, holding "*" or being the console
// does not help. A negation can be granted but not asked for.
TEST_F(ManagerTest, RefusedNodesForEveryone) {
    manager.add_op(alice);
    grant(bob, {"*"});
    for (const std::string node : {"", "  ", ".*", "-a", "- a", "-*"}) {
        EXPECT_FALSE(manager.player_has_permission(alice, node)) << node;
        EXPECT_FALSE(manager.player_has_permission(bob, node)) << node;
        EXPECT_FALSE(manager.has_permission(CommandSender::console(), node)) << node;
    }
}

// " *  " is trimmed to a valid "*". In "x.-y" the minus is not at the start, so the node is not a
// negation.
TEST_F(ManagerTest, ConsoleHoldsEveryOtherNode) {
    EXPECT_TRUE(manager.has_permission(CommandSender::console(), "orvane.command.stop"));
    EXPECT_TRUE(manager.has_permission(CommandSender::console(), " *  "));
    EXPECT_TRUE(manager.has_permission(CommandSender::console(), "x.-y"));
}

// The operator check comes before the grants, so an operator's own denial has no effect.
TEST_F(ManagerTest, OperatorHoldsEveryValidNodeDespiteNegation) {
    manager.add_op(alice);
    grant(alice, {"-orvane.command.stop"});
    EXPECT_TRUE(manager.player_has_permission(alice, "orvane.command.stop"));
    EXPECT_TRUE(manager.has_permission(CommandSender::player("alice", alice), "anything"));
    EXPECT_TRUE(manager.is_op(alice));
    EXPECT_FALSE(manager.is_op(bob));
}

// The stored node starts with the two bytes of a capital A with diaeresis. Only ASCII letters are
// folded, so "X" finds "x", but the small form of the first letter is a different node.
TEST_F(ManagerTest, QueriesIgnoreAsciiCaseAndBlanks) {
    grant(bob, {"orvane.command.stop", "\xC3\x84.x"});
    EXPECT_TRUE(manager.player_has_permission(bob, "  Orvane.Command.Stop  "));
    EXPECT_TRUE(manager.player_has_permission(bob, "\xC3\x84.X"));
    EXPECT_FALSE(manager.player_has_permission(bob, "\xC3\xA4.x"));  // non-ASCII case kept
}

// A verdict from the player's own grants is final. Only when none of them matches, or the player
// has none, do the defaults decide, and here they are empty, so the answer is no.
TEST_F(ManagerTest, GrantsDecideThenDefaults) {
    grant(bob, {"orvane.command.*", "-orvane.command.stop"});
    EXPECT_FALSE(manager.player_has_permission(bob, "orvane.command.stop"));
    EXPECT_TRUE(manager.player_has_permission(bob, "orvane.command.tp"));
    EXPECT_TRUE(manager.player_has_permission(bob, "orvane.command"));
    EXPECT_FALSE(manager.player_has_permission(bob, "orvane.commandx"));      // empty default set
    EXPECT_FALSE(manager.player_has_permission(alice, "orvane.command.tp"));  // no grants at all
}

// The node is normalised before the search, so "Foo" removes "foo". The result is true only if
// something was removed; an absent or invalid node gives false. When a player's last grant goes,
// the entry goes too, so the listing is empty and holds no empty list.
TEST_F(ManagerTest, RevokeAndListing) {
    grant(bob, {"foo", "bar"});
    EXPECT_TRUE(manager.revoke_permission(bob, "Foo"));
    EXPECT_FALSE(manager.revoke_permission(bob, "foo"));
    EXPECT_FALSE(manager.revoke_permission(bob, ".*"));
    EXPECT_EQ(manager.list_player_permissions(),
              (std::map<Uuid, std::vector<std::string>>{{bob, {"bar"}}}));
    EXPECT_TRUE(manager.revoke_permission(bob, "bar"));
    EXPECT_TRUE(manager.list_player_permissions().empty());
    EXPECT_FALSE(manager.revoke_default("x"));
}

// The minus is part of the stored node, so revoking "a.b" does not touch "-a.b". "- A.B" is
// normalised to "-a.b" and finds it.
TEST_F(ManagerTest, NegationIsRevokedWithItsMinus) {
    grant(bob, {"-a.b", "c"});
    EXPECT_FALSE(manager.revoke_permission(bob, "a.b"));
    EXPECT_TRUE(manager.revoke_permission(bob, "- A.B"));
}

// The higher id is added first, so the result cannot be plain insertion order. Bytes compare as
// unsigned: as signed values, ff would sort before 00. Adding an operator twice keeps one entry,
// so the second removal finds nothing.
TEST_F(ManagerTest, OperatorsListedInByteOrder) {
    const Uuid high = Uuid::parse("ff000000-0000-0000-0000-000000000000").value();
    const Uuid low = Uuid::parse("00000000-0000-0000-0000-0000000000aa").value();
    manager.add_op(high);
    manager.add_op(low);
    manager.add_op(high);
    EXPECT_EQ(manager.list_ops(), (std::vector<Uuid>{low, high}));
    EXPECT_TRUE(manager.remove_op(high));
    EXPECT_FALSE(manager.remove_op(high));
}

TEST_F(ManagerTest, ClearPlayerRemovesOperatorAndGrants) {
    manager.add_op(bob);
    grant(bob, {"x"});
    manager.clear_player(bob);
    EXPECT_FALSE(manager.is_op(bob));
    EXPECT_FALSE(manager.player_has_permission(bob, "x"));
    EXPECT_TRUE(manager.list_player_permissions().empty());
}

TEST_F(ManagerTest, LoadPersistedKeepsOnlyValidNodesAndOnlyAdds) {
    manager.add_op(alice);
    grant(alice, {"kept"});
    // The repeated id must end up as a single operator.
    const std::vector<Uuid> ops = {bob, bob};
    const std::map<Uuid, std::vector<std::string>> grants = {
        {alice, {"  New.Node ", "", ".*"}},
        {bob, {"", "--x", "- ", "-.*"}},  // every node rejected: no entry, not even empty
    };
    manager.load_persisted(ops, grants);
    // Snapshots after the first load. The same load again must change nothing, and an empty one
    // must not clear what is there, since loading adds and never replaces.
    const auto once_ops = manager.list_ops();
    const auto once_grants = manager.list_player_permissions();
    EXPECT_EQ(once_ops, (std::vector<Uuid>{alice, bob}));
    EXPECT_EQ(once_grants,
              (std::map<Uuid, std::vector<std::string>>{{alice, {"kept", "new.node"}}}));

    manager.load_persisted(ops, grants);
    EXPECT_EQ(manager.list_ops(), once_ops);
    EXPECT_EQ(manager.list_player_permissions(), once_grants);

    manager.load_persisted({}, {});
    EXPECT_EQ(manager.list_ops(), once_ops);
    EXPECT_EQ(manager.list_player_permissions(), once_grants);
}

// The listing is sorted and not in the order of granting: "-" comes before "o" in ASCII, so the
// denial is first. It also has the longer prefix, so it decides for "orvane.command.stop", while
// "orvane.lobby.build" matches only "orvane.*".
TEST_F(ManagerTest, PersistedNegationsAreNormalised) {
    grant(bob, {"orvane.*", "-  Orvane.Command.*"});
    EXPECT_EQ(manager.list_player_permissions().at(bob),
              (std::vector<std::string>{"-orvane.command.*", "orvane.*"}));
    EXPECT_FALSE(manager.player_has_permission(bob, "orvane.command.stop"));
    EXPECT_TRUE(manager.player_has_permission(bob, "orvane.lobby.build"));
}

}  // namespace
}  // namespace orvane::plugin
