// Login packets in each client's form.
#include "orvane/protocol/multiversion/translator.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

namespace {

// The error carries the id that arrived, not the one that was wanted.
ProtocolResult<void> expect_id(std::int32_t got, std::int32_t want) {
    if (got != want) return fail(ProtocolError::UnknownPacketId{ConnectionState::Login, got});
    return {};
}

// The fields must be read in wire order: expiry, public key, signature. Nothing is verified here.
ProtocolResult<ProfilePublicKey> read_key(PacketReader& r) {
    ProfilePublicKey key;
    auto expires = r.read_i64();
    if (!expires) return fail(expires.error());
    key.expires_at = *expires;
    auto pk = r.read_byte_array();
    if (!pk) return fail(pk.error());
    key.public_key = std::move(*pk);
    auto sig = r.read_byte_array();
    if (!sig) return fail(sig.error());
    key.key_signature = std::move(*sig);
    return key;
}

// Takes the writer as an rvalue and empties it, so a writer cannot be reused after its packet is
// built.
RawPacket packet(std::int32_t id, PacketWriter&& w) {
    return RawPacket{id, std::move(w).take()};
}

}  // namespace

// Reads the name and then whichever optional fields the client's version sends. Fields that are
// not sent stay unset in the result, so callers can tell a missing key or UUID from one that was
// received.
ProtocolResult<LoginStartFull> VersionTranslator::decode_login_start_full(std::int32_t packet_id,
                                                                          ByteView payload) const {
    if (auto e = expect_id(packet_id, 0); !e) return fail(e.error());
    PacketReader r(payload);
    LoginStartFull out;
    auto name = r.read_string_bounded(16);
    if (!name) return fail(name.error());
    out.name = std::move(*name);
    const std::int32_t p = protocol_;
    // Just these two protocol versions put a profile key, behind a flag byte, between the name and
    // the UUID.
    if (p == v1_19 || p == v1_19_1) {
        auto has_key = r.read_u8();
        if (!has_key) return fail(has_key.error());
        if (*has_key != 0) {
            auto key = read_key(r);
            if (!key) return fail(key.error());
            out.public_key = std::move(*key);
        }
    }
    // Overlaps with the key block on purpose of the wire order: 1.19.1 sends the key part first
    // and then a flagged UUID. From 1.20.2 on the UUID has no flag, and 1.19 itself has none to
    // read.
    if (p >= v1_19_1 && p <= v1_20) {
        auto has_uuid = r.read_bool();
        if (!has_uuid) return fail(has_uuid.error());
        if (*has_uuid) {
            auto u = r.read_uuid();
            if (!u) return fail(u.error());
            out.uuid = *u;
        }
    } else if (p >= v1_20_2) {
        auto u = r.read_uuid();
        if (!u) return fail(u.error());
        out.uuid = *u;
    }
    return out;
}

// The short form for callers that need no profile key; a key that was sent is still parsed, so a
// broken one still fails, and is then dropped.
ProtocolResult<std::pair<std::string, std::optional<common::Uuid>>>
VersionTranslator::decode_login_start(std::int32_t packet_id, ByteView payload) const {
    auto full = decode_login_start_full(packet_id, payload);
    if (!full) return fail(full.error());
    return std::pair{std::move(full->name), full->uuid};
}

// The challenge is either the returned verify token or a salt with a signature. For all but the
// two 1.19 versions it is a token with no flag in front of it.
ProtocolResult<EncryptionResponseFull> VersionTranslator::decode_encryption_response_full(
    std::int32_t packet_id, ByteView payload) const {
    if (auto e = expect_id(packet_id, 1); !e) return fail(e.error());
    PacketReader r(payload);
    EncryptionResponseFull out;
    auto secret = r.read_byte_array();
    if (!secret) return fail(secret.error());
    out.shared_secret = std::move(*secret);
    if (protocol_ == v1_19 || protocol_ == v1_19_1) {
        auto has_token = r.read_u8();
        if (!has_token) return fail(has_token.error());
        // A zero flag means that salt and signature follow; any other value falls through to the
        // shared token code below.
        if (*has_token == 0) {
            auto salt = r.read_i64();
            if (!salt) return fail(salt.error());
            auto sig = r.read_byte_array();
            if (!sig) return fail(sig.error());
            out.challenge = SignedSalt{*salt, std::move(*sig)};
            return out;
        }
    }
    auto token = r.read_byte_array();
    if (!token) return fail(token.error());
    out.challenge = VerifyToken{std::move(*token)};
    return out;
}

ProtocolResult<std::pair<Bytes, Bytes>> VersionTranslator::decode_encryption_response(
    std::int32_t packet_id, ByteView payload) const {
    auto full = decode_encryption_response_full(packet_id, payload);
    if (!full) return fail(full.error());
    // The pointer refers into full, so the token has to be moved out before this function returns.
    auto* token = std::get_if<VerifyToken>(&full->challenge);
    if (!token)
        return fail(ProtocolError::InvalidFrame{
            "SignedSalt EncryptionResponse requires decode_encryption_response_full"});
    return std::pair{std::move(full->shared_secret), std::move(token->token)};
}

