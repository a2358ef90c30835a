// ConfigError: why loading or writing server.toml failed.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "orvane/common/toml_record.hpp"

namespace orvane::types::config {

// An operating-system input/output error; `message` is its display text.
struct IoError {
    std::error_code code;
    std::string message;
};

class ConfigError {
public:
    enum class Kind : std::uint8_t { Io, TomlDe, TomlSer };

    static ConfigError io(std::error_code code);
    static ConfigError io(std::error_code code, std::string message);
    static ConfigError toml_de(common::TomlError error);
    static ConfigError toml_ser(common::TomlWriteError error);

    Kind kind() const { return static_cast<Kind>(cause_.index()); }

    // "I/O error: {}", "failed to parse TOML config: {}" or
    // "failed to serialize TOML config: {}" around the cause's own text.
    std::string to_string() const;
    // The carried error's display text.
    std::string source_text() const;
    // Io(...), TomlDe(...) or TomlSer(...) around the cause's debug form.
    std::string debug() const;

    const IoError* io_error() const { return std::get_if<IoError>(&cause_); }
    const common::TomlError* toml_de_error() const {
        return std::get_if<common::TomlError>(&cause_);
    }
    const common::TomlWriteError* toml_ser_error() const {
        return std::get_if<common::TomlWriteError>(&cause_);
    }

private:
    using Cause = std::variant<IoError, common::TomlError, common::TomlWriteError>;
    explicit ConfigError(Cause cause) : cause_(std::move(cause)) {}
    Cause cause_;  // index matches Kind
};

}  // namespace orvane::types::config

template <>
struct fmt::formatter<orvane::types::config::ConfigError> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(const orvane::types::config::ConfigError& e, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(e.to_string(), ctx);
    }
};
