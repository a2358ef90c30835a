// Copying a file with no link followed: the source is opened without
// following a link and checked to be a regular file on the open descriptor,
// so nothing can be swapped in between the check and the read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "orvane/common/platform.hpp"

namespace orvane::common::platform {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

std::unexpected<Error> fail_on(std::string_view what, const std::filesystem::path& p, int err) {
    return fail(fmt::format("{} {:?}: {}", what, p.string(), std::strerror(err)));
}

}  // namespace

Result<void> copy_file_no_follow(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
    // Non-blocking: opening a FIFO must not wait for a writer.
    FileDescriptor in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) {
        if (errno == ELOOP) return fail(fmt::format("{:?} is a link", from.string()));
        return fail_on("cannot open", from, errno);
    }
    struct stat st{};
    if (::fstat(in.get(), &st) != 0) return fail_on("cannot read", from, errno);
    if (!S_ISREG(st.st_mode)) return fail(fmt::format("{:?} is not a regular file", from.string()));
    FileDescriptor out(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        if (errno == ELOOP) return fail(fmt::format("{:?} is a link", to.string()));
        return fail_on("cannot create", to, errno);
    }
    std::array<char, 65536> buf;
    for (;;) {
        const ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_on("cannot read", from, errno);
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::write(out.get(), buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return fail_on("cannot write", to, errno);
            }
            done += w;
        }
    }
    if (::close(out.release()) != 0) return fail_on("cannot write", to, errno);
    return {};
}

}  // namespace orvane::common::platform
