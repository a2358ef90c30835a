// Shared-library loading over the POSIX dynamic linker.
#include <dlfcn.h>

#include <mutex>

#include "orvane/common/platform.hpp"

namespace orvane::common::platform {
namespace {

// dlerror() keeps one message per thread, but not every libc makes the
// load-then-read pair atomic against other threads' loads; one lock keeps
// each text with the call that caused it.
std::mutex& dl_mutex() {
    static std::mutex m;
    return m;
}

std::string take_dl_error(std::string_view fallback) {
    const char* text = ::dlerror();
    return text != nullptr ? std::string(text) : std::string(fallback);
}

}  // namespace

Result<SharedLibrary> SharedLibrary::load(const std::filesystem::path& path) {
    std::lock_guard lock(dl_mutex());
    ::dlerror();
    // A bare file name would make the loader search the system's library
    // paths instead of opening the file that was named.
    const std::filesystem::path named = path.has_parent_path() ? path : "." / path;
    void* handle = ::dlopen(named.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return fail(take_dl_error("unknown dynamic loader error"));
    return SharedLibrary(handle);
}

Result<void*> SharedLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return fail("library is not loaded");
    std::lock_guard lock(dl_mutex());
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) {
        // A symbol may legitimately sit at address 0 only for odd linker tricks;
        // a plug-in's exports never do, so null is always an error here.
        return fail(take_dl_error(std::string("undefined symbol: ") + name));
    }
    return address;
}

void SharedLibrary::unload() noexcept {
    if (handle_ == nullptr) return;
    std::lock_guard lock(dl_mutex());
    ::dlclose(std::exchange(handle_, nullptr));
}

std::string_view shared_library_extension() noexcept {
    return "so";
}

}  // namespace orvane::common::platform
