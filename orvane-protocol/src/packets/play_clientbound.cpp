// Codec of the protocol-47 clientbound play packets: the variants whose
// layout depends on their own values are written by hand here; the others
// follow their field lists.
#include "orvane/protocol/packets/play_clientbound.hpp"

#include <bit>

#include "orvane/types/chat/legacy_text.hpp"
#include "packets/field_io.hpp"
#include "packets/legacy_text.hpp"
#include "packets/scoreboard_codec.hpp"

namespace orvane::protocol::packets::play::clientbound {

using detail::FieldReader;
using detail::FieldWriter;
using detail::Tag;

namespace {

constexpr std::size_t kMaxString = kMaxStringLength;

// Takes 64 bits so that the one-byte field of JoinGame and the four-byte field of Respawn share
// one check, made before the value is narrowed: 256 is refused instead of turning into 0.
ProtocolResult<types::Dimension> dimension_from(std::int64_t v) {
    if (v < -1 || v > 1) return fail(ProtocolError::InvalidEnumValue{"Dimension", v});
    return static_cast<types::Dimension>(static_cast<std::int8_t>(v));
}

template <class T>
ProtocolResult<T> finish(FieldReader& io, T&& value) {
    return io.finish(std::forward<T>(value));
}

}  // namespace

// ---- JoinGame ----

void encode_body(const JoinGame& p, PacketWriter& w) {
    w.write_i32(p.entity_id);
    // Game mode and hardcore flag share a byte: mode 1 with hardcore is written as 0x09.
    w.write_u8(static_cast<std::uint8_t>(p.game_mode.to_u8() | (p.hardcore ? 0x08 : 0)));
    // One byte here, but four bytes in Respawn; the two layouts must not be unified.
    w.write_i8(types::to_i8(p.dimension));
    w.write_u8(p.difficulty.to_u8());
    w.write_u8(p.max_players);
    w.write_string(p.level_type);
    w.write_bool(p.reduced_debug_info);
}

ProtocolResult<JoinGame> decode_body(Tag<JoinGame>, PacketReader& r) {
    FieldReader io(r);
    JoinGame p;
    std::uint8_t mode = 0;
    std::int8_t dimension = 0;
    io.i32(p.entity_id);
    io.u8(mode);
    io.i8(dimension);
    // mode and dimension are interpreted only once they have really been read; otherwise their
    // initial zeros would pass for valid values.
    if (io.ok()) {
        // The mask removes the hardcore bit and keeps the mode within 0 to 3: 0x09 gives mode 1,
        // and the next line finds hardcore set.
        p.game_mode = types::GameMode(static_cast<types::GameMode::Value>(mode & 0x03));
        p.hardcore = (mode & 0x08) != 0;
        auto d = dimension_from(dimension);
        if (!d)
            io.fail_with(d.error());
        else
            p.dimension = *d;
    }
    io.difficulty(p.difficulty);
    io.u8(p.max_players);
    io.string(p.level_type, kMaxString);
    io.boolean(p.reduced_debug_info);
    return finish(io, std::move(p));
}

// ---- ChatMessage ----

void encode_body(const ChatMessage& p, PacketWriter& w) {
    if (p.position == ChatPosition::ActionBar) {
        // The action bar of a 1.8 client shows only a flat text with colour codes.
        w.write_string(types::ChatComponent::text(types::chat_component_to_legacy_str(p.message))
                           .to_json_string_legacy());
    } else {
        // Other positions keep the component's structure; only the action bar is flattened.
        w.write_string(p.message.to_json_string_legacy());
    }
    w.write_u8(static_cast<std::uint8_t>(p.position));
}

ProtocolResult<ChatMessage> decode_body(Tag<ChatMessage>, PacketReader& r) {
    FieldReader io(r);
    ChatMessage p;
    std::uint8_t position = 0;
    io.chat(p.message);
    io.u8(position);
    if (io.ok()) {
        // The range is checked before the cast, so p.position holds one of the values 0 to 2.
        if (position > 2) return fail(ProtocolError::InvalidEnumValue{"ChatPosition", position});
        p.position = static_cast<ChatPosition>(position);
        // Undoes the flattening done by encode_body: a bare text that contains the section sign
        // (C2 A7 in UTF-8) is parsed back into a styled component. The plain-text test comes first
        // because it also guarantees that text() has a value to dereference, and because a
        // component with its own style or children would lose them here.
        if (p.position == ChatPosition::ActionBar && detail::is_plain_text(p.message) &&
            p.message.text()->find("\xC2\xA7") != std::string::npos)
            p.message = types::ChatComponent::from_legacy_str(*p.message.text());
    }
    return finish(io, std::move(p));
}

// ---- Respawn ----

void encode_body(const Respawn& p, PacketWriter& w) {
    // Widened to four bytes for this packet; the sign is kept, so -1 stays -1.
    w.write_i32(types::to_i8(p.dimension));
    w.write_u8(p.difficulty.to_u8());
    w.write_u8(p.game_mode.to_u8());
    w.write_string(p.level_type);
}

ProtocolResult<Respawn> decode_body(Tag<Respawn>, PacketReader& r) {
    FieldReader io(r);
    Respawn p;
    std::int32_t dimension = 0;
    std::uint8_t mode = 0;
    io.i32(dimension);
    if (io.ok()) {
        auto d = dimension_from(dimension);
        if (!d)
            io.fail_with(d.error());
        else
            p.dimension = *d;
    }
    io.difficulty(p.difficulty);
    io.u8(mode);
    // Only the low two bits count. Unlike JoinGame, this packet neither writes nor reads a
    // hardcore flag.
    p.game_mode = types::GameMode(static_cast<types::GameMode::Value>(mode & 0x03));
    io.string(p.level_type, kMaxString);
    return finish(io, std::move(p));
}

// ---- CollectItem ----

void encode_body(const CollectItem& p, PacketWriter& w) {
    // The collected entity goes first, then the collector. p.count has no place in this layout and
    // is not written.
    w.write_varint(p.collected_entity_id);
    w.write_varint(p.collector_entity_id);
}

ProtocolResult<CollectItem> decode_body(Tag<CollectItem>, PacketReader& r) {
    FieldReader io(r);
    CollectItem p;
    io.varint(p.collected_entity_id);
    io.varint(p.collector_entity_id);
    // The wire carries no count, so a decoded packet reports 1; another count does not survive
    // encoding and decoding.
    p.count = 1;
    return finish(io, std::move(p));
}

// ---- SpawnObject ----

void encode_body(const SpawnObject& p, PacketWriter& w) {
    w.write_varint(p.entity_id);
    w.write_i8(p.kind);
    w.write_i32(p.x);
    w.write_i32(p.y);
    w.write_i32(p.z);
    w.write_i8(p.pitch);
    w.write_i8(p.yaw);
    w.write_i32(p.data);
    // The velocity is on the wire only when data is at least 1, whatever p.velocity holds. With
    // data 0 a set velocity is dropped; with data 5 and none set, a default Velocity fills the six
    // bytes that the receiver expects.
    if (p.data >= 1) {
        const Velocity v = p.velocity.value_or(Velocity{});
        w.write_i16(v.x);
        w.write_i16(v.y);
        w.write_i16(v.z);
    }
}

ProtocolResult<SpawnObject> decode_body(Tag<SpawnObject>, PacketReader& r) {
    FieldReader io(r);
    SpawnObject p;
    io.varint(p.entity_id);
    io.i8(p.kind);
    io.i32(p.x);
    io.i32(p.y);
    io.i32(p.z);
    io.i8(p.pitch);
    io.i8(p.yaw);
    io.i32(p.data);
    // Must be the same condition as in encode_body, or the six velocity bytes would be left over
    // or read from whatever follows. For data below 1, velocity stays unset.
    if (io.ok() && p.data >= 1) {
        Velocity v;
        io.i16(v.x);
        io.i16(v.y);
        io.i16(v.z);
        p.velocity = v;
    }
    return finish(io, std::move(p));
}

// ---- MapChunkBulk ----

void encode_body(const MapChunkBulk& p, PacketWriter& w) {
    w.write_bool(p.sky_light);
    w.write_varint(static_cast<std::int32_t>(p.columns.size()));
    // The headers of the columns come first as one block, then their data in the same order, so
    // the two loops cannot be merged.
    for (const auto& c : p.columns) {
        w.write_i32(c.chunk_x);
        w.write_i32(c.chunk_z);
        w.write_u16(c.primary_bit_mask);
    }
    // No length is written. The receiver derives it from the bit mask and the sky light flag, so
    // c.data must already have exactly that size.
    for (const auto& c : p.columns) w.write_bytes(c.data);
}

ProtocolResult<MapChunkBulk> decode_body(Tag<MapChunkBulk>, PacketReader& r) {
    FieldReader io(r);
    MapChunkBulk p;
    io.boolean(p.sky_light);
    // Reads the headers only and refuses more than 1024 columns; the data follows once the whole
    // list is through.
    io.list_varint(p.columns, 1024, [](MapChunkColumn& c, FieldReader& e) {
        e.i32(c.chunk_x);
        e.i32(c.chunk_z);
        e.u16(c.primary_bit_mask);
    });
    // Each section is 8192 bytes of blocks and 2048 of block light (+2048 sky
    // light), and a column ends with 256 bytes of biomes.
    const std::size_t per_section = 10240 + (p.sky_light ? 2048 : 0);
    for (auto& c : p.columns) {
        if (!io.ok()) break;
        // One section per set bit of the mask. Mask 0x000F with sky light gives 4 * 12288 + 256 =
        // 49408 bytes, without it 4 * 10240 + 256 = 41216. A mask of 0 still leaves the 256 bytes
        // of biomes.
        const std::size_t size =
            static_cast<std::size_t>(std::popcount(c.primary_bit_mask)) * per_section + 256;
        // Read through r directly; io works on the same reader, so the position carries on from
        // the headers. A failure is recorded in io, and the check at the top of the loop then
        // stops before the next column.
        auto data = r.read_vec(size);
        if (!data)
            io.fail_with(data.error());
        else
            c.data = std::move(*data);
    }
    return finish(io, std::move(p));
}

// ---- Particle ----

namespace {
// VarInts after `count` by particle id 36, 37, 38.
constexpr std::array<std::size_t, 3> kParticleDataCount = {2, 1, 1};
std::size_t particle_data_count(std::int32_t id) {
    // The range test guards the array access; any other id, negative ones included, has no extra
    // values.
    return (id >= 36 && id <= 38) ? kParticleDataCount[static_cast<std::size_t>(id - 36)] : 0;
}
}  // namespace

void encode_body(const Particle& p, PacketWriter& w) {
    w.write_i32(p.particle_id);
    w.write_bool(p.long_distance);
    w.write_f32(p.x);
    w.write_f32(p.y);
    w.write_f32(p.z);
    w.write_f32(p.offset_x);
    w.write_f32(p.offset_y);
    w.write_f32(p.offset_z);
    w.write_f32(p.speed);
    w.write_i32(p.count);
    // The particle id, not p.data, decides how many values are written, as the receiver counts by
    // the id too. Surplus values are dropped and missing ones are filled in.
    const std::size_t n = particle_data_count(p.particle_id);
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t v = i < p.data.size() ? p.data[i] : 0;
        // For id 36 the first value is raised to at least 1: data {0, 5} is written as 1, 5 and
        // empty data as 1, 0.
        if (p.particle_id == 36 && i == 0) v = (!p.data.empty() && p.data[0] >= 2) ? p.data[0] : 1;
        // For ids 37 and 38 only a missing value becomes 1; a 0 that was given is written as 0.
        if (p.particle_id != 36 && i == 0 && p.data.empty()) v = 1;
        w.write_varint(v);
    }
}

