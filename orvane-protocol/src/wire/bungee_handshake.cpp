// Parsing and formatting of BungeeCord's forwarded host field.
#include <fmt/format.h>

#include "orvane/common/ip.hpp"
#include "orvane/protocol/bungee.hpp"

namespace orvane::protocol::bungeecord {

namespace {

bool is_forge_marker(std::string_view part) {
    return part == "FML" || part == "FML2" || part == "FML3";
}

BungeeCordError invalid(std::string text) {
    return BungeeCordError::InvalidHandshake{std::move(text)};
}

}  // namespace

BungeeResult<BungeeCordHandshake> parse_bungeecord_handshake(std::string_view field) {
    if (field.find('\0') == std::string_view::npos) return fail(invalid("missing NUL delimiter"));
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = field.find('\0', start);
        if (nul == std::string_view::npos) {
            parts.push_back(field.substr(start));
            break;
        }
        parts.push_back(field.substr(start, nul - start));
        start = nul + 1;
    }
    if (parts.size() < 3)
        return fail(
            invalid(fmt::format("expected at least 3 NUL-delimited parts, got {}", parts.size())));

    BungeeCordHandshake h;
    h.host = std::string(parts[0]);
    std::vector<std::string_view> fields;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (is_forge_marker(parts[i])) {
            h.forge = true;
            continue;
        }
        // A Forge client's host ends in NUL "FML" NUL, leaving an empty part.
        if (parts[i].empty() && i >= 2 && is_forge_marker(parts[i - 1])) continue;
        fields.push_back(parts[i]);
    }
    if (fields.size() != 2 && fields.size() != 3)
        return fail(invalid(fmt::format(
            "expected 2 or 3 forwarded fields after host (ip, uuid[, properties]), got {}",
            fields.size())));

    if (fields[0].empty() || !common::IpAddress::parse(fields[0]))
        return fail(invalid(fmt::format("invalid forwarded client IP '{}'", fields[0])));
    h.ip = std::string(fields[0]);

    auto uuid = types::parse_uuid_flexible(fields[1]);
    if (!uuid) return fail(BungeeCordError::InvalidUuid{uuid.error().full()});
    h.uuid = *uuid;

    if (fields.size() == 3) {
        auto props = types::profile_properties_from_json_str(fields[2]);
        if (!props) return fail(BungeeCordError::InvalidPropertiesJson{props.error().to_string()});
        h.properties = std::move(*props);
    }
    return h;
}

BungeeResult<BungeeCordHandshake> BungeeCordHandshake::parse(std::string_view field) {
    return parse_bungeecord_handshake(field);
}

std::string format_bungeecord_handshake(const BungeeCordHandshake& h) {
    std::string out = h.host;
    if (h.forge) out.append("\0FML\0", 5);
    out += '\0';
    out += h.ip;
    out += '\0';
    out += types::format_uuid_undashed(h.uuid);
    if (!h.properties.empty()) {
        out += '\0';
        out += types::profile_properties_to_json(h.properties);
    }
    return out;
}

std::string BungeeCordHandshake::format_bungeecord_handshake() const {
    return bungeecord::format_bungeecord_handshake(*this);
}

}  // namespace orvane::protocol::bungeecord
