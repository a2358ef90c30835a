// The skins cache file reader: any bytes give a store file or an error, and
// what it accepts writes back to text it reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvane/skins/storage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto file = orvane::skins::read_skin_file(text);
    if (!file) return 0;
    auto again = orvane::skins::read_skin_file(orvane::skins::write_skin_file(*file));
    if (!again || again->player_overrides != file->player_overrides ||
        again->skin_cache != file->skin_cache)
        __builtin_trap();
    return 0;
}