ProtocolResult<Particle> decode_body(Tag<Particle>, PacketReader& r) {
    FieldReader io(r);
    Particle p;
    io.i32(p.particle_id);
    io.boolean(p.long_distance);
    io.f32(p.x);
    io.f32(p.y);
    io.f32(p.z);
    io.f32(p.offset_x);
    io.f32(p.offset_y);
    io.f32(p.offset_z);
    io.f32(p.speed);
    io.i32(p.count);
    // The number of values depends on the id, so it is worked out only when the fixed fields were
    // read without error.
    if (io.ok()) {
        const std::size_t n = particle_data_count(p.particle_id);
        p.data.resize(n);
        for (auto& v : p.data) io.varint(v);
    }
    return finish(io, std::move(p));
}

// ---- OpenWindow ----

namespace {
bool is_horse_window(std::string_view type) {
    return type == "EntityHorse";
}
}  // namespace

void encode_body(const OpenWindow& p, PacketWriter& w) {
    w.write_u8(p.window_id);
    w.write_string(p.window_type);
    w.write_string(p.title.to_json_string_legacy());
    w.write_u8(p.slot_count);
    // The trailing entity id exists for this window type alone. A missing id is written as 0 to
    // keep the layout, and comes back as 0, not as unset; for other types a set id is dropped.
    if (is_horse_window(p.window_type)) w.write_i32(p.entity_id.value_or(0));
}

