// An optional value for the large records a move passes along on its stack,
// which have nothing to destroy. libstdc++'s std::optional clears all of its room as it
// starts empty: half a kilobyte for each of these, on every move, most of
// which never hold one.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace orvane::anticheat {

template <class T>
class Uncleared {
    static_assert(std::is_trivially_destructible_v<T>);

public:
    Uncleared() {}

    explicit operator bool() const { return held_; }
    T& operator*() { return value_; }
    const T& operator*() const { return value_; }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }

    template <class... Args>
    T& emplace(Args&&... args) {
        std::construct_at(&value_, std::forward<Args>(args)...);
        held_ = true;
        return value_;
    }
    Uncleared& operator=(std::optional<T>&& from) {
        if (from)
            emplace(std::move(*from));
        else
            held_ = false;
        return *this;
    }

private:
    union {
        T value_;
    };
    bool held_ = false;
};

}  // namespace orvane::anticheat
