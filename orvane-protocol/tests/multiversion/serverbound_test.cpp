// Client packets to their protocol-47 form: the edge cases of each kind.
#include "orvane/protocol/multiversion/item_tables.hpp"
#include "serverbound_detail.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {
namespace {

using Clock = VersionTranslator::Clock;
using Result = std::optional<packets::PlayServerbound>;

struct Sent {
    VersionTranslator t;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);

    explicit Sent(std::int32_t protocol) : t(protocol) {}
    ProtocolResult<Result> send(sb::Slot slot, const Bytes& payload, int after_ms = 0) {
        now += std::chrono::milliseconds(after_ms);
        return t.decode_play_serverbound_at(slot_id(t.protocol(), slot), payload, now);
    }
};

Bytes varint(std::int32_t v) {
    Bytes b;
    append_varint(b, v);
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Serverbound, TeleportConfirms) {
    Sent s(765);
    for (int i = 0; i < 3; ++i)
        s.t.alloc_teleport_id(types::Location{double(i), 0, 0, 0, 0, false});
    EXPECT_EQ(*s.send(sb::TeleportConfirm, varint(99)), Result());
    EXPECT_EQ(s.t.pending_teleports.size(), 3u);
    EXPECT_EQ(*s.send(sb::TeleportConfirm, varint(3)), Result());
    EXPECT_TRUE(s.t.pending_teleports.empty());
    ASSERT_EQ(s.t.confirmed_teleports.size(), 1u);
    EXPECT_EQ(s.t.confirmed_teleports[0].sent.x, 2.0);

    Sent n(777);
    auto r = n.send(sb::TeleportConfirm, cat({varint(1), Bytes(31, 0)}));
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.error().to_string(),
        "invalid frame: 26.3+ ConfirmTeleportation expected 32 trailing coordinate bytes, got 31");
}

Bytes block_place(std::int32_t sequence) {
    // 764: hand, position, face, three cursor floats, inside, sequence.
    return cat({varint(0),
                Bytes(8, 0),
                varint(1),
                unhex("3f0000003f0000003f000000"),
                {0},
                varint(sequence)});
}

TEST(Serverbound, UseItemAfterAPlacementIsTheSameClick) {
    Sent s(764);
    ASSERT_TRUE(*s.send(sb::BlockPlacement, block_place(5)));
    EXPECT_EQ(*s.send(sb::UseItem, cat({varint(0), varint(6)}), 40), Result());
    ASSERT_TRUE(*s.send(sb::BlockPlacement, block_place(7)));
    EXPECT_EQ(*s.send(sb::UseItem, cat({varint(0), varint(8)}), 100), Result());
    ASSERT_TRUE(*s.send(sb::BlockPlacement, block_place(9)));
    auto use = s.send(sb::UseItem, cat({varint(0), varint(20)}), 100);
    ASSERT_TRUE(use && *use);
    const auto& place = std::get<sbp::PlayerBlockPlacement>(**use);
    EXPECT_EQ(place.face, -1);
    EXPECT_EQ(place.position, (types::BlockPos{-1, -1, -1}));
    EXPECT_EQ(s.t.pending_block_ack, 20);
    EXPECT_TRUE(s.t.right_clicked);
}

TEST(Serverbound, InteractAfterInteractAtOnTheSameEntity) {
    Sent s(340);
    const Bytes at = cat({varint(9), varint(2), Bytes(12, 0), varint(0)});
    const Bytes interact = cat({varint(9), varint(0), varint(0)});
    EXPECT_TRUE(*s.send(sb::UseEntity, at));
    EXPECT_EQ(*s.send(sb::UseEntity, interact, 30), Result());
    EXPECT_TRUE(*s.send(sb::UseEntity, at));
    EXPECT_TRUE(*s.send(sb::UseEntity, cat({varint(10), varint(0), varint(0)}), 30));
    auto bad = s.send(sb::UseEntity, cat({varint(9), varint(3)}));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(), "invalid enum value 3 for UseEntityAction");
}