ProtocolResult<OpenWindow> decode_body(Tag<OpenWindow>, PacketReader& r) {
    FieldReader io(r);
    OpenWindow p;
    io.u8(p.window_id);
    io.string(p.window_type, kMaxString);
    io.chat(p.title);
    io.u8(p.slot_count);
    // The type string must have been read before it can decide whether four more bytes belong to
    // the packet.
    if (io.ok() && is_horse_window(p.window_type)) {
        std::int32_t id = 0;
        io.i32(id);
        p.entity_id = id;
    }
    return finish(io, std::move(p));
}

// ---- TransactionPing: written as a ConfirmTransaction, never decoded ----

void encode_body(const TransactionPing& p, PacketWriter& w) {
    // Window 0, the action number, then accepted = false. A 1.8 client answers an unaccepted
    // transaction with the same number, which is what makes it work as a ping.
    w.write_u8(0);
    w.write_i16(p.action_number);
    w.write_bool(false);
}

ProtocolResult<TransactionPing> decode_body(Tag<TransactionPing>, PacketReader&) {
    // Refuses without touching the reader: on the wire the packet cannot be told from a
    // ConfirmTransaction, which uses the same id.
    return fail(ProtocolError::UnknownPacketId{ConnectionState::Play, 0x32});
}

// ---- Title ----

