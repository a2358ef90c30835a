// Racing clicks: of many simultaneous clicks on one NPC, or on one menu item,
// exactly one acts; racing toggles of one player are refused but one.
#include <thread>

#include "fixture.hpp"

namespace {

using namespace lobby_test;
using namespace orvane::lobby;

// Releases eight threads together against one shared runtime, then checks the outcome after they
// have all been joined. The messages the player received serve as the count of actions that took
// effect, so a second winner would show up as a second message.
class LobbyRaces : public LobbyFixture {
protected:
    // Threads start at different times, so each counts itself in and spins until all have arrived
    // before calling fn. The joins keep the locals captured by reference alive until the last
    // thread is done.
    template <class Fn>
    void all_at_once(int threads, Fn fn) {
        std::atomic<int> ready{0};
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([&] {
                ready.fetch_add(1);
                while (ready.load() < threads) std::this_thread::yield();
                fn();
            });
        for (auto& t : pool) t.join();
    }
};

TEST_F(LobbyRaces, OneOfManySimultaneousNpcHitsActs) {
    LobbyRuntime& rt = enable();
    const SpawnedLobbyNpc rush = rt.active_npcs().at(6);
    const Uuid p = server->add_player("Ada", "dz_lobby", rush.location);
    all_at_once(8, [&] {
        plugin::PlayerInteractEntityEvent hit;
        hit.uuid = p;
        hit.entity_id = rush.entity_id.raw();
        events->fire(hit);
        EXPECT_TRUE(hit.cancelled);
    });
    EXPECT_EQ(said(p).size(), 1U);
}

TEST_F(LobbyRaces, OneOfManySimultaneousMenuClicksActs) {
    LobbyRuntime& rt = enable();
    const Uuid p = server->add_player("Ada", "dz_lobby");
    rt.open_game_selector(*server, p);
    all_at_once(8, [&] {
        plugin::InventoryClickEvent click;
        click.uuid = p;
        click.window_id = SELECTOR_WINDOW_ID;
        click.slot = 22;
        events->fire(click);
        plugin::InventoryCloseEvent close;
        close.uuid = p;
        close.window_id = SELECTOR_WINDOW_ID;
        events->fire(close);
    });
    // At most one, not exactly one: a thread's close may land before any click, and then no click
    // finds an open menu.
    EXPECT_LE(said(p).size(), 1U);
    EXPECT_TRUE(rt.open_selectors.copy().empty());
    EXPECT_EQ(rt.selector_counts.size(), 0U);
}

TEST_F(LobbyRaces, RacingTogglesOfOnePlayerFlipOnce) {
    LobbyRuntime& rt = enable();
    const Uuid p = server->add_player("Ada", "dz_lobby");
    server->add_player("Bo", "dz_lobby");
    std::atomic<int> accepted{0};
    all_at_once(8, [&] {
        if (rt.try_toggle_visibility(*server, p) != VisibilityToggle::Refused)
            accepted.fetch_add(1);
    });
    // Two accepted toggles would cancel out, so the count is checked as well as the final state.
    EXPECT_EQ(accepted.load(), 1);
    EXPECT_TRUE(rt.is_player_hidden(p));
    EXPECT_EQ(said(p).size(), 1U);
}

}  // namespace
