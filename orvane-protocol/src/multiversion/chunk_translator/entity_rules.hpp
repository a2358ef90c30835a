// The per-kind entry rules of the block-entity converter: signs and banners.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/types/chat/component.hpp"

namespace orvane::protocol::multiversion::chunk {

// One stored sign line: JSON text when it looks like JSON and parses, else legacy text.
types::ChatComponent parse_sign_line_component(std::string_view text);
std::string_view banner_pattern_code_to_modern(std::string_view code);

class KindRules {
public:
    KindRules(std::string_view name, std::int32_t protocol);
    // Copies, replaces, drops or sets the entry aside.
    void entry(NbtEntry&& e, NbtEntries& out);
    // Appends what the kind adds after the walk.
    void complete(NbtEntries& out);

private:
    enum class Kind : std::uint8_t { Other, Sign, Banner };
    Kind kind_;
    std::int32_t protocol_;
    bool front_text_seen_ = false;
    std::array<std::optional<std::string>, 4> lines_;
};

}  // namespace orvane::protocol::multiversion::chunk
