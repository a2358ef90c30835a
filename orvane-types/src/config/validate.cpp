// Checks of a loaded configuration, in a fixed order, first failure wins.
#include <cmath>

#include <fmt/format.h>

#include "orvane/common/ip.hpp"
#include "orvane/common/number_format.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/types/config/server_config.hpp"

namespace orvane::types::config {
namespace {

using common::format_f64;
using common::trim_white_space;

// Judges a loaded ServerConfig and hands back either the error text for one bad field or a list of
// warnings, which may be empty. The helpers in the unnamed namespace are pure: they answer yes or
// no, or cut a piece out of a text, and leave the error wording to validate(). Nothing in the
// configuration is changed, so text that is trimmed for a check keeps its blanks in the stored
// field. Warnings gathered on the way are lost when a later check fails, because the result holds
// one or the other.
bool is_blank(std::string_view s) {
    return trim_white_space(s).empty();
}
// The isfinite test is needed for plus infinity, which is greater than 0; NaN would already fail
// the comparison.
bool finite_positive(double v) {
    return std::isfinite(v) && v > 0;
}
// For settings where zero is a legal value; NaN and both infinities fail.
bool finite_not_negative(double v) {
    return std::isfinite(v) && v >= 0;
}  // -0.0 passes

// Folds only A to Z, independent of the locale; bytes outside ASCII must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
    // Equal sizes are also what makes b[i] a valid index in the loop.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool is_loopback(const common::IpAddress& address) {
    const auto a = address.canonical();
    if (a.is_v4()) return a.v4_octets()[0] == 127;
    const auto b = a.v6_bytes();
    // Fifteen zero bytes followed by a 1 is ::1, the single IPv6 loopback address.
    for (std::size_t i = 0; i < 15; ++i)
        if (b[i] != 0) return false;
    return b[15] == 1;
}

// Whether an http:// URL names a loopback host: localhost, 127.0.0.0/8 or ::1,
// with an optional port. Anything unusual in the authority counts as remote.
bool http_url_is_loopback(std::string_view url) {
    // The caller must have checked the seven-character prefix: substr throws when the text is
    // shorter than that.
    std::string_view rest = url.substr(7);  // after "http://"
    const std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    for (const char c : authority) {
        // char may be signed, so without the cast a byte from 0x80 up could be negative and be
        // taken for a control character.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == '\\' || c == '%') return false;
    }
    std::string_view host;
    std::string_view after;
    // Brackets keep the colons of an IPv6 address apart from the port colon: "[::1]:8080" gives
    // host "::1" and after ":8080".
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        after = authority.substr(close + 1);
    } else {
        // Without brackets the first colon ends the host. A bare "::1" therefore leaves ":1" as
        // its port text, which is not all digits, and counts as remote.
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        after = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
    }
    // Whatever follows the host must be a colon and digits. "localhost:" with no digits passes,
    // and the range of the port is not checked here.
    if (!after.empty()) {
        if (after.front() != ':') return false;
        for (const char c : after.substr(1))
            if (c < '0' || c > '9') return false;
    }
    if (host.empty()) return false;
    // Names are not resolved; apart from this one word, the host has to parse as a literal
    // address.
    if (ascii_iequals(host, "localhost")) return true;
    const auto address = common::IpAddress::parse(host);
    return address && is_loopback(*address);
}

// The port part of "host:port" or "[v6]:port", when the text has one.
std::optional<std::string_view> bind_port_part(std::string_view text) {
    text = trim_white_space(text);
    if (!text.empty() && text.front() == '[') {
        // Looks for the bracket and colon together, so the colons inside the address are skipped
        // and "[::1]" alone has no port part.
        const std::size_t close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        return text.substr(close + 2);
    }
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return text.substr(colon + 1);
}

bool is_port_number(std::string_view port) {
    // At most five digits keep the value at 99999 or less, so the sum below cannot overflow.
    // Leading zeros count towards the length: "00080" is 80, "000080" is refused.
    if (port.empty() || port.size() > 5) return false;
    std::uint32_t value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value <= 65535;
}

