// Digging: the game-mode rules, reach, partner halves, chests, the instant
// break and its echo, plug-in vetoes and the anticheat's part.
#include <gtest/gtest.h>

#include "orvane/plugin/events/core.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/sim/containers.hpp"
#include "play_fixture.hpp"

namespace orvane::server::playtest {
namespace {

using play::handler::handle_digging;
using types::BlockPos;
using types::GameMode;

// Plays one dig at a time through handle_digging on the fixture's server and judges the result
// from several sides: the block left in the world, the packets drained from the client and the
// calls the scripted anticheat recorded. Effects are read as soon as the call returns. Packets,
// recorded calls and event listeners pile up within a test, so the tests drain, clear or take a
// count before the step they judge.
class DiggingTest : public PlayFixture {
protected:
    // The block changes a client got, as (position, state).
    static std::vector<std::pair<BlockPos, std::uint16_t>> changes(
        const std::vector<PlayClientbound>& got) {
        // Only BlockChange packets count here, whatever else the client was sent. The state is the
        // raw number, id << 4 | meta: plain stone is 1 << 4 = 16, and air is 0.
        std::vector<std::pair<BlockPos, std::uint16_t>> out;
        for (const auto& c : only<cb::BlockChange>(got))
            out.emplace_back(c.position, c.block_state.raw());
        return out;
    }
};

TEST_F(DiggingTest, GameModesDecideWhatBreaks) {
    const BlockPos stone{1, 4, 0}, bedrock{0, 0, 0};
    // One dig and what must come of it. Breaking and firing the event are separate columns because
    // survival's finish on bedrock does the second without the first.
    struct Case {
        const char* what;
        GameMode mode;
        BlockPos at;
        std::uint16_t id;
        std::uint8_t status;
        bool breaks;
        int break_events;
    };
    // Status 0 starts a dig and 2 finishes it. Creative breaks on the start and ignores the
    // finish. Survival breaks on the finish, save for blocks that go at the first hit.
    const Case cases[] = {
        {"creative start on bedrock", GameMode::Creative, bedrock, 7, 0, true, 1},
        {"creative finish does nothing", GameMode::Creative, stone, 1, 2, false, 0},
        {"survival finish on stone", GameMode::Survival, stone, 1, 2, true, 1},
        {"survival start on stone waits", GameMode::Survival, stone, 1, 0, false, 0},
        {"survival start on bedrock", GameMode::Survival, bedrock, 7, 0, false, 0},
        {"survival finish on bedrock fires and keeps", GameMode::Survival, bedrock, 7, 2, false, 1},
        {"survival start on tall grass is instant", GameMode::Survival, stone, 31, 0, true, 1},
        {"adventure finish", GameMode::Adventure, stone, 1, 2, false, 0},
        {"adventure start", GameMode::Adventure, stone, 1, 0, false, 0},
    };
    auto& p = join("Digger", {0.5, 4, 0.5, 0, 0, true});
    int events = 0;
    // Registered once for the whole table, so the counter it captures has to be zeroed before each
    // row.
    server.event_bus->register_listener<plugin::BlockBreakEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::BlockBreakEvent&) { ++events; });
    for (const auto& c : cases) {
        set(c.at, c.id);
        p.edit([&](world::PlayerState& s) { s.gamemode = c.mode; });
        events = 0;
        // Leftover packets from setting up the row or from the row before must not be taken for
        // this dig's answer.
        p.drain();
        // The anticheat's record runs on through all rows, so the row is judged by the difference
        // from this count.
        const std::size_t refusals = ac->count("on_refused_block_break");
        handle_digging(server, p.player, c.status, c.at, 1);
        EXPECT_EQ(block(c.at) == 0, c.breaks) << c.what;
        EXPECT_EQ(events, c.break_events) << c.what;
        // A break the event refused is one the client already shows.
        EXPECT_EQ(ac->count("on_refused_block_break") - refusals,
                  !c.breaks && c.break_events > 0 ? 1U : 0U)
            << c.what;
        const auto sent = changes(p.drain());
        // The remaining rows, such as a survival start that merely waits, make no claim about what
        // is sent.
        if (c.breaks) {
            ASSERT_EQ(sent.size(), 1U) << c.what;
            EXPECT_EQ(sent[0].second, 0) << c.what;
        } else if (c.mode == GameMode::Adventure || c.break_events > 0) {
            // The refused break is put back on the client.
            ASSERT_EQ(sent.size(), 1U) << c.what;
            // The table's blocks have meta 0, so bedrock must come back as 7 << 4 = 112.
            EXPECT_EQ(sent[0].second, c.id << 4) << c.what;
        }
    }
}

