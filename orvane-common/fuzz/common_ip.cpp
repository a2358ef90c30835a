// Fuzzes IP address and CIDR network parsing: whatever parses prints back to
// text that parses to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/common/ip.hpp"

using namespace orvane::common;

// Feeds the same bytes to the address parser and then to the network parser, each on its own, and
// aborts when a property fails. Text that both reject simply returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto a = IpAddress::parse(text)) {
        auto back = IpAddress::parse(a->to_string());
        if (!back || *back != *a) std::abort();
        if (a->canonical().canonical() != a->canonical()) std::abort();
        if (!same_canonical_address(*a, a->to_v6_mapped())) std::abort();
        // The prefix is 128 whichever family was parsed, so the check also relies on the
        // constructor taking that length for an IPv4 address.
        if (IpNetwork(*a, 128).contains_any_form(*a) != true) std::abort();
    }
    if (auto n = IpNetwork::parse(text)) {
        auto back = IpNetwork::parse(n->to_string());
        if (!back || *back != *n) std::abort();
        if (!n->contains(n->address())) std::abort();
        (void)n->contains_any_form(n->address().to_v6_mapped());
    }
    return 0;
}
