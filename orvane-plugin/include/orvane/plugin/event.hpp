// The event bus: typed events fired by the server and by plug-ins, listeners
// called synchronously on the firing thread in (priority, registration) order.
//
// `EventBus` is the thin front-end every module compiles for itself; it turns a
// typed call into an untyped one on the `EventBusBackend` interface, whose one
// implementation lives in the server program. Every call carries the event
// type's name and its `EventTypeDescriptor`, from which the backend decides
// which listeners, possibly registered from other modules, may receive a record.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "orvane/plugin/drain.hpp"
#include "orvane/plugin/erased.hpp"

namespace orvane::plugin {

// A 128-bit id; the low half comes first in memory (little-endian layout).
struct Id128 {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    friend constexpr bool operator==(const Id128&, const Id128&) = default;
};
static_assert(sizeof(Id128) == 16 && offsetof(Id128, low) == 0 && offsetof(Id128, high) == 8);

// Kind-id family tags and constants of the two event families.
inline constexpr std::uint32_t core_event_family_tag = 0x56514345;     // "VQCE"
inline constexpr std::uint32_t dizeraz_event_family_tag = 0x5651445A;  // "VQDZ"
inline constexpr std::uint64_t core_event_family_constant = 0x8a117f309c21;
inline constexpr std::uint64_t dizeraz_event_family_constant = 0x9b226e41ad32;
inline constexpr std::uint16_t plugin_interface_version = 1;

// High half: family tag, interface version, code. Low half: the 48-bit family
// constant, then the event number (the code minus 0x4000).
constexpr Id128 make_event_kind_id(std::uint32_t family_tag, std::uint64_t family_constant,
                                   std::uint16_t code) {
    return Id128{
        ((family_constant & 0xFFFF'FFFF'FFFFULL) << 16) | static_cast<std::uint16_t>(code - 0x4000),
        (static_cast<std::uint64_t>(family_tag) << 32) |
            (static_cast<std::uint64_t>(plugin_interface_version) << 16) | code,
    };
}
constexpr Id128 core_event_kind_id(std::uint16_t code) {
    return make_event_kind_id(core_event_family_tag, core_event_family_constant, code);
}
constexpr Id128 dizeraz_event_kind_id(std::uint16_t code) {
    return make_event_kind_id(dizeraz_event_family_tag, dizeraz_event_family_constant, code);
}

namespace detail {
constexpr std::uint64_t fnv1a64(std::string_view text, std::uint64_t seed) {
    std::uint64_t h = seed;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}
// Change this text whenever a boundary record or backend table changes.
inline constexpr std::string_view interface_abi_text =
    "orvane_plugin boundary 1: EventTypeDescriptor 96/16, ErasedCallback 24, "
    "ErasedService 16, TextSink 16, ServiceReader 16, EventBusBackend 7 ops, "
    "ServiceRegistryBackend 10 ops";
}  // namespace detail

// The same in every module built from the same interface definitions.
inline constexpr Id128 interface_abi_constant{
    detail::fnv1a64(detail::interface_abi_text, 0xcbf29ce484222325ULL),
    detail::fnv1a64(detail::interface_abi_text, 0x84222325cbf29ce4ULL),
};

// The description of an event (or service value) type that goes with every
// registration, dispatch and service lookup. A binary interface between
// separately built modules: 96 bytes, 16-aligned, little-endian.
struct alignas(16) EventTypeDescriptor {
    // Kind-id presence: 1 when `kind_id` is set (then `reserved` is 0); both 0 when absent.
    std::uint64_t kind_present = 0;
    std::uint64_t reserved = 0;
    Id128 kind_id{};       // stable across modules
    Id128 type_id{};       // type_id_of<T>(); compared only within `module_id`
    Id128 abi_constant{};  // interface_abi_constant of the building module
    std::uint64_t size = 0;
    std::uint64_t align = 0;
    const void* module_id = nullptr;  // current_dso_id() of the building module
    std::uint64_t padding = 0;        // not read

