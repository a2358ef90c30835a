// The 1.8 "Level" layout of a stored chunk: byte-array sections, biomes,
// block entities and entities kept as opaque NBT.
#include <algorithm>
#include <cstring>

#include "orvane/world/anvil.hpp"

namespace orvane::world {
namespace {

using nbt::NbtCompound;
using nbt::NbtList;
using nbt::NbtTag;

// Converts chunks between the in-memory form and the NBT tree of an Anvil region file, and builds
// the errors that Anvil code returns. chunk_to_nbt and chunk_from_nbt are counterparts: a change
// to the bit packing or to a key in one needs the same change in the other. Entities and block
// entities pass through as serialized NBT, so fields this code does not know survive a load and a
// save.
std::string nbt_text(const nbt::NbtError& e) {
    return e.message();
}

}  // namespace

AnvilError AnvilError::io(std::error_code ec) {
    AnvilError e(Kind::Io);
    e.code_ = ec;
    e.text_ = ec.message();
    return e;
}
// For failures without a system error code; the generic io_error is stored so that the code is
// still set.
AnvilError AnvilError::io(std::string text) {
    AnvilError e(Kind::Io);
    e.code_ = std::make_error_code(std::errc::io_error);
    e.text_ = std::move(text);
    return e;
}
AnvilError AnvilError::nbt(nbt::NbtError error) {
    AnvilError e(Kind::Nbt);
    // The text must be taken before the next line moves the error away.
    e.text_ = nbt_text(error);
    e.nbt_ = std::move(error);
    return e;
}
AnvilError AnvilError::unsupported_compression(std::uint8_t c) {
    AnvilError e(Kind::UnsupportedCompression);
    e.value_ = c;
    return e;
}
AnvilError AnvilError::corrupt(std::string message) {
    AnvilError e(Kind::CorruptRegion);
    e.text_ = std::move(message);
    return e;
}
AnvilError AnvilError::chunk_too_large(std::uint64_t bytes) {
    AnvilError e(Kind::ChunkTooLarge);
    e.value_ = bytes;
    return e;
}

// The meaning of value_ depends on the kind: a compression type for one, a byte count for another.
std::string AnvilError::message() const {
    switch (kind_) {
        case Kind::Io:
            return fmt::format("I/O error: {}", text_);
        case Kind::Nbt:
            return fmt::format("NBT error: {}", text_);
        case Kind::UnsupportedCompression:
            return fmt::format("unsupported Anvil compression type {}", value_);
        case Kind::CorruptRegion:
            return fmt::format("corrupt Anvil region data: {}", text_);
        case Kind::ChunkTooLarge:
            // A region header stores a chunk's length in one byte, counted in 4096-byte sectors,
            // so 255 sectors or 1044480 bytes is the limit.
            return fmt::format("chunk compressed payload exceeds maximum 255 sectors ({} bytes)",
                               value_);
    }
    return {};
}

NbtCompound chunk_to_nbt(const Chunk& chunk) {
    NbtCompound level;
    level.insert("xPos", std::int32_t{chunk.x});
    level.insert("zPos", std::int32_t{chunk.z});
    level.insert("LastUpdate", std::int64_t{0});
    level.insert("LightPopulated", std::int8_t{1});
    // Tells the game that terrain is finished, so it does not add ores, trees or other decoration
    // to the chunk.
    level.insert("TerrainPopulated", std::int8_t{1});
    level.insert("V", std::int8_t{1});
    level.insert("InhabitedTime", static_cast<std::int64_t>(chunk.inhabited_time));
    level.insert_u8_array("Biomes", chunk.biomes);

    // Stays an empty list when the chunk has no entity bytes, when they do not parse, or when they
    // lack the Entities key, so the key is always written.
    NbtTag entities = NbtList{};
    if (chunk.entities_nbt) {
        if (auto doc = nbt::from_bytes(*chunk.entities_nbt)) {
            if (const NbtTag* t = doc->second.get("Entities")) entities = *t;
        }
    }
    level.insert("Entities", std::move(entities));

    NbtList tiles;
    tiles.reserve(chunk.block_entities.size());
    for (const auto& be : chunk.block_entities) {
        // The stored bytes win when they parse. Otherwise a minimal compound with id and position
        // is written, so the block entity is not lost altogether.
        if (auto doc = nbt::from_bytes(be.nbt)) {
            tiles.emplace_back(std::move(doc->second));
            continue;
        }
        NbtCompound c;
        c.insert("id", be.id);
        c.insert("x", be.x);
        c.insert("y", be.y);
        c.insert("z", be.z);
        tiles.emplace_back(std::move(c));
    }
    level.insert("TileEntities", std::move(tiles));

    NbtList sections;
    for (std::size_t s = 0; s < kSectionCount; ++s) {
        const auto& sec = chunk.sections[s];
        if (!sec) continue;
        // Only a section that is all air, without block light and under full sky light is left
        // out. An air section with other light values is still written, to keep that light.
        if (sec->non_air == 0 && !sec->has_block_light() && sec->has_uniform_full_sky_light())
            continue;
        std::vector<std::uint8_t> blocks(kSectionBlocks);
        NibbleArray data, add;
        bool need_add = false;
        for (std::size_t i = 0; i < kSectionBlocks; ++i) {
            // A state holds meta in bits 0 to 3, the low id byte in bits 4 to 11 and the high id
            // bits in 12 to 15. Id 300 with meta 5 is state 4805: Blocks gets 44, Data 5 and Add
            // 1, and 1 * 256 + 44 gives 300 again.
            const std::uint16_t st = sec->states[i];
            blocks[i] = static_cast<std::uint8_t>((st >> 4) & 0xFF);
            data.set(i, static_cast<std::uint8_t>(st & 15));
            if (st >> 12) {
                add.set(i, static_cast<std::uint8_t>(st >> 12));
                need_add = true;
            }
        }
        NbtCompound c;
        c.insert("Y", static_cast<std::int8_t>(s));
        c.insert_u8_array("Blocks", blocks);
        // Add is written only when some id in the section is above 255; the reader takes a missing
        // Add as zero.
        if (need_add) c.insert_u8_array("Add", add.bytes);
        c.insert_u8_array("Data", data.bytes);
        c.insert_u8_array("BlockLight", sec->block_light.bytes);
        c.insert_u8_array("SkyLight", sec->sky_light.bytes);
        sections.emplace_back(std::move(c));
    }
    level.insert("Sections", std::move(sections));

    NbtCompound root;
    root.insert("Level", std::move(level));
    return root;
}

// Rejects the whole chunk when its structure cannot be relied on: no Level, a wrong position, or
// block or light arrays of the wrong type or length. Smaller defects, such as a list entry that is
// not a compound, are skipped.
AnvilResult<Chunk> chunk_from_nbt(std::int32_t x, std::int32_t z, const NbtCompound& root) {
    const NbtCompound* level = root.get_compound("Level");
    if (!level) return std::unexpected(AnvilError::corrupt("missing Level compound"));
    // A missing position is accepted; only one that contradicts the requested chunk is an error.
    if (auto xp = level->get_int("xPos"); xp && *xp != x)
        return std::unexpected(
            AnvilError::corrupt(fmt::format("chunk xPos mismatch: expected {}, got {}", x, *xp)));
    if (auto zp = level->get_int("zPos"); zp && *zp != z)
        return std::unexpected(
            AnvilError::corrupt(fmt::format("chunk zPos mismatch: expected {}, got {}", z, *zp)));

    Chunk chunk(x, z);
    chunk.inhabited_time = static_cast<std::uint64_t>(level->get_long("InhabitedTime").value_or(0));
    // A biome array of another length is ignored, and the chunk keeps the biomes it was
    // constructed with.
    if (auto b = level->get_byte_array("Biomes"); b && b->size() == 256)
        std::memcpy(chunk.biomes.data(), b->data(), 256);

    if (auto tiles = level->get_list("TileEntities")) {
        for (const NbtTag& t : *tiles) {
            const NbtCompound* c = t.as_compound();
            if (!c) continue;
            ChunkBlockEntity be;
            be.id = std::string(c->get_str("id").value_or(""));
            be.x = c->get_int("x").value_or(0);
            be.y = c->get_int("y").value_or(0);
            be.z = c->get_int("z").value_or(0);
            // Drops block entities that lie outside this chunk. The shift rounds down for
            // negatives too: x -1 and x -16 both belong to chunk -1, while x 16 belongs to chunk
            // 1. The test applies only when all three coordinates are present.
            if (c->contains_key("x") && c->contains_key("y") && c->contains_key("z") &&
                (be.y < 0 || be.y > 255 || (be.x >> 4) != x || (be.z >> 4) != z))
                continue;
            // The whole compound is serialized, not just the four fields read above.
            if (auto bytes = nbt::to_bytes("", *c)) be.nbt = std::move(*bytes);
            chunk.block_entities.push_back(std::move(be));
        }
    }

    // The list is wrapped in a compound under the same key that chunk_to_nbt looks up when saving.
    if (auto ents = level->get_list("Entities"); ents && !ents->empty()) {
        NbtCompound holder;
        holder.insert("Entities", NbtList(ents->begin(), ents->end()));
        if (auto bytes = nbt::to_bytes("", holder)) chunk.entities_nbt = std::move(*bytes);
    }

    if (auto secs = level->get_list("Sections")) {
        for (const NbtTag& t : *secs) {
            const NbtCompound* c = t.as_compound();
            if (!c) continue;
            auto yb = c->get_byte("Y");
            if (!yb) continue;
            // Going through an unsigned byte turns a negative Y such as -1 into 255, so the range
            // check below skips it as well.
            const unsigned y = static_cast<std::uint8_t>(*yb);
            if (y >= 16) continue;
            auto blocks = c->get_byte_array("Blocks");
            if (!blocks)
                return std::unexpected(
                    AnvilError::corrupt(fmt::format("section {} missing Blocks array", y)));
            if (blocks->size() != kSectionBlocks)
                return std::unexpected(AnvilError::corrupt(
                    fmt::format("section {} Blocks length {} != {}", y, blocks->size(), 4096)));
            std::span<const std::int8_t> arrays[4];
            bool present[4] = {};
            const char* keys[4] = {"Add", "Data", "BlockLight", "SkyLight"};
            for (int k = 0; k < 4; ++k) {
                // These four arrays may be absent, but one that is present must be a byte array of
                // 2048 bytes, two blocks per byte for 4096 blocks.
                if (!c->contains_key(keys[k])) continue;
                auto a = c->get_byte_array(keys[k]);
                if (!a)
                    return std::unexpected(AnvilError::corrupt(
                        fmt::format("section {} {} is not a byte array", y, keys[k])));
                if (a->size() != 2048)
                    return std::unexpected(AnvilError::corrupt(
                        fmt::format("section {} {} length {} != {}", y, keys[k], a->size(), 2048)));
                arrays[k] = *a;
                present[k] = true;
            }
            auto sec = std::make_unique<ChunkSection>();
            // An even index is the low half of the byte and an odd one the high half: in 0xA3,
            // block 0 has 3 and block 1 has 10.
            auto nib = [&](int k, std::size_t i) -> unsigned {
                const std::uint8_t b = static_cast<std::uint8_t>(arrays[k][i >> 1]);
                return (i & 1) ? (b >> 4) : (b & 15u);
            };
            for (std::size_t i = 0; i < kSectionBlocks; ++i) {
                // NBT bytes are signed, so id 200 arrives as -56 and must be made unsigned before
                // it is widened.
                unsigned id = static_cast<std::uint8_t>((*blocks)[i]);
                if (present[0]) id |= nib(0, i) << 8;
                const unsigned meta = present[1] ? nib(1, i) : 0;
                // Air always becomes state 0, even if the file holds a meta value for it.
                sec->states[i] = id == 0 ? 0 : static_cast<std::uint16_t>((id << 4) | meta);
            }
            if (present[2]) std::memcpy(sec->block_light.bytes.data(), arrays[2].data(), 2048);
            if (present[3]) std::memcpy(sec->sky_light.bytes.data(), arrays[3].data(), 2048);
            // The states were filled in directly, so the count has to be refreshed before the next
            // line reads it.
            sec->recount_non_air();
            // An all-air section is kept only for its block light; sky light alone does not keep
            // it.
            if (sec->non_air == 0 && !sec->has_block_light()) continue;
            chunk.sections[y] = std::move(sec);
        }
    }
    // The chunk matches what is stored, so it starts with nothing to save.
    chunk.dirty = false;
    return chunk;
}

}  // namespace orvane::world