TEST_F(DiggingTest, TheHeldToolDecidesAnInstantBreak) {
    // Shears take leaves at the first hit; the hand does not.
    const BlockPos at{1, 4, 0};
    auto& p = join("Shearer", {0.5, 4, 0.5, 0, 0, true});
    for (const bool shears : {false, true}) {
        set(at, 18);
        p.edit([&](world::PlayerState& s) {
            s.inventory.held_slot = 0;
            // Slot 36 is the first hotbar slot in the player's window numbering, the one held_slot
            // 0 selects. Changing one without the other would leave the tool out of the hand.
            s.inventory.slots[36] =
                shears ? std::optional<types::ItemStack>(types::ItemStack{359, 1, 0, std::nullopt})
                       : std::nullopt;
        });
        handle_digging(server, p.player, 0, at, 1);
        EXPECT_EQ(block(at) == 0, shears) << shears;
    }
}

TEST_F(DiggingTest, AdventureIsNeverShownToTheDigCheck) {
    auto& p = join("Walker", {0.5, 4, 0.5, 0, 0, true}, GameMode::Adventure);
    set({1, 4, 0}, 1);
    handle_digging(server, p.player, 0, {1, 4, 0}, 1);
    handle_digging(server, p.player, 1, {1, 4, 0}, 1);
    // Both the start and the cancel stay out of the check. Adventure is turned away before the
    // anticheat is asked, unlike a dig out of reach, which is still counted.
    EXPECT_EQ(ac->count("check_dig_with_tool_ext"), 0U);
    EXPECT_EQ(p.drain().size(), 1U);  // the start re-sends, the cancel sends nothing
}

TEST_F(DiggingTest, ReachIsMeasuredFromTheEyes) {
    // The block centre lies 5.6 from the standing eyes at (0.5, 5.62, 0.5).
    const BlockPos far{5, 4, 3};
    const double d = play::handler::block_center_dist_sq(0.5, 5.62, 0.5, far);
    // The bounds are squares, 5.5 * 5.5 = 30.25 and 7.5 * 7.5 = 56.25. The block has to lie
    // between them for the same distance to fail in survival and pass in creative.
    ASSERT_GT(d, 30.25);
    ASSERT_LT(d, 56.25);
    auto& p = join("Reacher", {0.5, 4, 0.5, 0, 0, true});
    set(far, 1);
    p.drain();
    handle_digging(server, p.player, 2, far, 1);
    EXPECT_EQ(block(far), 1 << 4);
    EXPECT_EQ(changes(p.drain()), (std::vector<std::pair<BlockPos, std::uint16_t>>{{far, 16}}));
    // The dig was refused for its reach, yet the anticheat still saw it once.
    EXPECT_EQ(ac->count("check_dig_with_tool_ext"), 1U);

    // Only the mode changes and the player stays put, so the longer creative reach alone explains
    // the break.
    p.edit([](world::PlayerState& s) { s.gamemode = GameMode::Creative; });
    handle_digging(server, p.player, 0, far, 1);
    EXPECT_EQ(block(far), 0);
}

// Protocols 476 and 477 lie on either side of the change in sneaking height. Standing height is
// the same for old and new clients.
TEST_F(DiggingTest, EyeHeightsByStanceAndProtocol) {
    EXPECT_DOUBLE_EQ(play::handler::eye_height(false, 47), 1.62);
    EXPECT_DOUBLE_EQ(play::handler::eye_height(false, 477), 1.62);
    EXPECT_DOUBLE_EQ(play::handler::eye_height(true, 476), 1.54);
    EXPECT_DOUBLE_EQ(play::handler::eye_height(true, 477), 1.27);
}