void encode_body(const Title& p, PacketWriter& w) {
    namespace t = title;
    // The action number is the position of the alternative in the variant, so its order must stay
    // title, subtitle, times, hide, reset (0 to 4), as in the switch of decode_body. Hide and
    // reset match none of the branches below and have no further fields.
    w.write_varint(static_cast<std::int32_t>(p.action.index()));
    if (const auto* s = std::get_if<t::SetTitle>(&p.action)) {
        w.write_string(s->text.to_json_string_legacy());
    } else if (const auto* sub = std::get_if<t::SetSubtitle>(&p.action)) {
        w.write_string(sub->text.to_json_string_legacy());
    } else if (const auto* times = std::get_if<t::SetTimes>(&p.action)) {
        w.write_i32(times->fade_in);
        w.write_i32(times->stay);
        w.write_i32(times->fade_out);
    }
}

ProtocolResult<Title> decode_body(Tag<Title>, PacketReader& r) {
    namespace t = title;
    FieldReader io(r);
    Title p;
    std::int32_t action = 0;
    io.varint(action);
    // Returns at once, because action is initialised to 0 and a failed read could otherwise be
    // taken for a SetTitle.
    if (!io.ok()) return std::unexpected(std::move(*io.error()));
    switch (action) {
        case 0: {
            t::SetTitle s;
            io.chat(s.text);
            p.action = std::move(s);
            break;
        }
        case 1: {
            t::SetSubtitle s;
            io.chat(s.text);
            p.action = std::move(s);
            break;
        }
        case 2: {
            t::SetTimes s;
            io.i32(s.fade_in);
            io.i32(s.stay);
            io.i32(s.fade_out);
            p.action = s;
            break;
        }
        case 3:
            p.action = t::Hide{};
            break;
        case 4:
            p.action = t::Reset{};
            break;
        default:
            return fail(ProtocolError::InvalidEnumValue{"TitleAction", action});
    }
    return io.finish(std::move(p));
}

