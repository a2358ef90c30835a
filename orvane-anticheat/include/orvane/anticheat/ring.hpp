// Ring: a first-in first-out list of at most N values kept in place, oldest
// first, for the per-move histories that a deque would allocate for as they
// roll. Pushing onto a full ring drops its oldest value.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

namespace orvane::anticheat {

template <class T, std::size_t N>
class Ring {
    static_assert(N > 0);

    template <class Owner, class V>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = V*;
        using reference = V&;

        Iter() = default;
        Iter(Owner* ring, std::size_t i) : ring_(ring), i_(i) {}
        reference operator*() const { return (*ring_)[i_]; }
        pointer operator->() const { return &(*ring_)[i_]; }
        Iter& operator++() {
            ++i_;
            return *this;
        }
        Iter operator++(int) {
            Iter old = *this;
            ++i_;
            return old;
        }
        friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }

    private:
        Owner* ring_ = nullptr;
        std::size_t i_ = 0;
    };

public:
    using value_type = T;
    using iterator = Iter<Ring, T>;
    using const_iterator = Iter<const Ring, const T>;

    static constexpr std::size_t capacity() { return N; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // i-th oldest.
    T& operator[](std::size_t i) { return items_[(head_ + i) % N]; }
    const T& operator[](std::size_t i) const { return items_[(head_ + i) % N]; }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }

    void push_back(T value) {
        if (size_ == N) pop_front();
        items_[(head_ + size_) % N] = std::move(value);
        ++size_;
    }
    // The slot is reset so that what the value holds is let go now.
    void pop_front() {
        items_[head_] = T{};
        head_ = (head_ + 1) % N;
        --size_;
    }
    void clear() {
        while (size_ != 0) pop_front();
        head_ = 0;
    }

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    std::array<T, N> items_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace orvane::anticheat
