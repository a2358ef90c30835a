// Lexical containment of relative path settings.
#include "orvane/types/config/paths.hpp"

#include <cstddef>
#include <filesystem>

namespace orvane::types::config {

bool climbs_out_of_folder(std::string_view path) {
    if (std::filesystem::path(path).is_absolute()) return false;
    std::ptrdiff_t depth = 0;
    while (!path.empty()) {
        const std::size_t cut = path.find_first_of("/\\");
        const std::string_view step = path.substr(0, cut);
        if (step == "..") {
            if (--depth < 0) return true;
        } else if (!step.empty() && step != ".") {
            ++depth;
        }
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return false;
}

}  // namespace orvane::types::config
