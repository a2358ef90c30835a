// Legacy section-sign text: the colour-code parser and the flattening writer.
#include "orvane/types/chat/legacy_text.hpp"

namespace orvane::types {

namespace {

constexpr std::string_view kSection = "\xC2\xA7";  // U+00A7

bool is_section_at(std::string_view s, std::size_t i) {
    return i + 1 < s.size() && s[i] == kSection[0] && s[i + 1] == kSection[1];
}

// Length of the character at s[i]: a well-formed UTF-8 sequence, else one byte.
std::size_t char_length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
    }
    if (n == 1 || i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0u) != 0x80u) return 1;
    }
    return n;
}

bool is_ascii_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

LegacyStyle color_style(std::optional<ChatColor> color, std::optional<std::string> hex) {
    LegacyStyle style;
    style.color = color;
    style.hex_color = std::move(hex);
    return style;
}

}  // namespace

void flush_legacy_segment(ChatComponent& root, std::string& pending, const LegacyStyle& style,
                          bool explicit_italic, bool default_white) {
    if (pending.empty()) return;
    ChatComponent run = ChatComponent::text(std::move(pending));
    pending.clear();
    if (style.hex_color) {
        run.hex_color() = style.hex_color;
    } else if (style.color) {
        run.color() = style.color;
    } else if (default_white) {
        run.color() = ChatColor::White;
    }
    if (style.bold) run.bold() = true;
    if (style.underlined) run.underlined() = true;
    if (style.strikethrough) run.strikethrough() = true;
    if (style.obfuscated) run.obfuscated() = true;
    if (explicit_italic) {
        run.italic() = style.italic;
    } else if (style.italic) {
        run.italic() = true;
    }
    root.extra().push_back(std::move(run));
}

ChatComponent parse_legacy_str(std::string_view text, bool explicit_italic, bool default_white) {
    if (text.find(kSection) == std::string_view::npos) {
        ChatComponent plain = ChatComponent::text(std::string(text));
        if (explicit_italic) plain.italic() = false;
        if (default_white) plain.color() = ChatColor::White;
        return plain;
    }

    ChatComponent root = ChatComponent::text("");
    if (explicit_italic) root.italic() = false;
    std::string pending;
    pending.reserve(text.size());
    LegacyStyle style;
    auto flush = [&] {
        flush_legacy_segment(root, pending, style, explicit_italic, default_white);
    };

    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_section_at(text, i)) {
            const std::size_t n = char_length(text, i);
            pending.append(text.substr(i, n));
            i += n;
            continue;
        }
        const std::size_t code_at = i + 2;
        if (code_at >= text.size()) {  // a section sign as the last character
            pending.append(kSection);
            break;
        }
        if (is_section_at(text, code_at)) {  // the first one is literal; the second starts a code
            pending.append(kSection);
            i = code_at;
            continue;
        }
        const std::size_t code_len = char_length(text, code_at);
        const char c = code_len == 1 ? ascii_lower(text[code_at]) : '\0';
        if (code_len == 1 && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            flush();
            style = color_style(ChatColor::from_legacy_code(c), std::nullopt);
            i = code_at + 1;
            continue;
        }
        if (code_len == 1 && c == 'x') {
            // Six pairs of a section sign and a hex digit must follow at once.
            std::string hex = "#";
            std::size_t p = code_at + 1;
            for (int pair = 0; pair < 6; ++pair) {
                if (!is_section_at(text, p) || p + 2 >= text.size() || !is_ascii_hex(text[p + 2]))
                    break;
                hex += ascii_lower(text[p + 2]);
                p += 3;
            }
            if (hex.size() == 7) {
                flush();
                style = color_style(std::nullopt, std::move(hex));
                i = p;
            } else {  // not a code: the section sign and the x stay as written
                pending.append(text.substr(i, 3));
                i = code_at + 1;
            }
            continue;
        }
        bool* flag = nullptr;
        if (code_len == 1) {
            switch (c) {
                case 'k':
                    flag = &style.obfuscated;
                    break;
                case 'l':
                    flag = &style.bold;
                    break;
                case 'm':
                    flag = &style.strikethrough;
                    break;
                case 'n':
                    flag = &style.underlined;
                    break;
                case 'o':
                    flag = &style.italic;
                    break;
                default:
                    break;
            }
        }
        if (flag != nullptr) {
            flush();
            *flag = true;
        } else if (code_len == 1 && c == 'r') {
            flush();
            style = LegacyStyle{};
        } else {  // unknown code: kept as written
            pending.append(text.substr(i, 2 + code_len));
        }
        i = code_at + code_len;
    }
    flush();

    if (root.extra().size() == 1) {
        ChatComponent only = std::move(root.extra().front());
        return only;
    }
    return root;
}

