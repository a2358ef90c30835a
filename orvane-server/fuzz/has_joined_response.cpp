// Fuzz target: the session service's JSON answer, read and checked as a login would.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvane/server/auth/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > orvane::server::auth::kMaxSessionBody) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)orvane::server::auth::parse_has_joined_response(body);
    orvane::server::auth::SessionHttpReply reply;
    reply.status = 200;
    reply.body = std::string(body);
    (void)orvane::server::auth::evaluate_session_reply(reply, "Notch",
                                                       orvane::types::ServerLanguage::En);
    return 0;
}
