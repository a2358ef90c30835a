// Fuzzes the TOML record binder: parse, read records of every field kind,
// format the error; what reads must write and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/toml_record.hpp"

namespace {

// Binds a record mixing scalars, an optional, a list, an enum and nested records to TOML keys,
// then takes it through read, write, read and write. The TomlEnum and TomlRecord specialisations
// tie keys and enum texts to members and values, and must be declared before the entry point
// instantiates read_toml and write_toml for Doc.
enum class Mode { A, B };

struct Inner {
    double x = 0;
    float y = 0;
    std::string name;
};

struct Doc {
    std::string text;
    std::uint8_t u8 = 0;
    std::int32_t i32 = 0;
    std::uint64_t u64 = 0;
    std::int64_t i64 = 0;
    bool flag = false;
    std::optional<std::string> maybe;
    std::vector<std::string> list;
    Mode mode = Mode::A;
    Inner inner;
    std::vector<Inner> many;
    std::map<std::string, Inner> by_name;
};

}  // namespace

namespace orvane::common {

template <>
struct TomlEnum<Mode> {
    static constexpr std::string_view name = "Mode";
    static constexpr std::array<std::pair<std::string_view, Mode>, 2> variants{
        {{"a", Mode::A}, {"b", Mode::B}}};
    // Has to agree with the variants table. Any value other than Mode::A prints as "b", so a third
    // enumerator would need its own case here.
    static std::string_view text(Mode m) { return m == Mode::A ? "a" : "b"; }
};

template <>
struct TomlRecord<Inner> {
    static constexpr std::string_view name = "Inner";
    static constexpr auto fields() {
        // x is the one key bound with toml_required; the others, here and in Doc, use toml_field.
        return std::tuple{toml_required("x", &Inner::x), toml_field("y", &Inner::y),
                          toml_field("name", &Inner::name)};
    }
};

template <>
struct TomlRecord<Doc> {
    static constexpr std::string_view name = "Doc";
    static constexpr auto fields() {
        return std::tuple{toml_field("text", &Doc::text),   toml_field("u8", &Doc::u8),
                          toml_field("i32", &Doc::i32),     toml_field("u64", &Doc::u64),
                          toml_field("i64", &Doc::i64),     toml_field("flag", &Doc::flag),
                          toml_field("maybe", &Doc::maybe), toml_field("list", &Doc::list),
                          toml_field("mode", &Doc::mode),   toml_field("inner", &Doc::inner),
                          toml_field("many", &Doc::many),   toml_field("by_name", &Doc::by_name)};
    }
};

}  // namespace orvane::common

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = orvane::common::read_toml<Doc>(text);
    if (!doc) {
        (void)doc.error().message();
        (void)doc.error().debug();
        return 0;
    }
    auto written = orvane::common::write_toml(*doc);
    // A document that reads but can't be written is tolerated; once text has been written, any
    // later failure aborts.
    if (!written) return 0;
    auto again = orvane::common::read_toml<Doc>(*written);
    if (!again) std::abort();
    auto rewritten = orvane::common::write_toml(*again);
    // The texts are compared because Doc defines no equality, and a NaN in x or y would not equal
    // itself anyway.
    if (!rewritten || *rewritten != *written) std::abort();
    return 0;
}
