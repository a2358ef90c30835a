// World defaults.
#include "orvane/types/config/world.hpp"

namespace orvane::types::config {

std::string default_maps_dir() {
    return "maps";
}

}  // namespace orvane::types::config
