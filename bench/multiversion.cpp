// The multi-version translator: the hottest clientbound packets per client
// version against the protocol-47 path, broadcast pre-framing for k version
// groups among n viewers, block-state lookups over a whole chunk column, the
// slot codec of three layouts and the palette writer against an unordered_map
// palette.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <new>
#include <random>
#include <unordered_map>
#include <vector>

#include "chunk_translator/column.hpp"
#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/chunk_translator.hpp"
#include "orvane/protocol/multiversion/config_phase.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/multiversion/preframe.hpp"
#include "orvane/protocol/multiversion/translator.hpp"
#include "orvane/protocol/writer.hpp"

#include "counted_new.hpp"

using namespace orvane::protocol;
using namespace orvane::protocol::multiversion;
namespace cbp = packets::play::clientbound;
namespace types = orvane::types;

namespace {

// 1.8.9, 1.12.2, 1.15.2, 1.20.4, 26.1.
constexpr std::array<std::int32_t, 5> kProtocols = {47, 340, 578, 765, 775};

// Registers one run per entry of kProtocols when passed to Apply. The benchmark bodies read the
// value back as state.range(0), so every translated packet is timed on the same five versions.
void protocol_args(benchmark::internal::Benchmark* b) {
    for (auto p : kProtocols) b->Arg(p);
}

// Encodes one mob spawn and drops the bytes, so that the translator has already been told of
// entity 20 when the timed packets about that entity arrive. This happens before the timed loop
// and costs the measurement nothing.
VersionTranslator translator_with_a_mob(std::int32_t protocol) {
    auto t = VersionTranslator::with_legacy_pvp(protocol, false);
    cbp::SpawnMob mob;
    // Must stay equal to the entity id in rel_move, teleport and metadata, or those packets would
    // speak of an entity that was never spawned.
    mob.entity_id = 20;
    mob.kind = 54;  // zombie
    (void)t.encode_play_clientbound(mob);
    return t;
}

template <class MakePacket>
void run_translation(benchmark::State& state, MakePacket make) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    auto t = translator_with_a_mob(protocol);
    // The packet is built once, outside the loop, so only its translation is timed. The translator
    // also lives across iterations and keeps whatever state it gathers.
    const packets::PlayClientbound packet = make();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = t.encode_play_clientbound(packet);
        // Counts the payload of the first resulting packet only. A failed translation or an empty
        // list adds 0, so the byte rate does not cover any further packets the translation yields.
        bytes += out && !out->empty() ? (*out)[0].payload.size() : 0;
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetLabel(std::string(ProtocolVersion::name(protocol)));
}

// What the protocol-47 path costs for the same packet: the native writer alone.
template <class MakePacket>
void run_native(benchmark::State& state, MakePacket make) {
    const packets::PlayClientbound packet = make();
    for (auto _ : state) {
        // A new writer for each iteration, so its construction and the growth of its buffer belong
        // to the measured cost.
        PacketWriter w;
        packet.encode(w);
        benchmark::DoNotOptimize(w.bytes().data());
    }
}

// Protocol 47 counts entity movement in 1/32 of a block, so this is a step of 3/32, -1/32 and 2/32
// of a block.
packets::PlayClientbound rel_move() {
    return cbp::EntityRelMove{20, 3, -1, 2, true};
}
// Absolute position in the same 1/32 units: 3200, 2048 and -640 stand for block 100, 64, -20. The
// sound below lies at the same place in units of 1/8 of a block.
packets::PlayClientbound teleport() {
    return cbp::EntityTeleport{20, 3200, 2048, -640, 12, 5, true};
}
packets::PlayClientbound metadata() {
    return cbp::EntityMetadataPacket{
        20, EntityMetadata{}.with_entity_flags(0x02).with_custom_name("Zombie")};
}
// Window 0 is the player's own inventory and slot 36 its first hotbar slot. The stack is a single
// diamond sword with damage 0 and no NBT.
packets::PlayClientbound set_slot() {
    return cbp::SetSlot{0, 36, types::ItemStack{276, 1, 0, std::nullopt}};
}
packets::PlayClientbound chat() {
    auto c = types::ChatComponent::text("<Steve> ").color(types::ChatColor::Gray);
    c.extra().push_back(types::ChatComponent::text("hello there, everyone"));
    return cbp::ChatMessage{std::move(c), cbp::ChatPosition::Chat};
}

