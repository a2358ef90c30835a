// Join game and respawn, chunks, block changes and block entities for
// newer clients.
#include <algorithm>
#include <array>

#include "block_neighbours.hpp"
#include "chunk_translator/column.hpp"
#include "clientbound_detail.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/chunk_translator.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/multiversion/registry_codec.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::detail {

using namespace types::versions;

namespace {

// dimension_key picks from this array by position and dimension_registry_id returns the same
// positions as numbers, so the order must stay overworld 0, nether 1, end 2.
constexpr std::array<std::string_view, 3> kWorldNames = {
    "minecraft:overworld", "minecraft:the_nether", "minecraft:the_end"};

// Takes the old dimension numbers: -1 is the nether and 1 the end. Every other value falls through
// to the overworld, so a key always comes back.
std::string_view dimension_key(std::int8_t d) {
    return d == -1 ? kWorldNames[1] : d == 1 ? kWorldNames[2] : kWorldNames[0];
}
std::int32_t dimension_registry_id(std::int8_t d) {
    return d == -1 ? 1 : d == 1 ? 2 : 0;
}

// The count is a literal and has to equal the size of kWorldNames. If the two differ, the client
// reads every later field of the packet from the wrong place.
void write_world_names(PacketWriter& w) {
    w.write_varint(3);
    for (auto n : kWorldNames) w.write_string(n);
}

// The dimension type of 751 to 758 travels as NBT, elsewhere as its key.
void write_dimension_type(PacketWriter& w, std::int32_t p, std::int8_t dimension) {
    // 1.16 and 1.16.1 lie below this range, so they get the key although their neighbours up to
    // 1.18.2 get the NBT.
    if (p >= v1_16_2 && p <= v1_18_2)
        w.write_bytes(*config_phase::dimension_type_named_nbt_for_version_cached(p, dimension));
    else
        w.write_string(dimension_key(dimension));
}

}  // namespace

