// ConfigError texts.
#include "orvane/types/config/error.hpp"

#include "orvane/common/toml_escape.hpp"

namespace orvane::types::config {

ConfigError ConfigError::io(std::error_code code) {
    return io(code, code.message());
}
ConfigError ConfigError::io(std::error_code code, std::string message) {
    return ConfigError(IoError{code, std::move(message)});
}
ConfigError ConfigError::toml_de(common::TomlError error) {
    return ConfigError(std::move(error));
}
ConfigError ConfigError::toml_ser(common::TomlWriteError error) {
    return ConfigError(std::move(error));
}

std::string ConfigError::source_text() const {
    switch (kind()) {
        case Kind::Io:
            return std::get<IoError>(cause_).message;
        case Kind::TomlDe:
            return std::get<common::TomlError>(cause_).message();
        case Kind::TomlSer:
            return std::get<common::TomlWriteError>(cause_).message;
    }
    return {};
}

std::string ConfigError::to_string() const {
    switch (kind()) {
        case Kind::Io:
            return "I/O error: " + source_text();
        case Kind::TomlDe:
            return "failed to parse TOML config: " + source_text();
        case Kind::TomlSer:
            return "failed to serialize TOML config: " + source_text();
    }
    return {};
}

std::string ConfigError::debug() const {
    switch (kind()) {
        case Kind::Io: {
            const auto& e = std::get<IoError>(cause_);
            return fmt::format("Io(IoError {{ code: {}, message: {} }})", e.code.value(),
                               common::toml_basic_string(e.message));
        }
        case Kind::TomlDe:
            return "TomlDe(" + std::get<common::TomlError>(cause_).debug() + ")";
        case Kind::TomlSer:
            return "TomlSer(TomlWriteError { message: " +
                   common::toml_basic_string(std::get<common::TomlWriteError>(cause_).message) +
                   " })";
    }
    return {};
}

}  // namespace orvane::types::config
