// Particles, explosions and sounds for newer clients.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

#include "clientbound_detail.hpp"
#include "orvane/common/saturate.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/multiversion/sounds.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::detail {

using namespace types::versions;

namespace {

// Writes particles, explosions and sounds given in 1.8 terms in the layout of newer clients. The
// particle arm maps the id, decides whether the offsets are really a colour, and places the
// options where the version expects them. Those options are chosen by the 1.8 id, so the mapped id
// must not be passed to them. The explosion arm has three layouts; once the packet stops listing
// the destroyed blocks, they follow as separate block updates. Sounds and explosions share one
// writer for inline sound events.
struct Rgb {
    float r, g, b;
};

// The finite test comes first because std::clamp would let NaN through. NaN and both infinities
// give 0, while 1.7 gives 1.
float unit(float v) {
    if (!std::isfinite(v)) return 0.0F;
    return std::clamp(v, 0.0F, 1.0F);
}

std::uint32_t channel(float v) {
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(v) * 255.0));
}

// Without a colour the result is opaque white. Rgb{1, 0, 0} gives 0xFFFF0000.
std::uint32_t argb(const std::optional<Rgb>& c) {
    if (!c) return 0xFFFFFFFFu;
    return 0xFF000000u | channel(c->r) << 16 | channel(c->g) << 8 | channel(c->b);
}

// States are block id * 16 + data. 3167 is 197 * 16 + 15, and anything above it is sent as 1
// without translation.
std::int32_t block_wire(std::uint16_t state, std::int32_t protocol) {
    if (state > 3167) return 1;
    return static_cast<std::int32_t>(
        shift_block_state_for_protocol(protocol, translate_block_state(state, protocol)));
}

// A negative id counts as not found, and the numeric 1.8 id is then mapped instead.
std::int32_t wire_id_by_name(std::int32_t protocol, std::string_view name, std::uint32_t fallback) {
    const auto id = particle_by_name(protocol, name);
    if (id && *id >= 0) return *id;
    return particle_to_wire(protocol, fallback);
}

}  // namespace

std::optional<Rgb> extract_particle_rgb_color(std::int32_t particle, std::int32_t count, float ox,
                                              float oy, float oz, std::int32_t protocol) {
    // With a count of 0 the offsets are not a spread but values for a single particle, which is
    // how 1.8 sends colours.
    if (count != 0) return std::nullopt;
    // The versions match those at which write_particle_options writes a colour. Below them the
    // offsets must stay in place, since they are still the carrier.
    const bool coloured = ((particle == 13 || particle == 14) && protocol >= v1_21_9) ||
                          ((particle == 15 || particle == 16) && protocol >= v1_20_5) ||
                          (particle == 30 && protocol >= v1_13);
    if (!coloured) return std::nullopt;
    float r = unit(ox);
    // For this particle a red of exactly 0 means full red, so offsets 0, 0, 0 give 1, 0, 0. The
    // raw value is tested, so a negative red still ends up as 0.
    if (particle == 30 && ox == 0.0F) r = 1.0F;
    return Rgb{r, unit(oy), unit(oz)};
}