    constexpr bool has_kind_id() const { return kind_present == 1 && reserved == 0; }
    // Both carry a kind id and it is the same.
    constexpr bool same_kind(const EventTypeDescriptor& other) const {
        return has_kind_id() && other.has_kind_id() && kind_id == other.kind_id;
    }
};
static_assert(sizeof(EventTypeDescriptor) == 96 && alignof(EventTypeDescriptor) == 16);
static_assert(offsetof(EventTypeDescriptor, kind_present) == 0 &&
              offsetof(EventTypeDescriptor, reserved) == 8 &&
              offsetof(EventTypeDescriptor, kind_id) == 16 &&
              offsetof(EventTypeDescriptor, type_id) == 32 &&
              offsetof(EventTypeDescriptor, abi_constant) == 48 &&
              offsetof(EventTypeDescriptor, size) == 64 &&
              offsetof(EventTypeDescriptor, align) == 72 &&
              offsetof(EventTypeDescriptor, module_id) == 80 &&
              offsetof(EventTypeDescriptor, padding) == 88);

namespace detail {
// One object per type per module.
template <class T>
struct ORVANE_PLUGIN_MODULE_LOCAL TypeTag {
    static inline const char value = 0;
};

// The compiler's spelling of T, inside this function's signature.
template <class T>
constexpr std::string_view type_signature() {
    return __PRETTY_FUNCTION__;
}
}  // namespace detail

// T's type identity: a hash of the compiler's full name of T, so the same
// type has the same id in every module of one build. A type in an anonymous
// namespace exists in one translation unit only and its name need not be
// unique, so its id also takes the address of a per-module object.
template <class T>
Id128 type_id_of() noexcept {
    static constexpr std::string_view signature = detail::type_signature<T>();
    static constexpr Id128 named{detail::fnv1a64(signature, 0x9ae16a3b2f90404fULL),
                                 detail::fnv1a64(signature, 0xc3a5c85c97cb3127ULL)};
    if constexpr (signature.find("anonymous") != std::string_view::npos) {
        return Id128{named.low ^ reinterpret_cast<std::uintptr_t>(&detail::TypeTag<T>::value),
                     named.high};
    } else {
        return named;
    }
}

// The descriptor of type T built in the calling module, with or without a kind id.
template <class T>
EventTypeDescriptor make_type_descriptor(const Id128* kind_id) noexcept {
    EventTypeDescriptor d;
    if (kind_id != nullptr) {
        d.kind_present = 1;
        d.kind_id = *kind_id;
    }
    d.type_id = type_id_of<T>();
    d.abi_constant = interface_abi_constant;
    d.size = sizeof(T);
    d.align = alignof(T);
    d.module_id = current_dso_id();
    return d;
}

// An event record type: names itself ("orvane_plugin::event::PlayerJoinEvent")
// and may carry a stable kind id (`static constexpr Id128 event_kind_id`);
// every core and DizEraz event does.
template <class E>
concept EventRecord = std::is_object_v<E> && !std::is_const_v<E> && requires {
    { E::event_type_name } -> std::convertible_to<std::string_view>;
};

template <EventRecord E>
EventTypeDescriptor event_descriptor() noexcept {
    if constexpr (requires { E::event_kind_id; }) {
        static constexpr Id128 kind = E::event_kind_id;
        return make_type_descriptor<E>(&kind);
    } else {
        return make_type_descriptor<E>(nullptr);
    }
}

// Listener priority: lower values run first. The system's own plug-ins use 2
// (most listeners), 3 and 5; any byte value is allowed and compared by value.
enum class EventPriority : std::uint8_t {
    Lowest = 0,
    Low = 1,
    Normal = 2,
    High = 3,
    Highest = 4,
    Monitor = 5,
};

// The backend, reached through its table of operations from every module.
// Operations in table order; none throws.
class EventBusBackend {
public:
    virtual ~EventBusBackend() = default;

    // Takes ownership of the callback; returns the new listener id (from 1).
    virtual std::uint64_t register_listener(std::string_view plugin_id, std::string_view type_name,
                                            const EventTypeDescriptor* descriptor,
                                            EventPriority priority,
                                            ErasedCallback callback) noexcept = 0;
    // Waits for calls of that listener on other threads. True when one was removed.
    virtual bool unregister(std::uint64_t listener_id) noexcept = 0;
    // Removes every listener of the plug-in, waiting for its listener calls on
    // other threads; returns how many were removed.
    virtual std::size_t unregister_plugin(std::string_view plugin_id) noexcept = 0;
    virtual void clear() noexcept = 0;
    // Calls every matching listener on this thread before returning.
    virtual void fire(std::string_view type_name, const EventTypeDescriptor* descriptor,
                      void* event) noexcept = 0;
    virtual std::size_t listener_count(std::string_view type_name,
                                       const EventTypeDescriptor* descriptor) const noexcept = 0;
    virtual std::size_t total_listeners() const noexcept = 0;

protected:
    EventBusBackend() = default;
    EventBusBackend(const EventBusBackend&) = default;
    EventBusBackend& operator=(const EventBusBackend&) = default;
};

// A new, empty host backend; its host module is the calling module. A removal
// that has to wait for listener calls on other threads logs a warning naming
// the plug-in every `drain_warning_interval`.
std::shared_ptr<EventBusBackend> make_host_event_bus_backend(
    std::chrono::milliseconds drain_warning_interval = std::chrono::seconds(5));

// The front-end: a shared handle to the backend. Copies share the backend.
class EventBus {
public:
    // A new bus over a new, empty host backend.
    EventBus() : backend_(make_host_event_bus_backend()) {}
    explicit EventBus(std::shared_ptr<EventBusBackend> backend) : backend_(std::move(backend)) {}

    // Registers `listener` (callable with E&) for events of type E under the
    // plug-in id; returns the listener id. The listener is kept and released in
    // this module.
    template <EventRecord E, class F>
        requires std::invocable<std::decay_t<F>&, E&>
    std::uint64_t register_listener(std::string_view plugin_id, EventPriority priority,
                                    F&& listener) const {
        const EventTypeDescriptor descriptor = event_descriptor<E>();
        return backend_->register_listener(
            plugin_id, E::event_type_name, &descriptor, priority,
            ErasedCallback::make<E>(std::decay_t<F>(std::forward<F>(listener))));
    }

    // Runs every listener of E on the record before returning; then the caller
    // reads the record back. Allocates nothing.
    template <EventRecord E>
    void fire(E& event) const {
        const EventTypeDescriptor descriptor = event_descriptor<E>();
        backend_->fire(E::event_type_name, &descriptor, static_cast<void*>(&event));
    }

    // How many listeners fire<E> would run.
    template <EventRecord E>
    std::size_t listener_count() const {
        const EventTypeDescriptor descriptor = event_descriptor<E>();
        return backend_->listener_count(E::event_type_name, &descriptor);
    }

    bool unregister(std::uint64_t listener_id) const { return backend_->unregister(listener_id); }
    std::size_t unregister_plugin(std::string_view plugin_id) const {
        return backend_->unregister_plugin(plugin_id);
    }
    void clear() const { backend_->clear(); }
    std::size_t total_listeners() const { return backend_->total_listeners(); }

    const std::shared_ptr<EventBusBackend>& backend() const { return backend_; }

private:
    std::shared_ptr<EventBusBackend> backend_;  // never null
};

}  // namespace orvane::plugin
