// Fuzzes the frame decoder: the first byte picks compression, threshold and
// encryption; the rest arrives in fragments as a socket would deliver it.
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
    while (!input.empty()) {
        const std::size_t n = input.size() < piece ? input.size() : piece;
        const std::size_t at = buf.size();
        buf.append(input.first(n));
        decrypt_in_place(codec, buf.view_mut().subspan(at));
        input = input.subspan(n);
        for (;;) {
            auto frame = try_decode_frame(codec, buf);
            if (!frame) return 0;  // fatal to a connection
            if (!frame->has_value()) break;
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
