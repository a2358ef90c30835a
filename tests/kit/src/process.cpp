#include "orvane/testkit/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace orvane::testkit {

namespace {

using namespace std::chrono_literals;

std::string errno_text(int e) {
    return std::strerror(e);
}

void set_non_blocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what `fd` holds now; false once it reached its end.
bool read_available(int fd, std::string& into) {
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv) : argv_(std::move(argv)) {
    int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
        result_.err = "cannot make the pipes of a child process: " + errno_text(errno);
        for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]})
            if (fd >= 0) ::close(fd);
        done_ = true;
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[1], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Server sockets of the test must not live on in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args;
    for (auto& a : argv_) args.push_back(a.data());
    args.push_back(nullptr);
    const int rc = ::posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[1]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        pid_ = -1;
        result_.err = "cannot start " + argv_[0] + ": " + errno_text(rc);
        ::close(in[0]);
        ::close(out[0]);
        ::close(err[0]);
        done_ = true;
        return;
    }
    input_fd_ = in[0];
    reader_ = std::thread([this, o = out[0], e = err[0]] { collect(o, e); });
}

ChildProcess::~ChildProcess() {
    if (started() && !finished()) kill_group();
    if (reader_.joinable()) reader_.join();
    close_input();
}

void ChildProcess::collect(int out_fd, int err_fd) {
    set_non_blocking(out_fd);
    set_non_blocking(err_fd);
    bool out_open = true, err_open = true;
    int status = 0;
    for (;;) {
        pollfd fds[2] = {{out_open ? out_fd : -1, POLLIN, 0}, {err_open ? err_fd : -1, POLLIN, 0}};
        ::poll(fds, 2, 50);
        std::string out_chunk, err_chunk;
        if (out_open) out_open = read_available(out_fd, out_chunk);
        if (err_open) err_open = read_available(err_fd, err_chunk);
        // A grandchild may hold the pipes open: the child's own end is what counts.
        const bool exited = ::waitpid(pid_, &status, WNOHANG) == pid_;
        if (exited) {
            if (out_open) read_available(out_fd, out_chunk);
            if (err_open) read_available(err_fd, err_chunk);
        }
        {
            std::lock_guard lock(mutex_);
            result_.out += out_chunk;
            result_.err += err_chunk;
            if (exited) {
                result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                done_ = true;
            }
        }
        if (!out_chunk.empty() || !err_chunk.empty() || exited) changed_.notify_all();
        if (exited) break;
        if (!out_open && !err_open) {
            // Both closed: the child is ending; wait for it without spinning.
            if (::waitpid(pid_, &status, 0) == pid_) {
                std::lock_guard lock(mutex_);
                result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                done_ = true;
            }
            changed_.notify_all();
            break;
        }
    }
    ::close(out_fd);
    ::close(err_fd);
}

void ChildProcess::kill_group() {
    if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

bool ChildProcess::write_input(std::string_view bytes) {
    while (!bytes.empty() && input_fd_ >= 0) {
        const ssize_t n = ::send(input_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return bytes.empty();
}

void ChildProcess::close_input() {
    if (input_fd_ >= 0) ::close(input_fd_);
    input_fd_ = -1;
}

bool ChildProcess::wait_output(const std::function<bool(std::string_view)>& ready,
                               std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return ready(result_.out) || done_; });
    return ready(result_.out);
}

std::string ChildProcess::output() const {
    std::lock_guard lock(mutex_);
    return result_.out;
}

std::string ChildProcess::error_output() const {
    std::lock_guard lock(mutex_);
    return result_.err;
}

bool ChildProcess::finished() const {
    std::lock_guard lock(mutex_);
    return done_;
}

ProcessResult ChildProcess::wait(std::chrono::milliseconds limit) {
    bool killed = false;
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return done_; })) {
            lock.unlock();
            kill_group();
            killed = true;
        }
    }
    if (reader_.joinable()) reader_.join();
    close_input();
    std::lock_guard lock(mutex_);
    ProcessResult r = result_;
    if (killed) {
        r.timed_out = true;
        r.exit_code = -1;
    }
    return r;
}

}  // namespace orvane::testkit
