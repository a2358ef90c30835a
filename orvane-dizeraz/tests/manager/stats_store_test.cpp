// The statistics store: what it keeps, what it evicts, the file it writes and
// how it treats files it cannot read or write.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "orvane/common/log.hpp"
#include "orvane/common/state_file.hpp"
#include "orvane/dizeraz/stats/file_stats_storage.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/testkit/wait.hpp"
#include "orvane/types/config/file_access.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvane::common::Uuid;
using orvane::dizeraz::stats::FileStatsStorage;
using orvane::dizeraz::stats::StatsAccessCheck;
using orvane::dizeraz::stats::WriterTimings;
using orvane::dizeraz_api::DizerazPlayerStats;
using orvane::dizeraz_api::LeaderboardMetric;
using orvane::types::config::FileAccess;

// Every fsync with what the folder held at that moment, so a test can see the
// order of the file's sync, the rename and the folder's sync.
struct SyncRecord {
    std::string path;
    std::string target_content;
};
std::mutex g_sync_mutex;
std::vector<SyncRecord> g_syncs;
std::string g_watched;  // the statistics file of the test that watches

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

extern "C" int fsync(int fd) {
    {
        std::lock_guard lock(g_sync_mutex);
        if (!g_watched.empty()) {
            char buf[4096];
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
            g_syncs.push_back(
                {n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "", slurp(g_watched)});
        }
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

// The writer stays asleep until it is stopped: only flush_now writes.
constexpr WriterTimings kQuiet{std::chrono::hours(1), std::chrono::hours(1)};

DizerazPlayerStats player(std::uint64_t n, std::string name, std::uint64_t kills = 1) {
    DizerazPlayerStats s = DizerazPlayerStats::make(Uuid::from_u64s(n, n), name);
    s.kills = kills;
    return s;
}

std::shared_ptr<FileStatsStorage> open(const fs::path& path, std::size_t cap = 50'000,
                                       WriterTimings timings = kQuiet,
                                       StatsAccessCheck check = {}) {
    auto store = FileStatsStorage::open_with_max_entries(path, cap, timings, std::move(check));
    EXPECT_TRUE(store.has_value()) << (store ? "" : store.error().full());
    return store ? *store : nullptr;
}

void put(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

constexpr std::string_view kAnn =
    R"({"uuid":"00000000-0000-0001-0000-000000000001","username":"Orvane_Ann","kills":3,)"
    R"("final_kills":0,"deaths":1,"final_deaths":0,"beds_broken":0,"wins":1,"losses":0,)"
    R"("games_played":1,"winstreak":1,"best_winstreak":1,"coins":10,"xp":20,"level":2,)"
    R"("prestige":"石阶","quick_buy":{"19":"wool","20":"stone_sword"},)"
    R"("quick_buy_customized":true,"updated_at":"2026-12-01T10:00:00.125Z"})";
constexpr std::string_view kBo =
    R"({"uuid":"00000000-0000-0002-0000-000000000002","username":"DizEraz_Bo","kills":0,)"
    R"("final_kills":0,"deaths":0,"final_deaths":0,"beds_broken":2,"wins":0,"losses":1,)"
    R"("games_played":1,"winstreak":0,"best_winstreak":0,"coins":0,"xp":0,"level":1,)"
    R"("prestige":"石阶","quick_buy":{},"quick_buy_customized":false,)"
    R"("updated_at":"2026-12-02T08:30:00Z"})";

TEST(StatsStore, CapsPruneDownToTheirSlackAndKeepTheRecordJustSaved) {
    struct Case {
        std::size_t cap;
        std::size_t saves;
        std::size_t left;
    };
    const Case cases[] = {
        {3, 4, 3}, {0, 2, 1}, {63, 64, 63}, {64, 65, 61}, {100, 101, 95}, {50'000, 50'001, 49'744},
    };
    for (const Case& c : cases) {
        orvane::testkit::TempDir dir;
        auto store = open(dir / "s.json", c.cap);
        ASSERT_TRUE(store);
        // The later a player is saved, the lower his level: the lowest go first.
        for (std::size_t i = 0; i < c.saves; ++i) {
            DizerazPlayerStats s = player(i, "Orvane" + std::to_string(i));
            s.level = static_cast<std::uint32_t>(c.saves + 1 - i);
            ASSERT_TRUE(store->save_stats(s));
        }
        EXPECT_EQ(store->len(), c.left) << "cap " << c.cap;
        const std::size_t last = c.saves - 1;
        EXPECT_EQ(store->load_stats(Uuid::from_u64s(last, last), std::nullopt)->kills, 1u)
            << "the record just saved stays, cap " << c.cap;
        const std::size_t removed = c.saves - c.left;
        if (c.left > 1) {
            // Just above the removed band, the next-lowest level stays.
            const std::size_t kept = last - removed - 1;
            EXPECT_EQ(store->load_stats(Uuid::from_u64s(kept, kept), std::nullopt)->kills, 1u);
            const std::size_t gone = last - removed;
            EXPECT_EQ(store->load_stats(Uuid::from_u64s(gone, gone), std::nullopt)->kills, 0u);
        }
    }
}

TEST(StatsStore, AnIdlePlayerIsEvictedBeforeAnyActiveOneWhateverHisLevel) {
    orvane::testkit::TempDir dir;
    auto store = open(dir / "s.json", 3);
    DizerazPlayerStats idle = player(1, "Orvane_Idle", 0);
    idle.level = 900;
    idle.xp = 4'000;
    idle.coins = 1'000'000;
    idle.best_winstreak = 40;
    ASSERT_TRUE(store->save_stats(idle));
    ASSERT_TRUE(store->save_stats(player(2, "Orvane_A")));
    ASSERT_TRUE(store->save_stats(player(3, "Orvane_B")));
    ASSERT_TRUE(store->save_stats(player(4, "Orvane_C")));
    EXPECT_EQ(store->len(), 3u);
    EXPECT_FALSE(store->find_by_name("Orvane_Idle"));
    EXPECT_TRUE(store->find_by_name("Orvane_A"));
}

TEST(StatsStore, LoadingCompactsTheFileIntoSortedCompactJson) {
    orvane::testkit::TempDir dir;
    const fs::path path = dir / "dizeraz_stats.json";
    // Out of order, pretty, with an untouched record and an older copy of Ann.
    std::string ann_old(kAnn);
    ann_old.replace(ann_old.find("\"kills\":3"), 9, "\"kills\":1");
    const std::string untouched =
        R"({"uuid":"00000000-0000-0003-0000-000000000003","username":"Orvane_New","kills":0,)"
        R"("final_kills":0,"deaths":0,"final_deaths":0,"beds_broken":0,"wins":0,"losses":0,)"
        R"("games_played":0,"winstreak":0,"best_winstreak":0,"coins":0,"xp":0,"level":1,)"
        R"("prestige":"石阶","quick_buy":{},"quick_buy_customized":false,)"
        R"("updated_at":"2026-12-03T00:00:00Z"})";
    put(path, "[\n  " + std::string(kBo) + ",\n  " + ann_old + ",\n  " + untouched + ",\n  " +
                  std::string(kAnn) + "\n]\n");

    auto store = open(path);
    EXPECT_EQ(store->len(), 2u);
    ASSERT_EQ(store->flush_now(), true);
    EXPECT_EQ(slurp(path), "[" + std::string(kAnn) + "," + std::string(kBo) + "]");
    EXPECT_EQ(store->flush_now(), false) << "nothing left to write";

    // The last record going away leaves the empty array.
    for (std::uint64_t n : {1, 2}) {
        DizerazPlayerStats none = DizerazPlayerStats::make(Uuid::from_u64s(n, n), "x");
        ASSERT_TRUE(store->save_stats(none));
    }
    ASSERT_EQ(store->flush_now(), true);
    EXPECT_EQ(slurp(path), "[]");
}

TEST(StatsStore, SavesThatChangeNothingWriteNothing) {
    orvane::testkit::TempDir dir;
    const fs::path path = dir / "s.json";
    auto store = open(path);
    ASSERT_TRUE(store->save_stats(DizerazPlayerStats::make(Uuid::from_u64s(7, 7), "Orvane")));
    EXPECT_EQ(store->flush_now(), false) << "an untouched new player is not stored";
    EXPECT_FALSE(fs::exists(path));

    DizerazPlayerStats s = player(7, "Orvane", 5);
    ASSERT_TRUE(store->save_stats(s));
    ASSERT_EQ(store->flush_now(), true);
    s.updated_at += 1h;
    ASSERT_TRUE(store->save_stats(s));
    EXPECT_EQ(store->flush_now(), false) << "only the time differs";

    const auto fresh = store->load_stats(Uuid::from_u64s(8, 8), "DizEraz_Cy");
    EXPECT_EQ(fresh->username, "DizEraz_Cy");
    EXPECT_EQ(fresh->uuid, Uuid::from_u64s(8, 8));
    EXPECT_EQ(store->len(), 1u) << "a fresh record is not stored";
    EXPECT_EQ(store->load_stats(Uuid::from_u64s(7, 7), "Orvane_Renamed")->username,
              "Orvane_Renamed");
    EXPECT_EQ(store->find_by_name("Orvane")->username, "Orvane") << "the cache keeps its name";
}

TEST(StatsStore, AFileThatDoesNotParseIsMovedAsideAndTheStoreStartsEmpty) {
    const std::string_view bad[] = {"[{", "not json", R"({"uuid":1})", "[1,2]", "[\xff]", "[] []"};
    for (std::string_view bytes : bad) {
        orvane::testkit::TempDir dir;
        const fs::path path = dir / "dizeraz_stats.json";
        put(path, bytes);
        orvane::common::log::Capture capture("warn");
        auto store = open(path);
        ASSERT_TRUE(store) << bytes;
        EXPECT_TRUE(store->is_empty());
        const auto names = names_in(dir.path());
        ASSERT_EQ(names.size(), 1u) << bytes;
        const std::string prefix = "dizeraz_stats.json.corrupt.";
        ASSERT_TRUE(names[0].starts_with(prefix)) << names[0];
        const std::string millis = names[0].substr(prefix.size());
        EXPECT_TRUE(!millis.empty() && millis.find_first_not_of("0123456789") == std::string::npos);
        EXPECT_EQ(slurp(dir / names[0]), bytes);
        const auto records = capture.records();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].message,
                  "corrupt DizEraz stats JSON detected; backed up corrupt file and initialized "
                  "empty store");
    }
}

TEST(StatsStore, ABlankFileLoadsEmptyAndStaysWhereItIs) {
    for (std::string_view bytes : {"", "  \n\t\r\n"}) {
        orvane::testkit::TempDir dir;
        const fs::path path = dir / "dizeraz_stats.json";
        put(path, bytes);
        orvane::common::log::Capture capture("warn");
        auto store = open(path);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->is_empty());
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"dizeraz_stats.json"});
        ASSERT_EQ(capture.records().size(), 1u);
        EXPECT_EQ(capture.records()[0].message,
                  "empty/0-byte DizEraz stats JSON detected; initializing empty store");
    }
}