// A world name becomes a folder under the maps folder, so it must stay one
// path component: no separator, no "." or "..", no NUL.
bool is_single_folder_name(std::string_view name) {
    // Only these two exact names are special; dots within a longer name, as in "world.1", are
    // fine.
    if (name == "." || name == "..") return false;
    // The explicit length 3 brings the NUL into the search set; built from the literal alone, the
    // view would end before it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

// The language picks the wording of the loopback error only. The other errors are in English, and
// each warning carries an English and a Chinese text.
ValidationResult ServerConfig::validate() const {
    const bool zh = language == ServerLanguage::Zh;
    auto fail = [](std::string message) { return std::unexpected(std::move(message)); };

    if (is_blank(network.bind_address)) return fail("network.bind_address must not be empty");
    // The listener would wrap a larger port around (70000 listens on 4464).
    if (const auto port = bind_port_part(network.bind_address); port && !is_port_number(*port))
        return fail(fmt::format("network.bind_address ('{}') must end in a port from 0 to 65535",
                                network.bind_address));
    if (network.handshake_timeout_secs == 0)
        return fail("network.handshake_timeout_secs must be greater than 0");
    if (network.session_server_url) {
        const std::string& url = *network.session_server_url;
        // The checks use the trimmed text, while the messages quote the setting as it was written.
        const std::string_view trimmed = trim_white_space(url);
        const bool https = trimmed.starts_with("https://");
        const bool http = trimmed.starts_with("http://");
        if (!https && !http)
            return fail(fmt::format(
                "network.session_server_url must start with http:// or https://: '{}'", url));
        // Plain http would let anyone on the path forge logins; allow it only
        // for a stand-in service on this machine.
        if (http && !http_url_is_loopback(trimmed)) {
            if (zh)
                return fail(fmt::format(
                    "network.session_server_url 仅在本机回环地址（localhost、127.0.0.0/8、::1）上"
                    "允许使用 http://，其他主机必须使用 https://：'{}'",
                    url));
            return fail(fmt::format(
                "network.session_server_url may use http:// only for a loopback host (localhost, "
                "127.0.0.0/8, ::1); any other host needs https://: '{}'",
                url));
        }
    }

    std::vector<ConfigWarning> warnings;
    for (const auto& entry : bungeecord.trusted_proxies) {
        const auto parsed = parse_trusted_proxy(entry);
        if (!parsed)
            return fail(fmt::format(
                "invalid bungeecord.trusted_proxies entry (expected IP or CIDR): '{}'", entry));
        // A /0 network is legal and only warned about. Repeated entries each give their own
        // warning.
        if (parsed->network && parsed->network->prefix_len() == 0)
            warnings.push_back(ConfigWarning{
                "bungeecord.trusted_proxies",
                fmt::format("bungeecord.trusted_proxies entry '{}' has prefix length 0 and trusts "
                            "every address of its family",
                            entry),
                fmt::format("bungeecord.trusted_proxies 条目 '{}' 的前缀长度为 0，"
                            "将信任该地址族的所有地址",
                            entry)});
    }

    if (is_blank(world.level_name)) return fail("world.level_name must not be empty");
    if (!is_single_folder_name(world.level_name))
        return fail(fmt::format(
            "world.level_name ('{}') must be a single folder name, without '/', '\\', '.' or '..'",
            world.level_name));
    if (world.lobby_world && !is_single_folder_name(*world.lobby_world))
        return fail(fmt::format(
            "world.lobby_world ('{}') must be a single folder name, without '/', '\\', '.' or '..'",
            *world.lobby_world));
    // Both ends are allowed: 1 and 32 pass, 0 and 33 fail.
    if (world.view_distance < 1 || world.view_distance > 32)
        return fail(fmt::format("world.view_distance ({}) must be in 1..=32", world.view_distance));
    if (performance.tps == 0) return fail("performance.tps must be greater than 0");
    if (performance.chunk_load_threads > 64)
        return fail(fmt::format("performance.chunk_load_threads ({}) must be in 0..=64",
                                performance.chunk_load_threads));
    if (!finite_positive(performance.entity_activation_range))
        return fail(fmt::format("performance.entity_activation_range ({}) must be finite and > 0",
                                format_f64(performance.entity_activation_range)));
    if (multiversion.min_protocol <= 0)
        return fail(
            fmt::format("multiversion.min_protocol ({}) must be > 0", multiversion.min_protocol));
    // With min_protocol above 0 and not above max_protocol, max_protocol is positive as well and
    // needs no check of its own.
    if (multiversion.min_protocol > multiversion.max_protocol)
        return fail(fmt::format("multiversion.min_protocol ({}) must be <= max_protocol ({})",
                                multiversion.min_protocol, multiversion.max_protocol));
    if (!finite_not_negative(anticheat.vl_decay_amount))
        return fail(fmt::format("anticheat.vl_decay_amount ({}) must be finite and >= 0",
                                format_f64(anticheat.vl_decay_amount)));
    // With several bad rows, the first name in that order is reported, and within a row max_vl
    // comes before setback_vl.
    for (const auto& [name, row] : anticheat.checks) {  // byte order of the names
        if (!finite_positive(row.max_vl))
            return fail(fmt::format("anticheat.checks.{}.max_vl ({}) must be finite and > 0", name,
                                    format_f64(row.max_vl)));
        if (!finite_not_negative(row.setback_vl))
            return fail(fmt::format("anticheat.checks.{}.setback_vl ({}) must be finite and >= 0",
                                    name, format_f64(row.setback_vl)));
    }
    return warnings;
}

}  // namespace orvane::types::config
