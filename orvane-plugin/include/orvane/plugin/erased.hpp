// Module-crossing callables: a listener or a published value made in one module
// (the server program or a plug-in library) travels to another as a record of
// its own module's entry points plus an opaque data cell that only that module
// allocates and frees. Entry points catch every exception of the wrapped code
// and hand its text to a sink, so neither an exception nor an allocation
// crosses a module boundary. The records are plain structs with fixed layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "orvane/plugin/drain.hpp"

namespace orvane::plugin {

static_assert(sizeof(bool) == 1, "truth values cross modules as one byte");
static_assert(sizeof(void*) == 8, "the boundary records are laid out for 64-bit targets");

// A callback receiving one UTF-8 text, borrowed for the duration of the call.
// The receiver copies what it keeps.
struct TextSink {
    using Receive = void (*)(void* context, const char* data, std::size_t size) noexcept;

    void* context = nullptr;
    Receive receive = nullptr;

    void operator()(std::string_view text) const noexcept {
        if (receive != nullptr) receive(context, text.data(), text.size());
    }
};
static_assert(std::is_standard_layout_v<TextSink> && sizeof(TextSink) == 16);
static_assert(offsetof(TextSink, context) == 0 && offsetof(TextSink, receive) == 8);

// A host-side sink keeping a copy of the last text it received.
class LastTextSink {
public:
    LastTextSink() = default;
    LastTextSink(const LastTextSink&) = delete;
    LastTextSink& operator=(const LastTextSink&) = delete;

    TextSink sink() noexcept { return TextSink{this, &LastTextSink::receive}; }
    const std::optional<std::string>& text() const noexcept { return text_; }
    std::optional<std::string> take() noexcept { return std::exchange(text_, std::nullopt); }

private:
    static void receive(void* context, const char* data, std::size_t size) noexcept {
        try {
            static_cast<LastTextSink*>(context)->text_.emplace(data, size);
        } catch (...) {  // out of memory: keep what we had
        }
    }
    std::optional<std::string> text_;
};

// Runs `fn` as a panic barrier: an exception becomes text for `panic_sink` and
// the result is false; a normal return gives true.
template <class F>
bool catch_panic(TextSink panic_sink, F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
        return true;
    } catch (...) {
        std::string text = panic_payload_to_string(std::current_exception());
        panic_sink(text);
        return false;
    }
}

namespace detail {

// A heap cell holding one F, made and freed by the module that instantiates it.
template <class F>
struct ErasedCell {
    static void* make(F value) {
        void* memory = ::operator new(sizeof(F), std::align_val_t{alignof(F)});
        try {
            ::new (memory) F(std::move(value));
        } catch (...) {
            ::operator delete(memory, std::align_val_t{alignof(F)});
            throw;
        }
        return memory;
    }
    static F& get(void* data) noexcept { return *std::launder(static_cast<F*>(data)); }
    // Destroys the value; the cell is freed even when its destructor throws.
    // Returns false after a throw, whose text went to `panic_sink`.
    static bool destroy(void* data, TextSink panic_sink) noexcept {
        bool ok = catch_panic(panic_sink, [&] { get(data).~F(); });
        ::operator delete(data, std::align_val_t{alignof(F)});
        return ok;
    }
};

// The reporter an ErasedCallback's release passes to its drop function:
// logs "event listener destructor panicked during drop".
TextSink listener_drop_reporter() noexcept;

}  // namespace detail

// A listener with its type erased, built by the front-end in the listener's
// module. `call_erased` runs the listener on the event record; `drop_erased`
// destroys it. Both report a panic's text to the reporter and then return false.
// Move-only; releasing a record with data empties `data`, then calls `drop_erased`.
struct ErasedCallback {
    using CallFn = bool (*)(void* data, void* event, TextSink reporter) noexcept;
    using DropFn = bool (*)(void* data, TextSink reporter) noexcept;

    CallFn call_erased = nullptr;
    DropFn drop_erased = nullptr;
    void* data = nullptr;  // null once dropped

