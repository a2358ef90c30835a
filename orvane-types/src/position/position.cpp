// Debug texts of the position records.
#include "orvane/types/position.hpp"

#include <fmt/format.h>

namespace orvane::types {

std::string BlockPos::to_debug_string() const {
    return fmt::format("BlockPos {{ x: {}, y: {}, z: {} }}", x, y, z);
}

std::string ChunkPos::to_debug_string() const {
    return fmt::format("ChunkPos {{ x: {}, z: {} }}", x, z);
}

}  // namespace orvane::types
