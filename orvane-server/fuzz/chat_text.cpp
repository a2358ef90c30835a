// The checks of a typed chat line on arbitrary bytes: never a crash, and the
// verdict agrees with a count of its own: more than 256 UTF-16 units (a code
// point above U+FFFF counts two) is too long, else a control byte, DEL or a
// section sign is illegal, else the line passes. The default line keeps the
// message as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orvane/common/utf8.hpp"
#include "orvane/server/play/chat.hpp"

namespace {

using orvane::server::play::handler::ChatTextFault;

// UTF-16 units of valid UTF-8 text.
std::size_t units(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte
        n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Decoded strings are valid UTF-8; the check is only asked about those.
    if (!orvane::common::is_valid_utf8(text)) return 0;
    const ChatTextFault fault = orvane::server::play::handler::check_chat_text(text);
    bool illegal = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        illegal = illegal || b < 0x20 || b == 0x7F ||
                  (b == 0xC2 && i + 1 < text.size() && text[i + 1] == '\xA7');
    }
    const ChatTextFault expected = units(text) > 256 ? ChatTextFault::TooLong
                                   : illegal         ? ChatTextFault::IllegalCharacter
                                                     : ChatTextFault::None;
    if (fault != expected) std::abort();
    if (fault == ChatTextFault::None) {
        const auto line = orvane::server::play::handler::default_chat_line("Orvane", text);
        if (line.to_plain_text() != "<Orvane> " + std::string(text)) std::abort();
    }
    return 0;
}
