// The helpers the commands share: the UUID of a player argument, player-name
// completion, delivery without a context, and the number readers.
#include <algorithm>

#include "fixture.hpp"

namespace orvane::server::test {
namespace {

using common::Uuid;

// Checks the helpers by calling them directly on the fake server, and the number readers by
// running whole commands and reading the result of the dispatch. The player's name and UUID rules
// depend on two config flags, so the tests set both through modes() before they resolve a name.
// Language is switched on the fake in the middle of a test, and the next error text must already
// follow it.
class HelpersTest : public CommandsTest {
protected:
    // config() is copied, changed and put back whole, so settings other than these two flags keep
    // their values. The change lasts until the next call, so a test that needs other flags has to
    // set both again.
    void modes(bool online, bool proxy) {
        auto config = fake->config();
        config.network.online_mode = online;
        config.bungeecord.enabled = proxy;
        fake->set_config(config);
    }
};

// A word that parses as a UUID is taken before the mode is considered, so all seven spellings give
// the same id under the four flag combinations, with no such player online.
TEST_F(HelpersTest, ResolveTargetUuidTakesEveryUuidFormInAnyMode) {
    const Uuid id = *Uuid::parse("123e4567-e89b-42d3-a456-426614174000");
    const std::vector<std::string> forms = {
        "123e4567e89b42d3a456426614174000",
        "123E4567E89B42D3A456426614174000",
        "123e4567-e89b-42d3-a456-426614174000",
        "123E4567-E89B-42D3-A456-426614174000",
        "{123e4567-e89b-42d3-a456-426614174000}",
        "urn:uuid:123e4567-e89b-42d3-a456-426614174000",
        "URN:UUID:123e4567-e89b-42d3-a456-426614174000",
    };
    for (bool online : {false, true}) {
        for (bool proxy : {false, true}) {
            modes(online, proxy);
            for (const std::string& form : forms) {
                SCOPED_TRACE(form);
                EXPECT_EQ(resolve_target_uuid(*fake, form), id);
            }
        }
    }
}

TEST_F(HelpersTest, ResolveTargetUuidOfNames) {
    const Uuid steve = fake->add_player("Steve");
    modes(true, true);
    // The search among online players ignores case and comes before the mode check, which would
    // otherwise refuse this name.
    EXPECT_EQ(resolve_target_uuid(*fake, "sTeVe"), steve);  // online wins in any mode

    modes(false, false);
    // Only with both flags off may a UUID be derived from a name. The words below fail to parse by
    // one detail each: a last group of 11 digits, a brace that is not closed, and a first letter
    // that is no hex digit.
    EXPECT_EQ(resolve_target_uuid(*fake, "Notch"), types::offline_uuid("Notch"));
    // Near-UUIDs are names.
    for (const char* name :
         {"123e4567-e89b-42d3-a456-42661417400", "{123e4567e89b42d3a456426614174000",
          "g23e4567e89b42d3a456426614174000"})
        EXPECT_EQ(resolve_target_uuid(*fake, name), types::offline_uuid(name)) << name;

    const std::string refusal =
        "§cPlayer 'Notch' is offline in online/proxy mode and their UUID cannot be derived; wait "
        "for them to join or pass their UUID directly.";
    // One flag alone is enough to refuse the name, as deriving an offline UUID needs both of them
    // off.
    for (auto [online, proxy] :
         std::initializer_list<std::pair<bool, bool>>{{true, false}, {false, true}, {true, true}}) {
        modes(online, proxy);
        EXPECT_EQ(resolve_target_uuid(*fake, "Notch"), std::unexpected(refusal));
    }
    fake->set_language(types::ServerLanguage::Zh);
    EXPECT_EQ(
        resolve_target_uuid(*fake, "Notch"),
        std::unexpected(std::string("§c在线/代理模式下玩家 'Notch' "
                                    "当前不在线，无法推断其正版 UUID；请待其上线后操作或直接传入 "
                                    "UUID。")));
}

TEST_F(HelpersTest, CompletePlayerNameMatchesPrefixesOnly) {
    fake->add_player("Steve");
    fake->add_player("stan");
    fake->add_player("BaSTian");
    plugin::CommandContext context;
    context.server = fake;
    context.args = {"St"};
    // The order of the names is not relied on, hence the sort. "St" matches without regard to
    // case, but only at the start, so the "ST" inside BaSTian does not count.
    auto got = complete_player_name(context, {}, 0);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"Steve", "stan"}));
    EXPECT_EQ(complete_player_name(context, {}, 1).size(), 3u);  // past the arguments: everyone
    context.args = {"x", "BAS"};
    // The last argument is the index of the word to complete: 1 picks "BAS" and leaves "x" alone.
    EXPECT_EQ(complete_player_name(context, {}, 1), (std::vector<std::string>{"BaSTian"}));
    context.args = {"zz"};
    EXPECT_TRUE(complete_player_name(context, {}, 0).empty());
}

TEST_F(HelpersTest, ReplyToSenderIgnoresAPlayerWhoLeft) {
    const Uuid steve = fake->add_player("Steve");
    reply_to_sender(*fake, CommandSender::player("Steve", steve), types::ChatComponent::text("a"));
    reply_to_sender(*fake, CommandSender::console(), types::ChatComponent::text("b"));
    reply_to_sender(*fake, CommandSender::player("Gone", types::offline_uuid("Gone")),
                    types::ChatComponent::text("c"));
    EXPECT_EQ(fake->plain_messages(steve), (std::vector<std::string>{"a"}));
    // Exactly one console line shows that the reply to the absent player is dropped and not
    // diverted to the console.
    ASSERT_EQ(fake->console_messages().size(), 1u);
    EXPECT_EQ(fake->console_messages()[0].to_plain_text(), "b");
}

TEST_F(HelpersTest, ParseErrorsNameTheWordAndTheKind) {
    join("Steve");
    EXPECT_EQ(
        console("give Steve stone many").result,
        CommandDispatchResult::failed(
            "Invalid number 'many': expected a whole number from -2147483648 to 2147483647."));
    // Each argument brings its own range into the message: 300 is a good integer but above the 255
    // allowed for block data, while the give amount above spans 32 bits.
    EXPECT_EQ(console("setblock 0 0 0 stone 300").result,
              CommandDispatchResult::failed(
                  "Invalid number '300': expected a whole number from 0 to 255."));
    // "1e3" is refused because the whole-number reader takes no exponent.
    EXPECT_EQ(console("time add 1e3").result,
              CommandDispatchResult::failed("Invalid number '1e3': expected a whole number from "
                                            "-9223372036854775808 to 9223372036854775807."));
    fake->set_language(types::ServerLanguage::Zh);
    EXPECT_EQ(console("give Steve stone 1 x").result,
              CommandDispatchResult::failed("无效的数字 'x'：应为-32768 到 32767 之间的整数。"));
}

}  // namespace
}  // namespace orvane::server::test
