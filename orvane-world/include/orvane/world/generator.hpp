// World generators: the interface, the empty, void and flat generators, the
// terrain generator, the factory by level type, and the village stamps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "orvane/types/position.hpp"
#include "orvane/world/chunk.hpp"

namespace orvane::world {

// Stateless apart from settings: generate_chunk gives the same chunk for a
// position whatever the order of calls, from any thread.
class WorldGenerator {
public:
    virtual ~WorldGenerator() = default;
    virtual Chunk generate_chunk(std::int32_t chunk_x, std::int32_t chunk_z) const = 0;
    virtual std::string_view level_type() const = 0;
    virtual types::Location spawn_location() const = 0;
    // True when a chunk missing from storage is empty and must not be generated.
    virtual bool is_empty_void() const = 0;
};

class EmptyGenerator final : public WorldGenerator {
public:
    Chunk generate_chunk(std::int32_t x, std::int32_t z) const override;
    std::string_view level_type() const override { return "default"; }
    types::Location spawn_location() const override;
    bool is_empty_void() const override { return true; }
};

class VoidGenerator final : public WorldGenerator {
public:
    Chunk generate_chunk(std::int32_t x, std::int32_t z) const override;
    std::string_view level_type() const override { return "default"; }
    types::Location spawn_location() const override;
    bool is_empty_void() const override { return false; }
};

class FlatGenerator final : public WorldGenerator {
public:
    explicit FlatGenerator(bool structures = false) : structures_(structures) {}
    Chunk generate_chunk(std::int32_t x, std::int32_t z) const override;
    std::string_view level_type() const override { return "flat"; }
    types::Location spawn_location() const override;
    bool is_empty_void() const override { return false; }

private:
    bool structures_;
};

class TerrainGenerator final : public WorldGenerator {
public:
    TerrainGenerator(std::uint64_t seed, bool structures) : seed_(seed), structures_(structures) {}
    Chunk generate_chunk(std::int32_t x, std::int32_t z) const override;
    std::string_view level_type() const override { return "default"; }
    types::Location spawn_location() const override;
    bool is_empty_void() const override { return false; }

    // clamp(raw height, 8, 200): the y of the column's top solid block.
    std::int32_t surface_height(std::int32_t x, std::int32_t z) const;
    std::int32_t raw_height(std::int32_t x, std::int32_t z) const;

private:
    std::uint64_t seed_;
    bool structures_;
};

// Fractal value noise, roughly in -1..1; octaves at least 1.
double fbm_2d(std::uint64_t seed, double x, double z, std::uint32_t octaves);
// SplitMix64 output function.
std::uint64_t mix64(std::uint64_t h);
// mix((cx * K1) ^ (cz * K2) ^ salt).
std::uint64_t chunk_hash(std::int32_t cx, std::int32_t cz, std::uint64_t salt);

std::shared_ptr<WorldGenerator> create_generator_with_structures(std::string_view level_type,
                                                                 std::uint64_t seed,
                                                                 bool structures);
std::shared_ptr<WorldGenerator> create_generator(std::string_view level_type, std::uint64_t seed);

// Column heights indexed [x][z], the y of each column's top block.
using ColumnHeights = std::array<std::array<std::int32_t, 16>, 16>;

void place_village_well(Chunk& chunk, std::int64_t base_y, const ColumnHeights* heights);
void place_village_cottage(Chunk& chunk, std::int64_t base_y, const ColumnHeights* heights);

}  // namespace orvane::world
