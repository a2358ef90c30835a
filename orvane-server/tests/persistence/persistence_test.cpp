// Tests of the JSON state files: layout and order, the tolerant loader and
// its backups, the temporary-file rules, and saves killed half-way.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "orvane/common/log.hpp"
#include "orvane/server/persistence.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::server::persistence {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// The parse result is dereferenced unchecked, so pass only literals that are well-formed UUIDs;
// the dashed and undashed forms both parse.
Uuid uuid(std::string_view text) {
    return *Uuid::parse(text);
}

// Gives bare file names, not full paths, and sorts them because directory_iterator promises no
// order. Tests can therefore compare the result with a literal list. Subfolders are listed but not
// entered.
std::vector<fs::path> entries_of(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Everything here is deliberately out of order: the highest UUID comes first, two ops share one
// UUID and differ in name and level, and "tp" stands before "ban". A formatter that skipped any of
// its sorts would fail the layout test.
PersistedPermissions sample_permissions() {
    PersistedPermissions p;
    p.ops.push_back({uuid("ffffffff-0000-0000-0000-000000000001"), std::string("Zed"), 4});
    p.ops.push_back({uuid("00000000-0000-0000-0000-0000000000aa"), std::nullopt, 4});
    p.ops.push_back({uuid("00000000-0000-0000-0000-0000000000aa"), std::string("alice"), 2});
    p.player_permissions[uuid("bbbbbbbb-0000-0000-0000-000000000000")] = {"orvane.command.tp",
                                                                          "orvane.command.ban"};
    p.player_permissions[uuid("aaaaaaaa-0000-0000-0000-000000000000")] = {"x"};
    return p;
}

TEST(PersistedFiles, OpsLayoutAndOrder) {
    const std::string text = format_persisted_permissions(sample_permissions());
    // Ops are ordered by UUID, and for equal UUIDs the entry without a name precedes "alice". A
    // missing name leaves its key out instead of writing null. Permission lists are sorted as
    // well, and the text ends at the closing brace without a newline.
    EXPECT_EQ(text,
              "{\n"
              "  \"ops\": [\n"
              "    {\n"
              "      \"uuid\": \"00000000-0000-0000-0000-0000000000aa\",\n"
              "      \"level\": 4\n"
              "    },\n"
              "    {\n"
              "      \"uuid\": \"00000000-0000-0000-0000-0000000000aa\",\n"
              "      \"name\": \"alice\",\n"
              "      \"level\": 2\n"
              "    },\n"
              "    {\n"
              "      \"uuid\": \"ffffffff-0000-0000-0000-000000000001\",\n"
              "      \"name\": \"Zed\",\n"
              "      \"level\": 4\n"
              "    }\n"
              "  ],\n"
              "  \"player_permissions\": {\n"
              "    \"aaaaaaaa-0000-0000-0000-000000000000\": [\n"
              "      \"x\"\n"
              "    ],\n"
              "    \"bbbbbbbb-0000-0000-0000-000000000000\": [\n"
              "      \"orvane.command.ban\",\n"
              "      \"orvane.command.tp\"\n"
              "    ]\n"
              "  }\n"
              "}");
    auto back = parse_persisted_permissions(text);
    ASSERT_TRUE(back) << back.error().to_string();
    PersistedPermissions expected = sample_permissions();
    // The formatter writes sorted data, so the value read back matches a sorted copy of the
    // sample, not the sample as it was built.
    sort_op_entries(expected.ops);
    std::sort(expected.player_permissions.begin()->second.begin(),
              expected.player_permissions.begin()->second.end());
    // The map already keeps its keys in order; only the lists inside it need sorting before the
    // comparison.
    for (auto& [k, v] : expected.player_permissions) std::sort(v.begin(), v.end());
    EXPECT_EQ(*back, expected);
}

TEST(PersistedFiles, BanLayoutOrderAndEscapes) {
    std::vector<PersistedBanEntry> bans;
    bans.push_back({std::nullopt, std::string("zoe"), "r\"1\\\n\x01", "Console", 7});
    bans.push_back({uuid("00000000-0000-0000-0000-000000000002"), std::nullopt, "später", "", 0});
    bans.push_back({std::nullopt, std::string("amy"), "b", "Console", 9});
    bans.push_back({std::nullopt, std::string("amy"), "a", "Console", 3});
    const std::string text = format_persisted_bans(bans);
    // Entries without a UUID come first, ordered by name, so amy and zoe precede the entry that
    // has only a UUID, although that one has no name. The two amy entries show that a tie in the
    // name is still put in a fixed order.
    EXPECT_EQ(text,
              "[\n"
              "  {\n"
              "    \"name\": \"amy\",\n"
              "    \"reason\": \"a\",\n"
              "    \"source\": \"Console\",\n"
              "    \"created_unix_secs\": 3\n"
              "  },\n"
              "  {\n"
              "    \"name\": \"amy\",\n"
              "    \"reason\": \"b\",\n"
              "    \"source\": \"Console\",\n"
              "    \"created_unix_secs\": 9\n"
              "  },\n"
              "  {\n"
              "    \"name\": \"zoe\",\n"
              "    \"reason\": \"r\\\"1\\\\\\n\\u0001\",\n"
              "    \"source\": \"Console\",\n"
              "    \"created_unix_secs\": 7\n"
              "  },\n"
              "  {\n"
              "    \"uuid\": \"00000000-0000-0000-0000-000000000002\",\n"
              "    \"reason\": \"später\",\n"
              "    \"source\": \"\",\n"
              "    \"created_unix_secs\": 0\n"
              "  }\n"
              "]");
    // The same text as the reference pretty printer makes of it.
    auto node = testkit::run_node("json-pretty.js", {}, text);
    // The exit code is checked first so that a script that could not run shows its error output
    // instead of a confusing text difference.
    ASSERT_EQ(node.exit_code, 0) << node.err;
    EXPECT_EQ(node.out, text);
    auto node_ops =
        testkit::run_node("json-pretty.js", {}, format_persisted_permissions(sample_permissions()));
    EXPECT_EQ(node_ops.out, format_persisted_permissions(sample_permissions()));
}

TEST(PersistedFiles, EmptyValuesAndMissingFolderChain) {
    TempDir tmp;
    // None of the three nested folders exists yet. Loading must treat that as an empty, writable
    // state and not as a read failure, and the first save has to create the whole chain.
    const fs::path dir = tmp / "a" / "b" / "data";
    auto perms = load_persisted_permissions(dir);
    auto bans = load_persisted_bans(dir);
    EXPECT_FALSE(perms.write_protected);
    EXPECT_FALSE(bans.write_protected);
    EXPECT_TRUE(perms.value.ops.empty());
    EXPECT_TRUE(bans.value.empty());
    ASSERT_TRUE(save_persisted_permissions(dir, {}));
    ASSERT_TRUE(save_persisted_bans(dir, {}));
    EXPECT_EQ(read_file(dir / "ops.json"), "{\n  \"ops\": [],\n  \"player_permissions\": {}\n}");
    EXPECT_EQ(read_file(dir / "banned-players.json"), "[]");
    // The exact listing also proves that a successful save leaves no temporary file beside its
    // target.
    EXPECT_EQ(entries_of(dir), (std::vector<fs::path>{"banned-players.json", "ops.json"}));
}

// One row of a table-driven parser test. The name only labels failures, and error is searched for
// as a substring, so the full message may carry more text around it.
struct ParseCase {
    const char* name;
    const char* text;
    const char* error;  // nullptr: parses
};

TEST(PersistedFiles, BanReaderCases) {
    // In the array form, values are taken by position: UUID, name, reason, source, time. Three
    // values are enough because the last two have defaults, while two values fail because the
    // reason is required. Unknown keys are skipped whatever their value, but a repeated known key
    // is an error.
    const ParseCase cases[] = {
        {"missing reason", R"([{"name":"a"}])", "missing field `reason`"},
        {"defaults", R"([{"reason":"r","extra":[1,{"x":2}]}])", nullptr},
        {"null optionals", R"([{"uuid":null,"name":null,"reason":"r"}])", nullptr},
        {"array form", R"([["00000000000000000000000000000001","n","r"]])", nullptr},
        {"short array", R"([[null,"n"]])",
         "invalid length 2, expected struct PersistedBanEntry with 5 elements"},
        {"duplicate", R"([{"reason":"a","reason":"b"}])", "duplicate field `reason`"},
        {"wrong type", R"([5])", "expected struct PersistedBanEntry"},
        {"not a list", R"({})", "expected a sequence"},
        {"bad uuid", R"([{"uuid":"nope","reason":"r"}])", "expected a UUID"},
        {"negative time", R"([{"reason":"r","created_unix_secs":-1}])", "expected u64"},
        {"trailing", R"([]x)", "trailing characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_persisted_bans(c.text);
        // Rows that parse share these checks, so a new one must hold exactly one entry with reason
        // "r" and leave source and time at their defaults.
        if (c.error == nullptr) {
            ASSERT_TRUE(r) << r.error().to_string();
            ASSERT_EQ(r->size(), 1u);
            EXPECT_EQ((*r)[0].reason, "r");
            EXPECT_EQ((*r)[0].source, "");
            EXPECT_EQ((*r)[0].created_unix_secs, 0u);
        } else {
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().to_string().find(c.error), std::string::npos)
                << r.error().to_string();
        }
    }
}

TEST(PersistedFiles, OpsReaderCases) {
    // The key is written in upper case and looked up in lower case: keys are compared as UUID
    // values, not as text. The absent "ops" key yields an empty list.
    auto no_ops = parse_persisted_permissions(
        R"({"player_permissions":{"AAAAAAAA-0000-0000-0000-000000000000":["n"]}})");
    ASSERT_TRUE(no_ops);
    EXPECT_TRUE(no_ops->ops.empty());
    EXPECT_EQ(no_ops->player_permissions.at(uuid("aaaaaaaa-0000-0000-0000-000000000000")),
              std::vector<std::string>{"n"});

    // An op without a level gets level 4, and a null name is the same as no name.
    auto no_level = parse_persisted_permissions(
        R"({"ops":[{"uuid":"00000000-0000-0000-0000-000000000001","name":null}]})");
    ASSERT_TRUE(no_level);
    ASSERT_EQ(no_level->ops.size(), 1u);
    EXPECT_EQ(no_level->ops[0].level, 4);
    EXPECT_FALSE(no_level->ops[0].name);

    // The three brackets are, from the outside in, the whole struct by position, its ops list, and
    // one op by position. The second struct field, the player permissions, is left out and takes
    // its default.
    auto array_form =
        parse_persisted_permissions(R"([[["00000000-0000-0000-0000-000000000001","x",3]]])");
    ASSERT_TRUE(array_form) << array_form.error().to_string();
    EXPECT_EQ(array_form->ops.at(0).level, 3);

    // A level of 300 does not fit in eight bits and must be refused; cut down to a byte it would
    // silently become 44.
    const ParseCase errors[] = {
        {"missing uuid", R"({"ops":[{"name":"x"}]})", "missing field `uuid`"},
        {"level range", R"({"ops":[{"uuid":"00000000-0000-0000-0000-000000000001","level":300}]})",
         "expected u8"},
        {"wrong top", R"("x")", "expected struct PersistedPermissions"},
        {"wrong op", R"({"ops":[true]})", "expected struct PersistedOpEntry"},
        {"bad key", R"({"player_permissions":{"k":[]}})", "expected a UUID"},
        {"duplicate", R"({"ops":[],"ops":[]})", "duplicate field `ops`"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.name);
        auto r = parse_persisted_permissions(c.text);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().to_string().find(c.error), std::string::npos) << r.error().to_string();
    }
}

