// The service registry: one plug-in publishes a typed value, others, possibly
// in other modules, look it up by type. `ServiceRegistry` is the thin front-end
// every module compiles; the one backend lives in the server program. Values
// are keyed by a type name and an `EventTypeDescriptor` whose kind id is the
// service key, stable across modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "orvane/plugin/erased.hpp"
#include "orvane/plugin/event.hpp"

namespace orvane::plugin {

// Names a service value type T for the registry; specialise it next to T:
//   template <> struct ServiceType<std::shared_ptr<Api>> {
//       static constexpr std::string_view type_name = "...";   // same in every module
//       static constexpr Id128 key{low, high};                 // optional service key
//   };
template <class T>
struct ServiceType;

// The service key of the DizEraz plug-in's `DizerazApi` handle, the one service
// the system publishes.
inline constexpr Id128 dizeraz_api_service_key{0x739F6C099FBEDEE2ULL, 0x581D2C96B593950DULL};

template <class T>
concept ServiceValue = std::is_copy_constructible_v<T> && requires {
    { ServiceType<T>::type_name } -> std::convertible_to<std::string_view>;
};

// T's service descriptor as the calling module builds it.
template <ServiceValue T>
EventTypeDescriptor service_descriptor() noexcept {
    if constexpr (requires { ServiceType<T>::key; }) {
        static constexpr Id128 key = ServiceType<T>::key;
        return make_type_descriptor<T>(&key);
    } else {
        return make_type_descriptor<T>(nullptr);
    }
}

// Operations in table order; none throws. No plug-in code runs under the
// backend's lock: readers and value destructors run after it is released.
class ServiceRegistryBackend {
public:
    virtual ~ServiceRegistryBackend() = default;

    // Publishes the value, replacing a matching entry. Without an owner the
    // innermost lifecycle scope of the calling thread owns it, if any.
    virtual void insert(std::optional<std::string_view> owner, std::string_view type_name,
                        const EventTypeDescriptor* descriptor, ErasedService value) noexcept = 0;
    // Calls `reader` once with the stored value's address when found.
    virtual bool with_service(std::string_view type_name, const EventTypeDescriptor* descriptor,
                              ServiceReader reader) const noexcept = 0;
    virtual bool remove(std::string_view type_name,
                        const EventTypeDescriptor* descriptor) noexcept = 0;
    virtual std::size_t unregister_plugin(std::string_view plugin_id) noexcept = 0;
    // Removes the entries without owner whose sequence number is above `mark`.
    virtual std::size_t remove_unscoped_since(std::uint64_t mark) noexcept = 0;
    // The number of the latest insert, 0 before the first.
    virtual std::uint64_t current_seq() const noexcept = 0;
    virtual void clear() noexcept = 0;
    virtual bool contains(std::string_view type_name,
                          const EventTypeDescriptor* descriptor) const noexcept = 0;
    virtual std::size_t len() const noexcept = 0;
    virtual bool is_empty() const noexcept = 0;

protected:
    ServiceRegistryBackend() = default;
    ServiceRegistryBackend(const ServiceRegistryBackend&) = default;
    ServiceRegistryBackend& operator=(const ServiceRegistryBackend&) = default;
};

// A new, empty host backend (sequence counter 0).
std::shared_ptr<ServiceRegistryBackend> make_host_service_registry_backend();

// While alive, the calling thread's lifecycle calls run for `plugin_id`: a
// service published on this thread without an owner is owned by it. Scopes
// nest; the innermost wins.
class LifecyclePluginScope {
public:
    [[nodiscard]] static LifecyclePluginScope enter(std::string_view plugin_id);
    ~LifecyclePluginScope();
    LifecyclePluginScope(const LifecyclePluginScope&) = delete;
    LifecyclePluginScope& operator=(const LifecyclePluginScope&) = delete;
    LifecyclePluginScope(LifecyclePluginScope&&) = delete;
    LifecyclePluginScope& operator=(LifecyclePluginScope&&) = delete;

private:
    LifecyclePluginScope() = default;
};

// The innermost lifecycle plug-in of the calling thread, if any.
std::optional<std::string> active_lifecycle_plugin();

// The front-end: a shared handle to the backend. Copies share the backend.
class ServiceRegistry {
public:
    // A registry over a new, empty host backend.
    ServiceRegistry() : backend_(make_host_service_registry_backend()) {}
    explicit ServiceRegistry(std::shared_ptr<ServiceRegistryBackend> backend)
        : backend_(std::move(backend)) {}

    // The service of type T under `key`, copied by this module (for a shared
    // handle: one more reference), or none.
    template <ServiceValue T>
    std::optional<T> get_with_key(const EventTypeDescriptor& key) const {
        std::optional<T> slot;
        backend_->with_service(ServiceType<T>::type_name, &key,
                               ServiceReader{&slot, &read_into<T>});
        return slot;
    }
    template <ServiceValue T>
    std::optional<T> get() const {
        return get_with_key<T>(service_descriptor<T>());
    }

    // Publishes `value`, boxed and later destroyed in this module. Without an
    // owner, the thread's lifecycle scope decides.
    template <ServiceValue T>
    void insert_with_key(std::optional<std::string_view> owner, const EventTypeDescriptor& key,
                         T value) const {
        backend_->insert(owner, ServiceType<T>::type_name, &key,
                         ErasedService::make<T>(std::move(value)));
    }
    template <ServiceValue T>
    void insert(std::optional<std::string_view> owner, T value) const {
        insert_with_key<T>(owner, service_descriptor<T>(), std::move(value));
    }

    template <ServiceValue T>
    bool remove_with_key(const EventTypeDescriptor& key) const {
        return backend_->remove(ServiceType<T>::type_name, &key);
    }
    template <ServiceValue T>
    bool remove() const {
        return remove_with_key<T>(service_descriptor<T>());
    }

    template <ServiceValue T>
    bool contains() const {
        const EventTypeDescriptor key = service_descriptor<T>();
        return backend_->contains(ServiceType<T>::type_name, &key);
    }

    std::uint64_t current_seq() const { return backend_->current_seq(); }
    std::size_t unregister_plugin(std::string_view plugin_id) const {
        return backend_->unregister_plugin(plugin_id);
    }
    std::size_t remove_unscoped_since(std::uint64_t mark) const {
        return backend_->remove_unscoped_since(mark);
    }
    std::size_t len() const { return backend_->len(); }
    void clear() const { backend_->clear(); }
    bool is_empty() const { return backend_->is_empty(); }

    const std::shared_ptr<ServiceRegistryBackend>& backend() const { return backend_; }

private:
    template <class T>
    static void read_into(void* context, const void* value) noexcept {
        auto* slot = static_cast<std::optional<T>*>(context);
        try {
            slot->emplace(*static_cast<const T*>(value));
        } catch (...) {  // a copy that could not be made is no result
            slot->reset();
        }
    }

    std::shared_ptr<ServiceRegistryBackend> backend_;  // never null
};

}  // namespace orvane::plugin
