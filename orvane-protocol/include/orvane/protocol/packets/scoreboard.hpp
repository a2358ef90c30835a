// The tab-list, team and sidebar payloads of the clientbound play packets:
// PlayerListAction, TeamMode and the three scoreboard records. Their texts
// may be any length here; the encoder cuts them to the client's limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/types/chat.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::protocol::packets::play::clientbound {

struct PlayerListAddEntry {
    common::Uuid uuid;
    std::string name;  // written whole; a client reads at most 16 units
    std::vector<types::ProfileProperty> properties;
    types::GameMode game_mode;
    std::int32_t ping = 0;
    std::optional<types::ChatComponent> display_name;
    friend bool operator==(const PlayerListAddEntry&, const PlayerListAddEntry&) = default;
};

namespace player_list {
struct GameModeEntry {
    common::Uuid uuid;
    types::GameMode game_mode;
    friend bool operator==(const GameModeEntry&, const GameModeEntry&) = default;
};
struct LatencyEntry {
    common::Uuid uuid;
    std::int32_t ping = 0;
    friend bool operator==(const LatencyEntry&, const LatencyEntry&) = default;
};
struct DisplayNameEntry {
    common::Uuid uuid;
    std::optional<types::ChatComponent> display_name;
    friend bool operator==(const DisplayNameEntry&, const DisplayNameEntry&) = default;
};

struct AddPlayer {
    std::vector<PlayerListAddEntry> entries;
    friend bool operator==(const AddPlayer&, const AddPlayer&) = default;
};
struct UpdateGameMode {
    std::vector<GameModeEntry> entries;
    friend bool operator==(const UpdateGameMode&, const UpdateGameMode&) = default;
};
struct UpdateLatency {
    std::vector<LatencyEntry> entries;
    friend bool operator==(const UpdateLatency&, const UpdateLatency&) = default;
};
struct UpdateDisplayName {
    std::vector<DisplayNameEntry> entries;
    friend bool operator==(const UpdateDisplayName&, const UpdateDisplayName&) = default;
};
struct RemovePlayer {
    std::vector<common::Uuid> entries;
    friend bool operator==(const RemovePlayer&, const RemovePlayer&) = default;
};
}  // namespace player_list

// The alternative's index is the action number on the wire.
using PlayerListAction =
    std::variant<player_list::AddPlayer, player_list::UpdateGameMode, player_list::UpdateLatency,
                 player_list::UpdateDisplayName, player_list::RemovePlayer>;

namespace team {
// Cut on the wire: display name 32, prefix and suffix 16, visibility 32,
// each player name 40.
struct Create {
    std::string display_name;
    std::string prefix;
    std::string suffix;
    std::uint8_t friendly_fire = 0;
    std::string name_tag_visibility;
    std::int8_t color = 0;
    std::vector<std::string> players;
    friend bool operator==(const Create&, const Create&) = default;
};
struct Remove {
    friend bool operator==(const Remove&, const Remove&) = default;
};
struct UpdateInfo {
    std::string display_name;
    std::string prefix;
    std::string suffix;
    std::uint8_t friendly_fire = 0;
    std::string name_tag_visibility;
    std::int8_t color = 0;
    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};
struct AddPlayers {
    std::vector<std::string> players;
    friend bool operator==(const AddPlayers&, const AddPlayers&) = default;
};
struct RemovePlayers {
    std::vector<std::string> players;
    friend bool operator==(const RemovePlayers&, const RemovePlayers&) = default;
};
}  // namespace team

// The alternative's index is the mode number on the wire.
using TeamMode = std::variant<team::Create, team::Remove, team::UpdateInfo, team::AddPlayers,
                              team::RemovePlayers>;

enum class ScoreboardObjectiveMode : std::uint8_t { Create = 0, Remove = 1, UpdateDisplay = 2 };
enum class UpdateScoreAction : std::uint8_t { Set = 0, Remove = 1 };

}  // namespace orvane::protocol::packets::play::clientbound