TEST_F(DiggingTest, PartnersGoWithTheirHalf) {
    auto& p = join("Breaker", {0.5, 4, 0.5, 0, 0, true});
    auto& w = join("Watcher", {-3.5, 4, -3.5, 0, 0, true});
    struct Case {
        const char* what;
        BlockPos at;
        std::uint16_t id;
        std::uint8_t meta;
        BlockPos partner;
        std::uint8_t partner_meta;
        bool partner_goes;
    };
    // Meta 8 marks a bed's head or an upper half, and a bed's low two bits give its facing. Meta 9
    // is thus a head (8) facing west (1), whose foot lies one block east at x = 2 with meta 1. The
    // last row puts two feet side by side: the id and place fit, but the half does not, so the
    // neighbour stays.
    const Case cases[] = {
        {"bed foot facing south", {1, 4, 0}, 26, 0, {1, 4, 1}, 8, true},
        {"bed head facing west", {1, 4, 0}, 26, 9, {2, 4, 0}, 1, true},
        {"bed foot facing east", {1, 4, 0}, 26, 3, {2, 4, 0}, 11, true},
        {"lower door half", {1, 4, 0}, 64, 1, {1, 5, 0}, 8, true},
        {"upper iron door half", {1, 5, 0}, 71, 8, {1, 4, 0}, 1, true},
        {"double plant top", {1, 5, 0}, 175, 8, {1, 4, 0}, 2, true},
        {"a second foot is another block", {1, 4, 0}, 26, 0, {1, 4, 1}, 0, false},
    };
    for (const auto& c : cases) {
        set(c.at, c.id, c.meta);
        set(c.partner, c.id, c.partner_meta);
        p.edit([](world::PlayerState& s) { s.gamemode = GameMode::Creative; });
        p.drain();
        w.drain();
        handle_digging(server, p.player, 0, c.at, 1);
        EXPECT_EQ(block(c.at), 0) << c.what;
        EXPECT_EQ(block(c.partner) == 0, c.partner_goes) << c.what;
        // The watcher must be told of each block that went: two changes for a pair, one for a lone
        // half.
        EXPECT_EQ(changes(w.drain()).size(), c.partner_goes ? 2U : 1U) << c.what;
        set(c.at, 0);
        set(c.partner, 0);
    }
    // A pair goes into one record holding both positions, not one record per half.
    const auto last = ac->calls("record_recent_block_breaks_by");
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.front().blocks.size(), 2U);
}

// A move judged on another thread while a block goes sees either the block
// or the anticheat's record of its break, never air with no record.
TEST_F(DiggingTest, TheAnticheatHearsOfABreakWhileTheWorldStillHoldsTheBlocks) {
    auto& p = join("Digger", {0.5, 4, 0.5, 0, 0, true}, GameMode::Creative);
    const BlockPos foot{1, 4, 0}, head{1, 4, 1};
    set(foot, 26, 0);
    set(head, 26, 8);
    std::vector<std::uint16_t> held;
    // The observer reads the world at the moment the break is recorded, inside handle_digging. If
    // no record came, held would stay empty and the comparison below would fail too.
    ac->observe([&](const testkit::ScriptedAnticheat::Call& c) {
        if (c.op == "record_recent_block_breaks_by") held = {block(foot), block(head)};
    });
    handle_digging(server, p.player, 0, foot, 1);
    // Both halves still stand at that moment: 26 << 4 = 416 for the foot and 416 | 8 = 424 for the
    // head.
    EXPECT_EQ(held, (std::vector<std::uint16_t>{26 << 4, 26 << 4 | 8}));
    EXPECT_EQ(block(foot), 0);
    EXPECT_EQ(block(head), 0);
}

TEST_F(DiggingTest, BrokenChestClosesItsViewersAndLosesItsContents) {
    auto& p = join("Breaker", {0.5, 4, 0.5, 0, 0, true}, GameMode::Creative);
    auto& v = join("Viewer", {2.5, 4, 2.5, 0, 0, true});
    const BlockPos chest{1, 4, 1};
    set(chest, 54, 2);
    auto& sim = server.game->sim;
    {
        // The inner braces let go of the container's lock before the chest is opened and broken
        // below.
        auto c = chest_container_arc(sim, "world", chest);
        std::lock_guard lock(c->mutex);
        c->slots[0] = types::ItemStack{264, 5, 0, std::nullopt};
    }
    ASSERT_TRUE(open_world_chest(sim, v.player->uuid(), "world", chest,
                                 types::ChatComponent::text("Chest")));
    // Throws away the packets of the opening, so that a CloseWindow found later comes from the
    // break.
    v.drain();
    handle_digging(server, p.player, 0, chest, 1);
    EXPECT_EQ(block(chest), 0);
    EXPECT_FALSE(only<cb::CloseWindow>(v.drain()).empty());
    // The stored container goes with the block, and the five items put in slot 0 go with it.
    EXPECT_FALSE(server.game->containers.world_chests.contains(ChestKey{"world", chest}));
}

