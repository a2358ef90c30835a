// time, setblock, save-all and stop against the recording fake server.
#include <fmt/format.h>

#include <asio/post.hpp>
#include <future>

#include "fixture.hpp"
#include "orvane/server/runtime.hpp"

namespace orvane::server::test {
namespace {

// Drives the world commands through the fixture's console and player helpers, then checks two
// things: the reply text and what the fake server recorded. Bad input shows in two ways that the
// tests keep apart: a reply on a dispatch that succeeded, or a Failed result with no reply. World
// time, blocks and the call log live in the shared `fake`, so a test that runs several cases sets
// the state it depends on or accounts for the previous command.
class WorldTest : public CommandsTest {};
// The same commands with Chinese replies.
class WorldZhTest : public ChineseCommandsTest {};

TEST_F(WorldTest, TimeSetReducesIntoOneDay) {
    struct Case {
        std::string value;
        std::int64_t stored;
    };
    // The result must lie in 0..23999 for negative input too. C++ gives -1000 % 24000 as -1000, so
    // a day has to be added to reach 23000, yet -24000 must end at 0 and not at 24000. The last
    // two rows are the ends of int64: the largest value leaves 7807, and the smallest, one further
    // from zero, gives 24000 - 7807 - 1 = 16192. Names are matched without regard to case.
    const std::vector<Case> cases = {
        {"-1000", 23000},
        {"48000", 0},
        {"30000", 6000},
        {"23999", 23999},
        {"-24000", 0},
        {"-1", 23999},
        {"day", 1000},
        {"NOON", 6000},
        {"Night", 13000},
        {"midnight", 18000},
        {"9223372036854775807", 9223372036854775807LL % 24000},
        {"-9223372036854775808", 24000 - 9223372036854775807LL % 24000 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The reply shows the reduced value, not the number typed.
        EXPECT_EQ(console("time set " + c.value).reply(),
                  legacy(fmt::format("§aWorld time set to {} ticks", c.stored)));
        EXPECT_EQ(fake->world_time(), c.stored);
    }
    // A value that is neither a known name nor an int64 fails the dispatch. The last one is a
    // single step past the largest int64.
    for (const char* line : {"time set noon1", "time set 1.5", "time set 9223372036854775808"}) {
        const Dispatched run = console(line);
        EXPECT_EQ(run.result.kind, CommandDispatchResult::Kind::Failed) << line;
        EXPECT_TRUE(run.replies.empty());
    }
}

TEST_F(WorldTest, TimeAddNeverOverflows) {
    struct Case {
        std::int64_t before;
        std::string amount;
        std::int64_t after;
    };
    // Adding the raw numbers would overflow for the int64 extremes, so the expected values reduce
    // each part first. From 23999, the largest amount counts as 7807: 31806 becomes 7806. From -5,
    // which counts as 23995, the smallest amount counts as 16192: 40187 becomes 16187.
    const std::vector<Case> cases = {
        {1000, "30000", 7000},
        {1000, "-2000", 23000},
        {23999, "1", 0},
        {23999, "9223372036854775807", (23999 + 9223372036854775807LL % 24000) % 24000},
        {-5, "-9223372036854775808",
         ((24000 - 5) + (24000 - 9223372036854775807LL % 24000 - 1)) % 24000},
        // A stored negative time (frozen) still adds up within the day.
        {-1000, "0", 23000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        // Set again for each case, because the previous add has moved the clock.
        fake->set_world_time(c.before);
        // The amount is echoed as typed, while the current time is the reduced one.
        EXPECT_EQ(
            console("time add " + c.amount).reply(),
            legacy(fmt::format("§aAdded {} ticks (current time: {} ticks)", c.amount, c.after)));
        EXPECT_EQ(fake->world_time(), c.after);
    }
}

// Unlike set and add, query does not reduce: -500 and 100000 come back as stored. The subcommand
// ignores case, and a surplus word is ignored.
TEST_F(WorldTest, TimeQueryShowsTheStoredValue) {
    fake->set_world_time(-500);
    EXPECT_EQ(console("time query").reply(), legacy("§aCurrent world time: -500 ticks"));
    fake->set_world_time(100000);
    EXPECT_EQ(console("time QUERY extra").reply(), legacy("§aCurrent world time: 100000 ticks"));
}

// With no subcommand or an unknown one the general usage is shown; a known one lacking its value
// gets its own usage.
TEST_F(WorldTest, TimeUsage) {
    EXPECT_EQ(console("time").reply(), legacy("§cUsage: /time <set|add|query> [value]"));
    EXPECT_EQ(console("time rewind 5").reply(), legacy("§cUsage: /time <set|add|query> [value]"));
    EXPECT_EQ(console("time set").reply(),
              legacy("§cUsage: /time set <ticks|day|noon|night|midnight>"));
    EXPECT_EQ(console("time add").reply(), legacy("§cUsage: /time add <ticks>"));
}

TEST_F(WorldZhTest, TimeInChinese) {
    EXPECT_EQ(console("time set day").reply(), legacy("§a已将世界时间设置为：1000 ticks"));
    // Builds on the line before: day is 1000, and 1000 + 30000 = 31000 reduces to 7000.
    EXPECT_EQ(console("time add 30000").reply(),
              legacy("§a已增加 30000 ticks（当前世界时间：7000 ticks）"));
}

TEST_F(WorldTest, SetblockBoundsIdsAndDataBits) {
    struct Case {
        std::string args;
        // The raw state is id * 16 + data, so 35:14 is 574. Air is state 0 and still a present
        // value, which keeps "placed air" apart from "refused".
        std::optional<std::uint16_t> state;  // none: refused with `reply`
        std::string reply;
    };
    const std::string bounds =
        "§cCoordinates out of bounds (X/Z within ±30000000, Y within 0..256).";
    // Data keeps its low four bits: 30 is 16 + 14 and becomes 14, 16 becomes 0, 255 becomes 15. X
    // and Z may equal ±30000000, but Y stops at 255, and 256 is refused. A number that fits 16
    // bits is taken as an id, so 198 and 65535 are an unknown block ID; 65536 and -1 do not fit
    // and are reported like an unknown name.
    const std::vector<Case> cases = {
        {"0 64 0 stone", 1 * 16, "§aPlaced block 1:0 at (0, 64, 0)."},
        {"0 64 0 35 14", 35 * 16 + 14, "§aPlaced block 35:14 at (0, 64, 0)."},
        {"0 64 0 35 30", 35 * 16 + 14, "§aPlaced block 35:14 at (0, 64, 0)."},
        {"0 64 0 35 16", 35 * 16, "§aPlaced block 35:0 at (0, 64, 0)."},
        {"0 64 0 35 20", 35 * 16 + 4, "§aPlaced block 35:4 at (0, 64, 0)."},
        {"0 64 0 +35 255", 35 * 16 + 15, "§aPlaced block 35:15 at (0, 64, 0)."},
        {"-30000000 0 30000000 minecraft:WOOL", 35 * 16,
         "§aPlaced block 35:0 at (-30000000, 0, 30000000)."},
        {"1 255 1 197", 197 * 16, "§aPlaced block 197:0 at (1, 255, 1)."},
        {"0 64 0 0", 0, "§aPlaced block 0:0 at (0, 64, 0)."},
        {"0 64 0 air", 0, "§aPlaced block 0:0 at (0, 64, 0)."},
        {"0 256 0 stone", std::nullopt, bounds},
        {"0 -1 0 stone", std::nullopt, bounds},
        {"30000001 64 0 stone", std::nullopt, bounds},
        {"0 64 -30000001 stone", std::nullopt, bounds},
        {"0 64 0 198", std::nullopt, "§cUnknown block ID '198'."},
        {"0 64 0 65535", std::nullopt, "§cUnknown block ID '65535'."},
        {"0 64 0 65536", std::nullopt, "§cUnknown block '65536'."},
        {"0 64 0 -1", std::nullopt, "§cUnknown block '-1'."},
        {"0 64 0 nosuch", std::nullopt, "§cUnknown block 'nosuch'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Puts a marker block (state 112) at the spot before each case, so a block left by an
        // earlier case cannot pass for this one's result.
        fake->put_block("world", {0, 64, 0}, types::BlockState(7 * 16));
        const Dispatched run = console("setblock " + c.args);
        ASSERT_TRUE(run.ok());
        EXPECT_EQ(run.reply(), legacy(c.reply));
        // Only cases aimed at (0, 64, 0) are read back. For the other accepted positions the reply
        // is the whole check.
        if (c.state && c.args.starts_with("0 64 0")) {
            EXPECT_EQ(fake->block("world", {0, 64, 0}).raw(), *c.state);
        }
        // A refused case must leave the marker as it was.
        if (!c.state) {
            EXPECT_EQ(fake->block("world", {0, 64, 0}).raw(), 7 * 16);
        }
    }
    // Arguments that do not parse fail the dispatch, unlike well-formed values that are out of
    // bounds, which get a reply. Data accepts 0..255 before masking, so 256 and -1 fail here;
    // 2147483648 is one more than an int32 holds.
    for (const char* line : {"setblock 0 x 0 stone", "setblock 0 64 0 stone 256",
                             "setblock 0 64 0 stone -1", "setblock 2147483648 0 0 stone"}) {
        const Dispatched run = console(line);
        EXPECT_EQ(run.result.kind, CommandDispatchResult::Kind::Failed) << line;
        EXPECT_TRUE(run.replies.empty());
    }
    EXPECT_EQ(console("setblock 0 64 0").reply(),
              legacy("§cUsage: /setblock <x> <y> <z> <block> [data]"));
}

TEST_F(WorldTest, SetblockFromAPlayerUsesHisWorld) {
    join("Steve", true, "arena");
    // The second world exists so that a block placed in the wrong one would be seen there.
    fake->add_world("world");
    EXPECT_TRUE(player("Steve", "setblock 1 70 1 wool 14").ok());
    EXPECT_EQ(fake->block("arena", {1, 70, 1}).raw(), 35 * 16 + 14);
    EXPECT_EQ(fake->block("world", {1, 70, 1}).raw(), 0);
}

// The named world refusing the change is a failed operation.
class RefusingBlocks final : public testkit::FakeServer {
public:
    bool set_block_in(std::string_view, types::BlockPos, types::BlockState) override {
        return false;
    }
};

TEST_F(WorldTest, ARefusedBlockChangeFailsTheCommand) {
    // Replaces the fixture's fake. The language has to be set again because it belongs to the new
    // object.
    fake = std::make_shared<RefusingBlocks>();
    fake->set_language(types::ServerLanguage::En);
    join("Steve", true, "arena");
    const Dispatched run = player("Steve", "setblock 0 64 0 stone");
    EXPECT_EQ(run.result,
              CommandDispatchResult::failed("Could not place the block in world 'arena'"));
    EXPECT_TRUE(run.replies.empty());
}

TEST_F(WorldZhTest, SetblockInChinese) {
    EXPECT_EQ(console("setblock 1 2 3 35 14").reply(), legacy("§a已在 (1, 2, 3) 放置方块 35:14。"));
}

// With no runtime thread underneath, the save runs within the dispatch, so its outcome is known at
// once. A failed save becomes a failed dispatch carrying the save's own error text, and no reply
// is sent.
TEST_F(WorldTest, SaveAllOutsideTheRuntimeAnswersAtOnce) {
    EXPECT_EQ(console("save-all").reply(), legacy("§aSaved all world chunks."));
    EXPECT_EQ(fake->call_count("save_world"), 1u);
    fake->set_save_result(common::fail("disk full"));
    const Dispatched failed = console("save");
    EXPECT_EQ(failed.result, CommandDispatchResult::failed("disk full"));
    EXPECT_TRUE(failed.replies.empty());
}

TEST_F(WorldTest, SaveAllOnARuntimeThreadAnswersFromTheWorker) {
    join("Steve", true);
    Runtime runtime(1, 1);
    // The one blocking thread is held until the dispatch has returned, so the
    // save cannot answer inside it.
    std::promise<void> release;
    asio::post(blocking_pool(), [gate = release.get_future()]() mutable { gate.wait(); });
    std::promise<Dispatched> done;
    // The dispatch is posted to the runtime's context so that the command finds itself on a
    // runtime thread. Capturing by reference works because the test waits for the result before it
    // leaves the scope.
    asio::post(runtime.context(), [&] { done.set_value(player("Steve", "save-all")); });
    const Dispatched run = done.get_future().get();
    // Must come before shutdown(), which waits for the blocking pool and would otherwise hang on
    // the held thread.
    release.set_value();
    EXPECT_TRUE(run.ok());
    EXPECT_TRUE(run.replies.empty());  // the worker answers later
    runtime.shutdown();                // waits for the blocking pool
    EXPECT_EQ(fake->plain_messages(types::offline_uuid("Steve")),
              (std::vector<std::string>{"Saved all world chunks."}));
    EXPECT_EQ(fake->call_count("save_world"), 1u);
}

TEST_F(WorldTest, SaveAllWhileASaveRunsStartsNone) {
    inner = std::make_shared<ServerInner>(types::config::ServerConfig{});
    // Registered again so that the commands use the new `inner`, whose gate this test holds.
    register_commands();
    // Taking the gate by hand stands for a save in progress. The command must then answer without
    // calling save_world, and work again once the gate is released.
    ASSERT_TRUE(inner->save_gate.try_begin());
    EXPECT_EQ(console("save-all").reply(), legacy("§eA save is already running."));
    EXPECT_EQ(fake->call_count("save_world"), 0u);
    inner->save_gate.end();
    EXPECT_EQ(console("save-all").reply(), legacy("§aSaved all world chunks."));
    EXPECT_FALSE(inner->save_gate.running());  // given back after the save
}

TEST_F(WorldTest, StopAnswersThenAsksForShutdown) {
    EXPECT_EQ(console("stop now").reply(), legacy("§eShutting down the server safely..."));
    const auto calls = fake->calls();
    ASSERT_FALSE(calls.empty());
    // The order in the call log matters: the answer is sent first, since after the shutdown
    // request the sender may no longer get it.
    EXPECT_EQ(calls.back().op, "request_shutdown");
    EXPECT_EQ(calls[calls.size() - 2].op, "send_console_message");
}

}  // namespace
}  // namespace orvane::server::test