void BM_TranslateRelMove(benchmark::State& s) {
    run_translation(s, rel_move);
}
void BM_TranslateTeleport(benchmark::State& s) {
    run_translation(s, teleport);
}
void BM_TranslateMetadata(benchmark::State& s) {
    run_translation(s, metadata);
}
void BM_TranslateSetSlot(benchmark::State& s) {
    run_translation(s, set_slot);
}
void BM_TranslateChat(benchmark::State& s) {
    run_translation(s, chat);
}
BENCHMARK(BM_TranslateRelMove)->Apply(protocol_args);
BENCHMARK(BM_TranslateTeleport)->Apply(protocol_args);
BENCHMARK(BM_TranslateMetadata)->Apply(protocol_args);
BENCHMARK(BM_TranslateSetSlot)->Apply(protocol_args);
BENCHMARK(BM_TranslateChat)->Apply(protocol_args);

// The native runs take no protocol argument because the writer has only the one form. Set them
// against the rows of their translated counterparts, which use the same packet makers.
void BM_NativeRelMove(benchmark::State& s) {
    run_native(s, rel_move);
}
void BM_NativeMetadata(benchmark::State& s) {
    run_native(s, metadata);
}
void BM_NativeChat(benchmark::State& s) {
    run_native(s, chat);
}
BENCHMARK(BM_NativeRelMove);
BENCHMARK(BM_NativeMetadata);
BENCHMARK(BM_NativeChat);

// A sound to n viewers spread over k versions: translated and framed k times,
// against translating and framing it for each viewer.
constexpr std::array<std::int32_t, 8> kGroupProtocols = {47, 107, 340, 404, 578, 754, 765, 775};

packets::PlayClientbound sound() {
    return cbp::SoundEffect{"random.click", 800, 512, -160, 1.0f, 63};
}

// Models a broadcast in which viewers of one version share frames: the first viewer of a group
// pays for translation and framing, the later ones only look the result up. The group count must
// lie between 1 and 8, since it is a divisor and indexes kGroupProtocols.
void BM_PreframeGroups(benchmark::State& state) {
    const auto viewers = static_cast<std::size_t>(state.range(0));
    const auto groups = static_cast<std::size_t>(state.range(1));
    const auto packet = sound();
    for (auto _ : state) {
        // Declared inside the loop so that each iteration starts with no frames and pays again for
        // every group. Moved outside, all iterations but the first would measure lookups alone.
        std::array<std::optional<std::vector<SharedBytes>>, kGroupProtocols.size()> framed;
        std::size_t sent = 0;
        for (std::size_t v = 0; v < viewers; ++v) {
            // Viewers are dealt to groups in turn. With 100 viewers and 4 groups, viewers 0 to 3
            // fill the four slots and the other 96 find theirs filled, provided framing succeeded.
            auto& slot = framed[v % groups];
            if (!slot)
                slot = preframe_stateless_broadcast(kGroupProtocols[v % groups], 256, packet);
            // Adds the number of frames, not their bytes. A slot still empty after the call adds
            // 0, and the next viewer of that group tries again.
            sent += slot ? slot->size() : 0;
        }
        benchmark::DoNotOptimize(sent);
    }
    // One item is one viewer served, here and in BM_PerViewerTranslation, so the item rates of the
    // two can be compared directly.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * viewers));
}
BENCHMARK(BM_PreframeGroups)->Args({100, 1})->Args({100, 4})->Args({100, 8})->Args({1000, 8});

void BM_PerViewerTranslation(benchmark::State& state) {
    const auto viewers = static_cast<std::size_t>(state.range(0));
    const auto groups = static_cast<std::size_t>(state.range(1));
    const auto packet = sound();
    // One translator per viewer, made before timing starts, with versions dealt out by the same v
    // % groups rule as in BM_PreframeGroups. The loop then measures encoding and framing only.
    std::vector<VersionTranslator> translators;
    for (std::size_t v = 0; v < viewers; ++v)
        translators.push_back(
            VersionTranslator::with_legacy_pvp(kGroupProtocols[v % groups], false));
    PacketCodec codec;
    codec.compression_enabled = true;
    // The same threshold that BM_PreframeGroups passes to its framing call. If the two differed,
    // the comparison would also measure a difference in compression.
    codec.compression_threshold = 256;
    for (auto _ : state) {
        std::size_t sent = 0;
        for (auto& t : translators) {
            auto out = t.encode_play_clientbound(packet);
            if (!out) continue;
            for (const auto& p : *out) {
                // A separate buffer for each packet of each viewer: nothing is shared or reused,
                // which is the cost that pre-framing is compared with.
                Bytes frame;
                (void)encode_frame_into(codec, p.id, p.payload, frame);
                sent += frame.size();
            }
        }
        benchmark::DoNotOptimize(sent);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * viewers));
}
BENCHMARK(BM_PerViewerTranslation)->Args({100, 8})->Args({1000, 8});

