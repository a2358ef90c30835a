// The skins plug-in against the recording fake server: login restore, the
// fetch workers and the skin command.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>

#include "orvane/common/log.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/skins/plugin.hpp"
#include "orvane/skins/worker.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/testkit/plugin_host.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace orvane::skins;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = PreLoginDecision::Kind;

// The fake server with skins that stick.
class SkinServer : public testkit::FakeServer {
public:
    // A skin sticks only for a player the server knows and only with a non-empty value; otherwise
    // nothing is stored and the caller gets false. An empty signature is kept as no signature at
    // all. The mutex is needed because fetch results can arrive on worker threads while the test
    // thread polls.
    bool set_player_skin(const Uuid& p, std::string_view value, std::string_view sig) override {
        if (value.empty() || !get_player(p)) return false;
        std::lock_guard lock(skin_mutex);
        skins[p] = plugin::PlayerSkin{std::string(value),
                                      sig.empty() ? std::nullopt : std::optional(std::string(sig))};
        return true;
    }
    // Succeeds for a known player even when no skin was stored, and notes the player in the
    // cleared list on each such call, so repeated clears show up as repeated entries.
    bool clear_player_skin(const Uuid& p) override {
        if (!get_player(p)) return false;
        std::lock_guard lock(skin_mutex);
        skins.erase(p);
        cleared.push_back(p);
        return true;
    }
    // Hands out a copy made under the lock, so the caller never holds a reference into the map
    // while another thread changes it.
    std::optional<plugin::PlayerSkin> get_player_skin(const Uuid& p) const override {
        std::lock_guard lock(skin_mutex);
        auto it = skins.find(p);
        return it == skins.end() ? std::nullopt : std::optional(it->second);
    }
    // Takes no lock of its own: get_player_skin already locks skin_mutex, which is not recursive,
    // so locking here as well would deadlock.
    std::optional<std::string> skin_value(const Uuid& p) const {
        auto s = get_player_skin(p);
        return s ? std::optional(s->value) : std::nullopt;
    }
    // Mutable so that the const getters can lock it; it guards both containers below.
    mutable std::mutex skin_mutex;
    std::map<Uuid, plugin::PlayerSkin> skins;
    std::vector<Uuid> cleared;
};

// A provider that knows a few names and counts its calls; it can be held.
class ScriptedProvider : public SkinProvider {
public:
    // The call is counted before it waits at the gate, so a test can see that a held fetch has
    // started. There are three answers: an error for "Broken", a texture for a known name, and a
    // success holding nothing for any other name. The lookup is case-sensitive, so "dizeraz" would
    // count as unknown here.
    FetchResult fetch_skin(std::string_view name) override {
        std::unique_lock lock(mutex);
        ++calls[std::string(name)];
        // Waiting gives up the mutex, which lets call_count, hold and release run on the test
        // thread while fetches are parked here.
        gate_cv.wait(lock, [&] { return open; });
        if (name == "Broken") return common::fail("remote down");
        if (auto it = known.find(std::string(name)); it != known.end())
            return std::optional<SkinTexture>(it->second);
        return std::optional<SkinTexture>{};
    }
    // A name that was never asked for reads as 0, because the map inserts a zero entry for it.
    int call_count(const std::string& name) {
        std::lock_guard lock(mutex);
        return calls[name];
    }
    // Stops fetches that reach the gate from now on; one that has already passed it still returns
    // its answer.
    void hold() {
        std::lock_guard lock(mutex);
        open = false;
    }
    // The flag changes under the mutex so that no waiter misses it. The inner scope then drops the
    // lock before the wake-up, and every parked fetch is woken, since several workers may be
    // waiting.
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        gate_cv.notify_all();
    }
    std::mutex mutex;
    std::condition_variable gate_cv;
    bool open = true;
    std::map<std::string, SkinTexture> known = {{"DizEraz", {"dz-value", "dz-sig"}},
                                                {"Orvane", {"ov-value", "ov-sig"}}};
    std::map<std::string, int> calls;
};

// Makes the signature from the value, so a cached texture can be recognised by its value alone:
// "dz" gives "dz" and "dz-sig".
SkinTexture texture_of(std::string_view v) {
    return {std::string(v), std::string(v) + "-sig"};
}

