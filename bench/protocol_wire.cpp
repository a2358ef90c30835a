// Wire-layer throughput: AES/CFB8, framing with compression and encryption
// across packet sizes, a client's small frames decoded one by one, a
// broadcast framed once then copied and encrypted for each of 100 viewers,
// and the play packets' id dispatch in both directions.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <random>
#include <utility>
#include <vector>

#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/protocol/packets/play_serverbound.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/writer.hpp"

using namespace orvane::protocol;

namespace {

const AesKey kKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                     0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// Game payloads are neither random nor uniform: mix repeated runs and noise.
Bytes game_like_payload(std::size_t n) {
    std::mt19937 rng(42);
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = (i / 16) % 3 == 0 ? static_cast<std::uint8_t>(rng())
                                 : static_cast<std::uint8_t>(i / 64);
    return b;
}

void BM_Cfb8Encrypt(benchmark::State& state) {
    Bytes data(static_cast<std::size_t>(state.range(0)), 0x5A);
    auto cipher = Cfb8Cipher::encryptor(kKey, kKey);
    for (auto _ : state) {
        cipher.apply(data);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Cfb8Encrypt)->Arg(16)->Arg(1024)->Arg(8192)->Arg(65536);

void BM_Cfb8Decrypt(benchmark::State& state) {
    Bytes data(static_cast<std::size_t>(state.range(0)), 0x5A);
    auto cipher = Cfb8Cipher::decryptor(kKey, kKey);
    for (auto _ : state) {
        cipher.apply(data);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Cfb8Decrypt)->Arg(16)->Arg(1024)->Arg(8192)->Arg(65536);

// EVP's own CFB8 decryption on the same core, the figure to beat above.
void BM_Cfb8DecryptEvp(benchmark::State& state) {
    Bytes data(static_cast<std::size_t>(state.range(0)), 0x5A);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr ||
        EVP_DecryptInit_ex(ctx, EVP_aes_128_cfb8(), nullptr, kKey.data(), kKey.data()) != 1) {
        state.SkipWithError("EVP init failed");
        EVP_CIPHER_CTX_free(ctx);
        return;
    }
    for (auto _ : state) {
        int n = 0;
        EVP_DecryptUpdate(ctx, data.data(), &n, data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Cfb8DecryptEvp)->Arg(16)->Arg(1024)->Arg(8192)->Arg(65536);

// Frame encode with compression at threshold 256 and the cipher on.
void BM_FrameEncodeCompressEncrypt(benchmark::State& state) {
    const Bytes payload = game_like_payload(static_cast<std::size_t>(state.range(0)));
    PacketCodec codec;
    codec.compression_enabled = true;
    codec.compression_threshold = 256;
    enable_encryption(codec, kKey);
    Bytes out;
    for (auto _ : state) {
        out.clear();
        auto ok = encode_frame_into(codec, 0x21, payload, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FrameEncodeCompressEncrypt)->RangeMultiplier(4)->Range(64, 65536);

// A connection's write buffer after a trim: small frames appended one by one
// until the buffer holds what a flush takes (32 KiB).
void BM_SmallFramesIntoOneBuffer(benchmark::State& state) {
    const Bytes payload = game_like_payload(static_cast<std::size_t>(state.range(0)));
    PacketCodec codec;
    codec.compression_enabled = true;
    codec.compression_threshold = 256;
    std::size_t frames = 0;
    for (auto _ : state) {
        Bytes out;
        out.reserve(8192);
        while (out.size() < 32768) {
            auto ok = encode_frame_into(codec, 0x15, payload, out);
            benchmark::DoNotOptimize(ok);
            ++frames;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_SmallFramesIntoOneBuffer)->Arg(8)->Arg(40);

// Frame decode of the same frames: decrypt, inflate, split.
void BM_FrameDecryptDecode(benchmark::State& state) {
    const Bytes payload = game_like_payload(static_cast<std::size_t>(state.range(0)));
    PacketCodec plain;
    plain.compression_enabled = true;
    plain.compression_threshold = 256;
    Bytes wire;
    (void)encode_frame_into(plain, 0x21, payload, wire);
    PacketCodec codec;
    codec.compression_enabled = true;
    codec.compression_threshold = 256;
    enable_encryption(codec, kKey);
    FrameBuffer buf(4096);
    for (auto _ : state) {
        buf.append(wire);
        decrypt_in_place(codec, buf.view_mut());  // the register drifts; only the cost matters
        state.PauseTiming();
        buf.consume(buf.size());
        buf.append(wire);
        state.ResumeTiming();
        auto p = try_decode_frame(plain, buf);
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FrameDecryptDecode)->RangeMultiplier(8)->Range(64, 65536);

// A client's stream of 64 small frames (a position and look each, below the
// compression threshold) decoded as the play loop reads them: into a fresh
// packet per frame (0) or into one packet reused for all (1).
void BM_InboundSmallFrames(benchmark::State& state) {
    PacketCodec codec;
    codec.compression_enabled = true;
    codec.compression_threshold = 256;
    const Bytes payload = game_like_payload(33);
    Bytes wire;
    for (int i = 0; i < 64; ++i) (void)encode_frame_into(codec, 0x06, payload, wire);
    FrameBuffer buf(4096);
    RawPacket reused;
    for (auto _ : state) {
        buf.append(wire);
        if (state.range(0) == 0) {
            while (auto p = try_decode_frame(codec, buf)) {
                if (!p->has_value()) break;
                benchmark::DoNotOptimize((*p)->payload.data());
            }
        } else {
            while (auto got = try_decode_frame_into(codec, buf, reused)) {
                if (!*got) break;
                benchmark::DoNotOptimize(reused.payload.data());
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 64);
}
BENCHMARK(BM_InboundSmallFrames)->Arg(0)->Arg(1);

// One broadcast: framed once for the group, then copied into each viewer's
// pending-write buffer and encrypted there with that viewer's cipher.
void BM_BroadcastPreframeThenPerViewer(benchmark::State& state) {
    constexpr int kViewers = 100;
    const Bytes payload = game_like_payload(static_cast<std::size_t>(state.range(0)));
    std::vector<PacketCodec> viewers(kViewers);
    std::vector<Bytes> write_bufs(kViewers);
    for (auto& v : viewers) enable_encryption(v, kKey);
    for (auto _ : state) {
        const SharedBytes frame = preframe_packet(256, 0x21, payload);
        for (int i = 0; i < kViewers; ++i) {
            Bytes& wb = write_bufs[static_cast<std::size_t>(i)];
            wb.clear();
            const std::size_t at = wb.size();
            wb.insert(wb.end(), frame->begin(), frame->end());
            encrypt_in_place(viewers[static_cast<std::size_t>(i)],
                             std::span<std::uint8_t>(wb).subspan(at));
        }
        benchmark::DoNotOptimize(write_bufs.back().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kViewers);
}
BENCHMARK(BM_BroadcastPreframeThenPerViewer)->Arg(64)->Arg(1024)->Arg(16384);

// The same broadcast encoded separately for every viewer, for comparison.
void BM_BroadcastEncodePerViewer(benchmark::State& state) {
    constexpr int kViewers = 100;
    const Bytes payload = game_like_payload(static_cast<std::size_t>(state.range(0)));
    std::vector<PacketCodec> viewers(kViewers);
    std::vector<Bytes> write_bufs(kViewers);
    for (auto& v : viewers) {
        v.compression_enabled = true;
        v.compression_threshold = 256;
        enable_encryption(v, kKey);
    }
    for (auto _ : state) {
        for (int i = 0; i < kViewers; ++i) {
            Bytes& wb = write_bufs[static_cast<std::size_t>(i)];
            wb.clear();
            (void)encode_frame_into(viewers[static_cast<std::size_t>(i)], 0x21, payload, wb);
        }
        benchmark::DoNotOptimize(write_bufs.back().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kViewers);
}
BENCHMARK(BM_BroadcastEncodePerViewer)->Arg(64)->Arg(1024)->Arg(16384);

// What a client sends most, decoded by id into the play model: moves, looks,
// arm swings and keep-alives, one after the other.
void BM_ServerboundDispatch(benchmark::State& state) {
    namespace sb = packets::play::serverbound;
    const std::array<packets::PlayServerbound, 6> sent = {
        sb::PlayerPositionAndLook{10.5, 64.0, -3.25, 90.0F, 12.5F, true},
        sb::PlayerPosition{10.5, 64.0, -3.25, true},
        sb::PlayerLook{91.0F, 12.0F, true},
        sb::PlayerOnGround{true},
        sb::Animation{},
        sb::KeepAlive{7},
    };
    std::vector<std::pair<std::int32_t, Bytes>> wire;
    for (const auto& p : sent) {
        PacketWriter w;
        p.encode(w);
        wire.emplace_back(p.packet_id(), std::move(w).take());
    }
    for (auto _ : state) {
        for (const auto& [id, payload] : wire) {
            PacketReader r(payload);
            auto p = packets::PlayServerbound::decode(id, r);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * wire.size()));
}
BENCHMARK(BM_ServerboundDispatch);

// What the server sends most, each packet's id and payload written into one
// reused buffer as the protocol-47 path does.
void BM_ClientboundDispatch(benchmark::State& state) {
    namespace cb = packets::play::clientbound;
    const std::array<packets::PlayClientbound, 6> sent = {
        cb::EntityRelMove{20, 3, -1, 2, true},
        cb::EntityLookRelMove{20, 1, 0, -1, 12, 5, true},
        cb::EntityHeadLook{20, 12},
        cb::EntityTeleport{20, 3200, 2048, -640, 12, 5, true},
        cb::EntityVelocity{20, 100, -50, 25},
        cb::KeepAlive{7},
    };
    PacketWriter w = PacketWriter::with_capacity(256);
    for (auto _ : state) {
        for (const auto& p : sent) {
            w.bytes_mut().clear();
            w.write_varint(p.packet_id());
            p.encode(w);
            benchmark::DoNotOptimize(w.bytes().data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sent.size()));
}
BENCHMARK(BM_ClientboundDispatch);

}  // namespace
