// Every operation of the interface against bad input: non-finite positions,
// bad heights and slots, window id 0, unknown worlds and players who are not
// online. Each answers in its one fixed way and nothing crashes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

using types::ChatComponent;

// Runs a table of calls on the server interface and compares each answer, turned into text, with
// one fixed string. The calls are lambdas, so building the table touches nothing; the loop at the
// end runs them in table order against one server with one joined player. State carries over from
// row to row, so a new row belongs where earlier ones cannot change its answer. The said overloads
// bring the different return types down to text. After the loop the player's position, world and
// queued packets show whether a refused call moved him after all.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The parse result is dereferenced unchecked while the program's globals are set up, so the text
// must stay a well-formed UUID. The one player who joins here is Alice, so this id stays offline
// for the whole table.
const common::Uuid kGone = *common::Uuid::parse("00000000-0000-0000-0000-00000000dead");

// Success carries no value, so it becomes "ok"; a failure gives its message, which makes a row pin
// the exact wording of the error.
std::string said(const common::Result<void>& r) {
    return r ? "ok" : r.error().message();
}
// Plain numbers and pointers convert to bool implicitly and would land in this overload, so rows
// that return a count go through std::to_string instead.
std::string said(bool b) {
    return b ? "true" : "false";
}
// Shows id and count, nothing else about the stack: one item of id 1 reads "1x1". A row cannot
// tell apart two stacks that differ in some other field.
std::string said(const std::optional<types::ItemStack>& i) {
    return i ? fmt::format("{}x{}", i->item_id, i->count) : "none";
}

// One row of the table. The call is stored and run later, and the rows capture by reference, so
// the locals they use must outlive the loop; they do, being declared in the same test body. The
// label is printed when the row fails.
struct Case {
    const char* what;
    std::function<std::string()> call;
    std::string expected;
};

class BadInput : public WiredServer {};