// One 16x256x16 column of 1.8 states (id << 4 | meta), mostly stone and
// dirt with ores, water and a scatter of other blocks.
std::vector<std::uint16_t> column() {
    // The fixed seed gives the same column on every run, and taking remainders of the engine's
    // output avoids the library's distributions, whose results may differ between implementations.
    std::mt19937 rng(7);
    std::vector<std::uint16_t> states(65536);
    for (auto& s : states) {
        // r runs from 0 to 99, so the tests below give 60% stone, 20% dirt, 10% water and 10% a
        // random id from 0 to 197 with meta 0. The remainder is taken before the shift: id 197
        // becomes 197 * 16 = 3152.
        const auto r = rng() % 100;
        s = r < 60   ? 1 << 4
            : r < 80 ? 3 << 4
            : r < 90 ? 9 << 4
                     : static_cast<std::uint16_t>(rng() % 198 << 4);
    }
    return states;
}

void BM_BlockColumnToWire(benchmark::State& state) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    const auto states = column();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        // Summing the results keeps the lookups from being optimised away. The sum is unsigned, so
        // wrapping round is harmless, and its value means nothing.
        for (auto s : states) sum += translate_block_state(s, protocol);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * states.size()));
    state.SetLabel(std::string(ProtocolVersion::name(protocol)));
}
BENCHMARK(BM_BlockColumnToWire)->Arg(340)->Arg(404)->Arg(765)->Arg(775);

void BM_BlockColumnFromWire(benchmark::State& state) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    auto states = column();
    std::vector<std::int32_t> wire(states.size());
    // The wire states come from the forward translation, done before timing, so the reverse lookup
    // is fed ids that the chosen protocol really gets for these blocks.
    for (std::size_t i = 0; i < states.size(); ++i)
        wire[i] = translate_block_state(states[i], protocol);
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (auto w : wire) sum += reverse_block_state(w, protocol);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * wire.size()));
    state.SetLabel(std::string(ProtocolVersion::name(protocol)));
}
BENCHMARK(BM_BlockColumnFromWire)->Arg(404)->Arg(765)->Arg(775);

void BM_SlotEncode(benchmark::State& state) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    const OptionalItem item = types::ItemStack{276, 1, 12, std::nullopt};
    Bytes out;
    for (auto _ : state) {
        // The buffer is emptied and used again instead of being made anew, which keeps its
        // allocation out of most iterations. BM_ComponentSlotEncode makes a new one each time, so
        // the two are not timed alike.
        out.clear();
        encode_slot(out, item, protocol);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::string(ProtocolVersion::name(protocol)));
}
BENCHMARK(BM_SlotEncode)->Arg(340)->Arg(765)->Arg(775);

void BM_SlotDecode(benchmark::State& state) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    Bytes bytes;
    encode_slot(bytes, types::ItemStack{276, 1, 12, std::nullopt}, protocol);
    for (auto _ : state) {
        // Reading moves the reader forward, so each iteration needs a new one that starts at the
        // slot's first byte.
        PacketReader r(bytes);
        auto item = decode_slot(r, protocol);
        benchmark::DoNotOptimize(item);
    }
    state.SetLabel(std::string(ProtocolVersion::name(protocol)));
}
BENCHMARK(BM_SlotDecode)->Arg(340)->Arg(765)->Arg(775);

}  // namespace

// A DizEraz island column: five sections of stone and wool floors with glass
// panes, fences, stairs, a bed, signs and chests on top, with their block
// entities, translated for one client protocol.
struct IslandColumn {
    // Bit n is set when section n is present, with section 0 at the bottom of the world.
    std::uint16_t mask = 0;
    // The 1.8 column layout: all block states, two bytes each, then all block light, all sky light
    // and the biomes. The order matters, as nothing in the bytes marks where a part begins.
    Bytes payload;
    std::vector<cbp::WireBlockEntity> entities;
};

