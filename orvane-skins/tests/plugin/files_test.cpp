// The skins settings file and the skin store with its data file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "orvane/skins/config.hpp"
#include "orvane/skins/storage.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace orvane::skins;
namespace fs = std::filesystem;

// Binary mode, so comparisons are byte for byte. A file that cannot be opened reads as an empty
// string.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void write_text(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}
// Lists the copies of damaged files that the store has moved aside, looking only at the top level
// of the folder.
std::vector<fs::path> backups(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".corrupt.") != std::string::npos)
            out.push_back(e.path());
    return out;
}
// The UUID is derived from the name, so the same number gives the same player in another store or
// in a forked child.
Uuid player(int n) {
    return Uuid::name_based_md5("OfflinePlayer:Orvane" + std::to_string(n));
}
const SkinTexture kTexture{"orvane-value", "orvane-signature"};

TEST(SkinsConfig, ValuesAreReadAndNormalised) {
    struct Case {
        std::string toml;
        std::uint64_t timeout;
        std::string default_skin;
    };
    // Out-of-range values are corrected, not refused: a timeout of 0 becomes 1, 31 becomes 30, and
    // an absent one is 5. A default skin with a hyphen, or with 17 letters, is dropped while the
    // rest of the file still counts.
    const std::vector<Case> cases = {
        {"http_timeout_secs = 0", 1, ""},     {"http_timeout_secs = 31", 30, ""},
        {"http_timeout_secs = 30", 30, ""},   {"default_skin = '  DizEraz '", 5, "DizEraz"},
        {"default_skin = 'Diz-Eraz'", 5, ""}, {"default_skin = 'abcdefghijklmnopq'", 5, ""},
        {"default_skin = ''", 5, ""},         {"unknown = 1", 5, ""},
    };
    for (const auto& c : cases) {
        auto r = SkinsConfig::from_toml_str(c.toml);
        ASSERT_TRUE(r) << c.toml << ": " << r.error().message();
        EXPECT_EQ(r->http_timeout_secs, c.timeout) << c.toml;
        EXPECT_EQ(r->default_skin, c.default_skin) << c.toml;
    }
    auto off = SkinsConfig::from_toml_str("enabled = false");
    ASSERT_TRUE(off);
    // Only one field differs from a default-built config, so the comparison also shows that a
    // partial file leaves the other settings alone.
    SkinsConfig expected;
    expected.enabled = false;
    EXPECT_EQ(*off, expected);
    // Unlike an out-of-range timeout, these make the whole parse fail: a negative or fractional
    // count, a wrong type, broken syntax, and a plain http address for a named host.
    for (std::string_view bad :
         {"cache_ttl_secs = -1", "command_cooldown_secs = 1.5", "enabled = 'yes'",
          "enabled =", "profile_api_url = 'http://mojang.example'", "fallback_api_url = 5"})
        EXPECT_FALSE(SkinsConfig::from_toml_str(bad)) << bad;
}

TEST(SkinsConfig, FilesFallBackToTheDefaults) {
    testkit::TempDir dir;
    EXPECT_EQ(SkinsConfig::load_or_default(dir / "missing.toml"), SkinsConfig{});
    // The folder itself is passed as the file, a path that exists but cannot be read as one.
    EXPECT_EQ(SkinsConfig::load_or_default(dir.path()), SkinsConfig{});
    write_text(dir / "bad.toml", "cache_ttl_secs = -1\n");
    EXPECT_EQ(SkinsConfig::load_or_default(dir / "bad.toml"), SkinsConfig{});
    // The strict loader reports the same file that load_or_default quietly replaces with defaults.
    EXPECT_FALSE(SkinsConfig::load_from_file(dir / "bad.toml"));
    write_text(dir / "ok.toml",
               "command_cooldown_secs = 3\nprofile_api_url = 'http://127.0.0.1:9/'\n");
    const auto ok = SkinsConfig::load_or_default(dir / "ok.toml");
    EXPECT_EQ(ok.command_cooldown_secs, 3u);
    // Plain http is accepted for the loopback address, and the trailing slash is removed.
    EXPECT_EQ(ok.profile_api_url, "http://127.0.0.1:9");
}

