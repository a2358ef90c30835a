// Error values of the protocol codecs: ProtocolError and the BungeeCord
// forwarding/plug-in message error it may carry. Every display text here is
// read by operators in the log, so the wording is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "orvane/common/error.hpp"
#include "orvane/protocol/state.hpp"

namespace orvane::protocol {

class BungeeCordError {
public:
    struct InvalidHandshake {
        std::string text;
    };
    struct InvalidUuid {
        std::string cause;
    };  // the UUID parser's text
    struct InvalidPropertiesJson {
        std::string cause;
    };  // the JSON reader's text
    struct UnexpectedEof {};
    struct InvalidUtf8 {
        std::string cause;
    };
    struct UtfStringTooLong {
        std::size_t length;
    };  // encoded byte length
    struct UnknownSubchannel {
        std::string name;
    };
    struct InvalidPayload {
        std::string text;
    };

    // Tag order is the variant order.
    enum class Kind : std::uint8_t {
        InvalidHandshake,
        InvalidUuid,
        InvalidPropertiesJson,
        UnexpectedEof,
        InvalidUtf8,
        UtfStringTooLong,
        UnknownSubchannel,
        InvalidPayload,
    };

    using Value = std::variant<InvalidHandshake, InvalidUuid, InvalidPropertiesJson, UnexpectedEof,
                               InvalidUtf8, UtfStringTooLong, UnknownSubchannel, InvalidPayload>;

    template <class T>
        requires std::is_constructible_v<Value, T&&>
    BungeeCordError(T&& v) : value_(std::forward<T>(v)) {}  // NOLINT: implicit by design

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value_);
    }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }
    const Value& value() const { return value_; }

    std::string to_string() const;
    // The inner parser's text for InvalidUuid, InvalidPropertiesJson and InvalidUtf8.
    std::optional<std::string> cause() const;

    friend bool operator==(const BungeeCordError& a, const BungeeCordError& b) {
        return a.to_string() == b.to_string() && a.kind() == b.kind();
    }

private:
    Value value_;
};

class ProtocolError {
public:
    struct UnexpectedEof {};
    struct VarIntTooBig {};
    struct VarLongTooBig {};
    struct StringTooLong {
        std::size_t len;
        std::size_t max;
    };
    struct NegativeLength {
        std::int32_t length;
    };
    struct InvalidUtf8 {
        std::string cause;
    };
    struct Json {
        std::string cause;
    };
    struct Uuid {
        std::string cause;
    };
    struct PacketTooLarge {
        std::size_t size;
        std::size_t max;
    };
    struct DecompressedTooLarge {
        std::size_t size;
        std::size_t max;
    };
    struct InvalidFrame {
        std::string text;
    };
    struct Io {
        std::string cause;
    };
    struct UnknownPacketId {
        ConnectionState state;
        std::int32_t id;
    };
    struct InvalidEnumValue {
        std::string_view name;
        std::int64_t value;
    };  // name: static text
    struct InvalidNbt {
        std::string text;
    };
    struct InvalidMetadata {
        std::string text;
    };
    struct BungeeCord {
        BungeeCordError error;
    };

    // Tag values 0 to 16, in variant order.
    enum class Kind : std::uint8_t {
        UnexpectedEof,
        VarIntTooBig,
        VarLongTooBig,
        StringTooLong,
        NegativeLength,
        InvalidUtf8,
        Json,
        Uuid,
        PacketTooLarge,
        DecompressedTooLarge,
        InvalidFrame,
        Io,
        UnknownPacketId,
        InvalidEnumValue,
        InvalidNbt,
        InvalidMetadata,
        BungeeCord,
    };

    using Value = std::variant<UnexpectedEof, VarIntTooBig, VarLongTooBig, StringTooLong,
                               NegativeLength, InvalidUtf8, Json, Uuid, PacketTooLarge,
                               DecompressedTooLarge, InvalidFrame, Io, UnknownPacketId,
                               InvalidEnumValue, InvalidNbt, InvalidMetadata, BungeeCord>;

    template <class T>
        requires std::is_constructible_v<Value, T&&>
    ProtocolError(T&& v) : value_(std::forward<T>(v)) {}  // NOLINT: implicit by design
    ProtocolError(BungeeCordError e) : value_(BungeeCord{std::move(e)}) {}  // NOLINT

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value_);
    }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }
    const Value& value() const { return value_; }

    std::string to_string() const;
    // The underlying cause's display text for InvalidUtf8, Json, Uuid, Io and BungeeCord.
    std::optional<std::string> cause() const;
    // The general error carrying this display text, for callers outside the component.
    common::Error to_error() const { return common::Error(to_string()); }

    friend bool operator==(const ProtocolError& a, const ProtocolError& b) {
        return a.kind() == b.kind() && a.to_string() == b.to_string();
    }

private:
    Value value_;
};

template <class T>
using ProtocolResult = std::expected<T, ProtocolError>;

inline std::unexpected<ProtocolError> fail(ProtocolError e) {
    return std::unexpected<ProtocolError>(std::move(e));
}

template <class T>
using BungeeResult = std::expected<T, BungeeCordError>;

inline std::unexpected<BungeeCordError> fail(BungeeCordError e) {
    return std::unexpected<BungeeCordError>(std::move(e));
}

}  // namespace orvane::protocol

template <>
struct fmt::formatter<orvane::protocol::ProtocolError> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(const orvane::protocol::ProtocolError& e, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(e.to_string(), ctx);
    }
};

template <>
struct fmt::formatter<orvane::protocol::BungeeCordError> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(const orvane::protocol::BungeeCordError& e, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(e.to_string(), ctx);
    }
};
