// Sign text and banner colours and patterns across the block-entity layouts.
#include "chunk_translator/entity_rules.hpp"

#include <algorithm>

#include "chunk_translator/column.hpp"
#include "orvane/protocol/multiversion/chunk_translator.hpp"
#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::chunk {
namespace {

// Indexed by the colour after inverted(): a stored 1 becomes 14, "red".
constexpr std::string_view kDyeNames[16] = {
    "white",      "orange", "magenta", "light_blue", "yellow", "lime",  "pink", "gray",
    "light_gray", "cyan",   "purple",  "blue",       "brown",  "green", "red",  "black"};

// Pairs of short code and full id. The ids must keep the ten-character "minecraft:" prefix,
// because the lookup cuts it off by length.
constexpr std::pair<std::string_view, std::string_view> kPatterns[] = {
    {"b", "minecraft:base"},
    {"bl", "minecraft:square_bottom_left"},
    {"br", "minecraft:square_bottom_right"},
    {"tl", "minecraft:square_top_left"},
    {"tr", "minecraft:square_top_right"},
    {"bs", "minecraft:stripe_bottom"},
    {"ts", "minecraft:stripe_top"},
    {"ls", "minecraft:stripe_left"},
    {"rs", "minecraft:stripe_right"},
    {"cs", "minecraft:stripe_center"},
    {"ms", "minecraft:stripe_middle"},
    {"drs", "minecraft:stripe_downright"},
    {"dls", "minecraft:stripe_downleft"},
    {"ss", "minecraft:small_stripes"},
    {"cr", "minecraft:cross"},
    {"sc", "minecraft:straight_cross"},
    {"bt", "minecraft:triangle_bottom"},
    {"tt", "minecraft:triangle_top"},
    {"bts", "minecraft:triangles_bottom"},
    {"tts", "minecraft:triangles_top"},
    {"ld", "minecraft:diagonal_left"},
    {"rd", "minecraft:diagonal_up_right"},
    {"lud", "minecraft:diagonal_up_left"},
    {"rud", "minecraft:diagonal_right"},
    {"mc", "minecraft:circle"},
    {"mr", "minecraft:rhombus"},
    {"vh", "minecraft:half_vertical"},
    {"hh", "minecraft:half_horizontal"},
    {"vhr", "minecraft:half_vertical_right"},
    {"hhb", "minecraft:half_horizontal_bottom"},
    {"bo", "minecraft:border"},
    {"cbo", "minecraft:curly_border"},
    {"gra", "minecraft:gradient"},
    {"gru", "minecraft:gradient_up"},
    {"bri", "minecraft:bricks"},
    {"cre", "minecraft:creeper"},
    {"sku", "minecraft:skull"},
    {"flo", "minecraft:flower"},
    {"moj", "minecraft:mojang"},
};

// Accepts the byte, short and int tags, as the number may be stored in any of them; other tags
// give none.
std::optional<std::int32_t> integer(const NbtValue& v) {
    if (auto* b = v.get_if<std::int8_t>()) return *b;
    if (auto* s = v.get_if<std::int16_t>()) return *s;
    if (auto* i = v.get_if<std::int32_t>()) return *i;
    return std::nullopt;
}

// The old dye numbers run opposite to the new ones. Clamping first keeps the result within 0 to
// 15, so it can index kDyeNames: 20 gives 0 and -3 gives 15.
std::int32_t inverted(std::int32_t v) {
    return 15 - std::clamp(v, 0, 15);
}

// The length of the Unicode White_Space character the text starts with, or 0.
std::size_t leading_space(std::string_view t) {
    if (t.empty()) return 0;
    // The cast matters where char is signed: a byte such as 0xC2 would otherwise be negative and
    // never equal the constants.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    if (b(0) == ' ' || (b(0) >= '\t' && b(0) <= '\r')) return 1;
    if (t.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (t.size() < 3) return 0;
    if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    if (b(0) == 0xE2 && b(1) == 0x80 &&
        (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;                                                // U+2000-200A, 2028, 2029, 202F
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
    return 0;
}

// Tries the last one, two and three bytes and accepts a suffix only if it is exactly one space
// character. For U+3000 the one- and two-byte suffixes start with 0x80 and fail, and the
// three-byte one matches.
std::size_t trailing_space(std::string_view t) {
    for (std::size_t n = 1; n <= 3 && n <= t.size(); ++n)
        if (leading_space(t.substr(t.size() - n)) == n) return n;
    return 0;
}

}  // namespace

int text_line(std::string_view key) {
    if (key.size() == 5 && key.starts_with("Text") && key[4] >= '1' && key[4] <= '4')
        return key[4] - '1';
    return -1;
}

// The result is a view into the argument, so the caller's text must outlive it.
std::string_view trim_unicode_space(std::string_view t) {
    while (const std::size_t n = leading_space(t)) t.remove_prefix(n);
    while (const std::size_t n = trailing_space(t)) t.remove_suffix(n);
    return t;
}

namespace {

// The text of {"text":"..."} holding printable ASCII only, the commonest stored
// line: read as the JSON reader reads it, without building its tokens.
std::optional<std::string_view> plain_text_object(std::string_view t) {
    constexpr std::string_view kHead = R"({"text":")", kTail = R"("})";
    // The length test stops head and tail from sharing a quote: {"text":"} has 10 characters and
    // passes both other tests, but at least 11 are needed.
    if (t.size() < kHead.size() + kTail.size() || !t.starts_with(kHead) || !t.ends_with(kTail))
        return std::nullopt;
    const std::string_view body = t.substr(kHead.size(), t.size() - kHead.size() - kTail.size());
    // Without a quote or backslash the body holds no escapes and no further keys, so it can be
    // taken as it stands. Anything else is left to the JSON reader.
    for (const char ch : body)
        if (ch == '"' || ch == '\\' || ch < 0x20 || ch > 0x7E) return std::nullopt;
    return body;
}

}  // namespace

// Tries the cheap cases first. Text that starts like JSON but fails to parse falls through to the
// legacy reader, which gets the untrimmed text and so keeps the spaces at its ends.
types::ChatComponent parse_sign_line_component(std::string_view text) {
    const std::string_view t = trim_unicode_space(text);
    if (t.empty() || t == "null") return types::ChatComponent::text("");
    if (const auto plain = plain_text_object(t)) return types::ChatComponent::text(*plain);
    if (t.front() == '"' || t.front() == '[' || t.front() == '{')
        if (auto c = types::ChatComponent::from_json_str(t)) return std::move(*c);
    return types::ChatComponent::from_legacy_str(text);
}

}  // namespace orvane::protocol::multiversion::chunk

namespace orvane::protocol::multiversion {

// Gives none when the NBT cannot be parsed or holds no string under Text1 to Text4. With at least
// one found, the missing lines stay empty; if a key occurs twice, the later one wins.
std::optional<std::array<types::ChatComponent, 4>> extract_sign_lines_from_nbt(
    std::span<const std::uint8_t> nbt) {
    const auto entries = chunk::parse_named_nbt_entries(nbt);
    if (!entries) return std::nullopt;
    std::array<types::ChatComponent, 4> lines{
        types::ChatComponent::text(""), types::ChatComponent::text(""),
        types::ChatComponent::text(""), types::ChatComponent::text("")};
    bool found = false;
    for (const auto& e : *entries) {
        const int line = chunk::text_line(e.name);
        const auto* s = e.value.get_if<std::string>();
        if (line < 0 || !s) continue;
        lines[static_cast<std::size_t>(line)] = chunk::parse_sign_line_component(*s);
        found = true;
    }
    if (!found) return std::nullopt;
    return lines;
}

}  // namespace orvane::protocol::multiversion

namespace orvane::protocol::multiversion::chunk {

using namespace types::versions;

// Takes the short code or the id, with or without its prefix: "cre", "creeper" and
// "minecraft:creeper" give the same result. An unknown code becomes the base pattern. The views
// returned point to static text.
std::string_view banner_pattern_code_to_modern(std::string_view code) {
    if (code.size() >= 10 && code.starts_with("minecraft:")) code.remove_prefix(10);
    for (const auto& [short_code, id] : kPatterns)
        if (short_code == code || id.substr(10) == code) return id;
    return "minecraft:base";
}

KindRules::KindRules(std::string_view name, std::int32_t protocol)
    : kind_(name == "sign"          ? Kind::Sign
            : name == "banner"      ? Kind::Banner
            : name == "skull"       ? Kind::Skull
            : name == "mob_spawner" ? Kind::Spawner
                                    : Kind::Other),
      protocol_(protocol) {}

// Branches that handle or drop an entry return early; whatever reaches the end is passed on
// unchanged. That covers kind Other, banners before 1.13 and sign lines before 1.9.3.
void KindRules::entry(NbtEntry&& e, NbtEntries& out) {
    const std::int32_t p = protocol_;
    if (kind_ == Kind::Skull) {
        if (skull_entry(e, p, out)) return;
    } else if (kind_ == Kind::Spawner) {
        if (spawner_.entry(e, p)) return;
    } else if (kind_ == Kind::Sign) {
        if (e.name == "front_text") {
            // The entry itself is still copied; the flag stops complete() from adding a second
            // front_text.
            front_text_seen_ = true;
        } else if (const int line = text_line(e.name); line >= 0 && p >= v1_9_3) {
            auto* s = e.value.get_if<std::string>();
            if (!s) return;
            if (p >= v1_20) {
                // From 1.20 the lines belong inside front_text, so they are held back until
                // complete(), when it is known whether the sign already has one.
                lines_[static_cast<std::size_t>(line)] = std::move(*s);
                return;
            }
            const auto c = parse_sign_line_component(*s);
            out.push_back({e.name, p >= v1_16 ? c.to_json_string() : c.to_json_string_legacy()});
            return;
        }
    } else if (kind_ == Kind::Banner && p >= v1_13) {
        if (e.name == "Base") {
            // From 1.20.5 the base colour is dropped from the data; before that it is renumbered,
            // with 0 for a value that is no integer.
            if (p >= v1_20_5) return;
            const auto v = integer(e.value);
            out.push_back({"Base", v ? inverted(*v) : 0});
            return;
        }
        if (e.name == "Patterns") {
            const auto* list = e.value.get_if<NbtList>();
            if (!list) return;
            NbtList patterns;
            for (const auto& element : *list) {
                const auto* compound = element.get_if<NbtEntries>();
                if (!compound) continue;
                // Up to 1.20.3 the layout stays and only Color is renumbered; the pattern code and
                // other fields are copied in their order.
                if (p <= v1_20_3) {
                    NbtEntries rebuilt;
                    for (const auto& pe : *compound) {
                        if (pe.name == "Color") {
                            const auto v = integer(pe.value);
                            rebuilt.push_back({"Color", v ? inverted(*v) : 0});
                        } else {
                            rebuilt.push_back(pe);
                        }
                    }
                    patterns.emplace_back(std::move(rebuilt));
                    continue;
                }
                // A missing or non-integer Color leaves index 0, white.
                std::int32_t colour = 0;
                std::optional<std::string> code;
                for (const auto& pe : *compound) {
                    if (pe.name == "Color") {
                        if (auto v = integer(pe.value)) colour = inverted(*v);
                    } else if (pe.name == "Pattern") {
                        if (auto* s = pe.value.get_if<std::string>()) code = *s;
                    }
                }
                // A layer without a pattern code is left out, whereas one with an unknown code is
                // kept as the base pattern.
                if (!code) continue;
                patterns.emplace_back(
                    NbtEntries{{"pattern", std::string(banner_pattern_code_to_modern(*code))},
                               {"color", std::string(kDyeNames[colour])}});
            }
            out.push_back({p >= v1_20_5 ? "patterns" : "Patterns", std::move(patterns)});
            return;
        }
    }
    out.push_back(std::move(e));
}

// Call once, after the last entry(): front_text may come after the lines in the walk, and the held
// lines are moved out only here.
void KindRules::complete(NbtEntries& out) {
    if (kind_ == Kind::Spawner) spawner_.complete(protocol_, out);
    if (kind_ != Kind::Sign || protocol_ < v1_20 || front_text_seen_) return;
    // A sign without any stored line gets no front_text at all.
    if (std::none_of(lines_.begin(), lines_.end(), [](const auto& l) { return l.has_value(); }))
        return;
    NbtList messages;
    messages.reserve(4);
    for (const auto& line : lines_) {
        // A line never stored becomes empty text, so the list has four messages in order even if
        // only Text3 was present.
        const auto c = line ? parse_sign_line_component(*line) : types::ChatComponent::text("");
        // Before 1.21.5 a message is a string of JSON; from then on it is the component itself as
        // NBT.
        if (protocol_ < v1_21_5)
            messages.emplace_back(c.to_json_string_for_protocol(protocol_));
        else
            messages.emplace_back(chat_component_to_nbt_entries_impl(c, protocol_));
    }
    // Built in place: a braced list would copy the messages.
    NbtEntries front;
    front.reserve(3);
    front.push_back({"messages", std::move(messages)});
    // Signs from 1.8 store neither dye nor glow, so the plain look, black and not glowing, is
    // filled in.
    front.push_back({"color", "black"});
    front.push_back({"has_glowing_text", std::int8_t{0}});
    out.push_back({"front_text", std::move(front)});
}

}  // namespace orvane::protocol::multiversion::chunk