// The packet has no field tags, so the order of the writes is the format. There are three layouts:
// below 1.16, 1.16 to 1.20, and everything newer. The first two return early. Inside each one the
// version checks add or drop single fields, and a check with a wrong bound shifts all that follows
// it.
Bytes encode_join_game(std::int32_t p, std::int32_t entity_id, std::uint8_t game_mode,
                       bool hardcore, std::int8_t dimension, std::uint8_t difficulty,
                       std::uint8_t max_players, std::string_view level_type,
                       bool reduced_debug_info, std::int32_t view_distance,
                       std::uint8_t online_mode) {
    auto w = PacketWriter::with_capacity(128);
    // Before 1.16.2 hardcore is carried as bit 3 of the game mode: mode 0 becomes 8 and mode 1
    // becomes 9. Later clients get a boolean of their own, so the mode stays plain for them.
    const auto mode_byte =
        static_cast<std::uint8_t>(hardcore && p < v1_16_2 ? game_mode + 8 : game_mode);
    // Clients below 1.16 get the level type as a string. Newer ones only get this flag, so any
    // type other than exactly "flat" reaches them as false.
    const bool flat = level_type == "flat";
    if (p < v1_16) {
        w.write_i32(entity_id);
        w.write_u8(mode_byte);
        // The dimension is one byte for this single protocol and four bytes for the others of this
        // branch. The cast turns the nether's -1 into 0xFF, which reads back as -1.
        if (p == v1_9)
            w.write_u8(static_cast<std::uint8_t>(dimension));
        else
            w.write_i32(dimension);
        if (p < v1_14) w.write_u8(difficulty);
        // The hashed seed. No seed is passed in, so zero is sent here and in the other layouts
        // that have the field.
        if (p >= v1_15) w.write_i64(0);
        w.write_u8(max_players);
        w.write_string(level_type);
        if (p >= v1_14) w.write_varint(view_distance);
        w.write_bool(reduced_debug_info);
        // Enables the respawn screen.
        if (p >= v1_15) w.write_bool(true);
        return std::move(w).take();
    }
    if (p <= v1_20) {
        w.write_i32(entity_id);
        if (p >= v1_16_2) w.write_bool(hardcore);
        w.write_u8(mode_byte);
        // The previous game mode. 0xFF is -1 as a signed byte and means there was none.
        w.write_u8(0xFF);
        write_world_names(w);
        // Up to 1.20 the registries travel inside this packet. Newer clients get them in the
        // configuration state, which is why the last layout writes none. The dimension type and
        // then the dimension's own name must follow directly.
        w.write_bytes(*config_phase::build_legacy_registry_codec_nbt_cached(p, {}));
        write_dimension_type(w, p, dimension);
        w.write_string(dimension_key(dimension));
        w.write_i64(0);
        // Both forms look alike for small numbers but differ from 128 on: 200 is the byte C8 here
        // and the two bytes C8 01 as a varint.
        if (p >= v1_16_2)
            w.write_varint(max_players);
        else
            w.write_u8(max_players);
        w.write_varint(view_distance);
        // From 1.18 a simulation distance follows the view distance. Only one distance is known,
        // so it is sent twice.
        if (p >= v1_18) w.write_varint(view_distance);
        w.write_bool(reduced_debug_info);
        // Three booleans in a row: respawn screen on, debug world off, and then the flat flag.
        w.write_bool(true);
        w.write_bool(false);
        w.write_bool(flat);
        // False says that no last death location follows. A true would oblige the packet to carry
        // a dimension and a position next.
        if (p >= v1_19) w.write_bool(false);
        // The portal cooldown. 1.20 is the top of this branch, so an equality test is enough.
        if (p == v1_20) w.write_varint(0);
        return std::move(w).take();
    }
    // From 1.20.2 the player limits and distances come before the dimension, and the game mode
    // moves behind the seed. Hardcore is a separate boolean for every client here, so the plain
    // game_mode is written and not mode_byte.
    w.write_i32(entity_id);
    w.write_bool(hardcore);
    write_world_names(w);
    w.write_varint(max_players);
    w.write_varint(view_distance);
    w.write_varint(view_distance);
    w.write_bool(reduced_debug_info);
    w.write_bool(true);
    w.write_bool(false);
    // For the end this writes the number 2 from 1.20.5 on and the string "minecraft:the_end"
    // before. The dimension's name after it stays a string in both cases.
    if (p >= v1_20_5)
        w.write_varint(dimension_registry_id(dimension));
    else
        w.write_string(dimension_key(dimension));
    w.write_string(dimension_key(dimension));
    // The newest layout has no seed. The bound has to agree with the last of the branches below,
    // which starts at the same protocol.
    if (p <= v26_3) w.write_i64(0);
    w.write_u8(game_mode);
    // The tails differ in small ways. The first sends 0xFF as previous game mode and the other two
    // send 0, and the last has one boolean fewer before the flat flag. The fields that come in by
    // version are sea level, online mode and a final false.
    if (p <= v26_2) {
        w.write_u8(0xFF);
        w.write_bool(false);
        w.write_bool(flat);
        w.write_bool(false);
        w.write_varint(0);
        // The sea level, which clients from 1.21.2 on are told. The two newer branches write it
        // without a check because they lie above that bound.
        if (p >= v1_21_2) w.write_varint(63);
        if (p >= v26_2) w.write_u8(online_mode);
        if (p >= v1_20_5) w.write_bool(false);
    } else if (p == v26_3) {
        w.write_u8(0);
        w.write_bool(false);
        w.write_bool(flat);
        w.write_bool(false);
        w.write_varint(0);
        w.write_varint(63);
        w.write_u8(online_mode);
        w.write_bool(false);
    } else {
        w.write_u8(0);
        w.write_bool(flat);
        w.write_bool(false);
        w.write_varint(0);
        w.write_varint(63);
        w.write_u8(online_mode);
        w.write_bool(false);
    }
    return std::move(w).take();
}

