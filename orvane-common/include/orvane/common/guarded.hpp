// Guarded<T>: a value reachable only through a guard of its ranked mutex.
// lock() gives write access (const access on a const Guarded); with a shared
// mutex, read() / lock_shared() give shared read access. A guard keeps the
// lock for its lifetime, so whatever it hands out must not outlive it.
// FlaggedGuarded<T, Flag>: a Guarded value whose write guards keep a flag
// (or a small value published beside the lock).
#pragma once

#include <atomic>
#include <concepts>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

#include "orvane/common/lock_order.hpp"
#include "orvane/common/thread_annotations.hpp"

namespace orvane::common {

namespace detail {
template <class Mutex>
struct RankedFor;
template <>
struct RankedFor<std::mutex> {
    using type = RankedMutex;
};
template <>
struct RankedFor<std::shared_mutex> {
    using type = RankedSharedMutex;
};
}  // namespace detail

template <class T, class Mutex = std::mutex>
class Guarded;

// Access to a guarded value while the lock is held; movable, not copyable.
template <class T, class M, bool Shared>
class [[nodiscard]] GuardedPtr {
public:
    GuardedPtr(GuardedPtr&& other) noexcept
        : m_(std::exchange(other.m_, nullptr)), v_(std::exchange(other.v_, nullptr)) {}
    GuardedPtr& operator=(GuardedPtr&&) = delete;
    GuardedPtr(const GuardedPtr&) = delete;
    GuardedPtr& operator=(const GuardedPtr&) = delete;
    ~GuardedPtr() { unlock(); }

    T* operator->() const { return v_; }
    T& operator*() const { return *v_; }

    // Releases the lock now; the guard gives no access afterwards.
    void unlock() ORVANE_NO_THREAD_SAFETY_ANALYSIS {
        if (m_ == nullptr) return;
        if constexpr (Shared) {
            m_->unlock_shared();
        } else {
            m_->unlock();
        }
        m_ = nullptr;
        v_ = nullptr;
    }

    // Waits on `cv` with the lock released until pred() holds (plain mutex, write guard).
    template <class Pred>
        requires(!Shared && std::same_as<M, RankedMutex>)
    void wait(std::condition_variable& cv, Pred pred) {
        std::unique_lock<std::mutex> native(m_->native(), std::adopt_lock);
        cv.wait(native, std::move(pred));
        native.release();
    }

private:
    template <class, class>
    friend class Guarded;

    GuardedPtr(M& m, T& v) ORVANE_NO_THREAD_SAFETY_ANALYSIS : m_(&m), v_(&v) {
        if constexpr (Shared) {
            m.lock_shared();
        } else {
            m.lock();
        }
    }

    M* m_;
    T* v_;
};

template <class T, class Mutex>
class Guarded {
    using M = typename detail::RankedFor<Mutex>::type;
    static constexpr bool kShared = std::same_as<Mutex, std::shared_mutex>;

public:
    using value_type = T;
    using WritePtr = GuardedPtr<T, M, false>;
    using ConstPtr = GuardedPtr<const T, M, false>;
    using ReadPtr = GuardedPtr<const T, M, true>;

    template <class... Args>
    explicit Guarded(const LockRank& rank, Args&&... args)
        : mutex_(rank), value_(std::forward<Args>(args)...) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    WritePtr lock() { return WritePtr(mutex_, value_); }
    ConstPtr lock() const { return ConstPtr(mutex_, value_); }

    ReadPtr lock_shared() const
        requires kShared
    {
        return ReadPtr(mutex_, value_);
    }
    ReadPtr read() const
        requires kShared
    {
        return ReadPtr(mutex_, value_);
    }

    // fn(T&) under the write lock; its result by value.
    template <class Fn>
    auto with_lock(Fn&& fn) {
        WritePtr g = lock();
        return std::forward<Fn>(fn)(*g);
    }
    // fn(const T&) under the read lock (the lock, for a plain mutex); its result by value.
    template <class Fn>
    auto with_read(Fn&& fn) const {
        if constexpr (kShared) {
            ReadPtr g = read();
            return std::forward<Fn>(fn)(*g);
        } else {
            ConstPtr g = lock();
            return std::forward<Fn>(fn)(*g);
        }
    }

    const LockRank& rank() const { return mutex_.rank(); }

private:
    mutable M mutex_;
    T value_;
};

// A guarded value with a flag, Flag{}(value), that every write guard stores
// under the lock as it lets go. A pass over many records reads the flag
// without the lock to skip those whose value asks nothing of it: down, the
// latest write that finished before the read left a value the flag calls
// idle, and a later write brings the flag up with it. A flag may be a small
// value other than a bool, as long as its atomic takes no lock: read without
// the lock it is the value's as of the latest write before the read.
template <class T, class Flag>
class FlaggedGuarded {
    using Inner = Guarded<T>;

public:
    using value_type = T;
    using flag_type = std::remove_cvref_t<std::invoke_result_t<const Flag&, const T&>>;
    using ConstPtr = typename Inner::ConstPtr;
    static_assert(std::atomic<flag_type>::is_always_lock_free);

    class [[nodiscard]] WritePtr {
    public:
        WritePtr(WritePtr&& other) noexcept
            : flag_(std::exchange(other.flag_, nullptr)), guard_(std::move(other.guard_)) {}
        WritePtr& operator=(WritePtr&&) = delete;
        WritePtr(const WritePtr&) = delete;
        WritePtr& operator=(const WritePtr&) = delete;
        ~WritePtr() { unlock(); }

        T* operator->() const { return &*guard_; }
        T& operator*() const { return *guard_; }

        // Stores the flag and releases the lock now; no access afterwards.
        void unlock() {
            if (flag_ == nullptr) return;
            flag_->store(Flag{}(std::as_const(*guard_)), std::memory_order_relaxed);
            flag_ = nullptr;
            guard_.unlock();
        }

    private:
        friend class FlaggedGuarded;
        WritePtr(std::atomic<flag_type>& flag, typename Inner::WritePtr guard)
            : flag_(&flag), guard_(std::move(guard)) {}
        std::atomic<flag_type>* flag_;
        typename Inner::WritePtr guard_;
    };

    template <class... Args>
    explicit FlaggedGuarded(const LockRank& rank, Args&&... args)
        : FlaggedGuarded(std::in_place, rank, T(std::forward<Args>(args)...)) {}
    FlaggedGuarded(const FlaggedGuarded&) = delete;
    FlaggedGuarded& operator=(const FlaggedGuarded&) = delete;

    WritePtr lock() { return WritePtr(flag_, value_.lock()); }
    ConstPtr lock() const { return value_.lock(); }

    // The flag as the latest write guard left it, read without the lock.
    flag_type flagged() const { return flag_.load(std::memory_order_relaxed); }

    template <class Fn>
    auto with_lock(Fn&& fn) {
        WritePtr g = lock();
        return std::forward<Fn>(fn)(*g);
    }
    template <class Fn>
    auto with_read(Fn&& fn) const {
        return value_.with_read(std::forward<Fn>(fn));
    }

    const LockRank& rank() const { return value_.rank(); }

private:
    FlaggedGuarded(std::in_place_t, const LockRank& rank, T&& value)
        : flag_(Flag{}(std::as_const(value))), value_(rank, std::move(value)) {}

    std::atomic<flag_type> flag_;
    Inner value_;
};

}  // namespace orvane::common
