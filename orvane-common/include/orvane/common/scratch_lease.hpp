// Lends a thread's scratch lists to one pass, emptied on entry and on exit so
// nothing the pass put there stays held after it, while their room stays for
// the next pass.
#pragma once

namespace orvane::common {

// `Scratch` has `bool busy` and `void clear()`. A pass begun while the
// thread's scratch is lent (from something the pass calls) gets a fresh one
// of its own.
template <class Scratch>
class ScratchLease {
public:
    explicit ScratchLease(Scratch& shared) : s_(shared.busy ? own_ : shared) {
        s_.busy = true;
        s_.clear();
    }
    ~ScratchLease() {
        s_.clear();
        s_.busy = false;
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    Scratch& operator*() const { return s_; }

private:
    Scratch own_;
    Scratch& s_;
};

}  // namespace orvane::common
