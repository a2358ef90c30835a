// Fuzzes the frame decoder: the first byte picks compression, threshold and
// encryption; the rest arrives in fragments as a socket would deliver it. A
// packet reused for every frame decodes as a fresh one does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orvane/protocol/codec.hpp"

using namespace orvane::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    ByteView input(data + 1, size - 1);

    PacketCodec codec;
    codec.compression_enabled = (mode & 1) != 0;
    codec.compression_threshold = (mode & 2) != 0 ? 256 : 0;
    codec.max_frame_size = (mode & 4) != 0 ? 262144 : kDefaultMaxFrameSize;
    if ((mode & 8) != 0)
        enable_encryption(codec, AesKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const std::size_t piece = 1 + (mode >> 4) * 7;

    FrameBuffer buf(64);
    // The same bytes decoded into one packet reused for every frame.
    FrameBuffer reused_buf(64);
    RawPacket reused;
    while (!input.empty()) {
        const std::size_t n = input.size() < piece ? input.size() : piece;
        const std::size_t at = buf.size();
        buf.append(input.first(n));
        decrypt_in_place(codec, buf.view_mut().subspan(at));
        reused_buf.append(buf.view().subspan(at));
        input = input.subspan(n);
        for (;;) {
            auto frame = try_decode_frame(codec, buf);
            auto got = try_decode_frame_into(codec, reused_buf, reused);
            if (frame.has_value() != got.has_value() || buf.size() != reused_buf.size())
                std::abort();
            if (!frame) {
                if (frame.error().to_string() != got.error().to_string()) std::abort();
                return 0;  // fatal to a connection
            }
            if (frame->has_value() != *got) std::abort();
            if (!frame->has_value()) break;
            if (reused.id != (*frame)->id || reused.payload != (*frame)->payload) std::abort();
            // What was decoded frames again and decodes to the same packet.
            PacketCodec plain;
            plain.compression_enabled = codec.compression_enabled;
            plain.compression_threshold = codec.compression_threshold;
            Bytes again;
            if (encode_frame_into(plain, (*frame)->id, (*frame)->payload, again)) {
                FrameBuffer back;
                back.append(again);
                auto decoded = try_decode_frame(plain, back);
                if (!decoded || !decoded->has_value() || (*decoded)->id != (*frame)->id ||
                    (*decoded)->payload != (*frame)->payload)
                    std::abort();
            }
        }
    }
    return 0;
}
