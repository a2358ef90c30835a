// What the configuration phase sends: the brand and the known-packs offer
// first, then the registry data, tags and finish, encoded once per protocol
// and answer and framed once per compression threshold.
#include <algorithm>
#include <array>
#include <tuple>

#include <fmt/format.h>

#include "config_phase/shared_cache.hpp"
#include "orvane/protocol/bungee.hpp"
#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/multiversion/config_phase.hpp"
#include "orvane/protocol/multiversion/registry_codec.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::config_phase {

using namespace types::versions;

namespace {

// Largest size handed to the framing call for the cached lists, 8388608 bytes or 8 MiB. Callers of
// frame_post_known_packs_config_packets choose their own limit instead.
constexpr std::size_t kFrameLimit = 8388608;
// Thresholds are part of the frame key, so the number of protocols alone does not bound that
// cache; this number does.
constexpr std::size_t kStoredFrameListBound = 256;

using PostKey = std::pair<std::int32_t, bool>;
using FrameKey = std::tuple<std::int32_t, bool, std::int32_t>;
using SharedList = std::vector<std::pair<std::int32_t, std::shared_ptr<const Bytes>>>;
using Frames = std::vector<std::shared_ptr<const Bytes>>;

// The function-local static is built on first use, with initialisation that C++ makes thread-safe,
// and lives until the process ends.
SharedCache<PostKey, SharedList>& post_cache() {
    static SharedCache<PostKey, SharedList> cache;
    return cache;
}
SharedCache<FrameKey, Frames>& frame_cache() {
    static SharedCache<FrameKey, Frames> cache;
    return cache;
}

}  // namespace

// Newest release first where several share a protocol, as 1.21.1 before 1.21 for 767. Protocols
// without a case yield an empty list, not an error. The views point at string literals, so they
// outlive the vector.
std::vector<std::string_view> core_pack_versions(std::int32_t protocol) {
    switch (protocol) {
        case 766:
            return {"1.20.6", "1.20.5"};
        case 767:
            return {"1.21.1", "1.21"};
        case 768:
            return {"1.21.3", "1.21.2"};
        case 769:
            return {"1.21.4"};
        case 770:
            return {"1.21.5"};
        case 771:
            return {"1.21.6"};
        case 772:
            return {"1.21.8", "1.21.7"};
        case 773:
            return {"1.21.10", "1.21.9"};
        case 774:
            return {"1.21.11"};
        case 775:
            return {"26.1.2", "26.1.1", "26.1"};
        case 776:
            return {"26.2"};
        case 777:
            return {"26.3"};
        case 778:
            return {"26.4"};
        case 779:
            return {"26.4.1"};
        default:
            return {};
    }
}

PacketList build_pre_known_packs_config_packets(std::int32_t protocol, std::string_view brand) {
    PacketList out;
    out.push_back(
        ConfigClientbound{cbc::PluginMessage{"minecraft:brand", bungeecord::encode_mc_brand(brand)}}
            .encode(protocol));
    // Older clients get the brand alone. A newer protocol that core_pack_versions does not list
    // still gets the offer, with no packs in it.
    if (protocol >= v1_20_5) {
        cbc::SelectKnownPacks offer;
        for (const std::string_view v : core_pack_versions(protocol))
            offer.packs.push_back({"minecraft", "core", std::string(v)});
        out.push_back(ConfigClientbound{std::move(offer)}.encode(protocol));
    }
    return out;
}

bool client_accepted_minecraft_core_pack(const std::vector<KnownPack>& packs,
                                         std::int32_t protocol) {
    // An empty answer means the client accepted nothing, and protocols outside this range count as
    // not accepted whatever the client sent.
    if (protocol < v1_20_5 || protocol > v26_4_1 || packs.empty()) return false;
    const auto offered = core_pack_versions(protocol);
    // One matching pack is enough, and its version must be one offered for this very protocol: for
    // 767, "1.21" counts and "1.21.4" does not.
    return std::any_of(packs.begin(), packs.end(), [&](const KnownPack& p) {
        return p.namespace_ == "minecraft" && p.id == "core" &&
               std::find(offered.begin(), offered.end(), p.version) != offered.end();
    });
}

