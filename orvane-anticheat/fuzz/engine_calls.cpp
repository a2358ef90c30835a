// Engine call sequences with NaN, infinities and clocks going back: levels
// stay finite and at least 0, and every queue stays capped.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "orvane/anticheat/check_engine.hpp"

using namespace orvane::anticheat;
using orvane::types::Location;

namespace {

class NoWorld final : public orvane::world::BlockLookup {
public:
    std::uint16_t get_block(std::string_view, const orvane::types::BlockPos&) const override {
        return 0;
    }
    bool is_chunk_loaded(std::string_view, const orvane::types::BlockPos&) const override {
        return true;
    }
    void sample_box(std::string_view, std::int32_t, std::int32_t, std::int32_t, std::size_t,
                    std::size_t, std::size_t, std::uint16_t*, std::size_t) const override {}
};

double number(const std::uint8_t* d) {
    switch (d[0] & 7) {
        case 0:
            return std::nan("");
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return -std::numeric_limits<double>::infinity();
        default: {
            std::int16_t v = 0;
            std::memcpy(&v, d + 1, 2);
            return v / 64.0;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t clock = 1000;
    CheckEngine engine({}, 1, [&clock] { return clock; });
    const orvane::common::Uuid id{};
    const NoWorld world;
    engine.on_player_join(id, "Fuzz", "dz_arena", Location{0, 64, 0, 0, 0, true}, 0);
    std::uint64_t tick = 0;
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const std::uint8_t op = data[i];
        const double x = number(data + i + 1);
        const auto small = static_cast<std::int16_t>(data[i + 2] | data[i + 3] << 8);
        if ((op & 0x80) != 0) clock -= std::min<std::uint64_t>(clock, data[i + 1]);
        clock += data[i + 3];
        switch (op & 0x1F) {
            case 0:
                engine.check_movement_detailed(id, "dz_arena",
                                               Location{x, x, x, float(x), float(x), true}, world,
                                               clock, tick, true);
                break;
            case 1:
                engine.register_knockback(id, x, x, x);
                break;
            case 2:
                engine.register_explosion_knockback(id, x, -x, x, data[i + 2]);
                break;
            case 3:
                engine.tick_decay(++tick, (op & 0x20) != 0 ? 40 : 20);
                break;
            case 4:
                engine.refund_violation_vl(id, CheckType::BadPackets, x);
                break;
            case 5:
                engine.check_held_slot(id, small);
                break;
            case 6:
                engine.check_window_click(id, data[i + 1], small, data[i + 2], data[i + 3] & 15,
                                          clock);
                break;
            case 7:
                if (auto tx = engine.next_transaction_id(id))
                    engine.record_outbound_transaction(id, *tx, tx::Velocity{x, x, x, 0, true});
                break;
            case 8:
                engine.on_transaction_response(id, small, clock);
                break;
            case 9:
                engine.on_raw_keepalive_rtt(id, static_cast<std::uint16_t>(small), clock);
                break;
            case 10:
                engine.on_player_teleport(id, (op & 0x20) != 0 ? "dz_other" : "dz_arena",
                                          Location{x, 70, x, 0, 0, true});
                break;
            case 11:
                engine.on_teleport_confirm_with_loc(id, Location{x, 70, x, float(x), 0, true});
                break;
            case 12:
                engine.apply_potion_effect(id, static_cast<std::int8_t>(data[i + 1]),
                                           static_cast<std::int8_t>(data[i + 2]), small);
                break;
            case 13:
                engine.update_player_look(id, float(x), float(-x));
                break;
            case 14:
                engine.check_flight_ability(id, (op & 0x20) != 0);
                break;
            case 15:
                engine.set_using_item_ext(id, (op & 0x20) != 0, data[i + 1] % 3, clock);
                break;
            case 16:
                engine.sync_passenger_position(id, "dz_arena", Location{x, x, x, 0, 0, false},
                                               clock);
                break;
            case 17:
                engine.on_player_ping(id, static_cast<std::uint16_t>(small));
                break;
            case 18:
                engine.set_player_sprinting(id, (op & 0x20) != 0);
                break;
            case 19: {
                const orvane::types::BlockPos pos{small, small, small};
                engine.record_recent_block_places_at("dz_arena", std::span(&pos, 1), clock);
                engine.on_cancelled_block_place(id, pos, clock);
                break;
            }
            case 20:
                engine.on_player_setback(id, "dz_arena", Location{x, x, x, 0, 0, true});
                break;
            case 21:  // the server's own stall in reading the player, either end first
                engine.note_server_stall(id,
                                         clock - std::min<std::uint64_t>(clock, data[i + 2] * 40U),
                                         clock - std::min<std::uint64_t>(clock, data[i + 1] * 40U));
                break;
            case 22:
                engine.note_written_through(
                    id, (op & 0x20) != 0
                            ? 0
                            : clock - std::min<std::uint64_t>(clock, data[i + 2] * 40U));
                break;
            case 23: {
                const orvane::types::BlockPos pos{small % 8, 64, small / 8 % 8};
                engine.on_refused_unjudged_place(id, "dz_arena", pos, data[i + 1] % 7, world,
                                                 clock);
                break;
            }
            default:
                engine.on_player_respawn(id);
                break;
        }
        engine.with_player(id, [](PlayerCheckData& p) {
            for (double v : p.vl)
                if (!std::isfinite(v) || v < 0.0) __builtin_trap();
            if (p.pending_knockbacks.size() > 8 || p.confirmed_knockbacks.size() > 8 ||
                p.pending_vertical_kbs.size() > 6 || p.aabb_history.size() > 40 ||
                p.cancelled_places.size() > 16 || p.move_packet_times.size() > 80 ||
                p.transactions.pending.size() > TransactionTracker::kMaxPending)
                __builtin_trap();
        });
    }
    return 0;
}
