// Schematic files: boxes of 1.8 block states read from the legacy layout
// ("Blocks", "Data", "AddBlocks") or the palette layout ("Palette",
// "BlockData"), written in the legacy layout, and pasted into a world.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "orvane/nbt/io.hpp"
#include "orvane/nbt/tag.hpp"
#include "orvane/types/position.hpp"

namespace orvane::world {

class World;

inline constexpr std::uint64_t MAX_SCHEMATIC_VOLUME = 67'108'864;

class SchematicError {
public:
    enum class Kind : std::uint8_t {
        Io,
        Nbt,
        MissingField,
        InvalidDimensions,
        ArrayLengthMismatch,
        InvalidVarInt
    };

    static SchematicError io(std::error_code ec);
    static SchematicError nbt(nbt::NbtError e);
    static SchematicError missing_field(std::string key);
    static SchematicError invalid_dimensions(std::int16_t w, std::int16_t h, std::int16_t l);
    static SchematicError array_length_mismatch(std::string key, std::uint64_t expected,
                                                std::uint64_t actual);
    static SchematicError invalid_varint(std::int64_t value, std::size_t position);

    Kind kind() const { return kind_; }
    std::string message() const;

private:
    explicit SchematicError(Kind k) : kind_(k) {}
    Kind kind_;
    std::string text_;
    std::array<std::int64_t, 3> values_{};
};

template <class T>
using SchematicResult = std::expected<T, SchematicError>;

// Translates one palette key (newer block-state naming) to a 1.8 state.
std::uint16_t palette_name_to_state(std::string_view key);

struct Schematic {
    std::vector<std::uint16_t> blocks;  // invariant: width * height * length entries
    std::array<std::int32_t, 3> offset{};
    std::uint16_t width = 0, height = 0, length = 0;

    // All air; a volume above MAX_SCHEMATIC_VOLUME is refused (returns none).
    static std::optional<Schematic> create(std::uint16_t width, std::uint16_t height,
                                           std::uint16_t length);
    static SchematicResult<Schematic> from_bytes(std::span<const std::uint8_t> bytes);
    static SchematicResult<Schematic> from_nbt(const nbt::NbtCompound& root);
    nbt::NbtCompound to_nbt() const;
    SchematicResult<std::vector<std::uint8_t>> to_gzip_bytes() const;

    void paste_into_world(World& world, const types::BlockPos& origin) const;
    void paste_non_air_into_world(World& world, const types::BlockPos& origin) const;
    void paste_with_options(World& world, const types::BlockPos& origin, bool skip_air) const;

    std::size_t index(std::size_t x, std::size_t y, std::size_t z) const {
        return (y * length + z) * width + x;
    }
};

}  // namespace orvane::world
