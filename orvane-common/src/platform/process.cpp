// The system's limit on threads, from the Linux proc files and resource
// limits, and glibc's trim of its free memory.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "orvane/common/platform.hpp"

namespace orvane::common::platform {
namespace {

std::optional<std::uint64_t> read_limit(const char* path) {
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::uint64_t> max_threads_per_process() noexcept {
    try {
        std::optional<std::uint64_t> limit;
        auto lower = [&](std::optional<std::uint64_t> v) {
            if (v) limit = limit ? std::min(*limit, *v) : *v;
        };
        lower(read_limit("/proc/sys/kernel/threads-max"));
        lower(read_limit("/proc/sys/kernel/pid_max"));  // every thread takes an id
        struct rlimit r{};
        // The superuser is not held to its own process limit.
        if (::geteuid() != 0 && ::getrlimit(RLIMIT_NPROC, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
            lower(static_cast<std::uint64_t>(r.rlim_cur));
        return limit;
    } catch (...) {  // out of memory while reading: the limit stays unknown
        return std::nullopt;
    }
}

void release_free_memory() noexcept {
    ::malloc_trim(0);
}

}  // namespace orvane::common::platform
