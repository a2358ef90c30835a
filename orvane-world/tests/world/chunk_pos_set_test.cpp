/*
 * Checks the flat ChunkPosSet and ChunkStampMap against std::set and std::map by applying the same
 * inserts, erases and clears to both and comparing return values, sizes, lookups and contents.
 * Contents are copied into an ordered container before they are compared, so the flat containers
 * may iterate in whatever order they like. The random sequences start from fixed seeds, so a
 * failure repeats on the next run. Smaller tests cover moves and copies, the ends of the
 * coordinate range, missing keys and the bound given by the newest stamp.
 */
#include "orvane/world/chunk_pos_set.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

namespace orvane::world {
namespace {

using types::ChunkPos;

// Copying into a std::set sorts the positions but also merges duplicates. A set that yielded one
// position twice would pass this comparison alone, so callers check size() as well.
std::set<ChunkPos> walked(const ChunkPosSet& s) {
    return {s.begin(), s.end()};
}

// Answers as an ordinary set through joins, walks (view squares moving a chunk
// at a time, with their long probe runs) and random erases, across regrowth.
TEST(ChunkPosSet, AnswersAsASetThroughSquaresWalksAndErases) {
    // The seed feeds both the hash and the random generator, which takes only its low 32 bits.
    // Different hash seeds place entries differently, yet the answers must still match the model.
    for (const std::uint64_t seed : {0ULL, 1ULL, 0x0D12E4A2ULL, 0x9E3779B97F4A7C15ULL}) {
        std::mt19937 rng(static_cast<std::uint32_t>(seed));
        ChunkPosSet flat{ChunkPosHash{seed}};
        std::set<ChunkPos> model;
        std::int32_t cx = 0, cz = 0;
        for (int step = 0; step < 400; ++step) {
            // A radius of 1 to 10 gives squares of 9 to 441 positions. The centre moves by at most
            // one chunk per axis between steps, so squares overlap and insert must also report
            // false for positions already held.
            const int r = 1 + static_cast<int>(rng() % 10);
            for (int dx = -r; dx <= r; ++dx)
                for (int dz = -r; dz <= r; ++dz) {
                    const ChunkPos p{cx + dx, cz + dz};
                    EXPECT_EQ(flat.insert(p), model.insert(p).second);
                }
            for (int i = 0; i < 40; ++i) {
                // Offsets run from -12 to 12, past the largest radius of 10, so some erases hit
                // positions that may be absent and must return 0 as the model does.
                const ChunkPos p{cx + static_cast<int>(rng() % 25) - 12,
                                 cz + static_cast<int>(rng() % 25) - 12};
                ASSERT_EQ(flat.erase(p), model.erase(p));
            }
            cx += static_cast<int>(rng() % 3) - 1;
            cz += static_cast<int>(rng() % 3) - 1;
            ASSERT_EQ(flat.size(), model.size());
            ASSERT_EQ(walked(flat), model) << "seed " << seed << " step " << step;
            // Lookups are checked apart from the walk above because an erase that breaks a probe
            // run can leave an entry visible to iteration but unreachable by contains. The range
            // reaches one chunk beyond the erases.
            for (int dx = -13; dx <= 13; ++dx)
                for (int dz = -13; dz <= 13; ++dz) {
                    const ChunkPos p{cx + dx, cz + dz};
                    ASSERT_EQ(flat.contains(p), model.contains(p));
                }
            // Clears come after steps 49, 99 and so on, and the same set is then filled again, so
            // anything left over from before a clear would show up in later steps.
            if (step % 50 == 49) {
                flat.clear();
                model.clear();
                EXPECT_TRUE(flat.empty());
                EXPECT_FALSE(flat.contains({cx, cz}));
            }
        }
    }
}

// A view square walked far in a straight line, in every direction and
// either side of zero, answers as a set at every step, for positions around
// it and far away.
TEST(ChunkPosSet, AnswersAsASetAlongLongWalksInEveryDirection) {
    struct Walk {
        ChunkPos start;
        int dx, dz, radius;
    };
    // The last two walks start 300 chunks from an end of the coordinate range. After 200 steps,
    // with radius 10 and the margin of 3 used below, they still stay 87 chunks short of it, so no
    // coordinate sum here overflows.
    const Walk walks[] = {{{0, 0}, 1, 0, 10},
                          {{0, 0}, -1, 0, 10},
                          {{5, -3}, 0, 1, 16},
                          {{-5, 3}, 0, -1, 16},
                          {{-100, -100}, 1, 1, 12},
                          {{40, -40}, -1, 1, 2},
                          {{INT32_MAX - 300, 0}, 1, 0, 10},
                          {{0, INT32_MIN + 300}, 0, -1, 10}};
    for (const Walk& w : walks) {
        ChunkPosSet flat;
        std::set<ChunkPos> model;
        ChunkPos c = w.start;
        // The subtraction is done in 64 bits, since the difference of two 32-bit coordinates may
        // not fit in 32.
        const auto in_square = [&](ChunkPos centre, ChunkPos p) {
            return std::abs(std::int64_t{p.x} - centre.x) <= w.radius &&
                   std::abs(std::int64_t{p.z} - centre.z) <= w.radius;
        };
        for (int step = 0; step < 200; ++step) {
            for (int dx = -w.radius; dx <= w.radius; ++dx)
                for (int dz = -w.radius; dz <= w.radius; ++dz) {
                    const ChunkPos p{c.x + dx, c.z + dz};
                    EXPECT_EQ(flat.insert(p), model.insert(p).second);
                }
            // A far chunk kept a while, as a stream's leftovers are.
            if (step % 40 == 0) {
                // The point starts outside the square, but the walk from (40, -40) can reach it
                // later. The one added at step 120 is (-110, 110), which the square covers from
                // step 148; it then leaves with the square's trailing edge instead of waiting for
                // the drop.
                const ChunkPos far{c.x / 2 - 70, c.z / 2 + 70};
                EXPECT_EQ(flat.insert(far), model.insert(far).second);
            }
            const ChunkPos next{c.x + w.dx, c.z + w.dz};
            // A far chunk added at step 0 is dropped at step 39, just before the next one is added
            // at step 40.
            const bool drop_far = step % 40 == 39;
            // The loop walks the model, not the flat set, so no flat iterator is in use while the
            // flat set erases.
            for (auto it = model.begin(); it != model.end();) {
                const bool far = !in_square(c, *it);
                // Positions in the next square stay. Those in the current square but not the next
                // are erased at once, and those already outside the current square wait for the
                // drop step.
                if (in_square(next, *it) || (far && !drop_far)) {
                    ++it;
                    continue;
                }
                // The flat set must erase first, because model.erase(it) destroys the position
                // that *it refers to.
                ASSERT_EQ(flat.erase(*it), 1U);
                it = model.erase(it);
            }
            c = next;
            ASSERT_EQ(flat.size(), model.size());
            // The margin of 3 takes in the edge just erased, and the square's new leading edge has
            // not been inserted yet, so both kinds of absence are checked.
            for (int dx = -w.radius - 3; dx <= w.radius + 3; ++dx)
                for (int dz = -w.radius - 3; dz <= w.radius + 3; ++dz) {
                    const ChunkPos p{c.x + dx, c.z + dz};
                    ASSERT_EQ(flat.contains(p), model.contains(p))
                        << p.x << "," << p.z << " step " << step;
                }
            // Far chunks can lie outside the scanned area, so each held position is looked up as
            // well.
            for (const auto& p : model) ASSERT_TRUE(flat.contains(p)) << p.x << "," << p.z;
        }
        ASSERT_EQ(walked(flat), model);
    }
}

// A set moved from holds nothing, and both it and the set moved into answer
// as sets afterwards; a copy answers as the original does.
TEST(ChunkPosSet, MovedFromSetHoldsNothing) {
    ChunkPosSet a;
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z) a.insert({x, z});
    const ChunkPosSet copy = a;
    ChunkPosSet b = std::move(a);
    EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): a moved-from set is empty
    EXPECT_FALSE(a.contains({0, 0}));
    // The moved-from set must accept new entries without bringing back old ones: (1, 1) is found
    // again, but (0, 0) is not.
    EXPECT_TRUE(a.insert({1, 1}));
    EXPECT_TRUE(a.contains({1, 1}));
    EXPECT_FALSE(a.contains({0, 0}));
    ChunkPosSet c;
    c.insert({100, 100});
    // Move assignment must discard what the target held, here (100, 100), and not merge it with
    // the 49 positions taken over.
    c = std::move(b);
    EXPECT_FALSE(c.contains({100, 100}));
    EXPECT_FALSE(b.contains({2, 2}));  // NOLINT(bugprone-use-after-move)
    for (int x = -4; x <= 4; ++x)
        for (int z = -4; z <= 4; ++z) {
            const bool held = std::abs(x) <= 3 && std::abs(z) <= 3;
            EXPECT_EQ(c.contains({x, z}), held);
            EXPECT_EQ(copy.contains({x, z}), held);
        }
}

