// Tests of the ban and operator lists: matching and re-keying of bans, the
// login indexes, and what reaches the two files.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "orvane/server/ban_list.hpp"
#include "orvane/server/operator_list.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::server {
namespace {

namespace fs = std::filesystem;
using common::Uuid;
using persistence::PersistedBanEntry;

// The dereference relies on the text being well-formed, as parse hands back something that can be
// empty. Tests use these two as the UUIDs of two different players.
const Uuid kU1 = *Uuid::parse("00000000-0000-0000-0000-000000000001");
const Uuid kU2 = *Uuid::parse("00000000-0000-0000-0000-000000000002");

// Copies the stored records into a map ordered by record key, so a test can look one up as
// "u:<uuid>" or "n:<name>". It shows records only: a ban that lives just in the name index appears
// in list_bans() but not here.
std::map<std::string, PersistedBanEntry> records(const BanList& list) {
    std::map<std::string, PersistedBanEntry> out;
    for (auto& [k, v] : list.bans.snapshot()) out.emplace(k, v);
    return out;
}

class BanListTest : public ::testing::Test {
protected:
    // Must stay above list, whose initializer calls tmp.path(): members are built in the order
    // they are declared, and destroyed in reverse, so the list goes before its folder.
    testkit::TempDir tmp;
    BanList list{tmp.path(), true};

