// The SNBT writer: one line, no spaces, compound entries in key order.
#include "orvane/nbt/snbt.hpp"

#include <fmt/format.h>

#include "orvane/common/escape.hpp"
#include "orvane/common/number_format.hpp"

namespace orvane::nbt {

namespace snbt {

namespace {

// Renders tags as SNBT text by appending to one string that is passed down the recursion.
// write_tag_snbt picks the form by tag id and hands compounds to write_compound_snbt, which calls
// it back for its entries one level deeper. Nothing here reports an error: a value nested beyond
// max_depth is replaced by this quoted placeholder, which also ends the recursion. A compound with
// a Byte and a list comes out as {b:1b,list:[1,2]}.
constexpr std::string_view placeholder = "\"...\"";

// The empty key is refused so that it is written as "" rather than as nothing before the colon.
// The explicit ranges keep the test independent of the locale, and bytes of non-ASCII text fail
// it.
bool is_bare_key(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '+';
        if (!ok) return false;
    }
    return true;
}

// fmt prints an int8_t as a number, so a Byte of 65 gives 65 and not the letter A.
template <class T>
void append_int(std::string& out, T v) {
    fmt::format_to(std::back_inserter(out), "{}", v);
}

// The opening text carries the bracket and type letter, and suffix runs after each element: bytes
// 1 and 2 give [B;1b,2b], no elements give [B;].
template <class T, class F>
void append_array(std::string& out, std::string_view open, const std::vector<T>& values, F suffix) {
    out += open;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        append_int(out, values[i]);
        suffix(out);
    }
    out += ']';
}

}  // namespace

void write_quoted_str(std::string_view text, std::string& out) {
    out += '"';
    common::append_escaped(out, text, {.escape_delete = true, .escape_c1 = true});
    out += '"';
}

void write_compound_snbt(const NbtCompound& compound, std::string& out, std::size_t depth) {
    if (depth > max_depth) {
        out += placeholder;
        return;
    }
    out += '{';
    bool first = true;
    for (const auto& [key, tag] : compound) {
        if (!first) out += ',';
        first = false;
        if (is_bare_key(key)) {
            out += key;
        } else {
            write_quoted_str(key, out);
        }
        out += ':';
        write_tag_snbt(tag, out, depth + 1);
    }
    out += '}';
}

void write_tag_snbt(const NbtTag& tag, std::string& out, std::size_t depth) {
    if (depth > max_depth) {
        out += placeholder;
        return;
    }
    const auto& v = tag.value();
    switch (tag.id()) {
        case TagId::End:
            return;
        case TagId::Byte:
            append_int(out, std::get<1>(v));
            out += 'b';
            return;
        case TagId::Short:
            append_int(out, std::get<2>(v));
            out += 's';
            return;
        case TagId::Int:
            // Int is the one integer type without a suffix; the letters on the others keep the
            // types apart.
            append_int(out, std::get<3>(v));
            return;
        case TagId::Long:
            append_int(out, std::get<4>(v));
            out += 'L';
            return;
        case TagId::Float:
            out += common::format_f32(std::get<5>(v));
            out += 'f';
            return;
        case TagId::Double:
            out += common::format_f64(std::get<6>(v));
            out += 'd';
            return;
        case TagId::ByteArray:
            append_array(out, "[B;", std::get<7>(v), [](std::string& o) { o += 'b'; });
            return;
        case TagId::String:
            write_quoted_str(std::get<8>(v), out);
            return;
        case TagId::List: {
            out += '[';
            const auto& list = std::get<9>(v);
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i) out += ',';
                // Elements are not compared with each other, so a mixed list is printed here
                // although the binary writer refuses it.
                write_tag_snbt(list[i], out, depth + 1);
            }
            out += ']';
            return;
        }
        case TagId::Compound:
            // Same depth, not depth + 1: the compound is this very tag, and its entries add the
            // next level.
            write_compound_snbt(std::get<10>(v), out, depth);
            return;
        case TagId::IntArray:
            append_array(out, "[I;", std::get<11>(v), [](std::string&) {});
            return;
        case TagId::LongArray:
            append_array(out, "[L;", std::get<12>(v), [](std::string& o) { o += 'L'; });
            return;
    }
}

std::string to_snbt(const NbtTag& tag) {
    std::string out;
    write_tag_snbt(tag, out, 0);
    return out;
}

std::string to_snbt(const NbtCompound& compound) {
    std::string out;
    write_compound_snbt(compound, out, 0);
    return out;
}

}  // namespace snbt

// The qualifier is needed, as a plain to_snbt would find this member and not the free function.
std::string NbtTag::to_snbt() const {
    return snbt::to_snbt(*this);
}
std::string NbtCompound::to_snbt() const {
    return snbt::to_snbt(*this);
}

}  // namespace orvane::nbt
