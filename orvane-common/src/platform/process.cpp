// The system's limit on threads, from the Linux proc files and resource
// limits, glibc's trim of its free memory, the program's path and running
// another program.
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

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

std::optional<std::filesystem::path> executable_path() noexcept {
    try {
        std::error_code ec;
        auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec || p.empty()) return std::nullopt;
        return p;
    } catch (...) {
        return std::nullopt;
    }
}

Result<int> run_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return fail("no program to run");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the three standard streams reach the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return fail(fmt::format("cannot run {}: {}", argv[0], std::strerror(spawned)));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return fail(fmt::format("cannot wait for {}: {}", argv[0], std::strerror(errno)));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return fail(fmt::format("{} ended by signal {}", argv[0], WTERMSIG(status)));
}

}  // namespace orvane::common::platform
