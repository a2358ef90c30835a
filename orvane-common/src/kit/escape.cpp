/*
 * Escapes text for quoted output, appending to a string the caller supplies. One pass walks the
 * bytes and leaves plain stretches uncopied until a byte needs special treatment; then the stretch
 * is copied in one piece, followed by the replacement. Quotes, backslashes and control characters
 * below 0x20 are escaped in every case, while DEL, the C1 controls and malformed UTF-8 depend on
 * the rules passed in.
 */
#include "orvane/common/escape.hpp"

namespace orvane::common {
namespace {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    const auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0u) == 0x80u;
    };
    // Two-byte leads begin at 0xC2 because 0xC0 and 0xC1 could only start overlong forms.
    // Continuation bytes and leads above 0xF4 match no branch and give 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
        if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
        if (b0 == 0xF4 && b1 > 0x8F) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

void append_escaped(std::string& out, std::string_view text, const EscapeRules& rules) {
    const char* hex = rules.upper_hex ? "0123456789ABCDEF" : "0123456789abcdef";
    const auto code = [&](unsigned c) {
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    };
    std::size_t run = 0;  // start of the bytes not yet copied
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c >= 0x20 && c < 0x7F && c != '"' && c != '\\') ||
            (c == 0x7F && !rules.escape_delete)) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (rules.escape_c1 && c == 0xC2 && i + 1 < text.size()) {
                const auto next = static_cast<unsigned char>(text[i + 1]);
                if (next >= 0x80 && next <= 0x9F) {
                    out.append(text.substr(run, i - run));
                    code(next);
                    i += 2;
                    run = i;
                    continue;
                }
            }
            if (!rules.replace_invalid_utf8) {
                ++i;
                continue;
            }
            if (const std::size_t n = utf8_sequence_length(text, i); n != 0) {
                i += n;
                continue;
            }
            out.append(text.substr(run, i - run));
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, and the next is examined afresh. E2 82 followed by "A"
            // gives two replacement characters and then the "A".
            run = ++i;
            continue;
        }
        out.append(text.substr(run, i - run));
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                code(c);
                break;
        }
        run = ++i;
    }
    // Copies the last plain stretch, which is the whole text if nothing needed escaping.
    out.append(text.substr(run));
}

}  // namespace orvane::common