ProtocolResult<PacketList> build_post_known_packs_config_packets_uncached(std::int32_t protocol,
                                                                          bool core_accepted) {
    if (protocol < v1_20_2)
        return fail(
            ProtocolError::InvalidFrame{fmt::format("no registry data for protocol {}", protocol)});
    PacketList out;
    // Before 1.20.5 the whole codec travels as a single NBT packet and core_accepted changes
    // nothing. Later clients take separate registry packets, whose building depends on that
    // answer.
    if (protocol < v1_20_5) {
        cbc::RegistryData data;
        data.codec = build_legacy_registry_codec_nbt_for_version(protocol);
        out.push_back(ConfigClientbound{std::move(data)}.encode(protocol));
    } else {
        out = build_registry_data_packets(protocol, core_accepted);
    }
    out.push_back(ConfigClientbound{*build_update_tags_packet_cached(protocol)}.encode(protocol));
    // Finish has to stay last, because the client leaves the configuration phase on it and
    // registries or tags sent afterwards would arrive in the wrong state.
    out.push_back(ConfigClientbound{cbc::FinishConfiguration{}}.encode(protocol));
    return out;
}

ProtocolResult<SharedPacketList> build_post_known_packs_config_packets_cached(std::int32_t protocol,
                                                                              bool core_accepted) {
    // Protocols above the newest listed one all share its key, so unlisted numbers add no entries
    // of their own.
    const PostKey key{std::min(protocol, kNewestListedProtocol), core_accepted};
    if (auto hit = post_cache().find(key)) return hit;
    auto built = build_post_known_packs_config_packets_uncached(protocol, core_accepted);
    // Failures are not stored, so the next call with the same key builds again.
    if (!built) return fail(std::move(built).error());
    auto list = std::make_shared<SharedList>();
    // Payloads are moved, not copied, into shared immutable buffers that the framing step reads
    // later.
    for (auto& [id, payload] : *built)
        list->emplace_back(id, std::make_shared<const Bytes>(std::move(payload)));
    return post_cache().insert(key, std::move(list));
}

ProtocolResult<PacketList> build_post_known_packs_config_packets(std::int32_t protocol,
                                                                 bool core_accepted) {
    auto shared = build_post_known_packs_config_packets_cached(protocol, core_accepted);
    if (!shared) return fail(std::move(shared).error());
    PacketList out;
    // Copies every payload, so the caller may change the result without touching the cached list.
    // The cached variant avoids that cost.
    for (const auto& [id, payload] : **shared) out.emplace_back(id, *payload);
    return out;
}

ProtocolResult<FrameList> build_post_known_packs_config_preframed(std::int32_t protocol,
                                                                  bool core_accepted,
                                                                  std::int32_t threshold) {
    // Every negative threshold becomes -1, so -1 and -5 find the same entry and frame alike.
    const std::int32_t t = threshold < 0 ? -1 : threshold;
    const FrameKey key{std::min(protocol, kNewestListedProtocol), core_accepted, t};
    if (auto hit = frame_cache().find(key)) return hit;
    auto frames = frame_post_known_packs_config_packets(protocol, core_accepted, t, kFrameLimit);
    if (!frames) return fail(std::move(frames).error());
    return frame_cache().insert_within(key, std::move(*frames), kStoredFrameListBound - 1);
}

// Does not store its result, since limit is not part of FrameKey;
// build_post_known_packs_config_preframed does so for its one fixed limit.
ProtocolResult<FrameList> frame_post_known_packs_config_packets(std::int32_t protocol,
                                                                bool core_accepted,
                                                                std::int32_t threshold,
                                                                std::size_t limit) {
    auto list = build_post_known_packs_config_packets_cached(protocol, core_accepted);
    if (!list) return fail(std::move(list).error());
    auto frames = std::make_shared<Frames>();
    for (const auto& [id, payload] : **list) {
        // Entries with a negative id are left out, so there can be fewer frames than packets.
        if (id < 0) continue;
        auto frame = try_preframe_packet_with_limit(threshold, limit, id, *payload);
        // One packet that cannot be framed fails the whole call, and the frames made so far are
        // dropped, so no caller sees a partial sequence.
        if (!frame) return fail(std::move(frame).error());
        frames->push_back(std::move(*frame));
    }
    return FrameList(std::move(frames));
}

// Counts stored frame lists, one per key of protocol, answer and threshold, not single frames.
std::size_t post_known_packs_preframed_cache_size() {
    return frame_cache().size();
}

}  // namespace orvane::protocol::multiversion::config_phase