// Follows the same dimension, seed and game mode rules as encode_join_game, so a change to one
// layout usually concerns both. The difference is at the end: a respawn also says which player
// data the client keeps.
Bytes encode_respawn(std::int32_t p, std::int8_t dimension, std::uint8_t difficulty,
                     std::uint8_t game_mode, std::string_view level_type) {
    auto w = PacketWriter::with_capacity(64);
    const bool flat = level_type == "flat";
    if (p < v1_16) {
        // Four bytes for every protocol below 1.16, unlike the join packet, which has one protocol
        // with a single byte.
        w.write_i32(dimension);
        if (p < v1_14) w.write_u8(difficulty);
        if (p >= v1_15) w.write_i64(0);
        w.write_u8(game_mode);
        w.write_string(level_type);
        return std::move(w).take();
    }
    // Below 1.20.5 the helper chooses between NBT and key, so this line covers three forms of the
    // dimension type.
    if (p >= v1_20_5)
        w.write_varint(dimension_registry_id(dimension));
    else
        write_dimension_type(w, p, dimension);
    w.write_string(dimension_key(dimension));
    if (p <= v26_3) w.write_i64(0);
    w.write_u8(game_mode);
    if (p <= v1_20) {
        w.write_u8(0xFF);
        w.write_bool(false);
        w.write_bool(flat);
        // Up to 1.19.1 one boolean tells the client to keep its metadata. After that a bit set
        // takes its place: 3 sets bit 0 for attributes and bit 1 for metadata.
        if (p <= v1_19_1)
            w.write_bool(true);
        else
            w.write_u8(3);
        if (p >= v1_19) w.write_bool(false);
        if (p == v1_20) w.write_varint(0);
    } else if (p <= v26_2) {
        // From 1.20.2 the byte of kept data stands last, after the death location, the portal
        // cooldown and, from 1.21.2, the sea level. In the branch above it comes directly after
        // the flat flag.
        w.write_u8(0xFF);
        w.write_bool(false);
        w.write_bool(flat);
        w.write_bool(false);
        w.write_varint(0);
        if (p >= v1_21_2) w.write_varint(63);
        w.write_u8(3);
    } else if (p == v26_3) {
        w.write_u8(0);
        w.write_bool(false);
        w.write_bool(flat);
        w.write_bool(false);
        w.write_varint(0);
        w.write_varint(63);
        w.write_u8(3);
    } else {
        // As in the join packet, this layout has one boolean fewer before the flat flag.
        w.write_u8(0);
        w.write_bool(flat);
        w.write_bool(false);
        w.write_varint(0);
        w.write_varint(63);
        w.write_u8(3);
    }
    return std::move(w).take();
}

// Starts a new world for the client and stores what later packets depend on. The dimension decides
// whether chunks have sky light, and the entity id is used again on respawn. Both are stored after
// the reset, so the reset cannot undo them.
void arm(Out& o, const cbp::JoinGame& p) {
    VersionTranslator& t = o.t;
    // From v26_2 on a player id of 0 goes out as 1, and other ids are unchanged. The replaced
    // value is also the one stored and used for the attack speed packet, so all three agree.
    const std::int32_t entity = o.protocol >= v26_2 && p.entity_id == 0 ? 1 : p.entity_id;
    t.reset_world_state();
    t.player_entity_id = entity;
    t.dimension = types::to_i8(p.dimension);
    // The view distance is clamped to 0 to 255 before it is written: 300 goes out as 255 and -5 as
    // 0.
    o.list.push(o.id(cb::JoinGame),
                encode_join_game(o.protocol, entity, p.game_mode.to_u8(), p.hardcore,
                                 types::to_i8(p.dimension), p.difficulty.to_u8(), p.max_players,
                                 p.level_type, p.reduced_debug_info,
                                 std::clamp(t.view_distance, 0, 255), t.online_mode));
    // Has to come after the join packet, because it names the player entity which that packet
    // introduces.
    if (t.legacy_pvp && o.has(cb::EntityProperties))
        o.list.push(o.id(cb::EntityProperties),
                    encode_legacy_attack_speed_packet(o.protocol, entity));
}

// Chunks sent after this are translated with the dimension stored here, so it must be set before
// the next column arrives.
void arm(Out& o, const cbp::Respawn& p) {
    VersionTranslator& t = o.t;
    t.reset_world_state();
    t.dimension = types::to_i8(p.dimension);
    o.list.push(o.id(cb::Respawn),
                encode_respawn(o.protocol, types::to_i8(p.dimension), p.difficulty.to_u8(),
                               p.game_mode.to_u8(), p.level_type));
    // Only needed up to 1.19.1. Newer clients are told by the value 3 in encode_respawn to keep
    // their attributes. Without a known entity id there is nothing to address, and the packet is
    // left out.
    if (t.legacy_pvp && o.protocol <= v1_19_1 && t.player_entity_id && o.has(cb::EntityProperties))
        o.list.push(o.id(cb::EntityProperties),
                    encode_legacy_attack_speed_packet(o.protocol, *t.player_entity_id));
}