// ---- UpdateBlockEntity ----

void encode_body(const UpdateBlockEntity& p, PacketWriter& w) {
    w.write_position(p.position);
    w.write_u8(p.action);
    // No NBT is written as a single TAG_End byte, which decode_body turns back into an empty nbt.
    // Otherwise p.nbt must be the complete document with its tag byte and root name, since it is
    // copied out unchanged.
    if (p.nbt.empty())
        w.write_u8(0);
    else
        w.write_bytes(p.nbt);
}

namespace {
constexpr std::size_t kBlockEntityNbtMaxBytes = 2 * 1024 * 1024;
constexpr std::size_t kBlockEntityNbtMaxNodes = 32768;
// Containers below the root compound; the newer-protocol text reader that
// rewrites block entities refuses deeper documents.
constexpr std::size_t kBlockEntityNbtMaxDepth = 128;

// Nesting of a compound body that the slot walker has already accepted, so
// every length in it is known to lie inside `body`.
bool nbt_nesting_within(ByteView body, std::size_t limit) {
    struct Frame {
        std::uint8_t list_type;  // 0: a compound frame
        std::int64_t left;       // list elements still to visit
    };
    // An explicit stack instead of recursion, so deep input cannot exhaust the call stack. The
    // first frame is the root compound, and the walk ends when that frame is popped.
    std::vector<Frame> stack{{0, 0}};
    std::size_t pos = 0;
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(body[at] << 8 | body[at + 1]);
    };
    auto i32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(std::uint32_t{body[at]} << 24 |
                                         std::uint32_t{body[at + 1]} << 16 |
                                         std::uint32_t{body[at + 2]} << 8 | body[at + 3]);
    };
    while (!stack.empty()) {
        std::uint8_t type = 0;
        // This reference is used only before a push_back further down, which may move the frames.
        Frame& top = stack.back();
        if (top.list_type == 0) {
            if (pos >= body.size()) return false;
            type = body[pos++];
            // TAG_End closes the compound; it has no name and no payload.
            if (type == 0) {
                stack.pop_back();
                continue;
            }
            if (pos + 2 > body.size()) return false;
            // Skips the entry's name, two length bytes and the text: for "id" that is 2 + 2 = 4
            // bytes.
            pos += 2 + u16(pos);
        } else {
            // List elements carry neither type nor name, so the type comes from the frame and pos
            // already stands at the payload.
            if (top.left == 0) {
                stack.pop_back();
                continue;
            }
            // Counted before the element is visited, so that after a nested container is popped
            // the list goes on with the next element.
            --top.left;
            type = top.list_type;
        }
        // The skips add to pos without a check of their own; this catches one that went past the
        // end before the payload is looked at.
        if (pos > body.size()) return false;
        switch (type) {
            case 1:
                pos += 1;
                break;
            case 2:
                pos += 2;
                break;
            case 3:
            case 5:
                pos += 4;
                break;
            case 4:
            case 6:
                pos += 8;
                break;
            case 7:
            case 11:
            case 12: {
                if (pos + 4 > body.size()) return false;
                // Bytes per element of a byte, int or long array. An int array of 3 moves pos by 4
                // + 4 * 3 = 16; a negative length counts as 0.
                const std::size_t unit = type == 7 ? 1 : (type == 11 ? 4 : 8);
                pos += 4 + unit * static_cast<std::size_t>(std::max(i32(pos), 0));
                break;
            }
            case 8:
                if (pos + 2 > body.size()) return false;
                pos += 2 + u16(pos);
                break;
            case 9: {
                if (pos + 5 > body.size()) return false;
                const std::uint8_t element = body[pos];
                const std::int32_t count = i32(pos + 1);
                pos += 5;
                // An empty list adds no frame and so no depth. This comes before the element type
                // is tested, because an empty list may carry type 0.
                if (count <= 0) break;
                if (stack.size() >= limit) return false;
                // Elements of type TAG_End have no payload, so a list that claims to hold some is
                // refused.
                if (element == 0) return false;
                stack.push_back({element, count});
                break;
            }
            case 10:
                if (stack.size() >= limit) return false;
                // The entries of the compound are read by the next rounds of the loop, with this
                // frame on top.
                stack.push_back({0, 0});
                break;
            default:
                return false;
        }
    }
    return true;
}
}  // namespace

