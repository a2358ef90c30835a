// A small builder of big-endian test inputs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nbt_test {

// Builds test inputs by appending to v; the calls return the builder itself, so they chain in the
// order of the bytes.
struct Bytes {
    std::vector<std::uint8_t> v;

    Bytes& u8(unsigned x) {
        v.push_back(static_cast<std::uint8_t>(x));
        return *this;
    }
    Bytes& be16(unsigned x) { return u8(x >> 8).u8(x); }
    // The wide signed parameter takes both -1, written as FF FF FF FF, and 0x7FFFFFFF; the cast
    // keeps the low 32 bits.
    Bytes& be32(std::int64_t x) {
        const auto u = static_cast<std::uint32_t>(x);
        return u8(u >> 24).u8(u >> 16).u8(u >> 8).u8(u);
    }
    Bytes& str(std::string_view s) {
        be16(static_cast<unsigned>(s.size()));
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(std::vector<std::uint8_t> b) {
        v.insert(v.end(), b.begin(), b.end());
        return *this;
    }
    // A named root with the empty name: 10, 0, 0.
    static Bytes root() { return Bytes{}.u8(10).be16(0); }
};

}  // namespace nbt_test