// From 1.20.2 the client reads the position as one long with z in the upper half. Chunk x 1, z 2
// is 00000001 00000002 before that and 00000002 00000001 after.
Bytes encode_unload_chunk_payload(std::int32_t x, std::int32_t z, std::int32_t protocol) {
    PacketWriter w = PacketWriter::with_capacity(8);
    if (protocol < v1_20_2) {
        w.write_i32(x);
        w.write_i32(z);
    } else {
        w.write_i32(z);
        w.write_i32(x);
    }
    return std::move(w).take();
}

namespace {

// Clients 477 to 756 take a column's light in its own packet, sent first.
ProtocolResult<void> push_light(Out& o, bool sky, std::int32_t x, std::int32_t z,
                                std::uint16_t mask, std::span<const std::uint8_t> data) {
    // A client outside the range is no error: the result is success with nothing queued, and
    // push_column goes on to the chunk packet.
    if (o.protocol < v1_14 || o.protocol > v1_17_1 || !o.has(cb::UpdateLight)) return {};
    auto light =
        encode_update_light_with_sky_light(o.protocol, o.t.dimension, sky, x, z, mask, data);
    if (!light) return fail(std::move(light).error());
    o.list.push(o.id(cb::UpdateLight), std::move(*light));
    return {};
}

// The common path of single chunks, chunks with block entities and bulk chunks. A column with no
// sections and no data means unload. One with an empty mask but some data, such as biomes, is
// still sent as a chunk. The first failing translation ends the call with its error.
ProtocolResult<void> push_column(Out& o, bool sky, std::int32_t x, std::int32_t z, bool full,
                                 std::uint16_t mask, std::span<const std::uint8_t> data,
                                 std::span<const cbp::WireBlockEntity> entities) {
    if (mask == 0 && data.empty()) {
        o.list.push(o.id(cb::UnloadChunk), encode_unload_chunk_payload(x, z, o.protocol));
        return {};
    }
    if (auto r = push_light(o, sky, x, z, mask, data); !r) return r;
    auto column = translate_chunk_data_with_block_entities(o.protocol, o.t.dimension, sky, x, z,
                                                           full, mask, data, entities);
    if (!column) return fail(std::move(column).error());
    o.list.push(o.id(cb::ChunkData), std::move(*column));
    return {};
}

}  // namespace

// Only dimension 0 has sky light, and the value comes from the last join or respawn. The packet
// does not carry it, while the bulk packet brings its own flag.
ProtocolResult<void> arm(Out& o, const cbp::ChunkData& p) {
    return push_column(o, o.t.dimension == 0, p.chunk_x, p.chunk_z, p.full_chunk,
                       p.primary_bit_mask, p.data, {});
}

ProtocolResult<void> arm(Out& o, const cbp::ChunkDataWithBlockEntities& p) {
    // Below 110 the chunk packet has no block-entity list: they follow it.
    const std::span<const cbp::WireBlockEntity> entities =
        o.protocol >= v1_9_3 ? std::span<const cbp::WireBlockEntity>(p.block_entities)
                             : std::span<const cbp::WireBlockEntity>{};
    // For the oldest clients the list is empty here, so the column is translated without block
    // entities and they are added below.
    if (auto r = push_column(o, o.t.dimension == 0, p.chunk_x, p.chunk_z, p.full_chunk,
                             p.primary_bit_mask, p.data, entities);
        !r)
        return r;
    // The negation of the unload test in push_column. After an unload the client has no chunk that
    // block entities could belong to, so none may follow.
    if (o.protocol < v1_9_3 && (p.primary_bit_mask != 0 || !p.data.empty()))
        append_legacy_chunk_follow_up_block_entities(
            o, p.block_entities, o.id(cb::UpdateBlockEntity), o.id(cb::UpdateSign));
    return {};
}