// Must write exactly the bytes the client expects for the particle, as nothing marks their length.
// Particles without options add nothing.
void write_particle_options(PacketWriter& w, std::int32_t particle,
                            const std::vector<std::int32_t>& data, const std::optional<Rgb>& colour,
                            std::int32_t protocol) {
    if (protocol < v1_13) {
        if (particle == 36) {
            if (data.empty()) {
                w.write_varint(1);
                w.write_varint(0);
            } else {
                // Item ids below 2, zero and negative ones included, become 1, and a missing
                // damage becomes 0: data {0, 5} gives 1 and 5.
                w.write_varint(data[0] < 2 ? 1 : data[0]);
                w.write_varint(data.size() > 1 ? data[1] : 0);
            }
        } else if (particle == 37 || particle == 38) {
            w.write_varint(data.empty() ? 1 : data[0]);
        }
        return;
    }
    switch (particle) {
        case 13:
        case 14:
            if (protocol >= v1_21_9) {
                w.write_u32(argb(colour));
                w.write_f32(1.0F);
            }
            return;
        case 15:
        case 16:
            if (protocol >= v1_20_5) w.write_u32(argb(colour));
            return;
        case 30: {
            // The client needs a colour here even when the offsets were a real spread, so red is
            // the default.
            const Rgb c = colour.value_or(Rgb{1, 0, 0});
            if (protocol < v1_21_2) {
                w.write_f32(c.r);
                w.write_f32(c.g);
                w.write_f32(c.b);
            } else {
                // From 1.21.2 the three floats are one integer without alpha: red is 0xFF0000.
                w.write_u32(channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b));
            }
            w.write_f32(1.0F);
            return;
        }
        case 35:
            // The block is fixed because the 1.8 packet has no data for it: 166 * 16 = 2656,
            // within the range of block_wire.
            if (protocol >= v1_18) w.write_varint(block_wire(166 << 4, protocol));
            return;
        case 36: {
            const std::int32_t id = data.empty() ? 1 : (data[0] < 2 ? 1 : data[0]);
            const std::int32_t damage = data.size() > 1 ? data[1] : 0;
            if (protocol < v26_1) {
                const types::ItemStack stack{static_cast<std::int16_t>(id), 1,
                                             static_cast<std::int16_t>(damage), std::nullopt};
                encode_slot(w.bytes_mut(), stack, protocol);
            } else {
                // From 26.1 the item is written field by field, with the mapped id ahead of the
                // count of 1.
                w.write_varint(item_to_wire(protocol, static_cast<std::int16_t>(id),
                                            static_cast<std::int16_t>(damage)));
                w.write_u8(1);
                w.write_u8(0);
                w.write_u8(0);
            }
            return;
        }
        case 37:
        case 38: {
            // 16 is block 1 with data 0, used when no block was given.
            std::uint16_t state = 16;
            if (!data.empty()) {
                const auto v = static_cast<std::uint16_t>(data[0]);
                // The packet holds id + data * 4096, the tables want id * 16 + data. Block 35 with
                // data 14 arrives as 57379 and becomes 574; the cast drops the data bits shifted
                // above 16.
                state = static_cast<std::uint16_t>(v << 4 | v >> 12);
            }
            w.write_varint(block_wire(state, protocol));
            return;
        }
        default:
            return;
    }
}

void arm(Out& o, const cbp::Particle& p) {
    const std::int32_t pr = o.protocol;
    // Before 1.13 the id is sent unmapped. Negative ids become 0 first, which also keeps the
    // unsigned cast from wrapping.
    const std::int32_t id =
        pr < v1_13 ? std::max(p.particle_id, 0)
                   : particle_to_wire(pr, static_cast<std::uint32_t>(std::max(p.particle_id, 0)));
    const auto colour =
        extract_particle_rgb_color(p.particle_id, p.count, p.offset_x, p.offset_y, p.offset_z, pr);
    // Once the offsets are taken as a colour, they must not act as a spread too. One particle is
    // then sent at the exact position.
    const std::int32_t count = colour ? 1 : p.count;
    const float ox = colour ? 0.0F : p.offset_x;
    const float oy = colour ? 0.0F : p.offset_y;
    const float oz = colour ? 0.0F : p.offset_z;
    auto w = Out::writer(80);
    if (pr <= v26_2) {
        // The id opens the packet up to 1.20.4. From 1.20.5 it is written after the count,
        // directly before its options.
        if (pr < v1_19)
            w.write_i32(id);
        else if (pr < v1_20_5)
            w.write_varint(id);
        w.write_bool(p.long_distance);
        if (pr >= v1_21_4) w.write_bool(false);
        if (pr < v1_15) {
            w.write_f32(p.x);
            w.write_f32(p.y);
            w.write_f32(p.z);
        } else {
            w.write_f64(p.x);
            w.write_f64(p.y);
            w.write_f64(p.z);
        }
        w.write_f32(ox);
        w.write_f32(oy);
        w.write_f32(oz);
        w.write_f32(p.speed);
        w.write_i32(count);
        if (pr >= v1_20_5) w.write_varint(id);
        write_particle_options(w, p.particle_id, p.data, colour, pr);
    } else {
        // After 26.2 id and options come first, the one speed fills three fields, and the count is
        // a varint.
        w.write_varint(id);
        write_particle_options(w, p.particle_id, p.data, colour, pr);
        w.write_bool(p.long_distance);
        w.write_bool(false);
        w.write_f64(p.x);
        w.write_f64(p.y);
        w.write_f64(p.z);
        w.write_f32(ox);
        w.write_f32(oy);
        w.write_f32(oz);
        w.write_f32(p.speed);
        w.write_f32(p.speed);
        w.write_f32(p.speed);
        w.write_varint(count);
        w.write_varint(0);
    }
    o.push(cb::Particle, std::move(w));
}

