// Fuzzes the single-map import: the input is the map's one region file. Every
// input ends with a report or a storage error; the map is imported as a
// two-team map, the last input byte choosing four or eight teams instead.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "orvane/world/map_importer.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& work_dir() {
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / ("orvane-fuzz-import-" + std::to_string(::getpid()));
        fs::create_directories(d / "src" / "region");
        fs::create_directories(d / "config");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(work_dir(), ec);
        });
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::world::map_importer;
    if (size > (1u << 20)) return 0;
    const fs::path& dir = work_dir();
    {
        std::ofstream out(dir / "src" / "region" / "r.0.0.mca", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::uint8_t last = size > 0 ? data[size - 1] : 0;
    const std::uint8_t category = last == 0xF0 ? 0 : (last == 0xF1 ? 1 : 2);
    const ImportMapSpec map_row{"fuzz/Orvane Keep", "orvane_keep", "Orvane Keep", "奥凡要塞",
                                category};
    auto report = import_single_map(map_row, dir / "src", dir / "maps", dir / "config");
    if (report && report->team_count != team_count_of(category)) std::abort();
    return 0;
}
