// Window ids of the open shop views.
#include "orvane/dizeraz/arena/effects.hpp"

namespace orvane::dizeraz {

std::uint8_t window_id_of(const OpenShopView& view) {
    return static_cast<std::uint8_t>(view.index() + 1);
}

}  // namespace orvane::dizeraz