ProtocolResult<UpdateBlockEntity> decode_body(Tag<UpdateBlockEntity>, PacketReader& r) {
    FieldReader io(r);
    UpdateBlockEntity p;
    std::uint8_t tag = 0;
    io.position(p.position);
    io.u8(p.action);
    // Taken before the tag byte, so that the stored document and the byte budget include the tag
    // and the root name.
    const std::size_t start = r.pos();
    io.u8(tag);
    if (!io.ok()) return std::unexpected(std::move(*io.error()));
    // TAG_End in place of a compound means no NBT; p.nbt stays empty.
    if (tag == 0) return p;
    if (tag != 0x0A)
        return fail(ProtocolError::InvalidNbt{fmt::format(
            "expected TAG_Compound (0x0A) or TAG_End (0x00) in UpdateBlockEntity, got 0x{:02X}",
            tag)});
    auto name_len = r.read_u16();
    if (!name_len) return std::unexpected(std::move(name_len.error()));
    auto name = r.read_bytes(*name_len);
    if (!name) return std::unexpected(std::move(name.error()));
    // The name is only checked for valid encoding; its decoded form is not kept, as the raw bytes
    // are stored with the document.
    if (auto decoded = decode_modified_utf8(*name); !decoded)
        return fail(ProtocolError::InvalidNbt{decoded.error()});
    // Limits of 2 MiB and 32768 nodes, the bytes counted from start and not from the beginning of
    // the packet.
    SlotNbtBudget budget{start, kBlockEntityNbtMaxBytes, kBlockEntityNbtMaxNodes};
    if (auto walked = skip_nbt_compound(r, budget); !walked)
        return std::unexpected(std::move(walked.error()));
    // Checks the total once more at the final position, now that the end of the document is known.
    if (auto within = budget.check_bytes(r.pos()); !within)
        return std::unexpected(std::move(within.error()));
    // The document was checked entry by entry; it is kept as received.
    const auto whole = ByteView(r.as_slice().data() - (r.pos() - start), r.pos() - start);
    // The body begins after the tag byte, two length bytes and the name, at offset 3 for an empty
    // name. This must run after skip_nbt_compound, whose acceptance the nesting walk relies on.
    if (!nbt_nesting_within(whole.subspan(3 + *name_len), kBlockEntityNbtMaxDepth))
        return fail(ProtocolError::InvalidNbt{"NBT nesting depth exceeded"});
    // Copied, because the view only refers to the reader's bytes.
    p.nbt.assign(whole.begin(), whole.end());
    return p;
}

// ---- dispatch ----

namespace {
// Built from the variant at compile time; the build fails when the table and kIds disagree.
// Packets with a hand-written body above are listed here like the others.
constexpr auto kIndex = detail::index_by_id<PlayClientbound::variant>();
static_assert(detail::dispatch_agrees<PlayClientbound::variant>(kIndex, kIds));
}  // namespace

ProtocolResult<PlayClientbound> PlayClientbound::decode(std::int32_t id, PacketReader& reader) {
    return detail::decode_set<PlayClientbound>(kIndex, ConnectionState::Play, id, reader);
}

void PlayClientbound::encode(PacketWriter& writer) const {
    detail::encode_set(*this, writer);
}

ProtocolResult<std::size_t> read_count(PacketReader& reader) {
    auto n = reader.read_varint();
    if (!n) return std::unexpected(std::move(n.error()));
    // Tested before the cast, since -1 would turn into a huge unsigned count. There is no upper
    // limit here, so a caller must bound the result before reserving memory by it.
    if (*n < 0) return fail(ProtocolError::NegativeLength{*n});
    return static_cast<std::size_t>(*n);
}

}  // namespace orvane::protocol::packets::play::clientbound