TEST(Serverbound, PlayerInputSneakingOfTheNewestClients) {
    Sent s(771);
    s.t.player_entity_id = 7;
    auto r = s.send(sb::SteerVehicle, {32});
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(std::get<sbp::EntityAction>(**r).action, sbp::EntityActionKind::StartSneaking);
    EXPECT_EQ(*s.send(sb::SteerVehicle, {32}), Result());
    auto stop = s.send(sb::SteerVehicle, {0});
    ASSERT_TRUE(stop && *stop);
    EXPECT_EQ(std::get<sbp::EntityAction>(**stop).action, sbp::EntityActionKind::StopSneaking);
}

TEST(Serverbound, DiggingStatusesOfTheNewestClients) {
    Sent s(777);
    const auto dig = [](std::int32_t status) {
        return cat({varint(status), Bytes(8, 0), {1}, varint(0)});
    };
    EXPECT_EQ(*s.send(sb::PlayerDigging, dig(1)), Result());
    auto r = s.send(sb::PlayerDigging, dig(3));
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(std::get<sbp::PlayerDigging>(**r).status, 2);
    auto bad = s.send(sb::PlayerDigging, dig(256));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(), "invalid enum value 256 for PlayerDigging.status");
    EXPECT_EQ(s.t.pending_block_ack, 0);
}

TEST(Serverbound, ChatCommandsGetTheirSlash) {
    Sent s(765);
    auto r = s.send(sb::ChatCommand, cat({varint(5), unhex("737061776e")}));
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(std::get<sbp::ChatMessage>(**r).message, "/spawn");
    auto slash = s.send(sb::ChatCommand, cat({varint(2), unhex("2f61")}));
    EXPECT_EQ(std::get<sbp::ChatMessage>(**slash).message, "/a");
}

TEST(Serverbound, PluginMessagesAndTheirLimit) {
    Sent s(765);
    const Bytes channel = cat({varint(15), unhex("6d696e6563726166743a6272616e64")});
    auto r = s.send(sb::PluginMessage, cat({channel, Bytes(3, 'x')}));
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(std::get<sbp::PluginMessage>(**r).channel, "MC|Brand");
    auto big = s.send(sb::PluginMessage, cat({channel, Bytes(32768, 'x')}));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().to_string(), "packet size 32768 exceeds maximum 32767 bytes");
    EXPECT_TRUE(s.send(sb::PluginMessage, cat({channel, Bytes(32767, 'x')})));
}

TEST(Serverbound, PongsAndTransactions) {
    Sent s(765);
    auto r = s.send(sb::Pong, unhex("ffff8300"));
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(std::get<sbp::ConfirmTransaction>(**r).action_number, -32000);
    EXPECT_EQ(s.send(sb::Pong, unhex("ffff830000")).error().to_string(),
              "invalid frame: trailing 1 bytes in Pong for 1.20.4 (765)");
    EXPECT_TRUE(s.send(sb::Pong, unhex("ffff83")).error().is<ProtocolError::UnexpectedEof>());
    Sent old(335);
    EXPECT_EQ(*old.send(sb::ConfirmTransaction, unhex("0082ff01")), Result());
    EXPECT_TRUE(*old.send(sb::ConfirmTransaction, unhex("00830001")));
}

TEST(Serverbound, ResourcePackResults) {
    Sent a(765);
    auto r = a.send(sb::ResourcePackStatus, cat({Bytes(16, 0), varint(7)}));
    EXPECT_EQ(std::get<sbp::ResourcePackStatus>(**r).result, sbp::ResourcePackResult::Declined);
    Sent b(764);
    auto q = b.send(sb::ResourcePackStatus, varint(7));
    EXPECT_EQ(std::get<sbp::ResourcePackStatus>(**q).result, sbp::ResourcePackResult::Accepted);
}

TEST(Serverbound, TabCompleteSpans) {
    EXPECT_EQ(compute_tab_complete_span("/dz join re"),
              (std::pair<std::int32_t, std::int32_t>{9, 2}));
    EXPECT_EQ(compute_tab_complete_span("/say hello bo"),
              (std::pair<std::int32_t, std::int32_t>{11, 2}));
    EXPECT_EQ(compute_tab_complete_span("/spawn"), (std::pair<std::int32_t, std::int32_t>{1, 5}));
    EXPECT_EQ(compute_tab_complete_span("hi"), (std::pair<std::int32_t, std::int32_t>{0, 2}));
    Sent s(393);
    ASSERT_TRUE(s.send(sb::TabComplete,
                       cat({varint(4), varint(14), unhex("2f647a206a6f696e787820616263")})));
    EXPECT_EQ(s.t.tab_complete_span, (std::pair<std::int32_t, std::int32_t>{11, 3}));
}

