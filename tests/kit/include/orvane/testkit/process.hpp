// A child process (the node peers) whose output is collected while it runs:
// a test can wait for a line it prints, write lines to its standard input,
// and bound its whole run by a deadline.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane::testkit {

struct ProcessResult {
    int exit_code = -1;      // -1 when it could not start or was killed
    bool timed_out = false;  // killed at its deadline
    std::string out;
    std::string err;  // what it wrote to standard error, or why it could not start
};

class ChildProcess {
public:
    // Starts `argv` (argv[0] looked up on PATH) in its own process group; no
    // descriptor of this process but the three standard ones reaches it.
    explicit ChildProcess(std::vector<std::string> argv);
    // Kills the process if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    const std::vector<std::string>& argv() const { return argv_; }

    // Writes to its standard input; false once it has stopped reading.
    bool write_input(std::string_view bytes);
    void close_input();

    // Waits until `ready` holds for the output so far, the process ends or
    // `limit` passes; true when `ready` held.
    bool wait_output(const std::function<bool(std::string_view out)>& ready,
                     std::chrono::milliseconds limit);
    // A copy of the standard output so far.
    std::string output() const;
    // A copy of the standard error so far.
    std::string error_output() const;
    bool finished() const;

    // Waits for the end; past `limit` the process group is killed.
    ProcessResult wait(std::chrono::milliseconds limit);

private:
    void collect(int out_fd, int err_fd);
    void kill_group();

    std::vector<std::string> argv_;
    pid_t pid_ = -1;
    int input_fd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    ProcessResult result_;  // guarded by mutex_
    bool done_ = false;     // guarded by mutex_
};

}  // namespace orvane::testkit
