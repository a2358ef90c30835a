// Item NBT work per call: parsing, a chain of builders, and the stacking test
// when the bytes differ (the path that parses both sides).
#include <benchmark/benchmark.h>

#include "orvane/nbt/io.hpp"
#include "orvane/types/item.hpp"

namespace {

using orvane::types::ItemStack;

ItemStack shop_icon() {
    return ItemStack{276, 1, 0, std::nullopt}
        .with_display("\u00a7aDiamond Sword",
                      {"\u00a77Cost: \u00a7b4 Diamonds", "", "\u00a7eClick"})
        .with_enchants({{16, 2}, {34, 3}})
        .with_hide_flags(38)
        .with_unbreakable(true);
}

void BM_ItemParse(benchmark::State& state) {
    const ItemStack item = shop_icon();
    for (auto _ : state) benchmark::DoNotOptimize(item.nbt_compound());
}
BENCHMARK(BM_ItemParse);

void BM_ItemBuildShopIcon(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(shop_icon());
}
BENCHMARK(BM_ItemBuildShopIcon);

void BM_ItemCanStackDifferentBytes(benchmark::State& state) {
    const ItemStack a = shop_icon();
    ItemStack b = a;
    b.nbt =
        orvane::nbt::to_network_bytes(*a.nbt_compound()).value();  // same compound, other root form
    for (auto _ : state) benchmark::DoNotOptimize(a.can_stack_with(b));
}
BENCHMARK(BM_ItemCanStackDifferentBytes);

}  // namespace