TEST(PersistedFiles, BlankFilesLoadEmptyAndWritable) {
    // Blank means more than ASCII white space: a UTF-8 byte order mark and the wide space U+3000
    // count too. Such files hold nothing worth keeping, so they are neither backed up nor
    // write-protected.
    for (const char* content : {"", "  \n\t ", "\xEF\xBB\xBF \r\n", "\xE3\x80\x80"}) {
        TempDir tmp;
        write_file(tmp / "banned-players.json", content);
        auto bans = load_persisted_bans(tmp.path());
        EXPECT_FALSE(bans.write_protected);
        EXPECT_TRUE(bans.value.empty());
        EXPECT_EQ(entries_of(tmp.path()),
                  std::vector<fs::path>{"banned-players.json"});  // nothing moved
    }
}

TEST(PersistedFiles, CorruptFileMovedAsideWithMillis) {
    // Three different ways to be corrupt: text after the JSON value, a byte that cannot occur in
    // UTF-8, and valid JSON that lacks a required field. All take the same path through the
    // loader.
    for (const char* content : {"[]x", "\xFF[]", "[{\"name\":\"a\"}]"}) {
        TempDir tmp;
        write_file(tmp / "banned-players.json", content);
        common::log::Capture capture;
        // Taking the time on both sides of the load gives a range for the millisecond suffix, so
        // its value can be checked without a fake clock.
        const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        auto bans = load_persisted_bans(tmp.path());
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        EXPECT_FALSE(bans.write_protected);
        EXPECT_TRUE(bans.value.empty());
        auto names = entries_of(tmp.path());
        // A single entry means the corrupt file was renamed, not copied: the original name is free
        // again for the next save.
        ASSERT_EQ(names.size(), 1u);
        const std::string name = names[0].string();
        ASSERT_TRUE(name.starts_with("banned-players.json.corrupt.")) << name;
        const long long ms =
            std::stoll(name.substr(std::string("banned-players.json.corrupt.").size()));
        EXPECT_GE(ms, before);
        EXPECT_LE(ms, after);
        // The backup must keep the bytes exactly as they were, including the invalid UTF-8, so
        // that the data can still be repaired by hand.
        EXPECT_EQ(read_file(tmp / name), content);
        auto records = capture.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message,
                  "failed to parse persisted JSON file; moved corrupt file to backup and "
                  "initialized empty state");
        EXPECT_EQ(records[0].target, "orvane_server::persistence");
        ASSERT_NE(records[0].field("error"), nullptr);
        const std::string& err = *records[0].field("error");
        EXPECT_TRUE(err.starts_with("JSON parse error: ") || err.starts_with("invalid UTF-8: "))
            << err;
        // The next save writes a fresh file.
        ASSERT_TRUE(save_persisted_bans(tmp.path(), {}));
        EXPECT_EQ(read_file(tmp / "banned-players.json"), "[]");
    }
}