namespace {

// Searches lists and compounds to any depth, because one long array anywhere makes the whole NBT
// unreadable for a client that lacks the tag. Empty lists and compounds give false.
bool nbt_contains_long_array(const NbtValue& v) {
    if (v.get_if<std::vector<std::int64_t>>()) return true;
    if (const auto* list = v.get_if<NbtList>())
        return std::any_of(list->begin(), list->end(), nbt_contains_long_array);
    if (const auto* entries = v.get_if<NbtEntries>())
        return std::any_of(entries->begin(), entries->end(),
                           [](const NbtEntry& e) { return nbt_contains_long_array(e.value); });
    return false;
}

}  // namespace

// Sends one packet per block entity, signs as text and the rest as NBT. An entry that cannot be
// sent is skipped alone and the others still go out. A negative packet id switches off only the
// kind it belongs to.
void append_legacy_chunk_follow_up_block_entities(Out& o,
                                                  std::span<const cbp::WireBlockEntity> entities,
                                                  std::int32_t block_entity_id,
                                                  std::int32_t sign_id) {
    for (const auto& e : entities) {
        const auto name = canonical_block_entity_name(e.id);
        if (!name) continue;
        const types::BlockPos pos{e.x, e.y, e.z};
        if (*name == "sign") {
            if (sign_id < 0) continue;
            const auto lines = extract_sign_lines_from_nbt(e.nbt);
            // A sign that is blank on all lines is not sent. The test uses the plain text, so a
            // line with formatting but no characters counts as blank too.
            if (!lines || std::all_of(lines->begin(), lines->end(),
                                      [](const auto& l) { return l.to_plain_text().empty(); }))
                continue;
            auto w = Out::writer(128);
            write_versioned_position(w, pos, o.protocol);
            for (const auto& line : *lines) write_legacy_json(w, line);
            o.list.push(sign_id, std::move(w).take());
            continue;
        }
        const auto action = block_entity_name_to_1_8_action(*name);
        if (!action || block_entity_id < 0) continue;
        // Lets through 1 and 3 to 6, which action_name lists as mob_spawner, beacon, skull,
        // flower_pot and banner. The command block, 2, is left out, as is everything above 6.
        if (*action != 1 && (*action < 3 || *action > 6)) continue;
        // Unreadable NBT, or a long array a client before 1.12 cannot read, goes as none.
        bool readable = false;
        // The parsed form only serves this decision. What is written afterwards are the original
        // bytes, so nothing is encoded again.
        if (auto parsed = chunk::parse_named_nbt_entries(e.nbt))
            readable =
                o.protocol >= v1_12 || !nbt_contains_long_array(NbtValue(std::move(*parsed)));
        auto w = Out::writer(16 + e.nbt.size());
        write_versioned_position(w, pos, o.protocol);
        w.write_u8(*action);
        // A single zero byte is the end tag, which stands for no NBT at this place.
        if (readable)
            w.write_bytes(e.nbt);
        else
            w.write_u8(0);
        o.list.push(block_entity_id, std::move(w).take());
    }
}

ProtocolResult<void> arm(Out& o, const cbp::MapChunkBulk& p) {
    // A failed column fails the whole packet; nothing of it is sent.
    PacketList staged;
    // push_column may have queued earlier columns, or the light of the current one, when it fails.
    // It therefore writes to the staged list through an Out that shares the translator and
    // protocol, and the real list stays untouched until all columns succeed.
    Out so{o.t, staged, o.protocol};
    // Columns of a bulk packet are always full ones. One without sections and data turns into an
    // unload, as with a single chunk.
    for (const auto& c : p.columns)
        if (auto r = push_column(so, p.sky_light, c.chunk_x, c.chunk_z, true, c.primary_bit_mask,
                                 c.data, {});
            !r)
            return r;
    // Keeps the staged order, so each light packet still comes right before its column.
    for (auto& packet : staged) o.list.push(packet.id, std::move(packet.payload));
    return {};
}

