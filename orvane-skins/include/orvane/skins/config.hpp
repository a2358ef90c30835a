// The skins settings ("skins.toml") and the user-name test every skin name
// passes before a fetch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/common/error.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/skins/lock_ranks.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::skins {

inline constexpr std::string_view default_profile_api_url = "https://api.mojang.com";
inline constexpr std::string_view default_session_api_url = "https://sessionserver.mojang.com";
inline constexpr std::string_view default_fallback_api_url = "https://api.ashcon.app";

struct SkinsConfig {
    bool enabled = true;
    bool restore_on_join = true;
    bool overwrite_existing_textures = false;
    std::uint64_t cache_ttl_secs = 21600;
    std::uint64_t command_cooldown_secs = 10;
    std::uint64_t http_timeout_secs = 5;
    bool fallback_api_enabled = true;
    std::string default_skin;
    // Service base addresses: https:// only, http:// only for a loopback host.
    std::string profile_api_url{default_profile_api_url};
    std::string session_api_url{default_session_api_url};
    std::string fallback_api_url{default_fallback_api_url};
    std::string ca_file;  // empty: the system's trusted roots

    static common::Result<SkinsConfig> from_toml_str(std::string_view text);
    static common::Result<SkinsConfig> load_from_file(const std::filesystem::path& path);
    // Never fails: a missing file gives the defaults silently, a faulty one with a warning.
    static SkinsConfig load_or_default(const std::filesystem::path& path);
    SkinsConfig normalized() &&;
    std::optional<std::string> valid_default_skin() const;
    std::uint64_t effective_http_timeout_secs() const;

    friend bool operator==(const SkinsConfig&, const SkinsConfig&) = default;
};

// Whether a service address may be used: "https://host..." or "http://" with a
// loopback host. Returns the address without a trailing "/", or the reason.
common::Result<std::string> checked_service_url(std::string_view url);

// The live settings, shared by the listeners, the command, the workers and the provider.
class SharedConfig {
public:
    SharedConfig() = default;
    explicit SharedConfig(SkinsConfig config) : config_(std::move(config)) {}
    SkinsConfig get() const {
        common::ReaderLock lock(mutex_);
        return config_;
    }
    void set(SkinsConfig config) {
        common::MutexLock lock(mutex_);
        config_ = std::move(config);
    }

private:
    mutable common::RankedSharedMutex mutex_{ranks::settings};
    SkinsConfig config_ ORVANE_GUARDED_BY(mutex_);
};

}  // namespace orvane::skins