IslandColumn island_column() {
    IslandColumn c;
    std::array<std::array<std::uint16_t, 4096>, 5> sections{};
    for (std::size_t s = 0; s < 5; ++s)
        for (std::size_t i = 0; i < 4096; ++i) {
            // The index runs x fastest, then z, then y: i = y * 256 + z * 16 + x. For example i =
            // 1061 gives y 4, z 2, x 5.
            const std::size_t y = i >> 8, x = i & 15, z = (i >> 4) & 15;
            std::uint16_t state = 0;
            // Sections 0 to 3 are solid stone up to world height 63. Section 4 starts as air and
            // gets blocks only in its lowest layer, at height 64.
            if (s < 4) state = 1 << 4;
            // The top layer, at height 63, is wool whose colour is the x coordinate, so all
            // sixteen metas of one block occur in every row.
            if (s == 3 && y == 15) state = static_cast<std::uint16_t>(35 << 4 | (x & 15));
            // Each kind of block has its own z row with an empty row between, so panes and fences
            // have neighbours of their own kind along x and air along z. The sign and chest rows
            // must match the block entities added below.
            if (s == 4 && y == 0) {
                if (z == 0) state = 160 << 4 | 14;
                if (z == 2) state = 85 << 4;
                if (z == 4) state = static_cast<std::uint16_t>(53 << 4 | (x & 3));
                // The bed takes two blocks: meta 0 is the foot at x 0, and bit 8 marks the head at
                // x 1.
                if (z == 6 && x < 2) state = static_cast<std::uint16_t>(26 << 4 | (x == 0 ? 0 : 8));
                if (z == 8 && x % 4 == 0) state = 63 << 4;
                if (z == 10 && x % 2 == 0) state = 54 << 4 | 2;
            }
            sections[s][i] = state;
        }
    // Five low bits for the five sections. It has to agree with the number of sections written and
    // with the light sizes below.
    c.mask = 0x1F;
    for (const auto& s : sections)
        for (auto st : s) {
            // Low byte first, as 1.8 sends block states. Wool of colour 5 is 35 * 16 + 5 = 565 =
            // 0x235 and goes out as 0x35, 0x02.
            c.payload.push_back(static_cast<std::uint8_t>(st));
            c.payload.push_back(static_cast<std::uint8_t>(st >> 8));
        }
    // Light takes half a byte per block, so 2048 bytes per section. Block light is 0 throughout,
    // and the sky light after it is 15 throughout.
    c.payload.insert(c.payload.end(), 5 * 2048, 0x00);
    c.payload.insert(c.payload.end(), 5 * 2048, 0xFF);
    // One biome byte for each of the 256 x/z positions, all plains. The whole payload is then
    // 40960 + 10240 + 10240 + 256 = 61696 bytes.
    c.payload.insert(c.payload.end(), 256, 1);
    // Signs stand at x 0, 4, 8 and 12 in row z 8, exactly where the loop above placed block 63.
    // One text line is JSON and the other is plain text, so both forms are translated.
    for (int x = 0; x < 16; x += 4)
        c.entities.push_back(
            {"Sign",
             encode_named_compound("", {{"Text1", "{\"text\":\"Orvane\"}"}, {"Text2", "DizEraz"}}),
             x, 64, 8});
    for (int x = 0; x < 16; x += 2)
        c.entities.push_back(
            {"Chest", encode_named_compound("", {{"Items", NbtList{}}}), x, 64, 10});
    return c;
}

void BM_TranslateIslandColumn(benchmark::State& state) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    const IslandColumn c = island_column();
    // Read after the column is built, so that the allocations made for the input are not charged
    // to the translation.
    const std::size_t before = orvane::bench::heap_allocations.load();
    for (auto _ : state) {
        auto out = translate_chunk_data_with_block_entities(protocol, 0, true, 0, 0, true, c.mask,
                                                            c.payload, c.entities);
        benchmark::DoNotOptimize(out);
    }
    // The difference covers the whole loop, and kAvgIterations divides it by the number of
    // iterations to give a figure per column.
    state.counters["allocs_per_column"] =
        benchmark::Counter(static_cast<double>(orvane::bench::heap_allocations.load() - before),
                           benchmark::Counter::kAvgIterations);
    state.SetLabel(std::string(ProtocolVersion::name(protocol)));
}
BENCHMARK(BM_TranslateIslandColumn)->Arg(340)->Arg(404)->Arg(754)->Arg(758)->Arg(770)->Arg(775);