namespace {

// Before 1.13 the state is block id and metadata in one number and goes out unchanged. The limit
// 3167 is 197 * 16 + 15, the last state of block id 197. Anything above becomes state 1 and is
// never looked up.
std::int32_t modern_state(std::uint16_t state, std::int32_t protocol) {
    if (protocol < v1_13) return state;
    if (state > 3167) return 1;
    return static_cast<std::int32_t>(
        shift_block_state_for_protocol(protocol, translate_block_state(state, protocol)));
}

void push_red_bed(Out& o, const types::BlockPos& pos) {
    // A 1.12 bed is told its colour by a block entity: red, the 1.8 bed's colour.
    auto w = Out::writer(64);
    write_versioned_position(w, pos, o.protocol);
    // 11 is the position of "bed" in the table of action_name.
    w.write_u8(11);
    const NbtEntries entries{{"id", "minecraft:bed"},
                             {"x", pos.x},
                             {"y", pos.y},
                             {"z", pos.z},
                             {"color", std::int32_t{14}}};
    w.write_bytes(encode_named_compound_for_protocol("", entries, 47));
    o.push(cb::UpdateBlockEntity, std::move(w));
}

// The upper bits are the block id and the low four the metadata, so states 416 to 431 match: both
// halves of a bed in every direction.
bool is_bed(std::uint16_t state) {
    return (state >> 4) == 26;
}

}  // namespace

namespace {

// Expects the state already translated for the client and writes it as it is.
void push_block_change(Out& o, const types::BlockPos& pos, std::int32_t wire) {
    auto w = Out::writer(16);
    write_versioned_position(w, pos, o.protocol);
    w.write_varint(wire);
    o.push(cb::BlockChange, std::move(w));
}

// Clients 393 and later store in a block's state what 1.8 clients work out
// from its neighbours: with the world at hand a change is translated with
// them, and the neighbours whose state follows it are told too.
bool reads_world(const Out& o) {
    // When this is false, callers translate each state by itself, without regard to what stands
    // next to it.
    return o.protocol >= v1_13 && o.t.neighbour_blocks != nullptr;
}

// Each follower gets a packet of its own, because a neighbour of a changed block can lie in
// another chunk or section.
void push_followers(Out& o, const std::vector<WireChange>& followers) {
    for (const auto& f : followers) push_block_change(o, f.pos, f.wire);
}

}  // namespace

void arm(Out& o, const cbp::BlockChange& p) {
    if (reads_world(o)) {
        const BlockStateAt change{p.position, p.block_state.raw()};
        std::vector<std::int32_t> wires;
        std::vector<WireChange> followers;
        // The call takes a list and fills wires in the order of the changes. With a single change
        // the result is wires[0].
        translate_changes_with_neighbours(*o.t.neighbour_blocks, o.protocol, {&change, 1}, wires,
                                          followers);
        // The changed block goes first and the neighbours that react to it afterwards.
        push_block_change(o, p.position, wires[0]);
        push_followers(o, followers);
        return;
    }
    push_block_change(o, p.position,
                      static_cast<std::int32_t>(shift_block_state_for_protocol(
                          o.protocol, translate_block_state(p.block_state.raw(), o.protocol))));
    // The block entity must come after the block it belongs to. The path with neighbours returns
    // earlier and needs no such step, since it starts at 1.13, where the colour is part of the
    // block.
    if (o.protocol >= v1_12 && o.protocol <= v1_12_2 && is_bed(p.block_state.raw()))
        push_red_bed(o, p.position);
}

