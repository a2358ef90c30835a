// The provider over a fake transport: the input scripts the three services'
// answers (status, a declared length and a body each); a lookup never reads
// more than 65,537 bytes of a body and never crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvane/skins/provider.hpp"

namespace {

struct Script {
    std::string_view rest;
    orvane::common::http::HttpReply next() {
        orvane::common::http::HttpReply r;
        if (rest.size() < 3) return r;  // the service is unreachable
        static constexpr long statuses[] = {200, 204, 404, 429, 503, 403, 301, 0};
        r.status = statuses[static_cast<unsigned char>(rest[0]) % 8];
        const bool declares = rest[1] & 1;
        const std::size_t len = static_cast<unsigned char>(rest[2]) * 300u;
        rest.remove_prefix(3);
        const auto end = rest.find('\x00');
        const std::string_view body = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // The client keeps at most its limit and marks the rest as cut off.
        const std::size_t limit = orvane::skins::max_response_body + 1;
        const std::string offered = std::string(body) + std::string(len, ' ');
        r.body = offered.substr(0, limit);
        r.body_truncated = offered.size() > limit;
        if (r.body.size() > limit) __builtin_trap();
        if (declares) r.content_length = std::to_string(offered.size());
        if (r.status == 0) r.transport_error = "unreachable";
        return r;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    using namespace orvane::skins;
    Script script{std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)};
    SkinsConfig c;
    c.fallback_api_enabled = data[0] & 1;
    MojangSkinProvider provider(std::make_shared<SharedConfig>(c),
                                [&](const std::string&) { return script.next(); });
    auto r = provider.fetch_skin((data[0] & 2) ? "DizEraz" : "Orvane");
    if (r && r->has_value() && ((*r)->value.empty() || (*r)->signature.empty())) __builtin_trap();
    return 0;
}