// A world of island columns side by side: every column holds the island column's blocks.
class IslandWorld final : public NeighbourBlocks {
public:
    // Copies the states out of the payload, putting the two bytes of each back together low byte
    // first, so the column may be a temporary. The payload must begin with five full sections,
    // 40960 bytes.
    explicit IslandWorld(const IslandColumn& c) {
        for (std::size_t i = 0; i < states_.size(); ++i)
            states_[i] = static_cast<std::uint16_t>(c.payload[2 * i] | c.payload[2 * i + 1] << 8);
    }
    // Fills out with sx * sy * sz states, x fastest, then z, then y. The caller must provide room
    // for all of them.
    void sample(std::int32_t min_x, std::int32_t min_y, std::int32_t min_z, std::uint32_t sx,
                std::uint32_t sy, std::uint32_t sz, std::uint16_t* out) const override {
        for (std::uint32_t y = 0; y < sy; ++y)
            for (std::uint32_t z = 0; z < sz; ++z)
                for (std::uint32_t x = 0; x < sx; ++x) {
                    const std::int32_t wy = min_y + static_cast<std::int32_t>(y);
                    // Masking with 15 folds any world coordinate into the one stored column,
                    // negative ones too: x -1 reads column x 15 and x 16 reads x 0. Heights
                    // outside 0 to 79 are answered with 0, which is air.
                    const std::int32_t wx = (min_x + static_cast<std::int32_t>(x)) & 15;
                    const std::int32_t wz = (min_z + static_cast<std::int32_t>(z)) & 15;
                    *out++ = wy < 0 || wy >= 80
                                 ? 0
                                 : states_[static_cast<std::size_t>(wy * 256 + wz * 16 + wx)];
                }
    }

private:
    std::array<std::uint16_t, 5 * 4096> states_{};
};

// One fence of the island's fence row told changed, with its neighbours read from the world.
void BM_TranslateBlockChangeWithNeighbours(benchmark::State& state) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    VersionTranslator t(protocol);
    t.neighbour_blocks = std::make_shared<IslandWorld>(island_column());
    // The position lies in the fence row that island_column puts at z 2, height 64, so the packet
    // agrees with the world: fences at x 4 and x 6, air at z 1 and z 3.
    const packets::PlayClientbound change(cbp::BlockChange{{5, 64, 2}, types::BlockState(85 << 4)});
    for (auto _ : state) {
        auto out = t.encode_play_clientbound(change);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(std::string(ProtocolVersion::name(protocol)));
}
BENCHMARK(BM_TranslateBlockChangeWithNeighbours)->Arg(404)->Arg(754)->Arg(765)->Arg(769);

// The island column, then the blocks on its edge with the column beside it told again with
// that column's blocks, as a column arriving beside one the client holds.
void BM_TranslateIslandColumnWithNeighbours(benchmark::State& state) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    const IslandColumn c = island_column();
    VersionTranslator t(protocol);
    t.neighbour_blocks = std::make_shared<IslandWorld>(c);
    cbp::MultiBlockChange edge{0, 0, {}};
    // Walks the column's edge x = 15 at height 64, the only layer with panes, fences and stairs.
    // Their rows z 0, 2 and 4 reach x 15, while the bed, signs and chests do not.
    for (std::uint8_t z = 0; z < 16; ++z) {
        // The payload index follows the same y, z, x order as the sections. For the fence at z 2
        // it is 16384 + 32 + 15 = 16431, and its state lies at bytes 32862 and 32863.
        const std::size_t i = 64 * 256 + z * 16 + 15;
        const auto s = static_cast<std::uint16_t>(c.payload[2 * i] | c.payload[2 * i + 1] << 8);
        // Only blocks whose shape depends on the blocks beside them are told again. A record packs
        // x into the high half of its first byte and z into the low half, so z 2 gives 0xF2.
        if (joins_horizontal_neighbours(s))
            edge.records.push_back(
                {static_cast<std::uint8_t>(15 << 4 | z), 64, types::BlockState(s)});
    }
    const packets::PlayClientbound told(std::move(edge));
    for (auto _ : state) {
        auto out = translate_chunk_data_with_block_entities(protocol, 0, true, 0, 0, true, c.mask,
                                                            c.payload, c.entities);
        benchmark::DoNotOptimize(out);
        // Timed together with the column, so a result here is the cost of both. Comparing it with
        // BM_TranslateIslandColumn for the same protocol shows what the seam adds.
        auto seam = t.encode_play_clientbound(told);
        benchmark::DoNotOptimize(seam);
    }
    state.SetLabel(std::string(ProtocolVersion::name(protocol)));
}
BENCHMARK(BM_TranslateIslandColumnWithNeighbours)->Arg(404)->Arg(754)->Arg(770)->Arg(775);