TEST(PersistedFiles, BackupNeverReplacesEarlierBackups) {
    TempDir tmp;
    const fs::path file = tmp / "ops.json";
    // The backup has to happen within 1000 ms of this moment, because only the names from now to
    // now + 999 are occupied below.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Occupy this millisecond's and the next second's backup names.
    for (long long ms = now; ms < now + 1000; ++ms)
        write_file(tmp / fmt::format("ops.json.corrupt.{}", ms), "old");
    write_file(file, "new");
    // The shared counter supplies the fallback suffix, so setting it to 500 makes the name chosen
    // after a collision predictable.
    TEMP_SEQ.store(500);
    auto moved = backup_corrupt_file(file);
    ASSERT_TRUE(moved) << moved.error().to_string();
    const std::string name = moved->filename().string();
    EXPECT_TRUE(name.ends_with(".500")) << name;  // the millisecond name was taken
    EXPECT_EQ(read_file(*moved), "new");
    EXPECT_FALSE(fs::exists(file));
    for (long long ms = now; ms < now + 1000; ++ms) {
        // Each earlier backup must still hold "old"; a plain rename onto a taken name would have
        // replaced it without an error.
        ASSERT_EQ(read_file(tmp / fmt::format("ops.json.corrupt.{}", ms)), "old");
    }
    // A name whose check fails for another reason than absence is never taken.
    const std::string long_name(250, 'x');
    // 250 characters are a valid file name, but the backup suffix adds ".corrupt." and 13 digits,
    // 22 characters in all. The resulting 272 exceed the usual limit of 255, so the existence
    // check itself fails.
    write_file(tmp / long_name, "{");
    auto refused = backup_corrupt_file(tmp / long_name);
    ASSERT_FALSE(refused);
    EXPECT_EQ(read_file(tmp / long_name), "{");
    common::log::Capture capture;
    auto loaded =
        load_json_or_backup<std::vector<PersistedBanEntry>>(tmp / long_name, parse_persisted_bans);
    // With no backup made, the corrupt file still sits under its own name. The flag tells the
    // caller that saving now would destroy the only copy.
    EXPECT_TRUE(loaded.write_protected);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].message,
              "failed to parse persisted JSON file and failed to back up corrupt file; write "
              "protection enabled");
}

