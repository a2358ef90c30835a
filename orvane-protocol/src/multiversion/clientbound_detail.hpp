// The clientbound arms: one translation per native packet kind for clients
// other than protocol 47, and the writers they share.
#pragma once

#include "orvane/protocol/multiversion/packet_ids.hpp"
#include "orvane/protocol/multiversion/translator.hpp"
#include "orvane/protocol/writer.hpp"

namespace orvane::protocol::multiversion::detail {

namespace cbp = packets::play::clientbound;

// What an arm works with: the translator, the list it appends to, the client's protocol.
struct Out {
    VersionTranslator& t;
    PacketList& list;
    std::int32_t protocol;

    // The id of a slot of the client's row (-1: the client has no such packet).
    std::int32_t id(cb::Slot slot) const { return t.clientbound_row()[slot]; }
    bool has(cb::Slot slot) const { return id(slot) >= 0; }
    // A payload writer with room for typical packets, on one of the thread's spare buffers.
    static PacketWriter writer(std::size_t capacity = 64) {
        return PacketWriter::reusing(take_payload_buffer(capacity), capacity);
    }
    // Appends the payload under the slot's id; nothing when the client lacks the slot.
    void push(cb::Slot slot, PacketWriter&& w) {
        const std::int32_t i = id(slot);
        if (i >= 0) list.push(i, std::move(w).take());
    }
    void push_native(std::int32_t id_47, PacketWriter&& w) {
        list.push(id_47, std::move(w).take());
    }
};

// Text as a string of the legacy JSON form.
void write_legacy_json(PacketWriter& w, const types::ChatComponent& c);
// The action-bar text of old clients: the component flattened to one legacy string.
void write_flattened_action_bar(PacketWriter& w, const types::ChatComponent& c);
void write_text(PacketWriter& w, const types::ChatComponent& c, std::int32_t protocol);
// Angle byte to degrees.
float angle_degrees(std::int8_t angle);
void write_entity_metadata_entries(Bytes& out, std::int32_t entity_id,
                                   const EntityMetadata& metadata, std::int32_t protocol,
                                   SpawnedEntityKind kind,
                                   std::unordered_set<std::int32_t>& hand_active);
Bytes encode_entity_metadata_packet(std::int32_t entity_id, const EntityMetadata& metadata,
                                    std::int32_t protocol, SpawnedEntityKind kind,
                                    std::unordered_set<std::int32_t>& hand_active);
Bytes encode_entity_equipment_packet(std::int32_t entity_id, std::int16_t slot,
                                     const std::optional<types::ItemStack>& item,
                                     std::int32_t protocol);
Bytes encode_legacy_attack_speed_packet(std::int32_t protocol, std::int32_t entity_id);
void write_inline_sound_event(PacketWriter& w, std::string_view name);

// World: join, respawn, chunks, blocks, particles, explosions, sounds.
void arm(Out& o, const cbp::JoinGame& p);
void arm(Out& o, const cbp::Respawn& p);
ProtocolResult<void> arm(Out& o, const cbp::ChunkData& p);
ProtocolResult<void> arm(Out& o, const cbp::ChunkDataWithBlockEntities& p);
ProtocolResult<void> arm(Out& o, const cbp::MapChunkBulk& p);
void arm(Out& o, const cbp::BlockChange& p);
void arm(Out& o, const cbp::MultiBlockChange& p);
void arm(Out& o, const cbp::UpdateBlockEntity& p);
void arm(Out& o, const cbp::BlockAction& p);
void arm(Out& o, const cbp::UpdateSign& p);
void arm(Out& o, const cbp::Particle& p);
void arm(Out& o, const cbp::Explosion& p);
void arm(Out& o, const cbp::SoundEffect& p);
// Entities.
void arm(Out& o, const cbp::SpawnPlayer& p);
void arm(Out& o, const cbp::SpawnObject& p);
void arm(Out& o, const cbp::SpawnMob& p);
void arm(Out& o, const cbp::CollectItem& p);
void arm(Out& o, const cbp::DestroyEntities& p);
void arm(Out& o, const cbp::AttachEntity& p);
void arm(Out& o, const cbp::Animation& p);
void arm(Out& o, const cbp::EntityVelocity& p);
void arm(Out& o, const cbp::EntityRelMove& p);
void arm(Out& o, const cbp::EntityLook& p);
void arm(Out& o, const cbp::EntityLookRelMove& p);
void arm(Out& o, const cbp::EntityTeleport& p);
void arm(Out& o, const cbp::EntityHeadLook& p);
void arm(Out& o, const cbp::EntityStatus& p);
void arm(Out& o, const cbp::EntityEffect& p);
void arm(Out& o, const cbp::RemoveEntityEffect& p);
void arm(Out& o, const cbp::EntityMetadataPacket& p);
void arm(Out& o, const cbp::EntityEquipment& p);
void arm(Out& o, const cbp::EntityProperties& p);
// Windows.
void arm(Out& o, const cbp::OpenWindow& p);
void arm(Out& o, const cbp::CloseWindow& p);
void arm(Out& o, const cbp::SetSlot& p);
void arm(Out& o, const cbp::WindowItems& p);
void arm(Out& o, const cbp::ConfirmTransaction& p);
void arm(Out& o, const cbp::TransactionPing& p);
void arm(Out& o, const cbp::HeldItemChange& p);
// Chat, titles, tab list, scoreboards.
void arm(Out& o, const cbp::ChatMessage& p);
void arm(Out& o, const cbp::Title& p);
void arm(Out& o, const cbp::TabComplete& p);
void arm(Out& o, const cbp::PluginMessage& p);
void arm(Out& o, const cbp::Disconnect& p);
void arm(Out& o, const cbp::PlayerListItem& p);
void arm(Out& o, const cbp::PlayerListHeaderFooter& p);
void arm(Out& o, const cbp::ScoreboardObjective& p);
void arm(Out& o, const cbp::UpdateScore& p);
void arm(Out& o, const cbp::DisplayScoreboard& p);
void arm(Out& o, const cbp::Teams& p);

// Native forms the translator writes itself for protocol-47 clients.
void native_spawn_object(Out& o, const cbp::SpawnObject& p);
void native_metadata(Out& o, const cbp::EntityMetadataPacket& p);
void native_open_window(Out& o, const cbp::OpenWindow& p);
void native_set_slot(Out& o, const cbp::SetSlot& p);
void native_chat(Out& o, const cbp::ChatMessage& p);
void native_title(Out& o, const cbp::Title& p);
void native_disconnect(Out& o, const cbp::Disconnect& p);
void native_player_list(Out& o, const cbp::PlayerListItem& p);
void native_update_score(Out& o, const cbp::UpdateScore& p);
void native_header_footer(Out& o, const cbp::PlayerListHeaderFooter& p);
void native_update_sign(Out& o, const cbp::UpdateSign& p);
// Signs as update-sign packets and the block entities 1.8 updates, after a column
// whose packet carries none (protocol 47 and below 110); an id of -1 sends none of its kind.
void append_legacy_chunk_follow_up_block_entities(Out& o,
                                                  std::span<const cbp::WireBlockEntity> entities,
                                                  std::int32_t block_entity_id,
                                                  std::int32_t sign_id);
// The entity, window and kind records every protocol keeps.
void record_spawn(VersionTranslator& t, const cbp::SpawnPlayer& p);
void record_spawn(VersionTranslator& t, const cbp::SpawnObject& p);
void record_spawn(VersionTranslator& t, const cbp::SpawnMob& p);
void record_destroy(VersionTranslator& t, const cbp::DestroyEntities& p);
void record_open_window_47(VersionTranslator& t, const cbp::OpenWindow& p);

}  // namespace orvane::protocol::multiversion::detail