TEST_F(DiggingTest, InstantBreakEchoIsSwallowedOnce) {
    auto& p = join("Quick", {0.5, 4, 0.5, 0, 0, true});
    const BlockPos flower{1, 4, 0};
    set(flower, 38);
    handle_digging(server, p.player, 0, flower, 1);
    ASSERT_EQ(block(flower), 0);
    // The start itself may have been checked. Clearing the record lets the counts below speak for
    // the two finishes alone.
    ac->clear_calls();
    handle_digging(server, p.player, 2, flower, 1);
    EXPECT_EQ(ac->count("check_dig_with_tool_ext"), 0U);
    // A second finish is no echo: it is checked, then stops at the air.
    handle_digging(server, p.player, 2, flower, 1);
    EXPECT_EQ(ac->count("check_dig_with_tool_ext"), 1U);
}

// Three starts on the same stone are stopped at different points: by the interact event, by the
// break event, and by a pending teleport. Each sends the block back once. The listeners stay
// registered, so later stages run with the earlier ones still in place.
TEST_F(DiggingTest, VetoesAndPendingTeleportsPutTheBlockBack) {
    auto& p = join("Vetoed", {0.5, 4, 0.5, 0, 0, true}, GameMode::Creative);
    const BlockPos at{1, 4, 0};
    set(at, 1);
    // The listener captures this by reference, so clearing it later lets the same listener pass
    // the next dig.
    bool cancel_interact = true;
    server.event_bus->register_listener<plugin::PlayerInteractEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::PlayerInteractEvent& e) {
            // A dig reaches plug-ins as an interaction that is not a right click, with the block
            // and face the client named.
            EXPECT_FALSE(e.right_click);
            EXPECT_EQ(e.block, std::optional<BlockPos>(at));
            EXPECT_EQ(e.face, 1);
            e.cancelled = cancel_interact;
        });
    handle_digging(server, p.player, 0, at, 1);
    EXPECT_EQ(block(at), 16);
    EXPECT_EQ(changes(p.drain()).size(), 1U);
    EXPECT_EQ(ac->count("on_ignored_dig_start"), 1U);

    cancel_interact = false;
    server.event_bus->register_listener<plugin::BlockBreakEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::BlockBreakEvent& e) {
            // The event carries the block as it stood before the break, 1 << 4 = 16, not the air
            // that would follow.
            EXPECT_EQ(e.block.raw(), 16);
            e.cancelled = true;
        });
    // The interact veto counted as an ignored start, not as a refused break, since no break was
    // tried.
    EXPECT_EQ(ac->count("on_refused_block_break"), 0U);
    handle_digging(server, p.player, 0, at, 1);
    EXPECT_EQ(block(at), 16);
    EXPECT_EQ(changes(p.drain()).size(), 1U);
    const auto refused = ac->calls("on_refused_block_break");
    ASSERT_EQ(refused.size(), 1U);
    EXPECT_EQ(refused[0].blocks, std::vector<BlockPos>{at});

    ac->set_pending_teleport(true);
    handle_digging(server, p.player, 0, at, 1);
    EXPECT_EQ(ac->count("on_ignored_dig_start"), 2U);
    EXPECT_EQ(changes(p.drain()).size(), 1U);
    // Still the one from the break veto: with a teleport pending, the dig ends before it gets as
    // far as a refused break.
    EXPECT_EQ(ac->count("on_refused_block_break"), 1U);
    // The digging flag is up after these refused starts, whereas a dead player's start leaves it
    // down.
    EXPECT_TRUE(p.player->digging.load());
}