TEST(PersistedFiles, UnreadableFileIsWriteProtected) {
    TempDir tmp;
    fs::create_directories(tmp / "ops.json");  // reading a folder fails
    common::log::Capture capture;
    auto perms = load_persisted_permissions(tmp.path());
    // A failed read says nothing about the contents, so unlike a corrupt file this one does not
    // lead to a fresh writable state.
    EXPECT_TRUE(perms.write_protected);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].message,
              "failed to read persisted JSON file; write protection enabled to avoid clobbering "
              "existing data");
    EXPECT_NE(capture.records()[0].field("path"), nullptr);
}

TEST(PersistedFiles, TempNameConflicts) {
    TempDir tmp;
    const fs::path target = tmp / "banned-players.json";
    write_file(target, "[]");
    const std::uint64_t base = 9000;
    TEMP_SEQ.store(base);
    // Temporary names consist of the target, the process id and a counter. Taking 9000 to 9063
    // under this process's own id uses up all 64 attempts of one save.
    for (std::uint64_t n = base; n < base + 64; ++n) {
        write_file(tmp / fmt::format("banned-players.json.tmp.{}.{}", ::getpid(), n), "");
    }
    auto r = save_persisted_bans(tmp.path(), {{std::nullopt, std::string("a"), "r", "", 1}});
    ASSERT_FALSE(r);
    // The error carries the standard code for callers that test it and its own text for the log.
    EXPECT_EQ(r.error().code, std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(r.error().to_string(), "failed to allocate unique temporary file name");
    // The new content goes to the temporary file first, so failing to get one leaves the target
    // untouched.
    EXPECT_EQ(read_file(target), "[]");
    // 63 taken names and one free: the save goes through.
    TEMP_SEQ.store(base + 1);
    // The counter now starts at 9001, so the 64 attempts cover 9001 to 9064. Removing 9063 and
    // occupying 9064 leaves 9063 as the only free name, reached on the 63rd attempt.
    fs::remove(tmp / fmt::format("banned-players.json.tmp.{}.{}", ::getpid(), base + 64 - 1));
    write_file(tmp / fmt::format("banned-players.json.tmp.{}.{}", ::getpid(), base + 64), "");
    ASSERT_TRUE(save_persisted_bans(tmp.path(), {}));
    // The root path has no file name to build a temporary name from, so it is refused.
    EXPECT_FALSE(create_unique_temp_file(fs::path("/")).has_value());
}

// Every entry carries the version in both its reason and its time, so a file mixed from two saves
// equals neither version. The 3000 entries make each write long enough to give the kill a wider
// window.
std::vector<PersistedBanEntry> version_bans(int version) {
    std::vector<PersistedBanEntry> bans;
    for (int i = 0; i < 3000; ++i) {
        bans.push_back({std::nullopt, fmt::format("player{}", i),
                        fmt::format("v{} reason {}", version, i), "Console",
                        static_cast<std::uint64_t>(version)});
    }
    return bans;
}

// A child process saves two alternating versions until killed at a random
// moment; the file must then hold one whole version.
TEST(PersistedFiles, SurvivesKillDuringWrites) {
    TempDir tmp;
    const auto v1 = version_bans(1);
    const auto v2 = version_bans(2);
    // Saved before the first fork, so that a child killed before finishing any save still leaves a
    // complete file to load.
    ASSERT_TRUE(save_persisted_bans(tmp.path(), v1));
    // The fixed seed repeats the same delays in every run; where the kill lands in a save still
    // depends on scheduling.
    std::mt19937 rng(12345);
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child must never leave this loop, or it would go on running the test as a second
            // copy of the parent. The first save writes v2, the opposite of the v1 that the parent
            // stored.
            for (int i = 0;; ++i) (void)save_persisted_bans(tmp.path(), (i % 2) ? v1 : v2);
        }
        // Waits from 2 ms to just under 32 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 30000));
        ::kill(child, SIGKILL);
        // Reaping the child before the load matters: until then its process id still exists, and
        // its temporary file would not belong to a process that is gone.
        int status = 0;
        ::waitpid(child, &status, 0);
        // Confirms that the signal ended the child and that it did not crash out of the loop by a
        // normal exit.
        ASSERT_TRUE(WIFSIGNALED(status));
        auto loaded = load_persisted_bans(tmp.path());
        ASSERT_FALSE(loaded.write_protected);
        ASSERT_EQ(loaded.value.size(), 3000u) << "round " << round;
        // Saving sorts by name, and name order is not number order: "player10" comes before
        // "player2". Both versions are sorted the same way before they are compared.
        auto sorted1 = v1;
        sort_ban_entries(sorted1);
        auto sorted2 = v2;
        sort_ban_entries(sorted2);
        EXPECT_TRUE(loaded.value == sorted1 || loaded.value == sorted2);
        for (const auto& e : entries_of(tmp.path())) {
            EXPECT_EQ(e.string().find(".corrupt."), std::string::npos)
                << e;  // never judged corrupt
            EXPECT_EQ(e.string().find(".tmp."), std::string::npos)
                << e;  // the killed save's temporary file went at the load
        }
    }
}