TEST(StatsStore, AFileThatCannotBeReadFailsTheOpenAndSurvives) {
    orvane::testkit::TempDir dir;
    const fs::path path = dir / "dizeraz_stats.json";
    fs::create_directory(path);
    put(path / "inside", "DizEraz");
    auto store = FileStatsStorage::open_with_max_entries(path, 10, kQuiet);
    ASSERT_FALSE(store);
    EXPECT_NE(store.error().full().find(path.string()), std::string::npos);
    EXPECT_EQ(slurp(path / "inside"), "DizEraz");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"dizeraz_stats.json"});
}

// The accesses are refused the way a file mode refuses an ordinary user: a
// process running as root passes every mode check.
const std::error_code kDenied = std::make_error_code(std::errc::permission_denied);

TEST(StatsStore, AFileWithoutReadPermissionFailsTheOpenAndSurvives) {
    orvane::testkit::TempDir dir;
    const fs::path path = dir / "dizeraz_stats.json";
    put(path, "[" + std::string(kAnn) + "]");
    const StatsAccessCheck unreadable = [&](const fs::path& p, FileAccess a) {
        return p == path && a == FileAccess::Read ? kDenied : std::error_code{};
    };
    auto store = FileStatsStorage::open_with_max_entries(path, 10, kQuiet, unreadable);
    ASSERT_FALSE(store);
    EXPECT_NE(store.error().full().find("Permission denied"), std::string::npos);
    EXPECT_EQ(slurp(path), "[" + std::string(kAnn) + "]");
}

