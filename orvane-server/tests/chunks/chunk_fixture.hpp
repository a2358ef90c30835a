// Synthetic worlds, a hand-driven chunk load pool and player records for the
// chunk streaming tests; no sockets.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <source_location>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/protocol/reader.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/server/player.hpp"
#include "orvane/testkit/outbound.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/manager.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server::testing {

namespace cb = protocol::packets::play::clientbound;

// Jobs wait until the test runs them.
struct ManualPool {
    std::mutex mutex;
    std::deque<ChunkJobPool::Job> jobs;
    bool closed = false;

    ChunkJobPool hooks() {
        ChunkJobPool p;
        p.spawn = [this](ChunkJobPool::Job job) {
            std::lock_guard g(mutex);
            if (closed) return false;  // the job is dropped unrun
            jobs.push_back(std::move(job));
            return true;
        };
        p.is_closed = [this] {
            std::lock_guard g(mutex);
            return closed;
        };
        return p;
    }
    std::size_t size() {
        std::lock_guard g(mutex);
        return jobs.size();
    }
    std::size_t run_all() {
        std::size_t n = 0;
        for (;;) {
            ChunkJobPool::Job job;
            {
                std::lock_guard g(mutex);
                if (jobs.empty()) return n;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
            ++n;
        }
    }
};

inline std::shared_ptr<world::World> flat_world(
    const std::string& name, std::optional<std::filesystem::path> storage = std::nullopt) {
    std::optional<world::AnvilStorage> s;
    if (storage) s.emplace(*storage);
    return world::World::create(name, std::make_shared<world::FlatGenerator>(), std::move(s),
                                types::Difficulty::Normal, types::Dimension::Overworld);
}

inline std::shared_ptr<world::World> void_world(const std::string& name, bool read_only = true) {
    auto w = world::World::create(name, std::make_shared<world::EmptyGenerator>(), std::nullopt,
                                  types::Difficulty::Normal, types::Dimension::Overworld);
    w->set_read_only(read_only);
    return w;
}

// A region file whose chunk (0, 0) claims an unknown compression: every read of it fails.
inline void write_corrupt_region(const std::filesystem::path& world_dir) {
    std::filesystem::create_directories(world_dir / "region");
    std::vector<char> bytes(4096 * 3, 0);
    bytes[0] = 0, bytes[1] = 0, bytes[2] = 2, bytes[3] = 1;  // chunk (0,0): sector 2, one sector
    const std::size_t at = 4096 * 2;
    bytes[at + 3] = 5;   // length 5
    bytes[at + 4] = 99;  // compression type nobody knows
    std::ofstream(world_dir / "region" / "r.0.0.mca", std::ios::binary)
        .write(bytes.data(), bytes.size());
}

struct TestPlayer {
    std::shared_ptr<ConnectedPlayer> player;
    OutboundReceiver rx;
};

inline TestPlayer make_player(const std::string& name, std::int32_t id, const std::string& world,
                              double x, double z, std::uint8_t view_distance = 2,
                              std::int32_t protocol = 47) {
    auto profile = types::GameProfile::offline(name);
    world::PlayerState state(id, profile, types::Location{x, 64.0, z, 0.0F, 0.0F, true},
                             types::GameMode::Survival, world::SocketAddress{});
    state.view_distance = view_distance;
    auto created = ConnectedPlayer::create(types::EntityId{id}, profile, protocol, "1.8.9", world,
                                           std::move(state));
    return TestPlayer{std::move(created.player), std::move(created.outbound)};
}

// What a test sees of the outbound queue: typed packets, and of pre-framed
// frames (uncompressed, threshold -1) the chunk positions of columns and of
// unloads; frames for a client of another protocol are kept by id.
struct Drained {
    std::vector<PlayClientbound> typed;
    std::vector<types::ChunkPos> chunks;
    std::vector<types::ChunkPos> unloads;
    std::set<std::size_t> unload_entries;  // the queue entries the unloads came in
    std::vector<std::int32_t> foreign_frames;
    // "start", "chunk x z", "unload x z", "finished N", "centre x z", "other"
    std::vector<std::string> order;
};

inline std::optional<types::ChunkPos> chunk_of_frame(const protocol::Bytes& frame) {
    protocol::PacketReader r(frame);
    auto len = r.read_varint();
    auto id = r.read_varint();
    if (!len || !id || *id != 0x21) return std::nullopt;
    auto x = r.read_i32();
    auto z = r.read_i32();
    if (!x || !z) return std::nullopt;
    return types::ChunkPos{*x, *z};
}

inline Drained drain(TestPlayer& tp, std::source_location at = std::source_location::current()) {
    Drained d;
    for (auto& q : testkit::drain_queue(tp.rx, tp.player->protocol_version, at)) {
        if (q.kind != OutboundPacket::Kind::Packet) {
            if (!q.packet) d.foreign_frames.push_back(q.frame_id);
            if (const auto* c = q.packet ? std::get_if<cb::ChunkData>(&*q.packet) : nullptr) {
                const bool unload = c->primary_bit_mask == 0 && c->data.empty();
                (unload ? d.unloads : d.chunks).push_back({c->chunk_x, c->chunk_z});
                if (unload) d.unload_entries.insert(q.entry);
                d.order.push_back((unload ? "unload " : "chunk ") + std::to_string(c->chunk_x) +
                                  " " + std::to_string(c->chunk_z));
            }
            continue;
        }
        const PlayClientbound& p = *q.packet;
        if (std::holds_alternative<cb::ChunkBatchStart>(p)) {
            d.order.push_back("start");
        } else if (auto* f = std::get_if<cb::ChunkBatchFinished>(&p)) {
            d.order.push_back("finished " + std::to_string(f->batch_size));
        } else if (auto* c = std::get_if<cb::SetChunkCacheCenter>(&p)) {
            d.order.push_back("centre " + std::to_string(c->chunk_x) + " " +
                              std::to_string(c->chunk_z));
        } else {
            d.order.push_back("other");
        }
        d.typed.push_back(p);
    }
    return d;
}

struct ChunkTestBase : ::testing::Test {
    ManualPool pool;
    ChunkServices services;
    std::shared_ptr<world::WorldManager> worlds = std::make_shared<world::WorldManager>();
    std::vector<std::shared_ptr<ConnectedPlayer>> online;
    std::uint64_t clock = 1000;
    int tracking_syncs = 0;

    void SetUp() override {
        services.worlds = worlds;
        services.cache = std::make_shared<ChunkWireCache>(8192);
        services.pool = pool.hooks();
        services.clock_ms = [this] { return clock; };
        services.storage_retry_delay = std::chrono::milliseconds(0);
        services.find_player = [this](const common::Uuid& id) -> std::shared_ptr<ConnectedPlayer> {
            for (auto& p : online)
                if (p->uuid() == id) return p;
            return nullptr;
        };
        services.players_in_world = [this](const std::string& w) {
            std::vector<std::shared_ptr<ConnectedPlayer>> out;
            for (auto& p : online)
                if (p->current_world() == w) out.push_back(p);
            return out;
        };
        services.sync_viewer_tracking = [this](const std::shared_ptr<ConnectedPlayer>&) {
            ++tracking_syncs;
        };
    }

    std::shared_ptr<world::World> add_world(std::shared_ptr<world::World> w) {
        EXPECT_TRUE(worlds->register_world(w->name(), w).has_value());
        return w;
    }
    TestPlayer join(TestPlayer p) {
        online.push_back(p.player);
        return p;
    }
};

}  // namespace orvane::server::testing
