// NBT encode and decode of a realistic 1.8 chunk compound ("Level" with 16
// sections, height map, biomes, entities and tile entities), plain and with
// zlib framing as region files store it.
#include <benchmark/benchmark.h>

#include <libdeflate.h>
#include <zlib.h>

#include <random>

#include "orvane/nbt/io.hpp"

using namespace orvane::nbt;

namespace {

// Builds one fixed chunk document and times it through the plain, zlib and gzip encoders and
// decoders. The chunk benchmarks get the document from chunk(), which calls chunk_root() once and
// then hands out the same object, so their figures can be compared. Decoders encode their input
// before the timed loop, so only decoding is measured. Two more benchmarks compress the same plain
// bytes with zlib and with libdeflate, and the last one builds a small item compound of its own.
NbtCompound item(std::int16_t id, std::int8_t count, std::int8_t slot) {
    NbtCompound c;
    c.insert("id", id);
    c.insert("Count", count);
    c.insert("Damage", std::int16_t{0});
    c.insert("Slot", slot);
    return c;
}

NbtCompound chunk_root() {
    // The fixed seed makes every run build the same document. All the random fields draw from this
    // one generator in sequence, so adding, removing or reordering a draw changes everything after
    // it, and with it the compressed size and the timings.
    std::mt19937 rng(47);
    NbtCompound level;
    level.insert("xPos", 12);
    level.insert("zPos", -7);
    level.insert("LastUpdate", std::int64_t{123456789});
    level.insert("InhabitedTime", std::int64_t{4242});
    level.insert("TerrainPopulated", std::int8_t{1});
    level.insert("LightPopulated", std::int8_t{1});

    std::vector<std::uint8_t> biomes(256);
    for (auto& b : biomes) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 4 : 1);
    level.insert_u8_array("Biomes", biomes);
    NbtIntArray height(256);
    // Heights fall in 60 to 67 and are drawn independently of the blocks below.
    for (auto& h : height) h = 60 + static_cast<std::int32_t>(rng() % 8);
    level.insert("HeightMap", std::move(height));

    NbtList sections;
    for (int y = 0; y < 16; ++y) {
        NbtCompound s;
        s.insert("Y", static_cast<std::int8_t>(y));
        std::vector<std::uint8_t> blocks(4096), data(2048), block_light(2048), sky_light(2048);
        for (int i = 0; i < 4096; ++i) {
            // A layer is 256 blocks, so i / 256 is the layer within the section. For y = 3, i =
            // 3071 gives 48 + 11 = 59, still mixed stone, and i = 3072 gives 60, the first plain
            // dirt layer. Layer 63 gets id 2, and everything from 64 up keeps the vector's initial
            // 0.
            const int world_y = y * 16 + i / 256;
            if (world_y < 60) {
                const unsigned r = rng() % 100;
                // The thresholds are cumulative: r of 0 to 2 gives 3% id 16, 3 and 4 give 2% id
                // 15, 5 to 19 give 15% id 3, and the remaining 80% is id 1.
                blocks[i] = r < 3 ? 16 : r < 5 ? 15 : r < 20 ? 3 : 1;  // coal, iron, dirt, stone
            } else if (world_y < 64) {
                blocks[i] = world_y == 63 ? 2 : 3;
            }
        }
        for (int i = 0; i < 2048; ++i) {
            // About one byte in 16 takes a second draw, cut to its low 8 bits, and the rest stay
            // 0. The array is therefore sparse but not uniform, which matters to the compression
            // benchmarks.
            data[i] = static_cast<std::uint8_t>(rng() % 16 == 0 ? rng() : 0);
            block_light[i] = static_cast<std::uint8_t>(y > 4 ? 0 : rng() % 4);
            // Each byte packs two 4-bit light values, so 0xFF is full light for both blocks.
            // Section 4 starts at height 64, just above the terrain.
            sky_light[i] = y >= 4 ? 0xFF : 0;
        }
        s.insert_u8_array("Blocks", blocks);
        s.insert_u8_array("Data", data);
        s.insert_u8_array("BlockLight", block_light);
        s.insert_u8_array("SkyLight", sky_light);
        sections.push_back(NbtTag(std::move(s)));
    }
    level.insert("Sections", std::move(sections));

    NbtList entities;
    for (int i = 0; i < 8; ++i) {
        NbtCompound e;
        e.insert("id", i % 2 ? "Sheep" : "Item");
        e.insert("Pos", NbtList{NbtTag(192.5 + i), NbtTag(64.0), NbtTag(-100.25 - i)});
        e.insert("Motion", NbtList{NbtTag(0.0), NbtTag(-0.0784), NbtTag(0.0)});
        e.insert("Rotation", NbtList{NbtTag(90.0f), NbtTag(0.0f)});
        e.insert("UUIDMost", std::int64_t{0x1234567890ABCDEF} + i);
        e.insert("UUIDLeast", std::int64_t{-0x1234567890ABCDE} - i);
        e.insert("Health", std::int16_t{8});
        e.insert("OnGround", std::int8_t{1});
        // Only the even entries, the four with id "Item", carry a nested stack, so the list mixes
        // compounds of two shapes.
        if (i % 2 == 0) e.insert("Item", item(4, 12, 0));
        entities.push_back(NbtTag(std::move(e)));
    }
    level.insert("Entities", std::move(entities));

