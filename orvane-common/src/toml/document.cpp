// TomlDocument and TomlNode over toml++, and the reader messages.
#include <toml++/toml.h>

#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <sstream>

#include "orvane/common/toml_escape.hpp"
#include "orvane/common/toml_record.hpp"

namespace orvane::common {
namespace {

const toml::node& as_node(const void* p) {
    return *static_cast<const toml::node*>(p);
}

TomlSpan to_span(const toml::source_region& r) {
    return TomlSpan{r.begin.line, r.begin.column, r.end.line, r.end.column};
}

// serde-style float text: shortest digits, always a decimal point or exponent.
std::string float_text(double v) {
    if (v != v) return "NaN";
    if (v == std::numeric_limits<double>::infinity()) return "inf";
    if (v == -std::numeric_limits<double>::infinity()) return "-inf";
    std::string s = fmt::format("{}", v);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

// ---- TomlNode ----------------------------------------------------------------

TomlNode::Kind TomlNode::kind() const {
    switch (as_node(node_).type()) {
        case toml::node_type::table:
            return Kind::Table;
        case toml::node_type::array:
            return Kind::Array;
        case toml::node_type::string:
            return Kind::String;
        case toml::node_type::integer:
            return Kind::Integer;
        case toml::node_type::floating_point:
            return Kind::Float;
        case toml::node_type::boolean:
            return Kind::Boolean;
        case toml::node_type::date:
            return Kind::Date;
        case toml::node_type::time:
            return Kind::Time;
        default:
            return Kind::DateTime;
    }
}

TomlSpan TomlNode::span() const {
    return to_span(as_node(node_).source());
}

std::string_view TomlNode::as_string() const {
    return as_node(node_).as_string()->get();
}
std::int64_t TomlNode::as_integer() const {
    return as_node(node_).as_integer()->get();
}
double TomlNode::as_float() const {
    return as_node(node_).as_floating_point()->get();
}
bool TomlNode::as_boolean() const {
    return as_node(node_).as_boolean()->get();
}

std::size_t TomlNode::size() const {
    const auto& n = as_node(node_);
    if (const auto* a = n.as_array()) return a->size();
    if (const auto* t = n.as_table()) return t->size();
    return 0;
}

TomlNode TomlNode::element(std::size_t i) const {
    return TomlNode(as_node(node_).as_array()->get(i));
}

std::optional<TomlNode> TomlNode::get(std::string_view key) const {
    const auto* t = as_node(node_).as_table();
    if (t == nullptr) return std::nullopt;
    const toml::node* child = t->get(key);
    if (child == nullptr) return std::nullopt;
    return TomlNode(child);
}

std::vector<TomlNode::Entry> TomlNode::entries() const {
    std::vector<Entry> out;
    const auto* t = as_node(node_).as_table();
    if (t == nullptr) return out;
    out.reserve(t->size());
    for (const auto& [key, value] : *t) out.push_back(Entry{key.str(), TomlNode(&value)});
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return out;
}

std::string TomlNode::describe() const {
    const auto& n = as_node(node_);
    switch (kind()) {
        case Kind::Table:
            return "map";
        case Kind::Array:
            return "sequence";
        case Kind::String:
            return "string " + toml_basic_string(as_string());
        case Kind::Integer:
            return fmt::format("integer `{}`", as_integer());
        case Kind::Float:
            return fmt::format("floating point `{}`", float_text(as_float()));
        case Kind::Boolean:
            return as_boolean() ? "boolean `true`" : "boolean `false`";
        default: {
            std::ostringstream os;
            if (const auto* d = n.as_date())
                os << d->get();
            else if (const auto* t = n.as_time())
                os << t->get();
            else if (const auto* dt = n.as_date_time())
                os << dt->get();
            return fmt::format("datetime `{}`", os.str());
        }
    }
}

// ---- TomlDocument ------------------------------------------------------------

struct TomlDocument::Impl {
    std::shared_ptr<const std::string> source;
    toml::table root;
};

TomlDocument::TomlDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TomlDocument::TomlDocument(TomlDocument&&) noexcept = default;
TomlDocument& TomlDocument::operator=(TomlDocument&&) noexcept = default;
TomlDocument::~TomlDocument() = default;

TomlNode TomlDocument::root() const {
    return TomlNode(&impl_->root);
}
const std::shared_ptr<const std::string>& TomlDocument::source() const {
    return impl_->source;
}

std::expected<TomlDocument, TomlError> TomlDocument::parse(std::string_view text) {
    auto source = std::make_shared<const std::string>(text);
    try {
        auto impl = std::make_unique<Impl>();
        impl->source = source;
        impl->root = toml::parse(*source);
        return TomlDocument(std::move(impl));
    } catch (const toml::parse_error& e) {
        return std::unexpected(
            TomlError(std::string(e.description()), to_span(e.source())).with_source(source));
    } catch (const std::bad_alloc&) {
        return std::unexpected(TomlError("out of memory", TomlSpan{}));
    }
}

// ---- messages ----------------------------------------------------------------

TomlError toml_invalid_type(const TomlNode& node, std::string_view expected) {
    return TomlError(fmt::format("invalid type: {}, expected {}", node.describe(), expected),
                     node.span());
}

TomlError toml_invalid_value(const TomlNode& node, std::string_view expected) {
    return TomlError(fmt::format("invalid value: {}, expected {}", node.describe(), expected),
                     node.span());
}

TomlError toml_missing_field(const TomlNode& table, std::string_view key) {
    return TomlError(fmt::format("missing field `{}`", key), table.span()).under_key(key);
}

TomlError toml_invalid_length(const TomlNode& node, std::size_t n, std::string_view expected) {
    return TomlError(fmt::format("invalid length {}, expected {}", n, expected), node.span());
}

TomlError toml_unknown_variant(const TomlNode& node, std::string_view value,
                               const std::string_view* variants, std::size_t count) {
    std::string expected;
    if (count == 0) {
        expected = "no variants";
    } else if (count == 1) {
        expected = fmt::format("`{}`", variants[0]);
    } else if (count == 2) {
        expected = fmt::format("`{}` or `{}`", variants[0], variants[1]);
    } else {
        expected = "one of ";
        for (std::size_t i = 0; i < count; ++i) {
            if (i != 0) expected += ", ";
            expected += fmt::format("`{}`", variants[i]);
        }
    }
    return TomlError(fmt::format("unknown variant `{}`, expected {}", value, expected),
                     node.span());
}

namespace toml_detail {

std::string record_length_expectation(std::string_view name, std::size_t fields) {
    return fmt::format("struct {} with {} element{}", name, fields, fields == 1 ? "" : "s");
}

float narrow_to_float(double value) {
    // Out-of-range conversion is undefined; saturate to the infinities instead.
    constexpr double max = std::numeric_limits<float>::max();
    if (value > max) return std::numeric_limits<float>::infinity();
    if (value < -max) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace toml_detail

// ---- primitive readers -------------------------------------------------------

std::expected<bool, TomlError> toml_read_bool(const TomlNode& node) {
    if (node.kind() != TomlNode::Kind::Boolean)
        return std::unexpected(toml_invalid_type(node, "a boolean"));
    return node.as_boolean();
}

std::expected<std::string, TomlError> toml_read_string(const TomlNode& node) {
    if (node.kind() != TomlNode::Kind::String)
        return std::unexpected(toml_invalid_type(node, "a string"));
    return std::string(node.as_string());
}

std::expected<std::int64_t, TomlError> toml_read_integer(const TomlNode& node, std::int64_t min,
                                                         std::int64_t max,
                                                         std::string_view expected) {
    if (node.kind() != TomlNode::Kind::Integer)
        return std::unexpected(toml_invalid_type(node, expected));
    const std::int64_t v = node.as_integer();
    if (v < min || v > max) return std::unexpected(toml_invalid_value(node, expected));
    return v;
}

std::expected<double, TomlError> toml_read_float(const TomlNode& node, std::string_view expected) {
    if (node.kind() == TomlNode::Kind::Float) return node.as_float();
    if (node.kind() == TomlNode::Kind::Integer) return static_cast<double>(node.as_integer());
    return std::unexpected(toml_invalid_type(node, expected));
}

std::expected<std::size_t, TomlError> toml_read_variant(const TomlNode& node,
                                                        std::string_view enum_name,
                                                        const std::string_view* variants,
                                                        std::size_t count) {
    auto find = [&](const TomlNode& at,
                    std::string_view name) -> std::expected<std::size_t, TomlError> {
        for (std::size_t i = 0; i < count; ++i)
            if (variants[i] == name) return i;
        return std::unexpected(toml_unknown_variant(at, name, variants, count));
    };
    if (node.kind() == TomlNode::Kind::String) return find(node, node.as_string());
    if (node.kind() == TomlNode::Kind::Table) {
        if (node.size() != 1)
            return std::unexpected(toml_invalid_length(
                node, node.size(),
                fmt::format("a table with exactly one key naming a variant of enum {}",
                            enum_name)));
        const auto entries = node.entries();
        const auto& entry = entries.front();
        auto index = find(node, entry.key);
        if (!index) return index;
        const auto k = entry.value.kind();
        const bool empty =
            (k == TomlNode::Kind::Table || k == TomlNode::Kind::Array) && entry.value.size() == 0;
        if (!empty) return std::unexpected(toml_invalid_type(entry.value, "unit variant"));
        return index;
    }
    return std::unexpected(toml_invalid_type(node, fmt::format("enum {}", enum_name)));
}

}  // namespace orvane::common