    // Reads the bans file afresh, so a comparison with list_bans() shows what a restart would
    // find. The check inside is an EXPECT because gtest's ASSERT macros need a function that
    // returns void.
    std::vector<PersistedBanEntry> on_disk() {
        auto loaded = persistence::load_persisted_bans(tmp.path());
        EXPECT_FALSE(loaded.write_protected);
        return loaded.value;
    }
};

TEST(BanRecordKey, Forms) {
    // The UUID wins when both are given: "Bob" plays no part in the key.
    EXPECT_EQ(ban_record_key(kU1, std::string("Bob")), "u:00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(ban_record_key(std::nullopt, std::string("  BoB\t")), "n:bob");
    // U+3000, the ideographic space, counts as blank just like the ASCII spaces around it. A name
    // that is empty after trimming gives no key at all, the same result as no name.
    EXPECT_EQ(ban_record_key(std::nullopt, std::string(" \u3000 ")), std::nullopt);
    EXPECT_EQ(ban_record_key(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(normalize_ban_name("ÄBC"), "Äbc");  // only A to Z change
}

TEST_F(BanListTest, UuidBanThenNameBanGiveTwoRecords) {
    list.ban_player(kU1, std::nullopt, "cheating", "Console");
    list.ban_player(std::nullopt, std::string("Steve"), "griefing", "Alex");
    auto recs = records(list);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_TRUE(recs.contains("u:" + kU1.to_string()));
    // The key holds the lowercased name, so the ban on "Steve" is found under "n:steve".
    EXPECT_EQ(recs.at("n:steve").source, "Alex");
    EXPECT_EQ(list.reason_for_uuid(kU1), "cheating");
    EXPECT_EQ(list.reason_for_name("steve"), "griefing");
    // Vector equality, so the file has to match in order as well as in content.
    EXPECT_EQ(on_disk(), list.list_bans());
    // The time comes from the clock, so only a lower bound, a moment in 2020, can be checked. A
    // time left at zero would fail here.
    EXPECT_GT(recs.at("n:steve").created_unix_secs, 1'600'000'000u);
}

// Exactly one record holds the name "steve" and it has a UUID, so the second ban, given by name
// alone, is stored under that UUID's key. No "n:steve" record appears beside it, and both lookups
// give the new reason.
TEST_F(BanListTest, NameBanOfKnownUuidRecordRebansThatUuid) {
    list.ban_player(kU1, std::string("Steve"), "first", "Console");
    list.ban_player(std::nullopt, std::string("  STEVE "), "second", "Console");
    auto recs = records(list);
    ASSERT_EQ(recs.size(), 1u);
    const auto& rec = recs.at("u:" + kU1.to_string());
    // Names are stored trimmed and lowercased, not as typed.
    EXPECT_EQ(rec.name, "steve");
    EXPECT_EQ(rec.reason, "second");
    EXPECT_EQ(list.reason_for_uuid(kU1), "second");
    EXPECT_EQ(list.reason_for_name("steve"), "second");
}

// Both spellings normalize to "bob" and so share the key "n:bob". The second ban overwrites the
// first instead of adding a record.
TEST_F(BanListTest, SpacedAndCapitalisedNameReplacesSameRecord) {
    list.ban_player(std::nullopt, std::string("  BoB "), "a", "Console");
    list.ban_player(std::nullopt, std::string("bob"), "b", "Console");
    auto recs = records(list);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs.at("n:bob").reason, "b");
}

TEST_F(BanListTest, AmbiguousNameAddsNameOnlyBan) {
    list.ban_player(kU1, std::string("x"), "one", "Console");
    list.ban_player(kU2, std::string("x"), "two", "Console");
    ASSERT_EQ(records(list).size(), 2u);  // another UUID never matches by name
    // Two UUID records now hold "x", so the name does not point to one player. The ban goes under
    // its own key "n:x", which makes three records, and both UUID records keep their reasons.
    list.ban_player(std::nullopt, std::string("x"), "three", "Console");
    auto recs = records(list);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs.at("n:x").reason, "three");
    EXPECT_EQ(recs.at("u:" + kU1.to_string()).reason, "one");
    // The name index holds one reason for each name, and the latest ban on "x" set it.
    EXPECT_EQ(list.reason_for_name("x"), "three");
}

TEST_F(BanListTest, OverwrittenNameStaysBannedOnlyWhileAnotherRecordHoldsIt) {
    list.ban_player(kU1, std::string("old"), "r1", "Console");
    list.ban_player(kU2, std::string("old"), "r2", "Console");
    // Banning the first UUID again replaces its record, so that record gives up "old" for "new".
    // The second UUID's record still holds "old", so the index entry must not be dropped with the
    // first holder.
    list.ban_player(kU1, std::string("new"), "r3", "Console");
    EXPECT_EQ(list.reason_for_name("old"), "r2");  // still held by the second record
    EXPECT_EQ(list.reason_for_name("new"), "r3");
    list.ban_player(kU2, std::string("other"), "r4", "Console");
    // The last record that held "old" has now been renamed to "other", so the name is free again.
    // Were the index entry left behind, a player called "old" would stay banned with no record to
    // show for it.
    EXPECT_EQ(list.reason_for_name("old"), std::nullopt);
}

// Each case starts from two bans, so left is 1 where a ban was lifted and 2 where nothing matched.
struct UnbanCase {
    const char* name;
    const char* target;
    bool lifted;
    std::size_t left;
};

TEST_F(BanListTest, UnbanCases) {
    // The target may be a UUID with or without hyphens, or a name. "  STEVE " normalizes to
    // "steve", the name held by the UUID record, so that whole record goes. A blank target matches
    // nothing.
    const UnbanCase cases[] = {
        {"by uuid text", "00000000-0000-0000-0000-000000000001", true, 1},
        {"by simple uuid", "00000000000000000000000000000001", true, 1},
        {"by name lifts the uuid record too", "  STEVE ", true, 1},
        {"blank", " \t", false, 2},
        {"unknown", "nobody", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder and list for each case, since a lifted ban would change the counts of the
        // cases after it.
        testkit::TempDir dir;
        BanList l(dir.path(), true);
        l.ban_player(kU1, std::string("steve"), "r", "Console");
        l.ban_player(std::nullopt, std::string("alex"), "r2", "Console");
        auto lifted = l.unban_player(c.target);
        EXPECT_EQ(lifted.has_value(), c.lifted);
        EXPECT_EQ(records(l).size(), c.left);
        if (c.lifted) {
            // All three lifting cases aim at the same record, so the returned entry carries the
            // first UUID even when the target was a name.
            EXPECT_EQ(lifted->uuid, kU1);
            EXPECT_EQ(l.reason_for_uuid(kU1), std::nullopt);
            EXPECT_EQ(l.reason_for_name("steve"), std::nullopt);
        }
        // Checked for the failed cases too: the file the two bans wrote must still agree with
        // memory.
        EXPECT_EQ(persistence::load_persisted_bans(dir.path()).value, l.list_bans());
    }
}

TEST_F(BanListTest, IndexEntriesWithoutRecords) {
    // A file whose later entry took over an earlier one's key keeps both indexed.
    persistence::LoadedState<std::vector<PersistedBanEntry>> loaded;
    // The first two entries share a UUID and therefore the key, so the second replaces the first
    // as a record while "ann" and "bea" both stay in the name index. The third has neither UUID
    // nor name, so it gets no key and is dropped.
    loaded.value = {{kU1, std::string("Ann"), "first", "Console", 5},
                    {kU1, std::string("bea"), "second", "Console", 6},
                    {std::nullopt, std::nullopt, "dropped", "", 0}};
    list.load(std::move(loaded));
    EXPECT_EQ(records(list).size(), 1u);
    EXPECT_EQ(list.reason_for_name("ann"), "first");
    auto all = list.list_bans();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "ann");  // the index-only entry: no UUID sorts first
    // The index keeps only the name and the reason, so the loaded source "Console" and time 5 are
    // lost for this entry and come out empty and zero.
    EXPECT_EQ(all[0].source, "");
    EXPECT_EQ(all[0].created_unix_secs, 0u);
    // The index-only ban is written out like any other entry, so it is not lost at the next load.
    list.persist_bans();
    EXPECT_EQ(on_disk(), all);
    // Lifting "ann" takes away the index-only entry and leaves the record for "bea" in place, so
    // the listing goes from two entries to one.
    auto lifted = list.unban_player("ann");
    ASSERT_TRUE(lifted);
    EXPECT_EQ(lifted->reason, "first");
    EXPECT_EQ(lifted->uuid, std::nullopt);
    EXPECT_EQ(list.list_bans().size(), 1u);
}

TEST(BanListFiles, NothingWrittenWhenSavingOffOrProtected) {
    testkit::TempDir tmp;
    {
        BanList off(tmp.path(), false);
        off.ban_player(kU1, std::nullopt, "r", "Console");
        // Saving being off affects the file only; the ban itself is in force.
        EXPECT_EQ(off.reason_for_uuid(kU1), "r");
    }
    {
        BanList protected_list(tmp.path(), true);
        persistence::LoadedState<std::vector<PersistedBanEntry>> loaded;
        // With this flag set, the list keeps its hands off the file, so a file that could not be
        // read is not overwritten by a nearly empty list.
        loaded.write_protected = true;
        protected_list.load(loaded);
        protected_list.ban_player(kU1, std::nullopt, "r", "Console");
    }
    {
        // Saving is on but there is no folder to save to; the ban must still go through.
        BanList no_dir(std::nullopt, true);
        no_dir.ban_player(kU1, std::nullopt, "r", "Console");
    }
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(ListWrites, AFailedOrRefusedWriteIsReported) {
    testkit::TempDir tmp;
    // A regular file stands where the data folder should be, so no file can be created below it.
    // This fails for root as well, whom permission bits would not stop.
    const fs::path blocked = tmp / "data";
    testkit::write_file(blocked, "a file where the folder should be");
    auto perms = std::make_shared<plugin::DefaultPermissionManager>();

    BanList bans(blocked, true);
    std::optional<persistence::WriteFailure> failure;
    bans.ban_player(kU1, std::nullopt, "r", "Console", &failure);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, persistence::bans_file_path(blocked));
    EXPECT_FALSE(failure->protected_file);
    EXPECT_FALSE(failure->error.empty());
    // A failed write does not undo the ban: memory changes and the failure is only reported.
    EXPECT_EQ(bans.reason_for_uuid(kU1), "r");  // kept in memory
    // Cleared before each call, so a value found afterwards was set by that call and not left over
    // from the one before.
    failure.reset();
    // The ban is still in memory, so the return value says it was lifted, while the failed write
    // is reported separately through the pointer.
    EXPECT_TRUE(bans.unban_player(kU1.to_string(), &failure));
    EXPECT_TRUE(failure);

    OperatorList ops(blocked, true, perms);
    failure.reset();
    ops.add_op_and_persist(kU1, std::nullopt, &failure);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, persistence::ops_file_path(blocked));
    // As with bans, the change reaches the permission manager even though the file could not be
    // written.
    EXPECT_TRUE(perms->is_op(kU1));
    failure.reset();
    EXPECT_TRUE(ops.remove_op_and_persist(kU1, &failure));
    EXPECT_TRUE(failure);

    // A file kept as found after a failed read is named, without an error text.
    OperatorList kept(tmp.path(), true, perms);
    persistence::LoadedState<persistence::PersistedPermissions> loaded;
    loaded.write_protected = true;
    kept.load(loaded);
    failure.reset();
    kept.add_op_and_persist(kU2, std::nullopt, &failure);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->protected_file);
    // The empty error text together with protected_file tells a write that was refused from one
    // that was tried and failed.
    EXPECT_TRUE(failure->error.empty());

    // Written, or saving off: nothing to report.
    OperatorList fine(tmp / "ok", true, perms);
    // Filled beforehand on purpose: the check below then proves that the call clears an old
    // report, not merely that it leaves the pointer's target alone.
    failure = persistence::WriteFailure{};
    fine.add_op_and_persist(kU2, std::nullopt, &failure);
    EXPECT_FALSE(failure);
    // Uses the blocked path again, so any attempt to write would show up as a failure.
    BanList off(blocked, false);
    failure = persistence::WriteFailure{};
    off.ban_player(kU2, std::nullopt, "r", "Console", &failure);
    EXPECT_FALSE(failure);
    // Nothing lifted: nothing written, nothing to report.
    failure.reset();
    // The path is still blocked, so an empty report means that no write was attempted.
    EXPECT_FALSE(bans.unban_player("nobody", &failure));
    EXPECT_FALSE(failure);
}

class OperatorListTest : public ::testing::Test {
protected:
    testkit::TempDir tmp;
    // Shared with the lists under test, which hold no separate set of operators to ask: the tests
    // read is_op from this manager directly.
    std::shared_ptr<plugin::DefaultPermissionManager> perms =
        std::make_shared<plugin::DefaultPermissionManager>();
};

TEST_F(OperatorListTest, AddRemoveAndNamesInFile) {
    // The lookup stands for the players online: only the second UUID has a current name, so for
    // the first one the name given with the command is used.
    OperatorList ops(tmp.path(), true, perms, [](const Uuid& u) -> std::optional<std::string> {
        if (u == kU2) return "OnlineName";
        return std::nullopt;
    });
    ops.add_op_and_persist(kU1, std::string("  Remembered "));
    ops.add_op_and_persist(kU2, std::string("Stale"));
    EXPECT_TRUE(perms->is_op(kU1));
    auto file = persistence::load_persisted_permissions(tmp.path()).value;
    ASSERT_EQ(file.ops.size(), 2u);
    // Trimmed but not lowercased, unlike the names in the ban list.
    EXPECT_EQ(file.ops[0].name, "Remembered");
    EXPECT_EQ(file.ops[1].name, "OnlineName");  // the online profile name wins
    EXPECT_EQ(file.ops[1].level, 4);

    EXPECT_TRUE(ops.remove_op_and_persist(kU1));
    EXPECT_FALSE(perms->is_op(kU1));
    // Removed so that the file found below can only come from the next call.
    fs::remove(tmp / "ops.json");
    // The first UUID is no longer an operator, hence false.
    EXPECT_FALSE(ops.remove_op_and_persist(kU1));
    EXPECT_TRUE(fs::exists(tmp / "ops.json"));  // rewritten although nothing changed
    EXPECT_EQ(persistence::load_persisted_permissions(tmp.path()).value.ops.size(), 1u);
}

TEST_F(OperatorListTest, LoadGivesOperatorsAndGrantsToManager) {
    testkit::write_file(
        tmp / "ops.json",
        R"({"ops":[{"uuid":"00000000-0000-0000-0000-000000000001","name":" Ann ","level":2},)"
        R"({"uuid":"00000000-0000-0000-0000-000000000002","name":"  "}],)"
        R"("player_permissions":{"00000000-0000-0000-0000-000000000002":["orvane.command.tp"]}})");
    // No name lookup is passed, so names can come only from the loaded file.
    OperatorList ops(tmp.path(), true, perms);
    ops.load(persistence::load_persisted_permissions(tmp.path()));
    EXPECT_TRUE(perms->is_op(kU1));
    EXPECT_TRUE(perms->is_op(kU2));
    EXPECT_EQ(ops.op_names.get(kU1), "Ann");
    // A name of spaces only counts as no name; the UUID is an operator all the same.
    EXPECT_EQ(ops.op_names.get(kU2), std::nullopt);
    ops.persist_permissions();
    auto text = testkit::read_file(tmp / "ops.json");
    // These checks match the raw text, so they also depend on the writer putting one space after
    // the colon.
    EXPECT_NE(text.find("\"level\": 4"), std::string::npos);  // the loaded level is not kept
    EXPECT_EQ(text.find("\"level\": 2"), std::string::npos);
    // The grant made the round trip from the file to the manager and back into the file.
    EXPECT_NE(text.find("\"orvane.command.tp\""), std::string::npos);
}

TEST_F(OperatorListTest, SavingOffTouchesNoFile) {
    OperatorList ops(tmp.path(), false, perms);
    ops.add_op_and_persist(kU1, std::nullopt);
    EXPECT_TRUE(perms->is_op(kU1));
    // Empty means that not even a blank ops file was created.
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
}  // namespace orvane::server