// Clients of 477 to 756 take the column's light in a packet of its own.
void BM_UpdateLightIslandColumn(benchmark::State& state) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    const IslandColumn c = island_column();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            encode_update_light_with_sky_light(protocol, 0, true, 0, 0, c.mask, c.payload));
    state.SetLabel(std::string(ProtocolVersion::name(protocol)));
}
BENCHMARK(BM_UpdateLightIslandColumn)->Arg(498)->Arg(754);

void BM_TranslateVoidColumn(benchmark::State& state) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(encode_empty_void_chunk_payload(protocol, 0, true, 3, 4));
}
BENCHMARK(BM_TranslateVoidColumn)->Arg(340)->Arg(758)->Arg(775);

// ---- the palette writer ----

// 4096 section entries holding `distinct` wire states drawn at random, in a shuffled order.
std::vector<std::int32_t> palette_values(std::size_t distinct) {
    std::mt19937 rng(7);
    // The candidates are the states 0 to 26999. After the shuffle the first few are a random
    // choice without repeats, so distinct must be from 1 to 27000.
    std::vector<std::int32_t> states(27000);
    for (std::size_t i = 0; i < states.size(); ++i) states[i] = static_cast<std::int32_t>(i);
    std::shuffle(states.begin(), states.end(), rng);
    std::vector<std::int32_t> values(4096);
    // Repeating the first distinct candidates in turn makes each of them occur, provided distinct
    // is at most 4096. The second shuffle then breaks up the regular pattern.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = states[i % distinct];
    std::shuffle(values.begin(), values.end(), rng);
    return values;
}

// The same container built on an unordered_map palette, for comparison.
void write_with_unordered_map(Bytes& out, std::span<const std::int32_t> values,
                              std::uint8_t direct_bits) {
    std::unordered_map<std::int32_t, std::uint16_t> palette;
    std::vector<std::int32_t> order;
    std::vector<std::uint16_t> index(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The index offered is the next free one, and try_emplace ignores it when the value is
        // already known. Indices therefore follow the order of first appearance, the same order in
        // which the palette is written out.
        const auto [it, fresh] =
            palette.try_emplace(values[i], static_cast<std::uint16_t>(order.size()));
        if (fresh) {
            // The 257th distinct value no longer fits an index of 8 bits, so the palette is
            // dropped and the states are written directly. Nothing has gone into out by then, so
            // there is nothing to undo.
            if (order.size() == 256) {
                out.push_back(direct_bits);
                chunk::write_packed_bits(out, values, direct_bits, false, true);
                return;
            }
            order.push_back(values[i]);
        }
        index[i] = it->second;
    }
    // Bits needed for the largest index, but at least 4: 1 to 16 entries give 4, 17 entries give 5
    // and 256 entries give 8.
    const auto bits = static_cast<std::uint8_t>(
        std::max<int>(4, std::bit_width(static_cast<std::uint32_t>(order.size() - 1))));
    out.push_back(bits);
    append_varint(out, static_cast<std::int32_t>(order.size()));
    for (auto v : order) append_varint(out, v);
    // An entry never crosses into the next word. At 5 bits a word holds 12 entries and leaves 4
    // bits unused, so 4096 entries need 342 words, the last holding only 4.
    const std::size_t per_word = 64 / bits;
    const std::size_t words = (index.size() + per_word - 1) / per_word;
    append_varint(out, static_cast<std::int32_t>(words));
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < per_word && w * per_word + k < index.size(); ++k)
            word |= static_cast<std::uint64_t>(index[w * per_word + k]) << (k * bits);
        // Entries fill the word from its lowest bits, but the word itself is sent highest byte
        // first.
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(word >> shift));
    }
}

// The section writer the translation uses, fed the values' runs.
void write_by_runs(Bytes& out, std::span<const std::int32_t> values, std::uint8_t direct_bits) {
    chunk::SectionPalette palette;
    for (std::uint32_t i = 0; i < values.size();) {
        // Finds the end of the run that starts at i, with j one past its last entry. The values 7,
        // 7, 7, 9 become add_run(0, 3, 7) and add_run(3, 4, 9), so the runs cover the section
        // without gaps or overlap.
        std::uint32_t j = i + 1;
        while (j < values.size() && values[j] == values[i]) ++j;
        palette.add_run(i, j, values[i]);
        i = j;
    }
    // Only the direct width and the spanning flag are set and the other fields keep their
    // defaults. The comparison in run_palette_writer shows whether those defaults still describe
    // the same layout.
    chunk::BlockPaletteLayout layout;
    layout.direct_bits = direct_bits;
    layout.spanning = false;
    palette.write(out, layout);
}