// Fills the next temporary names so that no new one can be created.
std::vector<fs::path> block_temp_names(const fs::path& target, std::size_t count) {
    std::vector<fs::path> out;
    const std::uint64_t next = orvane::common::state_file::TEMP_SEQ.load();
    for (std::uint64_t n = next; n < next + count; ++n) {
        out.push_back(target.parent_path() /
                      ("." + target.filename().string() + ".tmp." + std::to_string(::getpid()) +
                       "." + std::to_string(n)));
        put(out.back(), "left over");
    }
    return out;
}

TEST(StatsStore, AFailedFlushKeepsTheOldFileAndTheNextOneWrites) {
    orvane::testkit::TempDir dir;
    const fs::path path = dir / "dizeraz_stats.json";
    put(path, "[" + std::string(kBo) + "]");
    auto store = open(path);
    ASSERT_TRUE(store->save_stats(player(9, "Orvane_Nine")));

    const auto blockers = block_temp_names(path, 64);
    auto failed = store->flush_now();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "failed to allocate unique temporary file name");
    EXPECT_EQ(slurp(path), "[" + std::string(kBo) + "]");
    for (const auto& b : blockers) {
        EXPECT_EQ(slurp(b), "left over") << "a name in use is never written over";
        fs::remove(b);
    }
    ASSERT_EQ(store->flush_now(), true) << "the change is still to be written";
    EXPECT_NE(slurp(path).find("Orvane_Nine"), std::string::npos);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"dizeraz_stats.json"});
}

