// Reading, normalising and checking the skins settings.
#include "orvane/skins/config.hpp"

#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "orvane/common/log.hpp"
#include "orvane/common/toml_record.hpp"
#include "orvane/common/utf8.hpp"

namespace orvane::skins {

namespace {

namespace fs = std::filesystem;
constexpr common::log::Logger logger{"orvane_skins::config"};

std::unexpected<common::Error> toml_fail(const common::TomlError& e) {
    return common::fail(e.message());
}

template <class T, class Read>
std::expected<void, common::TomlError> read_key(const common::TomlNode& root, std::string_view key,
                                                T& out, Read read) {
    auto node = root.get(key);
    if (!node) return {};
    auto v = read(*node);
    if (!v) return std::unexpected(v.error());
    out = static_cast<T>(*v);
    return {};
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

}  // namespace

common::Result<std::string> checked_service_url(std::string_view url) {
    std::string_view rest;
    bool https = false;
    if (url.starts_with("https://")) {
        https = true;
        rest = url.substr(8);
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        return common::fail("service address `" + std::string(url) + "` must start with https://");
    }
    const std::string_view authority = rest.substr(0, rest.find('/'));
    if (authority.empty() || authority.find('@') != std::string_view::npos ||
        rest.find_first_of("?# \t\r\n") != std::string_view::npos)
        return common::fail("service address `" + std::string(url) + "` is not a plain address");
    std::string_view host = authority;
    if (host.starts_with("[")) {
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (!https && !is_loopback_host(host))
        return common::fail("service address `" + std::string(url) +
                            "` may use http:// only for a loopback host");
    std::string out(url);
    while (out.ends_with('/')) out.pop_back();
    return out;
}

common::Result<SkinsConfig> SkinsConfig::from_toml_str(std::string_view text) {
    auto doc = common::TomlDocument::parse(text);
    if (!doc) return toml_fail(doc.error());
    const common::TomlNode root = doc->root();
    if (root.kind() != common::TomlNode::Kind::Table)
        return toml_fail(common::toml_invalid_type(root, "struct SkinsConfig"));
    SkinsConfig c;
    auto secs = [](const common::TomlNode& n) {
        return common::toml_read_integer(n, 0, std::numeric_limits<std::int64_t>::max(), "u64");
    };
    std::expected<void, common::TomlError> r;
    const auto str = [](const common::TomlNode& n) { return common::toml_read_string(n); };
    const auto flag = [](const common::TomlNode& n) { return common::toml_read_bool(n); };
    if (!(r = read_key(root, "enabled", c.enabled, flag))) return toml_fail(r.error());
    if (!(r = read_key(root, "restore_on_join", c.restore_on_join, flag)))
        return toml_fail(r.error());
    if (!(r = read_key(root, "overwrite_existing_textures", c.overwrite_existing_textures, flag)))
        return toml_fail(r.error());
    if (!(r = read_key(root, "cache_ttl_secs", c.cache_ttl_secs, secs)))
        return toml_fail(r.error());
    if (!(r = read_key(root, "command_cooldown_secs", c.command_cooldown_secs, secs)))
        return toml_fail(r.error());
    if (!(r = read_key(root, "http_timeout_secs", c.http_timeout_secs, secs)))
        return toml_fail(r.error());
    if (!(r = read_key(root, "fallback_api_enabled", c.fallback_api_enabled, flag)))
        return toml_fail(r.error());
    if (!(r = read_key(root, "default_skin", c.default_skin, str))) return toml_fail(r.error());
    if (!(r = read_key(root, "profile_api_url", c.profile_api_url, str)))
        return toml_fail(r.error());
    if (!(r = read_key(root, "session_api_url", c.session_api_url, str)))
        return toml_fail(r.error());
    if (!(r = read_key(root, "fallback_api_url", c.fallback_api_url, str)))
        return toml_fail(r.error());
    if (!(r = read_key(root, "ca_file", c.ca_file, str))) return toml_fail(r.error());
    for (std::string* url : {&c.profile_api_url, &c.session_api_url, &c.fallback_api_url}) {
        auto checked = checked_service_url(*url);
        if (!checked) return std::unexpected(checked.error());
        *url = std::move(*checked);
    }
    return std::move(c).normalized();
}

common::Result<SkinsConfig> SkinsConfig::load_from_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const std::error_code ec(errno, std::generic_category());
        return common::fail(ec.message());
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return common::fail("failed to read the file");
    const std::string text = buffer.str();
    if (!common::is_valid_utf8(text)) return common::fail("stream did not contain valid UTF-8");
    return from_toml_str(text);
}

SkinsConfig SkinsConfig::load_or_default(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    auto loaded = load_from_file(path);
    if (loaded) return std::move(*loaded);
    logger.warn("读取或解析 skins.toml 失败，已使用默认皮肤插件配置",
                {{"path", path.string()}, {"error", loaded.error().message()}});
    return {};
}

SkinsConfig SkinsConfig::normalized() && {
    http_timeout_secs = effective_http_timeout_secs();
    default_skin = std::string(common::trim_white_space(default_skin));
    if (!default_skin.empty() && !types::is_valid_player_name(default_skin)) {
        logger.warn("skins.toml 中的 default_skin 不是有效的 Minecraft 用户名，已忽略",
                    {{"default_skin", default_skin}});
        default_skin.clear();
    }
    return std::move(*this);
}

std::optional<std::string> SkinsConfig::valid_default_skin() const {
    const std::string_view name = common::trim_white_space(default_skin);
    if (!types::is_valid_player_name(name)) return std::nullopt;
    return std::string(name);
}

std::uint64_t SkinsConfig::effective_http_timeout_secs() const {
    if (http_timeout_secs == 0) return 1;
    return http_timeout_secs > 30 ? 30 : http_timeout_secs;
}

}  // namespace orvane::skins
