// The save-running flag: at most one auto-save or save-all runs at a time,
// and the shutdown supervisor waits for a running one before the final save.
#pragma once

#include "orvane/server/async/watch.hpp"

namespace orvane::server {

class SaveGate {
public:
    // True when this caller now owns the running save; false while another runs.
    bool try_begin() {
        return running_.send_modify([](bool& running) {
            if (running) return false;
            running = true;
            return true;
        });
    }
    void end() { running_.send(false); }
    bool running() const { return running_.get(); }
    // Completes once no save is running.
    asio::awaitable<void> wait_idle() const {
        auto rx = running_.subscribe();
        co_await rx.wait_for([](bool running) { return !running; });
    }

    // Ends the save it began on every way out, a throwing save included.
    class Scope {
    public:
        explicit Scope(SaveGate& gate) : gate_(&gate) {}
        Scope(Scope&& o) noexcept : gate_(std::exchange(o.gate_, nullptr)) {}
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;
        ~Scope() {
            if (gate_) gate_->end();
        }

    private:
        SaveGate* gate_;
    };

private:
    async::WatchSender<bool> running_{false};
};

}  // namespace orvane::server
