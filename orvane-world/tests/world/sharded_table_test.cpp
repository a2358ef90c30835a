// The chunk table's lock-free lookups, and the deferred freeing behind them.
#include "orvane/world/detail/sharded_table.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "orvane/types/position.hpp"
#include "orvane/world/detail/epoch.hpp"

namespace orvane::world::detail {
namespace {

using types::ChunkPos;
using namespace std::chrono_literals;

using Table = ShardedTable<ChunkPos, std::string>;

std::string value_for(int i) {
    return "DizEraz chunk value number " + std::to_string(i);  // long enough to live on the heap
}

void expect_matches(const Table& table, const std::map<ChunkPos, std::string>& model, int span) {
    ASSERT_EQ(table.size(), model.size());
    for (int x = -span; x <= span; ++x)
        for (int z = -span; z <= span; ++z) {
            const ChunkPos p{x, z};
            auto it = model.find(p);
            ASSERT_EQ(table.contains(p), it != model.end()) << x << "," << z;
            ASSERT_EQ(table.get(p), it == model.end() ? std::nullopt : std::optional(it->second));
        }
    std::map<ChunkPos, std::string> walked;
    table.for_each([&](const ChunkPos& p, const std::string& v) { walked.emplace(p, v); });
    ASSERT_EQ(walked, model);
}

// Lookups answer as a map does through inserts, overwrites, refused and done
// removals over a small key space (tombstones reused, indexes rebuilt), then
// through a large fill and a full drain, with few and with many shards.
TEST(ShardedTable, LookupsAnswerAsAMapThroughChurnGrowthAndDrain) {
    for (const std::size_t shards : {std::size_t{1}, std::size_t{32}}) {
        Table table(shards);
        std::map<ChunkPos, std::string> model;
        std::mt19937 rng(static_cast<std::uint32_t>(shards));
        constexpr int kSpan = 6;
        for (int step = 0; step < 20000; ++step) {
            const ChunkPos p{static_cast<int>(rng() % (2 * kSpan + 1)) - kSpan,
                             static_cast<int>(rng() % (2 * kSpan + 1)) - kSpan};
            switch (rng() % 4) {
                case 0:
                case 1:
                    table.insert_or_assign(p, value_for(step));
                    model.insert_or_assign(p, value_for(step));
                    break;
                case 2: {
                    const bool keep = rng() % 2 == 0;
                    const bool erased =
                        table.erase_if(p, [&](const std::string&) { return !keep; });
                    ASSERT_EQ(erased, !keep && model.erase(p) == 1);
                    break;
                }
                default:
                    ASSERT_EQ(table.contains(p), model.contains(p));
            }
            if (step % 1000 == 0) expect_matches(table, model, kSpan + 1);
        }
        expect_matches(table, model, kSpan + 1);

        for (int i = 0; i < 3000; ++i) {
            const ChunkPos p{i % 60 - 30, i / 60 - 30};
            table.insert_or_assign(p, value_for(i));
            model.insert_or_assign(p, value_for(i));
        }
        expect_matches(table, model, 31);
        for (auto it = model.begin(); it != model.end(); it = model.erase(it))
            ASSERT_TRUE(table.erase_if(it->first, [](const std::string&) { return true; }));
        expect_matches(table, model, 31);
    }
}

// A value being visited stays whole when its entry is removed or replaced
// meanwhile (here by the visitor itself; AddressSanitizer would see a free).
TEST(ShardedTable, VisitedValueOutlivesItsRemovalDuringTheVisit) {
    Table table;
    const ChunkPos p{3, -7};
    table.insert_or_assign(p, value_for(1));
    ASSERT_TRUE(table.visit(p, [&](const std::string& v) {
        table.insert_or_assign(p, value_for(2));
        EXPECT_TRUE(table.erase_if(p, [](const std::string&) { return true; }));
        EXPECT_EQ(v, value_for(1));
    }));
    EXPECT_FALSE(table.contains(p));
    EXPECT_FALSE(table.visit(p, [](const std::string&) { ADD_FAILURE(); }));
}

struct Tracked {
    std::atomic<int>* freed;
};
void free_tracked(void* p) {
    auto* t = static_cast<Tracked*>(p);
    t->freed->fetch_add(1);
    delete t;
}

// A guard held in another thread since before the retirement keeps the object;
// a guard begun after it does not, nor does a guard nested in one that ended.
TEST(DeferredFree, WaitsForEveryGuardBegunBeforeTheRetirement) {
    std::atomic<int> freed{0};
    std::promise<void> early_in, early_out, late_in, late_out;
    std::thread early([&] {
        EpochGuard guard;
        early_in.set_value();
        early_out.get_future().wait();
    });
    ASSERT_EQ(early_in.get_future().wait_for(10s), std::future_status::ready);

    retire(new Tracked{&freed}, free_tracked);
    EXPECT_GT(reclaim_retired(), 0u);
    EXPECT_EQ(freed.load(), 0);

    std::thread late([&] {
        EpochGuard guard;
        late_in.set_value();
        late_out.get_future().wait();
    });
    ASSERT_EQ(late_in.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(freed.load(), 0);

    early_out.set_value();
    early.join();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (freed.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        (void)reclaim_retired();
        std::this_thread::yield();
    }
    EXPECT_EQ(freed.load(), 1);  // while the late guard is still held
    late_out.set_value();
    late.join();

    {
        EpochGuard outer;
        {
            EpochGuard inner;
        }
        retire(new Tracked{&freed}, free_tracked);
        (void)reclaim_retired();
        EXPECT_EQ(freed.load(), 1);  // the outer guard still holds it
    }
    (void)reclaim_retired();
    EXPECT_EQ(freed.load(), 2);
}

}  // namespace
}  // namespace orvane::world::detail