TEST(SkinStore, NamesFoldIntoOneKeyAndLifetimesEndExactly) {
    testkit::TempDir dir;
    SkinStorage store(dir / "skins_cache.json");
    const std::uint64_t now = unix_now_secs();
    store.put_cached_with_timestamp("  DizEraz ", kTexture, now - 100);
    // Exactly the lifetime old is expired; the young side allows for a slow machine.
    EXPECT_EQ(store.get_valid_cached("dizeraz", 130), kTexture);
    // The entry is at least 100 seconds old, and a slow run only makes it older, so this side
    // needs no margin.
    EXPECT_FALSE(store.get_valid_cached("DIZERAZ", 100));
    EXPECT_FALSE(store.get_valid_cached("DizEraz", 0));
    // Cache names are trimmed and lowercased, which is why the three spellings above reach one
    // entry.
    EXPECT_EQ(store.cached_skin_names(), std::vector<std::string>{"dizeraz"});

    const auto before = read_text(dir / "skins_cache.json");
    store.put_cached("Orvane", {"value", ""});
    EXPECT_FALSE(store.get_valid_cached("Orvane", 100));
    EXPECT_EQ(read_text(dir / "skins_cache.json"), before);  // nothing was marked dirty

    store.set_override(player(1), "  DizEraz ");
    // An override is trimmed but keeps its capitals, unlike a cache key.
    EXPECT_EQ(store.get_override(player(1)), "DizEraz");
    // No background writer was started, so the change is on disk by the time the call returns.
    const auto written = read_text(dir / "skins_cache.json");
    // Setting the value already held is no change and must not cause a write.
    store.set_override(player(1), "DizEraz");
    EXPECT_FALSE(store.inner()->is_dirty());
    EXPECT_EQ(read_text(dir / "skins_cache.json"), written);
}

TEST(SkinStore, FileRoundTripInKeyOrder) {
    testkit::TempDir dir;
    const fs::path file = dir / "data" / "skins_cache.json";
    {
        SkinStorage store(file);
        store.load_from_disk();
        // Loading when there is no file must not create one. The first save also has to create the
        // "data" folder.
        EXPECT_FALSE(fs::exists(file));
        store.set_override(player(2), "Orvane");
        store.put_cached_with_timestamp("DizEraz", kTexture, unix_now_secs());
    }
    const std::string text = read_text(file);
    EXPECT_LT(text.find("player_overrides"), text.find("skin_cache"));
    EXPECT_LT(text.find("\"value\""), text.find("\"signature\""));
    EXPECT_LT(text.find("\"signature\""), text.find("fetched_at_unix"));
    EXPECT_NE(text.back(), '\n');
    // The first store is gone by now, so everything read here comes from the file.
    SkinStorage again(file);
    again.load_from_disk();
    EXPECT_EQ(again.get_override(player(2)), "Orvane");
    EXPECT_EQ(again.get_valid_cached("dizeraz", 3600), kTexture);
}

TEST(SkinStore, CorruptFilesMoveAsideAndUnreadableOnesAreNeverWritten) {
    // Besides broken text, the list has well-formed JSON that breaks a rule: an entry without its
    // fetch time, a key that is no UUID, and a negative time.
    const std::vector<std::string> corrupt = {
        "",
        R"({"skin_cache":{"dizeraz":{"value":"v","signature":"s"}}})",
        R"({"player_overrides":{"not-a-uuid":"DizEraz"}})",
        R"({"skin_cache":{"dizeraz":{"value":"v","signature":"s","fetched_at_unix":-1}}})",
        "\xff\xfe",
    };
    for (const auto& text : corrupt) {
        testkit::TempDir dir;
        const fs::path file = dir / "skins_cache.json";
        write_text(file, text);
        // An older backup is already there. The new one must take another name, which is why two
        // are expected below.
        write_text(dir / "skins_cache.json.corrupt.0", "earlier");
        SkinStorage store(file);
        store.load_from_disk();
        EXPECT_FALSE(fs::exists(file)) << text;
        EXPECT_EQ(backups(dir.path()).size(), 2u) << text;
        // With the damaged file out of the way the path is free again, and saving works as usual.
        store.set_override(player(3), "DizEraz");
        EXPECT_TRUE(fs::exists(file)) << text;
    }
    // A data path that cannot be read as a file (here a folder) is never written over.
    testkit::TempDir dir;
    const fs::path file = dir / "skins_cache.json";
    // The inner folder shows afterwards whether the store removed or replaced anything at this
    // path.
    fs::create_directories(file / "inside");
    SkinStorage store(file);
    store.load_from_disk();
    EXPECT_TRUE(store.inner()->write_guard());
    store.set_override(player(4), "DizEraz");
    // The save is refused but the change stays marked as unsaved, so it is not taken for written.
    EXPECT_FALSE(store.flush_if_dirty());
    EXPECT_TRUE(store.inner()->is_dirty());
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    EXPECT_TRUE(backups(dir.path()).empty());
}