TEST_F(DiggingTest, AnticheatCancelKeepsTheBlockAndAKickStopsAtOnce) {
    auto& p = join("Flagged", {0.5, 4, 0.5, 0, 0, true}, GameMode::Creative);
    const BlockPos at{1, 4, 0};
    set(at, 1);
    anticheat::CheckViolation cancel;
    cancel.player_name = "Flagged";
    cancel.uuid = p.player->uuid();
    cancel.check = anticheat::CheckType::FastBreak;
    cancel.action = anticheat::action::Cancel{};
    // The scripted anticheat gives this finding as its answer to the dig check, so the dig below
    // meets a Cancel.
    ac->queue_findings("check_dig_with_tool_ext", {cancel});
    handle_digging(server, p.player, 0, at, 1);
    EXPECT_EQ(block(at), 16);
    EXPECT_EQ(changes(p.drain()).size(), 1U);
    EXPECT_EQ(ac->count("on_refused_block_break"), 0U);  // its own refusal, not the world's

    // The same finding with only its action swapped, so the different outcome is due to the Kick.
    auto kick = cancel;
    kick.action = anticheat::action::Kick{"out"};
    ac->queue_findings("check_dig_with_tool_ext", {kick});
    handle_digging(server, p.player, 0, at, 1);
    EXPECT_EQ(block(at), 16);
    EXPECT_TRUE(p.player->take_kick_reason().has_value());
}

TEST_F(DiggingTest, OddInputChangesNothing) {
    auto& p = join("Odd", {0.5, 4, 0.5, 0, 0, true}, GameMode::Creative);
    set({1, 4, 0}, 1);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int status = 7; status <= 255; ++status)
        handle_digging(server, p.player, static_cast<std::uint8_t>(status), {1, 4, 0}, 1);
    // 255 - 7 + 1 = 249 statuses: unknown ones still pass through the check, then change nothing.
    EXPECT_EQ(ac->count("check_dig_with_tool_ext"), 249U);
    EXPECT_EQ(block({1, 4, 0}), 16);
    // The heights just below and just above the world's 0 to 255.
    handle_digging(server, p.player, 0, {1, -1, 0}, 1);
    handle_digging(server, p.player, 0, {1, 256, 0}, 1);
    // Far outside the loaded chunks, and beyond every coordinate limit.
    handle_digging(server, p.player, 0, {4000, 4, 0}, 1);
    // Coordinates at the limits of the integer type, where adding or subtracting one for a
    // neighbour would overflow, together with a face that does not exist.
    handle_digging(server, p.player, 0, {INT32_MAX, 4, INT32_MIN}, 255);
    // Not even a block is sent back, and bad coordinates are no ground for a kick.
    EXPECT_TRUE(p.drain().empty());
    EXPECT_FALSE(p.player->take_kick_reason().has_value());
}

TEST_F(DiggingTest, DeadAndSpectatingPlayersDigNothing) {
    auto& p = join("Ghost", {0.5, 4, 0.5, 0, 0, true}, GameMode::Spectator);
    set({1, 4, 0}, 1);
    handle_digging(server, p.player, 0, {1, 4, 0}, 1);
    // A spectator's dig gets no answer at all, while the dead player's below is answered with the
    // block.
    EXPECT_TRUE(p.drain().empty());
    p.edit([](world::PlayerState& s) { s.gamemode = GameMode::Creative; });
    // Creative would break the stone at once, so only the dead flag can be what stops this dig.
    p.player->dead.store(true);
    handle_digging(server, p.player, 0, {1, 4, 0}, 1);
    EXPECT_EQ(changes(p.drain()).size(), 1U);
    EXPECT_EQ(block({1, 4, 0}), 16);
    EXPECT_FALSE(p.player->digging.load());
}

// Every id from 0 to 255 is compared, so an id wrongly added to the set fails as surely as one
// left out, and the message names it.
TEST(BlockRules, SurvivalUnbreakableSet) {
    for (std::uint16_t id = 0; id < 256; ++id) {
        const bool expected = id == 7 || id == 8 || id == 9 || id == 10 || id == 11 || id == 36 ||
                              id == 90 || id == 119 || id == 120 || id == 137 || id == 166;
        EXPECT_EQ(play::handler::is_survival_unbreakable_block(id), expected) << id;
    }
}

// State 64 << 4 is a lower door half, whose partner is one block up. At INT32_MAX that sum would
// overflow, so y stays at the limit and the partner's position equals the door's own.
TEST(BlockRules, PartnersSaturateAtTheLimits) {
    const auto top = play::handler::double_block_partner_pos({0, INT32_MAX, 0}, 64 << 4);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->y, INT32_MAX);
    // Stone has no other half, so the result is empty and callers must test it before use.
    EXPECT_FALSE(play::handler::double_block_partner_pos({0, 4, 0}, 1 << 4));
}

}  // namespace
}  // namespace orvane::server::playtest
