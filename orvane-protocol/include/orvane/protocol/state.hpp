// The four protocol states of a connection.
#pragma once

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

namespace orvane::protocol {

// Names the phase a connection is in and makes it printable. The fmt formatter goes through
// to_string, so a logged state and a direct call give the same word.
enum class ConnectionState : std::uint8_t {
    Handshaking = 0,
    Status = 1,
    Login = 2,
    Play = 3,
};

// "Handshaking", "Status", "Login" or "Play".
constexpr std::string_view to_string(ConnectionState state) {
    switch (state) {
        case ConnectionState::Handshaking:
            return "Handshaking";
        case ConnectionState::Status:
            return "Status";
        case ConnectionState::Login:
            return "Login";
        case ConnectionState::Play:
            return "Play";
    }
    // Reached only by a value cast from a number outside 0 to 3, such as 4.
    return "Unknown";
}

}  // namespace orvane::protocol

// Parsing is inherited from the string_view formatter, so string specs work on a state: "{:>6}"
// pads Play with two spaces.
template <>
struct fmt::formatter<orvane::protocol::ConnectionState> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(orvane::protocol::ConnectionState s, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(orvane::protocol::to_string(s), ctx);
    }
};
