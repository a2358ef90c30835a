// Shared helpers of the translator's cross-checks against minecraft-protocol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "orvane/protocol/multiversion/translator.hpp"
#include "orvane/testkit/peers.hpp"

namespace orvane::protocol::multiversion::testing {

// Every listed protocol with minecraft-protocol data: 47 and 107 to 775 but 485.
inline std::vector<std::int32_t> oracle_protocols() {
    // In ascending order. The tests filter this one list by their own bounds, so a protocol added
    // here joins each test whose range covers it.
    return {47,  107, 108, 109, 110, 210, 315, 316, 335, 338, 340, 393, 401, 404, 477, 480,
            490, 498, 573, 575, 578, 735, 736, 751, 753, 754, 755, 756, 757, 758, 759, 760,
            761, 762, 763, 764, 765, 766, 767, 768, 769, 770, 771, 772, 773, 774, 775};
}

// Writes two digits per byte, high half first, and keeps leading zeros: the byte 5 becomes "05".
// unhex() relies on that fixed width.
inline std::string hex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline Bytes unhex(std::string_view h) {
    // In ASCII the digits sort before the letters, so one comparison splits them. Setting bit 0x20
    // lowers the case, so 'B' and 'b' both give 11. The input must consist of hex digits, as
    // nothing here checks it.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    Bytes out;
    // Reads whole pairs only: "0a1" gives the single byte 0x0a, and an empty string gives no
    // bytes.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(nibble(h[i]) << 4 | nibble(h[i + 1])));
    return out;
}

// The id VarInt and the payload.
inline Bytes with_id(const RawPacket& p) {
    // There is no length prefix in front, so the checker gets the packet's content and not a
    // framed packet.
    Bytes out;
    append_varint(out, p.id);
    out.insert(out.end(), p.payload.begin(), p.payload.end());
    return out;
}

// Runs a peer script over JSON-line requests; one answer line each.
inline std::vector<nlohmann::json> run_node_lines(const char* script,
                                                  const std::vector<nlohmann::json>& requests,
                                                  const std::vector<std::string>& args = {}) {
    std::string input;
    for (const auto& r : requests) input += r.dump() + "\n";
    auto result = testkit::run_node(script, args, input);
    // ASSERT macros return void and cannot be used in a function with a result. These checks only
    // record a failure, so callers test the answer count again before indexing.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<nlohmann::json> out;
    std::size_t start = 0;
    // Output "a\n\nb" gives two answers: the empty line is skipped, and b is taken up to the end
    // of the text.
    while (start < result.out.size()) {
        auto end = result.out.find('\n', start);
        if (end == std::string::npos) end = result.out.size();
        if (end > start)
            out.push_back(nlohmann::json::parse(result.out.substr(start, end - start)));
        start = end + 1;
    }
    EXPECT_EQ(out.size(), requests.size()) << result.err;
    return out;
}

// Runs translator-check.js over the requests; one answer each.
inline std::vector<nlohmann::json> run_checker(const char* mode,
                                               const std::vector<nlohmann::json>& requests) {
    // The mode is the script's only argument, and the requests go in on its standard input.
    return run_node_lines("translator-check.js", requests, {mode});
}

}  // namespace orvane::protocol::multiversion::testing