namespace {

// The records with the wire state `wire(i)` gives record i.
template <class Wire>
void encode_multi_block_change_wire(Out& o, std::int32_t x, std::int32_t z,
                                    const std::vector<cbp::BlockChangeRecord>& records,
                                    Wire&& wire) {
    // Below 1.16.2 one packet covers the whole chunk column, and each record carries its full
    // height.
    if (o.protocol < v1_16_2) {
        auto w = Out::writer(16 + records.size() * 4);
        w.write_i32(x);
        w.write_i32(z);
        w.write_varint(static_cast<std::int32_t>(records.size()));
        for (std::size_t i = 0; i < records.size(); ++i) {
            w.write_u8(records[i].horizontal);
            w.write_u8(records[i].y);
            w.write_varint(wire(i));
        }
        o.push(cb::MultiBlockChange, std::move(w));
        return;
    }
    // Newer clients take one packet per section of 16 blocks. Heights 0 to 255 make 16 sections,
    // and one without changes sends nothing.
    for (std::uint32_t section = 0; section < 16; ++section) {
        std::size_t count = 0;
        // Counted in a pass of its own because the number stands in front of the records.
        for (const auto& r : records)
            if ((r.y >> 4) == section) ++count;
        if (count == 0) continue;
        auto w = Out::writer(16 + count * 4);
        // 22 bits of x, 22 of z and 20 of the section number. Negative chunks are cut to their low
        // 22 bits, so x 1, z -1, section 4 gives 0x7FFFFF00004. The cast to 32 bits comes first so
        // that the sign does not spread upwards.
        const std::uint64_t pos = (std::uint64_t(static_cast<std::uint32_t>(x)) & 0x3FFFFF) << 42 |
                                  (std::uint64_t(static_cast<std::uint32_t>(z)) & 0x3FFFFF) << 20 |
                                  section;
        w.write_u64(pos);
        if (o.protocol <= v1_19_4) w.write_bool(false);
        w.write_varint(static_cast<std::int32_t>(count));
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto& r = records[i];
            // Must be the same test as in the count above, otherwise the number sent and the
            // records differ.
            if ((r.y >> 4) != section) continue;
            const auto state = static_cast<std::uint64_t>(static_cast<std::uint32_t>(wire(i)));
            // The horizontal byte has x in its upper and z in its lower four bits. State 9 with
            // horizontal 0x5A at height 70 gives x 5, z 10 and y 6 in section 4, written as
            // 0x95A6.
            const std::uint64_t rx = r.horizontal >> 4, rz = r.horizontal & 15, ry = r.y & 15;
            w.write_varlong(static_cast<std::int64_t>(state << 12 | rx << 8 | rz << 4 | ry));
        }
        o.push(cb::MultiBlockChange, std::move(w));
    }
}

}  // namespace

void encode_multi_block_change(Out& o, std::int32_t x, std::int32_t z,
                               const std::vector<cbp::BlockChangeRecord>& records) {
    if (reads_world(o)) {
        std::vector<BlockStateAt> changes;
        changes.reserve(records.size());
        // Makes world coordinates from chunk and offset: chunk -1 with offset 15 is block -1. The
        // order of the records is kept, because wires[i] is later taken for record i.
        for (const auto& r : records)
            changes.push_back({{x * 16 + (r.horizontal >> 4), r.y, z * 16 + (r.horizontal & 15)},
                               r.block_state.raw()});
        std::vector<std::int32_t> wires;
        std::vector<WireChange> followers;
        // All changes go in with one call, before anything is sent, so that the wire states and
        // followers come from the whole set.
        translate_changes_with_neighbours(*o.t.neighbour_blocks, o.protocol, changes, wires,
                                          followers);
        encode_multi_block_change_wire(o, x, z, records, [&](std::size_t i) { return wires[i]; });
        push_followers(o, followers);
        return;
    }
    // Without the world each record is translated alone, when it is written.
    encode_multi_block_change_wire(o, x, z, records, [&](std::size_t i) {
        return modern_state(records[i].block_state.raw(), o.protocol);
    });
}

void arm(Out& o, const cbp::MultiBlockChange& p) {
    encode_multi_block_change(o, p.chunk_x, p.chunk_z, p.records);
    // Only 1.12 clients need the extra bed packets, which must follow the block changes they refer
    // to.
    if (o.protocol < v1_12 || o.protocol > v1_12_2) return;
    for (const auto& r : p.records) {
        if (!is_bed(r.block_state.raw())) continue;
        push_red_bed(o, types::BlockPos{p.chunk_x * 16 + (r.horizontal >> 4), r.y,
                                        p.chunk_z * 16 + (r.horizontal & 15)});
    }
}