ChatComponent ChatComponent::from_legacy_str(std::string_view text) {
    return parse_legacy_str(text, false, false);
}

ChatComponent ChatComponent::from_legacy_str_no_italic(std::string_view text) {
    return parse_legacy_str(text, true, false);
}

ChatComponent ChatComponent::from_legacy_item_str(std::string_view text, bool default_white) {
    return parse_legacy_str(text, true, default_white);
}

namespace {

bool same_flags(const LegacyStyle& a, const LegacyStyle& b) {
    return a.obfuscated == b.obfuscated && a.bold == b.bold && a.strikethrough == b.strikethrough &&
           a.underlined == b.underlined && a.italic == b.italic;
}

}  // namespace

void append_legacy_component(const ChatComponent& component, const LegacyStyle& inherited,
                             LegacyStyle& state, std::string& out) {
    LegacyStyle effective;
    effective.color = component.color();
    if (!effective.color && component.hex_color()) {
        effective.color = ChatColor::nearest_from_hex(*component.hex_color());
    }
    if (!effective.color) effective.color = inherited.color;
    effective.bold = component.bold().value_or(inherited.bold);
    effective.italic = component.italic().value_or(inherited.italic);
    effective.underlined = component.underlined().value_or(inherited.underlined);
    effective.strikethrough = component.strikethrough().value_or(inherited.strikethrough);
    effective.obfuscated = component.obfuscated().value_or(inherited.obfuscated);

    std::string_view content;
    if (component.text()) {
        content = *component.text();
    } else if (component.translate()) {
        content = *component.translate();
    }

    if (!content.empty()) {
        if (effective.color == state.color && same_flags(effective, state)) {
            out += content;
        } else {
            const bool switch_off =
                (state.obfuscated && !effective.obfuscated) || (state.bold && !effective.bold) ||
                (state.strikethrough && !effective.strikethrough) ||
                (state.underlined && !effective.underlined) || (state.italic && !effective.italic);
            if (effective.color) {
                if (effective.color != state.color || switch_off) {
                    out += kSection;
                    out += effective.color->legacy_code();
                    state = color_style(effective.color, std::nullopt);
                }
            } else if (state.color || switch_off) {
                out += kSection;
                out += 'r';
                state = LegacyStyle{};
            }
            const struct {
                bool LegacyStyle::* flag;
                char code;
            } kFlags[] = {{&LegacyStyle::obfuscated, 'k'},
                          {&LegacyStyle::bold, 'l'},
                          {&LegacyStyle::strikethrough, 'm'},
                          {&LegacyStyle::underlined, 'n'},
                          {&LegacyStyle::italic, 'o'}};
            for (const auto& f : kFlags) {
                if (effective.*(f.flag) && !(state.*(f.flag))) {
                    out += kSection;
                    out += f.code;
                    state.*(f.flag) = true;
                }
            }
            out += content;
        }
    }
    for (const auto& child : component.extra())
        append_legacy_component(child, effective, state, out);
}

std::string chat_component_to_legacy_str(const ChatComponent& component) {
    std::string out;
    LegacyStyle state;
    append_legacy_component(component, LegacyStyle{}, state, out);
    return out;
}

}  // namespace orvane::types