namespace {

// The blocks an explosion destroyed, as block updates to air (768 and later).
void push_destroyed_blocks(Out& o, const cbp::Explosion& p) {
    // Floors rather than truncates, so -0.5 belongs to block -1 and the record offsets land on the
    // right blocks.
    const std::int32_t bx = common::saturating_floor_i32(p.x),
                       by = common::saturating_floor_i32(p.y),
                       bz = common::saturating_floor_i32(p.z);
    const std::int32_t air = translate_block_state(0, o.protocol);
    using Section = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
    std::map<Section, std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>>> sections;
    for (const auto& r : p.records) {
        const std::int32_t x = bx + r.x, y = by + r.y, z = bz + r.z;
        // The shift keeps the sign: x = -1 falls in section -1, not 0.
        auto& list = sections[{x >> 4, y >> 4, z >> 4}];
        const auto block = std::tuple{x, y, z};
        // Repeated records are dropped, so the size tested below counts distinct blocks.
        if (std::find(list.begin(), list.end(), block) == list.end()) list.push_back(block);
    }
    for (auto& [section, blocks] : sections) {
        // Together with the ordered map, this makes the output independent of the order of the
        // records.
        std::sort(blocks.begin(), blocks.end());
        const auto [sx, sy, sz] = section;
        // Two or more blocks in sections 0 to 15 share one packet. A lone block, or one outside y
        // 0 to 255, is sent singly below.
        if (sy >= 0 && sy <= 15 && blocks.size() >= 2) {
            auto w = Out::writer(16 + blocks.size() * 4);
            // Section x takes the top 22 bits, z the next 22 and y the low 20. The unsigned cast
            // and the masks keep a negative x from spilling over: -1 becomes 0x3FFFFF.
            w.write_u64((std::uint64_t(static_cast<std::uint32_t>(sx)) & 0x3FFFFF) << 42 |
                        (std::uint64_t(static_cast<std::uint32_t>(sz)) & 0x3FFFFF) << 20 |
                        (std::uint64_t(static_cast<std::uint32_t>(sy)) & 0xFFFFF));
            w.write_varint(static_cast<std::int32_t>(blocks.size()));
            // Each entry is the state followed by four bits each of x, z and y inside the section.
            // Block 17, 64, -1 has local 1, 0, 15, so its low 12 bits are 0x1F0.
            for (const auto& [x, y, z] : blocks)
                w.write_varlong(
                    static_cast<std::int64_t>(std::uint64_t(static_cast<std::uint32_t>(air)) << 12 |
                                              std::uint64_t(x & 15) << 8 |
                                              std::uint64_t(z & 15) << 4 | std::uint64_t(y & 15)));
            o.push(cb::MultiBlockChange, std::move(w));
            continue;
        }
        for (const auto& [x, y, z] : blocks) {
            auto w = Out::writer(16);
            write_versioned_position(w, types::BlockPos{x, y, z}, o.protocol);
            w.write_varint(air);
            o.push(cb::BlockChange, std::move(w));
        }
    }
}

constexpr std::string_view kExplodeSound = "minecraft:entity.generic.explode";

}  // namespace

