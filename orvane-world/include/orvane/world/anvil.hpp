// Region-file storage of one world's chunks (Anvil format) and the 1.8
// "Level" NBT layout of a stored chunk.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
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
#include "orvane/world/chunk.hpp"
#include "orvane/world/lock_ranks.hpp"

namespace orvane::world {

class AnvilError {
public:
    enum class Kind : std::uint8_t {
        Io,
        Nbt,
        UnsupportedCompression,
        CorruptRegion,
        ChunkTooLarge
    };

    static AnvilError io(std::error_code ec);
    static AnvilError io(std::string text);  // a failure the system gives no code for
    static AnvilError nbt(nbt::NbtError error);
    static AnvilError unsupported_compression(std::uint8_t c);
    static AnvilError corrupt(std::string message);
    static AnvilError chunk_too_large(std::uint64_t bytes);

    Kind kind() const { return kind_; }
    // "I/O error: ...", "NBT error: ...", and the other fixed texts.
    std::string message() const;
    const std::error_code& io_code() const { return code_; }
    const nbt::NbtError* nbt_error() const { return nbt_ ? &*nbt_ : nullptr; }
    std::uint8_t compression() const { return static_cast<std::uint8_t>(value_); }
    std::uint64_t byte_count() const { return value_; }
    const std::string& detail() const { return text_; }

private:
    explicit AnvilError(Kind k) : kind_(k) {}
    Kind kind_;
    std::error_code code_;
    std::optional<nbt::NbtError> nbt_;
    std::string text_;
    std::uint64_t value_ = 0;
};

template <class T>
using AnvilResult = std::expected<T, AnvilError>;

// The 256 process-wide region-file locks.
common::RankedStripes<256>& global_region_locks();
// A hash of the path's normalised absolute form.
std::uint64_t canonical_path_hash(const std::filesystem::path& path);
// First fit over the sectors that no location entry uses; the end of the file otherwise.
std::uint32_t allocate_sectors(std::span<const std::uint8_t> header, std::uint64_t file_length,
                               std::uint32_t wanted);

// The chunk's NBT document (root compound holding "Level").
nbt::NbtCompound chunk_to_nbt(const Chunk& chunk);
// A chunk from its document; every failure is CorruptRegion.
AnvilResult<Chunk> chunk_from_nbt(std::int32_t x, std::int32_t z, const nbt::NbtCompound& root);

class AnvilStorage {
public:
    // Storage for world_folder/"region".
    explicit AnvilStorage(const std::filesystem::path& world_folder);
    // Storage for base/relative/"region"; refuses a relative path that leaves `base`.
    static AnvilResult<AnvilStorage> new_under(const std::filesystem::path& base,
                                               std::string_view relative);

    const std::filesystem::path& region_dir() const { return region_dir_; }
    std::uint64_t path_hash() const { return path_hash_; }

    // None when the region file or the chunk's entry does not exist.
    AnvilResult<std::optional<Chunk>> load_chunk(std::int32_t cx, std::int32_t cz) const;
    AnvilResult<void> save_chunk(const Chunk& chunk) const;
    AnvilResult<std::vector<types::ChunkPos>> list_existing_chunks() const;

    std::size_t stripe_of(std::int32_t rx, std::int32_t rz) const;

private:
    std::filesystem::path region_dir_;
    std::uint64_t path_hash_ = 0;
};

}  // namespace orvane::world

template <>
struct fmt::formatter<orvane::world::AnvilError> : fmt::formatter<std::string_view> {
    auto format(const orvane::world::AnvilError& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(e.message(), ctx);
    }
};