// An implementation that reserved one of these positions to mark an empty slot would lose it or
// report it wrongly. Erasing the lowest corner twice shows that it really goes and that the others
// stay.
TEST(ChunkPosSet, HoldsTheFarCornersOfTheCoordinateRange) {
    const ChunkPos corners[] = {{INT32_MIN, INT32_MIN},
                                {INT32_MAX, INT32_MAX},
                                {INT32_MIN, INT32_MAX},
                                {INT32_MAX, INT32_MIN},
                                {0, 0},
                                {-1, -1}};
    ChunkPosSet s;
    for (const auto& p : corners) EXPECT_TRUE(s.insert(p));
    for (const auto& p : corners) EXPECT_FALSE(s.insert(p));
    EXPECT_EQ(s.size(), std::size(corners));
    EXPECT_EQ(s.erase({INT32_MIN, INT32_MIN}), 1U);
    EXPECT_EQ(s.erase({INT32_MIN, INT32_MIN}), 0U);
    EXPECT_FALSE(s.contains({INT32_MIN, INT32_MIN}));
    EXPECT_TRUE(s.contains({INT32_MAX, INT32_MIN}));
    EXPECT_EQ(s.size(), std::size(corners) - 1);
}

// Keeps each position's stamp through overwrites and erases that move the
// last entry into the gap, as an ordinary map does.
TEST(ChunkStampMap, AnswersAsAMapThroughOverwritesAndErases) {
    std::mt19937 rng(0x0D12E4A2U);
    ChunkStampMap flat;
    std::map<ChunkPos, std::uint64_t> model;
    for (int step = 0; step < 20000; ++step) {
        // Only 31 by 31, or 961, positions are possible over 20000 steps, so overwrites and erases
        // of held keys are frequent.
        const ChunkPos p{static_cast<int>(rng() % 31) - 15, static_cast<int>(rng() % 31) - 15};
        switch (rng() % 4) {
            case 0:
                ASSERT_EQ(flat.erase(p), model.erase(p));
                break;
            case 3:
                // A clear needs both a draw of 3 and every 500th step. Otherwise a 3 falls through
                // to the insert, so about three quarters of the steps write a stamp.
                if (step % 500 == 499) {
                    flat.clear();
                    model.clear();
                    break;
                }
                [[fallthrough]];
            default:
                flat.insert_or_assign(p, static_cast<std::uint64_t>(step));
                model.insert_or_assign(p, static_cast<std::uint64_t>(step));
        }
        ASSERT_EQ(flat.size(), model.size());
        const auto it = model.find(p);
        // The key just touched is looked up after each operation: null after an erase or a clear,
        // otherwise a pointer to the stamp just written.
        const std::uint64_t* stamp = flat.find_stamp(p);
        ASSERT_EQ(stamp != nullptr, it != model.end()) << step;
        if (stamp) {
            ASSERT_EQ(*stamp, it->second) << step;
        }
        if (step % 97 == 0) {
            std::map<ChunkPos, std::uint64_t> walked_map;
            for (const auto& [pos, s] : flat) walked_map.emplace(pos, s);
            ASSERT_EQ(walked_map, model) << step;
        }
    }
    flat.insert_or_assign({INT32_MIN, INT32_MAX}, 7);
    EXPECT_EQ(flat.at({INT32_MIN, INT32_MAX}), 7U);
    EXPECT_TRUE(flat.contains({INT32_MIN, INT32_MAX}));
    flat.clear();
    EXPECT_TRUE(flat.empty());
    // A missing position makes at() throw, as std::map does, while find_stamp reports it with a
    // null pointer.
    EXPECT_THROW((void)flat.at({0, 0}), std::out_of_range);
    EXPECT_EQ(flat.find_stamp({0, 0}), nullptr);
}

