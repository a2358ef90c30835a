// The per-kind entry rules of the block-entity converter: signs, banners,
// skulls and mob spawners.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/types/chat/component.hpp"

namespace orvane::protocol::multiversion::chunk {

// 0 to 3 for the keys "Text1" to "Text4", else -1.
int text_line(std::string_view key);
// The text without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);
// One stored sign line: JSON text when it looks like JSON and parses, else legacy text.
types::ChatComponent parse_sign_line_component(std::string_view text);
std::string_view banner_pattern_code_to_modern(std::string_view code);

// A UUID text (32 digits, hyphenated, braced or "urn:uuid:") as four big-endian words.
std::optional<std::array<std::int32_t, 4>> parse_uuid_to_int_array(std::string_view text);
// Up to 16 bytes from 0x21 to 0x7E, in order; nothing when none is left.
std::optional<std::string> sanitize_profile_name(std::string_view text);
// A 1.8 entity name as the entity id of the protocol ("minecraft:..." from 315).
std::string legacy_mob_name_for_protocol(std::string_view name, std::int32_t protocol);

// Handles one entry of a skull; false when the entry is to be copied unchanged.
bool skull_entry(NbtEntry& e, std::int32_t protocol, NbtEntries& out);

// What a mob spawner sets aside during the walk and appends after it.
struct SpawnerState {
    std::optional<std::string> entity_id;
    std::optional<NbtValue> spawn_data;
    // True when the entry was set aside or dropped.
    bool entry(NbtEntry& e, std::int32_t protocol);
    void complete(std::int32_t protocol, NbtEntries& out);
};

class KindRules {
public:
    KindRules(std::string_view name, std::int32_t protocol);
    // Copies, replaces, drops or sets the entry aside.
    void entry(NbtEntry&& e, NbtEntries& out);
    // Appends what the kind adds after the walk.
    void complete(NbtEntries& out);

private:
    enum class Kind : std::uint8_t { Other, Sign, Banner, Skull, Spawner };
    Kind kind_;
    std::int32_t protocol_;
    bool front_text_seen_ = false;
    std::array<std::optional<std::string>, 4> lines_;
    SpawnerState spawner_;
};

}  // namespace orvane::protocol::multiversion::chunk
