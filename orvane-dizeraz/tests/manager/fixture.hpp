// A manager over the recording fake server, an event bus and statistics in
// memory, with arenas made from the arena tests' layout.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "arena/driver.hpp"
#include "orvane/dizeraz/manager/manager.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/testkit/fake_server.hpp"

namespace orvane::dizeraz::test {

// MemoryStats behind a mutex, for managers used from several threads.
class LockedStats : public dizeraz_api::StatsStorageBackend {
public:
    // The lock covers one call at a time. A load followed by a save is two separate steps, and
    // another thread may get in between them.
    common::Result<DizerazPlayerStats> load_stats(const Uuid& player,
                                                  std::optional<std::string_view> name) override {
        std::lock_guard lock(mutex_);
        return inner_.load_stats(player, name);
    }
    common::Result<void> save_stats(const DizerazPlayerStats& stats) override {
        std::lock_guard lock(mutex_);
        return inner_.save_stats(stats);
    }
    common::Result<std::vector<dizeraz_api::LeaderboardEntry>> top_leaderboard(
        dizeraz_api::LeaderboardMetric metric, std::size_t limit) override {
        std::lock_guard lock(mutex_);
        return inner_.top_leaderboard(metric, limit);
    }
    // Takes the same lock as the storage calls, so a test can switch failures on or off while
    // other threads are using the store.
    void set_failing(bool failing) {
        std::lock_guard lock(mutex_);
        inner_.failing = failing;
    }

private:
    std::mutex mutex_;
    // Must be reached only through the methods above, since the mutex protects nothing that goes
    // round them.
    MemoryStats inner_;
};

struct ManagerFixture {
    // A test may pass in a server it has already prepared; with none given, a new one is made. The
    // manager is created in the body, once the lobby and the language are set and the members it
    // takes have been initialised.
    explicit ManagerFixture(types::ServerLanguage language = types::ServerLanguage::En,
                            std::shared_ptr<testkit::FakeServer> fake = nullptr)
        : server(fake ? std::move(fake) : std::make_shared<testkit::FakeServer>()) {
        server->add_world("dz_lobby");
        server->set_language(language);
        manager = std::make_shared<DizerazManager>(dizeraz_api::DizerazGlobalConfig{}, nullptr,
                                                   events, server, stats);
    }

    // A solo arena of `teams` teams (red, blue, ...) for `max_players`, its
    // beds standing in its world.
    static ArenaConfig config(const std::string& id, std::size_t teams = 2,
                              std::uint64_t max_players = 2) {
        // `teams` is cut from the front of this list, so it may be at most 8: 3 gives red, blue
        // and green.
        static const std::vector<TeamColor> colors{
            TeamColor::Red,  TeamColor::Blue,  TeamColor::Green, TeamColor::Yellow,
            TeamColor::Aqua, TeamColor::White, TeamColor::Pink,  TeamColor::Gray};
        ArenaConfig c = arena_config(
            {colors.begin(), colors.begin() + static_cast<std::ptrdiff_t>(teams)}, 1, max_players);
        c.id = id;
        c.display_name = id;
        // Deriving the world from the id gives each arena its own, `a` playing in `dz_a`. An id of
        // `lobby` would land in the lobby world.
        c.world_name = "dz_" + id;
        return c;
    }

    // World and beds go in before the registration, so the manager is handed a finished map. A
    // refusal throws, which stops the test at its setup instead of letting it run on without the
    // arena.
    void add_arena(const ArenaConfig& c) {
        server->add_world(c.world_name);
        for (const auto& t : c.teams) {
            server->put_block(c.world_name, t.bed_foot.to_block_pos(), types::BlockState(kBedFoot));
            server->put_block(c.world_name, t.bed_head.to_block_pos(), types::BlockState(kBedHead));
        }
        auto r = manager->register_arena(c);
        if (!r) throw std::runtime_error(r.error().message());
    }
    void add_arena(const std::string& id, std::size_t teams = 2, std::uint64_t max_players = 2) {
        add_arena(config(id, teams, max_players));
    }

    Uuid player(const std::string& name) { return server->add_player(name, "dz_lobby"); }

    // `count` new players in the arena.
    std::vector<Uuid> fill(const std::string& id, std::size_t count) {
        // Players are named after the arena and their index, `fill("a", 2)` giving `a_p0` and
        // `a_p1`, and are returned in the order they joined. A second call for the same arena
        // starts at `_p0` again.
        std::vector<Uuid> out;
        for (std::size_t i = 0; i < count; ++i) {
            const Uuid u = player(id + "_p" + std::to_string(i));
            auto r = manager->join_arena(u, id);
            if (!r) throw std::runtime_error(r.error().message());
            out.push_back(u);
        }
        return out;
    }

    // Success gives an empty string, so a test can check both outcomes with one comparison and see
    // the message when it fails.
    std::string error_of(const common::Result<void>& r) { return r ? "" : r.error().message(); }
    template <class T>
    std::string error_of(const common::Result<T>& r) {
        return r ? "" : r.error().message();
    }

    // The id must belong to a registered arena, as the handle is used unchecked. The arena's lock
    // is held only while the state is copied out, so other threads may change it right after.
    ArenaState state(const std::string& id) { return manager->get_arena_arc(id)->lock()->state; }

    // Records every event of type E; `also` runs inside the listener.
    template <class E>
    std::shared_ptr<std::vector<E>> record(std::function<void(E&)> also = {}) {
        // The listener shares this vector, so it lives as long as either side needs it. `also`
        // runs first and outside the guard: its changes show in the recorded copy, and it may fire
        // further events without deadlocking on the guard. The returned vector itself is read
        // without the guard, so read it once the firing threads are done.
        auto seen = std::make_shared<std::vector<E>>();
        auto guard = std::make_shared<std::mutex>();  // listeners may run on several threads
        events->register_listener<E>("orvane-test", plugin::EventPriority::Normal,
                                     [seen, guard, also](E& e) {
                                         if (also) also(e);
                                         std::lock_guard lock(*guard);
                                         seen->push_back(e);
                                     });
        return seen;
    }

    std::shared_ptr<testkit::FakeServer> server;
    std::shared_ptr<plugin::EventBus> events = std::make_shared<plugin::EventBus>();
    std::shared_ptr<LockedStats> stats = std::make_shared<LockedStats>();
    // Declared last, so the fixture lets go of its manager before the server, bus and statistics
    // the manager was given.
    std::shared_ptr<DizerazManager> manager;
};

}  // namespace orvane::dizeraz::test
