// Operating-system services that differ between platforms: loading a shared
// library by path, looking up its exported symbols, and unloading it again;
// the system's limit on threads; giving freed memory back to the system; the
// program's own path and running another program; a cheap coarse reading of
// the monotonic clock. Everything OS-specific
// stays behind this header.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvane/common/error.hpp"

namespace orvane::common::platform {

// An open file descriptor, closed on every path out of its scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A loaded shared library. Move-only. The destructor does NOT unload: a
// library may have handed out code that registries keep calling, so a handle
// that is dropped without `unload()` keeps its library for the process's life.
// Only a library that failed its checks before any of its code ran is unloaded.
class SharedLibrary {
public:
    SharedLibrary() = default;
    SharedLibrary(SharedLibrary&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)) {}
    SharedLibrary& operator=(SharedLibrary&& other) noexcept {
        if (this != &other) handle_ = std::exchange(other.handle_, nullptr);
        return *this;
    }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary() = default;

    // Loads the library at `path`, resolving every symbol now and keeping its
    // symbols out of the global namespace. The error is the system's text.
    static Result<SharedLibrary> load(const std::filesystem::path& path);

    // The address of an exported symbol; the error is the system's text.
    Result<void*> symbol(const char* name) const;

    // The symbol as a function pointer of type F.
    template <class F>
    Result<F> function(const char* name) const {
        auto address = symbol(name);
        if (!address) return std::unexpected(std::move(address.error()));
        return reinterpret_cast<F>(*address);
    }

    // Releases the library; afterwards the handle is empty. Any address taken
    // from it is invalid from then on.
    void unload() noexcept;

    bool loaded() const noexcept { return handle_ != nullptr; }
    void* native_handle() const noexcept { return handle_; }

private:
    explicit SharedLibrary(void* handle) noexcept : handle_(handle) {}
    void* handle_ = nullptr;
};

// The file name suffix of shared libraries on this platform, without the dot ("so").
std::string_view shared_library_extension() noexcept;

// Hands memory the allocator holds free back to the system, so the resident
// size falls after a large release (chunks unloaded in bulk). Costs a walk of
// the allocator's free lists: call it after big releases, not per free.
void release_free_memory() noexcept;

// The most threads one process can have on this system (the smallest of the
// system-wide thread and process-id limits and the user's process limit);
// none when the system does not say. Memory may run out below it.
std::optional<std::uint64_t> max_threads_per_process() noexcept;

// The path of the running program; none when the system does not say.
std::optional<std::filesystem::path> executable_path() noexcept;

// Runs the program at `argv[0]` (a path, not looked up) with `argv`, sharing
// this process's standard streams and nothing else, and waits for it: its
// exit status, or an error when it could not start or was ended by a signal.
Result<int> run_program(const std::vector<std::string>& argv);

// The clock std::chrono::steady_clock reads, at the grain of the system's timer
// tick (a few milliseconds) and for a fraction of a full reading's cost: for
// stamps taken on hot paths that need no finer grain. Never ahead of
// steady_clock::now().
std::chrono::steady_clock::time_point coarse_steady_now() noexcept;

// Copies the regular file `from` to `to` (created, or truncated) without
// following a link on either side: `from` being a link or anything but a
// regular file (a folder, a device, a FIFO), or `to` being a link, is refused.
// Every error names the file it is about.
Result<void> copy_file_no_follow(const std::filesystem::path& from,
                                 const std::filesystem::path& to);

}  // namespace orvane::common::platform
