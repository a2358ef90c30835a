// Fuzzes Modified UTF-8 decoding; whatever decodes must encode back to the
// same bytes, and validation must agree with decoding.
#include <cstdlib>

#include "orvane/common/mutf8.hpp"
#include "orvane/nbt/io.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace m = orvane::common::mutf8;
    const std::span<const std::uint8_t> in(data, size);
    auto text = m::decode(in);
    auto check = m::validate(in);
    if (text.has_value() == check.has_value()) std::abort();
    if (text) {
        if (m::encode(*text) != std::vector<std::uint8_t>(in.begin(), in.end())) std::abort();
    } else if (*check != text.error()) {
        std::abort();
    }
    auto nbt = orvane::nbt::decode_modified_utf8(in);
    if (nbt.has_value() != text.has_value()) std::abort();
    // Any bytes taken as UTF-8 text still encode to something that decodes.
    const std::string_view as_text(reinterpret_cast<const char*>(data), size);
    if (!m::decode(m::encode(as_text))) std::abort();
    return 0;
}