TEST(SkinStore, OverridesPruneLeastRecentlyUsedInBatches) {
    testkit::TempDir dir;
    SkinStorage store(dir / "skins_cache.json", 10000);
    store.start_background_flusher();  // one write at the end, not one per change
    for (int i = 0; i < 10000; ++i) store.inner()->set_override(player(i), "DizEraz");
    EXPECT_EQ(store.override_count(), 10000u);
    (void)store.get_override(player(0));  // now the most recent
    store.set_override(player(10000), "Orvane");
    // Going over the limit removes a batch, not one entry: 10001 held, 257 removed, 9744 left, the
    // new one among them.
    EXPECT_EQ(store.override_count(), 9744u);
    EXPECT_TRUE(store.get_override(player(0)));
    // Reading player 0 moved it to the recent end, which leaves player 1 as the oldest and so the
    // first to go.
    EXPECT_FALSE(store.get_override(player(1)));
    EXPECT_TRUE(store.get_override(player(10000)));

    // A file over the limit loads to the limit, the lowest UUIDs first out, and is dirty.
    SkinStorageFile f;
    for (int i = 0; i < 10005; ++i) f.player_overrides[player(i)] = "DizEraz";
    write_text(dir / "big.json", write_skin_file(f));
    SkinStorage big(dir / "big.json", 10000);
    big.load_from_disk();
    // Loading trims to exactly the limit, without the extra batch that a new entry causes.
    EXPECT_EQ(big.override_count(), 10000u);
    // Memory now holds fewer overrides than the file, so there is something to save.
    EXPECT_TRUE(big.inner()->is_dirty());
    auto it = f.player_overrides.begin();
    for (int i = 0; i < 5; ++i, ++it) EXPECT_FALSE(big.get_override(it->first));
    // 10005 overrides less 10000 makes five to drop. The loop leaves the iterator on the sixth,
    // which must have been kept.
    EXPECT_TRUE(big.get_override(it->first));
}

TEST(SkinStore, CacheKeepsTheNewestTenThousand) {
    testkit::TempDir dir;
    SkinStorage store(dir / "skins_cache.json");
    store.start_background_flusher();
    const std::uint64_t now = unix_now_secs();
    // By far the oldest entry. The ones added below are between 501 and 1000 seconds old, so this
    // is the one to lose its place when the count reaches 10001.
    store.put_cached_with_timestamp("expired", kTexture, now - 30000);
    for (int i = 0; i < 10000; ++i)
        store.put_cached_with_timestamp("orvane" + std::to_string(i), kTexture,
                                        now - 1000 + static_cast<std::uint64_t>(i % 500));
    EXPECT_EQ(store.cached_skin_names().size(), 10000u);
    // The lifetime asked for is far longer than the entry's 30000 seconds, so a miss means it was
    // removed and not merely expired.
    EXPECT_FALSE(store.get_valid_cached("expired", 100000));
}

TEST(SkinStore, WriterSpacesItsWritesAndStopFlushesAtOnce) {
    testkit::TempDir dir;
    const fs::path file = dir / "skins_cache.json";
    SkinStorage store(file);
    store.start_background_flusher();
    store.set_override(player(5), "DizEraz");
    store.set_override(player(6), "Orvane");
    EXPECT_FALSE(fs::exists(file));  // the writer waits out its spacing
    store.stop_and_flush();
    const std::string text = read_text(file);
    EXPECT_NE(text.find("DizEraz"), std::string::npos);
    EXPECT_NE(text.find("Orvane"), std::string::npos);
    // False here means there was nothing left to write, since the stop had already saved both
    // changes.
    EXPECT_FALSE(store.flush_if_dirty());
}

// Kills a process that saves without pause and checks that the file can be read after each kill.
// The folder is shared by the six rounds, so later children start from what a killed one left.
TEST(SkinStore, FileSurvivesAKillMidWrite) {
    testkit::TempDir dir;
    const fs::path file = dir / "skins_cache.json";
    std::mt19937 rng(std::random_device{}());
    for (int round = 0; round < 6; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Opened in the child, after the fork, so the parent holds no store while the child
            // writes.
            SkinStorage store(file);
            store.load_from_disk();
            // The loop has no exit, so the child never returns into the test framework; only the
            // kill ends it. The remainders keep the data at no more than 2000 skins and 3000
            // overrides.
            for (int i = 0;; ++i) {
                store.put_cached_with_timestamp("orvane" + std::to_string(i % 2000), kTexture,
                                                unix_now_secs());
                store.set_override(player(i % 3000), "DizEraz" + std::to_string(round));
            }
        }
        // Once a save has happened, kill at a random moment of a later one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The deadline keeps a child that never saves from hanging the test; the existence check
        // below then fails instead.
        while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Waits less than 20 milliseconds, a different time in each round, so that the kills land
        // at different points of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
        ::kill(child, SIGKILL);
        // The child is reaped before the file is read, so nothing is still writing to it.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(fs::exists(file));
        // Whichever save the kill interrupted, the file must parse as a whole and never be half
        // written.
        EXPECT_TRUE(read_skin_file(read_text(file))) << "round " << round;
    }
    SkinStorage store(file);
    store.load_from_disk();  // also removes what the killed writers left behind
    // No guard and no backups mean the file was loaded as an ordinary one, neither unreadable nor
    // damaged.
    EXPECT_FALSE(store.inner()->write_guard());
    EXPECT_TRUE(backups(dir.path()).empty());
    std::size_t leftovers = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        leftovers += entry.path().filename().string().find(".tmp.") != std::string::npos;
    EXPECT_EQ(leftovers, 0u);
}

}  // namespace
