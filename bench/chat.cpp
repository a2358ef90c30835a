// Chat text throughput: legacy colour codes parsed into components and
// written as protocol-47 JSON, for the texts the server sends most.
#include <benchmark/benchmark.h>

#include <string>

#include "orvane/types/chat.hpp"

using orvane::types::ChatComponent;

namespace {

// The throughput figures divide by text.size(), which counts bytes and not characters, so colour
// signs, Chinese characters and the check mark each weigh more than one.
const std::string kScoreboardLine = "§7» §c红队 §a✔ §7(§f3§7)";
const std::string kChatMessage = "§8[§6§lVIP§8] §b§lSteve§r§7: §fgg §ewell played §c<3";
const std::string kLoreLine =
    "§7Right-click to throw a §6§lFireball §7that explodes on impact and deals §c3 damage "
    "§7to nearby players. §8Cooldown: §e1.5s §8| §7Cost: §f40 §7Iron §8| §9Team upgrade compatible";

// Parsing and writing are timed together, and so is freeing both results, since they die at the
// end of each pass. The byte rate counts the legacy text read, not the JSON written.
void parse_and_write(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        const ChatComponent c = ChatComponent::from_legacy_str(text);
        std::string json = c.to_json_string_legacy();
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ScoreboardLine(benchmark::State& state) {
    parse_and_write(state, kScoreboardLine);
}
void BM_ChatMessage(benchmark::State& state) {
    parse_and_write(state, kChatMessage);
}
void BM_LoreLine(benchmark::State& state) {
    parse_and_write(state, kLoreLine);
}
void BM_PlainText(benchmark::State& state) {
    parse_and_write(state, std::string("Welcome to the server!"));
}

// Sets no byte count, so it reports time per item line only.
void BM_ItemLoreModern(benchmark::State& state) {
    for (auto _ : state) {
        const ChatComponent c = ChatComponent::from_legacy_item_str(kLoreLine, true);
        std::string json = c.to_json_string_for_protocol(770);
        benchmark::DoNotOptimize(json);
    }
}

// The JSON is built once before the loop, so only reading it back is timed. Its rate counts JSON
// bytes and can't be compared directly with the rates of parse_and_write, which count legacy text.
void BM_ReadChatJson(benchmark::State& state) {
    const std::string json = ChatComponent::from_legacy_str(kChatMessage).to_json_string();
    for (auto _ : state) {
        auto c = ChatComponent::from_json_str(json);
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

}  // namespace

BENCHMARK(BM_ScoreboardLine);
BENCHMARK(BM_ChatMessage);
BENCHMARK(BM_LoreLine);
BENCHMARK(BM_PlainText);
BENCHMARK(BM_ItemLoreModern);
BENCHMARK(BM_ReadChatJson);