class SkinsTest : public ::testing::Test, protected testkit::PluginHost<SkinServer> {
protected:
    // The expected replies in these tests are English text, so the server language is set before a
    // test enables the plug-in.
    void SetUp() override {
        server->set_language(types::ServerLanguage::En);
        context("orvane-skins");
    }
    // Disables the plug-in only while it is enabled; a test that disables it by itself clears the
    // flag first, so it is not disabled twice.
    void TearDown() override {
        if (enabled) (void)plugin->on_disable(ctx);
        scheduler->clear();
    }
    // Starts the plug-in on a config file with the given text; with no text the file exists but
    // sets nothing. The temporary stream closes at the end of its statement, so the text is on
    // disk before on_enable. The scripted provider must also be in place before on_enable, or the
    // workers could start with another one. A failed assertion only leaves this helper, with the
    // flag still false, so TearDown skips the disable.
    void enable(std::string toml = "") {
        fs::create_directories(dir / "config");
        std::ofstream(dir / "config" / "skins.toml") << toml;
        plugin = SkinsPlugin::with_paths(dir / "config" / "skins.toml", dir / "skins_cache.json");
        plugin->set_provider_override(provider);
        ASSERT_TRUE(plugin->on_enable(ctx));
        enabled = true;
    }
    // Returns the event after the listeners have run, because they change its properties in place
    // and that is where an applied skin shows.
    plugin::PlayerPreLoginEvent pre_login(const std::string& name, const Uuid& id,
                                          std::vector<types::ProfileProperty> props = {}) {
        plugin::PlayerPreLoginEvent e;
        e.name = name;
        e.uuid = id;
        e.properties = std::move(props);
        events->fire(e);
        return e;
    }
    // Plays a whole login: the player must be on the server first, since set_player_skin refuses
    // unknown players. The pre-login event then records a decision under the same id that the join
    // event looks up.
    Uuid join(const std::string& name) {
        const Uuid id = server->add_player(name);
        pre_login(name, id);
        plugin::PlayerJoinEvent e{name, std::nullopt, id};
        events->fire(e);
        return id;
    }
    void run(const Uuid& who, const std::string& name, std::string_view line) {
        dispatch(plugin::CommandSender::player(name, who), line);
    }
    void run_console(std::string_view line) { dispatch(plugin::CommandSender::console(), line); }
    std::string last_message(const Uuid& p) {
        auto all = server->plain_messages(p);
        return all.empty() ? "" : all.back();
    }
    // The worker's answer may come before the command's "fetching" line.
    bool has_message(const Uuid& p, std::string_view text) {
        const auto all = server->plain_messages(p);
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    std::string last_console() {
        auto all = server->console_messages();
        return all.empty() ? "" : all.back().to_plain_text();
    }
    // Copies out the recorded decision; nullopt means that pre-login recorded none for this
    // player.
    std::optional<PreLoginDecision> decision(const Uuid& p) {
        auto d = plugin->pre_login_decisions()->get(p);
        return d ? std::optional(d->decision) : std::nullopt;
    }

    // Members are destroyed in reverse order, so the plug-in goes before the provider it was given
    // and before the directory that holds its config and cache files.
    testkit::TempDir dir;
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    std::unique_ptr<SkinsPlugin> plugin;
    bool enabled = false;
};

// Players pass through pre-login only, with no join event, so whatever they get comes from their
// own properties, the stored override or the cache. Where the cache cannot answer, the decision
// names the skin to fetch at join.
TEST_F(SkinsTest, PreLoginDecidesFromTheCacheAlone) {
    enable("default_skin = 'Orvane'\n");
    auto& store = *plugin->storage();
    const types::ProfileProperty own{"textures", "own", "own-sig"};
    const Uuid a = Uuid::name_based_md5("a"), b = Uuid::name_based_md5("b"),
               c = Uuid::name_based_md5("c"), d = Uuid::name_based_md5("d");

    // Without an override, the textures the player brings are kept as they are, even though a
    // default skin is configured.
    auto kept = pre_login("Alpha", a, {own});
    EXPECT_EQ(kept.properties, std::vector{own});
    EXPECT_EQ(decision(a)->kind, Kind::KeepExisting);

    // "Bravo" is not cached but the default is, so the event gets the default texture at once,
    // while the decision still asks for "Bravo" to be fetched at join.
    store.put_cached("Orvane", texture_of("orvane"));
    auto defaulted = pre_login("Bravo", b);
    ASSERT_EQ(defaulted.properties.size(), 1u);
    EXPECT_EQ(defaulted.properties[0].value, "orvane");
    EXPECT_EQ(*decision(b), (PreLoginDecision{Kind::FetchAtJoin, "Bravo", true, true}));

    // The override has 17 characters, one over the limit of 16. It leads to no skin at all and not
    // to the default, although the default is cached by now.
    store.set_override(c, "abcdefghijklmnopq");
    pre_login("Charlie", c);
    EXPECT_EQ(decision(c)->kind, Kind::NoSkin);

    // An override outranks the player's own textures: they do not stop the fetch of DizEraz.
    store.set_override(d, "DizEraz");
    pre_login("Delta", d, {own});
    EXPECT_EQ(*decision(d), (PreLoginDecision{Kind::FetchAtJoin, "DizEraz", false, false}));
    // The entry is stored in lower case and found for the override "DizEraz", so cache lookups
    // ignore case.
    store.put_cached("dizeraz", texture_of("dz"));
    // Two textures properties go in and exactly one comes out: applying a skin replaces all the
    // old ones and does not append to them.
    auto applied = pre_login("Delta", d, {own, own});
    ASSERT_EQ(applied.properties.size(), 1u);
    EXPECT_EQ(applied.properties[0].value, "dz");
    EXPECT_EQ(decision(d)->kind, Kind::Applied);

    const Uuid e = Uuid::name_based_md5("e");
    pre_login("Diz-Eraz", e);  // an invalid login name falls to the default
    EXPECT_EQ(decision(e)->kind, Kind::Applied);

    // A login that has been cancelled already must leave no decision behind, as no join would
    // follow to use it up.
    plugin::PlayerPreLoginEvent cancelled;
    cancelled.name = "Echo";
    cancelled.uuid = Uuid::name_based_md5("f");
    cancelled.cancelled = true;
    events->fire(cancelled);
    EXPECT_FALSE(decision(cancelled.uuid));
}

// First a plain join whose fetched skin is applied and cached, then a join whose player quits
// while the fetch is held.
TEST_F(SkinsTest, JoinFetchesInTheBackgroundAndAppliesOnlyTheNewestRequest) {
    enable();
    const Uuid p = join("DizEraz");
    EXPECT_TRUE(testkit::wait_until("the fetched skin", 5s,
                                    [&] { return server->skin_value(p) == "dz-value"; }));
    // The fetch was for "DizEraz", but the cache answers to the lower-case name.
    EXPECT_EQ(plugin->storage()->get_valid_cached("dizeraz", 60)->value, "dz-value");
    // The join uses up the decision that pre-login recorded, so the map does not grow with each
    // login.
    EXPECT_TRUE(plugin->pre_login_decisions()->empty());

    // A held fetch overtaken by a quit delivers nothing.
    provider->hold();
    const Uuid q = join("Orvane");
    // The count goes up before the gate, so 1 means that the fetch is under way and parked; a quit
    // fired earlier might overtake nothing.
    ASSERT_TRUE(testkit::wait_until("the fetch to start", 5s,
                                    [&] { return provider->call_count("Orvane") == 1; }));
    plugin::PlayerQuitEvent quit{"Orvane", std::nullopt, q};
    events->fire(quit);
    provider->release();
    // The answer is cached even though nobody waits for it any more, and that marks the moment
    // when the fetch has been handled.
    ASSERT_TRUE(testkit::wait_until("the result to be cached", 5s, [&] {
        return plugin->storage()->get_valid_cached("orvane", 60).has_value();
    }));
    // The quit event does not take the player off the fake server, so set_player_skin would still
    // have accepted a skin; its absence shows that the plug-in itself dropped the result.
    EXPECT_FALSE(server->skin_value(q));
}

// The join event is fired without a pre-login, so the listener finds no decision and has to choose
// again from the skin on the server, the override and the cache.
TEST_F(SkinsTest, JoinWithoutADecisionDecidesAgain) {
    enable("default_skin = 'Orvane'\n");
    auto& store = *plugin->storage();
    store.put_cached("Cached", texture_of("cached"));
    // The callback runs between adding the player and the join event, since a skin or an override
    // can only be set once the id is known.
    auto join_only = [&](const std::string& name, auto before) {
        const Uuid id = server->add_player(name);
        before(id);
        plugin::PlayerJoinEvent e{name, std::nullopt, id};
        events->fire(e);
        return id;
    };
    const Uuid keeps =
        join_only("Keeper", [&](const Uuid& id) { server->set_player_skin(id, "own", "own-sig"); });
    // This player has both a skin and an override; the override wins, and its texture is in the
    // cache.
    const Uuid chose = join_only("Chooser", [&](const Uuid& id) {
        server->set_player_skin(id, "own", "own-sig");
        store.set_override(id, "cached");
    });
    const Uuid cached = join_only("Cached", [](const Uuid&) {});
    const Uuid fetched = join_only("DizEraz", [](const Uuid&) {});
    const Uuid unknown = join_only("Nobody", [](const Uuid&) {});
    // These three are checked without waiting because none of them needs a fetch: one keeps its
    // own skin and two are served from the cache.
    EXPECT_EQ(server->skin_value(keeps), "own");
    EXPECT_EQ(server->skin_value(chose), "cached");
    EXPECT_EQ(server->skin_value(cached), "cached");
    EXPECT_TRUE(testkit::wait_until("the fetched skin", 5s,
                                    [&] { return server->skin_value(fetched) == "dz-value"; }));
    // A player who keeps an existing skin must not cost a request to the provider.
    EXPECT_EQ(provider->call_count("Keeper"), 0);
    // The listener does not look at the default skin; the fetch falls back to it.
    EXPECT_TRUE(testkit::wait_until("the default skin after the unknown name", 5s,
                                    [&] { return server->skin_value(unknown) == "ov-value"; }));
    EXPECT_EQ(provider->call_count("Nobody"), 1);
}

// Walks the worker through its four answers to a submit: Queued, Joined, Busy and Closed.
TEST_F(SkinsTest, RequestsForOneNameShareOneFetch) {
    enable();
    // The gate is shut so that the first fetch is still in flight when the other four requests
    // arrive; otherwise it could finish early and they would start fetches of their own.
    provider->hold();
    const Uuid first = server->add_player("Alpha");
    // This copy keeps the first worker reachable after the slot is given another one further down.
    auto worker = plugin->worker()->worker;
    std::vector<Uuid> players;
    for (int i = 0; i < 5; ++i) {
        const Uuid id = server->add_player("Orvane" + std::to_string(i));
        players.push_back(id);
        FetchWaiter w;
        w.player_uuid = id;
        // Each waiter carries a new number for its player, the mark by which a late result is told
        // from the newest request.
        w.seq = bump_seq(*plugin->fetch_seq(), id);
        // Odd rounds send " dizeraz " and even ones "DizEraz". Names are trimmed and compared
        // without case, so round 0 queues the fetch and rounds 1 to 4 join it.
        const auto outcome = worker->submit(i % 2 ? " dizeraz " : "DizEraz", false, w);
        if (i == 0) {
            EXPECT_EQ(outcome, SubmitOutcome::Queued);
        } else {
            EXPECT_EQ(outcome, SubmitOutcome::Joined);
        }
    }
    provider->release();
    for (const Uuid& id : players)
        EXPECT_TRUE(testkit::wait_until("every waiter served", 5s,
                                        [&] { return server->skin_value(id) == "dz-value"; }));
    // One call served five players, and it used the spelling of the request that opened the fetch.
    EXPECT_EQ(provider->call_count("DizEraz"), 1);

    // 256 names in flight: the 257th is refused.
    provider->hold();
    for (int i = 0; i < 256; ++i) {
        const auto outcome = worker->submit("Name" + std::to_string(i), false, FetchWaiter{});
        ASSERT_EQ(outcome, SubmitOutcome::Queued) << i;
    }
    EXPECT_EQ(worker->submit("Name256", false, FetchWaiter{}), SubmitOutcome::Busy);
    // The gate opens before the shutdown, because a worker thread parked in the provider cannot
    // come back until then.
    provider->release();
    worker->shutdown();
    EXPECT_EQ(worker->submit("DizEraz", false, FetchWaiter{}), SubmitOutcome::Closed);

    // With no fetch thread at all a request is refused, and the command says it is closing.
    auto idle = SkinFetchWorker::start(std::make_shared<SharedConfig>(), plugin->storage(),
                                       provider, server, plugin->fetch_seq(), 0);
    EXPECT_EQ(idle->submit("DizEraz", false, FetchWaiter{}), SubmitOutcome::Closed);
    {
        // The command reads its worker from this shared slot, so the pointer is swapped under the
        // slot's own mutex.
        std::unique_lock lock(plugin->worker()->mutex);
        plugin->worker()->worker = idle;
    }
    // This player has sent no command before, so no cooldown stands in the way and the request
    // reaches the idle worker.
    run(first, "Alpha", "skin Orvane");
    EXPECT_EQ(last_message(first),
              "[Skins] Skins plugin is shutting down and cannot accept requests.");
}

// One long story for a single player; the steps build on each other, since the cooldown stamp, the
// override and the skin carry over from one to the next.
TEST_F(SkinsTest, SkinCommandRepliesAndCooldown) {
    enable("command_cooldown_secs = 10\n");
    // The provider does not know "Alpha", so this join leaves the player without a skin, and the
    // skin seen later must come from the command.
    const Uuid p = join("Alpha");
    ASSERT_TRUE(testkit::wait_until("the join fetch to end", 5s,
                                    [&] { return provider->call_count("Alpha") == 1; }));
    run(p, "Alpha", "skin DizEraz");
    EXPECT_TRUE(has_message(p, "[Skins] Fetching skin DizEraz, please wait..."));
    EXPECT_TRUE(testkit::wait_until("the new skin", 5s, [&] {
        return has_message(p, "[Skins] Your skin has been updated to DizEraz!");
    }));
    EXPECT_EQ(server->skin_value(p), "dz-value");
    // The override keeps the spelling the player typed, unlike the cache, which goes by the
    // lower-case name.
    EXPECT_EQ(plugin->storage()->get_override(p), "DizEraz");

    // 3.7 s later: 7 s left.
    plugin->command_cooldowns()->insert_or_assign(p, Clock::now() - 3700ms);
    run(p, "Alpha", "skin Orvane");
    EXPECT_EQ(last_message(p), "[Skins] Please wait 7s before changing your skin again.");

    struct Case {
        std::string line;
        std::string reply;
    };
    const std::vector<Case> player_cases = {
        {"skin update now", "[Skins] Usage: /skin update"},
        {"skin Diz Eraz", "[Skins] Invalid arguments. Run /skin for usage."},
        {"skin Diz-Eraz",
         "[Skins] Invalid skin name Diz-Eraz (must be 1-16 letters, numbers, or "
         "underscores)."},
        {"skin clear a b", "[Skins] Usage: /skin clear [online_player]"},
        {"skin set Alpha Orvane",
         "[Skins] You don't have permission to set other players' skins "
         "(requires orvane.skins.admin)."},
        {"skin RELOAD",
         "[Skins] You don't have permission to do that (requires "
         "orvane.skins.admin)."},
        {"skin HELP", "- /skin clear Clear your custom skin and restore default"},
    };
    // The cooldown is still running here, yet each line gets its own answer: usage, name and
    // permission checks come before the cooldown check. "RELOAD" and "HELP" show that subcommands
    // ignore case, and for the help only the last line is compared.
    for (const auto& c : player_cases) {
        run(p, "Alpha", c.line);
        EXPECT_EQ(last_message(p), c.reply) << c.line;
    }
    const std::vector<Case> console_cases = {
        {"skin clear", "[Skins] From console, use /skin clear <online_player>."},
        {"skin update", "[Skins] This subcommand can only be executed by an in-game player."},
        {"skin DizEraz", "[Skins] From console, use /skin set <online_player> <skin>."},
        {"skin set Nobody DizEraz", "[Skins] Player Nobody is not online."},
    };
    // The console has no skin of its own, so the forms that act on the sender are refused with a
    // pointer to the ones that name a player.
    for (const auto& c : console_cases) {
        run_console(c.line);
        EXPECT_EQ(last_console(), c.reply) << c.line;
    }
    // "alpha" finds the online player Alpha, and the replies use the real spelling. The player's
    // own running cooldown does not hold up an administrator.
    run_console("skin set alpha Orvane");
    EXPECT_TRUE(testkit::wait_until("the console's set", 5s, [&] {
        return last_message(p) == "[Skins] An administrator changed your skin to Orvane.";
    }));
    const auto console = server->console_messages();
    ASSERT_GE(console.size(), 2u);
    std::vector<std::string> last_two = {console[console.size() - 2].to_plain_text(),
                                         console.back().to_plain_text()};
    // The two console lines may come in either order, one from the command and one from the
    // worker, so they are sorted before comparing; "Fetching" sorts before "Set".
    std::sort(last_two.begin(), last_two.end());
    EXPECT_EQ(last_two, (std::vector<std::string>{"[Skins] Fetching skin Orvane for Alpha...",
                                                  "[Skins] Set Alpha's skin to Orvane."}));
    run_console("skin clear Alpha");  // "alpha" is not cached: a fetch restores nothing
    EXPECT_TRUE(testkit::wait_until("the console's reset", 5s, [&] {
        return last_message(p) == "[Skins] An administrator reset your skin to default.";
    }));
    // The reset removes the stored choice as well as the visible skin; with no default configured
    // and "Alpha" unknown to the provider, nothing takes their place.
    EXPECT_FALSE(plugin->storage()->get_override(p));
    EXPECT_FALSE(server->skin_value(p));

    // With the worker gone, a fetch answers "not ready" after the stamp and number are taken.
    (void)plugin->on_disable(ctx);
    // Keeps TearDown from disabling the plug-in a second time.
    enabled = false;
    // Without this, the old stamp could answer with the cooldown message and the command would
    // never get as far as the missing worker.
    plugin->command_cooldowns()->clear();
    run(p, "Alpha", "skin Broken");
    EXPECT_EQ(last_message(p), "[Skins] Skin service is not ready yet. Please try again shortly.");
    EXPECT_TRUE(plugin->command_cooldowns()->contains(p));
}

// With the switch off the plug-in still loads and answers commands: skin changes are refused even
// for an operator, but reload works, so the switch can be turned on again without a restart.
TEST_F(SkinsTest, ReloadAndTheMasterSwitch) {
    enable("enabled = false\n");
    const Uuid p = server->add_player("Alpha");
    // Reload needs the admin permission, which operator status brings here.
    permissions->add_op(p);
    run(p, "Alpha", "skin DizEraz");
    EXPECT_EQ(last_message(p), "[Skins] The skins plugin is currently disabled in configuration.");
    std::ofstream(dir / "config" / "skins.toml") << "enabled = [\n";
    run(p, "Alpha", "skin Reload");
    // Only the start is compared, since the rest comes from the TOML parser.
    EXPECT_EQ(last_message(p).rfind("[Skins] Failed to reload skins configuration: ", 0), 0u);
    std::ofstream(dir / "config" / "skins.toml") << "cache_ttl_secs = 60\n";
    run(p, "Alpha", "skin reload");
    EXPECT_EQ(last_message(p), "[Skins] Successfully reloaded skins configuration!");
    // The new file does not mention the switch, so it returns to its default, which is on; the
    // earlier false is not carried over.
    EXPECT_TRUE(plugin->config().enabled);
    // A missing file is not an error: reload goes back to the defaults and keeps nothing from the
    // file loaded before.
    fs::remove(dir / "config" / "skins.toml");
    run(p, "Alpha", "skin reload");
    EXPECT_EQ(last_message(p),
              "[Skins] Config file not found; restored default skins configuration.");
    EXPECT_EQ(plugin->config(), SkinsConfig{});
}

TEST_F(SkinsTest, TabCompletion) {
    enable();
    const Uuid p = server->add_player("Alpha");
    // Shares the prefix "re" with two subcommands, so one request shows player names and
    // subcommands merged and sorted.
    server->add_player("reese");
    // A handler built by hand, so that tab_complete can be called directly. It shares the
    // plug-in's storage, worker slot and cooldowns, but has a default config of its own.
    auto handler = std::make_shared<SkinCommand>(
        std::make_shared<SharedConfig>(), std::make_shared<ConfigPathSlot>(), plugin->storage(),
        plugin->worker(), plugin->fetch_seq(), plugin->command_cooldowns(),
        types::ServerLanguage::En);
    plugin->storage()->put_cached("Orvane", texture_of("orvane"));
    // The arguments are the words after "skin", the last one being the word under completion. The
    // permissions object is shared, so add_op counts from the next request on.
    auto ask = [&](std::vector<std::string> args) {
        plugin::CommandContext c;
        c.sender = plugin::CommandSender::player("Alpha", p);
        c.args = std::move(args);
        c.server = server;
        c.permissions = permissions;
        return handler->tab_complete(c);
    };
    // "set" would match, but it is hidden from players who may not use it; the same holds for
    // "reload" in the next request.
    EXPECT_EQ(ask({"s"}), std::vector<std::string>{});
    EXPECT_EQ(ask({"re"}), (std::vector<std::string>{"reese", "reset"}));
    EXPECT_EQ(ask({"set", ""}), std::vector<std::string>{});
    permissions->add_op(p);
    EXPECT_EQ(ask({"re"}), (std::vector<std::string>{"reese", "reload", "reset"}));
    // The subcommand is matched without case, and skin names come from the cache in their
    // lower-case form, hence "orvane" and not "Orvane".
    EXPECT_EQ(ask({"SET", "a", "o"}), std::vector<std::string>{"orvane"});
    EXPECT_EQ(ask({"clear", "A"}), std::vector<std::string>{"Alpha"});
}

// While the services cannot be reached, the fetch failures are logged once and
// then at most once a minute, in the server's language; a fetch that gets an
// answer ends the run, so the next failure is logged at once.
TEST_F(SkinsTest, FetchFailuresWhileTheServicesAreDownAreLoggedOnce) {
    // Capturing starts before the plug-in does, so no early line can escape the count.
    common::log::Capture capture("warn");
    enable("command_cooldown_secs = 0\n");
    // Keeps only the worker's own lines, so warnings from elsewhere do not disturb the counts.
    auto failure_lines = [&] {
        std::vector<common::log::Record> out;
        for (auto& r : capture.records())
            if (r.target == "orvane_skins::worker") out.push_back(r);
        return out;
    };
    // Players already online, so no join fetch runs beside the command's.
    auto fail_once = [&](const std::string& name) {
        // A new player each time: has_message searches all messages, so a player used twice would
        // match the earlier reply and end the wait too soon.
        const Uuid p = server->add_player(name);
        run(p, name, "skin Broken");
        ASSERT_TRUE(testkit::wait_until("the failure reply", 5s, [&] {
            return has_message(p, "[Skins] Failed to fetch skin Broken. Please try again later.");
        }));
    };
    // Five failures in quick succession give one line; the other four fall within the minute after
    // it.
    for (int i = 0; i < 5; ++i) fail_once("Keeper" + std::to_string(i));
    auto lines = failure_lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].message, "remote skin fetch failed");

    const Uuid ok = server->add_player("Warden");
    run(ok, "Warden", "skin DizEraz");
    ASSERT_TRUE(testkit::wait_until("the new skin", 5s,
                                    [&] { return server->skin_value(ok) == "dz-value"; }));
    // This failure comes well within a minute of the first line, yet it is logged, because the
    // successful fetch in between ended the run.
    fail_once("Keeper5");
    lines = failure_lines();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1].message, "remote skin fetch failed");
}

