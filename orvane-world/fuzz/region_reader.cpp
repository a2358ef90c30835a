// Fuzzes the region-file reader: the input is one region file's bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "orvane/world/anvil.hpp"

namespace {

// Writes each input to disk as region file r.0.0.mca, then loads a few chunks through
// AnvilStorage, converts those found back to NBT and lists the existing chunks. The directory is
// made once per process and reused, with the process id in its name to keep parallel runs apart.
const std::filesystem::path& world_dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("orvane-fuzz-region-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d / "region");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(world_dir(), ec);
        });
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const auto file = world_dir() / "region" / "r.0.0.mca";
    {
        // Truncation removes the tail of a longer earlier input, and the end of this block flushes
        // and closes the file before it is read.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    orvane::world::AnvilStorage storage(world_dir());
    // The first bytes pick the slots to read, so every entry can be reached.
    const std::size_t picks[] = {0, size > 0 ? data[0] : 1u, size > 1 ? 1023u - data[1] : 2u};
    for (std::size_t slot : picks) {
        // A slot is z * 32 + x, so slot 37 loads x 5, z 1.
        auto chunk = storage.load_chunk(static_cast<std::int32_t>(slot & 31),
                                        static_cast<std::int32_t>(slot >> 5));
        if (chunk && chunk->has_value()) {
            auto again = orvane::world::chunk_to_nbt(**chunk);
            (void)again;
        }
    }
    auto list = storage.list_existing_chunks();
    (void)list;
    return 0;
}