// The layout of 1.18 to 1.21.4: not spanning, long counts, the direct width of 775.
template <class Write>
void run_palette_writer(benchmark::State& state, Write write) {
    const auto values = palette_values(static_cast<std::size_t>(state.range(0)));
    // The smallest width that can hold every block state id of 775, used when a section has too
    // many distinct states for a palette.
    const auto direct = static_cast<std::uint8_t>(std::bit_width(max_block_state_id(775)));
    Bytes expected, got;
    chunk::write_paletted_blocks(expected, values, 4, 8, direct, false, true, false);
    // Each writer runs once before timing and must match write_paletted_blocks byte for byte. On a
    // mismatch the benchmark reports an error instead of a time, so a fast but wrong writer cannot
    // pass.
    write(got, values, direct);
    if (got != expected) state.SkipWithError("the writers disagree");
    Bytes out;
    // Room for the full output is set aside beforehand, so the loop measures the writers and not
    // the growth of the buffer.
    out.reserve(expected.size());
    for (auto _ : state) {
        out.clear();
        write(out, values, direct);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

void BM_PaletteWriter(benchmark::State& state) {
    run_palette_writer(state, [](Bytes& out, std::span<const std::int32_t> v, std::uint8_t d) {
        chunk::write_paletted_blocks(out, v, 4, 8, d, false, true, false);
    });
}
void BM_PaletteWriterByRuns(benchmark::State& state) {
    run_palette_writer(state, write_by_runs);
}
void BM_PaletteWriterUnorderedMap(benchmark::State& state) {
    run_palette_writer(state, write_with_unordered_map);
}
// The counts sit at the edges of the format: 16 is the most that fits 4 bits, 256 the most that
// fits a palette, 257 the first written directly, and 4096 makes every entry different.
BENCHMARK(BM_PaletteWriter)->Arg(1)->Arg(16)->Arg(256)->Arg(257)->Arg(4096);
BENCHMARK(BM_PaletteWriterByRuns)->Arg(1)->Arg(16)->Arg(256)->Arg(257)->Arg(4096);
BENCHMARK(BM_PaletteWriterUnorderedMap)->Arg(1)->Arg(16)->Arg(256)->Arg(257)->Arg(4096);

// ---- configuration phase and join-game codec ----

// First build of a configuration key: the registry data, tags and finish encoded
// and framed at the threshold, without the caches.
void BM_ConfigFirstBuild(benchmark::State& state) {
    namespace cf = orvane::protocol::multiversion::config_phase;
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    const auto threshold = static_cast<std::int32_t>(state.range(1));
    for (auto _ : state) {
        auto list = cf::build_post_known_packs_config_packets_uncached(protocol, false);
        // Adds up the frame sizes so that the framing work has a result that is used.
        std::size_t bytes = 0;
        for (const auto& [id, payload] : *list)
            bytes += (*try_preframe_packet_with_limit(threshold, 8388608, id, payload))->size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ConfigFirstBuild)
    ->Args({764, -1})
    ->Args({765, -1})
    ->Args({765, 256})
    ->Args({766, -1})
    ->Args({767, 256})
    ->Args({769, -1})
    ->Args({769, 256})
    ->Args({770, 256})
    ->Args({774, 256})
    ->Args({775, -1})
    ->Args({775, 256})
    ->Unit(benchmark::kMillisecond);

// Per connection: the shared frames copied into the write buffer and encrypted.
void BM_ConfigCopyAndEncrypt(benchmark::State& state) {
    namespace cf = orvane::protocol::multiversion::config_phase;
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    const auto threshold = static_cast<std::int32_t>(state.range(1));
    // The frames are fetched once before the loop, so building them is not part of the time.
    const auto frames = *cf::build_post_known_packs_config_preframed(protocol, false, threshold);
    // One codec serves the whole run, as on a single connection: its cipher state carries on from
    // frame to frame and is not reset between iterations.
    PacketCodec codec;
    enable_encryption(codec, AesKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Bytes buffer;
    std::size_t sent = 0;
    for (auto _ : state) {
        buffer.clear();
        for (const auto& f : *frames) {
            // Remembers where this frame begins so that only the new bytes are encrypted. With
            // frames of 10 and 30 bytes the second pass covers bytes 10 to 39. Starting from 0
            // would encrypt the first frame twice.
            const std::size_t start = buffer.size();
            // The frames are shared, so they must be copied before the in-place encryption, which
            // would otherwise change the bytes for every other holder.
            buffer.insert(buffer.end(), f->begin(), f->end());
            encrypt_in_place(codec, std::span<std::uint8_t>(buffer).subspan(start));
        }
        sent = buffer.size();
        benchmark::DoNotOptimize(buffer.data());
    }
    // The size sent to one connection, taken from the last iteration and not added up over the
    // run.
    state.counters["bytes_sent"] = static_cast<double>(sent);
}
BENCHMARK(BM_ConfigCopyAndEncrypt)
    ->Args({765, -1})
    ->Args({765, 256})
    ->Args({766, -1})
    ->Args({766, 256})
    ->Args({769, -1})
    ->Args({769, 256})
    ->Args({775, -1})
    ->Args({775, 256})
    ->Unit(benchmark::kMicrosecond);

// Cache hits of the pre-framed configuration packets from many connection threads.
void BM_ConfigPreframedHit(benchmark::State& state) {
    namespace cf = orvane::protocol::multiversion::config_phase;
    // All threads ask for the same key, so the runs with more threads show what it costs when they
    // meet on one cache entry.
    for (auto _ : state)
        benchmark::DoNotOptimize(cf::build_post_known_packs_config_preframed(765, false, 256));
}
BENCHMARK(BM_ConfigPreframedHit)->Threads(1)->Threads(4)->Threads(8)->Threads(15);

// Join game of a registry-codec client, the codec cached.
void BM_JoinGameWithCodec(benchmark::State& state) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    auto t = VersionTranslator::with_legacy_pvp(protocol, false);
    const cbp::JoinGame join{1,
                             orvane::types::GameMode::Survival,
                             false,
                             orvane::types::Dimension::Overworld,
                             orvane::types::Difficulty::Easy,
                             20,
                             "default",
                             false};
    for (auto _ : state) benchmark::DoNotOptimize(t.encode_play_clientbound(join));
}
BENCHMARK(BM_JoinGameWithCodec)->Arg(754)->Arg(758)->Arg(763);

// A DizEraz shop item (named, lored, enchanted, hidden flags) as a slot of
// the client's protocol, and that slot read back (plain, and delimited from 770).
types::ItemStack shop_item() {
    const NbtList lore{NbtValue("\u00a77Costs \u00a7f10 iron"), NbtValue("\u00a7aDizEraz shop")};
    // The C++ integer type picks the NBT tag type, and 1.8 stores enchantment id and level as
    // shorts. These are Sharpness 2 and Fire Aspect 1 under their numeric ids.
    const NbtList ench{NbtValue(NbtEntries{{"id", std::int16_t{16}}, {"lvl", std::int16_t{2}}}),
                       NbtValue(NbtEntries{{"id", std::int16_t{20}}, {"lvl", std::int16_t{1}}})};
    // The NBT is encoded in the form of protocol 47, whichever client the slot is meant for.
    // Turning it into the client's own form is part of what encode_slot is timed for.
    return {276, 1, 12,
            encode_named_compound_for_protocol(
                "",
                {{"display", NbtEntries{{"Name", "\u00a7bOrvane Blade"}, {"Lore", lore}}},
                 {"ench", ench},
                 {"HideFlags", std::int32_t{1}},
                 {"Unbreakable", std::int8_t{1}}},
                47)};
}

void BM_ComponentSlotEncode(benchmark::State& state) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    const OptionalItem item = shop_item();
    for (auto _ : state) {
        // Made anew in each iteration, so the growth of the buffer is part of the measured time.
        Bytes out;
        encode_slot(out, item, protocol);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ComponentSlotEncode)->Arg(766)->Arg(775);

void BM_ComponentSlotDecode(benchmark::State& state) {
    const auto protocol = static_cast<std::int32_t>(state.range(0));
    Bytes slot;
    // Encoded once for the same protocol that later decodes it, so the timed loop reads the slot
    // form this client would send or receive.
    encode_slot(slot, OptionalItem(shop_item()), protocol);
    for (auto _ : state) {
        PacketReader r(slot);
        benchmark::DoNotOptimize(decode_slot(r, protocol));
    }
}
BENCHMARK(BM_ComponentSlotDecode)->Arg(766)->Arg(775);