TEST(Serverbound, NativeClientsKeepTheirBookkeeping) {
    Sent s(47);
    // Confirm transaction: only window 0 and a negative action reach the game.
    EXPECT_TRUE(*s.send(sb::ConfirmTransaction, unhex("00ff0001")));
    EXPECT_EQ(*s.send(sb::ConfirmTransaction, unhex("01ff0001")), Result());
    EXPECT_EQ(s.send(sb::ConfirmTransaction, unhex("00ff000100")).error().to_string(),
              "invalid frame: trailing 1 bytes in 1.8.9 ConfirmTransaction");
    // Enchant item and update sign are consumed.
    EXPECT_EQ(*s.t.decode_play_serverbound_at(0x11, unhex("0000"), s.now), Result());
    EXPECT_TRUE(s.t.decode_play_serverbound_at(0x11, unhex("00"), s.now)
                    .error()
                    .is<ProtocolError::UnexpectedEof>());
    EXPECT_EQ(*s.t.decode_play_serverbound_at(0x12, cat({Bytes(8, 0), {0, 0, 0, 0}}), s.now),
              Result());
}

TEST(Serverbound, WindowPacketsOfNewerClients) {
    Sent close(769);
    auto bad = close.send(sb::CloseWindow, varint(300));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(), "invalid enum value 300 for CloseWindow.window_id");

    const types::ItemStack stone{1, 64, 0, std::nullopt};
    Sent click(755);
    click.t.window_mirror[0][3] = stone;
    // window 0, state id, slot 3, button 0, mode 0, no changed slots, a carried dirt.
    const Bytes dirt = cat({{1}, varint(item_to_wire(755, 3, 0)), {1}, {0}});
    auto r =
        click.send(sb::ClickWindow, cat({{0}, unhex("0003"), {0}, varint(0), varint(0), dirt}));
    ASSERT_TRUE(r && *r) << (r ? "" : r.error().to_string());
    EXPECT_EQ(std::get<sbp::ClickWindow>(**r).clicked_item, stone);

    Sent chest(756);
    chest.t.container_sizes[1] = 27;
    chest.t.window_mirror[0][12] = stone;
    auto c = chest.send(sb::ClickWindow,
                        cat({{1}, varint(0), unhex("001e"), {0}, varint(0), varint(0), {0}}));
    ASSERT_TRUE(c && *c);
    EXPECT_EQ(std::get<sbp::ClickWindow>(**c).clicked_item, stone);

    Sent brewing(756);
    brewing.t.brewing_stand_windows.insert(2);
    const Bytes tail = cat({{0}, varint(0), varint(0), {0}});
    EXPECT_EQ(*brewing.send(sb::ClickWindow, cat({{2}, varint(0), unhex("0004"), tail})), Result());
    auto six = brewing.send(sb::ClickWindow, cat({{2}, varint(0), unhex("0006"), tail}));
    EXPECT_EQ(std::get<sbp::ClickWindow>(**six).slot, 5);

    Sent many(756);
    Bytes slots = cat({{0}, varint(0), unhex("0001"), {0}, varint(0), varint(129)});
    auto over = many.send(sb::ClickWindow, slots);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().to_string(),
              "invalid frame: ClickWindow changed_slots count 129 exceeds max 128");
}

TEST(Serverbound, HashedStacks) {
    Bytes big = cat({{1}, varint(1), varint(200), varint(0), varint(0)});
    PacketReader r(big);
    auto item = detail::decode_hashed_stack(r, 770);
    ASSERT_TRUE(item && *item);
    EXPECT_EQ((*item)->count, 127);
    Bytes air = cat({{1}, varint(0), varint(5), varint(0), varint(0)});
    PacketReader a(air);
    EXPECT_EQ(*detail::decode_hashed_stack(a, 770), std::nullopt);
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