void arm(Out& o, const cbp::Explosion& p) {
    const std::int32_t pr = o.protocol;
    auto w = Out::writer(96 + p.records.size() * 3);
    // A radius of 2 or more picks the large effect. The choice matters for the layouts after 1.21;
    // the earlier ones name both particles or none.
    const std::int32_t particle = p.radius >= 2.0F ? wire_id_by_name(pr, "explosion_emitter", 2)
                                                   : wire_id_by_name(pr, "explosion", 1);
    if (pr <= v1_21) {
        if (pr < v1_19_3) {
            w.write_f32(p.x);
            w.write_f32(p.y);
            w.write_f32(p.z);
        } else {
            w.write_f64(p.x);
            w.write_f64(p.y);
            w.write_f64(p.z);
        }
        w.write_f32(p.radius);
        if (pr < v1_17)
            w.write_i32(static_cast<std::int32_t>(p.records.size()));
        else
            w.write_varint(static_cast<std::int32_t>(p.records.size()));
        // The destroyed blocks are sent inside the packet as signed byte offsets, so this branch
        // needs no block updates.
        for (const auto& r : p.records) {
            w.write_i8(r.x);
            w.write_i8(r.y);
            w.write_i8(r.z);
        }
        w.write_f32(p.motion_x);
        w.write_f32(p.motion_y);
        w.write_f32(p.motion_z);
        if (pr >= v1_20_3) {
            w.write_varint(1);
            w.write_varint(wire_id_by_name(pr, "explosion", 1));
            w.write_varint(wire_id_by_name(pr, "explosion_emitter", 2));
            // 765 already names the sound by a registry holder (0: inline), as later versions do.
            write_inline_sound_event(w, kExplodeSound);
        }
        o.push(cb::Explosion, std::move(w));
        return;
    }
    const bool zero_push = p.motion_x == 0.0F && p.motion_y == 0.0F && p.motion_z == 0.0F;
    w.write_f64(p.x);
    w.write_f64(p.y);
    w.write_f64(p.z);
    if (pr <= v26_3) {
        if (pr >= v1_21_9) {
            w.write_f32(p.radius);
            // Just the number of blocks is sent, not their positions, so the updates at the end
            // are still needed.
            w.write_i32(static_cast<std::int32_t>(p.records.size()));
        }
        // The push is optional here, and one of zero is sent as absent.
        if (zero_push) {
            w.write_bool(false);
        } else {
            w.write_bool(true);
            w.write_f64(p.motion_x);
            w.write_f64(p.motion_y);
            w.write_f64(p.motion_z);
        }
        w.write_varint(particle);
        write_inline_sound_event(w, kExplodeSound);
        if (pr >= v1_21_9) w.write_varint(0);
        if (pr == v26_3) w.write_u8(1);
    } else {
        // This layout has no field for the push; it follows in a packet of its own.
        w.write_f32(p.radius);
        w.write_i32(static_cast<std::int32_t>(p.records.size()));
        w.write_u8(1);
        w.write_varint(particle);
        w.write_u8(1);
        write_inline_sound_event(w, kExplodeSound);
        w.write_varint(0);
    }
    o.push(cb::Explosion, std::move(w));
    // The push is addressed to the player's entity, so it is left out while that id is unknown,
    // when it is zero, or when the client has no such packet.
    if (pr >= v26_4 && o.has(cb::ExplosionImpulse) && !zero_push && o.t.player_entity_id) {
        auto impulse = Out::writer(16);
        impulse.write_varint(*o.t.player_entity_id);
        write_lp_vec3(impulse, p.motion_x, p.motion_y, p.motion_z);
        o.push(cb::ExplosionImpulse, std::move(impulse));
    }
    if (!p.records.empty()) push_destroyed_blocks(o, p);
}

void arm(Out& o, const cbp::SoundEffect& p) {
    const std::int32_t pr = o.protocol;
    auto w = Out::writer(80);
    const std::string name = map_1_8_sound_name(p.sound_name, pr);
    if (pr < v1_19_3)
        w.write_string(name);
    else
        write_inline_sound_event(w, name);
    // The category is looked up by the 1.8 name, not by the mapped one.
    w.write_varint(sound_category_for_1_8(p.sound_name));
    w.write_i32(p.x);
    w.write_i32(p.y);
    w.write_i32(p.z);
    w.write_f32(p.volume);
    if (pr < v1_10)
        w.write_u8(p.pitch);
    else
        w.write_f32(static_cast<float>(p.pitch) / 63.0F);
    // From 1.19 the packet ends in a seed, drawn from the one the translator holds.
    if (pr >= v1_19) w.write_i64(static_cast<std::int64_t>(next_sound_seed(o.t.sound_seed)));
    o.push(cb::SoundEffect, std::move(w));
}

// The leading 0 says that the sound is given by name instead of by registry number, and the last 0
// that no fixed range follows.
void write_inline_sound_event(PacketWriter& w, std::string_view name) {
    w.write_varint(0);
    w.write_string(name);
    w.write_u8(0);
}

}  // namespace orvane::protocol::multiversion::detail
