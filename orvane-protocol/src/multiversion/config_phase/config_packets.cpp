// Codecs of the configuration-state packets, with their ids per protocol.
#include <algorithm>

#include <fmt/format.h>

#include "orvane/protocol/multiversion/config_phase.hpp"
#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "orvane/protocol/multiversion/version.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::config_phase {

using namespace types::versions;

namespace {

// Limits in bytes for data that is copied out of a packet. Plug-in and click payloads run to the
// end of the packet, while a cookie has a length of its own. A size equal to the limit still
// passes.
constexpr std::size_t kMaxPluginData = 32767;
constexpr std::size_t kMaxCookie = 5120;
constexpr std::size_t kMaxClickPayload = 65536;
// The two directions of the known packs exchange share decode_known_packs, which gets the matching
// limit as its argument.
constexpr std::size_t kMaxServerboundPacks = 64;
constexpr std::size_t kMaxClientboundPacks = 256;
constexpr std::size_t kMaxText = 32767;
// These bound counts of elements, not bytes, and are checked by read_count before the loop starts.
// The tag limits apply per level: kMaxTags for one registry and kMaxTagIds for one tag.
constexpr std::int32_t kMaxRegistryEntries = 16384;
constexpr std::int32_t kMaxTagRegistries = 128;
constexpr std::int32_t kMaxTags = 4096;
constexpr std::int32_t kMaxTagIds = 65536;

std::string version_text(std::int32_t protocol) {
    return ProtocolVersion::unchecked(protocol).to_string();
}

// The cast makes a negative id print as its 32 bits, so -1 reads 0xFFFFFFFF. Small ids are padded
// to two digits, as in 0x05.
ProtocolError unknown(std::string_view family, std::int32_t id, std::int32_t protocol) {
    return ProtocolError::InvalidFrame{fmt::format("unknown {} 0x{:02X} for {}", family,
                                                   static_cast<std::uint32_t>(id),
                                                   version_text(protocol))};
}

// Compares the size before copying anything. It consumes the rest of the packet, so it can only be
// used for the last field.
ProtocolResult<Bytes> rest_within(PacketReader& r, std::size_t max) {
    if (r.remaining() > max) return fail(ProtocolError::PacketTooLarge{r.remaining(), max});
    return r.read_remaining_vec();
}

// The fields are read in the order in which encode writes them. The first one that cannot be read
// ends the call with its error, and no partly filled packet is returned. The chat mode and main
// hand are passed on as the numbers received.
ProtocolResult<sb::ClientInformation> read_client_information(PacketReader& r,
                                                              std::int32_t protocol) {
    sb::ClientInformation p;
    auto locale = r.read_string_bounded(16);
    if (!locale) return fail(locale.error());
    p.locale = std::move(*locale);
    auto view = r.read_u8();
    if (!view) return fail(view.error());
    p.view_distance = *view;
    auto chat = r.read_varint();
    if (!chat) return fail(chat.error());
    p.chat_mode = *chat;
    auto colors = r.read_bool();
    if (!colors) return fail(colors.error());
    p.chat_colors = *colors;
    auto skin = r.read_u8();
    if (!skin) return fail(skin.error());
    p.displayed_skin_parts = *skin;
    auto hand = r.read_varint();
    if (!hand) return fail(hand.error());
    p.main_hand = *hand;
    auto filtering = r.read_bool();
    if (!filtering) return fail(filtering.error());
    p.enable_text_filtering = *filtering;
    auto listings = r.read_bool();
    if (!listings) return fail(listings.error());
    p.allow_server_listings = *listings;
    // A packet of 1.21.2 or later that ends before this field is accepted and leaves the value
    // empty. When encoding, an empty value is written as 0.
    if (protocol >= v1_21_2 && !r.empty()) {
        auto particles = r.read_varint();
        if (!particles) return fail(particles.error());
        p.particle_status = *particles;
    }
    return p;
}

// Keeps two cases apart: without the flag the payload stays unset, while a flag with length 0
// gives a payload that is set but empty. encode turns the two back into different bytes.
ProtocolResult<sb::CookieResponse> read_cookie(PacketReader& r) {
    sb::CookieResponse p;
    auto key = r.read_string_bounded(256);
    if (!key) return fail(key.error());
    p.key = std::move(*key);
    auto has = r.read_bool();
    if (!has) return fail(has.error());
    if (!*has) return p;
    auto len = r.read_varint();
    if (!len) return fail(len.error());
    // Has to come before the cast below, which would turn -1 into a huge unsigned number and
    // report the wrong error.
    if (*len < 0) return fail(ProtocolError::NegativeLength{*len});
    if (static_cast<std::size_t>(*len) > kMaxCookie)
        return fail(ProtocolError::PacketTooLarge{static_cast<std::size_t>(*len), kMaxCookie});
    auto bytes = r.read_bytes(static_cast<std::size_t>(*len));
    if (!bytes) return fail(bytes.error());
    // Copied so that the packet owns its bytes and does not depend on the buffer being read.
    p.payload = Bytes(bytes->begin(), bytes->end());
    return p;
}

ProtocolResult<sb::PluginMessage> read_plugin(PacketReader& r) {
    auto channel = r.read_string_bounded(256);
    if (!channel) return fail(channel.error());
    // The data has no length in front; it is whatever remains after the channel name.
    auto data = rest_within(r, kMaxPluginData);
    if (!data) return fail(data.error());
    return sb::PluginMessage{std::move(*channel), std::move(*data)};
}

ProtocolResult<sb::ResourcePackResponse> read_pack_response(PacketReader& r,
                                                            std::int32_t protocol) {
    sb::ResourcePackResponse p;
    // From 1.20.3 the answer names its pack by 16 raw bytes before the result. For older clients
    // pack_id keeps its initial value.
    if (protocol >= v1_20_3) {
        auto id = r.read_bytes(16);
        if (!id) return fail(id.error());
        std::copy(id->begin(), id->end(), p.pack_id.begin());
    }
    auto result = r.read_varint();
    if (!result) return fail(result.error());
    p.result = *result;
    return p;
}

ProtocolResult<sb::CustomClickAction> read_click(PacketReader& r) {
    auto id = r.read_string_bounded(256);
    if (!id) return fail(id.error());
    // The payload is kept as raw bytes and not parsed here, so encode can write it back unchanged.
    auto payload = rest_within(r, kMaxClickPayload);
    if (!payload) return fail(payload.error());
    return sb::CustomClickAction{std::move(*id), std::move(*payload)};
}

// A count within `max`; the failure names what was counted.
ProtocolResult<std::int32_t> read_count(PacketReader& r, std::int32_t max, std::string_view what) {
    // Zero is a valid count, and so is one equal to the limit. A tag count of 5000 fails with
    // "UpdateTags tag count 5000 exceeds maximum 4096".
    auto count = r.read_varint();
    if (!count) return fail(count.error());
    if (*count < 0) return fail(ProtocolError::NegativeLength{*count});
    if (*count > max)
        return fail(ProtocolError::InvalidFrame{
            fmt::format("{} count {} exceeds maximum {}", what, *count, max)});
    return *count;
}

// Never reserved past `cap`: the list grows as elements arrive.
std::size_t reserve_for(std::int32_t count, std::size_t cap) {
    return std::min(static_cast<std::size_t>(count), cap);
}

ProtocolResult<cbc::RegistryData> read_registry_data(PacketReader& r, std::int32_t protocol) {
    cbc::RegistryData p;
    // Before 1.20.5 a single packet holds all registries in one NBT value, which is kept as raw
    // bytes. A set codec is also how encode later recognises this form.
    if (protocol < v1_20_5) {
        p.codec = r.read_remaining_vec();
        return p;
    }
    auto registry = r.read_string_bounded(kMaxText);
    if (!registry) return fail(registry.error());
    p.registry = std::move(*registry);
    auto count = read_count(r, kMaxRegistryEntries, "RegistryData entry");
    if (!count) return fail(count.error());
    p.entries.reserve(reserve_for(*count, 4096));
    for (std::int32_t i = 0; i < *count; ++i) {
        RegistryEntry e;
        auto id = r.read_string_bounded(kMaxText);
        if (!id) return fail(id.error());
        e.id = std::move(*id);
        // An entry may come without data, when only its id is announced. e.data then stays unset,
        // and encode writes the flag as 0 again.
        auto has = r.read_bool();
        if (!has) return fail(has.error());
        if (*has) {
            // The NBT has no length in front, so the reader has to walk through exactly one tag to
            // find where the next entry starts. The bytes passed over become the entry's data.
            auto data = skip_single_nameless_nbt_tag(r);
            if (!data) return fail(data.error());
            e.data = std::move(*data);
        }
        p.entries.push_back(std::move(e));
    }
    return p;
}

// Three nested lists: registries, the tags of each, and the numeric ids of each tag. Every level
// checks its count before reading, and an error at any depth discards the whole packet.
ProtocolResult<cbc::UpdateTags> read_update_tags(PacketReader& r) {
    cbc::UpdateTags p;
    auto registries = read_count(r, kMaxTagRegistries, "UpdateTags registry");
    if (!registries) return fail(registries.error());
    // Reserved in full, as the count is at most 128. The inner lists can announce far more and go
    // through reserve_for.
    p.registries.reserve(static_cast<std::size_t>(*registries));
    for (std::int32_t i = 0; i < *registries; ++i) {
        RegistryTags set;
        auto name = r.read_string_bounded(kMaxText);
        if (!name) return fail(name.error());
        set.registry = std::move(*name);
        auto tags = read_count(r, kMaxTags, "UpdateTags tag");
        if (!tags) return fail(tags.error());
        set.tags.reserve(reserve_for(*tags, 1024));
        for (std::int32_t t = 0; t < *tags; ++t) {
            Tag tag;
            auto tag_name = r.read_string_bounded(kMaxText);
            if (!tag_name) return fail(tag_name.error());
            tag.name = std::move(*tag_name);
            auto ids = read_count(r, kMaxTagIds, "UpdateTags entry");
            if (!ids) return fail(ids.error());
            // A tag may list up to 65536 ids, but no more than 4096 are reserved in advance. An
            // empty tag is valid and skips the loop.
            tag.ids.reserve(reserve_for(*ids, 4096));
            for (std::int32_t k = 0; k < *ids; ++k) {
                auto id = r.read_varint();
                if (!id) return fail(id.error());
                tag.ids.push_back(*id);
            }
            set.tags.push_back(std::move(tag));
        }
        p.registries.push_back(std::move(set));
    }
    return p;
}

// The channel name may be longer than in the other direction, up to 32767 instead of 256, and the
// data takes all that is left.
ProtocolResult<cbc::PluginMessage> read_clientbound_plugin(PacketReader& r) {
    auto channel = r.read_string_bounded(kMaxText);
    if (!channel) return fail(channel.error());
    return cbc::PluginMessage{std::move(*channel), r.read_remaining_vec()};
}

// Lets each reader return its own packet type: a success is moved into the variant and an error is
// passed on unchanged.
template <class T>
ProtocolResult<ConfigClientbound> wrap_clientbound(ProtocolResult<T> r) {
    if (!r) return fail(std::move(r).error());
    return ConfigClientbound{std::move(*r)};
}

// The serverbound counterpart, separate because the result is a different variant.
template <class T>
ProtocolResult<ConfigServerbound> wrap(ProtocolResult<T> r) {
    if (!r) return fail(std::move(r).error());
    return ConfigServerbound{std::move(*r)};
}

// The length counts bytes, not characters: a single "é" in UTF-8 is written with length 2.
void write_string(Bytes& out, std::string_view s) {
    append_varint(out, static_cast<std::int32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Highest byte first, so the value 1 becomes seven zero bytes and 01. Callers cast signed ids to
// unsigned, which keeps their bits: -1 is eight times FF.
void write_be64(Bytes& out, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The four-byte form, used for the ids of ping and pong.
void write_be32(Bytes& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes what decode_known_packs reads, with the three strings in the same order. No limit is
// applied on this side.
void write_packs(Bytes& out, const std::vector<KnownPack>& packs) {
    append_varint(out, static_cast<std::int32_t>(packs.size()));
    for (const KnownPack& p : packs) {
        write_string(out, p.namespace_);
        write_string(out, p.id);
        write_string(out, p.version);
    }
}

}  // namespace

// Used by both directions with their own limits. An exact count of max passes, and an empty list
// is valid.
ProtocolResult<std::vector<KnownPack>> decode_known_packs(PacketReader& r, std::size_t max) {
    auto count = r.read_varint();
    if (!count) return fail(count.error());
    if (*count < 0) return fail(ProtocolError::NegativeLength{*count});
    if (static_cast<std::size_t>(*count) > max)
        return fail(ProtocolError::InvalidFrame{
            fmt::format("known packs count {} exceeds maximum {}", *count, max)});
    std::vector<KnownPack> packs;
    // Reserving in full is bounded by max, which is 64 or 256 for the callers in this file.
    packs.reserve(static_cast<std::size_t>(*count));
    for (std::int32_t i = 0; i < *count; ++i) {
        KnownPack p;
        // The order of the pointers is the order on the wire: namespace, id, version. Changing it
        // would put the strings into the wrong fields without any error.
        for (std::string* field : {&p.namespace_, &p.id, &p.version}) {
            auto s = r.read_string_bounded(256);
            if (!s) return fail(s.error());
            *field = std::move(*s);
        }
        packs.push_back(std::move(p));
    }
    return packs;
}

// Protocol 1.20.5 put the cookie response at 0x01 and moved the later packets up by one. There is
// one table for each side of that change, so the same id can mean different packets: 0x03 is a
// keep-alive before it and the acknowledged finish after it. The ids must match those returned by
// encode.
ProtocolResult<ConfigServerbound> ConfigServerbound::decode(std::int32_t id, ByteView payload,
                                                            std::int32_t protocol) {
    PacketReader r(payload);
    if (protocol < v1_20_5) {
        switch (id) {
            case 0x00:
                return wrap(read_client_information(r, protocol));
            case 0x01:
                return wrap(read_plugin(r));
            case 0x02:
                // This packet has no body, so nothing is read.
                return ConfigServerbound{sb::AcknowledgeFinishConfiguration{}};
            case 0x03: {
                auto v = r.read_i64();
                if (!v) return fail(v.error());
                return ConfigServerbound{sb::KeepAlive{*v}};
            }
            case 0x04: {
                auto v = r.read_i32();
                if (!v) return fail(v.error());
                return ConfigServerbound{sb::Pong{*v}};
            }
            case 0x05:
                return wrap(read_pack_response(r, protocol));
            default:
                return fail(unknown("ConfigServerbound", id, protocol));
        }
    }
    // Reached only from 1.20.5 on, since every case of the table above returns.
    switch (id) {
        case 0x00:
            return wrap(read_client_information(r, protocol));
        case 0x01:
            return wrap(read_cookie(r));
        case 0x02:
            return wrap(read_plugin(r));
        case 0x03:
            return ConfigServerbound{sb::AcknowledgeFinishConfiguration{}};
        case 0x04: {
            auto v = r.read_i64();
            if (!v) return fail(v.error());
            return ConfigServerbound{sb::KeepAlive{*v}};
        }
        case 0x05: {
            auto v = r.read_i32();
            if (!v) return fail(v.error());
            return ConfigServerbound{sb::Pong{*v}};
        }
        case 0x06:
            return wrap(read_pack_response(r, protocol));
        case 0x07: {
            auto packs = decode_known_packs(r, kMaxServerboundPacks);
            if (!packs) return fail(packs.error());
            return ConfigServerbound{sb::SelectKnownPacks{std::move(*packs)}};
        }
        // The id exists only from 1.21.6 on. For older clients the break leads to the unknown
        // error at the end, as it does for 0x09 below 1.21.9.
        case 0x08:
            if (protocol >= v1_21_6) return wrap(read_click(r));
            break;
        case 0x09:
            if (protocol >= v1_21_9) return ConfigServerbound{sb::AcceptCodeOfConduct{}};
            break;
        default:
            break;
    }
    return fail(unknown("ConfigServerbound", id, protocol));
}

// Tags and known packs are recognised first, because their ids moved several times. The remaining
// packets only shifted by one and are handled through a common number.
ProtocolResult<ConfigClientbound> ConfigClientbound::decode(std::int32_t id, ByteView payload,
                                                            std::int32_t protocol) {
    PacketReader r(payload);
    const bool newer = protocol >= v1_20_5;
    // Gives 0x08 for 1.20.2, 0x09 for 1.20.3, 0x0D from 1.20.5 and 0x0E from v26_3. encode holds
    // the same list for UpdateTags and must change together with this one.
    const std::int32_t tags_id = protocol < v1_20_3    ? 0x08
                                 : protocol == v1_20_3 ? 0x09
                                 : protocol < v26_3    ? 0x0D
                                                       : 0x0E;
    if (id == tags_id) return wrap_clientbound(read_update_tags(r));
    // Known packs come directly after the tags, so 0x0E means known packs before v26_3 and tags
    // from then on. Both tests depend on the protocol to keep the two apart.
    if (newer && id == (protocol < v26_3 ? 0x0E : 0x0F)) {
        auto packs = decode_known_packs(r, kMaxClientboundPacks);
        if (!packs) return fail(packs.error());
        return ConfigClientbound{cbc::SelectKnownPacks{std::move(*packs)}};
    }
    // Plug-in message, disconnect, finish, keep-alive, ping, registry data: 0x00 to 0x05
    // below 766, then 0x01 to 0x05 and 0x07.
    std::int32_t kind = -1;
    if (!newer && id >= 0x00 && id <= 0x05) kind = id;
    // Undoes the shift of 1.20.5: a keep-alive is 0x03 before and 0x04 after, and both give kind
    // 3.
    if (newer && id >= 0x01 && id <= 0x05) kind = id - 1;
    // Registry data does not follow the shift by one: it went from 0x05 to 0x07, past an id that
    // is not decoded here.
    if (newer && id == 0x07) kind = 5;
    switch (kind) {
        case 0:
            return wrap_clientbound(read_clientbound_plugin(r));
        case 1: {
            // Takes the protocol because the form of a text component on the wire depends on it:
            // JSON before 1.20.3 and NBT from there on.
            auto reason = read_text_component(r, protocol);
            if (!reason) return fail(reason.error());
            return ConfigClientbound{cbc::Disconnect{std::move(*reason)}};
        }
        case 2:
            return ConfigClientbound{cbc::FinishConfiguration{}};
        case 3: {
            auto v = r.read_i64();
            if (!v) return fail(v.error());
            return ConfigClientbound{cbc::KeepAlive{*v}};
        }
        case 4: {
            auto v = r.read_i32();
            if (!v) return fail(v.error());
            return ConfigClientbound{cbc::Ping{*v}};
        }
        case 5:
            return wrap_clientbound(read_registry_data(r, protocol));
        default:
            break;
    }
    return fail(unknown("ConfigClientbound", id, protocol));
}

// The visitor appends the body to out and returns the packet id. An id of -1 means that the
// protocol has no such packet. The body may already hold bytes in that case, so a caller has to
// look at the id before using them.
std::pair<std::int32_t, Bytes> ConfigServerbound::encode(std::int32_t protocol) const {
    const bool newer = protocol >= v1_20_5;
    Bytes out;
    const std::int32_t id = std::visit(
        [&](const auto& p) -> std::int32_t {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, sb::ClientInformation>) {
                write_string(out, p.locale);
                out.push_back(p.view_distance);
                append_varint(out, p.chat_mode);
                out.push_back(p.chat_colors ? 1 : 0);
                out.push_back(p.displayed_skin_parts);
                append_varint(out, p.main_hand);
                out.push_back(p.enable_text_filtering ? 1 : 0);
                out.push_back(p.allow_server_listings ? 1 : 0);
                // From 1.21.2 the field is always written, even if the packet was decoded from one
                // that ended without it.
                if (protocol >= v1_21_2) append_varint(out, p.particle_status.value_or(0));
                return 0x00;
            } else if constexpr (std::is_same_v<T, sb::CookieResponse>) {
                write_string(out, p.key);
                // The flag tells a missing payload from an empty one: missing is the byte 0, empty
                // is 1 followed by length 0.
                out.push_back(p.payload ? 1 : 0);
                if (p.payload) {
                    append_varint(out, static_cast<std::int32_t>(p.payload->size()));
                    out.insert(out.end(), p.payload->begin(), p.payload->end());
                }
                // Cookies came with 1.20.5, so there is no id for older protocols. The body has
                // been written by then all the same.
                return newer ? 0x01 : -1;
            } else if constexpr (std::is_same_v<T, sb::PluginMessage>) {
                write_string(out, p.channel);
                out.insert(out.end(), p.data.begin(), p.data.end());
                return newer ? 0x02 : 0x01;
            } else if constexpr (std::is_same_v<T, sb::AcknowledgeFinishConfiguration>) {
                return newer ? 0x03 : 0x02;
            } else if constexpr (std::is_same_v<T, sb::KeepAlive>) {
                write_be64(out, static_cast<std::uint64_t>(p.id));
                return newer ? 0x04 : 0x03;
            } else if constexpr (std::is_same_v<T, sb::Pong>) {
                write_be32(out, static_cast<std::uint32_t>(p.id));
                return newer ? 0x05 : 0x04;
            } else if constexpr (std::is_same_v<T, sb::ResourcePackResponse>) {
                // Same condition as in read_pack_response. If only one of them changed, the 16
                // bytes would be taken for the result or the other way round.
                if (protocol >= v1_20_3) out.insert(out.end(), p.pack_id.begin(), p.pack_id.end());
                append_varint(out, p.result);
                return newer ? 0x06 : 0x05;
            } else if constexpr (std::is_same_v<T, sb::SelectKnownPacks>) {
                // Returns before writing, so here -1 comes with an empty body.
                if (!newer) return -1;
                write_packs(out, p.packs);
                return 0x07;
            } else if constexpr (std::is_same_v<T, sb::CustomClickAction>) {
                write_string(out, p.id);
                out.insert(out.end(), p.payload.begin(), p.payload.end());
                return protocol >= v1_21_6 ? 0x08 : -1;
            } else {
                // Takes whatever type is left, the accepted code of conduct, which has no body. A
                // type added to the variant without a branch of its own would end up here and go
                // out as 0x09.
                return protocol >= v1_21_9 ? 0x09 : -1;
            }
        },
        value);
    return {id, std::move(out)};
}

// Works like the serverbound encode, with -1 for a packet the protocol lacks. The ids are the
// reverse of the mapping in ConfigClientbound::decode.
std::pair<std::int32_t, Bytes> ConfigClientbound::encode(std::int32_t protocol) const {
    const bool newer = protocol >= v1_20_5;
    Bytes out;
    const std::int32_t id = std::visit(
        [&](const auto& p) -> std::int32_t {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, cbc::PluginMessage>) {
                write_string(out, p.channel);
                out.insert(out.end(), p.data.begin(), p.data.end());
                return newer ? 0x01 : 0x00;
            } else if constexpr (std::is_same_v<T, cbc::Disconnect>) {
                // The reason is written in the form the given protocol reads, so a component
                // decoded for one version can be sent to another.
                write_text_component(out, p.reason, protocol);
                return newer ? 0x02 : 0x01;
            } else if constexpr (std::is_same_v<T, cbc::FinishConfiguration>) {
                return newer ? 0x03 : 0x02;
            } else if constexpr (std::is_same_v<T, cbc::KeepAlive>) {
                write_be64(out, static_cast<std::uint64_t>(p.id));
                return newer ? 0x04 : 0x03;
            } else if constexpr (std::is_same_v<T, cbc::Ping>) {
                write_be32(out, static_cast<std::uint32_t>(p.id));
                return newer ? 0x05 : 0x04;
            } else if constexpr (std::is_same_v<T, cbc::RegistryData>) {
                // The layout follows from whether codec is set, not from the protocol. A packet
                // decoded before 1.20.5 has one, and its bytes are copied as they are.
                if (p.codec) {
                    out.insert(out.end(), p.codec->begin(), p.codec->end());
                } else {
                    write_string(out, p.registry);
                    append_varint(out, static_cast<std::int32_t>(p.entries.size()));
                    for (const RegistryEntry& e : p.entries) {
                        write_string(out, e.id);
                        // An entry without data sends only its id and a 0. If present, the data
                        // follows without a length, as the reader finds its end from the NBT
                        // itself.
                        out.push_back(e.data ? 1 : 0);
                        if (e.data) out.insert(out.end(), e.data->begin(), e.data->end());
                    }
                }
                return newer ? 0x07 : 0x05;
            } else if constexpr (std::is_same_v<T, cbc::UpdateTags>) {
                append_varint(out, static_cast<std::int32_t>(p.registries.size()));
                for (const RegistryTags& set : p.registries) {
                    write_string(out, set.registry);
                    append_tag_list(out, set.tags);
                }
                // Has to agree with tags_id in decode, step by step.
                return protocol < v1_20_3    ? 0x08
                       : protocol == v1_20_3 ? 0x09
                       : protocol < v26_3    ? 0x0D
                                             : 0x0E;
            } else {
                // The last type, the known packs, does not exist before 1.20.5. The return comes
                // before anything is written.
                if (!newer) return -1;
                write_packs(out, p.packs);
                return protocol < v26_3 ? 0x0E : 0x0F;
            }
        },
        value);
    return {id, std::move(out)};
}

// Leaves codec unset, so encode writes the layout with a registry name and entries. That layout
// belongs to 1.20.5 and later: for an older protocol read_registry_data would take the same bytes
// for one codec.
std::pair<std::int32_t, Bytes> per_registry_packet(std::int32_t protocol, std::string registry,
                                                   std::vector<RegistryEntry> entries) {
    cbc::RegistryData data;
    data.registry = std::move(registry);
    data.entries = std::move(entries);
    return ConfigClientbound{std::move(data)}.encode(protocol);
}

}  // namespace orvane::protocol::multiversion::config_phase
