// Fuzzes opening the statistics store on any file content. The open never
// fails on a readable file, and what the store then writes opens again
// unchanged: sorted, without duplicates or untouched records.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "orvane/common/log.hpp"
#include "orvane/dizeraz/stats/file_stats_storage.hpp"

using namespace orvane;
using dizeraz::stats::FileStatsStorage;

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "orvane-fuzz-stats-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        return fs::path(tmpl);
    }();
    return dir;
}

constexpr dizeraz::stats::WriterTimings kQuiet{std::chrono::hours(1), std::chrono::hours(1)};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static common::log::Capture quiet("off");
    const fs::path path = folder() / "dizeraz_stats.json";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder(), ec)) fs::remove_all(e.path(), ec);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::size_t cap = size % 7 + 1;
    auto first = FileStatsStorage::open_with_max_entries(path, cap, kQuiet);
    if (!first) std::abort();
    const std::size_t count = (*first)->len();
    if (count > cap) std::abort();
    // A change makes sure the next open reads what this store wrote.
    dizeraz_api::DizerazPlayerStats marker =
        dizeraz_api::DizerazPlayerStats::make(common::Uuid::from_u64s(0, 1), "Orvane");
    marker.kills = 1;
    if (!(*first)->save_stats(marker)) std::abort();
    const std::size_t saved = (*first)->len();
    if (!(*first)->flush_now()) std::abort();
    first->reset();

    auto second = FileStatsStorage::open_with_max_entries(path, cap, kQuiet);
    if (!second || (*second)->len() != saved) std::abort();
    auto again = (*second)->flush_now();
    if (!again || *again) std::abort();  // nothing was left to compact
    auto found = (*second)->load_stats(marker.uuid, std::nullopt);
    if (!found || found->kills != 1) std::abort();
    return 0;
}