TEST(StatsStore, AFlushIntoAReadOnlyFolderKeepsTheOldFileAndSucceedsOnRetry) {
    orvane::testkit::TempDir dir;
    const fs::path folder = dir / "data";
    fs::create_directory(folder);
    const fs::path path = folder / "dizeraz_stats.json";
    put(path, "[" + std::string(kBo) + "]");
    std::atomic<bool> read_only{false};
    auto store = open(path, 50'000, kQuiet, [&](const fs::path& p, FileAccess a) {
        return read_only && p.parent_path() == folder && a == FileAccess::Create
                   ? kDenied
                   : std::error_code{};
    });
    ASSERT_TRUE(store->save_stats(player(9, "Orvane_Nine")));
    read_only = true;
    auto failed = store->flush_now();
    read_only = false;
    ASSERT_FALSE(failed);
    EXPECT_EQ(slurp(path), "[" + std::string(kBo) + "]");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"dizeraz_stats.json"});
    ASSERT_EQ(store->flush_now(), true);
    EXPECT_NE(slurp(path).find("Orvane_Nine"), std::string::npos);
}

TEST(StatsStore, TheWriterRetriesAFailedFlushWithoutAnotherSave) {
    orvane::testkit::TempDir dir;
    const fs::path path = dir / "dizeraz_stats.json";
    const auto blockers = block_temp_names(path, 64);
    auto store = open(path, 50'000, WriterTimings{1ms, 20ms});
    ASSERT_TRUE(store->save_stats(player(9, "Orvane_Nine")));
    // The first attempt fails on the taken names; once they are gone a retry writes.
    EXPECT_TRUE(orvane::testkit::wait_until(
        "a failed write", 5s, [&] { return orvane::common::state_file::TEMP_SEQ.load() > 64; }));
    for (const auto& b : blockers) fs::remove(b);
    EXPECT_TRUE(orvane::testkit::wait_until("the retried write", 10s, [&] {
        return slurp(path).find("Orvane_Nine") != std::string::npos;
    }));
}

TEST(StatsStore, TheTemporaryFileIsNewAndTheFolderIsSyncedAfterTheRename) {
    orvane::testkit::TempDir dir;
    const fs::path path = dir / "dizeraz_stats.json";
    const fs::path victim = dir / "victim";
    put(victim, "Orvane");
    // A link and a stale file where the next two temporary files would go.
    const auto planted = block_temp_names(path, 2);
    fs::remove(planted[0]);
    fs::create_symlink(victim, planted[0]);

    auto store = open(path);
    ASSERT_TRUE(store->save_stats(player(9, "Orvane_Nine")));
    {
        std::lock_guard lock(g_sync_mutex);
        g_watched = path.string();
        g_syncs.clear();
    }
    ASSERT_EQ(store->flush_now(), true);
    std::vector<SyncRecord> syncs;
    {
        std::lock_guard lock(g_sync_mutex);
        g_watched.clear();
        syncs = g_syncs;
    }
    EXPECT_EQ(slurp(victim), "Orvane");
    EXPECT_EQ(slurp(planted[1]), "left over");
    const std::string written = slurp(path);
    ASSERT_NE(written.find("Orvane_Nine"), std::string::npos);

    const std::string temp_prefix = (dir / ".dizeraz_stats.json.tmp.").string();
    const auto temp_sync = std::find_if(syncs.begin(), syncs.end(), [&](const SyncRecord& s) {
        return s.path.starts_with(temp_prefix);
    });
    ASSERT_NE(temp_sync, syncs.end()) << "the temporary file is synced";
    EXPECT_NE(temp_sync->path, planted[0].string());
    EXPECT_NE(temp_sync->path, planted[1].string());
    EXPECT_EQ(temp_sync->target_content, "") << "synced before the rename";
    const auto folder_sync = std::find_if(temp_sync, syncs.end(), [&](const SyncRecord& s) {
        return s.path == fs::canonical(dir.path()).string();
    });
    ASSERT_NE(folder_sync, syncs.end()) << "the folder is synced after the file";
    EXPECT_EQ(folder_sync->target_content, written) << "the rename came before the folder sync";
}

std::vector<std::string> thread_names() {
    std::vector<std::string> out;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name = slurp(task.path() / "comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        out.push_back(name);
    }
    return out;
}

TEST(StatsStore, TheWriterRunsOnANamedThreadAndStopsWithAFinalFlush) {
    orvane::testkit::TempDir dir;
    const fs::path path = dir / "dizeraz_stats.json";
    auto store = open(path);
    const auto named = [] {
        const auto names = thread_names();
        return std::count(names.begin(), names.end(), "orvane-dz-stats");
    };
    EXPECT_TRUE(orvane::testkit::wait_until("the named writer", 5s, [&] { return named() == 1; }));
    ASSERT_TRUE(store->save_stats(player(9, "Orvane_Nine")));
    store->stop_and_flush();
    // A joined thread can stay listed until the kernel reaps it.
    EXPECT_TRUE(orvane::testkit::wait_until("the writer gone", 5s, [&] { return named() == 0; }));
    EXPECT_NE(slurp(path).find("Orvane_Nine"), std::string::npos) << "the last pass wrote it";
    store->stop_and_flush();  // again: harmless

    // Without the writer, changes wait for an explicit flush.
    ASSERT_TRUE(store->save_stats(player(10, "Orvane_Ten")));
    EXPECT_EQ(slurp(path).find("Orvane_Ten"), std::string::npos);
    ASSERT_EQ(store->flush_now(), true);
    EXPECT_NE(slurp(path).find("Orvane_Ten"), std::string::npos);
}

TEST(StatsStore, TheWriterWritesSoonAfterTheFirstChange) {
    orvane::testkit::TempDir dir;
    const fs::path path = dir / "dizeraz_stats.json";
    auto store = open(path, 50'000, WriterTimings{});
    ASSERT_TRUE(store->save_stats(player(9, "Orvane_Nine")));
    ASSERT_TRUE(store->save_stats(player(10, "Orvane_Ten")));
    EXPECT_TRUE(orvane::testkit::wait_until("the first write", 5s, [&] {
        return slurp(path).find("Orvane_Ten") != std::string::npos;
    }));
}

TEST(StatsStore, FindByNameIgnoresAsciiCaseAndPrefersTheLatestUpdatedRecord) {
    // Two accounts that held one name; the newer holder is meant wherever he sorts.
    const std::string older = "2026-01-01T00:00:00Z", newer = "2026-06-01T00:00:00Z";
    for (const bool newer_first : {true, false}) {
        orvane::testkit::TempDir dir;
        const fs::path path = dir / "dizeraz_stats.json";
        std::string a(kAnn), b(kAnn);
        b.replace(b.find("0001-0000-000000000001"), 22, "0005-0000-000000000005");
        b.replace(b.find("Orvane_Ann"), 10, "orvane_ANN");
        a.replace(a.find("2026-12-01T10:00:00.125Z"), 24, newer_first ? newer : older);
        b.replace(b.find("2026-12-01T10:00:00.125Z"), 24, newer_first ? older : newer);
        put(path, "[" + a + "," + b + "]");
        auto store = open(path);
        ASSERT_EQ(store->len(), 2u);
        const auto found = store->find_by_name("ORVANE_ann");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->username, newer_first ? "Orvane_Ann" : "orvane_ANN");
    }
    orvane::testkit::TempDir dir;
    auto store = open(dir / "s.json");
    ASSERT_TRUE(store->save_stats(player(1, "Jörg")));
    EXPECT_TRUE(store->find_by_name("jörg"));
    EXPECT_FALSE(store->find_by_name("JÖRG")) << "only ASCII letters ignore case";
    EXPECT_FALSE(store->find_by_name("Jörg2"));
}

TEST(StatsStore, TheLeaderboardRanksByValueThenByName) {
    orvane::testkit::TempDir dir;
    auto store = open(dir / "s.json");
    const std::pair<const char*, std::uint64_t> wins[] = {
        {"Orvane_Cy", 2}, {"Orvane_Al", 5}, {"Orvane_Bo", 2}, {"DizEraz", 1}};
    std::uint64_t n = 0;
    for (const auto& [name, w] : wins) {
        DizerazPlayerStats s = player(++n, name);
        s.wins = w;
        s.level = static_cast<std::uint32_t>(n * 100);
        s.prestige = std::string(orvane::dizeraz_api::prestige_for_level(s.level));
        ASSERT_TRUE(store->save_stats(s));
    }
    EXPECT_TRUE(store->top_leaderboard(LeaderboardMetric::Wins, 0)->empty());
    const auto top = *store->top_leaderboard(LeaderboardMetric::Wins, 3);
    ASSERT_EQ(top.size(), 3u);
    const char* expected[] = {"Orvane_Al", "Orvane_Bo", "Orvane_Cy"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(top[i].position, i + 1);
        EXPECT_EQ(top[i].username, expected[i]);
    }
    EXPECT_EQ(top[0].value, 5u);
    EXPECT_EQ(top[0].level, 200u);
    EXPECT_EQ(top[0].prestige, "金阶");
    EXPECT_EQ(store->top_leaderboard(LeaderboardMetric::Level, 10)->front().username, "DizEraz");
}

}  // namespace
