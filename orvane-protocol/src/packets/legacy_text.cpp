// Flattening of chat components to section-sign coded text.
#include "packets/legacy_text.hpp"

#include <array>
#include <optional>

namespace orvane::protocol::packets::detail {

namespace {

// Flags in the order their codes are written: k, l, m, n, o.
constexpr std::array<char, 5> kFlagCodes = {'k', 'l', 'm', 'n', 'o'};

struct Style {
    std::optional<types::ChatColor> color;
    std::array<bool, 5> flags{};  // obfuscated, bold, strikethrough, underlined, italic
    friend bool operator==(const Style&, const Style&) = default;
};

Style effective(const types::ChatComponent& c, const Style& parent) {
    Style s = parent;
    std::optional<types::ChatColor> own;
    if (c.hex_color()) own = types::ChatColor::nearest_from_hex(*c.hex_color());
    if (!own && c.color()) own = c.color();
    if (own) s.color = own;
    const std::array<const std::optional<bool>*, 5> flags = {&c.obfuscated(), &c.bold(), &c.strikethrough(),
                                                             &c.underlined(), &c.italic()};
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i]->has_value()) s.flags[i] = **flags[i];
    return s;
}

void write_code(std::string& out, char code) {
    out += "\xC2\xA7";
    out += code;
}

void write_flags(std::string& out, const std::array<bool, 5>& wanted, const std::array<bool, 5>& have) {
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i] && !have[i]) write_code(out, kFlagCodes[i]);
}

// Every flag that is on now stays wanted.
bool keeps_flags(const Style& now, const Style& wanted) {
    for (std::size_t i = 0; i < now.flags.size(); ++i)
        if (now.flags[i] && !wanted.flags[i]) return false;
    return true;
}

void walk(const types::ChatComponent& c, const Style& parent, Style& emitted, std::string& out) {
    const Style style = effective(c, parent);
    const std::string* run = c.text() ? &*c.text() : (c.translate() ? &*c.translate() : nullptr);
    if (run && !run->empty() && style != emitted) {
        const bool flags_only = keeps_flags(emitted, style) && (!style.color || style.color == emitted.color);
        if (flags_only) {
            write_flags(out, style.flags, emitted.flags);
            for (std::size_t i = 0; i < style.flags.size(); ++i) emitted.flags[i] = emitted.flags[i] || style.flags[i];
        } else {
            if (style.color)
                write_code(out, style.color->legacy_code());
            else
                write_code(out, 'r');
            emitted = Style{style.color, {}};
            write_flags(out, style.flags, emitted.flags);
            emitted.flags = style.flags;
        }
    }
    if (run && !run->empty()) out += *run;
    for (const auto& child : c.extra()) walk(child, style, emitted, out);
}

}  // namespace

std::string chat_to_legacy_text(const types::ChatComponent& component) {
    std::string out;
    Style emitted;
    walk(component, Style{}, emitted, out);
    return out;
}

bool is_plain_text(const types::ChatComponent& c) {
    return c.text().has_value() && !c.translate() && c.with().empty() && !c.color() && !c.hex_color() &&
           !c.bold() && !c.italic() && !c.underlined() && !c.strikethrough() && !c.obfuscated() &&
           !c.insertion() && !c.click_event() && !c.hover_event() && c.extra().empty();
}

}  // namespace orvane::protocol::packets::detail