// Accepts exactly one shape: a length of 0 to 384, that many key bytes, and 32 bytes of integrity
// digest. Neither the key nor the digest is checked here.
ProtocolResult<V264KeyResponse> VersionTranslator::decode_v26_4_key_response(
    std::int32_t packet_id, ByteView payload) const {
    if (auto e = expect_id(packet_id, 1); !e) return fail(e.error());
    PacketReader r(payload);
    auto n = r.read_varint();
    if (!n) return fail(n.error());
    // Must come before the cast to size_t, which would turn -1 into a huge length.
    if (*n < 0) return fail(ProtocolError::NegativeLength{*n});
    if (*n > 384)
        return fail(ProtocolError::InvalidFrame{fmt::format(
            "ServerboundKeyPacket XDH public key length {} exceeds maximum {}", *n, 384)});
    V264KeyResponse out;
    auto key = r.read_vec(static_cast<std::size_t>(*n));
    if (!key) return fail(key.error());
    out.client_public_key = std::move(*key);
    auto integrity = r.read_bytes(32);
    if (!integrity) return fail(integrity.error());
    std::copy(integrity->begin(), integrity->end(), out.integrity.begin());
    // Left-over bytes are an error, so a packet of a different shape is not taken for this one.
    if (!r.empty())
        return fail(ProtocolError::InvalidFrame{
            fmt::format("trailing {} bytes in 26.4 ServerboundKeyPacket", r.remaining())});
    return out;
}

// The packet's id is its whole message, so any payload byte makes it invalid.
ProtocolResult<void> VersionTranslator::decode_v26_4_options_applied(std::int32_t packet_id,
                                                                     ByteView payload) const {
    if (auto e = expect_id(packet_id, 5); !e) return fail(e.error());
    if (!payload.empty())
        return fail(ProtocolError::InvalidFrame{fmt::format(
            "trailing {} bytes in 26.4 ServerboundOptionsAppliedPacket", payload.size())});
    return {};
}

// The JSON form of a text component depends on the version, so the client's protocol is passed on.
RawPacket VersionTranslator::encode_login_disconnect(const types::ChatComponent& reason) const {
    PacketWriter w;
    w.write_string(reason.to_json_string_for_protocol(protocol_));
    return packet(0, std::move(w));
}

RawPacket VersionTranslator::encode_encryption_request(std::string_view server_id,
                                                       ByteView public_key, ByteView verify_token,
                                                       bool should_authenticate) const {
    PacketWriter w;
    w.write_string(server_id);
    w.write_byte_array(public_key);
    w.write_byte_array(verify_token);
    // Older clients do not read this field, so for them should_authenticate has no effect.
    if (protocol_ >= v1_20_5) w.write_bool(should_authenticate);
    return packet(1, std::move(w));
}

// The fields grow with the version, and their order is fixed. Clients before 1.16 expect the UUID
// as text, later ones in binary. Before 1.19 the properties are not sent at all.
RawPacket VersionTranslator::encode_login_success(
    const common::Uuid& uuid, std::string_view name,
    const std::vector<types::ProfileProperty>& properties) const {
    PacketWriter w;
    if (protocol_ < v1_16)
        w.write_string(uuid.to_string());
    else
        w.write_uuid(uuid);
    w.write_string(name);
    if (protocol_ >= v1_19) {
        w.write_varint(static_cast<std::int32_t>(properties.size()));
        for (const auto& p : properties) {
            w.write_string(p.name);
            w.write_string(p.value);
            // The flag tells the client whether a signature string follows, so the two writes must
            // agree.
            w.write_bool(p.signature.has_value());
            if (p.signature) w.write_string(*p.signature);
        }
    }
    // An extra byte that exists in these two protocol versions only, hence equality tests and not
    // a range.
    if (protocol_ == v1_20_5 || protocol_ == v1_21) w.write_u8(0);
    if (protocol_ >= v26_2) w.write_uuid(uuid);
    // Written as 2 or 0 and not as a boolean.
    if (protocol_ >= v26_4) w.write_u8(login_compression ? 2 : 0);
    return packet(2, std::move(w));
}

// Uses id 1 like encode_encryption_request but with different fields, so the caller must pick the
// one that fits the client's version; no version is checked here.
RawPacket VersionTranslator::encode_v26_4_key_request(std::int64_t value, ByteView name,
                                                      ByteView public_key,
                                                      std::uint8_t flag) const {
    PacketWriter w;
    w.write_i64(value);
    w.write_byte_array(name);
    w.write_byte_array(public_key);
    w.write_u8(flag);
    return packet(1, std::move(w));
}

RawPacket VersionTranslator::encode_v26_4_apply_options(std::uint8_t flag) const {
    PacketWriter w;
    w.write_u8(flag);
    return packet(6, std::move(w));
}

}  // namespace orvane::protocol::multiversion
