// Display texts and causes of the protocol error values.
#include "orvane/protocol/error.hpp"

#include <type_traits>

namespace orvane::protocol {

namespace {
// Inherits the call operator of every lambda given to it, so std::visit picks the handler by
// ordinary overload resolution on the alternative's type. With no catch-all lambda in the lists
// below, an alternative added to a variant without its own handler stops the build.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the braces deduce the base list from the lambdas, whose types have no names to write out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
}  // namespace

// std::visit needs one return type from all handlers, so the fixed texts are wrapped in
// std::string to match what fmt::format returns. The texts that take e.cause already contain it,
// so printing to_string() and then cause() shows the lower-level reason twice.
std::string BungeeCordError::to_string() const {
    using E = BungeeCordError;
    return std::visit(
        Overloaded{
            [](const E::InvalidHandshake& e) {
                return fmt::format("invalid BungeeCord handshake: {}", e.text);
            },
            [](const E::InvalidUuid& e) {
                return fmt::format("invalid player UUID in BungeeCord payload: {}", e.cause);
            },
            [](const E::InvalidPropertiesJson& e) {
                return fmt::format("invalid properties JSON in BungeeCord handshake: {}", e.cause);
            },
            [](const E::UnexpectedEof&) {
                return std::string("unexpected end of BungeeCord plugin message");
            },
            [](const E::InvalidUtf8& e) {
                return fmt::format("invalid UTF-8 in BungeeCord UTF string: {}", e.cause);
            },
            [](const E::UtfStringTooLong& e) {
                // The length prefix of a Java UTF string is an unsigned 16-bit number, so 65535
                // bytes is the most it can describe.
                return fmt::format("Java UTF string length {} exceeds u16::MAX", e.length);
            },
            [](const E::UnknownSubchannel& e) {
                return fmt::format("unknown BungeeCord subchannel: {}", e.name);
            },
            [](const E::InvalidPayload& e) {
                return fmt::format("invalid BungeeCord payload: {}", e.text);
            },
        },
        value_);
}

// Gives the lower-level reason for the alternatives that wrap another failure, and nullopt for the
// rest. Unlike the visit above, this chain is not checked by the compiler: a new alternative with
// a cause silently yields nullopt until it gets a line here.
std::optional<std::string> BungeeCordError::cause() const {
    if (auto* e = get_if<InvalidUuid>()) return e->cause;
    if (auto* e = get_if<InvalidPropertiesJson>()) return e->cause;
    if (auto* e = get_if<InvalidUtf8>()) return e->cause;
    return std::nullopt;
}

// Works like the visit above. Packet ids print as at least two hex digits: id 5 gives 0x05, and id
// -1 gives 0xFFFFFFFF because it is cast to unsigned first.
std::string ProtocolError::to_string() const {
    using E = ProtocolError;
    return std::visit(
        Overloaded{
            [](const E::UnexpectedEof&) { return std::string("unexpected end of packet buffer"); },
            [](const E::VarIntTooBig&) { return std::string("VarInt exceeds 5 bytes"); },
            [](const E::VarLongTooBig&) { return std::string("VarLong exceeds 10 bytes"); },
            [](const E::StringTooLong& e) {
                return fmt::format("string length {} exceeds maximum allowed {}", e.len, e.max);
            },
            [](const E::NegativeLength& e) {
                return fmt::format("negative length value {}", e.length);
            },
            [](const E::InvalidUtf8& e) {
                return fmt::format("invalid UTF-8 string: {}", e.cause);
            },
            [](const E::Json& e) { return fmt::format("invalid JSON payload: {}", e.cause); },
            [](const E::Uuid& e) { return fmt::format("invalid UUID: {}", e.cause); },
            [](const E::PacketTooLarge& e) {
                return fmt::format("packet size {} exceeds maximum {} bytes", e.size, e.max);
            },
            [](const E::DecompressedTooLarge& e) {
                return fmt::format("decompressed packet size {} exceeds maximum {} bytes", e.size,
                                   e.max);
            },
            [](const E::InvalidFrame& e) { return fmt::format("invalid frame: {}", e.text); },
            [](const E::Io& e) { return fmt::format("I/O or compression error: {}", e.cause); },
            [](const E::UnknownPacketId& e) {
                // A negative id shows its 32-bit two's-complement pattern.
                return fmt::format("unknown packet ID 0x{:02X} in state {}",
                                   static_cast<std::uint32_t>(e.id), e.state);
            },
            [](const E::InvalidEnumValue& e) {
                return fmt::format("invalid enum value {} for {}", e.value, e.name);
            },
            [](const E::InvalidNbt& e) {
                return fmt::format("invalid NBT data in slot: {}", e.text);
            },
            [](const E::InvalidMetadata& e) {
                return fmt::format("invalid entity metadata: {}", e.text);
            },
            [](const E::BungeeCord& e) {
                // The nested error renders itself, so its full text, including any cause it
                // embeds, follows this prefix.
                return fmt::format("BungeeCord protocol error: {}", e.error.to_string());
            },
        },
        value_);
}

// Must be kept in step with the alternatives by hand, as no missing case is reported here.
std::optional<std::string> ProtocolError::cause() const {
    if (auto* e = get_if<InvalidUtf8>()) return e->cause;
    if (auto* e = get_if<Json>()) return e->cause;
    if (auto* e = get_if<Uuid>()) return e->cause;
    if (auto* e = get_if<Io>()) return e->cause;
    // The wrapped error as a whole is the cause here, so its display text is returned rather than
    // its own cause(), which would be nullopt for several of its alternatives.
    if (auto* e = get_if<BungeeCord>()) return e->error.to_string();
    return std::nullopt;
}

}  // namespace orvane::protocol
