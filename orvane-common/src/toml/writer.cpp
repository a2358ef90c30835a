// The pretty TOML writer over TomlValue.
#include <cmath>

#include <fmt/format.h>

#include "orvane/common/number_format.hpp"
#include "orvane/common/toml_escape.hpp"
#include "orvane/common/toml_record.hpp"
#include "orvane/common/utf8.hpp"

namespace orvane::common {
namespace {

const TomlValue::Table* as_table(const TomlValue& v) {
    return std::get_if<TomlValue::Table>(&v.value);
}
const TomlValue::Array* as_array(const TomlValue& v) {
    return std::get_if<TomlValue::Array>(&v.value);
}

bool is_array_of_tables(const TomlValue& v) {
    const auto* a = as_array(v);
    if (a == nullptr || a->empty()) return false;
    for (const auto& e : *a)
        if (as_table(e) == nullptr) return false;
    return true;
}

// Written as `key = value` inside its table rather than under a header.
bool is_plain(const TomlValue& v) {
    return as_table(v) == nullptr && !is_array_of_tables(v);
}

bool has_plain_entries(const TomlValue::Table& t) {
    for (const auto& [k, v] : t)
        if (is_plain(v)) return true;
    return false;
}

std::string float_text(double v) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    std::string s = format_f64(v);
    if (s.size() > 64) {
        // Plain digits this long exceed what TOML readers accept (toml++ stops
        // at 128 digits); the exponent form reads back to the same value.
        s = fmt::format("{}", v);
        const std::size_t e = s.find('e');
        if (e != std::string::npos && s.find('.') == std::string::npos) s.insert(e, ".0");
        return s;
    }
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

class Writer {
public:
    std::string out;
    std::optional<TomlWriteError> error;

    void table_body(const std::string& path, const TomlValue::Table& table) {
        for (const auto& [key, value] : table) {
            if (!is_plain(value)) continue;
            write_key(key);
            out += " = ";
            const auto* array = as_array(value);
            if (array != nullptr && array->size() >= 2) {
                out += "[\n";
                for (const auto& e : *array) {
                    out += "    ";
                    inline_value(e);
                    out += ",\n";
                }
                out += "]";
            } else {
                inline_value(value);
            }
            out += '\n';
        }
        for (const auto& [key, value] : table) {
            if (is_plain(value)) continue;
            std::string sub = path;
            if (!sub.empty()) sub += '.';
            sub += checked_key(key);
            if (const auto* t = as_table(value)) {
                if (has_plain_entries(*t) || t->empty()) header("[" + sub + "]");
                table_body(sub, *t);
            } else {
                for (const auto& e : *as_array(value)) {
                    header("[[" + sub + "]]");
                    table_body(sub, *as_table(e));
                }
            }
        }
    }

private:
    void header(const std::string& text) {
        if (!out.empty()) out += '\n';
        out += text;
        out += '\n';
    }

    std::string checked_key(const std::string& key) {
        if (!is_valid_utf8(key)) fail("key is not valid UTF-8");
        return toml_key(key);
    }
    void write_key(const std::string& key) { out += checked_key(key); }

    void fail(std::string message) {
        if (!error) error = TomlWriteError{std::move(message)};
    }

    void inline_value(const TomlValue& v) {
        std::visit(
            [&](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<X, bool>) {
                    out += x ? "true" : "false";
                } else if constexpr (std::is_same_v<X, std::int64_t>) {
                    out += fmt::format("{}", x);
                } else if constexpr (std::is_same_v<X, double>) {
                    out += float_text(x);
                } else if constexpr (std::is_same_v<X, std::string>) {
                    if (!is_valid_utf8(x)) fail("string is not valid UTF-8");
                    out += toml_basic_string(x);
                } else if constexpr (std::is_same_v<X, TomlValue::Array>) {
                    out += '[';
                    for (std::size_t i = 0; i < x.size(); ++i) {
                        if (i != 0) out += ", ";
                        inline_value(x[i]);
                    }
                    out += ']';
                } else {
                    if (x.empty()) {
                        out += "{}";
                        return;
                    }
                    out += "{ ";
                    for (std::size_t i = 0; i < x.size(); ++i) {
                        if (i != 0) out += ", ";
                        write_key(x[i].first);
                        out += " = ";
                        inline_value(x[i].second);
                    }
                    out += " }";
                }
            },
            v.value);
    }
};

}  // namespace

std::expected<std::string, TomlWriteError> write_toml_pretty(const TomlValue::Table& root) {
    Writer w;
    w.table_body("", root);
    if (w.error) return std::unexpected(std::move(*w.error));
    return std::move(w.out);
}

TomlWriteError toml_out_of_range(std::string_view type_name) {
    return TomlWriteError{fmt::format("out-of-range value for {} type", type_name)};
}

}  // namespace orvane::common