    ErasedCallback() = default;
    ErasedCallback(CallFn call_fn, DropFn drop_fn, void* cell) noexcept
        : call_erased(call_fn), drop_erased(drop_fn), data(cell) {}
    ErasedCallback(ErasedCallback&& other) noexcept
        : call_erased(other.call_erased),
          drop_erased(other.drop_erased),
          data(std::exchange(other.data, nullptr)) {}
    ErasedCallback& operator=(ErasedCallback&& other) noexcept {
        if (this != &other) {
            reset();
            call_erased = other.call_erased;
            drop_erased = other.drop_erased;
            data = std::exchange(other.data, nullptr);
        }
        return *this;
    }
    ErasedCallback(const ErasedCallback&) = delete;
    ErasedCallback& operator=(const ErasedCallback&) = delete;
    ~ErasedCallback() { reset(); }

    // Wraps listener `f` (callable with E&) in this module's entry points.
    template <class E, class F>
    static ErasedCallback make(F f) {
        using Fn = std::decay_t<F>;
        return ErasedCallback(&call_impl<E, Fn>, &drop_impl<Fn>,
                              detail::ErasedCell<Fn>::make(std::move(f)));
    }

    bool call(void* event, TextSink reporter) const noexcept {
        return data != nullptr && call_erased(data, event, reporter);
    }

    // Drops the listener now with the default reporter; a second release does nothing.
    void reset() noexcept {
        if (data != nullptr) {
            void* cell = std::exchange(data, nullptr);
            drop_erased(cell, detail::listener_drop_reporter());
        }
    }

private:
    template <class E, class Fn>
    static bool call_impl(void* data, void* event, TextSink reporter) noexcept {
        return catch_panic(reporter,
                           [&] { detail::ErasedCell<Fn>::get(data)(*static_cast<E*>(event)); });
    }
    template <class Fn>
    static bool drop_impl(void* data, TextSink reporter) noexcept {
        return detail::ErasedCell<Fn>::destroy(data, reporter);
    }
};
static_assert(std::is_standard_layout_v<ErasedCallback> && sizeof(ErasedCallback) == 24);
static_assert(offsetof(ErasedCallback, call_erased) == 0 &&
              offsetof(ErasedCallback, drop_erased) == 8 && offsetof(ErasedCallback, data) == 16);

// A published service value, destroyable across modules. `drop_erased`
// destroys the value and frees `data` in the publishing module; an exception of
// the destructor is caught there and discarded. Move-only; releasing a record
// with data empties `data`, then calls `drop_erased`.
struct ErasedService {
    using DropFn = void (*)(void* data) noexcept;

    DropFn drop_erased = nullptr;
    void* data = nullptr;  // the owned value; null once destroyed

    ErasedService() = default;
    ErasedService(DropFn drop_fn, void* cell) noexcept : drop_erased(drop_fn), data(cell) {}
    ErasedService(ErasedService&& other) noexcept
        : drop_erased(other.drop_erased), data(std::exchange(other.data, nullptr)) {}
    ErasedService& operator=(ErasedService&& other) noexcept {
        if (this != &other) {
            reset();
            drop_erased = other.drop_erased;
            data = std::exchange(other.data, nullptr);
        }
        return *this;
    }
    ErasedService(const ErasedService&) = delete;
    ErasedService& operator=(const ErasedService&) = delete;
    ~ErasedService() { reset(); }

    template <class T>
    static ErasedService make(T value) {
        return ErasedService(&drop_impl<T>, detail::ErasedCell<T>::make(std::move(value)));
    }

    void reset() noexcept {
        if (data != nullptr) drop_erased(std::exchange(data, nullptr));
    }

private:
    template <class T>
    static void drop_impl(void* data) noexcept {
        detail::ErasedCell<T>::destroy(data, TextSink{});
    }
};
static_assert(std::is_standard_layout_v<ErasedService> && sizeof(ErasedService) == 16);
static_assert(offsetof(ErasedService, drop_erased) == 0 && offsetof(ErasedService, data) == 8);

// The reader a service lookup passes to the backend: called once, after the
// backend's lock is released, with the address of the stored value.
struct ServiceReader {
    using Read = void (*)(void* context, const void* value) noexcept;

    void* context = nullptr;
    Read read = nullptr;

    void operator()(const void* value) const noexcept {
        if (read != nullptr) read(context, value);
    }
};
static_assert(std::is_standard_layout_v<ServiceReader> && sizeof(ServiceReader) == 16);
static_assert(offsetof(ServiceReader, context) == 0 && offsetof(ServiceReader, read) == 8);

}  // namespace orvane::plugin