// The newest stamp bounds every stamp held, whatever order they came in, until a clear.
TEST(ChunkStampMap, NewestStampBoundsEveryStampHeld) {
    ChunkStampMap flat;
    EXPECT_EQ(flat.newest_stamp(), 0U);
    struct Step {
        ChunkPos pos;
        std::uint64_t stamp;
        std::uint64_t newest;
    };
    // The newest stamp is a high-water mark, not the current maximum. The last step overwrites 900
    // with 100, so the largest stamp still held is 500, yet the mark stays at 900.
    const Step steps[] = {
        {{0, 0}, 500, 500}, {{1, 0}, 900, 900}, {{2, 0}, 300, 900}, {{1, 0}, 100, 900}};
    for (const Step& s : steps) {
        flat.insert_or_assign(s.pos, s.stamp);
        EXPECT_EQ(flat.newest_stamp(), s.newest) << s.stamp;
        for (const auto& [pos, stamp] : flat) EXPECT_LE(stamp, flat.newest_stamp());
    }
    flat.erase({0, 0});
    // After the erase the stamps held are 300 and 100. Only the bound is required here, so the
    // mark may stay at 900 or come down as far as 300.
    EXPECT_GE(flat.newest_stamp(), 300U);
    flat.clear();
    EXPECT_EQ(flat.newest_stamp(), 0U);
    // A stamp far below the old mark of 900 becomes the newest, which shows that clear really
    // restarts the mark.
    flat.insert_or_assign({5, 5}, 40);
    EXPECT_EQ(flat.newest_stamp(), 40U);
}

}  // namespace
}  // namespace orvane::world