// The time is passed in, so a stretch of more than two minutes is checked without sleeping.
TEST(FetchFailureLog, FirstFailureThenOneLineAMinute) {
    using C = FetchFailureLog::Clock;
    const C::time_point t0{std::chrono::hours(1)};
    // One failure: when it happens, whether an answer came just before it, whether it must be
    // logged, and how many failures went unlogged before it.
    struct Step {
        std::chrono::seconds at;
        bool answered_before;
        bool logged;
        std::uint64_t unlogged;
    };
    // The minute runs from the last logged line and includes its end: 59 s is silent and 60 s is
    // logged, reporting the 2 skipped at 1 s and 59 s. The answer before 70 s starts afresh, so
    // that failure is logged with 0 and the one skipped at 61 s is forgotten. At 130 s, 60 s after
    // that line, the 1 skipped at 71 s is reported.
    const std::vector<Step> steps = {
        {0s, false, true, 0},   {1s, false, false, 0},  {59s, false, false, 0},
        {60s, false, true, 2},  {61s, false, false, 0}, {70s, true, true, 0},
        {71s, false, false, 0}, {130s, false, true, 1},
    };
    FetchFailureLog log;
    for (const auto& s : steps) {
        if (s.answered_before) log.answered();
        std::uint64_t unlogged = 0;
        EXPECT_EQ(log.failed(t0 + s.at, unlogged), s.logged) << s.at.count();
        // The count is compared only for logged failures, the only ones that report it.
        if (s.logged) {
            EXPECT_EQ(unlogged, s.unlogged) << s.at.count();
        }
    }
}

}  // namespace