namespace {

std::optional<std::string_view> action_name(std::uint8_t action) {
    static constexpr std::string_view kNames[] = {
        "",       "mob_spawner",     "command_block", "beacon", "skull",       "flower_pot",
        "banner", "structure_block", "end_gateway",   "sign",   "shulker_box", "bed"};
    // Rejecting 0 keeps the empty first name from getting out, and rejecting 12 and above keeps
    // the index inside the table.
    if (action == 0 || action >= std::size(kNames)) return std::nullopt;
    return kNames[action];
}

// Before 1.18 the kind is sent as the action byte and name is not used. From 1.18 on the name is
// looked up instead and action is ignored.
void push_block_entity(Out& o, const types::BlockPos& pos, std::uint8_t action,
                       std::string_view name, const std::optional<Bytes>& nbt) {
    auto w = Out::writer(64 + (nbt ? nbt->size() : 0));
    write_versioned_position(w, pos, o.protocol);
    if (o.protocol < v1_18) {
        w.write_u8(action);
    } else {
        const auto type = block_entity_type_id(o.protocol, name);
        // A kind without an id in this protocol sends nothing; the position already written is
        // dropped with the writer.
        if (!type) return;
        w.write_varint(*type);
    }
    // Missing NBT is a lone end tag up to 1.20.4. From 1.20.5 it is an empty compound without a
    // name, the bytes 0A 00. The length 2 is given explicitly because a view made from the bare
    // literal would stop at the zero byte.
    if (nbt)
        w.write_bytes(*nbt);
    else if (o.protocol < v1_20_5)
        w.write_u8(0);
    else
        w.write_bytes(std::string_view("\x0a\x00", 2));
    o.push(cb::UpdateBlockEntity, std::move(w));
}

}  // namespace

void arm(Out& o, const cbp::UpdateBlockEntity& p) {
    const auto name = action_name(p.action);
    if (!name) return;
    // From 1.13 a potted plant is a block of its own and has no block entity. Beds are likewise
    // left out from v26_2 on.
    if ((*name == "bed" && o.protocol >= v26_2) || (*name == "flower_pot" && o.protocol >= v1_13))
        return;
    // If the conversion gives nothing, the packet is still sent, with the empty form of the NBT.
    const auto nbt = convert_block_entity_nbt_for_version(*name, p.position.x, p.position.y,
                                                          p.position.z, p.nbt, o.protocol);
    push_block_entity(o, p.position, p.action, *name, nbt);
}

void arm(Out& o, const cbp::UpdateSign& p) {
    if (o.protocol >= v1_9_3) {
        // From 1.9.4 a sign's text travels as its block entity.
        NbtEntries entries{
            {"id", "Sign"}, {"x", p.position.x}, {"y", p.position.y}, {"z", p.position.z}};
        static constexpr const char* kKeys[] = {"Text1", "Text2", "Text3", "Text4"};
        for (std::size_t i = 0; i < 4; ++i)
            entries.push_back({kKeys[i], p.lines[i].to_json_string_for_protocol(o.protocol)});
        // The sign is first built in the form of protocol 47 and then converted like a block
        // entity that came from the server. The differences between versions thus stay in the
        // converter.
        const Bytes legacy = encode_named_compound_for_protocol("", entries, 47);
        // Unlike other block entities, a sign whose conversion gives nothing is not sent. The 9 is
        // the position of "sign" in action_name.
        if (auto nbt = convert_block_entity_nbt_for_version("sign", p.position.x, p.position.y,
                                                            p.position.z, legacy, o.protocol))
            push_block_entity(o, p.position, 9, "sign", nbt);
        return;
    }
    if (!o.has(cb::UpdateSign)) return;
    auto w = Out::writer(128);
    write_versioned_position(w, p.position, o.protocol);
    for (const auto& line : p.lines) write_legacy_json(w, line);
    o.push(cb::UpdateSign, std::move(w));
}

void arm(Out& o, const cbp::BlockAction& p) {
    auto w = Out::writer(16);
    write_versioned_position(w, p.position, o.protocol);
    w.write_u8(p.byte1);
    w.write_u8(p.byte2);
    // Older clients take the block id as it came. The numbering changed with 1.13, so newer ones
    // get a looked-up id, while the two action bytes stay the same for all.
    w.write_varint(o.protocol < v1_13 ? p.block_type
                                      : block_action_block_id(
                                            o.protocol, static_cast<std::uint16_t>(p.block_type)));
    o.push(cb::BlockAction, std::move(w));
}

// Writes the unversioned position and a fixed packet id, so it does not depend on the protocol of
// the Out. The lines are written the same way as for translated clients.
void native_update_sign(Out& o, const cbp::UpdateSign& p) {
    auto w = Out::writer(128);
    w.write_position(p.position);
    for (const auto& line : p.lines) write_legacy_json(w, line);
    o.push_native(0x33, std::move(w));
}

}  // namespace orvane::protocol::multiversion::detail
