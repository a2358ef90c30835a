// gamemode, tp and give against the recording fake server.
#include <algorithm>

#include <fmt/format.h>

#include "fixture.hpp"

namespace orvane::server::test {
namespace {

// Runs gamemode, tp and give as the console or as a player, then checks the reply together with
// the player's state on the fake: mode, location, world and inventory slots. The tests keep two
// kinds of refusal apart. A request that is understood but cannot be met counts as executed and
// gives a reply line, while a word that is no number, or an operation the server refuses, makes
// the dispatch itself fail with a text and no reply.
class PlayerTest : public CommandsTest {};
class PlayerZhTest : public ChineseCommandsTest {};

TEST_F(PlayerTest, GamemodeForOthersAndForOneself) {
    const auto steve = join("Steve", true);
    // The mode is accepted as a number, 1 for creative, and the target's name in lower case. The
    // short form "sp" below leaves out the target, so the sender is the one who changes.
    EXPECT_EQ(console("gamemode 1 steve").reply(), legacy("§aGamemode set to: Creative"));
    EXPECT_EQ(fake->get_player(steve)->game_mode, types::GameMode::Creative);
    EXPECT_EQ(player("Steve", "gm sp").reply(), legacy("§aGamemode set to: Spectator"));
    EXPECT_EQ(fake->get_player(steve)->game_mode, types::GameMode::Spectator);
    // Words after the mode still lead to exactly one reply line; what it says is not checked here.
    EXPECT_EQ(player("Steve", "gm a extra words").replies.size(), 1u);
}

TEST_F(PlayerTest, GamemodeRefusals) {
    join("Steve");
    EXPECT_EQ(console("gamemode").reply(),
              legacy("§cUsage: /gamemode <survival|creative|adventure|spectator> [player]"));
    // The mode is checked before the target: the console names no player here either, but hears
    // about the 4 first.
    EXPECT_EQ(console("gamemode 4").reply(),
              legacy("§cInvalid gamemode '4'. Choose: survival, creative, adventure, spectator."));
    EXPECT_EQ(console("gamemode c").reply(),
              legacy("§cConsole must specify a target player: /gamemode <mode> <player>"));
    EXPECT_EQ(console("gamemode c Nobody").reply(), legacy("§cOnline player 'Nobody' not found."));
    // The sender who left is refused by the server: the command ends with its error.
    permissions->add_op(types::offline_uuid("Ghost"));
    // Ghost was made an operator but never joined. The permission check therefore passes, and the
    // failure comes from the change of mode itself.
    const Dispatched gone = player("Ghost", "gamemode s");
    EXPECT_EQ(gone.result.kind, CommandDispatchResult::Kind::Failed);
}

TEST_F(PlayerZhTest, GamemodeDisplayNamesInChinese) {
    join("Steve");
    EXPECT_EQ(console("gamemode survival Steve").reply(),
              legacy("§a已将游戏模式切换为：生存模式 (Survival)"));
}

TEST_F(PlayerTest, GamemodeCompletion) {
    join("Steve");
    const auto console_sender = CommandSender::console();
    // Only the four full names are offered, not the numbers or short forms, and they come in a
    // fixed order that is not alphabetical.
    EXPECT_EQ(complete(console_sender, "gamemode s"),
              (std::vector<std::string>{"survival", "spectator"}));
    EXPECT_EQ(complete(console_sender, "gamemode ").size(), 4u);
    EXPECT_EQ(complete(console_sender, "gm C"), (std::vector<std::string>{"creative"}));
    // The second word completes to player names, also when the mode was given as a number.
    EXPECT_EQ(complete(console_sender, "gamemode 1 st"), (std::vector<std::string>{"Steve"}));
    // Only for senders holding the node.
    join("Alex");
    EXPECT_TRUE(
        complete(CommandSender::player("Alex", types::offline_uuid("Alex")), "gamemode s").empty());
}

TEST_F(PlayerTest, TpCoordinateBounds) {
    const auto steve = join("Steve", true, "world");
    // Gives Steve a view direction and sets him on the ground, so that the checks below can see
    // which of these values a teleport keeps and which it resets.
    fake->move_player(steve, types::Location{1, 2, 3, 90.0F, -10.0F, true});
    struct Case {
        std::string coordinates;
        bool moves;
        std::string shown;  // the reply's coordinates when it moves
    };
    // The limits are inclusive: 30000000 either way for x and z, 10000 either way for y. The reply
    // prints whole values without decimals, so "+4e1" shows as 40. Infinity, NaN and 1e400, which
    // is too large for a double, are read as numbers and then refused as coordinates.
    const std::vector<Case> cases = {
        {"0 100 0", true, "(0, 100, 0)"},
        {"30000000 64 -30000000", true, "(30000000, 64, -30000000)"},
        {"1.5 -2.25 +4e1", true, "(1.5, -2.25, 40)"},
        {"0 10000 0", true, "(0, 10000, 0)"},
        {"0 -10000 0", true, "(0, -10000, 0)"},
        {"30000000.5 64 0", false, ""},
        {"0 10001 0", false, ""},
        {"0 -10000.01 0", false, ""},
        {"0 nan 0", false, ""},
        {"0 64 inf", false, ""},
        {"-Infinity 64 0", false, ""},
        {"0 1e400 0", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordinates);
        const Dispatched run = player("Steve", "tp " + c.coordinates);
        // A refused position still counts as an executed command with a reply. Only words that are
        // no numbers make the dispatch fail.
        ASSERT_TRUE(run.ok());
        if (c.moves) {
            EXPECT_EQ(run.reply(), legacy("§aTeleported to " + c.shown + "."));
            const auto at = fake->get_player(steve)->location;
            EXPECT_EQ(at.yaw, 90.0F);
            EXPECT_EQ(at.pitch, -10.0F);
            // He starts on the ground, and a teleport to coordinates clears that flag because
            // nothing says there is a block below the new place.
            EXPECT_FALSE(at.on_ground);
        } else {
            EXPECT_EQ(run.reply(), legacy("§cInvalid coordinates or outside world bounds."));
        }
    }
    // The other player's own yaw and pitch go with him.
    const auto alex = join("Alex");
    fake->move_player(alex, types::Location{0, 0, 0, 45.0F, 5.0F, true});
    EXPECT_EQ(console("tp Alex 5 70 -5").reply(), legacy("§aTeleported Alex to (5, 70, -5)."));
    EXPECT_EQ(fake->get_player(alex)->location, (types::Location{5, 70, -5, 45.0F, 5.0F, false}));
    // z is one above the limit; the bounds apply to a named player just as they do to the sender.
    EXPECT_EQ(console("tp Alex 5 70 30000001").reply(),
              legacy("§cInvalid coordinates or outside world bounds."));
}

TEST_F(PlayerTest, TpWordsThatAreNoNumbersFail) {
    join("Steve", true);
    // None of these is a complete decimal number: an exponent without digits, hex, a lone dot, a
    // NaN with a payload, a double sign and a decimal comma. Each line has three or four words, so
    // it is read as coordinates and not as player names.
    for (const char* line : {"tp 0 abc 0", "tp 0 1e 0", "tp 0x10 0 0", "tp . 0 0", "tp 0 nan(1) 0",
                             "tp Steve 1 2 three", "tp 0 ++1 0", "tp 1,5 0 0"}) {
        const Dispatched run = player("Steve", line);
        EXPECT_EQ(run.result.kind, CommandDispatchResult::Kind::Failed) << line;
        // The error is carried by the result alone; a reply as well would tell the sender the same
        // thing twice.
        EXPECT_TRUE(run.replies.empty()) << line;
        EXPECT_NE(run.result.text.find("expected a decimal number"), std::string::npos)
            << run.result.text;
    }
}

TEST_F(PlayerTest, TpBetweenPlayersAndWorlds) {
    const auto steve = join("Steve", true, "world");
    const auto alex = join("Alex", false, "arena");
    fake->move_player(alex, types::Location{10, 65, 10, 30.0F, 0.0F, true});
    // Another world: a transfer to the target's place.
    EXPECT_EQ(player("Steve", "tp alex").reply(), legacy("§aTeleported you to Alex."));
    // Steve has to change world first, so the world is checked as well as the place. The whole
    // location must match, view direction included.
    EXPECT_EQ(fake->player_world(steve), "arena");
    EXPECT_EQ(fake->get_player(steve)->location, fake->get_player(alex)->location);
    // The same world: a teleport.
    fake->clear_records();
    // Both players are in the arena now because of the step before, so this depends on that order.
    // The records were cleared in between, so the counts below cover this command only.
    EXPECT_EQ(console("teleport Alex Steve").reply(), legacy("§aTeleported Alex to Steve."));
    EXPECT_EQ(fake->call_count("teleport_player"), 1u);
    EXPECT_EQ(fake->call_count("transfer_player_world"), 0u);
}

TEST_F(PlayerTest, TpRefusalsAndUsage) {
    join("Steve");
    // A single name means that the sender travels to that player. The console has no body to move,
    // so it must name both.
    EXPECT_EQ(console("tp Steve").reply(),
              legacy("§cConsole must specify both source and destination players."));
    EXPECT_EQ(console("tp 1 2 3").reply(),
              legacy("§cConsole must specify a player: /tp <player> <x> <y> <z>"));
    // The same line answers an unknown traveller and, below, an unknown destination.
    EXPECT_EQ(console("tp Nobody Steve").reply(), legacy("§cOnline player 'Nobody' not found."));
    EXPECT_EQ(console("tp Steve Nobody").reply(), legacy("§cOnline player 'Nobody' not found."));
    for (const char* line : {"tp", "tp 1 2 3 4 5"})
        EXPECT_EQ(console(line).reply(), legacy("§cUsage: /tp [player] <target | x y z>")) << line;
}

// A world transfer the server refuses is a failed operation: no success line.
class RefusingTransfer final : public testkit::FakeServer {
public:
    // Refuses each transfer and leaves the rest of the fake as it is, so joining players and
    // looking them up still work.
    bool transfer_player_world(const common::Uuid&, std::string_view,
                               const types::Location&) override {
        return false;
    }
};

TEST_F(PlayerTest, ARefusedTransferFailsTheCommand) {
    // The fake is replaced by a new object, so the language and the players must be set up again
    // on it. The two worlds have to differ, because within one world tp uses a plain teleport that
    // this class does not refuse.
    fake = std::make_shared<RefusingTransfer>();
    fake->set_language(types::ServerLanguage::En);
    join("Steve", true, "world");
    join("Alex", false, "arena");
    const Dispatched run = player("Steve", "tp Alex");
    // The result names the player and the world, and no success line may come before it.
    EXPECT_EQ(run.result, CommandDispatchResult::failed("Could not move Steve into world 'arena'"));
    EXPECT_TRUE(run.replies.empty());
    EXPECT_EQ(console("tp Steve Alex").result.kind, CommandDispatchResult::Kind::Failed);
}

TEST_F(PlayerTest, TpCompletesTheWordBeingTyped) {
    join("Steve");
    join("Alex");
    // The last word is completed, so "a" is matched although "Steve" stands before it.
    EXPECT_EQ(complete(CommandSender::console(), "tp Steve a"), (std::vector<std::string>{"Alex"}));
    EXPECT_EQ(complete(CommandSender::console(), "tp s"), (std::vector<std::string>{"Steve"}));
}

TEST_F(PlayerTest, GiveItemIdsAndNames) {
    const auto steve = join("Steve");
    struct Case {
        std::string item;
        std::optional<std::int16_t> id;  // none: refused with `reply`
        std::string reply;
    };
    // The prefix, the case, a plus sign and leading zeros do not matter. The numbers sit on the
    // edges of the accepted ranges: 197 and 198, 431 and 432, 2267 and 2268. "0" is refused as an
    // ID, while the name air has its own text. 99999 does not fit into 16 bits and is treated as
    // an unknown name, not as a bad ID.
    const std::vector<Case> cases = {
        {"minecraft:Diamond", 264, ""},
        {"264", 264, ""},
        {"+0264", 264, ""},
        {"diamond_sword", 276, ""},
        {"1", 1, ""},
        {"197", 197, ""},
        {"256", 256, ""},
        {"431", 431, ""},
        {"2256", 2256, ""},
        {"2267", 2267, ""},
        {"stone", 1, ""},
        {"minecraft:wool", 35, ""},
        {"0", std::nullopt, "§cInvalid item ID '0' (not a valid 1.8.9 item or block ID)."},
        {"-1", std::nullopt, "§cInvalid item ID '-1' (not a valid 1.8.9 item or block ID)."},
        {"198", std::nullopt, "§cInvalid item ID '198' (not a valid 1.8.9 item or block ID)."},
        {"432", std::nullopt, "§cInvalid item ID '432' (not a valid 1.8.9 item or block ID)."},
        {"2268", std::nullopt, "§cInvalid item ID '2268' (not a valid 1.8.9 item or block ID)."},
        {"air", std::nullopt, "§cCannot give air (0)."},
        {"minecraft:air", std::nullopt, "§cCannot give air (0)."},
        {"99999", std::nullopt, "§cUnknown item '99999'."},
        {"+", std::nullopt, "§cUnknown item '+'."},
        {"nosuch", std::nullopt, "§cUnknown item 'nosuch'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Slot 36 is the first hotbar slot, where a given item lands here. Emptying it keeps the
        // item of the previous case from passing for the new one.
        fake->set_slot_direct(steve, 36, std::nullopt);
        const Dispatched run = console("give Steve " + c.item);
        ASSERT_TRUE(run.ok());
        if (c.id) {
            EXPECT_EQ(run.reply(), legacy(fmt::format("§aGave Steve x1 item (ID {}:0).", *c.id)));
            const auto slot = fake->get_player_slot(steve, 36);
            ASSERT_TRUE(slot);
            EXPECT_EQ(slot->item_id, *c.id);
        } else {
            EXPECT_EQ(run.reply(), legacy(c.reply));
        }
    }
}

TEST_F(PlayerTest, GiveAmountAndData) {
    const auto steve = join("Steve");
    struct Case {
        std::string args;
        std::int8_t count;
        std::int16_t damage;
    };
    // The amount is held between 1 and 64: 0 and -5 become 1, 100 becomes 64. The data value is
    // kept as given, negative ones too, and a word after it is ignored.
    const std::vector<Case> cases = {
        {"arrow 0", 1, 0},
        {"arrow 100", 64, 0},
        {"arrow -5", 1, 0},
        {"arrow 2147483647", 64, 0},
        {"potion 1 5", 1, 5},
        {"potion 1 -1", 1, -1},
        {"potion 1 32767 extra", 1, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // All slots are cleared, since arrows left from the case before would add to the new stack
        // and change the count.
        for (std::uint32_t s = 0; s <= 44; ++s) fake->set_slot_direct(steve, s, std::nullopt);
        ASSERT_TRUE(console("give Steve " + c.args).ok());
        const auto slot = fake->get_player_slot(steve, 36);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->count, c.count);
        EXPECT_EQ(slot->damage, c.damage);
        EXPECT_FALSE(slot->nbt);
    }
    // Numbers outside the type are errors and are not pulled back to the limit: 2147483648 is one
    // above 32 bits and 32768 one above 16 bits, while 2147483647 above still gives 64.
    for (const char* line : {"give Steve arrow x", "give Steve arrow 2147483648",
                             "give Steve potion 1 32768", "give Steve potion 1 -"}) {
        const Dispatched run = console(line);
        EXPECT_EQ(run.result.kind, CommandDispatchResult::Kind::Failed) << line;
        EXPECT_TRUE(run.replies.empty());
    }
}

TEST_F(PlayerTest, GiveRefusals) {
    const auto steve = join("Steve");
    EXPECT_EQ(console("give Steve").reply(),
              legacy("§cUsage: /give <player> <item> [amount] [data]"));
    EXPECT_EQ(console("give Nobody stone").reply(), legacy("§cOnline player 'Nobody' not found."));
    // A full inventory takes nothing.
    for (std::uint32_t s = 9; s <= 44; ++s)
        fake->set_slot_direct(steve, s, types::ItemStack{1, 64, 0, std::nullopt});
    // Slots 9 to 44 are the storage and the hotbar; the crafting and armour slots below 9 stay
    // empty and must not be used. Each stack is full and of another item, so the diamond can
    // neither join one nor find a free slot.
    EXPECT_EQ(console("give Steve diamond").reply(),
              legacy("§cFailed to give item: Steve's inventory is full or player went offline."));
}

TEST_F(PlayerZhTest, GiveInChinese) {
    join("Steve");
    // The reply tells the amount really given, 64, not the 100 that was asked for.
    EXPECT_EQ(console("give Steve diamond 100").reply(),
              legacy("§a已给予 Steve 64 个物品（ID 264:0）。"));
    EXPECT_EQ(console("give Steve 432").reply(),
              legacy("§c无效物品 ID '432'（非合法 1.8.9 物品或方块 ID）。"));
}

}  // namespace
}  // namespace orvane::server::test