// The pid of a process that has ended and been reaped.
pid_t ended_pid() {
    const pid_t child = ::fork();
    // Leaves at once without running exit handlers or static destructors, which belong to the
    // parent's test run.
    if (child == 0) std::_Exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A kill -9 during the final save leaves "<file>.tmp.<pid>.<n>" behind; the
// next start removes the ones of processes that are gone, and only those.
TEST(PersistedFiles, StaleTemporaryFilesGoAtTheNextLoad) {
    TempDir tmp;
    const pid_t gone = ended_pid();
    // The last name carries the largest 64-bit counter value, so the number has to be read over
    // its full range. Both state files have leftovers, hence the two loads below.
    const std::vector<std::string> stale = {
        fmt::format("ops.json.tmp.{}.3", gone),
        fmt::format("banned-players.json.tmp.{}.0", gone),
        fmt::format("ops.json.tmp.{}.18446744073709551615", gone),
    };
    const std::vector<std::string> kept = {
        fmt::format("ops.json.tmp.{}.7", ::getpid()),   // this process's own save
        fmt::format("ops.json.tmp.{}.1", ::getppid()),  // a process still running
        "ops.json.tmp.x.1",                             // not a name we make
        fmt::format("ops.json.tmp.{}", gone),
        fmt::format("notes.json.tmp.{}.1", gone),  // not a file the server loads
        "ops.json.corrupt.1700000000000",
    };
    for (const auto& name : stale) write_file(tmp / name, "{");
    for (const auto& name : kept) write_file(tmp / name, "{");
    // Valid content, so that the load does not move this file aside as corrupt and the final
    // comparison can find it unchanged.
    write_file(tmp / "ops.json", R"({"ops":[]})");

    (void)load_persisted_permissions(tmp.path());
    (void)load_persisted_bans(tmp.path());
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(tmp / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(tmp / name)) << name;
    EXPECT_EQ(read_file(tmp / "ops.json"), R"({"ops":[]})");
    // The return value counts removed files; zero shows that the loads already took every leftover
    // and that the kept names still do not qualify.
    EXPECT_EQ(remove_stale_temp_files(tmp / "ops.json"), 0U);
}

}  // namespace
}  // namespace orvane::server::persistence