    NbtList tiles;
    for (int i = 0; i < 6; ++i) {
        NbtCompound t;
        t.insert("id", i % 3 ? "Chest" : "Sign");
        t.insert("x", 192 + i);
        t.insert("y", 64);
        t.insert("z", -112 + i);
        // Entries 0 and 3 are signs with four text lines. The other four are chests, each with a
        // stack in every even slot from 0 to 26, which makes 14 stacks with ids 1 to 27.
        if (i % 3) {
            NbtList items;
            for (int s = 0; s < 27; s += 2)
                items.push_back(NbtTag(
                    item(static_cast<std::int16_t>(1 + s), 64, static_cast<std::int8_t>(s))));
            t.insert("Items", std::move(items));
        } else {
            for (int l = 1; l <= 4; ++l)
                t.insert("Text" + std::to_string(l), "{\"text\":\"line\"}");
        }
        tiles.push_back(NbtTag(std::move(t)));
    }
    level.insert("TileEntities", std::move(tiles));

    NbtCompound root;
    root.insert("Level", std::move(level));
    return root;
}

const NbtCompound& chunk() {
    static const NbtCompound c = chunk_root();
    return c;
}

void BM_EncodePlain(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = to_bytes("", chunk());
        // Every pass encodes the same document, so the size kept from the last pass times the
        // iteration count is the total.
        bytes = out->size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodePlain);

void BM_DecodePlain(benchmark::State& state) {
    const auto in = *to_bytes("", chunk());
    for (auto _ : state) {
        auto r = from_bytes(in);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_DecodePlain);

void BM_EncodeZlib(benchmark::State& state) {
    for (auto _ : state) {
        auto out = to_zlib_bytes("", chunk());
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EncodeZlib);

void BM_DecodeZlib(benchmark::State& state) {
    const auto in = *to_zlib_bytes("", chunk());
    state.counters["compressed_bytes"] = static_cast<double>(in.size());
    for (auto _ : state) {
        auto r = from_zlib_bytes(in);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DecodeZlib);

void BM_DecodeGzip(benchmark::State& state) {
    const auto in = *to_gzip_bytes("", chunk());
    for (auto _ : state) {
        auto r = from_gzip_bytes(in);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DecodeGzip);

// The two deflate back ends on the same plain document at level 6, for the
// choice of libdeflate on the one-shot compression path.
void BM_CompressZlibLibrary(benchmark::State& state) {
    const auto in = *to_bytes("", chunk());
    // compressBound gives the worst-case size, so compress2 can't run out of room even if the data
    // doesn't shrink.
    std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(in.size())));
    for (auto _ : state) {
        // compress2 reads n as the capacity and overwrites it with the compressed length. Without
        // the reset, each pass would offer only the previous result's length as room.
        uLongf n = static_cast<uLongf>(out.size());
        compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), 6);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CompressZlibLibrary);

void BM_CompressLibdeflate(benchmark::State& state) {
    const auto in = *to_bytes("", chunk());
    // The level is fixed when the compressor is allocated, and one compressor serves all passes,
    // so its setup is not timed. compress2 above sets up and tears down its deflate state on each
    // call.
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(c, in.size()));
    for (auto _ : state) {
        auto n = libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
    }
    libdeflate_free_compressor(c);
}
BENCHMARK(BM_CompressLibdeflate);

// A small item compound in the network form, as slots carry them.
void BM_DecodeItemNetwork(benchmark::State& state) {
    NbtCompound display;
    // The two escaped bytes are the UTF-8 form of the section sign. The literal is split because a
    // hex escape takes every hex digit that follows, so the "a" would otherwise become part of it.
    display.insert("Name",
                   "\xC2\xA7"
                   "aBridge Egg");
    display.insert("Lore", NbtList{NbtTag("line one"), NbtTag("line two")});
    NbtCompound tag;
    tag.insert("display", display);
    tag.insert("HideFlags", 63);
    tag.insert("Unbreakable", std::int8_t{1});
    NbtCompound ench;
    ench.insert("id", std::int16_t{16});
    ench.insert("lvl", std::int16_t{2});
    tag.insert("ench", NbtList{NbtTag(ench)});
    const auto in = *to_network_bytes(tag);
    for (auto _ : state) {
        auto r = from_network_bytes(in);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DecodeItemNetwork);

}  // namespace