TEST_F(BadInput, EveryOperationAnswersAsSpecified) {
    auto& a = join("Alice");
    const auto me = a.uuid();
    // Repeats the digits of kGone in lower case, since the error text is compared character by
    // character. Change both together.
    const std::string offline = "Player 00000000-0000-0000-0000-00000000dead is not online";
    // One bad coordinate is enough: here x is NaN and the rest finite, while the next location
    // spoils y alone. The error prints all five numbers, so a changed value here also changes the
    // expected text.
    const types::Location nan_at{kNaN, 4, 0.5, 0, 0, true};
    const types::Location inf_at{0.5, kInf, 0.5, 0, 0, true};
    const auto stone = item(1, 1);
    // For an absent player the answer follows the return type: an error message, false, or no
    // value. Two rows differ. Consuming zero items is true because there is nothing to take, and
    // giving to a preferred slot returns the whole stack, "1x1", because none of it was placed.
    // Among the slot rows, giving an empty stack yields "none" even with slot 99, as nothing is
    // left over.
    const std::vector<Case> cases{
        // players who are not online
        {"message", [&] { return said(api->send_message(kGone, ChatComponent::text("x"))); },
         offline},
        {"action bar", [&] { return said(api->send_action_bar(kGone, ChatComponent::text("x"))); },
         offline},
        {"title", [&] { return said(api->send_title(kGone, {}, {}, 0, 0, 0)); }, offline},
        {"kick", [&] { return said(api->kick_player(kGone, ChatComponent::text("x"))); }, offline},
        {"teleport", [&] { return said(api->teleport_player(kGone, {})); }, offline},
        {"game mode", [&] { return said(api->set_gamemode(kGone, types::GameMode::Creative)); },
         offline},
        {"plugin message", [&] { return said(api->send_plugin_message(kGone, "c", {})); }, offline},
        {"lookup", [&] { return said(api->get_player(kGone).has_value()); }, "false"},
        {"world of", [&] { return api->player_world(kGone).value_or("none"); }, "none"},
        {"protocol", [&] { return said(api->player_protocol_version(kGone).has_value()); },
         "false"},
        {"version", [&] { return api->player_version_name(kGone).value_or("none"); }, "none"},
        {"compass",
         [&] {
             // The operation returns nothing, so the lambda supplies "ok" itself. Rows of this
             // form show that the call comes back without throwing, and no more than that.
             api->set_compass_target(kGone, {1, 2, 3});
             return std::string("ok");
         },
         "ok"},
        {"sound",
         [&] {
             api->play_sound(kGone, "x", 0, 0, 0, 1, 1);
             return std::string("ok");
         },
         "ok"},
        {"set slot", [&] { return said(api->set_player_slot(kGone, 10, stone)); }, "false"},
        {"get slot", [&] { return said(api->get_player_slot(kGone, 10)); }, "none"},
        {"inventory", [&] { return std::to_string(api->get_player_inventory(kGone).size()); }, "0"},
        {"clear",
         [&] {
             api->clear_inventory(kGone);
             return std::string("ok");
         },
         "ok"},
        {"give", [&] { return said(api->give_item(kGone, stone)); }, "false"},
        {"cursor", [&] { return said(api->get_player_cursor_item(kGone)); }, "none"},
        {"take", [&] { return said(api->take_matching_slot(kGone, 10, 1, 0, 1)); }, "none"},
        {"consume one", [&] { return said(api->consume_one_from_slot_if(kGone, 10, 1, false, 0)); },
         "none"},
        {"convert", [&] { return said(api->convert_one_item_in_slot(kGone, 10, 1, stone)); },
         "false"},
        {"consume", [&] { return said(api->consume_items_atomic(kGone, 1, 1)); }, "false"},
        {"consume none", [&] { return said(api->consume_items_atomic(kGone, 1, 0)); }, "true"},
        {"give preferring", [&] { return said(api->give_item_preferring_slot(kGone, 10, stone)); },
         "1x1"},
        {"open menu",
         [&] { return said(api->open_chest_gui(kGone, 5, ChatComponent::text("m"), 1, {})); },
         "false"},
        {"update menu", [&] { return said(api->update_chest_gui(kGone, 5, 1, {})); }, "false"},
        {"close",
         [&] {
             api->close_window(kGone, 5);
             return std::string("ok");
         },
         "ok"},
        {"open chest", [&] { return said(api->open_world_chest(kGone, "world", {1, 2, 3})); },
         "false"},
        {"open ender", [&] { return said(api->open_ender_chest(kGone)); }, "false"},
        {"deposit ender", [&] { return said(api->deposit_to_ender_chest(kGone, stone)); }, "none"},
        {"clear ender",
         [&] {
             // The row before deposits a stone for this same absent owner and gets "none", which
             // there means no remainder. Ender chests work without their owner online, so this
             // call has an item to remove.
             api->clear_player_ender_chest(kGone);
             return std::string("ok");
         },
         "ok"},
        {"transfer", [&] { return said(api->transfer_player_world(kGone, "world", {})); }, "false"},
        // non-finite positions
        {"teleport nan", [&] { return said(api->teleport_player(me, nan_at)); },
         "Teleport target nan 4 0.5 0 0 is not finite"},
        {"teleport inf", [&] { return said(api->teleport_player(me, inf_at)); },
         "Teleport target 0.5 inf 0.5 0 0 is not finite"},
        {"transfer nan", [&] { return said(api->transfer_player_world(me, "world", nan_at)); },
         "false"},
        {"spawn nan",
         [&] {
             // Reads the spawn back after the bad write: x must still be the old 0.5, which
             // std::to_string prints with six decimals as "0.500000". The dereference relies on
             // "world" being loaded.
             api->set_world_spawn_location("world", nan_at);
             return std::to_string(api->world_spawn_location("world")->x);
         },
         "0.500000"},
        {"explosion nan",
         [&] {
             // Any distance worked out from this centre is NaN too, and ordered comparisons with
             // NaN are false, so the branch a range test takes depends on how it is written. The
             // joined player is in this world, which gives the call somebody to measure against.
             api->spawn_explosion("world", kNaN, kNaN, kNaN, 4, true);
             return std::string("ok");
         },
         "ok"},
        {"detailed nan",
         [&] {
             // The push names the joined player, not an absent one, so the non-finite motion is
             // aimed at someone who could receive it. The centre and the size of the explosion
             // carry NaN as well.
             const plugin::ExplosionKnockback k[] = {{me, kNaN, kInf, 0, 0}};
             api->spawn_explosion_detailed("world", kNaN, 0, 0, kNaN, {}, k);
             return std::string("ok");
         },
         "ok"},
        {"sound nan",
         [&] {
             // Position, volume and pitch are all non-finite. C++ leaves the conversion of such
             // values to an integer undefined, so this input matters wherever a sound is scaled
             // for the wire.
             api->play_sound(me, "x", kNaN, kInf, -kInf, kNaN, kNaN);
             return std::string("ok");
         },
         "ok"},
        {"particle nan",
         [&] {
             api->spawn_particle("world", 1, kNaN, kNaN, kNaN, 0, 0, 0, 0, 1);
             return std::string("ok");
         },
         "ok"},
        // heights
        {"set block 256", [&] { return said(api->set_block({0, 256, 0}, types::BlockState(16))); },
         "Block Y coordinate 256 is out of valid range (0..256)"},
        {"set block -1", [&] { return said(api->set_block({0, -1, 0}, types::BlockState(16))); },
         "Block Y coordinate -1 is out of valid range (0..256)"},
        {"get block 300", [&] { return std::to_string(api->get_block({0, 300, 0})->raw()); }, "0"},
        {"set block in -1",
         [&] { return said(api->set_block_in("world", {0, -1, 0}, types::BlockState(16))); },
         "false"},
        {"batch heights",
         [&] {
             // Heights are refused in three styles: set_block returns an error text, set_block_in
             // returns false, and a batch skips the entry and leaves it out of its count. With one
             // entry too high and one too low, the count is 0. Reading at height 300 is no error
             // and gives raw state 0.
             const plugin::BlockChange c[] = {{{0, 300, 0}, types::BlockState(16)},
                                              {{0, -5, 0}, types::BlockState(16)}};
             return std::to_string(api->set_blocks_batch("world", c));
         },
         "0"},
        // slots
        {"set slot 46", [&] { return said(api->set_player_slot(me, 46, stone)); }, "false"},
        {"get slot 99", [&] { return said(api->get_player_slot(me, 99)); }, "none"},
        {"take 45", [&] { return said(api->take_matching_slot(me, 45, 1, 0, 1)); }, "none"},
        {"take -1", [&] { return said(api->take_matching_slot(me, 10, 1, 0, -1)); }, "none"},
        {"consume one 45", [&] { return said(api->consume_one_from_slot_if(me, 45, 1, false, 0)); },
         "none"},
        {"convert 45", [&] { return said(api->convert_one_item_in_slot(me, 45, 1, stone)); },
         "false"},
        {"give empty", [&] { return said(api->give_item_preferring_slot(me, 99, item(1, 0))); },
         "none"},
        // window id 0
        {"open menu 0",
         [&] { return said(api->open_chest_gui(me, 0, ChatComponent::text("m"), 1, {})); },
         "false"},
        {"update menu 0", [&] { return said(api->update_chest_gui(me, 0, 1, {})); }, "false"},
        // unknown worlds
        {"get block in",
         [&] { return std::to_string(api->get_block_in("nowhere", {0, 4, 0}).raw()); }, "0"},
        {"set block in",
         [&] { return said(api->set_block_in("nowhere", {0, 4, 0}, types::BlockState(16))); },
         "false"},
        {"batch",
         [&] {
             // Height 4 is valid, so the 0 can only come from the unknown world name.
             const plugin::BlockChange c[] = {{{0, 4, 0}, types::BlockState(16)}};
             return std::to_string(api->set_blocks_batch("nowhere", c));
         },
         "0"},
        {"players in",
         [&] { return std::to_string(api->online_players_in_world("nowhere").size()); }, "0"},
        {"unload", [&] { return said(api->unload_world("nowhere")); }, "false"},
        {"transfer to",
         [&] { return said(api->transfer_player_world(me, "nowhere", {0.5, 4, 0.5, 0, 0, true})); },
         "false"},
        {"spawn of", [&] { return said(api->world_spawn_location("nowhere").has_value()); },
         "false"},
        {"set spawn of",
         [&] {
             // Runs after the row that reads this world's spawn, so it cannot influence that
             // answer.
             api->set_world_spawn_location("nowhere", {});
             return std::string("ok");
         },
         "ok"},
        {"clear containers",
         [&] {
             api->clear_world_containers("nowhere");
             return std::string("ok");
         },
         "ok"},
        {"world sound",
         [&] {
             api->play_sound_world("nowhere", "x", 0, 0, 0, 1, 1);
             return std::string("ok");
         },
         "ok"},
        {"explosion in",
         [&] {
             // All numbers are finite here, unlike in the NaN row, which leaves the world name as
             // the one bad argument.
             api->spawn_explosion("nowhere", 0, 0, 0, 4, true);
             return std::string("ok");
         },
         "ok"},
        {"chest in", [&] { return said(api->open_world_chest(me, "nowhere", {0, 0, 0})); }, "true"},
        {"deposit in", [&] { return said(api->deposit_to_chest("nowhere", {0, 0, 0}, stone)); },
         "none"},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide those after it. The last two rows
    // are exceptions among the unknown worlds: a chest there opens, and a deposit leaves no
    // remainder, because chest contents are reachable without a loaded world.
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;

    // The player is still where he was, and the server still answers.
    EXPECT_EQ(a.location().x, 0.5);
    EXPECT_EQ(api->player_world(me), "world");
    // This is the first drain in the test, so it covers the whole loop: a position packet found
    // here would mean that a refused teleport or transfer had still reached the client.
    EXPECT_TRUE(only<cb::PlayerPosLook>(a.drain()).empty());
}

}  // namespace
}  // namespace orvane::server::ifacetest
