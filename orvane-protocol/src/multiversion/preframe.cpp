// Broadcast pre-framing on a per-thread translator; sound seeds come from a
// process-wide counter so that every group of one sound gets its own.
#include "orvane/protocol/multiversion/preframe.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

#include <atomic>
#include <limits>

namespace orvane::protocol::multiversion {

using namespace types::versions;

namespace cbp = packets::play::clientbound;

namespace {

// Advanced by one atomic add, so two threads cannot draw the same value. The step is odd, so the
// sequence passes through every 64-bit value before it repeats.
std::atomic<std::uint64_t> g_sound_seed{0x9E3779B97F4A7C15ULL};

// Built on a thread's first call and reused afterwards, so callers need no lock. Its state
// outlives the call and belongs to no single connection, so an encoding that depends on one
// player's history must not rely on it.
VersionTranslator& thread_translator() {
    thread_local VersionTranslator translator(kNativeProtocol);
    return translator;
}

std::optional<PacketList> translate(std::int32_t protocol, const packets::PlayClientbound& packet) {
    VersionTranslator& t = thread_translator();
    // The translator still holds the version of the previous call on this thread, so it has to be
    // retargeted before anything is encoded.
    t.retarget(protocol);
    // Drawn once per call and set before encoding, so the same sound translated for two protocols
    // gets two different seeds. Other packets leave the counter alone.
    if (std::holds_alternative<cbp::SoundEffect>(packet))
        t.sound_seed = g_sound_seed.fetch_add(0x9E3779B97F4A7C15ULL);
    auto out = t.encode_play_clientbound(packet);
    // The encoder's error is dropped here; callers only learn that there is no result.
    if (!out) return std::nullopt;
    return std::move(*out);
}

}  // namespace

bool is_stateless_play_clientbound(const packets::PlayClientbound& packet) {
    // Motion is the push given to the receiving player, so an explosion can be shared only when it
    // is zero on all three axes.
    if (const auto* e = std::get_if<cbp::Explosion>(&packet))
        return e->motion_x == 0.0F && e->motion_y == 0.0F && e->motion_z == 0.0F;
    // A column with no sections is an unload: only the position goes out,
    // and the dimension a column's light depends on plays no part.
    if (const auto* c = std::get_if<cbp::ChunkData>(&packet))
        return c->primary_bit_mask == 0 && c->data.empty();
    return std::visit(
        [](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            // This is a deny list: a packet type not named here counts as stateless. A new type
            // whose encoding reads or changes translator state must be added, or it will be
            // encoded against the shared per-thread state.
            return !(
                std::is_same_v<P, cbp::JoinGame> || std::is_same_v<P, cbp::SpawnPosition> ||
                std::is_same_v<P, cbp::Respawn> || std::is_same_v<P, cbp::PlayerPosLook> ||
                std::is_same_v<P, cbp::HeldItemChange> || std::is_same_v<P, cbp::SpawnPlayer> ||
                std::is_same_v<P, cbp::SpawnObject> || std::is_same_v<P, cbp::SpawnMob> ||
                std::is_same_v<P, cbp::DestroyEntities> || std::is_same_v<P, cbp::AttachEntity> ||
                std::is_same_v<P, cbp::EntityMetadataPacket> || std::is_same_v<P, cbp::ChunkData> ||
                std::is_same_v<P, cbp::MapChunkBulk> || std::is_same_v<P, cbp::OpenWindow> ||
                std::is_same_v<P, cbp::CloseWindow> || std::is_same_v<P, cbp::SetSlot> ||
                std::is_same_v<P, cbp::WindowItems> || std::is_same_v<P, cbp::ConfirmTransaction> ||
                std::is_same_v<P, cbp::TabComplete> ||
                std::is_same_v<P, cbp::ChunkDataWithBlockEntities>);
        },
        packet);
}

std::size_t preframe_limit(std::int32_t protocol) {
    // That is 2^21 bytes below 1.17 and 2^23 bytes from 1.17 on.
    return protocol < v1_17 ? 2097152 : 8388608;
}

std::optional<PacketList> encode_play_clientbound_raw_stateless(
    std::int32_t protocol, const packets::PlayClientbound& packet) {
    if (!is_stateless_play_clientbound(packet)) return std::nullopt;
    return translate(protocol, packet);
}

std::optional<std::vector<SharedBytes>> preframe_stateless_broadcast(
    std::int32_t protocol, std::int32_t threshold, const packets::PlayClientbound& packet) {
    // Tested before translating, so a refused packet never reaches the thread's translator.
    if (!is_stateless_play_clientbound(packet)) return std::nullopt;
    auto pairs = translate(protocol, packet);
    if (!pairs) return std::nullopt;
    std::vector<SharedBytes> frames;
    frames.reserve(pairs->size());
    // One packet may translate to several, and their order is kept. If one cannot be framed the
    // whole result is dropped, so a caller never sends half a translation. A translation to no
    // packets gives an empty vector, not nullopt.
    for (const auto& p : *pairs) {
        auto frame =
            try_preframe_packet_with_limit(threshold, preframe_limit(protocol), p.id, p.payload);
        if (!frame || !*frame) return std::nullopt;
        frames.push_back(std::move(*frame));
    }
    return frames;
}

std::optional<SharedBytes> preframe_native_player_destroy(std::int32_t threshold,
                                                          const cbp::DestroyEntities& packet) {
    // Goes straight to translate, because the stateless test refuses DestroyEntities. The version
    // is fixed to the native one.
    auto pairs = translate(kNativeProtocol, packets::PlayClientbound(packet));
    // The caller gets a single frame, so a translation to none or to several counts as failure.
    if (!pairs || pairs->size() != 1) return std::nullopt;
    const auto& p = (*pairs)[0];
    auto frame =
        try_preframe_packet_with_limit(threshold, preframe_limit(kNativeProtocol), p.id, p.payload);
    if (!frame || !*frame) return std::nullopt;
    return std::move(*frame);
}

bool preframe_stateless_packets_into(std::int32_t protocol, std::int32_t threshold,
                                     std::span<const packets::PlayClientbound* const> packets,
                                     Bytes& out) {
    // All packets are tested before the first byte is written, so a refusal here leaves the buffer
    // and the translator untouched.
    for (const auto* p : packets)
        if (!is_stateless_play_clientbound(*p)) return false;
    // The buffer may already hold earlier frames; a failure cuts back to this length and keeps
    // them.
    const std::size_t mark = out.size();
    const std::size_t limit = std::min<std::size_t>(preframe_limit(protocol), kMaxPreframeLimit);
    for (const auto* p : packets) {
        auto pairs = translate(protocol, *p);
        bool ok = pairs.has_value();
        if (ok) {
            for (const auto& pair : *pairs) {
                // A negative threshold turns compression off; zero and above turn it on.
                if (!encode_unencrypted_frame_into(threshold >= 0, threshold, limit, pair.id,
                                                   pair.payload, out)) {
                    ok = false;
                    break;
                }
            }
        }
        if (!ok) {
            out.resize(mark);
            return false;
        }
    }
    return true;
}

std::optional<SharedBytes> preframe_stateless_broadcast_batch(
    std::int32_t protocol, std::int32_t threshold,
    std::span<const packets::PlayClientbound* const> packets) {
    Bytes out;
    // 32 bytes per packet is only a starting capacity, and the buffer grows past it. An empty span
    // succeeds and gives a pointer to an empty buffer.
    out.reserve(packets.size() * 32);
    if (!preframe_stateless_packets_into(protocol, threshold, packets, out)) return std::nullopt;
    return std::make_shared<const Bytes>(std::move(out));
}

}  // namespace orvane::protocol::multiversion
